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

void TElidedLabel::resizeEvent(QResizeEvent* Event) {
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
