// The install tree: `cmake --install` of this build into a temporary prefix holds the program,
// its menu entry, its software-centre entry and its icons, and nothing else (no catalogue tool,
// no test, no benchmark); the entries pass desktop-file-validate and appstreamcli.
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Each private slot is one test; the _data slots supply the rows for the slot of the same name.
class TInstallTreeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void HoldsExactlyTheExpectedFiles();
    void ProgramIsExecutable();
    void IconsHaveTheirFolderSize_data();
    void IconsHaveTheirFolderSize();
    void MenuEntryNamesTheInstalledIcon();
    void Validators_data();
    void Validators();

private:
    // The prefix the build is installed into, removed with the test object; all slots read from
    // it.
    QTemporaryDir FPrefix;
};

namespace {

// Names every installed entry and icon file.
const QString AppId = QStringLiteral("org.quorvale.Quorvale");
// Each size has its own hicolor folder; the folder name and the pixel size must agree.
const QList<int> IconSizes = {16, 24, 32, 48, 64, 128, 256};

// Runs a program and returns its combined output, with the exit code in *ExitCode, or -1 on
// timeout, crash or failure to start.
QString Run(const QString& Program, const QStringList& Arguments, int* ExitCode) {
    QProcess process;
    // Merged, so a failure message shows stderr as well.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(Program, Arguments);
    // Waits up to two minutes; this also returns false at once when the program never started, and
    // the error string then says why.
    if (!process.waitForFinished(120000)) {
        *ExitCode = -1;
        return process.errorString();
    }
    *ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

} // namespace

// Runs once before every other slot; if the install fails, QtTest runs none of them.
void TInstallTreeTest::initTestCase() {
    QVERIFY(FPrefix.isValid());
    int exitCode = 0;
    const QString output = Run(QStringLiteral(QUORVALE_CMAKE_COMMAND),
                               {QStringLiteral("--install"), QStringLiteral(QUORVALE_BUILD_DIR),
                                QStringLiteral("--prefix"), FPrefix.path()},
                               &exitCode);
    // Shows the install's output when it fails.
    QVERIFY2(exitCode == 0, qPrintable(output));
}

// Any file beyond the list, such as a test or tool binary, makes the compare fail.
void TInstallTreeTest::HoldsExactlyTheExpectedFiles() {
    QStringList expected = {
        QStringLiteral("bin/quorvale"),
        QStringLiteral("share/applications/%1.desktop").arg(AppId),
        QStringLiteral("share/metainfo/%1.metainfo.xml").arg(AppId),
        QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(AppId),
    };
    for (int size : IconSizes)
        expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId);
    expected.sort();

    QStringList installed;
    const QDir prefix(FPrefix.path());
    // Recursive, and it includes hidden and system files; folders are not listed, so an empty
    // folder goes unnoticed.
    QDirIterator files(FPrefix.path(), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        installed << prefix.relativeFilePath(files.next());
    // Both lists are sorted, so the iteration order does not matter.
    installed.sort();
    QCOMPARE(installed, expected);
}

void TInstallTreeTest::ProgramIsExecutable() {
    const QFileInfo program(FPrefix.filePath(QStringLiteral("bin/quorvale")));
    QVERIFY(program.isExecutable());
}

void TInstallTreeTest::IconsHaveTheirFolderSize_data() {
    QTest::addColumn<int>("Size");
    for (int size : IconSizes)
        QTest::addRow("%dx%d", size, size) << size;
}

void TInstallTreeTest::IconsHaveTheirFolderSize() {
    QFETCH(int, Size);
    const QImage icon(FPrefix.filePath(
        QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(Size).arg(AppId)));
    // A null image means the file is missing or not a readable image.
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.size(), QSize(Size, Size));
    // The icon must carry transparency.
    QVERIFY(icon.hasAlphaChannel());
}

void TInstallTreeTest::MenuEntryNamesTheInstalledIcon() {
    QFile entry(FPrefix.filePath(QStringLiteral("share/applications/%1.desktop").arg(AppId)));
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    // Lines must match exactly, so spaces around "=" or a trailing blank would fail.
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
    QVERIFY(lines.contains(QStringLiteral("Icon=") + AppId));
    // The launcher calls the installed program by its bare name.
    QVERIFY(lines.contains(QStringLiteral("Exec=quorvale")));
}

void TInstallTreeTest::Validators_data() {
    QTest::addColumn<QString>("Validator");
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<QString>("File");
    QTest::newRow("desktop entry") << "desktop-file-validate" << QStringList()
                                   << QStringLiteral("share/applications/%1.desktop").arg(AppId);
    // appstreamcli is told not to use the network, so validation works offline.
    QTest::newRow("metainfo") << "appstreamcli"
                              << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net")}
                              << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(AppId);
}

void TInstallTreeTest::Validators() {
    QFETCH(QString, Validator);
    QFETCH(QStringList, Arguments);
    QFETCH(QString, File);
    // Searches PATH; a missing validator skips the row instead of failing it.
    const QString program = QStandardPaths::findExecutable(Validator);
    if (program.isEmpty())
        QSKIP(
            qPrintable(Validator +
                       QStringLiteral(" is not installed (scripts/quorvale.sh test installs it)")));
    int exitCode = 0;
    // Appends the installed file's path to this row's copy of the arguments, as the last argument.
    const QString output = Run(program, Arguments << FPrefix.filePath(File), &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(output));
}

QTEST_GUILESS_MAIN(TInstallTreeTest)
#include "InstallTreeTest.moc"
