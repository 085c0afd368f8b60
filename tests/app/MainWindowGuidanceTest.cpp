// What the main window tells and what the keyboard does in it, for real under the offscreen
// platform against a fake iNaturalist on 127.0.0.1: the line of what the lists show, the notes
// in empty lists, the keys of the lists and date fields, and the small faults of the lists.
#include "AccentPalette.h"
#include "ElidedLabel.h"
#include "EmptyViewNote.h"
#include "FakeINatServer.h"
#include "FakeObservations.h"
#include "FileTestSupport.h"
#include "ShownSelection.h"
#include "SpeciesTableModels.h"
#include "UFMain.h"
#include "UrlRecorder.h"
#include "WindowTestSupport.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace FileTestSupport;
using namespace WindowTestSupport;

namespace {

const QString WholeTerritory = QStringLiteral("Москва и Московская область");
const QString Today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
const QString Yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("dd.MM.yyyy"));

/// Three species in Tverskoy district: Большая синица (twice), Полевой воробей, Серая ворона.
QList<TFakeObservation> Fixture() {
    return {
        FakeObservation(1, 10, "Parus major", "Большая синица", 37.6062, 55.7654),
        FakeObservation(2, 11, "Passer montanus", "Полевой воробей", 37.6062, 55.7654),
        FakeObservation(3, 12, "Corvus cornix", "Серая ворона", 37.6062, 55.7654),
        FakeObservation(4, 10, "Parus major", "Большая синица", 37.6062, 55.7654),
    };
}

/// Count species, each observed once in Tverskoy district.
QList<TFakeObservation> ManySpecies(int Count) {
    QList<TFakeObservation> observations;
    for (int i = 1; i <= Count; ++i)
        observations.append(FakeObservation(
            i, 100 + i, QStringLiteral("Species %1").arg(i, 3, 10, QLatin1Char('0')), QString(),
            37.6062, 55.7654));
    return observations;
}

/// The first-column texts of View's selected rows, top to bottom.
QStringList SelectedRows(const QAbstractItemView* View) {
    QModelIndexList selected = View->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end());
    QStringList rows;
    for (const QModelIndex& index : selected)
        rows.append(index.data().toString());
    return rows;
}

/// The first-column text of View's current row; empty when none is current.
QString CurrentRow(const QAbstractItemView* View) {
    return View->currentIndex().siblingAtColumn(0).data().toString();
}

/// Makes Row of View the current and only selected row, as a click on it does.
void SelectRow(QAbstractItemView* View, int Row) {
    View->selectionModel()->setCurrentIndex(View->model()->index(Row, 0),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
}

/// The contrast ratio of two colours (WCAG's relative luminance).
double Contrast(const QColor& A, const QColor& B) {
    const auto luminance = [](const QColor& Colour) {
        const auto channel = [](double Value) {
            return Value <= 0.03928 ? Value / 12.92 : std::pow((Value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(Colour.redF()) + 0.7152 * channel(Colour.greenF()) +
               0.0722 * channel(Colour.blueF());
    };
    const double a = luminance(A) + 0.05;
    const double b = luminance(B) + 0.05;
    return std::max(a, b) / std::min(a, b);
}

/// A dark palette as dark desktop themes give it.
QPalette DarkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    palette.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    palette.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

} // namespace

class TMainWindowGuidanceTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Words without a window.
    void GroupsInRussian_data();
    void GroupsInRussian();
    void LoadButtonTintReadsInBothThemes_data();
    void LoadButtonTintReadsInBothThemes();
    void ElidedLabelKeepsBothEnds();

    // The window.
    void LineSaysWhatTheListsShow();
    void EmptyListsSayWhy();
    void LongTerritoryNameIsElided();
    void DownFromNoSelectionSelectsTheFirstRow();
    void DeleteSkipsTheSeparator();
    void EnterOpensTheMapDeleteMovesTheSpecies();
    void KeysTakeTheRowAsSortedAndFiltered();
    void EnterInADateFieldAndF5Load();
    void TabFollowsTheReadingOrder();
    void FocusedRowIsVisible();
    void CtrlClickLeavesNoRowSelected();
    void NewLoadShowsListsFromTheirTop();
    void LoadButtonFollowsTheApplicationPalette();

private:
    void Open();
    template <class T> T* Find(const char* Name) const { return Child<T>(*FWindow, Name); }
    void Load() { QTest::mouseClick(Find<QPushButton>("RequestButton"), Qt::LeftButton); }
    QString Line() const { return Find<TElidedLabel>("ShownSelectionLabel")->FullText(); }
    QString Note(const char* List) const {
        return Find<QTreeView>(List)->findChild<TEmptyViewNote*>()->Text();
    }

    std::unique_ptr<QTemporaryDir> FFolder;
    std::unique_ptr<TFakeINatServer> FServer;
    std::unique_ptr<TFiNat> FWindow;
    TUrlRecorder FOpened;
};

void TMainWindowGuidanceTest::init() {
    FFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(FFolder->isValid());
    FServer = std::make_unique<TFakeINatServer>();
    FServer->SetObservations(Fixture());
    FOpened.Urls.clear();
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &FOpened, "Open");
}

void TMainWindowGuidanceTest::cleanup() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    FWindow.reset();
    FServer.reset();
    FFolder.reset();
}

