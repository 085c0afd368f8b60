// The territory dialog for real: each test opens it with EditSelection over a shown owner and
// drives its modal loop from a zero timer with clicks and keys, as a user would.

#include "AreaFixture.h"
#include "BoundaryPage.h"
#include "Errors.h"
#include "OpenedUrls.h"
#include "UFAreaSettings.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <functional>

using namespace WindowTestSupport;

namespace {

// These helpers find the dialog's widgets through Child by object name, so the names must match
// those the form gives its widgets.
QTreeWidget* Tree(const QWidget& Form) {
    return Child<QTreeWidget>(Form, "AreaTree");
}
QListWidget* Results(const QWidget& Form) {
    return Child<QListWidget>(Form, "SearchResults");
}
QLineEdit* SearchBox(const QWidget& Form) {
    return Child<QLineEdit>(Form, "AreaSearch");
}
QPushButton* Apply(const QWidget& Form) {
    return Child<QPushButton>(Form, "ApplyButton");
}
QLabel* NoResults(const QWidget& Form) {
    return Child<QLabel>(Form, "NoResultsLabel");
}

// The click gives the box focus before typing. The tests rely on a second call appending to the
// existing text: "лес" then "н" searches "лесн".
void TypeSearch(const QWidget& Form, const QString& Text) {
    QLineEdit* box = SearchBox(Form);
    QTest::mouseClick(box, Qt::LeftButton);
    TypeText(box, Text);
}

// Select-all and Backspace empty the box through key events, as a user would, so the form reacts
// to the edit.
void ClearSearch(const QWidget& Form) {
    QLineEdit* box = SearchBox(Form);
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Backspace);
}

// Paths are resolved from the tree's single top-level item. ClickTreeItem treats a null result as
// fatal.
QTreeWidgetItem* TreeItem(const QWidget& Form, const QString& Path) {
    return ItemAtPath(Tree(Form)->topLevelItem(0), Path);
}

void ClickTreeItem(const QWidget& Form, const QString& Path,
                   Qt::KeyboardModifiers Modifiers = Qt::NoModifier,
                   Qt::MouseButton Button = Qt::LeftButton) {
    QTreeWidgetItem* item = TreeItem(Form, Path);
    if (!item)
        qFatal("no item %s", qPrintable(Path));
    // Scrolling first brings the item's rectangle into the viewport; otherwise the click point
    // could fall outside it and miss.
    Tree(Form)->scrollToItem(item);
    // The click goes to the viewport, which is where an item view receives its mouse events.
    QTest::mouseClick(Tree(Form)->viewport(), Button, Modifiers,
                      Tree(Form)->visualItemRect(item).center());
}

void ClickRow(const QWidget& Form, int Row, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QListWidget* list = Results(Form);
    // Row must be an existing row of the results list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Modifiers,
                      list->visualItemRect(list->item(Row)).center());
}

QStringList RowTexts(const QWidget& Form) {
    QStringList texts;
    for (int i = 0; i < Results(Form)->count(); ++i)
        texts << Results(Form)->item(i)->text();
    return texts;
}

// "tree", "results" or "none", after checking that exactly one of the three shows.
QString Mode(const QWidget& Form) {
    // Visibility is read from all three widgets. Any combination other than exactly one shown
    // returns "broken", which matches no expected mode.
    const bool tree = Tree(Form)->isVisible();
    const bool results = Results(Form)->isVisible();
    const bool none = NoResults(Form)->isVisible();
    if (int(tree) + int(results) + int(none) != 1)
        return QStringLiteral("broken");
    return tree      ? QStringLiteral("tree")
           : results ? QStringLiteral("results")
                     : QStringLiteral("none");
}

// A catalogue whose searches fill more than a screen: "лес" lists every place, "лесн" the
// second half, both many times the rows the list shows at once.
QByteArray LongListCatalogue() {
    // This builds 240 places. Numbers 1 to 120 are named "Лес N" and 121 to 240 "Лесной пруд N".
    // "лес" matches all of them, and "лесн" matches only the second 120.
    QByteArray places;
    for (int i = 1; i <= 240; ++i) {
        const QByteArray name = (i <= 120 ? "Лес " : "Лесной пруд ") + QByteArray::number(i);
        places += (places.isEmpty() ? "" : ",") + ("[\"" + name) +
                  "\",[[[[37.4,55.6],[37.5,55.6],[37.5,55.7],[37.4,55.6]]]],[\"Москва\"]]";
    }
    // The catalogue has one area, "Москва", an empty parents map, and every place parented to
    // "Москва".
    return R"({"parents":{},"areas":[["Москва",[[[[37.3,55.5],[37.9,55.5],[37.9,55.9],[37.3,55.5]]]]]],"places":[)" +
           places + "]}";
}

