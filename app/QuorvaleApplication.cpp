#include "QuorvaleApplication.h"

#include <QMessageBox>

#include <exception>

TQuorvaleApplication::TQuorvaleApplication(int& Argc, char** Argv)
    : QApplication(Argc, Argv) {}

bool TQuorvaleApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception& Error) {
        // TError carries its message as UTF-8, and so does every other error of the program.
        ShowError(QString::fromUtf8(Error.what()));
    }
    return false;
}

void TQuorvaleApplication::ShowError(const QString& Message) {
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Ошибка"), Message);
}
