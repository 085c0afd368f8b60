// The main window's layout under the offscreen platform with two screens side by side: the
// specified places of its controls, their growth with the window, and its size and place kept
// across starts.
#include "FakeINatServer.h"
#include "IniFile.h"
#include "UFMain.h"
#include "WindowGeometry.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace WindowTestSupport;

namespace {

const QRect PrimaryScreen(0, 0, 1600, 1000);
const QRect SecondScreen(1600, 0, 1280, 1024);

} // namespace

class TMainWindowLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void ControlsAt800By630_data();
    void ControlsAt800By630();
    void ListsTakeTheGrowth();
    void MinimumFitsA1366By768ScreenAt125Percent();
    void EmptyTableFitsItsWidth();
    void SizeAndPlaceAreRemembered_data();
    void SizeAndPlaceAreRemembered();
    void DamagedSavedStateIsIgnored();

    // The rules without a window.
    void InitialClientSizeFitsTheScreen_data();
    void InitialClientSizeFitsTheScreen();
    void OnSomeScreen_data();
    void OnSomeScreen();

private:
    void Open();
    /// Closes the window as the user does, which saves its geometry, and forgets it.
    void Close();
    template <class T> T* Find(const char* Name) const { return Child<T>(*FWindow, Name); }
    /// Name's rectangle in the window's client area.
    QRect Place(const char* Name) const;
    QString SettingsPath() const { return FFolder->filePath(QStringLiteral("Quorvale.ini")); }

    std::unique_ptr<QTemporaryDir> FFolder;
    std::unique_ptr<TFakeINatServer> FServer;
    std::unique_ptr<TFiNat> FWindow;
};

void TMainWindowLayoutTest::init() {
    FFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(FFolder->isValid());
    FServer = std::make_unique<TFakeINatServer>();
}

void TMainWindowLayoutTest::cleanup() {
    FWindow.reset();
    FServer.reset();
    FFolder.reset();
}

void TMainWindowLayoutTest::Open() {
    TFiNatEnvironment environment;
    environment.INat.ApiUrl = FServer->ApiUrl();
    environment.SettingsPath = SettingsPath();
    environment.ExclusionsPath = FFolder->filePath(QStringLiteral("ignore.txt"));
    FWindow = std::make_unique<TFiNat>(environment);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
}

void TMainWindowLayoutTest::Close() {
    QVERIFY(FWindow->close());
    FWindow.reset();
}

QRect TMainWindowLayoutTest::Place(const char* Name) const {
    const auto* widget = Find<QWidget>(Name);
    return {widget->mapTo(FWindow.get(), QPoint(0, 0)), widget->size()};
}

void TMainWindowLayoutTest::ControlsAt800By630_data() {
    QTest::addColumn<QRect>("place");
    QTest::newRow("TitleLabel") << QRect(24, 16, 575, 32);
    QTest::newRow("StartDateLabel") << QRect(24, 62, 174, 22);
    QTest::newRow("ReferenceDateLabel") << QRect(200, 62, 174, 22);
    QTest::newRow("StartDatePicker") << QRect(24, 84, 150, 32);
    QTest::newRow("ReferenceDatePicker") << QRect(200, 84, 150, 32);
    QTest::newRow("OneDayButton") << QRect(378, 84, 70, 32);
    QTest::newRow("ThreeDaysButton") << QRect(454, 84, 70, 32);
    QTest::newRow("OneWeekButton") << QRect(530, 84, 78, 32);
    QTest::newRow("SettingsButton") << QRect(24, 128, 142, 32);
    QTest::newRow("AreaSettingsButton") << QRect(174, 128, 124, 32);
    QTest::newRow("SelectedAreaLabel") << QRect(310, 128, 290, 32);
    QTest::newRow("RequestButton") << QRect(616, 84, 160, 79);
    QTest::newRow("BoundaryCredit") << QRect(610, 589, 166, 22);
    QTest::newRow("StatusLabel") << QRect(24, 168, 752, 22);
    QTest::newRow("RequestProgress") << QRect(24, 193, 752, 6);
    QTest::newRow("SpeciesLabel") << QRect(24, 213, 364, 22);
    QTest::newRow("SpeciesHintLabel") << QRect(24, 240, 364, 22);
    QTest::newRow("ExcludeHintLabel") << QRect(24, 262, 364, 22);
    QTest::newRow("ExcludedSpeciesLabel") << QRect(412, 213, 364, 22);
    QTest::newRow("RestoreHintLabel") << QRect(412, 240, 364, 22);
    QTest::newRow("ExcludedOpenHintLabel") << QRect(412, 262, 364, 22);
    // The find field stands where the list began; the species table takes the rest.
    QTest::newRow("SpeciesSearchEdit") << QRect(24, 287, 364, 22);
    QTest::newRow("SpeciesList") << QRect(24, 312, 364, 261);
    QTest::newRow("ExcludedSpeciesList") << QRect(412, 287, 364, 286);
    QTest::newRow("AuthorLabel") << QRect(24, 589, 130, 22);
    QTest::newRow("AuthorWebsiteLink") << QRect(160, 589, 85, 22);
    QTest::newRow("AuthorEmailLink") << QRect(253, 589, 150, 22);
    // Not in the original layout: the line of what the lists show, over the progress bar's
    // rows (the bar replaces it during a download).
    QTest::newRow("ShownSelectionLabel") << QRect(24, 190, 752, 23);
}