// The row at the top edge of the list's viewport; -1 when none.
int TopVisibleRow(const QListWidget& List) {
    // The probe sits one pixel below the viewport's top edge at mid-width. indexAt gives an
    // invalid index, row -1, when no row is there.
    return List.indexAt(QPoint(List.viewport()->width() / 2, 1)).row();
}

// Root is the text of the tree's top item, and Cao is the path of the city's central okrug under
// it.
const QString Root = AreaTreeRootText;
const QString Cao = Root + "/Москва/Центральный административный округ";

// Opens a fresh dialog over a shown owner window and runs Drive inside its modal loop.
bool RunDialog(const TAdministrativeAreaList& Areas, const TAdministrativeArea*& Selected,
               const std::function<void(TAreaSettingsForm&)>& Drive,
               TOpenAreaUrl OpenUrl = RecordUrl) {
    // The owner window is placed at 40,30 with size 900×700. Drive runs inside the dialog's modal
    // loop. The returned flag is EditSelection's result, which the tests read as "confirmed"; on
    // confirmation EditSelection writes Selected through the reference.
    return RunModalDialog<TAreaSettingsForm>(
        QRect(40, 30, 900, 700), Drive,
        [&](TAreaSettingsForm& Form) { return Form.EditSelection(Areas, Selected, OpenUrl); });
}

} // namespace

class TAreaSettingsFormTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void Layout();
    void TabOrderAndCentre();
    void Preselection_data();
    void Preselection();
    void CancelKeepsSelection_data();
    void CancelKeepsSelection();
    void DisplayModes_data();
    void DisplayModes();
    void TreeKeepsSelectionWhileHidden();
    void KeysInSearchBox_data();
    void KeysInSearchBox();
    void BrokenCatalogueFailsBeforeShowing();
    void CtrlClickTreeItem_data();
    void CtrlClickTreeItem();
    void CtrlClickSearchResult();
    void GesturesThatOpenNothing_data();
    void GesturesThatOpenNothing();
    void OpenFailureKeepsDialog();
    void NewSearchStartsAtTop();
    void RowTooltipIsWholeText();
    void ReopenedTreeStartsAfresh();
    void EmbeddedCatalogue();

private:
    // The temporary folder holds the boundary pages the form writes under QDir::tempPath, one
    // folder for the whole run.
    QTemporaryDir FTempFolder;
    TAdministrativeAreaList FAreas;
};

void TAreaSettingsFormTest::initTestCase() {
    // Boundary pages go to the temporary folder; this run gets its own.
    QVERIFY(FTempFolder.isValid());
    // TMPDIR, and TMP on Windows, redirect QDir::tempPath to the run's folder. The QCOMPARE below
    // confirms the redirect took effect.
    qputenv("TMPDIR", QFile::encodeName(FTempFolder.path()));
#ifdef Q_OS_WIN
    qputenv("TMP", QFile::encodeName(QDir::toNativeSeparators(FTempFolder.path())));
#endif
    QCOMPARE(QDir::tempPath(), FTempFolder.path());
    // The fixture is parsed once. Tests compare selected against pointers into FAreas, so they
    // must use this list and not a fresh parse.
    FAreas = ParseAdministrativeAreas(AreaFixtureJson);
}

void TAreaSettingsFormTest::init() {
    // Runs before each test function. It clears the recorded URLs and deletes page files, so URL
    // counts and the empty-folder check see only that test's output.
    GOpenedUrls.clear();
    for (const QString& file : QDir(FTempFolder.path()).entryList(QDir::Files))
        QFile::remove(FTempFolder.filePath(file));
}

void TAreaSettingsFormTest::Layout() {
    QWidget owner;
    // The form is built and measured without being shown. Its fixed 540×500 size means minimum and
    // maximum equal the size.
    TAreaSettingsForm form(&owner);
    QCOMPARE(form.windowTitle(), QStringLiteral("Территория поиска"));
    QCOMPARE(form.size(), QSize(540, 500));
    QCOMPARE(form.minimumSize(), QSize(540, 500));
    QCOMPARE(form.maximumSize(), QSize(540, 500));

    QCOMPARE(SearchBox(form)->geometry(), QRect(16, 16, 508, 32));
    QCOMPARE(SearchBox(form)->text(), QString());
    QCOMPARE(SearchBox(form)->placeholderText(), QStringLiteral("Поиск по названию"));
    QCOMPARE(Tree(form)->geometry(), QRect(16, 60, 508, 376));
    QVERIFY(Tree(form)->isHeaderHidden());
    QVERIFY(!Tree(form)->isHidden());
    QCOMPARE(Results(form)->geometry(), QRect(16, 60, 508, 376));
    QVERIFY(Results(form)->isHidden());
    QCOMPARE(NoResults(form)->geometry(), QRect(16, 60, 508, 28));
    QCOMPARE(NoResults(form)->text(), QStringLiteral("Территории не найдены"));
    QVERIFY(NoResults(form)->isHidden());
    QCOMPARE(Apply(form)->geometry(), QRect(280, 452, 116, 32));
    QCOMPARE(Apply(form)->text(), QStringLiteral("Применить"));
    // Apply is the default button, so Return in the dialog confirms; Cancel is not.
    QVERIFY(Apply(form)->isDefault());
    const QPushButton* cancel = Child<QPushButton>(form, "CancelButton");
    QCOMPARE(cancel->geometry(), QRect(408, 452, 116, 32));
    QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
    QVERIFY(!cancel->isDefault());
    // Under the tree, beside the buttons: how to see a territory's boundary; the text fits.
    const auto* hint = Child<QLabel>(form, "BoundaryHintLabel");
    QCOMPARE(hint->geometry(), QRect(16, 452, 256, 32));
    QCOMPARE(hint->text(), QStringLiteral("Ctrl + клик — граница на карте"));
#ifdef Q_OS_WIN
    // Qt's offscreen platform on Windows has no fonts (it reads Qt's own folder): no width is real.
    if (QFontDatabase::families().isEmpty())
        return;
#endif
    // The hint text has to fit within the label's width in the current font.
    QVERIFY(hint->fontMetrics().horizontalAdvance(hint->text()) <= hint->width());
}

