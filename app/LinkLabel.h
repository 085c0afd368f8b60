#pragma once

#include <QLabel>

class QMouseEvent;

/// A label that takes mouse clicks: Clicked is emitted when the left button is pressed and
/// released over it, as a button would. The link labels of the main window are of this kind.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget* Parent = nullptr);

signals:
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    bool FPressed = false;
};
