// The iconic taxa dialog for real: each test opens it with EditSelection and drives its modal
// loop from a zero timer with clicks and keys, as a user would.

#include "UFIconicTaxa.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace WindowTestSupport;

namespace {

// Pairs a check box's object name with the caption the user should see.
struct TBox {
    const char* ObjectName;
    QString Caption;
};

// The boxes top to bottom, with the captions the user reads.
const TBox Boxes[] = {
    {"AvesCheck", QStringLiteral("Птицы")},
    {"MammaliaCheck", QStringLiteral("Млекопитающие")},
    {"ReptiliaCheck", QStringLiteral("Пресмыкающиеся")},
    {"AmphibiaCheck", QStringLiteral("Земноводные")},
    {"ActinopterygiiCheck", QStringLiteral("Лучепёрые рыбы")},
    {"InsectaCheck", QStringLiteral("Насекомые")},
    {"ArachnidaCheck", QStringLiteral("Паукообразные")},
    {"MolluscaCheck", QStringLiteral("Моллюски")},
    {"AnimaliaCheck", QStringLiteral("Прочие животные")},
    {"PlantaeCheck", QStringLiteral("Растения")},
    {"FungiCheck", QStringLiteral("Грибы")},
    {"ChromistaCheck", QStringLiteral("Хромисты")},
    {"ProtozoaCheck", QStringLiteral("Простейшие")},
    {"UnknownCheck", QStringLiteral("Не определено")},
};

// The setting for all fourteen boxes in table order. The last row of SettingRecognition feeds it
// in reversed and expects it back in this order.
const QString AllTaxaInOrder = QStringLiteral("Aves,Mammalia,Reptilia,Amphibia,Actinopterygii,"
                                              "Insecta,Arachnida,Mollusca,Animalia,Plantae,"
                                              "Fungi,Chromista,Protozoa,unknown");

// Object names of the checked boxes, taken in table order, so comparisons do not depend on the
// order of the setting.
QStringList CheckedBoxes(const QWidget& Form) {
    QStringList Result;
    for (const TBox& Box : Boxes)
        if (Child<QCheckBox>(Form, Box.ObjectName)->isChecked())
            Result << QString::fromLatin1(Box.ObjectName);
    return Result;
}

// A click on the box itself (its indicator), not on the empty space right of a short caption.
void ClickBox(const QWidget& Form, const char* Name) {
    QCheckBox* Box = Child<QCheckBox>(Form, Name);
    QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(8, Box->height() / 2));
}

// Opens a fresh dialog over a shown owner window with Setting and runs Drive inside its modal
// loop.
bool RunDialog(QString& Setting, const std::function<void(TIconicTaxaForm&)>& Drive) {
    // The owner window gets a fixed rectangle so that OpensCentredOverOwner has a known window to
    // compare with. Setting is taken by reference and handed to EditSelection, whose result
    // RunDialog returns, so the caller sees what was saved.
    return RunModalDialog<TIconicTaxaForm>(
        QRect(40, 30, 700, 540), Drive,
        [&](TIconicTaxaForm& Form) { return Form.EditSelection(Setting); });
}

} // namespace

class TIconicTaxaFormTest : public QObject {
    Q_OBJECT
private slots:
    void Layout();
    void TabOrderFollowsRows();
    void OpensCentredOverOwner();
    void SettingRecognition_data();
    void SettingRecognition();
    void EmptySettingWaitsForABox();
    void EnterDoesNothingWithoutABox();
    void CancelKeepsSetting_data();
    void CancelKeepsSetting();
};

// Builds the form without showing it. Size, minimum and maximum are all equal, so the dialog
// cannot be resized. Row r sits at y = 16 + 28 r, so the last box, r = 13, starts at 380 and ends
// at 406, above the buttons at 420.
void TIconicTaxaFormTest::Layout() {
    QWidget Owner;
    TIconicTaxaForm Form(&Owner);
    QCOMPARE(Form.windowTitle(), QStringLiteral("Группы 'iNaturalist"));
    QCOMPARE(Form.size(), QSize(280, 468));
    QCOMPARE(Form.minimumSize(), QSize(280, 468));
    QCOMPARE(Form.maximumSize(), QSize(280, 468));

    int Row = 0;
    for (const TBox& Box : Boxes) {
        const QCheckBox* Check = Child<QCheckBox>(Form, Box.ObjectName);
        QCOMPARE(Check->text(), Box.Caption);
        QCOMPARE(Check->geometry(), QRect(20, 16 + 28 * Row, 245, 26));
        QVERIFY2(!Check->isChecked(), Box.ObjectName);
        ++Row;
    }
    // Exactly fourteen boxes exist, the ones listed in Boxes.
    QCOMPARE(Form.findChildren<QCheckBox*>().size(), qsizetype(14));

    const QPushButton* Save = Child<QPushButton>(Form, "SaveButton");
    QCOMPARE(Save->text(), QStringLiteral("Сохранить"));
    QCOMPARE(Save->geometry(), QRect(50, 420, 100, 32));
    // Save is the default button, which is what lets Enter save in the other tests.
    QVERIFY(Save->isDefault());
    const QPushButton* Cancel = Child<QPushButton>(Form, "CancelButton");
    QCOMPARE(Cancel->text(), QStringLiteral("Отмена"));
    QCOMPARE(Cancel->geometry(), QRect(160, 420, 100, 32));
    QVERIFY(!Cancel->isDefault());
}

