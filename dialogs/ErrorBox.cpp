/*
 * Turns the exception being handled into a report of message and advice, and shows that report in
 * a modal critical box: CurrentError rethrows inside a catch block to sort the exception by type,
 * and ShowErrorBox displays the result.
 */
#include "ErrorBox.h"

#include "Errors.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

void ShowErrorBox(const TErrorReport& Report) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"),
                    Report.Advice.isEmpty() ? Report.Message : Report.Advice, QMessageBox::Ok,
                    QApplication::activeWindow());
    if (!Report.Advice.isEmpty())
        box.setInformativeText(Report.Message);
    box.exec();
}

TErrorReport CurrentError() noexcept {
    try {
        // Rethrowing the active exception lets the catch clauses below pick it by type; without
        // one being handled, this would end the program.
        throw;
    } catch (const TAdvisedError& Error) {
        return {Error.Message(), Error.Advice()};
    } catch (const std::exception& Error) {
        // TError carries its message as UTF-8, and so does every other error of the program.
        return {QString::fromUtf8(Error.what()), {}};
    } catch (...) {
        // No exception escapes this noexcept function.
        std::terminate();
    }
}
