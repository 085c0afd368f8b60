// The real main window under the offscreen platform, talking to a fake iNaturalist on
// 127.0.0.1, with the embedded catalogue. Errors that leave a handler reach the application's
// error box, which the tests read and close.
#include "CollationTestSupport.h"
#include "ElidedLabel.h"
#include "Errors.h"
#include "FakeINatServer.h"
#include "FakeObservations.h"
#include "FileTestSupport.h"
#include "MainSettings.h"
#include "SpeciesTableModels.h"
#include "UFMain.h"
#include "UrlRecorder.h"
#include "WindowTestSupport.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>

using namespace CollationTestSupport;
using namespace FileTestSupport;
using namespace WindowTestSupport;

Q_DECLARE_METATYPE(TFakeReply)

namespace {

const QString WholeTerritory = QStringLiteral("Москва и Московская область");

/// Seven observations: two in Tverskoy district, three in Yakimanka, one obscured, one in
/// Saint Petersburg (outside the search territory). Five remain after the filter, of three
/// species: Большая синица (taxon 10), Полевой воробей (11), and the mallard, which one
/// observer names "Anas platyrhynchos" (13) and another "anas Platyrhynchos" (15).
QList<TFakeObservation> Fixture() {
    return {
        FakeObservation(1, 10, "Parus major", "Большая синица", 37.6062, 55.7654),
        FakeObservation(2, 11, "Passer montanus", "Полевой воробей", 37.61, 55.735),
        Obscured(FakeObservation(3, 10, "Parus major", "Большая синица", 37.6062, 55.7654)),
        FakeObservation(4, 12, "Corvus cornix", "Серая ворона", 30.31, 59.94),
        FakeObservation(5, 13, "Anas platyrhynchos", "", 37.615, 55.74),
        FakeObservation(6, 15, "anas Platyrhynchos", "", 37.615, 55.762),
        FakeObservation(7, 10, "Parus major", "Большая синица", 37.605, 55.738),
    };
}

/// Observation Id of a species in Tverskoy district (Longitude 37.6062) or Yakimanka (37.615),
/// seen on Day.
TFakeObservation Dated(int Id, int TaxonId, const QString& Scientific, const QString& Common,
                       const QDate& Day, bool Tverskoy = true) {
    TFakeObservation observation = FakeObservation(
        Id, TaxonId, Scientific, Common, Tverskoy ? 37.6062 : 37.615, Tverskoy ? 55.7654 : 55.74);
    observation.ObservedOn = Day;
    return observation;
}

/// The first day of CountedFixture: a week ago, so that a load needs that start date.
QDate CountedFixtureStart() {
    return QDate::currentDate().addDays(-7);
}

/// Six species with 4, 3, 2, 2, 1 and 1 observations since CountedFixtureStart, the newest
/// yesterday.
QList<TFakeObservation> CountedFixture() {
    const QDate day = CountedFixtureStart();
    QList<TFakeObservation> observations;
    int id = 100;
    const auto add = [&](int Taxon, const char* Scientific, const char* Common, int Count) {
        for (int i = 0; i < Count; ++i)
            observations.append(Dated(++id, Taxon, Scientific, Common, day.addDays(Taxon % 7 + i)));
    };
    add(1, "Corvus cornix", "Серая ворона", 4);
    add(2, "Parus major", "Большая синица", 3);
    add(3, "Passer montanus", "Полевой воробей", 2);
    add(4, "Anas platyrhynchos", "", 2);
    add(5, "Dendrocopos major", "Большой пёстрый дятел", 1);
    add(6, "Pica pica", "Сорока", 1);
    return observations;
}

/// Runs Action inside a download's wait, once Server has received Count requests; gives up
/// after ten seconds.
void WhenRequested(const TFakeINatServer& Server, qsizetype Count, std::function<void()> Action) {
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, clock, &Server, Count, Action = std::move(Action)] {
                         const bool reached = Server.Requests().size() >= Count;
                         if (!reached && clock->elapsed() < 10'000)
                             return;
                         timer->stop();
                         timer->deleteLater();
                         if (reached)
                             Action();
                     });
    timer->start(10);
}

/// Whether Status is Ending followed by the time of the lists shown, to the minute.
bool ShowsListsTime(const QString& Status, const QString& Ending) {
    static const QRegularExpression time(
        QStringLiteral("^ Показаны данные на \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d\\.$"));
    return Status.startsWith(Ending) && time.match(Status.mid(Ending.size())).hasMatch();
}

/// While it lives, every error box that opens is read into Messages and closed: for a test
/// in which none may open.
class TErrorBoxWatch {
public:
    TErrorBoxWatch() {
        QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Messages.append(box->text());
                box->accept();
            }
        });
        FTimer.start(10);
    }
    QStringList Messages;

private:
    QTimer FTimer;
};

} // namespace

class TMainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void StartsWithNothingLoaded();
    void LoadShowsSpeciesAndCounts();
    void ReloadBringsTheListsUpToDate();
    void FullSyncOnShiftClickAndFromTheMenu();
    void StatusLineNotes();
    void FailedLoadKeepsEarlierData();
    void FailedLoadAdvisesInRussian_data();
    void FailedLoadAdvisesInRussian();
    void CtrlClickMovesSpeciesAndRewritesFile();
    void ClicksThatDoNothing();
    void FailedSaveKeepsExclusionForLater();
    void DoubleClickOpensSpeciesMap();
    void CtrlDoubleClickTogglesOnceWithoutMap();
    void ExcludedSpeciesAtStart();
    void DateButtonsCountFromReferenceDate();
    void SettingsFileGivesIconicTaxa_data();
    void SettingsFileGivesIconicTaxa();
    void ChangedIconicTaxaAreSavedAndUnload();
    void TerritoryNarrowsWithoutDownload();
    void TerritoryBeforeLoad();
    void SavedTerritoryAtStart_data();
    void SavedTerritoryAtStart();
    void CatalogueWaitsForTheFirstPaint();
    void AuthorLinks();
    void TextsFitTheirControls();
    void ShellOpenHandsAddressesToTheDesktop_data();
    void ShellOpenHandsAddressesToTheDesktop();
    void ShellOpenFailure();

    // The species table.
    void HeaderClickSortsAndReverses();
    void CtrlClickInSortedAndFilteredTable();
    void CtrlClickKeepsScrollPosition();
    void NewSinceLastLook();

    // A download in progress.
    void EscStopsTheDownload();
    void ThrottleWaitShowsInTheStatusLine();
    void ThrottleWaitBeyondTheLimitSaysHowLong();
    void CloseRequestStopsTheDownloadAndCloses();
    void InputDuringTheDownloadIsDropped();

private:
    /// Makes the window, not yet shown; Adjust may change its iNaturalist settings.
    void Make(const std::function<void(TINatSettings&)>& Adjust = {});
    void Open(const std::function<void(TINatSettings&)>& Adjust = {});
    template <class T> T* Find(const char* Name) const { return Child<T>(*FWindow, Name); }
    void Load() { QTest::mouseClick(Find<QPushButton>("RequestButton"), Qt::LeftButton); }
    /// Presses on the row Text of the list Name, in its column Column.
    void Press(const char* Name, const QString& Text, Qt::KeyboardModifiers Modifiers,
               bool Double = false, int Column = 0);
    QString Status() const { return Find<QLabel>("StatusLabel")->text(); }
    /// The territory the label above the lists names: as shown, or in full where the offscreen
    /// platform has no fonts (Windows) and so elides by widths that mean nothing.
    QString ShownTerritory() const {
        const auto* label = Find<TElidedLabel>("SelectedAreaLabel");
#ifdef Q_OS_WIN
        if (QFontDatabase::families().isEmpty())
            return label->FullText();
#endif
        return label->text();
    }
    QString ExclusionsPath() const {
        return FExclusionsPath;
    }
    QString SettingsPath() const {
        return FFolder->filePath(QStringLiteral("Quorvale.ini"));
    }
    QString CacheFolder() const {
        return FFolder->filePath(QStringLiteral("cache"));
    }
    /// The species map of TaxonIds since StartDate (invalid: yesterday, the window's first start
    /// date) over the box of the catalogue's Territory (by name), or of the whole search
    /// territory when Territory is none of its names.
    QString ExpectedMapUrl(const QString& TaxonIds, const QString& Territory = {},
                           const QDate& StartDate = {}) const;
    /// Clicks the species table's header on Column.
    void ClickHeader(int Column);

    std::unique_ptr<QTemporaryDir> FFolder;
    QString FExclusionsPath;
    std::unique_ptr<TFakeINatServer> FServer;
    std::unique_ptr<TFiNat> FWindow;
    TUrlRecorder FOpened;
};

