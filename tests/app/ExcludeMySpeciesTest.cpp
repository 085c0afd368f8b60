// The lists' context menus and «Исключить мои виды с iNaturalist…» in the real main window
// under the offscreen platform, talking to a fake iNaturalist on 127.0.0.1.
#include "CollationTestSupport.h"
#include "FakeINatServer.h"
#include "FakeObservations.h"
#include "FileTestSupport.h"
#include "UFMain.h"
#include "UFMyObservations.h"
#include "WindowTestSupport.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace CollationTestSupport;
using namespace FileTestSupport;
using namespace WindowTestSupport;

namespace {

const QString Line = QStringLiteral("--------------------");
const QString ExcludeMySpeciesText = QStringLiteral("Исключить мои виды с iNaturalist…");
const QString CopyListText = QStringLiteral("Копировать список");

/// Observations of others and of ivan in Moscow, and one of ivan in Saint Petersburg (outside
/// the search territory); maria has observed only there. The mallard has no Russian name.
QList<TFakeObservation> Fixture() {
    return {
        FakeObservation(1, 10, "Parus major", "Большая синица", 37.6062, 55.7654),
        FakeObservation(2, 11, "Passer montanus", "Полевой воробей", 37.61, 55.735),
        FakeObservation(3, 13, "Anas platyrhynchos", "", 37.615, 55.74),
        FakeObservation(20, 10, "Parus major", "Большая синица", 37.605, 55.738, "ivan"),
        FakeObservation(21, 13, "Anas platyrhynchos", "", 37.615, 55.762, "ivan"),
        FakeObservation(22, 12, "Corvus cornix", "Серая ворона", 30.31, 59.94, "ivan"),
        FakeObservation(23, 16, "Lixus bardanae", "", 37.62, 55.75, "ivan", "Insecta"),
        FakeObservation(30, 12, "Corvus cornix", "Серая ворона", 30.31, 59.94, "maria"),
    };
}

/// Fills in and confirms the next «Мои виды» dialog.
void WhenAsked(const QString& Login, bool Everywhere) {
    WhenModal<TMyObservationsForm>([Login, Everywhere](TMyObservationsForm* Form) {
        Form->findChild<QLineEdit*>("UserLoginEdit")->setText(Login);
        Form->findChild<QRadioButton*>(Everywhere ? "EverywhereRadio" : "SearchAreaRadio")
            ->setChecked(true);
        QTest::mouseClick(Form->findChild<QPushButton*>("ExcludeButton"), Qt::LeftButton);
    });
}

} // namespace

class TExcludeMySpeciesTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void ContextMenus();
    void CopyList_data();
    void CopyList();
    void ImportExcludesObservedSpecies_data();
    void ImportExcludesObservedSpecies();
    void LoginRemembered();
    void UnknownUserChangesNothing_data();
    void UnknownUserChangesNothing();
    void CancelledDialogAsksNothing();
    void EscStopsTheDownload();
    void FailedSaveChangesNothing();

private:
    void Open();
    template <class T> T* Find(const char* Name) const { return Child<T>(*FWindow, Name); }
    void Load() { QTest::mouseClick(Find<QPushButton>("RequestButton"), Qt::LeftButton); }
    /// Right-clicks the first row of the list Name (or its empty space) and returns the menu
    /// that pops up.
    QMenu* RightClick(const char* Name);
    /// Chooses the item Text of the menu of the list Name.
    void Choose(const char* Name, const QString& Text);
    QString Status() const { return Find<QLabel>("StatusLabel")->text(); }
    QString SettingsPath() const { return FFolder->filePath(QStringLiteral("Quorvale.ini")); }
    QList<TFakeRequest> SpeciesCountsRequests() const;

    std::unique_ptr<QTemporaryDir> FFolder;
    QString FExclusionsPath;
    std::unique_ptr<TFakeINatServer> FServer;
    std::unique_ptr<TFiNat> FWindow;
    QString FErrorMessage; // a member, as the watch for an error box may outlive a test
};

