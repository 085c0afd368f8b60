/*
 * Installs itself as an event filter on the application for as long as it lives, so it sees every
 * event for every object before that object's own handlers do. It swallows all keyboard, mouse,
 * touch, tablet, gesture and drag events, and each Esc press also calls the stored callback. Every
 * other event goes on to QObject's default filter, which lets it through.
 */
#include "UserInputDropper.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

#include <utility>

TUserInputDropper::TUserInputDropper(std::function<void()> OnEscape)
    : FOnEscape(std::move(OnEscape)) {
    QCoreApplication::instance()->installEventFilter(this);
}

TUserInputDropper::~TUserInputDropper() {
    QCoreApplication::instance()->removeEventFilter(this);
}

void TUserInputDropper::DropQueuedInput() {
    // Pending events are delivered now, while the filter is still installed, so queued input is
    // dropped here instead of reaching widgets after the destructor removes the filter.
    QCoreApplication::processEvents();
}

bool TUserInputDropper::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
    case QEvent::KeyPress:
        if (static_cast<const QKeyEvent*>(Event)->key() == Qt::Key_Escape)
            FOnEscape();
        // A press is swallowed whether or not it was Esc, so Esc itself never reaches a widget
        // either.
        return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        // The base implementation returns false, so the event is delivered normally.
        return QObject::eventFilter(Watched, Event);
    }
}