void TAreaSettingsFormTest::TabOrderAndCentre() {
    QStringList visited;
    QPoint ownerCentre;
    QPoint formCentre;
    QStringList resultsTabs;
    const TAdministrativeArea* selected = nullptr;
    RunDialog(FAreas, selected, [&](TAreaSettingsForm& Form) {
        ownerCentre = Form.parentWidget()->geometry().center();
        formCentre = Form.geometry().center();
        // Focus starts in the search box. Four Tabs walk tree, Apply and Cancel, then come back to
        // the box.
        visited << FocusName();
        for (int step = 0; step < 4; ++step) {
            PressKey(Qt::Key_Tab);
            visited << FocusName();
        }
        // With results on show, the list takes the tree's place in the order.
        TypeSearch(Form, "район");
        for (int step = 0; step < 4; ++step) {
            PressKey(Qt::Key_Tab);
            resultsTabs << FocusName();
        }
        PressKey(Qt::Key_Escape);
    });
    QCOMPARE(visited,
             (QStringList{"AreaSearch", "AreaTree", "ApplyButton", "CancelButton", "AreaSearch"}));
    // ApplyButton is disabled until a result is chosen, so the focus passes it by.
    QCOMPARE(resultsTabs,
             (QStringList{"SearchResults", "CancelButton", "AreaSearch", "SearchResults"}));
    // The dialog's centre must lie within 8 pixels, in Manhattan distance, of the owner's centre.
    QVERIFY2((ownerCentre - formCentre).manhattanLength() <= 8,
             qPrintable(QStringLiteral("owner centre %1,%2, dialog centre %3,%4")
                            .arg(ownerCentre.x())
                            .arg(ownerCentre.y())
                            .arg(formCentre.x())
                            .arg(formCentre.y())));
}

void TAreaSettingsFormTest::Preselection_data() {
    QTest::addColumn<QString>("Selected");
    QTest::addColumn<QString>("Path");
    QTest::newRow("whole territory") << QString() << Root;
    QTest::newRow("district") << "Москва — Тверской район" << Cao + "/Тверской район";
    QTest::newRow("regional unit")
        << "Область — городской округ Химки" << Root + "/Московская область/городской округ Химки";
    QTest::newRow("place at its first item")
        << "Парк Горького" << Cao + "/район Якиманка/Парк Горького";
    QTest::newRow("object not in the list") << "foreign" << Root;
}

void TAreaSettingsFormTest::Preselection() {
    QFETCH(QString, Selected);
    QFETCH(QString, Path);
    const TAdministrativeAreaList others = ParseAdministrativeAreas(AreaFixtureJson);
    // "foreign" takes entry 4 from a second parse of the same fixture: an object with a real name
    // that is not in FAreas. Preselection therefore has to match by identity, and here it falls
    // back to the root.
    const TAdministrativeArea* selected =
        Selected == "foreign" ? others[4].get() : FindArea(FAreas, Selected);
    QString current;
    QStringList collapsedAncestors;
    bool applyEnabled = false;
    QString mode;
    QString searchText = "?";
    const bool confirmed = RunDialog(FAreas, selected, [&](TAreaSettingsForm& Form) {
        QTreeWidgetItem* item = Tree(Form)->currentItem();
        current = ItemPath(item);
        QVERIFY(item && item->isSelected());
        QVERIFY(Tree(Form)->topLevelItem(0)->isExpanded());
        // Every ancestor of the preselected item must be expanded so that the item is visible; the
        // names of any collapsed ones are collected.
        for (QTreeWidgetItem* ancestor = item ? item->parent() : nullptr; ancestor;
             ancestor = ancestor->parent())
            if (!ancestor->isExpanded())
                collapsedAncestors << ancestor->text(0);
        applyEnabled = Apply(Form)->isEnabled();
        mode = Mode(Form);
        searchText = SearchBox(Form)->text();
        // Return activates the default Apply button and confirms the preselected item.
        PressKey(Qt::Key_Return);
    });
    QCOMPARE(current, Path);
    QCOMPARE(collapsedAncestors, QStringList());
    QVERIFY(applyEnabled);
    QCOMPARE(mode, QStringLiteral("tree"));
    QCOMPARE(searchText, QString());
    // Enter confirms the preselected item; the root gives the whole territory.
    QVERIFY(confirmed);
    // The root path means the whole territory, written as nullptr; this covers the "foreign" row
    // too.
    QCOMPARE(selected, Path == Root ? nullptr : FindArea(FAreas, Selected));
}