void TMainWindowLayoutTest::ControlsAt800By630() {
    QFETCH(QRect, place);
    Open();
    QCOMPARE(FWindow->size(), QSize(800, 630));
    QCOMPARE(Place(QTest::currentDataTag()), place);
}

void TMainWindowLayoutTest::ListsTakeTheGrowth() {
    Open();
    FWindow->resize(1200, 900);
    QTRY_COMPARE(FWindow->size(), QSize(1200, 900));
    // 400 wider and 270 taller: each list takes half the width and all the height.
    QCOMPARE(Place("SpeciesList"), QRect(24, 312, 564, 531));
    QCOMPARE(Place("ExcludedSpeciesList"), QRect(612, 287, 564, 556));
    QCOMPARE(Place("ExcludedSpeciesLabel"), QRect(612, 213, 564, 22));
    QCOMPARE(Place("ExcludedOpenHintLabel"), QRect(612, 262, 564, 22));
    // The rest keeps its size: the load button stays at the right, the credits at the foot.
    QCOMPARE(Place("RequestButton"), QRect(1016, 84, 160, 79));
    QCOMPARE(Place("BoundaryCredit"), QRect(1010, 859, 166, 22));
    QCOMPARE(Place("AuthorEmailLink"), QRect(253, 859, 150, 22));
    QCOMPARE(Place("RequestProgress"), QRect(24, 193, 1152, 6));
    QCOMPARE(Place("OneWeekButton"), QRect(530, 84, 78, 32));
    // The territory's name has room to the load button.
    QCOMPARE(Place("SelectedAreaLabel"), QRect(310, 128, 690, 32));
    QCOMPARE(Place("TitleLabel"), QRect(24, 16, 575, 32));

    // Full screen: the same, larger.
    FWindow->showFullScreen();
    QTRY_COMPARE(FWindow->size(), PrimaryScreen.size());
    QCOMPARE(Place("BoundaryCredit").bottomRight(), QPoint(1600 - 25, 1000 - 20));
}

void TMainWindowLayoutTest::EmptyTableFitsItsWidth() {
    // Before any load the species table is laid out as for a short list: nothing runs past its
    // right edge, at the first size and in a larger window, and the names' column is the widest.
    Open();
    const auto* table = Find<QTreeView>("SpeciesList");
    const QHeaderView* header = table->header();
    for (const QSize size : {QSize(800, 630), QSize(1200, 900)}) {
        FWindow->resize(size);
        QTRY_COMPARE(FWindow->size(), size);
        QTRY_COMPARE(header->length(), table->viewport()->width());
        QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
#ifdef Q_OS_WIN
        // Qt's offscreen platform on Windows has no fonts (it reads Qt's own folder): no text
        // has a width there.
        if (QFontDatabase::families().isEmpty())
            continue;
#endif
        for (int column = 1; column < header->count(); ++column)
            QVERIFY2(header->sectionSize(column) < header->sectionSize(0),
                     qPrintable(QString::number(column)));
    }
}

void TMainWindowLayoutTest::MinimumFitsA1366By768ScreenAt125Percent() {
    Open();
    // 1366 × 768 at 125 % is 1093 × 614 logical pixels, less a task bar of 40.
    const QSize room = QSize(1093, 614 - 40);
    QVERIFY(FWindow->minimumSize().grownBy(QMargins(8, 32, 8, 8)).boundedTo(room) ==
            FWindow->minimumSize().grownBy(QMargins(8, 32, 8, 8)));
    FWindow->resize(300, 200);
    QTRY_COMPARE(FWindow->size(), FWindow->minimumSize());
    // Every control keeps its size; only the lists gave up height, and they still show rows.
    QCOMPARE(Place("RequestButton"), QRect(616, 84, 160, 79));
    QCOMPARE(Place("SpeciesList").topLeft(), QPoint(24, 312));
    QVERIFY(Place("SpeciesList").height() >= 5 * 17);
    QCOMPARE(Place("BoundaryCredit").bottom() + 1, FWindow->height() - 19);
    QCOMPARE(Place("SpeciesList").bottom() + 1, FWindow->height() - 57);
}