void TMainWindowGuidanceTest::Open() {
    TFiNatEnvironment environment;
    environment.INat.ApiUrl = FServer->ApiUrl();
    environment.INat.WebUrl = QUrl(QStringLiteral("https://www.inaturalist.org"));
    environment.INat.RefillInterval = std::chrono::milliseconds::zero();
    environment.SettingsPath = FFolder->filePath(QStringLiteral("Quorvale.ini"));
    environment.ExclusionsPath = FFolder->filePath(QStringLiteral("ignore.txt"));
    FWindow = std::make_unique<TFiNat>(environment);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
}

void TMainWindowGuidanceTest::GroupsInRussian_data() {
    QTest::addColumn<QString>("iconicTaxa");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << "Aves"
                         << "Птицы";
    QTest::newRow("three, in the setting's order") << "Plantae,Aves,unknown"
                                                   << "Растения, Птицы, Не определено";
    QTest::newRow("four") << "Aves,Mammalia,Reptilia,Amphibia"
                          << "4 группы";
    QTest::newRow("five") << "Aves,Mammalia,Reptilia,Amphibia,Insecta"
                          << "5 групп";
    QTest::newRow("all fourteen")
        << "Aves,Mammalia,Reptilia,Amphibia,Actinopterygii,Insecta,Arachnida,Mollusca,Animalia,"
           "Plantae,Fungi,Chromista,Protozoa,unknown"
        << "14 групп";
    QTest::newRow("unknown names left out") << "Aves,Avesx,aves"
                                            << "Птицы";
}

void TMainWindowGuidanceTest::GroupsInRussian() {
    QFETCH(QString, iconicTaxa);
    QFETCH(QString, text);
    QCOMPARE(IconicTaxaText(iconicTaxa), text);
}

void TMainWindowGuidanceTest::LoadButtonTintReadsInBothThemes_data() {
    QTest::addColumn<QPalette>("base");
    QTest::addColumn<bool>("dark");
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QTest::newRow("Fusion's light palette") << fusion->standardPalette() << false;
    QTest::newRow("a dark theme") << DarkPalette() << true;
}

void TMainWindowGuidanceTest::LoadButtonTintReadsInBothThemes() {
    QFETCH(QPalette, base);
    QFETCH(bool, dark);
    const QPalette palette = AccentButtonPalette(base);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor button = palette.color(group, QPalette::Button);
        QVERIFY(button != base.color(group, QPalette::Button));
        QCOMPARE(button.lightness() < 128, dark);
        QVERIFY2(Contrast(button, palette.color(group, QPalette::ButtonText)) >= 4.5,
                 qPrintable(button.name()));
    }
}

void TMainWindowGuidanceTest::ElidedLabelKeepsBothEnds() {
#ifdef Q_OS_WIN
    // Qt's offscreen platform on Windows reads font files from Qt's own folder (none in a build
    // of Qt): every text there is zero pixels wide and nothing needs eliding.
    if (QFontDatabase::families().isEmpty())
        QSKIP("no fonts: the offscreen platform on Windows does not use the system's fonts");
#endif
    TElidedLabel label;
    label.resize(120, 22);
    label.show();
    const QString name = QStringLiteral("Область — Сергиево-Посадский городской округ");
    label.SetFullText(name);
    QVERIFY(label.text().contains(QChar(0x2026)));
    QVERIFY(label.text().startsWith(QStringLiteral("Обл")));
    QVERIFY(label.text().endsWith(QStringLiteral("руг")));
    QCOMPARE(label.toolTip(), name);
    QCOMPARE(label.FullText(), name);
    label.resize(label.fontMetrics().horizontalAdvance(name) + 10, 22);
    QCOMPARE(label.text(), name);
}