void TAreaSettingsFormTest::CancelKeepsSelection_data() {
    QTest::addColumn<QString>("How");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Cancel button") << "button";
    QTest::newRow("window closed") << "close";
}

void TAreaSettingsFormTest::CancelKeepsSelection() {
    QFETCH(QString, How);
    const TAdministrativeArea* original = FindArea(FAreas, "Москва — район Якиманка");
    const TAdministrativeArea* selected = original;
    const bool confirmed = RunDialog(FAreas, selected, [&](TAreaSettingsForm& Form) {
        // Clicking the city changes the tree's current item. Each way of cancelling must leave
        // selected as it was.
        ClickTreeItem(Form, Root + "/Москва");
        QCOMPARE(ItemPath(Tree(Form)->currentItem()), Root + "/Москва");
        if (How == "escape")
            PressKey(Qt::Key_Escape);
        else if (How == "button")
            QTest::mouseClick(Child<QPushButton>(Form, "CancelButton"), Qt::LeftButton);
        else
            Form.close();
        QVERIFY(!Form.isVisible());
    });
    QVERIFY(!confirmed);
    QCOMPARE(selected, original);
}

void TAreaSettingsFormTest::DisplayModes_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QString>("Mode");
    QTest::addColumn<QStringList>("Rows");
    QTest::newRow("spaces only") << "   "
                                 << "tree" << QStringList{};
    QTest::newRow("separators only") << "«» \"()-"
                                     << "tree" << QStringList{};
    QTest::newRow("district by short name") << "Тверской"
                                            << "results" << QStringList{"Москва — Тверской район"};
    QTest::newRow("жул") << "жул"
                         << "results"
                         << QStringList{"Жулебинские отстойники — район Выхино-Жулебино",
                                        "Москва — район Выхино-Жулебино",
                                        "Парк «Жулебино» — район Выхино-Жулебино"};
    QTest::newRow("Ё finds е") << "ЁЛИСЕЕВ"
                               << "results" << QStringList{"Елисеевский сквер — Тверской район"};
    QTest::newRow("no match") << "москва тверской"
                              << "none" << QStringList{};
}

void TAreaSettingsFormTest::DisplayModes() {
    QFETCH(QString, Text);
    QFETCH(QString, Mode);
    QFETCH(QStringList, Rows);
    QString mode;
    QStringList rows;
    bool applyEnabled = true;
    const TAdministrativeArea* selected = nullptr;
    RunDialog(FAreas, selected, [&](TAreaSettingsForm& Form) {
        TypeSearch(Form, Text);
        // The fetched QString named Mode hides the helper, so the global one is called with ::.
        mode = ::Mode(Form);
        rows = RowTexts(Form);
        applyEnabled = Apply(Form)->isEnabled();
        PressKey(Qt::Key_Escape);
    });
    QCOMPARE(mode, Mode);
    QCOMPARE(rows, Rows);
    // A new search selects no row; only the tree keeps a selection.
    QCOMPARE(applyEnabled, Mode == "tree");
}

void TAreaSettingsFormTest::TreeKeepsSelectionWhileHidden() {
    const TAdministrativeArea* selected = nullptr;
    const bool confirmed = RunDialog(FAreas, selected, [&](TAreaSettingsForm& Form) {
        // The tree's current item has to survive the search modes that hide the tree.
        ClickTreeItem(Form, Cao + "/Тверской район");
        TypeSearch(Form, "жул");
        // Clicking result row 1 enables Apply. "zzz" then gives no results and disables it.
        // Clearing the search brings back the tree with its earlier current item and Apply enabled
        // again.
        ClickRow(Form, 1);
        QVERIFY(Apply(Form)->isEnabled());
        TypeSearch(Form, "zzz");
        QCOMPARE(::Mode(Form), QStringLiteral("none"));
        QVERIFY(!Apply(Form)->isEnabled());
        ClearSearch(Form);
        QCOMPARE(::Mode(Form), QStringLiteral("tree"));
        QCOMPARE(ItemPath(Tree(Form)->currentItem()), Cao + "/Тверской район");
        QVERIFY(Apply(Form)->isEnabled());
        // Apply confirms the tree's item rather than the result clicked earlier, because the
        // search was cleared.
        QTest::mouseClick(Apply(Form), Qt::LeftButton);
    });
    QVERIFY(confirmed);
    QCOMPARE(selected, FindArea(FAreas, "Москва — Тверской район"));
}