void TMainWindowTest::init() {
    FFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(FFolder->isValid());
    FExclusionsPath = FFolder->filePath(QStringLiteral("ignore.txt"));
    FServer = std::make_unique<TFakeINatServer>();
    FServer->SetObservations(Fixture());
    FOpened.Urls.clear();
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &FOpened, "Open");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &FOpened, "Open");
}

void TMainWindowTest::cleanup() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    FWindow.reset();
    FServer.reset();
    FFolder.reset();
}

void TMainWindowTest::Make(const std::function<void(TINatSettings&)>& Adjust) {
    TFiNatEnvironment environment;
    environment.INat.ApiUrl = FServer->ApiUrl();
    environment.INat.WebUrl = QUrl(QStringLiteral("https://www.inaturalist.org"));
    // The pacing bucket is the program's, across windows: unpaced, no test waits for others.
    environment.INat.RefillInterval = std::chrono::milliseconds::zero();
    environment.SettingsPath = SettingsPath();
    environment.ExclusionsPath = ExclusionsPath();
    environment.CacheFolder = CacheFolder();
    if (Adjust)
        Adjust(environment.INat);
    FWindow.reset();
    FWindow = std::make_unique<TFiNat>(environment);
}

void TMainWindowTest::Open(const std::function<void(TINatSettings&)>& Adjust) {
    Make(Adjust);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
}

void TMainWindowTest::Press(const char* Name, const QString& Text, Qt::KeyboardModifiers Modifiers,
                            bool Double, int Column) {
    auto* list = Find<QAbstractItemView>(Name);
    const QPoint center = RowCenter(list, Text, Column);
    QVERIFY2(!center.isNull(), qPrintable(Text));
    // Through the window system's queue, as real input comes: a double click is then a
    // press, a release, a press that completes it (with a double-click event) and a release.
    const QPoint point = list->viewport()->mapTo(FWindow.get(), center);
    if (Double)
        QTest::mouseDClick(FWindow->windowHandle(), Qt::LeftButton, Modifiers, point);
    else
        QTest::mouseClick(FWindow->windowHandle(), Qt::LeftButton, Modifiers, point);
}

QString TMainWindowTest::ExpectedMapUrl(const QString& TaxonIds, const QString& Territory,
                                        const QDate& StartDate) const {
    const TAdministrativeAreaList areas = LoadAdministrativeAreas();
    QString boundsQuery = TAdministrativeArea::CombineRegions(areas)->BoundsQuery();
    for (const auto& area : areas) {
        if (area->Name() == Territory)
            boundsQuery = area->BoundsQuery();
    }
    const QDate startDate = StartDate.isValid() ? StartDate : QDate::currentDate().addDays(-1);
    return QStringLiteral("https://www.inaturalist.org/observations?d1=%1&%2&subview=map&"
                          "taxon_ids=%3&verifiable=any")
        .arg(startDate.toString(QStringLiteral("yyyy-MM-dd")), boundsQuery, TaxonIds);
}

void TMainWindowTest::ClickHeader(int Column) {
    QHeaderView* header =
        qobject_cast<QTreeView*>(Find<QAbstractItemView>("SpeciesList"))->header();
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, Qt::NoModifier,
        QPoint(header->sectionViewportPosition(Column) + header->sectionSize(Column) / 2,
               header->height() / 2));
}

void TMainWindowTest::StartsWithNothingLoaded() {
    Open();
    QCOMPARE(FWindow->windowTitle(), QStringLiteral("Наблюдения в Москве и области"));
    QCOMPARE(FWindow->size(), QSize(800, 630));
    QCOMPARE(Find<QLabel>("ExcludeHintLabel")->text(),
             QStringLiteral("Ctrl + клик — исключить вид"));
    QCOMPARE(Find<QLabel>("RestoreHintLabel")->text(),
             QStringLiteral("Ctrl + клик — убрать из исключений"));
    QCOMPARE(Find<QDateEdit>("ReferenceDatePicker")->date(), QDate::currentDate());
    QCOMPARE(Find<QDateEdit>("StartDatePicker")->date(), QDate::currentDate().addDays(-1));
    QCOMPARE(Find<QDateEdit>("StartDatePicker")->displayFormat(), QStringLiteral("dd.MM.yyyy"));
    QCOMPARE(Status(), QStringLiteral("Выберите дату и нажмите «Загрузить»."));
    QCOMPARE(ShownTerritory(), WholeTerritory);
    QVERIFY(!Find<QProgressBar>("RequestProgress")->isVisible());
    QCOMPARE(RowCount(Find<QAbstractItemView>("SpeciesList")), 0);
    QCOMPARE(RowCount(Find<QAbstractItemView>("ExcludedSpeciesList")), 0);
    // Starting reads the exclusions file but never creates it.
    QVERIFY(!QFile::exists(ExclusionsPath()));
    QVERIFY(!QFile::exists(SettingsPath()));
    QVERIFY(FServer->Requests().isEmpty());
}

void TMainWindowTest::LoadShowsSpeciesAndCounts() {
    Open();
    Load();
    QCOMPARE(Rows(Find<QAbstractItemView>("SpeciesList")),
             PlatformOrder({"Большая синица", "Полевой воробей", "Anas platyrhynchos"}));
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 5   Видов без учёта исключённых: 3"));
    QVERIFY(!Find<QProgressBar>("RequestProgress")->isVisible());
    QCOMPARE(Find<QProgressBar>("RequestProgress")->maximum(), 7);
    QVERIFY(Find<QPushButton>("RequestButton")->isEnabled());

    // One short page ends the download, for the whole search territory, from API v2.
    QCOMPARE(FServer->Requests().size(), 1);
    const TFakeRequest& first = FServer->Requests().front();
    QVERIFY(first.Target.startsWith("/v2/observations?"));
    QCOMPARE(first.QueryValue("d1"),
             QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd")).toLatin1());
    QCOMPARE(first.QueryValue("iconic_taxa"), QByteArray("Aves"));
    const auto searchArea = TAdministrativeArea::CombineRegions(LoadAdministrativeAreas());
    QVERIFY(first.Target.contains("&" + searchArea->BoundsQuery().toLatin1() + "&"));
}

void TMainWindowTest::ReloadBringsTheListsUpToDate() {
    Open();
    auto* startDate = Find<QDateEdit>("StartDatePicker");
    const QDate firstDate = startDate->date();
    Load();
    QCOMPARE(FServer->Requests().size(), 1);

    // An earlier start date than the copy covers downloads again from that date.
    startDate->setDate(firstDate.addDays(-5));
    Load();
    QCOMPARE(FServer->Requests().size(), 2);
    QCOMPARE(FServer->Requests()[1].QueryValue("d1"),
             firstDate.addDays(-5).toString(QStringLiteral("yyyy-MM-dd")).toLatin1());

    // A later one is a view of the same copy: one request finds nothing changed.
    startDate->setDate(firstDate);
    Load();
    QCOMPARE(FServer->Requests().size(), 3);
    QCOMPARE(FServer->Requests()[2].QueryValue("order_by"), QByteArray("updated_at"));
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 5   Видов без учёта исключённых: 3"));

    // What changed meanwhile shows at once: here five observations were deleted.
    FServer->SetObservations(Fixture().mid(0, 2));
    Load();
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 2   Видов без учёта исключённых: 2"));
    QCOMPARE(Rows(Find<QAbstractItemView>("SpeciesList")),
             PlatformOrder({"Большая синица", "Полевой воробей"}));
}

void TMainWindowTest::FullSyncOnShiftClickAndFromTheMenu() {
    Open();
    Load();
    Load();
    QCOMPARE(FServer->Requests().size(), 2); // the second: one request, nothing changed

    // Shift+click downloads every page again, by id from the start date.
    QTest::mouseClick(Find<QPushButton>("RequestButton"), Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(FServer->Requests().size(), 3);
    QCOMPARE(FServer->Requests()[2].QueryValue("order_by"), QByteArray("id"));
    QCOMPARE(FServer->Requests()[2].QueryValue("id_above"), QByteArray("0"));
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 5   Видов без учёта исключённых: 3"));

    // «Обновить полностью» in the species list's menu does the same.
    auto* action = FWindow->findChild<QAction*>(QStringLiteral("FullSyncAction"));
    QVERIFY(action != nullptr);
    QCOMPARE(action->text(), QStringLiteral("Обновить полностью"));
    action->trigger();
    QCOMPARE(FServer->Requests().size(), 4);
    QCOMPARE(FServer->Requests()[3].QueryValue("id_above"), QByteArray("0"));
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 5   Видов без учёта исключённых: 3"));
}

void TMainWindowTest::StatusLineNotes() {
    // The copies' folder cannot be made: a file stands in its place.
    QVERIFY(QDir().mkpath(CacheFolder()));
    QVERIFY(WriteBytes(QDir(CacheFolder()).filePath(QLatin1StringView(ObservationCopiesSubfolder)),
                       "not a folder"));
    FServer->Script(1, TFakeReply::Status(404, "Not Found"));
    Open();
    Load();
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 5   Видов без учёта исключённых: 3   "
                                      "Загружено через API v1. Копия на диске не сохранена."));
    QVERIFY(FServer->Requests()[1].Target.startsWith("/v1/observations?"));
    // Each is said once: the next load comes from v2 and the unsaved copy goes unmentioned.
    Load();
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 5   Видов без учёта исключённых: 3"));
}