void TMainWindowGuidanceTest::LineSaysWhatTheListsShow() {
    Open();
    auto* request = Find<QPushButton>("RequestButton");
    QCOMPARE(Line(), QString());
    QVERIFY(request->isDefault());

    Load();
    QCOMPARE(Line(), QStringLiteral("С %1 · Птицы · %2").arg(Yesterday, WholeTerritory));
    QVERIFY(!request->isDefault());

    // The date field moves away from what the lists hold: the line says so.
    auto* startDate = Find<QDateEdit>("StartDatePicker");
    startDate->setDate(QDate::currentDate());
    QCOMPARE(Line(), QStringLiteral("Показаны наблюдения с %1 — нажмите «Загрузить», чтобы "
                                    "обновить")
                         .arg(Yesterday));
    QVERIFY(request->isDefault());
    // Back to the loaded date, all agrees again.
    startDate->setDate(QDate::currentDate().addDays(-1));
    QCOMPARE(Line(), QStringLiteral("С %1 · Птицы · %2").arg(Yesterday, WholeTerritory));

    // A failed load leaves the earlier lists: the line says they are older than the field.
    FServer->Script(static_cast<int>(FServer->Requests().size()) + 1,
                    TFakeReply::Status(503, "Service Unavailable"));
    startDate->setDate(QDate::currentDate());
    QString message;
    CloseNextErrorBox(message);
    Load();
    QVERIFY(!message.isEmpty());
    QVERIFY(Line().startsWith(QStringLiteral("Показаны наблюдения с %1").arg(Yesterday)));
    QVERIFY(Find<QLabel>("ShownSelectionLabel")->isVisible());

    // The territory follows the choice.
    startDate->setDate(QDate::currentDate().addDays(-1));
    ChooseTerritory(*FWindow, QStringLiteral("тверской"));
    QCOMPARE(Line(), QStringLiteral("С %1 · Птицы · Москва — Тверской район").arg(Yesterday));

    // New groups unload the lists: the line goes, the list says what to do; the next load
    // names the groups in Russian.
    WhenModal<QDialog>([](QDialog* Dialog) {
        Dialog->findChild<QCheckBox*>(QStringLiteral("PlantaeCheck"))->setChecked(true);
        Dialog->findChild<QPushButton*>(QStringLiteral("SaveButton"))->click();
    });
    QTest::mouseClick(Find<QPushButton>("SettingsButton"), Qt::LeftButton);
    QCOMPARE(Line(), QString());
    QVERIFY(request->isDefault());
    QCOMPARE(Note("SpeciesList"), QStringLiteral("Выберите дату и нажмите «Загрузить»."));
    Load();
    QCOMPARE(Line(),
             QStringLiteral("С %1 · Птицы, Растения · Москва — Тверской район").arg(Yesterday));
}

void TMainWindowGuidanceTest::EmptyListsSayWhy() {
    FServer->SetObservations({});
    Open();
    QCOMPARE(Note("SpeciesList"), QStringLiteral("Выберите дату и нажмите «Загрузить»."));
    QVERIFY(!Note("ExcludedSpeciesList").isEmpty());

    Load();
    QCOMPARE(RowCount(Find<QTreeView>("SpeciesList")), 0);
    QCOMPARE(Note("SpeciesList"),
             QStringLiteral("Наблюдений нет: попробуйте более раннюю дату или другую территорию"));

    // Every species of the selection excluded.
    FServer->SetObservations(Fixture());
    Find<QDateEdit>("StartDatePicker")->setDate(QDate::currentDate().addDays(-2));
    Load();
    auto* list = Find<QTreeView>("SpeciesList");
    list->setFocus();

    // A find text that matches no species.
    auto* find = Find<QLineEdit>("SpeciesSearchEdit");
    TypeText(find, QStringLiteral("дятел"));
    QCOMPARE(RowCount(list), 0);
    QVERIFY2(Note("SpeciesList").startsWith(QStringLiteral("Ни один вид не подходит под поиск")),
             qPrintable(Note("SpeciesList")));
    find->clear();
    QCOMPARE(RowCount(list), 3);

    while (RowCount(list) > 0) {
        SelectRow(list, 0);
        QTest::keyClick(list, Qt::Key_Delete);
    }
    QCOMPARE(RowCount(Find<QTreeView>("ExcludedSpeciesList")), 3);
    QVERIFY(Note("SpeciesList").startsWith(QStringLiteral("Все виды выборки исключены")));
    // With a find text as well, the reason is still the exclusions.
    TypeText(find, QStringLiteral("дятел"));
    QVERIFY(Note("SpeciesList").startsWith(QStringLiteral("Все виды выборки исключены")));
}