void TAreaSettingsFormTest::KeysInSearchBox_data() {
    // Steps: "type:<text>", "key:Enter", "key:Down", "row:<n>" (a click on a result),
    // "search" (a click in the search box), "open" (the dialog must still show).
    QTest::addColumn<QStringList>("Steps");
    QTest::addColumn<QString>("Chosen"); // an area's name, "<root>" or "<cancelled>"
    // Search rows are ordered. "район" gives Якиманка at row 0, Выхино-Жулебино at row 1 and
    // Тверской at row 2.
    QTest::newRow("Enter confirms the first result")
        << QStringList{"type:район", "key:Enter"} << "Москва — район Якиманка";
    QTest::newRow("Enter confirms the root among the results")
        << QStringList{"type:моск", "key:Enter"} << "<root>";
    // "focus:" steps check the name of the focused widget. "selected:" steps check that exactly
    // one result is selected and at which row.
    QTest::newRow("Down selects the first result, focus to the list")
        << QStringList{"type:район", "key:Down", "focus:SearchResults", "selected:0", "key:Down",
                       "selected:1", "key:Enter"}
        << "Москва — район Выхино-Жулебино";
    QTest::newRow("Enter keeps a chosen result")
        << QStringList{"type:район", "row:2", "search", "focus:AreaSearch", "key:Enter"}
        << "Москва — Тверской район";
    QTest::newRow("Down keeps a chosen result")
        << QStringList{"type:район",          "row:1",    "search", "key:Down", "selected:1",
                       "focus:SearchResults", "key:Enter"}
        << "Москва — район Выхино-Жулебино";
    // With no results, neither Enter nor Down closes the dialog or takes focus from the box.
    QTest::newRow("Enter does nothing without results")
        << QStringList{"type:zzz", "key:Enter", "open", "key:Down", "open", "focus:AreaSearch"}
        << "<cancelled>";
    // Spaces alone keep tree mode. Enter then confirms the tree's current item, the root clicked
    // at the start, which gives nullptr.
    QTest::newRow("Enter in tree mode confirms the tree")
        << QStringList{"type:   ", "key:Enter"} << "<root>";
    QTest::newRow("Down in tree mode stays in the box")
        << QStringList{"search", "key:Down", "focus:AreaSearch", "open"} << "<cancelled>";
}

void TAreaSettingsFormTest::KeysInSearchBox() {
    QFETCH(QStringList, Steps);
    QFETCH(QString, Chosen);
    // Starting from the region lets the "<cancelled>" rows check that selected is left unchanged.
    const TAdministrativeArea* original = FindArea(FAreas, "Московская область");
    const TAdministrativeArea* selected = original;
    const bool confirmed = RunDialog(FAreas, selected, [&](TAreaSettingsForm& Form) {
        // Start from the root so that "<root>" is what the tree gives.
        ClickTreeItem(Form, Root);
        for (const QString& step : Steps) {
            // section(':', 1) gives everything after the first colon, and is empty for steps
            // without one.
            const QString argument = step.section(':', 1);
            if (step.startsWith("type:")) {
                TypeSearch(Form, argument);
            } else if (step == "key:Enter") {
                PressKey(Qt::Key_Return);
            } else if (step == "key:Down") {
                PressKey(Qt::Key_Down);
            } else if (step.startsWith("row:")) {
                ClickRow(Form, argument.toInt());
            } else if (step == "search") {
                QTest::mouseClick(SearchBox(Form), Qt::LeftButton);
            } else if (step == "open") {
                QVERIFY2(Form.isVisible(), qPrintable(step));
            } else if (step.startsWith("focus:")) {
                QCOMPARE(FocusName(), argument);
            } else if (step.startsWith("selected:")) {
                QCOMPARE(Results(Form)->selectedItems().size(), qsizetype(1));
                QCOMPARE(Results(Form)->row(Results(Form)->selectedItems().front()),
                         argument.toInt());
            } else {
                QFAIL(qPrintable("unknown step " + step));
            }
        }
    });
    if (Chosen == "<cancelled>") {
        QVERIFY(!confirmed);
        QCOMPARE(selected, original);
    } else {
        QVERIFY(confirmed);
        QCOMPARE(selected, Chosen == "<root>" ? nullptr : FindArea(FAreas, Chosen));
    }
}