void TMainWindowLayoutTest::SizeAndPlaceAreRemembered_data() {
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<bool>("kept");
    QTest::newRow("on the primary screen") << QPoint(100, 50) << true;
    QTest::newRow("on the second screen") << QPoint(1700, 120) << true;
    QTest::newRow("partly on a screen") << QPoint(-300, 200) << true;
    QTest::newRow("off every screen") << QPoint(5000, 3000) << false;
}

void TMainWindowLayoutTest::SizeAndPlaceAreRemembered() {
    QFETCH(QPoint, place);
    QFETCH(bool, kept);

    Open();
    const QPoint centred = FWindow->pos();
    QVERIFY(PrimaryScreen.contains(FWindow->frameGeometry()));
    FWindow->resize(1000, 700);
    FWindow->move(place);
    QTRY_COMPARE(FWindow->pos(), place);
    Close();

    QVERIFY(!TIniFile(SettingsPath())
                 .ReadString(QStringLiteral("Window"), QStringLiteral("Geometry"), QString())
                 .isEmpty());

    Open();
    QCOMPARE(FWindow->size(), QSize(1000, 700));
    // Off every screen, the window opens where it opens when nothing is saved, centred.
    const QPoint expected = kept ? place : centred - QPoint((1000 - 800) / 2, (700 - 630) / 2);
    // Qt may nudge a window partly off the screens by its frame, to keep an edge to grab.
    QVERIFY2((FWindow->pos() - expected).manhattanLength() <= 4,
             qPrintable(QStringLiteral("%1, %2").arg(FWindow->x()).arg(FWindow->y())));

    // Closed as it opened, it writes only a place other than the one saved.
    const bool moved = FWindow->pos() != place;
    QVERIFY(QFile::remove(SettingsPath()));
    Close();
    QCOMPARE(QFile::exists(SettingsPath()), moved);
}

void TMainWindowLayoutTest::DamagedSavedStateIsIgnored() {
    {
        QFile file(SettingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Window]\r\nGeometry=AdnQyw==not a state\r\n");
    }
    Open();
    QCOMPARE(FWindow->size(), QSize(800, 630));
    QVERIFY(PrimaryScreen.contains(FWindow->frameGeometry()));
}

void TMainWindowLayoutTest::InitialClientSizeFitsTheScreen_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    const QSize preferred(800, 630);
    QTest::newRow("room to spare") << QRect(0, 0, 1920, 1040) << preferred;
    QTest::newRow("exactly room") << QRect(0, 0, 816, 670) << preferred;
    QTest::newRow("a pixel short in height") << QRect(0, 0, 816, 669) << QSize(800, 629);
    // 1366 × 768 at 125 %, 1600 × 1000 and 1920 × 1080 at 175 %, task bars below.
    QTest::newRow("1366x768 at 125 %") << QRect(0, 0, 1093, 574) << QSize(800, 534);
    QTest::newRow("1600x1000 at 175 %") << QRect(0, 0, 914, 548) << QSize(800, 508);
    QTest::newRow("1920x1080 at 175 %") << QRect(0, 0, 1097, 590) << QSize(800, 550);
    QTest::newRow("smaller than the minimum") << QRect(0, 0, 640, 400) << QSize(800, 480);
    QTest::newRow("offset screen") << QRect(1600, 200, 1280, 500) << QSize(800, 480);
}

void TMainWindowLayoutTest::InitialClientSizeFitsTheScreen() {
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    QCOMPARE(InitialClientSize(QSize(800, 630), QSize(800, 480), available, QMargins(8, 32, 8, 8)),
             size);
}

void TMainWindowLayoutTest::OnSomeScreen_data() {
    QTest::addColumn<QRect>("window");
    QTest::addColumn<bool>("onScreen");
    QTest::newRow("inside the first") << QRect(100, 100, 800, 600) << true;
    QTest::newRow("across both") << QRect(1500, 100, 800, 600) << true;
    QTest::newRow("one pixel on the second") << QRect(2879, 1023, 800, 600) << true;
    QTest::newRow("below the first, beside the second") << QRect(0, 1000, 800, 600) << false;
    QTest::newRow("left of everything") << QRect(-900, 0, 900, 600) << false;
    QTest::newRow("far away") << QRect(5000, 3000, 800, 600) << false;
}

void TMainWindowLayoutTest::OnSomeScreen() {
    QFETCH(QRect, window);
    QFETCH(bool, onScreen);
    QCOMPARE(IsOnSomeScreen(window, {PrimaryScreen, SecondScreen}), onScreen);
}

int main(int argc, char* argv[]) {
    const TOffscreenScreens screens({PrimaryScreen, SecondScreen});
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    TMainWindowLayoutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowLayoutTest.moc"