void TMainWindowGuidanceTest::LongTerritoryNameIsElided() {
    Open();
    ChooseTerritory(*FWindow, QStringLiteral("сергиево-посадский городской"));
    auto* label = Find<TElidedLabel>("SelectedAreaLabel");
    const QString name = label->FullText();
    QVERIFY2(name.contains(QStringLiteral("Сергиево-Посадский")), qPrintable(name));
    QCOMPARE(label->toolTip(), name);
    if (label->fontMetrics().horizontalAdvance(name) > label->contentsRect().width()) {
        QVERIFY2(label->text().contains(QChar(0x2026)), qPrintable(label->text()));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <=
                label->contentsRect().width());
    }
    // A wider window shows it whole, and the line above the lists names it too.
    FWindow->resize(1400, 630);
    QTRY_COMPARE(label->text(), name);
    Load();
    QVERIFY(Line().endsWith(name));
    // Neither text holds the window wide: it narrows again, and they are elided again.
    FWindow->resize(800, 630);
    QTRY_COMPARE(FWindow->size(), QSize(800, 630));
    QCOMPARE(label->width(), 290);
    QCOMPARE(Find<QLabel>("ShownSelectionLabel")->width(), 752);
}

void TMainWindowGuidanceTest::DownFromNoSelectionSelectsTheFirstRow() {
    Open();
    Load();
    auto* list = Find<QTreeView>("SpeciesList");
    const QStringList rows = Rows(list);
    // Reached by Tab, the list has a current row but none selected.
    list->setFocus(Qt::TabFocusReason);
    QVERIFY(SelectedRows(list).isEmpty());
    PressKey(Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 0);
    QCOMPARE(SelectedRows(list), QStringList{rows[0]});
    PressKey(Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    QCOMPARE(SelectedRows(list), QStringList{rows[1]});
}

void TMainWindowGuidanceTest::DeleteSkipsTheSeparator() {
    // Two excluded species of the selection, the separator, one absent from it.
    QFile file(FFolder->filePath(QStringLiteral("ignore.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Written by hand: the system code page, no mark.
    file.write(SystemBytes(QStringLiteral("Большая синица\nСерая ворона\nОбыкновенный дятел\n")));
    file.close();
    Open();
    Load();
    auto* excluded = Find<QTreeView>("ExcludedSpeciesList");
    QCOMPARE(RowCount(excluded), 4);
    excluded->setFocus();
    SelectRow(excluded, 1);
    PressKey(Qt::Key_Delete);
    QCOMPARE(Rows(Find<QTreeView>("SpeciesList")),
             (QStringList{QStringLiteral("Полевой воробей"), QStringLiteral("Серая ворона")}));
    // The separator now follows the moved species' place; the species after it is current.
    QCOMPARE(RowCount(excluded), 3);
    QCOMPARE(CurrentRow(excluded), QStringLiteral("Обыкновенный дятел"));
    QCOMPARE(SelectedRows(excluded), QStringList{QStringLiteral("Обыкновенный дятел")});
}

void TMainWindowGuidanceTest::EnterOpensTheMapDeleteMovesTheSpecies() {
    Open();
    Load();
    auto* species = Find<QTreeView>("SpeciesList");
    auto* excluded = Find<QTreeView>("ExcludedSpeciesList");
    const QStringList rows = Rows(species);
    QCOMPARE(rows.size(), 3);
    species->setFocus();
    SelectRow(species, 1);

    PressKey(Qt::Key_Return);
    QCOMPARE(FOpened.Urls.size(), 1);
    QVERIFY(FOpened.Urls.front().query().contains(QStringLiteral("taxon_ids=")));

    // Delete moves it; the species that followed becomes the current row, still focused.
    PressKey(Qt::Key_Delete);
    QCOMPARE(Rows(excluded), QStringList{rows[1]});
    QCOMPARE(Rows(species), (QStringList{rows[0], rows[2]}));
    QCOMPARE(CurrentRow(species), rows[2]);
    QCOMPARE(SelectedRows(species), QStringList{rows[2]});
    QCOMPARE(FocusName(), QStringLiteral("SpeciesList"));
    QVERIFY(QFile::exists(FFolder->filePath(QStringLiteral("ignore.txt"))));

    // The last row moved: the row before it becomes current.
    PressKey(Qt::Key_Delete);
    QCOMPARE(Rows(species), QStringList{rows[0]});
    QCOMPARE(species->currentIndex().row(), 0);

    // Ctrl+Enter brings one back from the excluded list.
    excluded->setFocus();
    SelectRow(excluded, 0);
    const QString back = Rows(excluded).front();
    PressKey(Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(Rows(species).contains(back));
    QVERIFY(!Rows(excluded).contains(back));
    QCOMPARE(FOpened.Urls.size(), 1);
}

void TMainWindowGuidanceTest::KeysTakeTheRowAsSortedAndFiltered() {
    Open();
    Load();
    auto* species = Find<QTreeView>("SpeciesList");
    auto* excluded = Find<QTreeView>("ExcludedSpeciesList");
    // Names from Я: the rows stand in another order than the model's own.
    species->sortByColumn(TSpeciesTableModel::NameColumn, Qt::DescendingOrder);
    const QStringList rows{QStringLiteral("Серая ворона"), QStringLiteral("Полевой воробей"),
                           QStringLiteral("Большая синица")};
    QCOMPARE(Rows(species), rows);
    species->setFocus();
    SelectRow(species, 0);
    PressKey(Qt::Key_Delete);
    QCOMPARE(Rows(excluded), QStringList{rows[0]});
    QCOMPARE(Rows(species), rows.mid(1));
    // The next row in the shown order follows it.
    QCOMPARE(CurrentRow(species), rows[1]);
    QCOMPARE(species->header()->sortIndicatorOrder(), Qt::DescendingOrder);

    // Filtered: the one shown row is the one the keys take.
    TypeText(Find<QLineEdit>("SpeciesSearchEdit"), QStringLiteral("синица"));
    QCOMPARE(Rows(species), QStringList{rows[2]});
    species->setFocus();
    species->selectionModel()->clear();
    PressKey(Qt::Key_Down);
    QCOMPARE(SelectedRows(species), QStringList{rows[2]});
    PressKey(Qt::Key_Return);
    QCOMPARE(FOpened.Urls.size(), 1);
    // Большая синица is taxon 10 in the fixture.
    QVERIFY2(FOpened.Urls.front().query().contains(QStringLiteral("taxon_ids=10")),
             qPrintable(FOpened.Urls.front().toString()));
    PressKey(Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(Rows(excluded), (QStringList{rows[2], rows[0]}));
    QCOMPARE(RowCount(species), 0);
    QCOMPARE(Find<QLineEdit>("SpeciesSearchEdit")->text(), QStringLiteral("синица"));
}

void TMainWindowGuidanceTest::EnterInADateFieldAndF5Load() {
    Open();
    // Each key loads: the load asks the server again (an earlier start date than the stored
    // copy covers is a full download).
    auto* startDate = Find<QDateEdit>("StartDatePicker");
    startDate->setFocus();
    PressKey(Qt::Key_Return);
    const qsizetype first = FServer->Requests().size();
    QVERIFY(first > 0);
    QCOMPARE(RowCount(Find<QTreeView>("SpeciesList")), 3);

    startDate->setDate(QDate::currentDate().addDays(-4));
    Find<QDateEdit>("ReferenceDatePicker")->setFocus();
    PressKey(Qt::Key_Enter, Qt::KeypadModifier);
    const qsizetype second = FServer->Requests().size();
    QVERIFY(second > first);

    startDate->setDate(QDate::currentDate().addDays(-6));
    Find<QTreeView>("ExcludedSpeciesList")->setFocus();
    PressKey(Qt::Key_F5);
    const qsizetype third = FServer->Requests().size();
    QVERIFY(third > second);
    QVERIFY(Find<QPushButton>("RequestButton")->toolTip().contains(QStringLiteral("F5")));

    // A reload of the same date asks first whether anything changed; Shift+F5 downloads in full.
    const auto askedForChanges = [this](qsizetype From) {
        for (qsizetype i = From; i < FServer->Requests().size(); ++i)
            if (FServer->Requests()[i].Target.contains("order_by=updated_at"))
                return true;
        return false;
    };
    PressKey(Qt::Key_F5);
    QVERIFY(askedForChanges(third));
    const qsizetype fourth = FServer->Requests().size();
    PressKey(Qt::Key_F5, Qt::ShiftModifier);
    QVERIFY(FServer->Requests().size() > fourth);
    QVERIFY(!askedForChanges(fourth));
}

void TMainWindowGuidanceTest::TabFollowsTheReadingOrder() {
    Open();
    Load();
    Find<QDateEdit>("StartDatePicker")->setFocus();
    // Tab also steps through a date field's day, month and year: each control counts once.
    QStringList order{FocusName()};
    for (int i = 0; i < 40 && order.size() < 11; ++i) {
        PressKey(Qt::Key_Tab);
        if (FocusName() != order.back())
            order.append(FocusName());
    }
    QCOMPARE(order, (QStringList{"StartDatePicker", "ReferenceDatePicker", "OneDayButton",
                                 "ThreeDaysButton", "OneWeekButton", "RequestButton",
                                 "SettingsButton", "AreaSettingsButton", "SpeciesSearchEdit",
                                 "SpeciesList", "ExcludedSpeciesList"}));
}

void TMainWindowGuidanceTest::FocusedRowIsVisible() {
    Open();
    Load();
    auto* list = Find<QTreeView>("SpeciesList");
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    list->clearSelection();
    list->selectionModel()->setCurrentIndex(list->model()->index(1, 0),
                                            QItemSelectionModel::NoUpdate);
    const QImage focused = list->viewport()->grab().toImage();
    list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    const QImage unfocused = list->viewport()->grab().toImage();
    // The current row, unselected, is drawn otherwise than when no row is current.
    QVERIFY(focused != unfocused);
}

void TMainWindowGuidanceTest::CtrlClickLeavesNoRowSelected() {
    Open();
    Load();
    auto* list = Find<QTreeView>("SpeciesList");
    const QStringList rows = Rows(list);
    const QPoint point = list->viewport()->mapTo(FWindow.get(), RowCenter(list, rows[0]));
    QTest::mouseClick(FWindow->windowHandle(), Qt::LeftButton, Qt::ControlModifier, point);
    QCOMPARE(Rows(list), rows.mid(1));
    // The next species has come under the pointer; it is not taken as clicked.
    QVERIFY(SelectedRows(list).isEmpty());
}

void TMainWindowGuidanceTest::NewLoadShowsListsFromTheirTop() {
    FServer->SetObservations(ManySpecies(120));
    Open();
    Load();
    auto* list = Find<QTreeView>("SpeciesList");
    QCOMPARE(RowCount(list), 120);
    QScrollBar* bar = list->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());

    Find<QDateEdit>("StartDatePicker")->setDate(QDate::currentDate().addDays(-3));
    Load();
    QCOMPARE(bar->value(), 0);

    bar->setValue(bar->maximum());
    ChooseTerritory(*FWindow, QStringLiteral("тверской"));
    QCOMPARE(RowCount(list), 120);
    QCOMPARE(bar->value(), 0);
}

void TMainWindowGuidanceTest::LoadButtonFollowsTheApplicationPalette() {
    Open();
    const auto buttonColour = [this] {
        return Find<QPushButton>("RequestButton")->palette().color(QPalette::Button);
    };
    QVERIFY(buttonColour().lightness() >= 128);
    const QPalette light = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    QTRY_VERIFY2(buttonColour().lightness() < 128, qPrintable(buttonColour().name()));
    QApplication::setPalette(light);
    QTRY_VERIFY2(buttonColour().lightness() >= 128, qPrintable(buttonColour().name()));
}

int main(int argc, char* argv[]) {
    const TOffscreenScreens screens({QRect(0, 0, 1600, 1000)});
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    TMainWindowGuidanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowGuidanceTest.moc"