void TAreaSettingsFormTest::BrokenCatalogueFailsBeforeShowing() {
    // The catalogue lists a child before its parent. EditSelection is expected to throw "Item not
    // found" for it. The zero timer rejects the dialog if it ever shows, so a missing throw ends
    // the loop instead of hanging.
    const TAdministrativeAreaList broken = ParseAdministrativeAreas(
        R"({"parents":{"Москва — ЦАО":"Москва"},"areas":[["Москва — ЦАО",[]],["Москва",[]]]})");
    QWidget owner;
    TAreaSettingsForm form(&owner);
    bool shown = false;
    QTimer::singleShot(0, &form, [&] {
        shown = form.isVisible();
        form.reject();
    });
    const TAdministrativeArea* selected = broken[1].get();
    try {
        form.EditSelection(broken, selected, RecordUrl);
        QFAIL("no error");
    } catch (const TError& error) {
        QCOMPARE(error.Message(), QStringLiteral("Item not found"));
    }
    // processEvents lets the zero timer fire, which shows the dialog was never visible. After the
    // throw the tree is empty and selected is unchanged.
    QCoreApplication::processEvents();
    QVERIFY(!shown);
    QCOMPARE(Tree(form)->topLevelItemCount(), 0);
    QCOMPARE(selected, broken[1].get());
}

void TAreaSettingsFormTest::CtrlClickTreeItem_data() {
    QTest::addColumn<QString>("Path");
    QTest::addColumn<QString>("SearchText");
    QTest::newRow("district") << Cao + "/Тверской район"
                              << "Тверской район, Центральный административный округ, Москва";
    QTest::newRow("place, second branch")
        << Cao + "/Тверской район/Парк Горького"
        << "Парк Горького, Тверской район, Центральный административный округ, Москва";
    QTest::newRow("place, first branch")
        << Cao + "/район Якиманка/Парк Горького"
        << "Парк Горького, район Якиманка, Центральный административный округ, Москва";
    QTest::newRow("root area") << Root + "/Московская область"
                               << "Московская область";
    QTest::newRow("root") << Root << "Москва и Московская область";
}

void TAreaSettingsFormTest::CtrlClickTreeItem() {
    QFETCH(QString, Path);
    QFETCH(QString, SearchText);
    const TAdministrativeArea* selected = FindArea(FAreas, "Москва — Тверской район");
    QString current;
    bool stillOpen = false;
    RunDialog(FAreas, selected, [&](TAreaSettingsForm& Form) {
        // Expanding both districts gives their child places visible rectangles to click.
        for (const QString& expand : {Cao + "/Тверской район", Cao + "/район Якиманка"})
            TreeItem(Form, expand)->setExpanded(true);
        // A Ctrl-click selects the item and opens a boundary page; each click writes a new page.
        ClickTreeItem(Form, Path, Qt::ControlModifier);
        // A second Ctrl-click on the now selected item must not clear the selection.
        ClickTreeItem(Form, Path, Qt::ControlModifier);
        current = ItemPath(Tree(Form)->currentItem());
        stillOpen = Form.isVisible() && Apply(Form)->isEnabled();
        PressKey(Qt::Key_Escape);
    });
    QVERIFY(stillOpen);
    QCOMPARE(current, Path);
    // Two Ctrl-clicks give two URLs. Each is a distinct file in the temporary folder whose name
    // starts with "Quorvale-".
    QCOMPARE(GOpenedUrls.size(), qsizetype(2));
    QVERIFY2(GOpenedUrls[0].startsWith(FileAddressOf(QDir::tempPath()) + "/Quorvale-"),
             qPrintable(GOpenedUrls[0]));
    QVERIFY(GOpenedUrls[0] != GOpenedUrls[1]);
    const QString file = QUrl(GOpenedUrls[0]).toLocalFile();
    QFile page(file);
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    // The title is the last path segment. The page must show it in bold, followed by a link to
    // MapsSearchUrl of the search text, both HTML-escaped. The search text is the item and then
    // its ancestors up to the city, joined by commas, or "Москва и Московская область" for the
    // root.
    const QString title = Path.section('/', -1);
    QVERIFY2(text.contains("<strong>" + HtmlEscape(title) + "</strong><a href=\"" +
                           HtmlEscape(MapsSearchUrl(SearchText)) + "\">"),
             qPrintable(text.left(1500)));
}

void TAreaSettingsFormTest::CtrlClickSearchResult() {
    const TAdministrativeArea* selected = nullptr;
    QString opened;
    RunDialog(FAreas, selected, [&](TAreaSettingsForm& Form) {
        TypeSearch(Form, "парк горького");
        // A result row shows the place and its first area after a dash.
        QCOMPARE(RowTexts(Form), QStringList{"Парк Горького — район Якиманка"});
        ClickRow(Form, 0, Qt::ControlModifier);
        QVERIFY(Form.isVisible());
        PressKey(Qt::Key_Escape);
    });
    QCOMPARE(GOpenedUrls.size(), qsizetype(1));
    QFile page{QUrl(GOpenedUrls[0]).toLocalFile()};
    QVERIFY(page.open(QIODevice::ReadOnly));
    // A place found by name follows its first area.
    QVERIFY(QString::fromUtf8(page.readAll())
                .contains(HtmlEscape(MapsSearchUrl(
                    "Парк Горького, район Якиманка, Центральный административный округ, Москва"))));
}

