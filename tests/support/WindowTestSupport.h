#pragma once

// Helpers for tests that drive the real main window under the offscreen platform.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace WindowTestSupport {

/// Runs Action on the first widget of type TWidget that Find returns from now on (polled from
/// the event loop, so also inside a modal loop that has just opened); gives up after five
/// seconds.
template <class TWidget>
void WhenShown(std::function<QWidget*()> Find, std::function<void(TWidget*)> Action) {
    // The timer belongs to the application, so a watch that outlives its test goes with it.
    auto* timer = new QTimer(qApp);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, Find, Action] {
        auto* widget = qobject_cast<TWidget*>(Find());
        if (widget == nullptr && clock.elapsed() < 5000)
            return;
        timer->stop();
        timer->deleteLater();
        if (widget != nullptr)
            Action(widget);
    });
    timer->start(10);
}

/// Runs Action inside the modal loop of the next modal dialog of type TDialog.
template <class TDialog> void WhenModal(std::function<void(TDialog*)> Action) {
    WhenShown<TDialog>([] { return QApplication::activeModalWidget(); }, std::move(Action));
}

/// The texts of List's rows, top to bottom.
inline QStringList Rows(const QListWidget* List) {
    QStringList rows;
    for (int i = 0; i < List->count(); ++i)
        rows.append(List->item(i)->text());
    return rows;
}

/// The bytes of the file at Path; empty when it cannot be read.
inline QByteArray ReadBytes(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool WriteBytes(const QString& Path, const QByteArray& Bytes) {
    QFile file(Path);
    return file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size();
}

} // namespace WindowTestSupport
