#pragma once

#include <QApplication>

/// The GUI application. No error reaches it: every entry point of the program that Qt calls
/// catches its own and shows it in the error box (ErrorBox.h), as Qt does not support
/// exceptions that unwind through its event dispatch.
class TQuorvaleApplication : public QApplication {
public:
    /// Argc must outlive the application (Qt keeps a reference to it).
    TQuorvaleApplication(int& Argc, char** Argv);
};
