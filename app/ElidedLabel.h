#pragma once

#include <QLabel>
#include <QString>

class QResizeEvent;

/// A one-line label that shows as much of its text as fits, with «…» in the middle for the
/// rest, and the whole text as its tooltip.
class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget* Parent = nullptr);

    void SetFullText(const QString& Text);
    const QString& FullText() const { return FFullText; }
    /// As narrow as «…»: the text shown follows the width, so it must not hold the width up.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void Elide();

    QString FFullText;
};