void TMainWindowTest::FailedLoadKeepsEarlierData() {
    Open();
    Load();
    const QStringList rows = Rows(Find<QAbstractItemView>("SpeciesList"));

    FServer->ScriptFrom(2, TFakeReply::Status(503, "Service Unavailable"));
    Find<QDateEdit>("StartDatePicker")->setDate(QDate::currentDate().addDays(-3));
    TMessageBoxSeen box;
    CloseNextMessageBox(box);
    Load();
    QCOMPARE(box.Details, QStringLiteral("iNaturalist HTTP 503 (Service Unavailable)"));
    // The status line tells when the lists still shown were brought up to date.
    QVERIFY2(ShowsListsTime(Status(), QStringLiteral("Не удалось загрузить наблюдения.")),
             qPrintable(Status()));
    QCOMPARE(Rows(Find<QAbstractItemView>("SpeciesList")), rows);
    for (const char* name : {"RequestButton", "SettingsButton", "AreaSettingsButton"})
        QVERIFY2(Find<QPushButton>(name)->isEnabled(), name);
    QVERIFY(!Find<QProgressBar>("RequestProgress")->isVisible());

    // Nothing was kept of the failed load: trying again asks the server again.
    const qsizetype requests = FServer->Requests().size();
    CloseNextMessageBox(box);
    Load();
    QCOMPARE(FServer->Requests().size(), requests + 1);
    // The loaded set is still the earlier one: its species map uses its own start date.
    Press("SpeciesList", QStringLiteral("Полевой воробей"), Qt::NoModifier, true);
    QCOMPARE(FOpened.Urls.size(), 1);
    QCOMPARE(FOpened.Urls.front().toString(), ExpectedMapUrl(QStringLiteral("11")));
}

void TMainWindowTest::FailedLoadAdvisesInRussian_data() {
    // Refused: the window talks to a closed port instead of the server.
    QTest::addColumn<bool>("Refused");
    QTest::addColumn<TFakeReply>("Reply");
    QTest::addColumn<QString>("Advice");
    QTest::addColumn<QString>("Details");
    const QString retry = QStringLiteral("нажмите «Загрузить» ещё раз");
    const QString report = QStringLiteral(
        "Попробуйте позже; если ошибка повторится, сообщите о ней, приложив текст ниже.");
    const QString broken =
        QStringLiteral("iNaturalist прислал ответ, который программа не может прочитать. ") +
        report;
    QTest::newRow("no network")
        << true << TFakeReply::Page()
        << QStringLiteral("Нет связи с iNaturalist. Проверьте подключение к интернету и %1.")
               .arg(retry)
        << QStringLiteral("Ошибка соединения с 127.0.0.1 (получено наблюдений: 0). Connection "
                          "refused");
    QTest::newRow("time-out")
        << false << TFakeReply::Of(TFakeReply::TKind::Stall)
        << QStringLiteral("iNaturalist не ответил вовремя: связь слишком медленная или сервис "
                          "перегружен. Подождите немного и %1.")
               .arg(retry)
        << QStringLiteral("Ошибка соединения с 127.0.0.1 (получено наблюдений: 0). Response "
                          "timed out (no data for 300 ms)");
    QTest::newRow("HTTP 5xx")
        << false << TFakeReply::Status(502, "Bad Gateway")
        << QStringLiteral("Сервис iNaturalist временно недоступен. Подождите несколько минут и %1.")
               .arg(retry)
        << QStringLiteral("iNaturalist HTTP 502 (Bad Gateway)");
    // A wait longer than the client makes fails at once, naming the wait.
    QTest::newRow("429")
        << false << TFakeReply::Throttle(QByteArray("150"))
        << QStringLiteral("iNaturalist просит подождать 2 мин 30 с: от программы пришло слишком "
                          "много запросов подряд. Затем %1.")
               .arg(retry)
        << QStringLiteral("iNaturalist просит подождать 2 мин 30 с перед следующим запросом "
                          "(получено наблюдений: 0). Повторите загрузку позже.");
    QTest::newRow("another status") << false << TFakeReply::Status(403, "Forbidden")
                                    << QStringLiteral("iNaturalist отклонил запрос. ") + report
                                    << QStringLiteral("iNaturalist HTTP 403 (Forbidden)");
    QTest::newRow("not JSON") << false << TFakeReply::RawBody("<html>Bad gateway</html>") << broken
                              << QStringLiteral("Invalid JSON response from iNaturalist");
    QTest::newRow("a member missing")
        << false << TFakeReply::Of(TFakeReply::TKind::NoTotalResults) << broken
        << QStringLiteral("Value 'total_results' not found");
    QTest::newRow("corrupt gzip") << false << TFakeReply::Encoded("not gzip", "gzip") << broken
                                  << QStringLiteral("Ошибка соединения с 127.0.0.1 (получено "
                                                    "наблюдений: 0). Corrupt gzip content");
}

void TMainWindowTest::FailedLoadAdvisesInRussian() {
    QFETCH(bool, Refused);
    QFETCH(TFakeReply, Reply);
    QFETCH(QString, Advice);
    QFETCH(QString, Details);
    Open([Refused](TINatSettings& Settings) {
        Settings.ResponseTimeout = std::chrono::milliseconds(300);
        if (Refused)
            Settings.ApiUrl.setPort(TFakeINatServer::RefusedPort());
    });
    FServer->ScriptFrom(1, Reply);
    TMessageBoxSeen box;
    CloseNextMessageBox(box);
    Load();
    QCOMPARE(box.Title, QStringLiteral("Ошибка"));
    QCOMPARE(box.Text, Advice);
    QCOMPARE(box.Details, Details);
    // The status line keeps its own text.
    QCOMPARE(Status(), QStringLiteral("Не удалось загрузить наблюдения."));
}

void TMainWindowTest::CtrlClickMovesSpeciesAndRewritesFile() {
    QVERIFY(WriteBytes(ExclusionsPath(), QByteArray("\xEF\xBB\xBF") + "Ясень\r\n"));
    Open();
    Load();
    auto* species = Find<QAbstractItemView>("SpeciesList");
    auto* excluded = Find<QAbstractItemView>("ExcludedSpeciesList");
    const QString line = QStringLiteral("--------------------");

    Press("SpeciesList", QStringLiteral("Полевой воробей"), Qt::ControlModifier);
    QCOMPARE(Rows(species), PlatformOrder({"Большая синица", "Anas platyrhynchos"}));
    QCOMPARE(Rows(excluded), QStringList({"Полевой воробей", line, "Ясень"}));
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 5   Видов без учёта исключённых: 2"));
    QCOMPARE(ReadBytes(ExclusionsPath()), Utf8Bom(QStringLiteral("Полевой воробей\r\nЯсень\r\n")));

    // Restoring a species of the selection brings it back.
    Press("ExcludedSpeciesList", QStringLiteral("Полевой воробей"), Qt::ControlModifier);
    QCOMPARE(Rows(species),
             PlatformOrder({"Большая синица", "Полевой воробей", "Anas platyrhynchos"}));
    QCOMPARE(Rows(excluded), QStringList({"Ясень"}));
    QCOMPARE(ReadBytes(ExclusionsPath()), Utf8Bom(QStringLiteral("Ясень\r\n")));

    // Restoring the last one leaves the byte-order mark alone.
    Press("ExcludedSpeciesList", QStringLiteral("Ясень"), Qt::ControlModifier);
    QCOMPARE(RowCount(excluded), 0);
    QCOMPARE(ReadBytes(ExclusionsPath()), QByteArray("\xEF\xBB\xBF"));
}

