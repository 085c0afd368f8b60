// Where the exclusions file lives: beside the executable when its folder takes a new file,
// otherwise in the user's data folder. The choice is tested with the folder's writability given,
// since the tests may run as root, for whom a read-only folder is writable all the same.
#include "ExclusionsLocation.h"
#include "UFMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

class TExclusionsLocationTest : public QObject {
    Q_OBJECT
private slots:
    void Location_data();
    void Location();
    void Probe_data();
    void Probe();
    void ProgramInItsBuildFolderKeepsTheFileBesideItself();
    void ReadOnlyProgramFolderKeepsItsList_data();
    void ReadOnlyProgramFolderKeepsItsList();
};

void TExclusionsLocationTest::Location_data() {
    QTest::addColumn<QString>("ExecutableFolder");
    QTest::addColumn<bool>("Writable");
    QTest::addColumn<QString>("UserDataFolder");
    QTest::addColumn<QString>("Expected");

    QTest::newRow("build folder") << "/home/anna/quorvale/build/app" << true
                                  << "/home/anna/.local/share"
                                  << "/home/anna/quorvale/build/app/ignore.txt";
    QTest::newRow("unpacked copy, Cyrillic and spaces")
        << "/home/anna/Программы/Quorvale 1.0" << true << "/home/anna/.local/share"
        << "/home/anna/Программы/Quorvale 1.0/ignore.txt";
    QTest::newRow("installed in /usr/bin") << "/usr/bin" << false << "/home/anna/.local/share"
                                           << "/home/anna/.local/share/Quorvale/ignore.txt";
    QTest::newRow("installed in Program Files")
        << "C:/Program Files/Quorvale" << false << "C:/Users/anna/AppData/Local"
        << "C:/Users/anna/AppData/Local/Quorvale/ignore.txt";
    QTest::newRow("portable copy on Windows")
        << "D:/Quorvale" << true << "C:/Users/anna/AppData/Local"
        << "D:/Quorvale/ignore.txt";
}

void TExclusionsLocationTest::Location() {
    QFETCH(QString, ExecutableFolder);
    QFETCH(bool, Writable);
    QFETCH(QString, UserDataFolder);
    QFETCH(QString, Expected);
    QCOMPARE(ExclusionsFileLocation(ExecutableFolder, Writable, UserDataFolder), Expected);
}

void TExclusionsLocationTest::Probe_data() {
    QTest::addColumn<QString>("Kind");
    QTest::addColumn<bool>("Expected");
    QTest::newRow("own folder") << "folder" << true;
    QTest::newRow("missing folder") << "missing" << false;
    QTest::newRow("a file, not a folder") << "file" << false;
    QTest::newRow("read-only folder") << "read-only" << false;
}

void TExclusionsLocationTest::Probe() {
    QFETCH(QString, Kind);
    QFETCH(bool, Expected);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString folder = work.filePath(QStringLiteral("папка с пробелами"));
    if (Kind != QLatin1String("missing"))
        QVERIFY(QDir().mkdir(folder));
    if (Kind == QLatin1String("file")) {
        QVERIFY(QDir().rmdir(folder));
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (Kind == QLatin1String("read-only")) {
#ifdef Q_OS_WIN
        QSKIP("a folder's read-only attribute does not stop Windows writing files into it; the "
              "choice itself is tested above");
#else
        if (geteuid() == 0)
            QSKIP("root writes into a read-only folder; the choice itself is tested above");
#endif
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }

    QCOMPARE(IsFolderWritable(folder), Expected);
    // The probe leaves nothing behind.
    if (Kind == QLatin1String("folder"))
        QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    if (Kind == QLatin1String("read-only"))
        QVERIFY(
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TExclusionsLocationTest::ProgramInItsBuildFolderKeepsTheFileBesideItself() {
    // A program run from its build folder keeps the file beside itself, as before.
    QCOMPARE(ExclusionsFilePath(),
             QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ignore.txt")));
}

void TExclusionsLocationTest::ReadOnlyProgramFolderKeepsItsList_data() {
    QTest::addColumn<bool>("InDataFolder");
    QTest::addColumn<bool>("BesideProgram");
    QTest::addColumn<QString>("Read"); // "data" or "program"
    QTest::newRow("only beside the program: read from there") << false << true << "program";
    QTest::newRow("both: the data folder's") << true << true << "data";
    QTest::newRow("only in the data folder") << true << false << "data";
    QTest::newRow("none: the data folder's, when it comes") << false << false << "data";
}

void TExclusionsLocationTest::ReadOnlyProgramFolderKeepsItsList() {
    // A copy moved under a read-only folder, or a package installed over a portable copy: its
    // list is read where it is until the first save carries it over to the data folder.
    QFETCH(bool, InDataFolder);
    QFETCH(bool, BesideProgram);
    QFETCH(QString, Read);
    QTemporaryDir work;
    const QString program = work.filePath(QStringLiteral("Program Files/Quorvale"));
    const QString data = work.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(program));
    const QString path = ExclusionsFileLocation(program, false, data);
    const QString old = ProgramFolderExclusionsFile(program);
    QCOMPARE(old, program + QStringLiteral("/ignore.txt"));
    if (InDataFolder) {
        QVERIFY(QDir().mkpath(data + QStringLiteral("/Quorvale")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (BesideProgram) {
        QFile file(old);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(ExclusionsFileToRead(path, old), Read == QLatin1String("data") ? path : old);
    // A writable program folder has no other place to read from.
    QCOMPARE(ExclusionsFileToRead(old, QString()), old);
}

QTEST_GUILESS_MAIN(TExclusionsLocationTest)
#include "ExclusionsLocationTest.moc"