void TExcludeMySpeciesTest::init() {
    FFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(FFolder->isValid());
    FExclusionsPath = FFolder->filePath(QStringLiteral("ignore.txt"));
    FServer = std::make_unique<TFakeINatServer>();
    FServer->SetObservations(Fixture());
    FErrorMessage.clear();
    QVERIFY(WriteBytes(FExclusionsPath, Utf8Bom(QStringLiteral("большая синица\r\nЯсень\r\n"))));
}

void TExcludeMySpeciesTest::cleanup() {
    FWindow.reset();
    FServer.reset();
    FFolder.reset();
}

void TExcludeMySpeciesTest::Open() {
    TFiNatEnvironment environment;
    environment.INat.ApiUrl = FServer->ApiUrl();
    environment.INat.WebUrl = QUrl(QStringLiteral("https://www.inaturalist.org"));
    environment.SettingsPath = SettingsPath();
    environment.ExclusionsPath = FExclusionsPath;
    environment.CacheFolder = FFolder->filePath(QStringLiteral("cache"));
    FWindow = std::make_unique<TFiNat>(environment);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
}

QMenu* TExcludeMySpeciesTest::RightClick(const char* Name) {
    auto* list = Find<QListWidget>(Name);
    const QPoint inList =
        list->count() > 0 ? list->visualItemRect(list->item(0)).center() : QPoint(20, 20);
    QTest::mouseClick(FWindow->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      list->viewport()->mapTo(FWindow.get(), inList));
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

void TExcludeMySpeciesTest::Choose(const char* Name, const QString& Text) {
    QMenu* menu = RightClick(Name);
    QVERIFY(menu != nullptr);
    for (QAction* action : menu->actions()) {
        if (action->text() == Text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no menu item ") + Text));
}

QList<TFakeRequest> TExcludeMySpeciesTest::SpeciesCountsRequests() const {
    QList<TFakeRequest> requests;
    for (const TFakeRequest& request : FServer->Requests())
        if (request.Target.startsWith("/v1/observations/species_counts?"))
            requests.append(request);
    return requests;
}

void TExcludeMySpeciesTest::ContextMenus() {
    Open();
    // Before a load the species list is empty; its menu is there all the same.
    for (const char* name : {"SpeciesList", "ExcludedSpeciesList"}) {
        QMenu* menu = RightClick(name);
        QVERIFY2(menu != nullptr, name);
        QStringList items;
        for (const QAction* action : menu->actions())
            items.append(action->text());
        QCOMPARE(items, name == QLatin1String("SpeciesList")
                            ? QStringList({CopyListText, QStringLiteral("Обновить полностью")})
                            : QStringList({ExcludeMySpeciesText, CopyListText}));
        // Where the click was, not somewhere else on the screen; a menu wider than the room to
        // the screen's right edge is moved left just enough to fit (as where text runs wide).
        auto* list = Find<QListWidget>(name);
        const QPoint corner = list->mapFromGlobal(menu->pos());
        const bool movedToFit = menu->geometry().right() == menu->screen()->geometry().right();
        QVERIFY(corner.y() >= 0 && corner.y() < list->height());
        QVERIFY(corner.x() < list->width() && (movedToFit || corner.x() >= 0));
        menu->close();
    }
    // A right click opens the menu only: nothing moves between the lists.
    QCOMPARE(Rows(Find<QListWidget>("ExcludedSpeciesList")),
             QStringList({"большая синица", "Ясень"}));
}

void TExcludeMySpeciesTest::CopyList_data() {
    QTest::addColumn<QString>("List");
    QTest::addColumn<bool>("ByKey");
    QTest::addColumn<QString>("Expected");
    const QString species =
        PlatformOrderLines({"Полевой воробей", "Anas platyrhynchos", "Lixus bardanae"}, "\n");
    const QString excluded = QStringLiteral("большая синица\nЯсень\n");
    QTest::newRow("species list, menu") << "SpeciesList" << false << species;
    QTest::newRow("species list, Ctrl+C") << "SpeciesList" << true << species;
    QTest::newRow("excluded list, menu") << "ExcludedSpeciesList" << false << excluded;
    QTest::newRow("excluded list, Ctrl+C") << "ExcludedSpeciesList" << true << excluded;
}

void TExcludeMySpeciesTest::CopyList() {
    QFETCH(QString, List);
    QFETCH(bool, ByKey);
    QFETCH(QString, Expected);
    Open();
    Load();
    QCOMPARE(Rows(Find<QListWidget>("ExcludedSpeciesList")),
             QStringList({"большая синица", Line, "Ясень"}));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    auto* list = Find<QListWidget>(qPrintable(List));
    if (ByKey) {
        // With a row current, as after a click: the whole list is copied, not the row.
        list->setCurrentRow(1);
        list->setFocus();
        QTest::keyClick(FWindow->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    } else {
        Choose(qPrintable(List), CopyListText);
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), Expected);
}

void TExcludeMySpeciesTest::ImportExcludesObservedSpecies_data() {
    QTest::addColumn<bool>("Everywhere");
    QTest::addColumn<int>("Added");
    QTest::addColumn<QString>("File");
    QTest::addColumn<QStringList>("Excluded");
    // In the territory ivan saw the tit (excluded already, in other letter case) and the
    // mallard; his crow is in Saint Petersburg and his weevil is no bird.
    QTest::newRow("search territory")
        << false << 1
        << PlatformOrderLines({"большая синица", "Ясень", "Anas platyrhynchos"}, "\r\n")
        << PlatformOrder({"большая синица", "Anas platyrhynchos"}) + QStringList{Line, "Ясень"};
    QTest::newRow("everywhere") << true << 2
                                << PlatformOrderLines({"большая синица", "Серая ворона", "Ясень",
                                                       "Anas platyrhynchos"},
                                                      "\r\n")
                                << PlatformOrder({"большая синица", "Anas platyrhynchos"}) +
                                       QStringList{Line, "Серая ворона", "Ясень"};
}

void TExcludeMySpeciesTest::ImportExcludesObservedSpecies() {
    QFETCH(bool, Everywhere);
    QFETCH(int, Added);
    QFETCH(QString, File);
    QFETCH(QStringList, Excluded);
    QVERIFY(WriteBytes(SettingsPath(), "[Observations]\r\nIconicTaxa=Aves\r\n\r\n[Window]\r\n"
                                       "Left=10\r\n\r\n"));
    Open();
    Load();
    QCOMPARE(Rows(Find<QListWidget>("SpeciesList")),
             PlatformOrder({"Полевой воробей", "Anas platyrhynchos", "Lixus bardanae"}));

    WhenAsked(QStringLiteral("ivan"), Everywhere);
    Choose("ExcludedSpeciesList", ExcludeMySpeciesText);

    QCOMPARE(Status(), QStringLiteral("Добавлено исключений: %1.").arg(Added));
    // The mallard, which has no Russian name, is excluded under its scientific name; both of
    // its spellings leave the species list.
    QCOMPARE(Rows(Find<QListWidget>("ExcludedSpeciesList")), Excluded);
    QCOMPARE(Rows(Find<QListWidget>("SpeciesList")),
             PlatformOrder({"Полевой воробей", "Lixus bardanae"}));
    QCOMPARE(ReadBytes(FExclusionsPath), Utf8Bom(File));
    QCOMPARE(ReadBytes(SettingsPath()),
             QByteArray("[Observations]\r\nIconicTaxa=Aves\r\nUserLogin=ivan\r\n\r\n[Window]\r\n"
                        "Left=10\r\n\r\n"));
    QVERIFY(!Find<QProgressBar>("RequestProgress")->isVisible());
    for (const char* name : {"RequestButton", "SettingsButton", "AreaSettingsButton"})
        QVERIFY2(Find<QPushButton>(name)->isEnabled(), name);

    const QList<TFakeRequest> requests = SpeciesCountsRequests();
    QCOMPARE(requests.size(), 1);
    const TFakeRequest& request = requests.front();
    QCOMPARE(request.QueryValue("user_id"), QByteArray("ivan"));
    QCOMPARE(request.QueryValue("iconic_taxa"), QByteArray("Aves"));
    QCOMPARE(request.QueryValue("locale"), QByteArray("ru"));
    QCOMPARE(request.QueryValue("per_page"), QByteArray("500"));
    QCOMPARE(request.QueryValue("page"), QByteArray("1"));
    QCOMPARE(request.QueryValue("swlat").isEmpty(), Everywhere);
    // The same client as the observation download.
    QCOMPARE(request.Header("user-agent"), FServer->Requests().front().Header("user-agent"));
}

void TExcludeMySpeciesTest::LoginRemembered() {
    Open();
    WhenAsked(QStringLiteral("ivan"), false);
    Choose("ExcludedSpeciesList", ExcludeMySpeciesText);
    // Before any load the species list stays empty; the excluded list shows the new name.
    QCOMPARE(Status(), QStringLiteral("Добавлено исключений: 1."));
    QCOMPARE(Rows(Find<QListWidget>("ExcludedSpeciesList")),
             PlatformOrder({"большая синица", "Ясень", "Anas platyrhynchos"}));
    QCOMPARE(Find<QListWidget>("SpeciesList")->count(), 0);
    QCOMPARE(ReadBytes(SettingsPath()), QByteArray("[Observations]\r\nUserLogin=ivan\r\n\r\n"));

    // Next time the login is offered; importing again adds nothing and writes nothing.
    QString offered;
    WhenModal<TMyObservationsForm>([&offered](TMyObservationsForm* Form) {
        offered = Form->findChild<QLineEdit*>("UserLoginEdit")->text();
        QTest::keyClick(Form, Qt::Key_Return);
    });
    const QDateTime written = QFileInfo(FExclusionsPath).lastModified();
    Choose("ExcludedSpeciesList", ExcludeMySpeciesText);
    QCOMPARE(offered, QStringLiteral("ivan"));
    QCOMPARE(Status(), QStringLiteral("Добавлено исключений: 0."));
    QCOMPARE(QFileInfo(FExclusionsPath).lastModified(), written);
    QCOMPARE(SpeciesCountsRequests().size(), 2);
}

void TExcludeMySpeciesTest::UnknownUserChangesNothing_data() {
    QTest::addColumn<QString>("Login");
    QTest::newRow("unknown login (422)") << "nobody";
    QTest::newRow("no observation in the territory") << "maria";
}

void TExcludeMySpeciesTest::UnknownUserChangesNothing() {
    QFETCH(QString, Login);
    const QByteArray settings = "[Observations]\r\nIconicTaxa=Aves\r\nUserLogin=ivan\r\n\r\n";
    QVERIFY(WriteBytes(SettingsPath(), settings));
    Open();
    Load();
    const QString status = Status();
    const QStringList species = Rows(Find<QListWidget>("SpeciesList"));

    WhenAsked(Login, false);
    CloseNextErrorBox(FErrorMessage);
    Choose("ExcludedSpeciesList", ExcludeMySpeciesText);

    QCOMPARE(FErrorMessage,
             QStringLiteral("Пользователь iNaturalist «%1» не найден или у него нет наблюдений.")
                 .arg(Login));
    QCOMPARE(Status(), status);
    QCOMPARE(Rows(Find<QListWidget>("SpeciesList")), species);
    QCOMPARE(Rows(Find<QListWidget>("ExcludedSpeciesList")),
             QStringList({"большая синица", Line, "Ясень"}));
    QCOMPARE(ReadBytes(FExclusionsPath), Utf8Bom(QStringLiteral("большая синица\r\nЯсень\r\n")));
    QCOMPARE(ReadBytes(SettingsPath()), settings);
    QVERIFY(!Find<QProgressBar>("RequestProgress")->isVisible());
    QVERIFY(Find<QPushButton>("RequestButton")->isEnabled());
}

void TExcludeMySpeciesTest::CancelledDialogAsksNothing() {
    Open();
    WhenModal<TMyObservationsForm>([](TMyObservationsForm* Form) {
        Form->findChild<QLineEdit*>("UserLoginEdit")->setText(QStringLiteral("ivan"));
        QTest::keyClick(Form, Qt::Key_Escape);
    });
    Choose("ExcludedSpeciesList", ExcludeMySpeciesText);
    QVERIFY(FServer->Requests().isEmpty());
    QCOMPARE(Status(), QStringLiteral("Выберите дату и нажмите «Загрузить»."));
    QVERIFY(!QFile::exists(SettingsPath()));
    QCOMPARE(Rows(Find<QListWidget>("ExcludedSpeciesList")),
             QStringList({"большая синица", "Ясень"}));
}

void TExcludeMySpeciesTest::EscStopsTheDownload() {
    FServer->SetObservations(TFakeINatServer::ManyTaxa(QStringLiteral("ivan"), 700));
    FServer->Script(2, TFakeReply::Of(TFakeReply::TKind::Stall));
    Open();
    // Once the second page is asked for (and never answered), the bar shows the first page;
    // then the user presses Esc.
    bool sawProgress = false;
    WhenShown<QWidget>(
        [this]() -> QWidget* { return FServer->Requests().size() >= 2 ? FWindow.get() : nullptr; },
        [this, &sawProgress](QWidget*) {
            const auto* progress = Find<QProgressBar>("RequestProgress");
            sawProgress = progress->isVisible() && progress->value() == 500 &&
                          progress->maximum() == 700 &&
                          !Find<QPushButton>("RequestButton")->isEnabled();
            QTest::keyClick(FWindow->windowHandle(), Qt::Key_Escape);
        });
    WhenAsked(QStringLiteral("ivan"), true);
    CloseNextErrorBox(FErrorMessage); // there must be none
    Choose("ExcludedSpeciesList", ExcludeMySpeciesText);

    QVERIFY(sawProgress);
    QCOMPARE(Status(), QStringLiteral("Загрузка прервана."));
    QCOMPARE(FErrorMessage, QString());
    QCOMPARE(Rows(Find<QListWidget>("ExcludedSpeciesList")),
             QStringList({"большая синица", "Ясень"}));
    QCOMPARE(ReadBytes(FExclusionsPath), Utf8Bom(QStringLiteral("большая синица\r\nЯсень\r\n")));
    QVERIFY(!QFile::exists(SettingsPath()));
    QVERIFY(!Find<QProgressBar>("RequestProgress")->isVisible());
    QVERIFY(Find<QPushButton>("RequestButton")->isEnabled());
}

void TExcludeMySpeciesTest::FailedSaveChangesNothing() {
    // The exclusions file cannot be written: a file stands where its folder should be.
    QVERIFY(WriteBytes(FFolder->filePath(QStringLiteral("blocker")), "x"));
    FExclusionsPath = FFolder->filePath(QStringLiteral("blocker/ignore.txt"));
    Open();
    Load();
    const QString status = Status();
    WhenAsked(QStringLiteral("ivan"), false);
    CloseNextErrorBox(FErrorMessage);
    Choose("ExcludedSpeciesList", ExcludeMySpeciesText);
    QVERIFY2(FErrorMessage.startsWith(QStringLiteral("Не удалось записать файл ")),
             qPrintable(FErrorMessage));
    QCOMPARE(Status(), status);
    // Unlike a Ctrl-click, the import is all or nothing: a later rebuild shows none of it.
    Load();
    QCOMPARE(Find<QListWidget>("ExcludedSpeciesList")->count(), 0);
    QCOMPARE(Rows(Find<QListWidget>("SpeciesList")),
             PlatformOrder(
                 {"Большая синица", "Полевой воробей", "Anas platyrhynchos", "Lixus bardanae"}));
}

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    TExcludeMySpeciesTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "ExcludeMySpeciesTest.moc"
