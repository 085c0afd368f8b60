// The lists' context menus and «Исключить мои виды с iNaturalist…» in the real main window
// under the offscreen platform, talking to a fake iNaturalist on 127.0.0.1.
#include "CollationTestSupport.h"
#include "FakeINatServer.h"
#include "FakeObservations.h"
#include "FileTestSupport.h"
#include "TextFiles.h"
#include "UFImportPreview.h"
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

/// Observations of others and of ivan in Moscow, one of ivan in Saint Petersburg (outside the
/// search territory's box) and one in Tver (inside the box, outside the territory); maria has
/// observed only in Saint Petersburg. The mallard has no Russian name.
QList<TFakeObservation> Fixture() {
    return {
        FakeObservation(1, 10, "Parus major", "Большая синица", 37.6062, 55.7654),
        FakeObservation(2, 11, "Passer montanus", "Полевой воробей", 37.61, 55.735),
        FakeObservation(3, 13, "Anas platyrhynchos", "", 37.615, 55.74),
        FakeObservation(20, 10, "Parus major", "Большая синица", 37.605, 55.738, "ivan"),
        FakeObservation(21, 13, "Anas platyrhynchos", "", 37.615, 55.762, "ivan"),
        FakeObservation(22, 12, "Corvus cornix", "Серая ворона", 30.31, 59.94, "ivan"),
        FakeObservation(23, 16, "Lixus bardanae", "", 37.62, 55.75, "ivan", "Insecta"),
        FakeObservation(24, 14, "Pica pica", "Сорока", 35.9, 56.86, "ivan"),
        FakeObservation(30, 12, "Corvus cornix", "Серая ворона", 30.31, 59.94, "maria"),
    };
}

const QString UndoLink = QStringLiteral(" <a href=\"undo\">Отменить</a>");

/// What the preview showed.
struct TPreviewSeen {
    QString Summary;
    QStringList Names;
};

/// Reads the next preview into Seen and answers it with «Исключить» (Accept) or «Отмена».
void WhenPreviewed(bool Accept, TPreviewSeen* Seen = nullptr) {
    WhenModal<TImportPreviewForm>([Accept, Seen](TImportPreviewForm* Form) {
        if (Seen != nullptr) {
            Seen->Summary = Form->findChild<QLabel*>("SummaryLabel")->text();
            Seen->Names = Rows(Form->findChild<QListWidget*>("NamesList"));
        }
        QTest::mouseClick(Form->findChild<QPushButton*>(Accept ? "ExcludeButton" : "CancelButton"),
                          Qt::LeftButton);
    });
}

/// Fills in and confirms the next «Мои виды» dialog, and the preview after it unless told not
/// to expect one (a failure comes before it).
void WhenAsked(const QString& Login, bool Everywhere, bool Preview = true,
               TPreviewSeen* Seen = nullptr) {
    WhenModal<TMyObservationsForm>([Login, Everywhere](TMyObservationsForm* Form) {
        Form->findChild<QLineEdit*>("UserLoginEdit")->setText(Login);
        Form->findChild<QRadioButton*>(Everywhere ? "EverywhereRadio" : "SearchAreaRadio")
            ->setChecked(true);
        QTest::mouseClick(Form->findChild<QPushButton*>("ExcludeButton"), Qt::LeftButton);
    });
    if (Preview)
        WhenPreviewed(true, Seen);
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
    void FailedImportAdvisesInRussian();
    void PreviewCancelledChangesNothing();
    void UndoRestoresTheFileExactly_data();
    void UndoRestoresTheFileExactly();
    void UnwritableSettingsRefusedBeforeTheDownload();
    void DamagedExclusionsRefusedBeforeTheDownload();
    void ResultWindowSaysWhereTheListWasCut();
    void ReadOnlyProgramFolderKeepsItsList();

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
    QString SettingsPath() const { return FSettingsPath; }

    std::unique_ptr<QTemporaryDir> FFolder;
    QString FExclusionsPath;
    QString FProgramFolderExclusionsPath; // read when FExclusionsPath has no file yet
    QString FSettingsPath;
    bool FUnpaced = false; // many pages: not one a second
    std::unique_ptr<TFakeINatServer> FServer;
    std::unique_ptr<TFiNat> FWindow;
    QString FErrorMessage; // a member, as the watch for an error box may outlive a test
};