void TMainWindowTest::ClicksThatDoNothing() {
    QVERIFY(WriteBytes(ExclusionsPath(), Utf8Bom(QStringLiteral("Большая синица\r\nЯсень\r\n"))));
    Open();
    Load();
    auto* species = Find<QAbstractItemView>("SpeciesList");
    auto* excluded = Find<QAbstractItemView>("ExcludedSpeciesList");
    const QString line = QStringLiteral("--------------------");
    QCOMPARE(Rows(excluded), QStringList({"Большая синица", line, "Ясень"}));
    const QStringList speciesRows = Rows(species);

    // The separator takes no click of any kind.
    Press("ExcludedSpeciesList", line, Qt::ControlModifier);
    Press("ExcludedSpeciesList", line, Qt::NoModifier, true);
    // A species excluded but not in the selection has no map.
    Press("ExcludedSpeciesList", QStringLiteral("Ясень"), Qt::NoModifier, true);
    // A plain click, a right click with Ctrl, a Ctrl-click below the last row.
    Press("SpeciesList", QStringLiteral("Полевой воробей"), Qt::NoModifier);
    const auto inWindow = [this, species](QPoint Point) {
        return species->viewport()->mapTo(FWindow.get(), Point);
    };
    QTest::mouseClick(FWindow->windowHandle(), Qt::RightButton, Qt::ControlModifier,
                      inWindow(species->visualRect(species->model()->index(0, 0)).center()));
    QTest::mouseClick(FWindow->windowHandle(), Qt::LeftButton, Qt::ControlModifier,
                      inWindow(QPoint(20, species->viewport()->height() - 5)));

    QCOMPARE(Rows(excluded), QStringList({"Большая синица", line, "Ясень"}));
    QCOMPARE(Rows(species), speciesRows);
    QCOMPARE(ReadBytes(ExclusionsPath()), Utf8Bom(QStringLiteral("Большая синица\r\nЯсень\r\n")));
    QVERIFY(FOpened.Urls.isEmpty());
}

void TMainWindowTest::FailedSaveKeepsExclusionForLater() {
    // The exclusions file cannot be written: a file stands where its folder should be.
    QVERIFY(WriteBytes(FFolder->filePath(QStringLiteral("blocker")), "x"));
    FExclusionsPath = FFolder->filePath(QStringLiteral("blocker/ignore.txt"));
    Open();
    Load();
    QString message;
    CloseNextErrorBox(message);
    Press("SpeciesList", QStringLiteral("Полевой воробей"), Qt::ControlModifier);
    QVERIFY2(message.startsWith(QStringLiteral("Не удалось записать файл ")), qPrintable(message));
    // The lists show the change only at their next rebuild.
    QCOMPARE(Rows(Find<QAbstractItemView>("SpeciesList")),
             PlatformOrder({"Большая синица", "Полевой воробей", "Anas platyrhynchos"}));
    QCOMPARE(RowCount(Find<QAbstractItemView>("ExcludedSpeciesList")), 0);
    Load();
    QCOMPARE(Rows(Find<QAbstractItemView>("SpeciesList")),
             PlatformOrder({"Большая синица", "Anas platyrhynchos"}));
    QCOMPARE(Rows(Find<QAbstractItemView>("ExcludedSpeciesList")),
             QStringList({"Полевой воробей"}));
}

void TMainWindowTest::DoubleClickOpensSpeciesMap() {
    Open();
    Load();
    // Both spellings of the mallard are one row; its map shows both taxa, ids as text.
    Press("SpeciesList", QStringLiteral("Anas platyrhynchos"), Qt::NoModifier, true);
    QCOMPARE(FOpened.Urls.size(), 1);
    QCOMPARE(FOpened.Urls.front().toString(), ExpectedMapUrl(QStringLiteral("13,15")));

    // An excluded species of the selection opens its map from the excluded list too.
    Press("SpeciesList", QStringLiteral("Большая синица"), Qt::ControlModifier);
    Press("ExcludedSpeciesList", QStringLiteral("Большая синица"), Qt::NoModifier, true);
    QCOMPARE(FOpened.Urls.size(), 2);
    QCOMPARE(FOpened.Urls.back().toString(), ExpectedMapUrl(QStringLiteral("10")));
}

void TMainWindowTest::CtrlDoubleClickTogglesOnceWithoutMap() {
    Open();
    Load();
    Press("SpeciesList", QStringLiteral("Полевой воробей"), Qt::ControlModifier, true);
    QCOMPARE(Rows(Find<QAbstractItemView>("ExcludedSpeciesList")),
             QStringList({"Полевой воробей"}));
    QVERIFY(FOpened.Urls.isEmpty());
}

void TMainWindowTest::ExcludedSpeciesAtStart() {
    // Written by hand: no byte-order mark (so in the system's code page), LF, a repeat in other
    // case, unsorted.
    const QByteArray handWritten = SystemBytes(QStringLiteral("Ясень\nберёза\nЯСЕНЬ\n"));
    QVERIFY(WriteBytes(ExclusionsPath(), handWritten));
    Open();
    auto* excluded = Find<QAbstractItemView>("ExcludedSpeciesList");
    QCOMPARE(Rows(excluded), QStringList({"берёза", "Ясень"}));
    // Without a loaded set a double click has nothing to map; the file is not touched.
    Press("ExcludedSpeciesList", QStringLiteral("берёза"), Qt::NoModifier, true);
    QVERIFY(FOpened.Urls.isEmpty());
    QCOMPARE(ReadBytes(ExclusionsPath()), handWritten);
    // The first change rewrites it sorted, once each, as UTF-8 with a byte-order mark.
    Press("ExcludedSpeciesList", QStringLiteral("берёза"), Qt::ControlModifier);
    QCOMPARE(Rows(excluded), QStringList({"Ясень"}));
    QCOMPARE(ReadBytes(ExclusionsPath()), Utf8Bom(QStringLiteral("Ясень\r\n")));
    QCOMPARE(Status(), QStringLiteral("Выберите дату и нажмите «Загрузить»."));
}

void TMainWindowTest::DateButtonsCountFromReferenceDate() {
    Open();
    Find<QDateEdit>("ReferenceDatePicker")->setDate(QDate(2025, 3, 1));
    auto* startDate = Find<QDateEdit>("StartDatePicker");
    QTest::mouseClick(Find<QPushButton>("OneDayButton"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>("OneDayButton"), Qt::LeftButton);
    QCOMPARE(startDate->date(), QDate(2025, 2, 28));
    QTest::mouseClick(Find<QPushButton>("ThreeDaysButton"), Qt::LeftButton);
    QCOMPARE(startDate->date(), QDate(2025, 2, 26));
    QTest::mouseClick(Find<QPushButton>("OneWeekButton"), Qt::LeftButton);
    QCOMPARE(startDate->date(), QDate(2025, 2, 22));
    QCOMPARE(Status(), QStringLiteral("Выберите дату и нажмите «Загрузить»."));
    QVERIFY(FServer->Requests().isEmpty());
}

void TMainWindowTest::SettingsFileGivesIconicTaxa_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("iconicTaxa");
    QTest::newRow("no file") << QByteArray() << QByteArray("Aves");
    QTest::newRow("names in other case, spaces around =")
        << QByteArray("[observations]\r\niconictaxa = Insecta,Plantae\r\n")
        << QByteArray("Insecta,Plantae");
    QTest::newRow("empty value") << QByteArray("[Observations]\nIconicTaxa=\n")
                                 << QByteArray("Aves");
    QTest::newRow("other section only")
        << QByteArray("[Other]\nIconicTaxa=Fungi\n") << QByteArray("Aves");
    // The service's v2 refuses a name in any other case than its own.
    QTest::newRow("taxa in another letter case")
        << QByteArray("[Observations]\nIconicTaxa=aves,PLANTAE\n") << QByteArray("Aves,Plantae");
}

