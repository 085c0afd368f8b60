/*
 * Turns a label into a click target: a left-button press arms FPressed, and the release that
 * follows emits Clicked only if it falls inside the label's rectangle.
 */
#include "LinkLabel.h"

#include <QMouseEvent>

TLinkLabel::TLinkLabel(QWidget* Parent)
    : QLabel(Parent) {}

void TLinkLabel::mousePressEvent(QMouseEvent* Event) {
    FPressed = Event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(Event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* Event) {
    const bool click = FPressed && Event->button() == Qt::LeftButton &&
                       rect().contains(Event->position().toPoint());
    // Cleared on every release, so a later release without a fresh press cannot click.
    FPressed = false;
    QLabel::mouseReleaseEvent(Event);
    if (click)
        emit Clicked();
}