void TAreaSettingsFormTest::GesturesThatOpenNothing_data() {
    QTest::addColumn<QString>("Gesture");
    QTest::newRow("plain left click") << "plain";
    QTest::newRow("Ctrl with the right button") << "right";
    QTest::newRow("Shift click") << "shift";
    // The click lands 5 pixels above the viewport's bottom edge, below the last item, where no
    // item is hit.
    QTest::newRow("Ctrl-click below the last tree item") << "tree-empty";
    QTest::newRow("Ctrl-click below the last result") << "results-empty";
}

void TAreaSettingsFormTest::GesturesThatOpenNothing() {
    QFETCH(QString, Gesture);
    const TAdministrativeArea* selected = nullptr;
    RunDialog(FAreas, selected, [&](TAreaSettingsForm& Form) {
        const QString path = Root + "/Москва";
        if (Gesture == "plain")
            ClickTreeItem(Form, path);
        else if (Gesture == "right")
            ClickTreeItem(Form, path, Qt::ControlModifier, Qt::RightButton);
        else if (Gesture == "shift")
            ClickTreeItem(Form, path, Qt::ShiftModifier);
        else if (Gesture == "tree-empty")
            QTest::mouseClick(Tree(Form)->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              QPoint(100, Tree(Form)->viewport()->height() - 5));
        else {
            TypeSearch(Form, "тверской");
            // A single result leaves the lower part of the list empty for the click.
            QCOMPARE(Results(Form)->count(), 1);
            QTest::mouseClick(Results(Form)->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              QPoint(100, Results(Form)->viewport()->height() - 5));
        }
        PressKey(Qt::Key_Escape);
    });
    QCOMPARE(GOpenedUrls, QStringList());
    // No gesture here may record a URL or write a page file.
    QVERIFY(QDir(QDir::tempPath()).entryList(QDir::Files).isEmpty());
}

void TAreaSettingsFormTest::OpenFailureKeepsDialog() {
    const TAdministrativeArea* selected = FindArea(FAreas, "Москва — Тверской район");
    QString error;
    QString currentAfter;
    bool openAfter = false;
    RunDialog(
        FAreas, selected,
        [&](TAreaSettingsForm& Form) {
            // The handler itself: the error leaves it for the application's error box.
            QTreeWidgetItem* item = Tree(Form)->currentItem();
            const QPoint point = Tree(Form)->visualItemRect(item).center();
            try {
                // Calling the handler directly lets the exception reach the test rather than the
                // event loop. RefuseUrl makes the open fail, and the message must name the page's
                // address.
                Form.AreaMouseUp(Tree(Form), Qt::LeftButton, Qt::ControlModifier, point);
            } catch (const TError& failure) {
                error = failure.Message();
            }
            openAfter = Form.isVisible();
            currentAfter = ItemPath(Tree(Form)->currentItem());
            PressKey(Qt::Key_Escape);
        },
        RefuseUrl);
    QVERIFY2(
        error.startsWith("Не удалось открыть " + FileAddressOf(QDir::tempPath()) + "/Quorvale-"),
        qPrintable(error));
    QVERIFY(openAfter);
    // After the failed open, the dialog stays open with the current item unchanged.
    QCOMPARE(currentAfter, Cao + "/Тверской район");
}

void TAreaSettingsFormTest::NewSearchStartsAtTop() {
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(LongListCatalogue());
    const TAdministrativeArea* selected = nullptr;
    int scrolledTop = -1;
    int newTop = -1;
    int newScroll = -1;
    QString firstRow;
    const bool confirmed = RunDialog(areas, selected, [&](TAreaSettingsForm& Form) {
        QListWidget* list = Results(Form);
        TypeSearch(Form, "лес");
        QCOMPARE(list->count(), 240);
        // processEvents lets the scroll take effect before the top row is read.
        list->scrollToBottom();
        QCoreApplication::processEvents();
        scrolledTop = TopVisibleRow(*list);
        // Appending "н" makes the search "лесн", which leaves the 120 "Лесной пруд" places.
        TypeSearch(Form, "н");
        QCOMPARE(list->count(), 120);
        QCoreApplication::processEvents();
        newTop = TopVisibleRow(*list);
        newScroll = list->verticalScrollBar()->value();
        firstRow = list->item(0)->text();
        PressKey(Qt::Key_Return);
    });
    // A top row past 200 shows the first list really had been scrolled down.
    QVERIFY2(scrolledTop > 200, qPrintable(QString::number(scrolledTop)));
    QCOMPARE(newTop, 0);
    QCOMPARE(newScroll, 0);
    // Enter confirms the row the user sees first.
    QCOMPARE(firstRow, QStringLiteral("Лесной пруд 121 — Москва"));
    QVERIFY(confirmed);
    QCOMPARE(selected, FindArea(areas, "Лесной пруд 121"));
}