void TMainWindowTest::SettingsFileGivesIconicTaxa() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, iconicTaxa);
    if (!file.isEmpty())
        QVERIFY(WriteBytes(SettingsPath(), file));
    Open();
    Load();
    QCOMPARE(FServer->Requests().front().QueryValue("iconic_taxa"), iconicTaxa);
    // Start and load never write the settings file.
    QCOMPARE(ReadBytes(SettingsPath()), file);
}

void TMainWindowTest::ChangedIconicTaxaAreSavedAndUnload() {
    QVERIFY(WriteBytes(SettingsPath(), "; mine\r\n[Window]\r\nLeft=5\r\n"));
    QVERIFY(WriteBytes(ExclusionsPath(), Utf8Bom(QStringLiteral("Большая синица\r\nЯсень\r\n"))));
    Open();
    Load();
    QCOMPARE(FServer->Requests().size(), 1);

    const auto tick = [](const char* Box) {
        return [Box](QDialog* Dialog) {
            Dialog->findChild<QCheckBox*>(QLatin1String(Box))->setChecked(true);
            Dialog->findChild<QPushButton*>(QStringLiteral("SaveButton"))->click();
        };
    };
    WhenModal<QDialog>(tick("InsectaCheck"));
    QTest::mouseClick(Find<QPushButton>("SettingsButton"), Qt::LeftButton);

    const QString saved = QString::fromLocal8Bit(ReadBytes(SettingsPath()));
    QVERIFY2(saved.contains(QStringLiteral("IconicTaxa=Aves,Insecta\r\n")), qPrintable(saved));
    QVERIFY2(saved.contains(QStringLiteral("Left=5")), qPrintable(saved));
    QCOMPARE(Status(), QStringLiteral("Настройки сохранены. Нажмите «Загрузить»."));
    QCOMPARE(RowCount(Find<QAbstractItemView>("SpeciesList")), 0);
    QCOMPARE(Rows(Find<QAbstractItemView>("ExcludedSpeciesList")),
             QStringList({"Большая синица", "Ясень"}));

    Load();
    QCOMPARE(FServer->Requests().size(), 2);
    QCOMPARE(FServer->Requests()[1].QueryValue("iconic_taxa"), QByteArray("Aves,Insecta"));

    // Back to the first setting: its copy is still held, and one request finds it current.
    WhenModal<QDialog>([](QDialog* Dialog) {
        Dialog->findChild<QCheckBox*>(QStringLiteral("InsectaCheck"))->setChecked(false);
        Dialog->findChild<QPushButton*>(QStringLiteral("SaveButton"))->click();
    });
    QTest::mouseClick(Find<QPushButton>("SettingsButton"), Qt::LeftButton);
    Load();
    QCOMPARE(FServer->Requests().size(), 3);
    QCOMPARE(FServer->Requests()[2].QueryValue("per_page"), QByteArray("1"));
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 5   Видов без учёта исключённых: 2"));

    // Saving without a change writes nothing and keeps the lists.
    QVERIFY(WriteBytes(SettingsPath(), "[Observations]\r\nIconicTaxa=Aves\r\n; untouched\r\n"));
    WhenModal<QDialog>([](QDialog* Dialog) {
        Dialog->findChild<QPushButton*>(QStringLiteral("SaveButton"))->click();
    });
    QTest::mouseClick(Find<QPushButton>("SettingsButton"), Qt::LeftButton);
    QCOMPARE(ReadBytes(SettingsPath()),
             QByteArray("[Observations]\r\nIconicTaxa=Aves\r\n; untouched\r\n"));
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 5   Видов без учёта исключённых: 2"));
}

void TMainWindowTest::TerritoryNarrowsWithoutDownload() {
    Open();
    Load();
    const auto choose = [](const QString& Search) {
        return [Search](QDialog* Dialog) {
            auto* search = Dialog->findChild<QLineEdit*>(QStringLiteral("AreaSearch"));
            TypeText(search, Search);
            QTest::keyClick(search, Qt::Key_Return);
        };
    };
    WhenModal<QDialog>(choose(QStringLiteral("тверской")));
    QTest::mouseClick(Find<QPushButton>("AreaSettingsButton"), Qt::LeftButton);
    QCOMPARE(ShownTerritory(), QStringLiteral("Москва — Тверской район"));
    // Only the two observations of the district; the mallard spelled as the first of them.
    QCOMPARE(Rows(Find<QAbstractItemView>("SpeciesList")),
             PlatformOrder({"Большая синица", "anas Platyrhynchos"}));
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 2   Видов без учёта исключённых: 2"));
    QCOMPARE(FServer->Requests().size(), 1);

    // A double click maps the district's box.
    Press("SpeciesList", QStringLiteral("anas Platyrhynchos"), Qt::NoModifier, true);
    QCOMPARE(FOpened.Urls.size(), 1);
    QCOMPARE(FOpened.Urls.front().toString(),
             ExpectedMapUrl(QStringLiteral("15"), QStringLiteral("Москва — Тверской район")));
    QVERIFY(FOpened.Urls.front().toString() != ExpectedMapUrl(QStringLiteral("15")));
    // The choice is saved by the district's path in the catalogue.
    QCOMPARE(TMainSettings(SettingsPath()).Territory(),
             QStringList({"Москва", "Москва — Центральный административный округ",
                          "Москва — Тверской район"}));

    // A load with the district selected downloads the whole territory and shows the district.
    Find<QDateEdit>("StartDatePicker")->setDate(QDate::currentDate().addDays(-2));
    Load();
    QCOMPARE(FServer->Requests().size(), 2);
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 2   Видов без учёта исключённых: 2"));

    WhenModal<QDialog>(choose(QStringLiteral("москва и")));
    QTest::mouseClick(Find<QPushButton>("AreaSettingsButton"), Qt::LeftButton);
    QCOMPARE(ShownTerritory(), WholeTerritory);
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 5   Видов без учёта исключённых: 3"));
    QCOMPARE(FServer->Requests().size(), 2);
    QCOMPARE(TMainSettings(SettingsPath()).Territory(), QStringList());
}

void TMainWindowTest::SavedTerritoryAtStart_data() {
    QTest::addColumn<QByteArray>("Settings");
    QTest::addColumn<QString>("Label");
    QTest::addColumn<QString>("Status");
    QTest::addColumn<QString>("MapTerritory");
    const QString whole = QStringLiteral("Наблюдений: 5   Видов без учёта исключённых: 3");
    const QString district = QStringLiteral("Наблюдений: 2   Видов без учёта исключённых: 2");
    QTest::newRow("a district") << QStringLiteral(
                                       "[Observations]\r\nTerritory=Москва|Москва — Центральный "
                                       "административный округ|Москва — Тверской район\r\n")
                                       .toUtf8()
                                << "Москва — Тверской район" << district
                                << "Москва — Тверской район";
    QTest::newRow("a district the catalogue no longer has")
        << QStringLiteral("[Observations]\r\nTerritory=Москва|Москва — Центральный "
                          "административный округ|Москва — Кремль\r\n")
               .toUtf8()
        << WholeTerritory << whole << "";
    QTest::newRow("a district under another parent")
        << QStringLiteral("[Observations]\r\nTerritory=Москва|Москва — Тверской район\r\n").toUtf8()
        << WholeTerritory << whole << "";
    QTest::newRow("none") << QByteArray("[Observations]\r\nTerritory=\r\n") << WholeTerritory
                          << whole << "";
}

