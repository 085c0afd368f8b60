#include "AccentPalette.h"

namespace {

/// Share of the highlight colour in the tint: enough to mark the button, little enough to keep
/// the button's lightness, so that its text keeps its contrast.
constexpr float HighlightShare = 0.3F;

QColor Mix(const QColor& From, const QColor& To, float Share) {
    const auto channel = [Share](float A, float B) {
        return A + (B - A) * Share;
    };
    return QColor::fromRgbF(channel(From.redF(), To.redF()), channel(From.greenF(), To.greenF()),
                            channel(From.blueF(), To.blueF()));
}

} // namespace

QPalette AccentButtonPalette(const QPalette& Base) {
    QPalette palette = Base;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Button,
                         Mix(Base.color(group, QPalette::Button),
                             Base.color(group, QPalette::Highlight), HighlightShare));
    return palette;
}
