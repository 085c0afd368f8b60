// The dialog of «Исключить мои виды с iNaturalist…» for real: each test opens it with
// EditSelection and drives its modal loop with clicks and keys, as a user would.

#include "Errors.h"
#include "UFMyObservations.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

using namespace WindowTestSupport;

namespace {

// A click on the button's indicator, not on the empty space right of a short caption.
void ClickRadio(const QWidget& Form, const char* Name) {
    auto* radio = Child<QRadioButton>(Form, Name);
    // The press lands 8 pixels from the left edge, halfway down; on a 20-pixel-high button that is
    // the point (8, 10).
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
}

// The last lambda captures UserLogin and Everywhere by reference, so whatever EditSelection stores
// in them is visible to the caller once the dialog has closed; Drive is what acts while the modal
// loop runs.
bool RunDialog(QString& UserLogin, bool& Everywhere,
               const std::function<void(TMyObservationsForm&)>& Drive) {
    return RunModalDialog<TMyObservationsForm>(
        QRect(40, 30, 700, 540), Drive,
        [&](TMyObservationsForm& Form) { return Form.EditSelection(UserLogin, Everywhere); });
}

} // namespace

// QTest runs each private slot as a test; a slot named X_data fills the table of rows that X then
// runs once per row.
class TMyObservationsFormTest : public QObject {
    Q_OBJECT
private slots:
    void Layout();
    void StoredLoginConfirmedWithEnter();
    void EmptyLoginWaitsForText();
    void CancelKeepsValues_data();
    void CancelKeepsValues();
    void LoginAsUsersPasteIt_data();
    void LoginAsUsersPasteIt();
    void RefusedLoginKeepsTheDialogOpen();
};

void TMyObservationsFormTest::Layout() {
    QWidget owner;
    TMyObservationsForm form(&owner);
    QCOMPARE(form.windowTitle(), QStringLiteral("Мои виды с iNaturalist"));
    // Equal minimum and maximum sizes make the form fixed at 400 by 236.
    QCOMPARE(form.minimumSize(), QSize(400, 236));
    QCOMPARE(form.maximumSize(), QSize(400, 236));
    QCOMPARE(Child<QLabel>(form, "UserLoginLabel")->text(),
             QStringLiteral("Ваш логин на iNaturalist:"));
    QCOMPARE(Child<QLabel>(form, "ScopeLabel")->text(), QStringLiteral("Учитывать наблюдения:"));
    QCOMPARE(Child<QRadioButton>(form, "SearchAreaRadio")->text(),
             QStringLiteral("в Москве и Московской области"));
    QCOMPARE(Child<QRadioButton>(form, "EverywhereRadio")->text(), QStringLiteral("везде"));
    // It finds the species; they are excluded only after the preview.
    QCOMPARE(Child<QPushButton>(form, "ExcludeButton")->text(), QStringLiteral("Найти виды"));
    // Being the default button is what lets Return press it in StoredLoginConfirmedWithEnter and
    // RefusedLoginKeepsTheDialogOpen.
    QVERIFY(Child<QPushButton>(form, "ExcludeButton")->isDefault());
    QCOMPARE(Child<QPushButton>(form, "CancelButton")->text(), QStringLiteral("Отмена"));
    // Every control inside the client area, none overlapping another.
    const QList<QWidget*> controls = form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Only direct children are compared, pairwise, so each pair is checked twice and a control is
    // skipped only against itself; the failure message names the control or the pair.
    for (const QWidget* control : controls) {
        QVERIFY2(form.rect().contains(control->geometry()), qPrintable(control->objectName()));
        for (const QWidget* other : controls)
            QVERIFY2(control == other || !control->geometry().intersects(other->geometry()),
                     qPrintable(control->objectName() + " / " + other->objectName()));
    }
}