void TExcludeMySpeciesTest::init() {
    FFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(FFolder->isValid());
    FExclusionsPath = FFolder->filePath(QStringLiteral("ignore.txt"));
    FProgramFolderExclusionsPath.clear();
    FSettingsPath = FFolder->filePath(QStringLiteral("Quorvale.ini"));
    FUnpaced = false;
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
    environment.ProgramFolderExclusionsPath = FProgramFolderExclusionsPath;
    if (FUnpaced)
        environment.INat.RefillInterval = std::chrono::milliseconds(0);
    environment.CacheFolder = FFolder->filePath(QStringLiteral("cache"));
    FWindow = std::make_unique<TFiNat>(environment);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
}

QMenu* TExcludeMySpeciesTest::RightClick(const char* Name) {
    auto* list = Find<QAbstractItemView>(Name);
    const QPoint inList =
        RowCount(list) > 0 ? list->visualRect(list->model()->index(0, 0)).center() : QPoint(20, 20);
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
                            ? QStringList({ExcludeMySpeciesText, CopyListText,
                                           QStringLiteral("Копировать таблицу"),
                                           QStringLiteral("Сохранить как CSV…"),
                                           QStringLiteral("Обновить полностью")})
                            : QStringList({ExcludeMySpeciesText, CopyListText}));
        // Where the click was, not somewhere else on the screen; a menu wider than the room to
        // the screen's right edge is moved left just enough to fit (as where text runs wide).
        auto* list = Find<QAbstractItemView>(name);
        const QPoint corner = list->mapFromGlobal(menu->pos());
        const bool movedToFit = menu->geometry().right() == menu->screen()->geometry().right();
        QVERIFY(corner.y() >= 0 && corner.y() < list->height());
        QVERIFY(corner.x() < list->width() && (movedToFit || corner.x() >= 0));
        menu->close();
    }
    // A right click opens the menu only: nothing moves between the lists.
    QCOMPARE(Rows(Find<QAbstractItemView>("ExcludedSpeciesList")),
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
    QCOMPARE(Rows(Find<QAbstractItemView>("ExcludedSpeciesList")),
             QStringList({"большая синица", Line, "Ясень"}));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    auto* list = Find<QAbstractItemView>(qPrintable(List));
    if (ByKey) {
        // With a row current, as after a click: the whole list is copied, not the row.
        list->setCurrentIndex(list->model()->index(1, 0));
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
    // mallard; his crow is in Saint Petersburg, his magpie in Tver (inside the box, not the
    // territory) and his weevil is no bird.
    QTest::newRow("search territory")
        << false << 1
        << PlatformOrderLines({"большая синица", "Ясень", "Anas platyrhynchos"}, "\r\n")
        << PlatformOrder({"большая синица", "Anas platyrhynchos"}) + QStringList{Line, "Ясень"};
    QTest::newRow("everywhere") << true << 3
                                << PlatformOrderLines({"большая синица", "Серая ворона", "Сорока",
                                                       "Ясень", "Anas platyrhynchos"},
                                                      "\r\n")
                                << PlatformOrder({"большая синица", "Anas platyrhynchos"}) +
                                       QStringList{Line, "Серая ворона", "Сорока", "Ясень"};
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
    QCOMPARE(Rows(Find<QAbstractItemView>("SpeciesList")),
             PlatformOrder({"Полевой воробей", "Anas platyrhynchos", "Lixus bardanae"}));

    const qsizetype loadRequests = FServer->Requests().size();
    // A login as pasted from the profile page.
    TPreviewSeen preview;
    WhenAsked(QStringLiteral("https://www.inaturalist.org/people/Ivan"), Everywhere, true,
              &preview);
    Choose("ExcludedSpeciesList", ExcludeMySpeciesText);

    QCOMPARE(preview.Summary,
             QStringLiteral("Найдено ваших видов: %1, из них новых для списка исключений: %2")
                 .arg(Added + 1)
                 .arg(Added));
    QCOMPARE(preview.Names.size(), Added);
    QVERIFY(preview.Names.contains(QStringLiteral("Anas platyrhynchos")));
    QCOMPARE(Status(), QStringLiteral("Добавлено исключений: %1.").arg(Added) + UndoLink);
    // The mallard, which has no Russian name, is excluded under its scientific name; both of
    // its spellings leave the species list.
    QCOMPARE(Rows(Find<QAbstractItemView>("ExcludedSpeciesList")), Excluded);
    QCOMPARE(Rows(Find<QAbstractItemView>("SpeciesList")),
             PlatformOrder({"Полевой воробей", "Lixus bardanae"}));
    QCOMPARE(ReadBytes(FExclusionsPath), Utf8Bom(File));
    QCOMPARE(ReadBytes(SettingsPath()),
             QByteArray("[Observations]\r\nIconicTaxa=Aves\r\nUserLogin=ivan\r\n\r\n[Window]\r\n"
                        "Left=10\r\n\r\n"));
    QVERIFY(!Find<QProgressBar>("RequestProgress")->isVisible());
    for (const char* name : {"RequestButton", "SettingsButton", "AreaSettingsButton"})
        QVERIFY2(Find<QPushButton>(name)->isEnabled(), name);

    // Everywhere: the species counts; in the territory: his own observations in its box, pages
    // of 200 by ascending id.
    const QList<TFakeRequest> requests = FServer->Requests().mid(loadRequests);
    QCOMPARE(requests.size(), 1);
    const TFakeRequest& request = requests.front();
    QCOMPARE(request.Target.startsWith("/v1/observations/species_counts?"), Everywhere);
    QCOMPARE(request.QueryValue("user_id"), QByteArray("ivan"));
    QCOMPARE(request.QueryValue("iconic_taxa"), QByteArray("Aves"));
    QCOMPARE(request.QueryValue("locale"), QByteArray("ru"));
    QCOMPARE(request.QueryValue("per_page"), Everywhere ? QByteArray("500") : QByteArray("200"));
    QCOMPARE(request.QueryValue(Everywhere ? "page" : "id_above"),
             Everywhere ? QByteArray("1") : QByteArray("0"));
    QCOMPARE(request.QueryValue("swlat").isEmpty(), Everywhere);
    // The same client as the observation download.
    QCOMPARE(request.Header("user-agent"), FServer->Requests().front().Header("user-agent"));
}

void TExcludeMySpeciesTest::LoginRemembered() {
    Open();
    WhenAsked(QStringLiteral("ivan"), false);
    Choose("ExcludedSpeciesList", ExcludeMySpeciesText);
    // Before any load the species list stays empty; the excluded list shows the new name.
    QCOMPARE(Status(), QStringLiteral("Добавлено исключений: 1.") + UndoLink);
    QCOMPARE(Rows(Find<QAbstractItemView>("ExcludedSpeciesList")),
             PlatformOrder({"большая синица", "Ясень", "Anas platyrhynchos"}));
    QCOMPARE(RowCount(Find<QAbstractItemView>("SpeciesList")), 0);
    QCOMPARE(ReadBytes(SettingsPath()), QByteArray("[Observations]\r\nUserLogin=ivan\r\n\r\n"));

    // Next time the login is offered; importing again adds nothing and writes nothing.
    QString offered;
    WhenModal<TMyObservationsForm>([&offered](TMyObservationsForm* Form) {
        offered = Form->findChild<QLineEdit*>("UserLoginEdit")->text();
        QTest::keyClick(Form, Qt::Key_Return);
    });
    TPreviewSeen preview;
    WhenPreviewed(true, &preview);
    const QDateTime written = QFileInfo(FExclusionsPath).lastModified();
    Choose("SpeciesList", ExcludeMySpeciesText);
    QCOMPARE(offered, QStringLiteral("ivan"));
    QCOMPARE(preview.Summary,
             QStringLiteral("Найдено ваших видов: 2, из них новых для списка исключений: 0"));
    QCOMPARE(preview.Names, QStringList());
    // Nothing to take back: no offer to.
    QCOMPARE(Status(), QStringLiteral("Добавлено исключений: 0."));
    QCOMPARE(QFileInfo(FExclusionsPath).lastModified(), written);
    QCOMPARE(FServer->Requests().size(), 2);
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
    const QStringList species = Rows(Find<QAbstractItemView>("SpeciesList"));

    WhenAsked(Login, false, false);
    CloseNextErrorBox(FErrorMessage);
    Choose("ExcludedSpeciesList", ExcludeMySpeciesText);

    QCOMPARE(FErrorMessage,
             QStringLiteral("Пользователь iNaturalist «%1» не найден или у него нет наблюдений.")
                 .arg(Login));
    QCOMPARE(Status(), status);
    QCOMPARE(Rows(Find<QAbstractItemView>("SpeciesList")), species);
    QCOMPARE(Rows(Find<QAbstractItemView>("ExcludedSpeciesList")),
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
    QCOMPARE(Rows(Find<QAbstractItemView>("ExcludedSpeciesList")),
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
    WhenAsked(QStringLiteral("ivan"), true, false);
    CloseNextErrorBox(FErrorMessage); // there must be none
    Choose("ExcludedSpeciesList", ExcludeMySpeciesText);

    QVERIFY(sawProgress);
    QCOMPARE(Status(), QStringLiteral("Загрузка прервана."));
    QCOMPARE(FErrorMessage, QString());
    QCOMPARE(Rows(Find<QAbstractItemView>("ExcludedSpeciesList")),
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
    const qsizetype requests = FServer->Requests().size();
    WhenAsked(QStringLiteral("ivan"), false, false);
    CloseNextErrorBox(FErrorMessage);
    Choose("ExcludedSpeciesList", ExcludeMySpeciesText);
    QVERIFY2(FErrorMessage.startsWith(QStringLiteral("Не удалось записать файл ")),
             qPrintable(FErrorMessage));
    // Told before anything is asked of the service, and nothing remembered.
    QCOMPARE(FServer->Requests().size(), requests);
    QVERIFY(!QFile::exists(SettingsPath()));
    QCOMPARE(Status(), status);
    // Unlike a Ctrl-click, the import is all or nothing: a later rebuild shows none of it.
    Load();
    QCOMPARE(RowCount(Find<QAbstractItemView>("ExcludedSpeciesList")), 0);
    QCOMPARE(Rows(Find<QAbstractItemView>("SpeciesList")),
             PlatformOrder(
                 {"Большая синица", "Полевой воробей", "Anas platyrhynchos", "Lixus bardanae"}));
}

void TExcludeMySpeciesTest::FailedImportAdvisesInRussian() {
    Open();
    const QString status = Status();
    FServer->ScriptFrom(1, TFakeReply::Status(503, "Service Unavailable"));
    WhenAsked(QStringLiteral("ivan"), false, false);
    CloseNextErrorBox(FErrorMessage);
    Choose("ExcludedSpeciesList", ExcludeMySpeciesText);
    // The advice names this command as the way to try again (the details under it are the
    // load's, MainWindowTest).
    QCOMPARE(FErrorMessage, QStringLiteral("Сервис iNaturalist временно недоступен. Подождите "
                                           "несколько минут и выберите «%1» ещё раз.")
                                .arg(ExcludeMySpeciesText));
    QCOMPARE(Status(), status);
    QCOMPARE(ReadBytes(FExclusionsPath), Utf8Bom(QStringLiteral("большая синица\r\nЯсень\r\n")));
}

void TExcludeMySpeciesTest::PreviewCancelledChangesNothing() {
    const QByteArray before = ReadBytes(FExclusionsPath);
    Open();
    WhenModal<TMyObservationsForm>([](TMyObservationsForm* Form) {
        Form->findChild<QLineEdit*>("UserLoginEdit")->setText(QStringLiteral("ivan"));
        QTest::mouseClick(Form->findChild<QPushButton*>("ExcludeButton"), Qt::LeftButton);
    });
    TPreviewSeen preview;
    WhenPreviewed(false, &preview);
    Choose("ExcludedSpeciesList", ExcludeMySpeciesText);
    QCOMPARE(preview.Names, QStringList({"Anas platyrhynchos"}));
    QCOMPARE(ReadBytes(FExclusionsPath), before);
    QVERIFY(!QFile::exists(SettingsPath()));
    QCOMPARE(Status(), QStringLiteral("Выберите дату и нажмите «Загрузить»."));
    QCOMPARE(Rows(Find<QAbstractItemView>("ExcludedSpeciesList")),
             QStringList({"большая синица", "Ясень"}));
}

void TExcludeMySpeciesTest::UndoRestoresTheFileExactly_data() {
    QTest::addColumn<QByteArray>("Before"); // empty: no file
    QTest::addColumn<bool>("ByKey");
    // Written by hand: the system code page without a mark, LF, unsorted. The import rewrites
    // it; the undo gives it back.
    const QByteArray handWritten = SystemBytes(QStringLiteral("Ясень\nбольшая синица\n"));
    QTest::newRow("hand-written file, Ctrl+Z") << handWritten << true;
    QTest::newRow("hand-written file, the link") << handWritten << false;
    QTest::newRow("no file before") << QByteArray() << true;
}

void TExcludeMySpeciesTest::UndoRestoresTheFileExactly() {
    QFETCH(QByteArray, Before);
    QFETCH(bool, ByKey);
    QFile::remove(FExclusionsPath);
    if (!Before.isEmpty())
        QVERIFY(WriteBytes(FExclusionsPath, Before));
    Open();
    Load();
    const QStringList species = Rows(Find<QAbstractItemView>("SpeciesList"));
    const QStringList excluded = Rows(Find<QAbstractItemView>("ExcludedSpeciesList"));

    WhenAsked(QStringLiteral("ivan"), false);
    Choose("SpeciesList", ExcludeMySpeciesText);
    const QByteArray imported = ReadBytes(FExclusionsPath);
    QCOMPARE(imported,
             Utf8Bom(Before.isEmpty()
                         ? PlatformOrderLines({"Большая синица", "Anas platyrhynchos"}, "\r\n")
                         : PlatformOrderLines({"большая синица", "Ясень", "Anas platyrhynchos"},
                                              "\r\n")));
    QVERIFY(Status().endsWith(UndoLink));

    if (ByKey) {
        // In a list (a date field keeps Ctrl+Z for its own text), the window active again
        // after the dialogs.
        FWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
        Find<QAbstractItemView>("SpeciesList")->setFocus();
        QTest::keyClick(FWindow->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    } else {
        auto* status = Find<QLabel>("StatusLabel");
        // The link's activation, as a click on it gives it.
        QMetaObject::invokeMethod(status, "linkActivated", Q_ARG(QString, "undo"));
    }
    QCOMPARE(QFile::exists(FExclusionsPath), !Before.isEmpty());
    QCOMPARE(ReadBytes(FExclusionsPath), Before);
    QCOMPARE(Rows(Find<QAbstractItemView>("SpeciesList")), species);
    QCOMPARE(Rows(Find<QAbstractItemView>("ExcludedSpeciesList")), excluded);
    QCOMPARE(Status(), QStringLiteral("Импорт отменён: исключения снова такие, как были."));

    // Once taken back, Ctrl+Z does nothing more; nor after a Ctrl-click following an import.
    QTest::keyClick(FWindow->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(ReadBytes(FExclusionsPath), Before);
    WhenAsked(QStringLiteral("ivan"), false);
    Choose("SpeciesList", ExcludeMySpeciesText);
    auto* list = Find<QAbstractItemView>("SpeciesList");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualRect(list->model()->index(0, 0)).center());
    const QByteArray afterClick = ReadBytes(FExclusionsPath);
    QTest::keyClick(FWindow->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(ReadBytes(FExclusionsPath), afterClick);
}

void TExcludeMySpeciesTest::UnwritableSettingsRefusedBeforeTheDownload() {
    // A file stands where the settings folder should be: the new login could not be kept.
    QVERIFY(WriteBytes(FFolder->filePath(QStringLiteral("config")), "x"));
    FSettingsPath = FFolder->filePath(QStringLiteral("config/Quorvale.ini"));
    const QByteArray exclusions = ReadBytes(FExclusionsPath);
    Open();
    WhenAsked(QStringLiteral("ivan"), false, false);
    CloseNextErrorBox(FErrorMessage);
    Choose("ExcludedSpeciesList", ExcludeMySpeciesText);
    QVERIFY2(FErrorMessage.startsWith(QStringLiteral("Не удалось записать файл %1: ")
                                          .arg(QDir::toNativeSeparators(SettingsPath()))),
             qPrintable(FErrorMessage));
    QVERIFY(FServer->Requests().isEmpty());
    QCOMPARE(ReadBytes(FExclusionsPath), exclusions);
    QCOMPARE(ReadBytes(FFolder->filePath(QStringLiteral("config"))), QByteArray("x"));
}

void TExcludeMySpeciesTest::DamagedExclusionsRefusedBeforeTheDownload() {
    // Its mark says UTF-8, but one name is in Windows-1251: a rewrite would lose it.
    const QByteArray damaged = Utf8Bom(QStringLiteral("Ясень\r\n")) + "\xC1\xE5\xF0\r\n";
    QVERIFY(WriteBytes(FExclusionsPath, damaged));
    Open();
    WhenAsked(QStringLiteral("ivan"), false, false);
    CloseNextErrorBox(FErrorMessage);
    Choose("ExcludedSpeciesList", ExcludeMySpeciesText);
    QVERIFY2(FErrorMessage.startsWith(QStringLiteral("Файл ")), qPrintable(FErrorMessage));
    QVERIFY(FServer->Requests().isEmpty());
    QCOMPARE(ReadBytes(FExclusionsPath), damaged);
    QVERIFY(!QFile::exists(SettingsPath()));
}

void TExcludeMySpeciesTest::ResultWindowSaysWhereTheListWasCut() {
    // More taxa than the service pages through: page 21 is refused, the 10,000 read are kept.
    FServer->SetObservations(TFakeINatServer::ManyTaxa(QStringLiteral("ivan"), 10200));
    FServer->Script(21, TFakeReply::Status(403, "Forbidden"));
    FUnpaced = true;
    Open();
    WhenAsked(QStringLiteral("ivan"), true);
    Choose("ExcludedSpeciesList", ExcludeMySpeciesText);
    QCOMPARE(Status(), QStringLiteral("Добавлено исключений: 10000. Импортированы первые 10000 "
                                      "видов: iNaturalist отдаёт не больше.") +
                           UndoLink);
    QCOMPARE(ReadTextLines(FExclusionsPath).size(), 10002);
}

void TExcludeMySpeciesTest::ReadOnlyProgramFolderKeepsItsList() {
    // The program's folder takes no writing and holds the old list; the data folder has none.
    const QString oldList = FFolder->filePath(QStringLiteral("program/ignore.txt"));
    QVERIFY(QDir().mkpath(FFolder->filePath(QStringLiteral("program"))));
    const QByteArray old = ReadBytes(FExclusionsPath);
    QVERIFY(QFile::rename(FExclusionsPath, oldList));
    FExclusionsPath = FFolder->filePath(QStringLiteral("data/Quorvale/ignore.txt"));
    FProgramFolderExclusionsPath = oldList;
    Open();
    Load();
    QCOMPARE(Rows(Find<QAbstractItemView>("ExcludedSpeciesList")),
             QStringList({"большая синица", Line, "Ясень"}));
    QVERIFY(!QFile::exists(FExclusionsPath));

    // The first save carries the list over; the old file stays as it was.
    auto* list = Find<QAbstractItemView>("SpeciesList");
    const QString first = list->model()->index(0, 0).data().toString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualRect(list->model()->index(0, 0)).center());
    QCOMPARE(ReadBytes(oldList), old);
    const QStringList carried = ReadTextLines(FExclusionsPath);
    QCOMPARE(carried.size(), 3);
    QVERIFY(carried.contains(QStringLiteral("большая синица")) &&
            carried.contains(QStringLiteral("Ясень")) && carried.contains(first));

    // Next start: the data folder's list, with the change.
    FWindow.reset();
    Open();
    QCOMPARE(RowCount(Find<QAbstractItemView>("ExcludedSpeciesList")), 3);
}

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    TExcludeMySpeciesTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "ExcludeMySpeciesTest.moc"
