#pragma once

#include <QByteArray>
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

/// The client size a window opens at: Preferred where it fits, with its frame, into Available
/// (a screen's area without its task bars), else the largest size that fits, never below
/// Minimum. Sizes are the window system's logical pixels.
QSize InitialClientSize(QSize Preferred, QSize Minimum, QRect Available, QMargins Frame);

/// The position of a window of ClientSize centred in Available with its Frame around it, its
/// title bar never above Available's top.
QPoint CentredPosition(QSize ClientSize, const QRect& Available, QMargins Frame);

/// Whether any part of Window lies on one of Screens, in the desktop's logical coordinates.
bool IsOnSomeScreen(const QRect& Window, const QList<QRect>& Screens);

/// The frame rectangle a QWidget::saveGeometry state records, as the window stood when it was
/// saved; none when Saved is no such state. Qt restores a state off every screen onto one of
/// them; this is what tells the window that it was off them.
std::optional<QRect> SavedFrameGeometry(const QByteArray& Saved);