void TMainWindowTest::SavedTerritoryAtStart() {
    QFETCH(QByteArray, Settings);
    QFETCH(QString, Label);
    QFETCH(QString, Status);
    QFETCH(QString, MapTerritory);
    QVERIFY(WriteBytes(SettingsPath(), "\xEF\xBB\xBF" + Settings));
    Open();
    QTRY_VERIFY(FWindow->HasCatalogue());
    QCOMPARE(ShownTerritory(), Label);
    QCOMPARE(this->Status(), QStringLiteral("Выберите дату и нажмите «Загрузить»."));
    QCOMPARE(Find<QDateEdit>("StartDatePicker")->date(), QDate::currentDate().addDays(-1));
    Load();
    QCOMPARE(this->Status(), Status);
    Press("SpeciesList", QStringLiteral("Большая синица"), Qt::NoModifier, true);
    QCOMPARE(FOpened.Urls.size(), 1);
    QCOMPARE(FOpened.Urls.front().toString(), ExpectedMapUrl(QStringLiteral("10"), MapTerritory));
    // Starting writes nothing, a vanished territory's key included.
    QCOMPARE(ReadBytes(SettingsPath()), "\xEF\xBB\xBF" + Settings);
}

void TMainWindowTest::CatalogueWaitsForTheFirstPaint() {
    Make();
    QVERIFY(!FWindow->HasCatalogue());
    FWindow->show();
    QTRY_VERIFY(FWindow->HasCatalogue());

    // A handler that needs the catalogue before it is there loads it first.
    Make();
    QVERIFY(!FWindow->HasCatalogue());
    FWindow->RequestButtonClick();
    QVERIFY(FWindow->HasCatalogue());
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 5   Видов без учёта исключённых: 3"));
}

void TMainWindowTest::TerritoryBeforeLoad() {
    Open();
    WhenModal<QDialog>([](QDialog* Dialog) {
        auto* search = Dialog->findChild<QLineEdit*>(QStringLiteral("AreaSearch"));
        TypeText(search, QStringLiteral("тверской"));
        QTest::keyClick(search, Qt::Key_Return);
    });
    QTest::mouseClick(Find<QPushButton>("AreaSettingsButton"), Qt::LeftButton);
    QCOMPARE(ShownTerritory(), QStringLiteral("Москва — Тверской район"));
    QCOMPARE(Status(), QStringLiteral("Территория выбрана. Нажмите «Загрузить»."));

    // Cancelling changes nothing.
    Find<QLabel>("StatusLabel")->setText(QStringLiteral("unchanged"));
    WhenModal<QDialog>([](QDialog* Dialog) { Dialog->reject(); });
    QTest::mouseClick(Find<QPushButton>("AreaSettingsButton"), Qt::LeftButton);
    QCOMPARE(ShownTerritory(), QStringLiteral("Москва — Тверской район"));
    QCOMPARE(Status(), QStringLiteral("unchanged"));
    QVERIFY(FServer->Requests().isEmpty());
}

void TMainWindowTest::AuthorLinks() {
    Open();
    QTest::mouseClick(Find<QLabel>("BoundaryCredit"), Qt::LeftButton);
    QCOMPARE(FOpened.Urls.size(), 1);
    QCOMPARE(FOpened.Urls[0].toString(), QStringLiteral("https://www.openstreetmap.org/copyright"));
    // The author's links show only when the build names their addresses, and open them.
    for (const char* name : {"AuthorWebsiteLink", "AuthorEmailLink"}) {
        auto* link = Find<QLabel>(name);
        const QString target = link->toolTip();
        QCOMPARE(link->isVisible(), !target.isEmpty() && target != QStringLiteral("mailto:"));
        if (!link->isVisible())
            continue;
        FOpened.Urls.clear();
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(FOpened.Urls.size(), 1);
        QCOMPARE(FOpened.Urls[0].toString(), target);
    }
}

void TMainWindowTest::TextsFitTheirControls() {
#ifdef Q_OS_WIN
    // Qt's offscreen platform on Windows reads font files from Qt's own folder (none in a build
    // of Qt), not the system's fonts: no text width there is a Windows one.
    if (QFontDatabase::families().isEmpty())
        QSKIP("no fonts: the offscreen platform on Windows does not use the system's fonts");
#endif
    Open();
    for (const QLabel* label : FWindow->findChildren<QLabel*>()) {
        const QFontMetrics metrics(label->font());
        QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->contentsRect().width(),
                 qPrintable(QStringLiteral("%1: %2 > %3, %4")
                                .arg(label->objectName())
                                .arg(metrics.horizontalAdvance(label->text()))
                                .arg(label->contentsRect().width())
                                .arg(label->font().toString())));
        QVERIFY2(metrics.height() <= label->contentsRect().height(),
                 qPrintable(label->objectName()));
    }
    for (const QPushButton* button : FWindow->findChildren<QPushButton*>()) {
        // The style's bevel and margins take a few pixels on either side.
        const int textWidth = QFontMetrics(button->font()).horizontalAdvance(button->text());
        QVERIFY2(textWidth + 8 <= button->width(), qPrintable(button->objectName()));
    }
}

void TMainWindowTest::ShellOpenHandsAddressesToTheDesktop_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QUrl>("opened");
    QTest::newRow("web address") << "https://www.inaturalist.org/observations?taxon_ids=3,5"
                                 << QUrl("https://www.inaturalist.org/observations?taxon_ids=3,5");
    QTest::newRow("mail address") << "mailto:someone@example.org"
                                  << QUrl("mailto:someone@example.org");
    QTest::newRow("file address") << "file:///tmp/Quorvale-abc.html"
                                  << QUrl::fromLocalFile("/tmp/Quorvale-abc.html");
    QTest::newRow("file path") << "/tmp/a folder/Quorvale #1.html"
                               << QUrl::fromLocalFile("/tmp/a folder/Quorvale #1.html");
}

void TMainWindowTest::ShellOpenHandsAddressesToTheDesktop() {
    QFETCH(QString, url);
    QFETCH(QUrl, opened);
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &FOpened, "Open");
    ShellOpen(url);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(FOpened.Urls, QList<QUrl>{opened});
}

void TMainWindowTest::ShellOpenFailure() {
    // The offscreen platform has no desktop to hand addresses to, so it refuses.
    const QString url = QStringLiteral("https://example.org/%1");
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    try {
        ShellOpen(url);
        QFAIL("no error");
    } catch (const TError& Error) {
        QCOMPARE(Error.Message(), QStringLiteral("Не удалось открыть https://example.org/%1"));
    }
}

void TMainWindowTest::HeaderClickSortsAndReverses() {
    FServer->SetObservations(CountedFixture());
    Open();
    Find<QDateEdit>("StartDatePicker")->setDate(CountedFixtureStart());
    Load();
    auto* species = Find<QAbstractItemView>("SpeciesList");
    const QStringList byName =
        PlatformOrder({"Большая синица", "Большой пёстрый дятел", "Полевой воробей", "Серая ворона",
                       "Сорока", "Anas platyrhynchos"});
    QCOMPARE(Rows(species), byName);
    QCOMPARE(Rows(species, TSpeciesTableModel::ScientificNameColumn).at(byName.indexOf("Сорока")),
             QStringLiteral("Pica pica"));

    // Counts from the most; equal counts in the name's order. Again: from the fewest.
    ClickHeader(TSpeciesTableModel::CountColumn);
    QCOMPARE(Rows(species, TSpeciesTableModel::CountColumn),
             QStringList({"4", "3", "2", "2", "1", "1"}));
    QCOMPARE(Rows(species), QStringList({"Серая ворона", "Большая синица"}) +
                                PlatformOrder({"Полевой воробей", "Anas platyrhynchos"}) +
                                QStringList({"Большой пёстрый дятел", "Сорока"}));
    ClickHeader(TSpeciesTableModel::CountColumn);
    QCOMPARE(Rows(species, TSpeciesTableModel::CountColumn),
             QStringList({"1", "1", "2", "2", "3", "4"}));
    QCOMPARE(Rows(species).front(), QStringLiteral("Большой пёстрый дятел"));

    // The newest first, as dd.MM.yyyy; then names from A again.
    ClickHeader(TSpeciesTableModel::LastColumn);
    QCOMPARE(Rows(species, TSpeciesTableModel::LastColumn).front(),
             QDate::currentDate().addDays(-1).toString(QStringLiteral("dd.MM.yyyy")));
    ClickHeader(TSpeciesTableModel::NameColumn);
    QCOMPARE(Rows(species), byName);
    ClickHeader(TSpeciesTableModel::NameColumn);
    QStringList reversed = byName;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(Rows(species), reversed);
    // The counts line counts the selection, however sorted.
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 13   Видов без учёта исключённых: 6"));
}

