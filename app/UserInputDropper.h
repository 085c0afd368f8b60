#pragma once

#include <QObject>

#include <functional>

/// While it lives, user input anywhere in the program is dropped rather than queued: a
/// download's waits serve every event, and a click or key made during one must never act
/// after it, on data the download has replaced. Esc is taken as a request to stop.
class TUserInputDropper : public QObject {
public:
    /// Starts dropping input; OnEscape runs for every press of Esc until the dropper goes.
    explicit TUserInputDropper(std::function<void()> OnEscape);
    ~TUserInputDropper() override;
    TUserInputDropper(const TUserInputDropper&) = delete;
    TUserInputDropper& operator=(const TUserInputDropper&) = delete;

    /// Input that reached the program while no event loop ran (the last page being decoded)
    /// waits in the window system's queue: it is taken in and dropped here, before the
    /// dropper goes.
    void DropQueuedInput();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::function<void()> FOnEscape;
};
