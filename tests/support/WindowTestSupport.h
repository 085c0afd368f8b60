#pragma once

// Helpers for tests that drive real windows and dialogs under the offscreen platform: finding
// controls, typing, and acting inside the modal loop of a dialog or message box.

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QMessageBox>
#include <QRect>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace WindowTestSupport {

/// Made before the application: the offscreen platform then shows Screens (logical pixels,
/// the first one primary) instead of its single 800 × 600 screen. Other platforms keep theirs.
class TOffscreenScreens {
public:
    explicit TOffscreenScreens(const QList<QRect>& Screens)
        // Relative, in the working folder: the platform's options are separated by colons,
        // which a Windows path holds.
        : FFile(QStringLiteral("quorvale-screens-XXXXXX.json")) {
        if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
            return;
        QJsonArray screens;
        for (const QRect& screen : Screens)
            screens.append(QJsonObject{{"name", QStringLiteral("Screen %1").arg(screens.size())},
                                       {"x", screen.x()},
                                       {"y", screen.y()},
                                       {"width", screen.width()},
                                       {"height", screen.height()}});
        if (!FFile.open() ||
            FFile.write(QJsonDocument(QJsonObject{{"screens", screens}}).toJson()) < 0 ||
            !FFile.flush())
            qFatal("cannot write the offscreen screens");
        // The file's name alone: fileName() is absolute, and a drive's colon would end the option.
        qputenv("QT_QPA_PLATFORM",
                "offscreen:configfile=" + QFileInfo(FFile.fileName()).fileName().toLocal8Bit());
    }

private:
    QTemporaryFile FFile;
};

/// The child of Form of type T named Name; ends the test program when there is none.
template <typename T> T* Child(const QWidget& Form, const char* Name) {
    T* widget = Form.findChild<T*>(QString::fromLatin1(Name));
    if (widget == nullptr)
        qFatal("no child %s", Name);
    return widget;
}

/// The texts of List's rows, top to bottom.
inline QStringList Rows(const QListWidget* List) {
    QStringList rows;
    for (int i = 0; i < List->count(); ++i)
        rows.append(List->item(i)->text());
    return rows;
}

/// The texts of View's rows in Column (the first by default), top to bottom, as shown.
inline QStringList Rows(const QAbstractItemView* View, int Column = 0) {
    QStringList rows;
    const QAbstractItemModel* model = View->model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows.append(model->index(row, Column).data().toString());
    return rows;
}

/// The number of View's rows.
inline int RowCount(const QAbstractItemView* View) {
    return View->model()->rowCount();
}

/// The centre of the cell in Column of View's row whose first column reads Text, in the
/// viewport's coordinates; a null point when no row or several read so.
inline QPoint RowCenter(const QAbstractItemView* View, const QString& Text, int Column = 0) {
    const QAbstractItemModel* model = View->model();
    QPoint center;
    int found = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data().toString() == Text) {
            center = View->visualRect(model->index(row, Column)).center();
            ++found;
        }
    }
    return found == 1 ? center : QPoint();
}

/// The object name of the widget with the keyboard focus; empty when none has it.
inline QString FocusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus->objectName() : QString();
}

/// A key as the user types it: to the widget that has the keyboard focus, else to the modal
/// dialog.
inline void PressKey(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr)
        target = QApplication::activeModalWidget();
    QTest::keyClick(target, Key, Modifiers);
}

/// Types Text into Widget key by key, as key events that carry just the text
/// (QTest::keyClicks takes Latin-1 only).
inline void TypeText(QWidget* Widget, const QString& Text) {
    for (const QChar character : Text)
        QTest::sendKeyEvent(QTest::Click, Widget, Qt::Key_unknown, QString(character),
                            Qt::NoModifier);
}

/// Runs Action on the first widget of type TWidget that Find returns from now on (polled from
/// the event loop, so also inside a modal loop that has just opened), while the test (and data
/// row) that asked is running, for at most a minute: a dialog may come after a long download on
/// a loaded machine, and a watch must not act in a later test.
template <class TWidget>
void WhenShown(const std::function<QWidget*()>& Find, std::function<void(TWidget*)> Action) {
    const auto currentTest = [] {
        return QByteArray(QTest::currentTestFunction()) + '/' + QTest::currentDataTag();
    };
    auto* timer = new QTimer(qApp);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(
        timer, &QTimer::timeout, timer,
        [timer, clock, currentTest, test = currentTest(), Find, Action = std::move(Action)] {
            auto* widget = qobject_cast<TWidget*>(Find());
            if (widget == nullptr && currentTest() == test && clock.elapsed() < 60000)
                return;
            timer->stop();
            timer->deleteLater();
            if (widget != nullptr && currentTest() == test)
                Action(widget);
        });
    timer->start(10);
}

/// Runs Action inside the modal loop of the next modal dialog of type TDialog.
template <class TDialog> void WhenModal(std::function<void(TDialog*)> Action) {
    WhenShown<TDialog>([] { return QApplication::activeModalWidget(); }, std::move(Action));
}

/// Chooses, in the territory dialog that Window's «Территория…» button opens, the first place
/// the dialog's search finds for Search.
inline void ChooseTerritory(const QWidget& Window, const QString& Search) {
    WhenModal<QDialog>([Search](QDialog* Dialog) {
        auto* search = Dialog->findChild<QLineEdit*>(QStringLiteral("AreaSearch"));
        TypeText(search, Search);
        QTest::keyClick(search, Qt::Key_Return);
    });
    QTest::mouseClick(Window.findChild<QWidget*>(QStringLiteral("AreaSettingsButton")),
                      Qt::LeftButton);
}

/// Arranges for the next message box, whenever it opens, to be read into Message and closed.
/// Message must outlive the box (the watch may outlive a test that opens none).
inline void CloseNextErrorBox(QString& Message) {
    WhenModal<QMessageBox>([&Message](QMessageBox* Box) {
        Message = Box->text();
        Box->accept();
    });
}

/// What a message box showed: its window title, text and informative text (the details under
/// the text); all empty when none opened.
struct TMessageBoxSeen {
    QString Title;
    QString Text;
    QString Details;
};

/// Arranges for the next message box, whenever it opens, to be read into Seen and closed.
/// Seen must outlive the box (the watch may outlive a test that opens none).
inline void CloseNextMessageBox(TMessageBoxSeen& Seen) {
    WhenModal<QMessageBox>([&Seen](QMessageBox* Box) {
        Seen = {Box->windowTitle(), Box->text(), Box->informativeText()};
        Box->accept();
    });
}

/// Runs Action and closes the message box it opens at once, if any, from inside the box's
/// modal loop.
inline TMessageBoxSeen CloseMessageBoxDuring(const std::function<void()>& Action) {
    TMessageBoxSeen seen;
    QObject context;
    QTimer::singleShot(0, &context, [&seen] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = {box->windowTitle(), box->text(), box->informativeText()};
            box->accept();
        }
    });
    Action();
    return seen;
}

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

} // namespace WindowTestSupport