void TMyObservationsFormTest::StoredLoginConfirmedWithEnter() {
    QString login = QStringLiteral("ivan_petrov");
    // The stored login is shown again, but the territory radio is checked regardless of this true,
    // and accepting writes false back.
    bool everywhere = true; // the choice is not remembered: the territory is always offered first
    const bool result = RunDialog(login, everywhere, [](TMyObservationsForm& Form) {
        QCOMPARE(QApplication::focusWidget(), Child<QLineEdit>(Form, "UserLoginEdit"));
        QCOMPARE(Child<QLineEdit>(Form, "UserLoginEdit")->text(), QStringLiteral("ivan_petrov"));
        QVERIFY(Child<QRadioButton>(Form, "SearchAreaRadio")->isChecked());
        PressKey(Qt::Key_Return);
        QVERIFY(!Form.isVisible());
    });
    QVERIFY(result);
    QCOMPARE(login, QStringLiteral("ivan_petrov"));
    QVERIFY(!everywhere);
}

// The three spaces leave the button disabled, so a login of only whitespace counts as empty, and
// Return then does nothing. The edit then holds "   maria ", and the stored login is "maria".
void TMyObservationsFormTest::EmptyLoginWaitsForText() {
    QString login;
    bool everywhere = false;
    const bool result = RunDialog(login, everywhere, [](TMyObservationsForm& Form) {
        auto* exclude = Child<QPushButton>(Form, "ExcludeButton");
        QVERIFY(!exclude->isEnabled());
        QTest::keyClicks(Child<QLineEdit>(Form, "UserLoginEdit"), "   ");
        QVERIFY(!exclude->isEnabled());
        // With the default button disabled, Return must not close the form.
        PressKey(Qt::Key_Return);
        QVERIFY(Form.isVisible());

        QTest::keyClicks(Child<QLineEdit>(Form, "UserLoginEdit"), "maria ");
        QVERIFY(exclude->isEnabled());
        ClickRadio(Form, "EverywhereRadio");
        QTest::mouseClick(exclude, Qt::LeftButton);
        QVERIFY(!Form.isVisible());
    });
    QVERIFY(result);
    QCOMPARE(login, QStringLiteral("maria"));
    QVERIFY(everywhere);
}

void TMyObservationsFormTest::CancelKeepsValues_data() {
    QTest::addColumn<QString>("Way");
    // Each row names one way of dismissing the dialog: the button, the Escape key or closing the
    // window.
    QTest::newRow("CancelButton") << "CancelButton";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("window closed") << "close";
}

void TMyObservationsFormTest::CancelKeepsValues() {
    QFETCH(QString, Way);
    QString login = QStringLiteral("ivan_petrov");
    bool everywhere = false;
    const bool result = RunDialog(login, everywhere, [&Way](TMyObservationsForm& Form) {
        QTest::keyClicks(Child<QLineEdit>(Form, "UserLoginEdit"), "other");
        ClickRadio(Form, "EverywhereRadio");
        // Before dismissing, both the login and the scope are changed, so unchanged values show
        // that cancelling discards the edits.
        if (Way == QLatin1String("CancelButton"))
            QTest::mouseClick(Child<QPushButton>(Form, "CancelButton"), Qt::LeftButton);
        else if (Way == QLatin1String("Escape"))
            PressKey(Qt::Key_Escape);
        else
            Form.close();
        QVERIFY(!Form.isVisible());
    });
    // Every way out of this row counts as cancelled, and the caller's variables keep what they
    // held before.
    QVERIFY(!result);
    QCOMPARE(login, QStringLiteral("ivan_petrov"));
    QVERIFY(!everywhere);
}

