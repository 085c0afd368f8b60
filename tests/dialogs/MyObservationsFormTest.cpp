// The dialog of «Исключить мои виды с iNaturalist…» for real: each test opens it with
// EditSelection and drives its modal loop with clicks and keys, as a user would.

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
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
}

bool RunDialog(QString& UserLogin, bool& Everywhere,
               const std::function<void(TMyObservationsForm&)>& Drive) {
    return RunModalDialog<TMyObservationsForm>(
        QRect(40, 30, 700, 540), Drive,
        [&](TMyObservationsForm& Form) { return Form.EditSelection(UserLogin, Everywhere); });
}

} // namespace

class TMyObservationsFormTest : public QObject {
    Q_OBJECT
private slots:
    void Layout();
    void StoredLoginConfirmedWithEnter();
    void EmptyLoginWaitsForText();
    void CancelKeepsValues_data();
    void CancelKeepsValues();
};

void TMyObservationsFormTest::Layout() {
    QWidget owner;
    TMyObservationsForm form(&owner);
    QCOMPARE(form.windowTitle(), QStringLiteral("Мои виды с iNaturalist"));
    QCOMPARE(form.minimumSize(), QSize(400, 236));
    QCOMPARE(form.maximumSize(), QSize(400, 236));
    QCOMPARE(Child<QLabel>(form, "UserLoginLabel")->text(),
             QStringLiteral("Ваш логин на iNaturalist:"));
    QCOMPARE(Child<QLabel>(form, "ScopeLabel")->text(), QStringLiteral("Учитывать наблюдения:"));
    QCOMPARE(Child<QRadioButton>(form, "SearchAreaRadio")->text(),
             QStringLiteral("в Москве и Московской области"));
    QCOMPARE(Child<QRadioButton>(form, "EverywhereRadio")->text(), QStringLiteral("везде"));
    QCOMPARE(Child<QPushButton>(form, "ExcludeButton")->text(), QStringLiteral("Исключить"));
    QVERIFY(Child<QPushButton>(form, "ExcludeButton")->isDefault());
    QCOMPARE(Child<QPushButton>(form, "CancelButton")->text(), QStringLiteral("Отмена"));
    // Every control inside the client area, none overlapping another.
    const QList<QWidget*> controls = form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* control : controls) {
        QVERIFY2(form.rect().contains(control->geometry()), qPrintable(control->objectName()));
        for (const QWidget* other : controls)
            QVERIFY2(control == other || !control->geometry().intersects(other->geometry()),
                     qPrintable(control->objectName() + " / " + other->objectName()));
    }
}

void TMyObservationsFormTest::StoredLoginConfirmedWithEnter() {
    QString login = QStringLiteral("ivan_petrov");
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

void TMyObservationsFormTest::EmptyLoginWaitsForText() {
    QString login;
    bool everywhere = false;
    const bool result = RunDialog(login, everywhere, [](TMyObservationsForm& Form) {
        auto* exclude = Child<QPushButton>(Form, "ExcludeButton");
        QVERIFY(!exclude->isEnabled());
        QTest::keyClicks(Child<QLineEdit>(Form, "UserLoginEdit"), "   ");
        QVERIFY(!exclude->isEnabled());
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
        if (Way == QLatin1String("CancelButton"))
            QTest::mouseClick(Child<QPushButton>(Form, "CancelButton"), Qt::LeftButton);
        else if (Way == QLatin1String("Escape"))
            PressKey(Qt::Key_Escape);
        else
            Form.close();
        QVERIFY(!Form.isVisible());
    });
    QVERIFY(!result);
    QCOMPARE(login, QStringLiteral("ivan_petrov"));
    QVERIFY(!everywhere);
}

QTEST_MAIN(TMyObservationsFormTest)
#include "MyObservationsFormTest.moc"