void TMainWindowTest::CtrlClickInSortedAndFilteredTable() {
    FServer->SetObservations(CountedFixture());
    Open();
    Find<QDateEdit>("StartDatePicker")->setDate(CountedFixtureStart());
    Load();
    auto* species = Find<QAbstractItemView>("SpeciesList");
    ClickHeader(TSpeciesTableModel::CountColumn);
    QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));

    // Ctrl+F leads to the find field; the table narrows as one types (ё as е, any word).
    QTest::keyClick(FWindow->windowHandle(), Qt::Key_F, Qt::ControlModifier);
    auto* search = Find<QLineEdit>("SpeciesSearchEdit");
    QCOMPARE(FocusName(), QStringLiteral("SpeciesSearchEdit"));
    QCOMPARE(search->placeholderText(), QStringLiteral("Найти вид…"));
    TypeText(search, QStringLiteral("major"));
    QCOMPARE(Rows(species), QStringList({"Большая синица", "Большой пёстрый дятел"}));
    search->clear();
    TypeText(search, QStringLiteral("ПЕСТ"));
    QCOMPARE(Rows(species), QStringList({"Большой пёстрый дятел"}));
    search->clear();
    TypeText(search, QStringLiteral("бол"));
    QCOMPARE(Rows(species), QStringList({"Большая синица", "Большой пёстрый дятел"}));
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 13   Видов без учёта исключённых: 6"));

    // A double click on the second row's count column opens the second row's map.
    Press("SpeciesList", QStringLiteral("Большой пёстрый дятел"), Qt::NoModifier, true,
          TSpeciesTableModel::CountColumn);
    QCOMPARE(FOpened.Urls.size(), 1);
    QCOMPARE(FOpened.Urls.front().toString(),
             ExpectedMapUrl(QStringLiteral("5"), {}, CountedFixtureStart()));

    // A Ctrl-click on its scientific name excludes it; sort and filter stay.
    Press("SpeciesList", QStringLiteral("Большой пёстрый дятел"), Qt::ControlModifier, false,
          TSpeciesTableModel::ScientificNameColumn);
    QCOMPARE(Rows(Find<QAbstractItemView>("ExcludedSpeciesList")),
             QStringList({"Большой пёстрый дятел"}));
    QCOMPARE(
        Rows(Find<QAbstractItemView>("ExcludedSpeciesList"), TExcludedSpeciesModel::CountColumn),
        QStringList({"1"}));
    QCOMPARE(Rows(species), QStringList({"Большая синица"}));
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 13   Видов без учёта исключённых: 5"));

    // Esc empties the find field: every row again, still by count.
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Escape);
    QCOMPARE(search->text(), QString());
    QCOMPARE(Rows(species), QStringList({"Серая ворона", "Большая синица"}) +
                                PlatformOrder({"Полевой воробей", "Anas platyrhynchos"}) +
                                QStringList({"Сорока"}));

    // «Копировать список» keeps to the names; «Копировать таблицу» and the CSV file take the
    // columns as shown.
    FWindow->CopyListActionClick(species);
    QCOMPARE(QGuiApplication::clipboard()->text(), Rows(species).join(u'\n') + u'\n');
    FWindow->CopySpeciesTableActionClick();
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(
        QStringLiteral("Вид\tЛатинское название\tНаблюдений\tПоследнее\tНовый\n"
                       "Серая ворона\tCorvus cornix\t4\t")));
    const QString csv = FFolder->filePath(QStringLiteral("species.csv"));
    FWindow->SaveSpeciesCsv(csv);
    const QStringList lines =
        QString::fromUtf8(ReadBytes(csv).mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.front(),
             QStringLiteral("Вид,Латинское название,Наблюдений,Последнее,Новый,Ссылка"));
    QCOMPARE(lines.at(1), QStringLiteral("Серая ворона,Corvus cornix,4,") +
                              Rows(species, 3).front() + u',' + u',' +
                              ExpectedMapUrl(QStringLiteral("1"), {}, CountedFixtureStart()));
    QVERIFY(ReadBytes(csv).startsWith("\xEF\xBB\xBF"));
}

void TMainWindowTest::CtrlClickKeepsScrollPosition() {
    QList<TFakeObservation> observations;
    for (int i = 1; i <= 80; ++i)
        observations.append(Dated(i, i,
                                  QStringLiteral("Species %1").arg(i, 2, 10, QLatin1Char('0')), {},
                                  QDate::currentDate().addDays(-(i % 2))));
    FServer->SetObservations(observations);
    Open();
    Load();
    auto* species = Find<QAbstractItemView>("SpeciesList");
    ClickHeader(TSpeciesTableModel::NameColumn); // from Z
    QScrollBar* scroll = species->verticalScrollBar();
    QVERIFY(scroll->maximum() > 20);
    scroll->setValue(scroll->maximum() / 2);
    const int scrolled = scroll->value();
    const QString under = species->indexAt(QPoint(20, 40)).data().toString();
    Press("SpeciesList", under, Qt::ControlModifier);
    QCOMPARE(Rows(Find<QAbstractItemView>("ExcludedSpeciesList")), QStringList({under}));
    QCOMPARE(scroll->value(), scrolled);
    QCOMPARE(Rows(species).front(), QStringLiteral("Species 80"));

    // A new load shows the top, sorted as before.
    Find<QDateEdit>("StartDatePicker")->setDate(QDate::currentDate().addDays(-4));
    Load();
    QCOMPARE(scroll->value(), 0);
    QCOMPARE(Rows(species).front(), QStringLiteral("Species 80"));
}

void TMainWindowTest::NewSinceLastLook() {
    const QDate day = QDate::currentDate().addDays(-1);
    QList<TFakeObservation> observations{
        Dated(1, 10, "Parus major", "Большая синица", day),
        Dated(2, 11, "Passer montanus", "Полевой воробей", day, false),
    };
    FServer->SetObservations(observations);
    Open();
    auto* species = Find<QAbstractItemView>("SpeciesList");
    const auto marked = [species] {
        QStringList names;
        for (int row = 0; row < RowCount(species); ++row) {
            const QModelIndex index = species->model()->index(row, TSpeciesTableModel::NewColumn);
            const bool bold =
                species->model()->index(row, 0).data(Qt::FontRole).value<QFont>().bold();
            if (index.data().toString() == QStringLiteral("новый") && bold)
                names.append(species->model()->index(row, 0).data().toString());
        }
        return names;
    };

    // The first look at a territory marks nothing.
    Load();
    QCOMPARE(marked(), QStringList());
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 2   Видов без учёта исключённых: 2"));

    // A jay appears in Tverskoy: the next load marks it, and only it.
    observations.append(Dated(3, 12, "Garrulus glandarius", "Сойка", day));
    FServer->SetObservations(observations);
    Find<QDateEdit>("StartDatePicker")->setDate(QDate::currentDate().addDays(-2));
    Load();
    QCOMPARE(marked(), QStringList({"Сойка"}));
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 3   Видов без учёта исключённых: 3   Новых: 1"));
    // The marks stay through an exclusion (no new look), and the new column sorts them first.
    Press("SpeciesList", QStringLiteral("Полевой воробей"), Qt::ControlModifier);
    QCOMPARE(marked(), QStringList({"Сойка"}));
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 3   Видов без учёта исключённых: 2   Новых: 1"));
    Press("ExcludedSpeciesList", QStringLiteral("Полевой воробей"), Qt::ControlModifier);
    ClickHeader(TSpeciesTableModel::NewColumn);
    QCOMPARE(Rows(species).front(), QStringLiteral("Сойка"));
    ClickHeader(TSpeciesTableModel::NameColumn);

    // Tverskoy's first look marks nothing; the whole territory's next one nothing either.
    ChooseTerritory(*FWindow, QStringLiteral("тверской"));
    QCOMPARE(Rows(species), QStringList({"Большая синица", "Сойка"}));
    QCOMPARE(marked(), QStringList());
    ChooseTerritory(*FWindow, QStringLiteral("москва и"));
    QCOMPARE(marked(), QStringList());

    // A nuthatch in Tverskoy: new for the whole territory, and for Tverskoy against its own
    // last look.
    observations.append(Dated(4, 13, "Sitta europaea", "Обыкновенный поползень", day));
    FServer->SetObservations(observations);
    Find<QDateEdit>("StartDatePicker")->setDate(QDate::currentDate().addDays(-3));
    Load();
    QCOMPARE(marked(), QStringList({"Обыкновенный поползень"}));
    ChooseTerritory(*FWindow, QStringLiteral("тверской"));
    QCOMPARE(marked(), QStringList({"Обыкновенный поползень"}));
    QCOMPARE(Status(), QStringLiteral("Наблюдений: 3   Видов без учёта исключённых: 3   Новых: 1"));
    // The last looks live in the cache folder, one file per territory and groups.
    QCOMPARE(QDir(CacheFolder()).entryList({QStringLiteral("seen-*.txt")}).size(), 2);
}