// Focus starts on the first box, and sixteen Tabs pass the other thirteen boxes, Save and Cancel,
// then wrap back to the first box: 1 + 16 = 17 names recorded. Save accepts focus here because
// Aves is checked.
void TIconicTaxaFormTest::TabOrderFollowsRows() {
    QStringList Visited;
    QString Setting = QStringLiteral("Aves");
    RunDialog(Setting, [&Visited](TIconicTaxaForm&) {
        Visited << FocusName();
        for (int Step = 0; Step < 16; ++Step) {
            PressKey(Qt::Key_Tab);
            Visited << FocusName();
        }
        // Escape closes the dialog so that RunDialog returns.
        PressKey(Qt::Key_Escape);
    });
    QStringList Expected;
    for (const TBox& Box : Boxes)
        Expected << QString::fromLatin1(Box.ObjectName);
    Expected << QStringLiteral("SaveButton") << QStringLiteral("CancelButton")
             << QStringLiteral("AvesCheck");
    QCOMPARE(Visited, Expected);
}

void TIconicTaxaFormTest::OpensCentredOverOwner() {
    QPoint OwnerCentre;
    QPoint FormCentre;
    QString Setting = QStringLiteral("Aves");
    RunDialog(Setting, [&](TIconicTaxaForm& Form) {
        OwnerCentre = Form.parentWidget()->geometry().center();
        FormCentre = Form.geometry().center();
        // The size is still the fixed 280 by 468 once the dialog is shown.
        QCOMPARE(Form.size(), QSize(280, 468));
        PressKey(Qt::Key_Escape);
    });
    // Window frames may shift the client areas by a few pixels.
    QVERIFY2((OwnerCentre - FormCentre).manhattanLength() <= 8,
             qPrintable(QStringLiteral("owner centre %1,%2, dialog centre %3,%4")
                            .arg(OwnerCentre.x())
                            .arg(OwnerCentre.y())
                            .arg(FormCentre.x())
                            .arg(FormCentre.y())));
}

// Names count only as whole, case-sensitive entries between commas. A space makes the name it
// touches unknown, and duplicates and empty entries are ignored. Lower-case unknown is the one
// lower-case name that is accepted.
void TIconicTaxaFormTest::SettingRecognition_data() {
    QTest::addColumn<QString>("Setting");
    QTest::addColumn<QStringList>("Checked");
    // What Enter saves; empty when SaveButton must be disabled (the dialog is then cancelled).
    QTest::addColumn<QString>("Saved");

    QTest::newRow("default") << "Aves" << QStringList{"AvesCheck"} << "Aves";
    QTest::newRow("saved in table order")
        << "Plantae,Aves" << QStringList{"AvesCheck", "PlantaeCheck"} << "Aves,Plantae";
    // " Plantae", with its space, is not recognised, so only Aves is checked and saved.
    QTest::newRow("space after comma") << "Aves, Plantae" << QStringList{"AvesCheck"} << "Aves";
    QTest::newRow("space before name at the start")
        << " Aves,Fungi" << QStringList{"FungiCheck"} << "Fungi";
    QTest::newRow("wrong case and foreign names dropped")
        << "aves,Plantae,Bird,PLANTAE" << QStringList{"PlantaeCheck"} << "Plantae";
    QTest::newRow("longer words") << "Avesx,xAves" << QStringList{} << "";
    QTest::newRow("name inside a word") << "Plantaeaves" << QStringList{} << "";
    QTest::newRow("unknown in lower case") << "unknown" << QStringList{"UnknownCheck"} << "unknown";
    QTest::newRow("Unknown capitalised") << "Unknown,Fungi" << QStringList{"FungiCheck"} << "Fungi";
    QTest::newRow("empty") << "" << QStringList{} << "";
    QTest::newRow("empty entries and duplicates")
        << ",,Insecta,,Insecta," << QStringList{"InsectaCheck"} << "Insecta";

    // Builds the reversed setting and the list of all box names for the last row.
    QStringList Reversed = AllTaxaInOrder.split(QLatin1Char(','));
    std::reverse(Reversed.begin(), Reversed.end());
    QStringList AllBoxes;
    for (const TBox& Box : Boxes)
        AllBoxes << QString::fromLatin1(Box.ObjectName);
    QTest::newRow("all reversed") << Reversed.join(QLatin1Char(',')) << AllBoxes << AllTaxaInOrder;
}