void TMyObservationsFormTest::LoginAsUsersPasteIt_data() {
    QTest::addColumn<QString>("Text");
    // Every row fills exactly one of Login and Message, since on success message stays empty and
    // on refusal login stays empty.
    QTest::addColumn<QString>("Login"); // empty: refused with Message
    QTest::addColumn<QString>("Message");
    const QString control = QStringLiteral("В логине iNaturalist не может быть переводов строки и "
                                           "других управляющих символов. Введите логин заново.");
    const QString oneLogin =
        QStringLiteral("Логин iNaturalist пишется без пробелов и запятых: введите один логин.");
    // Spaces at both ends are trimmed.
    QTest::newRow("as typed") << " ivan_petrov "
                              << "ivan_petrov"
                              << "";
    // Case is lowered.
    QTest::newRow("upper case") << "Ivan_Petrov"
                                << "ivan_petrov"
                                << "";
    // A leading @ is dropped.
    QTest::newRow("@ first") << "@ivan-petrov"
                             << "ivan-petrov"
                             << "";
    // From a profile address, the part after /people/ is taken.
    QTest::newRow("profile address") << "https://www.inaturalist.org/people/Ivan_Petrov"
                                     << "ivan_petrov"
                                     << "";
    // A trailing slash and the query after it are dropped as well.
    QTest::newRow("profile address, slash and query")
        << "http://inaturalist.org/people/ivan/?tab=observations"
        << "ivan"
        << "";
    QTest::newRow("line break inside") << "ivan\npetrov"
                                       << "" << control;
    QTest::newRow("line break at the end") << "ivan\r\n"
                                           << "" << control;
    QTest::newRow("tab") << "ivan\t"
                         << "" << control;
    // U+2028, a Unicode line separator, is refused in the same way as the ASCII control
    // characters.
    QTest::newRow("line separator") << QStringLiteral("ivan") + QChar(0x2028) << "" << control;
    // A space is refused only inside the login; at either end it is trimmed, as in the first row.
    QTest::newRow("space inside") << "ivan petrov"
                                  << "" << oneLogin;
    QTest::newRow("comma") << "ivan,maria"
                           << "" << oneLogin;
    // Once the @ is removed nothing is left, so the text is refused as an empty login.
    QTest::newRow("@ alone") << "@"
                             << "" << QStringLiteral("Введите логин iNaturalist.");
}

// NormalizeUserLogin is called directly, without the dialog, so these rows test only the text
// rules.
void TMyObservationsFormTest::LoginAsUsersPasteIt() {
    QFETCH(QString, Text);
    QFETCH(QString, Login);
    QFETCH(QString, Message);
    QString login;
    QString message;
    try {
        // If NormalizeUserLogin throws, login keeps its empty value.
        login = NormalizeUserLogin(Text);
    } catch (const TError& Error) {
        message = Error.Message();
    }
    QCOMPARE(login, Login);
    QCOMPARE(message, Message);
}

void TMyObservationsFormTest::RefusedLoginKeepsTheDialogOpen() {
    QString login = QStringLiteral("ivan_petrov");
    bool everywhere = false;
    QString message;
    const bool result = RunDialog(login, everywhere, [&message](TMyObservationsForm& Form) {
        // A login pasted with its line break: refused before anything is sent.
        Child<QLineEdit>(Form, "UserLoginEdit")->setText(QStringLiteral("maria\nivan"));
        // This is set up before the click that raises the error box, and the box's text is then
        // read from message.
        CloseNextErrorBox(message);
        QTest::mouseClick(Child<QPushButton>(Form, "ExcludeButton"), Qt::LeftButton);
        // A refused login leaves the form open for another try.
        QVERIFY(Form.isVisible());
        QVERIFY(message.startsWith(QStringLiteral("В логине iNaturalist не может быть")));

        // "@Maria" goes through two rules at once, the @ removed and the case lowered, giving
        // "maria".
        Child<QLineEdit>(Form, "UserLoginEdit")->setText(QStringLiteral("@Maria"));
        PressKey(Qt::Key_Return);
        QVERIFY(!Form.isVisible());
    });
    QVERIFY(result);
    QCOMPARE(login, QStringLiteral("maria"));
}

// QTEST_MAIN creates the application object and runs every test slot. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TMyObservationsFormTest)
#include "MyObservationsFormTest.moc"