void TAreaSettingsFormTest::RowTooltipIsWholeText() {
    // One place whose long name, together with its area's short name, makes a row wider than the
    // list.
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(
        R"({"parents":{"Москва — поселение Внуковское":"Москва"},"areas":[)"
        R"(["Москва",[[[[37.3,55.5],[37.9,55.5],[37.9,55.9],[37.3,55.5]]]]],)"
        R"(["Москва — поселение Внуковское",[[[[37.3,55.5],[37.4,55.5],[37.4,55.6],[37.3,55.5]]]]]],)"
        R"("places":[["Природно-исторический парк «Битцевский лес» и прилегающие к нему )"
        R"(лесные массивы",[[[[37.3,55.5],[37.4,55.5],[37.4,55.6],[37.3,55.5]]]],)"
        R"(["Москва — поселение Внуковское"]]]})");
    const TAdministrativeArea* selected = nullptr;
    QStringList texts;
    QStringList tooltips;
    QString shown;
    RunDialog(areas, selected, [&](TAreaSettingsForm& Form) {
        TypeSearch(Form, "лес");
        QListWidget* list = Results(Form);
        for (int i = 0; i < list->count(); ++i) {
            texts << list->item(i)->text();
            tooltips << list->item(i)->toolTip();
        }
        // The row is wider than the list: the view shows the tooltip at the row's place.
        const QPoint point = list->visualItemRect(list->item(0)).center();
        // A tooltip help event at the row's centre is sent to the viewport, as on hover. qWaitFor
        // waits for the tooltip, and shown stays empty if it never appears.
        QHelpEvent help(QEvent::ToolTip, point, list->viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(list->viewport(), &help);
        if (QTest::qWaitFor([] { return QToolTip::isVisible(); }))
            shown = QToolTip::text();
        // The tooltip is hidden so it does not linger into later tests.
        QToolTip::hideText();
        PressKey(Qt::Key_Escape);
    });
    QCOMPARE(texts, QStringList{"Природно-исторический парк «Битцевский лес» и прилегающие к нему "
                                "лесные массивы — поселение Внуковское"});
    QCOMPARE(tooltips, texts);
    QCOMPARE(shown, texts.value(0));
}

// A form given a catalogue again builds its tree anew: one root, scrolled to its top.
void TAreaSettingsFormTest::ReopenedTreeStartsAfresh() {
    QWidget owner;
    owner.setGeometry(40, 30, 900, 700);
    // The owner is shown and activated before the form opens over it.
    owner.show();
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    TAreaSettingsForm form(&owner);
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(LongListCatalogue());
    int roots = -1;
    int scroll = -1;
    // Each call arms a zero timer that runs Drive inside the modal loop and then rejects, so
    // EditSelection returns. The same form object serves both openings.
    const auto open = [&](const std::function<void()>& Drive) {
        QTimer::singleShot(0, &form, [&] {
            Drive();
            form.reject();
        });
        const TAdministrativeArea* selected = nullptr;
        form.EditSelection(areas, selected, RecordUrl);
    };
    // The first opening expands everything and scrolls down. The second checks that the tree was
    // rebuilt with one root and scrolled back to 0.
    open([&] {
        Tree(form)->expandAll();
        Tree(form)->scrollToBottom();
        QCoreApplication::processEvents();
        QVERIFY(Tree(form)->verticalScrollBar()->value() > 0);
    });
    open([&] {
        roots = Tree(form)->topLevelItemCount();
        scroll = Tree(form)->verticalScrollBar()->value();
    });
    QCOMPARE(roots, 1);
    QCOMPARE(scroll, 0);
}

void TAreaSettingsFormTest::EmbeddedCatalogue() {
    // Uses the catalogue embedded in the application, loaded as the application loads it.
    const TAdministrativeAreaList areas = LoadAdministrativeAreas();
    const TAdministrativeArea* selected = nullptr;
    QString firstRow;
    const bool confirmed = RunDialog(areas, selected, [&](TAreaSettingsForm& Form) {
        TypeSearch(Form, "тверской");
        // The guard turns an empty result list into an empty string and a failed comparison, not a
        // null dereference.
        firstRow = Results(Form)->item(0) ? Results(Form)->item(0)->text() : QString();
        PressKey(Qt::Key_Return);
    });
    QCOMPARE(firstRow, QStringLiteral("Москва — Тверской район"));
    QVERIFY(confirmed);
    QVERIFY(selected);
    QCOMPARE(selected, FindArea(areas, "Москва — Тверской район"));
}

QTEST_MAIN(TAreaSettingsFormTest)
#include "AreaSettingsFormTest.moc"
