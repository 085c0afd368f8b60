/*
 * Keeps a label's shown text a middle-elided copy of the full text, cut to fit the current content
 * width. The elision is redone whenever the text, the size or the font changes, and the full text
 * stays readable as the tooltip.
 */
#include "ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

TElidedLabel::TElidedLabel(QWidget* Parent)
    : QLabel(Parent) {}

void TElidedLabel::SetFullText(const QString& Text) {
    FFullText = Text;
    setToolTip(Text);
    Elide();
}

QSize TElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    // The height comes from QLabel's own hint; only the width shrinks, to the ellipsis plus the
    // side margins.
    return {fontMetrics().horizontalAdvance(QChar(0x2026)) + margins.left() + margins.right(),
            QLabel::minimumSizeHint().height()};
}

void TElidedLabel::resizeEvent(QResizeEvent* Event) {
    // The base handler runs first, so Elide measures a contentsRect that already has the new size.
    QLabel::resizeEvent(Event);
    Elide();
}

void TElidedLabel::changeEvent(QEvent* Event) {
    QLabel::changeEvent(Event);
    if (Event->type() == QEvent::FontChange)
        Elide();
}

void TElidedLabel::Elide() {
    setText(fontMetrics().elidedText(FFullText, Qt::ElideMiddle, contentsRect().width()));
}