void TIconicTaxaFormTest::SettingRecognition() {
    QFETCH(QString, Setting);
    QFETCH(QStringList, Checked);
    QFETCH(QString, Saved);

    // Kept to check that a cancelled dialog leaves Setting as it was.
    const QString Original = Setting;
    QStringList Shown;
    bool SaveEnabled = false;
    const bool Result = RunDialog(Setting, [&](TIconicTaxaForm& Form) {
        Shown = CheckedBoxes(Form);
        SaveEnabled = Child<QPushButton>(Form, "SaveButton")->isEnabled();
        // Enter saves through the default button; with nothing checked it must not.
        PressKey(Qt::Key_Return);
        // Enter did not close the dialog when nothing was checked, so Escape ends the modal loop.
        if (Form.isVisible())
            PressKey(Qt::Key_Escape);
    });
    QCOMPARE(Shown, Checked);
    QCOMPARE(SaveEnabled, !Saved.isEmpty());
    QCOMPARE(Result, !Saved.isEmpty());
    // Saved text follows table order, not the order in the setting, so "Plantae,Aves" is saved as
    // "Aves,Plantae".
    QCOMPARE(Setting, Result ? Saved : Original);
}

// With an empty setting no box is checked and Save starts disabled. Checking Fungi and then
// Amphibia enables it, and the saved value lists Amphibia first, following table order.
void TIconicTaxaFormTest::EmptySettingWaitsForABox() {
    QString Setting;
    bool EnabledBefore = true;
    bool EnabledAfter = false;
    const bool Result = RunDialog(Setting, [&](TIconicTaxaForm& Form) {
        QPushButton* Save = Child<QPushButton>(Form, "SaveButton");
        EnabledBefore = Save->isEnabled();
        ClickBox(Form, "FungiCheck");
        ClickBox(Form, "AmphibiaCheck");
        EnabledAfter = Save->isEnabled();
        QTest::mouseClick(Save, Qt::LeftButton);
    });
    QVERIFY(!EnabledBefore);
    QVERIFY(EnabledAfter);
    QVERIFY(Result);
    QCOMPARE(Setting, QStringLiteral("Amphibia,Fungi"));
}

void TIconicTaxaFormTest::EnterDoesNothingWithoutABox() {
    QString Setting = QStringLiteral("Aves");
    const bool Result = RunDialog(Setting, [](TIconicTaxaForm& Form) {
        QPushButton* Save = Child<QPushButton>(Form, "SaveButton");
        QCOMPARE(FocusName(), QStringLiteral("AvesCheck"));
        PressKey(Qt::Key_Space); // unchecks Птицы, the only checked box
        QVERIFY(CheckedBoxes(Form).isEmpty());
        QVERIFY(!Save->isEnabled());

        PressKey(Qt::Key_Return);
        // Keypad Enter, and a Return sent to the form itself, must be ignored too.
        PressKey(Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(&Form, Qt::Key_Return);
        QVERIFY(Form.isVisible());

        // Focus on CancelButton makes it the default for a while; once focus leaves it, the
        // disabled SaveButton is the default again and Enter still must not close the dialog.
        PressKey(Qt::Key_Backtab); // to CancelButton: the disabled SaveButton takes no focus
        QCOMPARE(FocusName(), QStringLiteral("CancelButton"));
        PressKey(Qt::Key_Backtab);
        QCOMPARE(FocusName(), QStringLiteral("UnknownCheck"));
        PressKey(Qt::Key_Return);
        QVERIFY(Form.isVisible());
        // Save is the default again even though it is disabled, and Return above did nothing.
        QVERIFY(Save->isDefault());

        // Checking any box enables Save, and Return then saves just that box.
        ClickBox(Form, "MammaliaCheck");
        QVERIFY(Save->isEnabled());
        PressKey(Qt::Key_Return);
        QVERIFY(!Form.isVisible());
    });
    QVERIFY(Result);
    QCOMPARE(Setting, QStringLiteral("Mammalia"));
}

// Three ways to leave without saving.
void TIconicTaxaFormTest::CancelKeepsSetting_data() {
    QTest::addColumn<QString>("Way");
    QTest::newRow("CancelButton") << "CancelButton";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("window closed") << "close";
}

// The boxes are changed before leaving, so an unchanged Setting shows that the changes were
// discarded.
void TIconicTaxaFormTest::CancelKeepsSetting() {
    QFETCH(QString, Way);
    QString Setting = QStringLiteral("Plantae,Aves");
    const bool Result = RunDialog(Setting, [&Way](TIconicTaxaForm& Form) {
        ClickBox(Form, "MammaliaCheck");
        ClickBox(Form, "AvesCheck");
        // Adding Mammalia and removing Aves leaves Mammalia and Plantae, in table order.
        QCOMPARE(CheckedBoxes(Form), (QStringList{"MammaliaCheck", "PlantaeCheck"}));
        if (Way == QLatin1String("CancelButton"))
            QTest::mouseClick(Child<QPushButton>(Form, "CancelButton"), Qt::LeftButton);
        else if (Way == QLatin1String("Escape"))
            PressKey(Qt::Key_Escape);
        else
            Form.close();
        QVERIFY(!Form.isVisible());
    });
    // Every way out returns false and keeps the original text.
    QVERIFY(!Result);
    QCOMPARE(Setting, QStringLiteral("Plantae,Aves"));
}

QTEST_MAIN(TIconicTaxaFormTest)
#include "IconicTaxaFormTest.moc"
