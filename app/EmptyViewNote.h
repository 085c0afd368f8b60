#pragma once

#include <QObject>
#include <QString>

class QAbstractItemView;

/// A note drawn in an item view while its model has no rows, saying why (the view's own paint
/// shows nothing then). Owned by the view.
class TEmptyViewNote : public QObject {
    Q_OBJECT
public:
    explicit TEmptyViewNote(QAbstractItemView* View);

    /// The note; the view repaints with it.
    void SetText(const QString& Text);
    const QString& Text() const { return FText; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QAbstractItemView* FView;
    QString FText;
};
