#pragma once

#include <QApplication>

/// The GUI application with the one place where errors end: an exception that leaves an
/// event handler is caught in the event dispatch, its message is shown in a standard error
/// box, and the application goes on.
class TQuorvaleApplication : public QApplication {
public:
    /// Argc must outlive the application (Qt keeps a reference to it).
    TQuorvaleApplication(int& Argc, char** Argv);

    bool notify(QObject* Receiver, QEvent* Event) override;

    /// Shows Message in a modal error box over the active window.
    static void ShowError(const QString& Message);
};
