#pragma once

// Drives a modal dialog from a test: the dialog opens over a shown owner window, and the test's
// steps run inside the dialog's own modal loop.

#include <QApplication>
#include <QMessageBox>
#include <QRect>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

/// Makes a TForm over an owner window placed at OwnerGeometry, runs Drive inside the modal loop
/// that Edit starts (Edit calls the dialog's EditSelection) and returns Edit's result. Should
/// Drive fail or forget to close the dialog, the dialog is cancelled so that the test ends
/// instead of hanging.
template <typename TForm>
bool RunModalDialog(const QRect& OwnerGeometry, const std::function<void(TForm&)>& Drive,
                    const std::function<bool(TForm&)>& Edit) {
    QWidget owner;
    owner.setGeometry(OwnerGeometry);
    owner.show();
    if (!QTest::qWaitForWindowActive(&owner))
        qFatal("owner window not active");
    TForm form(&owner);
    QTimer::singleShot(0, &form, [&form, &Drive] {
        if (QApplication::activeModalWidget() != &form)
            QFAIL("the dialog is not the active modal window");
        // Keys go to the focus widget, which the application sets once it sees the dialog as
        // its active window.
        else if (QTest::qWaitFor([&form] { return QApplication::activeWindow() == &form; }))
            Drive(form);
        else
            QFAIL("the dialog did not become active");
        if (form.isVisible())
            form.reject();
    });
    return Edit(form);
}

/// Runs Action and closes the message box it opens, if any, from inside the box's modal
/// loop. Returns the box's window title and text, empty when none opened.
struct TMessageBoxSeen {
    QString Title;
    QString Text;
};
inline TMessageBoxSeen CloseMessageBoxDuring(const std::function<void()>& Action) {
    TMessageBoxSeen seen;
    QObject context;
    QTimer::singleShot(0, &context, [&seen] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = {box->windowTitle(), box->text()};
            box->accept();
        }
    });
    Action();
    return seen;
}