void TMainWindowTest::EscStopsTheDownload() {
    FServer->SetObservations(TFakeINatServer::Observations(480));
    Open();
    Load();
    QCOMPARE(FServer->Requests().size(), 3);
    const QStringList rows = Rows(Find<QAbstractItemView>("SpeciesList"));
    const QString counts = Status();

    // The second load (from an earlier date: in full) gets its first page, then no answer to
    // the second.
    Find<QDateEdit>("StartDatePicker")->setDate(QDate::currentDate().addDays(-3));
    FServer->Script(5, TFakeReply::Of(TFakeReply::TKind::Stall));
    auto* progress = Find<QProgressBar>("RequestProgress");
    int shownValue = -1;
    int shownMaximum = -1;
    WhenRequested(*FServer, 5, [&] {
        shownValue = progress->value();
        shownMaximum = progress->maximum();
        QTest::keyClick(FWindow.get(), Qt::Key_Escape);
    });
    const TErrorBoxWatch errors;
    Load(); // the server would keep it waiting for the 60 s of the silence time-out
    QCOMPARE(shownValue, 200);
    QCOMPARE(shownMaximum, 480);
    QVERIFY2(ShowsListsTime(Status(), QStringLiteral("Загрузка прервана.")), qPrintable(Status()));
    QCOMPARE(errors.Messages, QStringList());
    QCOMPARE(Rows(Find<QAbstractItemView>("SpeciesList")), rows);
    for (const char* name : {"RequestButton", "SettingsButton", "AreaSettingsButton"})
        QVERIFY2(Find<QPushButton>(name)->isEnabled(), name);
    QVERIFY(!progress->isVisible());
    QCOMPARE(FServer->Requests().size(), 5);

    // Nothing was kept of it: the same load downloads in full.
    Load();
    QCOMPARE(FServer->Requests().size(), 8);
    QCOMPARE(Status(), counts);
    QCOMPARE(errors.Messages, QStringList());
}

void TMainWindowTest::ThrottleWaitShowsInTheStatusLine() {
    Open();
    FServer->Script(1, TFakeReply::Throttle("30"));
    // Once the wait shows, Esc ends it: the test would otherwise wait the 30 s.
    QStringList shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (!Status().startsWith(QStringLiteral("iNaturalist")))
            return;
        shown.append(Status());
        watch.stop();
        QTest::keyClick(FWindow.get(), Qt::Key_Escape);
    });
    watch.start(10);
    const TErrorBoxWatch errors;
    Load();
    QCOMPARE(shown, QStringList{QStringLiteral("iNaturalist просит подождать: 30 с…")});
    QCOMPARE(Status(), QStringLiteral("Загрузка прервана."));
    QCOMPARE(errors.Messages, QStringList());
    QCOMPARE(FServer->Requests().size(), 1);

    // A wait that ends gives the status line back to the load.
    FServer->Script(2, TFakeReply::Throttle("1"));
    QStringList statuses;
    watch.disconnect();
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (statuses.isEmpty() || statuses.last() != Status())
            statuses.append(Status());
    });
    watch.start(10);
    Load();
    watch.stop();
    // The load may end before the next sample: its last status counts as seen too.
    if (statuses.last() != Status())
        statuses.append(Status());
    QCOMPARE(errors.Messages, QStringList());
    const qsizetype waitShown =
        statuses.indexOf(QStringLiteral("iNaturalist просит подождать: 1 с…"));
    QVERIFY2(waitShown >= 0, qPrintable(statuses.join(u'|')));
    QVERIFY2(!statuses.value(waitShown + 1).isEmpty() &&
                 !statuses.value(waitShown + 1).startsWith(QStringLiteral("iNaturalist")),
             qPrintable(statuses.join(u'|')));
    QCOMPARE(FServer->Requests().size(), 3); // the 429 and the page, short so the last
    QVERIFY(!Status().startsWith(QStringLiteral("iNaturalist")));
}

void TMainWindowTest::ThrottleWaitBeyondTheLimitSaysHowLong() {
    Open();
    FServer->Script(1, TFakeReply::Throttle("3600"));
    TMessageBoxSeen box;
    CloseNextMessageBox(box);
    Load();
    QCOMPARE(box.Text, QStringLiteral("iNaturalist просит подождать 1 ч: от программы пришло "
                                      "слишком много запросов подряд. Затем нажмите «Загрузить» "
                                      "ещё раз."));
    QCOMPARE(box.Details,
             QStringLiteral("iNaturalist просит подождать 1 ч перед следующим запросом "
                            "(получено наблюдений: 0). Повторите загрузку позже."));
    QCOMPARE(Status(), QStringLiteral("Не удалось загрузить наблюдения."));
    QCOMPARE(FServer->Requests().size(), 1);
}

void TMainWindowTest::CloseRequestStopsTheDownloadAndCloses() {
    Open();
    FServer->Script(1, TFakeReply::Of(TFakeReply::TKind::Stall));
    // As the title bar's button and Alt+F4 do: through the platform window.
    bool closedAtOnce = true;
    WhenRequested(*FServer, 1, [&] { closedAtOnce = FWindow->windowHandle()->close(); });
    const TErrorBoxWatch errors;
    Load();
    QVERIFY(!closedAtOnce);             // refused while the download unwinds ...
    QTRY_VERIFY(!FWindow->isVisible()); // ... and carried out right after
    QCOMPARE(errors.Messages, QStringList());
    QCOMPARE(FServer->Requests().size(), 1);
}

void TMainWindowTest::InputDuringTheDownloadIsDropped() {
    FServer->SetObservations(TFakeINatServer::Observations(480));
    Open();
    Load();
    const QStringList rows = Rows(Find<QAbstractItemView>("SpeciesList"));
    auto* startDate = Find<QDateEdit>("StartDatePicker");
    const QDate date = QDate::currentDate().addDays(-3);
    startDate->setDate(date);
    FServer->Script(5, TFakeReply::Of(TFakeReply::TKind::Stall));
    const auto wheelUp = [startDate] {
        const QPointF centre = QRectF(startDate->rect()).center();
        QWheelEvent wheel(centre, startDate->mapToGlobal(centre), {}, {0, 120}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(startDate, &wheel);
    };
    WhenRequested(*FServer, 5, [&] {
        // Each of these would exclude a species or change the start date.
        Press("SpeciesList", QStringLiteral("Сизый голубь"), Qt::ControlModifier);
        QTest::keyClick(startDate, Qt::Key_Up);
        wheelUp();
        QTest::keyClick(FWindow.get(), Qt::Key_Escape);
    });
    Load();
    QVERIFY2(ShowsListsTime(Status(), QStringLiteral("Загрузка прервана.")), qPrintable(Status()));
    QCOMPARE(startDate->date(), date);
    QCOMPARE(Rows(Find<QAbstractItemView>("ExcludedSpeciesList")), QStringList());
    QVERIFY(!QFile::exists(ExclusionsPath()));
    QCoreApplication::processEvents(); // nothing was only held back
    QCOMPARE(Rows(Find<QAbstractItemView>("SpeciesList")), rows);
    QCOMPARE(startDate->date(), date);
    QVERIFY(!QFile::exists(ExclusionsPath()));

    // The same input after the download acts.
    QTest::keyClick(startDate, Qt::Key_Up);
    wheelUp();
    QCOMPARE(startDate->date(), date.addDays(2));
    Press("SpeciesList", QStringLiteral("Сизый голубь"), Qt::ControlModifier);
    QVERIFY(QFile::exists(ExclusionsPath()));
}

int main(int argc, char* argv[]) {
    // Room for the window at its full size.
    const TOffscreenScreens screens({QRect(0, 0, 1600, 1000)});
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    TMainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
