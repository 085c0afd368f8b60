/*
 * Stateless helpers for placing a top-level window: size it to fit a screen's available area,
 * centre it there, test whether it still lies on any screen, and read back the frame rectangle
 * from a saved geometry state.
 */
#include "WindowGeometry.h"

#include <QDataStream>

#include <algorithm>

QSize InitialClientSize(QSize Preferred, QSize Minimum, QRect Available, QMargins Frame) {
    // shrunkBy takes left+right from the width and top+bottom from the height: 1920x1040 with a
    // frame of 8,31,8,8 leaves 1904x1001, so a preferred 2000x900 becomes 1904x900. Minimum is
    // applied last and wins over the room.
    const QSize room = Available.size().shrunkBy(Frame);
    return Preferred.boundedTo(room).expandedTo(Minimum);
}

QPoint CentredPosition(QSize ClientSize, const QRect& Available, QMargins Frame) {
    const QSize frameSize = ClientSize.grownBy(Frame);
    // x is not clamped and goes negative when the frame is wider than Available; only y is held at
    // Available's top.
    return {Available.x() + (Available.width() - frameSize.width()) / 2,
            Available.y() + std::max(0, (Available.height() - frameSize.height()) / 2)};
}

bool IsOnSomeScreen(const QRect& Window, const QList<QRect>& Screens) {
    // An empty list of screens gives false, and so does an empty Window, since intersects never
    // matches an empty rectangle.
    return std::any_of(Screens.cbegin(), Screens.cend(),
                       [&Window](const QRect& Screen) { return Screen.intersects(Window); });
}

std::optional<QRect> SavedFrameGeometry(const QByteArray& Saved) {
    // The state begins the same way in every version Qt has written: a magic number, the
    // format's major and minor version, then the frame rectangle.
    constexpr quint32 magicNumber = 0x1D9D0CB;
    QDataStream stream(Saved);
    // The stream version fixes how the QRect is decoded, so it must match the version the state
    // was written with.
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 majorVersion = 0;
    quint16 minorVersion = 0;
    QRect frame;
    stream >> magic >> majorVersion >> minorVersion >> frame;
    // A truncated state sets the stream past its end, so a short input fails here, as do a wrong
    // magic number, a zero major version or an invalid rectangle.
    if (stream.status() != QDataStream::Ok || magic != magicNumber || majorVersion == 0 ||
        !frame.isValid())
        return std::nullopt;
    return frame;
}
