#include "ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

void ShowErrorBox(const QString& Message) {
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Ошибка"), Message);
}

QString CurrentErrorMessage() noexcept {
    try {
        throw;
    } catch (const std::exception& Error) {
        // TError carries its message as UTF-8, and so does every other error of the program.
        return QString::fromUtf8(Error.what());
    } catch (...) {
        std::terminate();
    }
}
