/*
 * Draws a word-wrapped note on an item view's viewport while the view has no model or no rows
 * under its root index. An event filter on the viewport paints the note on each paint event and
 * then lets the event go on to the view. SetText stores the note and asks for a repaint, so a new
 * text shows at once.
 */
#include "EmptyViewNote.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>

TEmptyViewNote::TEmptyViewNote(QAbstractItemView* View)
    : QObject(View)
    , FView(View) {
    setObjectName(QStringLiteral("EmptyViewNote"));
    View->viewport()->installEventFilter(this);
}

void TEmptyViewNote::SetText(const QString& Text) {
    FText = Text;
    FView->viewport()->update();
}

bool TEmptyViewNote::eventFilter(QObject* Watched, QEvent* Event) {
    // Drawn before the view paints its (absent) rows over the background.
    if (Event->type() == QEvent::Paint && Watched == FView->viewport() && !FText.isEmpty() &&
        (FView->model() == nullptr || FView->model()->rowCount(FView->rootIndex()) == 0)) {
        QWidget* viewport = FView->viewport();
        QPainter painter(viewport);
        painter.setPen(viewport->palette().color(QPalette::PlaceholderText));
        // The 12-pixel inset on each side keeps the note off the viewport's edges.
        const int margin = 12;
        painter.drawText(viewport->rect().adjusted(margin, margin, -margin, -margin),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, FText);
    }
    // The base filter returns false, so the view still handles the paint event after the note is
    // drawn.
    return QObject::eventFilter(Watched, Event);
}
