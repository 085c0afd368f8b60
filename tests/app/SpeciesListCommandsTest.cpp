// The lists' commands without a window: the clipboard text of a list and the merging of
// imported names into the exclusions.
#include "SpeciesListCommands.h"
#include "CollationTestSupport.h"

#include "TextFiles.h"

#include <QTemporaryDir>
#include <QtTest>

using CollationTestSupport::PlatformOrder;

namespace {

const QLocale Russian(QLocale::Russian, QLocale::Russia);

} // namespace

// Each slot with a _data twin runs once per row added there, and QFETCH reads that row's columns
// by their names.
class TSpeciesListCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void ClipboardText_data();
    void ClipboardText();
    void AddExclusions_data();
    void AddExclusions();
    void NewExclusionsAsTheyWouldBeStored();
    void StatusAfterImport_data();
    void StatusAfterImport();
    void SnapshotRestoresTheFileExactly_data();
    void SnapshotRestoresTheFileExactly();
    void ImportAndItsUndo();
};

// A separator of -1 means no row is left out. Every kept row ends with "\n", the last one too, so
// an empty list gives an empty string and the rows "" and " " give "\n \n".
void TSpeciesListCommandsTest::ClipboardText_data() {
    QTest::addColumn<QStringList>("Rows");
    QTest::addColumn<int>("Separator");
    QTest::addColumn<QString>("Expected");
    QTest::newRow("empty list") << QStringList() << -1 << QString();
    QTest::newRow("species list") << QStringList({"Большая синица", "Anas platyrhynchos"}) << -1
                                  << "Большая синица\nAnas platyrhynchos\n";
    // Separator 1 drops the row at index 1 by its position. The next row carries the same text at
    // index 0 with -1 and stays, so the row is chosen by index and not by its text.
    QTest::newRow("separator left out")
        << QStringList({"Большая синица", "--------------------", "Серая ворона"}) << 1
        << "Большая синица\nСерая ворона\n";
    // A species spelled like the separator is still a species when it is not the separator row.
    QTest::newRow("separator text elsewhere")
        << QStringList({"--------------------", "Серая ворона"}) << -1
        << "--------------------\nСерая ворона\n";
    QTest::newRow("empty and blank rows kept") << QStringList({"", " "}) << -1 << "\n \n";
}

void TSpeciesListCommandsTest::ClipboardText() {
    QFETCH(QStringList, Rows);
    QFETCH(int, Separator);
    QFETCH(QString, Expected);
    QCOMPARE(ListClipboardText(Rows, Separator), Expected);
}

// Before seeds the list, Names are imported, Added is how many of them were new, and After is the
// list's entries afterwards. PlatformOrder is used where Cyrillic and Latin meet, because their
// order depends on the platform's collation.
void TSpeciesListCommandsTest::AddExclusions_data() {
    QTest::addColumn<QStringList>("Before");
    QTest::addColumn<QStringList>("Names");
    QTest::addColumn<int>("Added");
    QTest::addColumn<QStringList>("After");
    QTest::newRow("into nothing") << QStringList()
                                  << QStringList({"Серая ворона", "Anas platyrhynchos"}) << 2
                                  << PlatformOrder({"Серая ворона", "Anas platyrhynchos"});
    // The first two names match entries in another letter case, so only "Полевой воробей" is new
    // (Added 1). The entries keep their stored spelling: "anas platyrhynchos" stays lower case.
    QTest::newRow("present in other letter case")
        << QStringList({"Большая синица", "anas platyrhynchos"})
        << QStringList({"БОЛЬШАЯ СИНИЦА", "Anas Platyrhynchos", "Полевой воробей"}) << 1
        << PlatformOrder({"Большая синица", "Полевой воробей", "anas platyrhynchos"});
    // Repeats inside one import count once, whatever their case, and the first spelling is the one
    // stored.
    QTest::newRow("repeats among the names")
        << QStringList() << QStringList({"Сизый голубь", "сизый голубь", "Сизый голубь"}) << 1
        << QStringList({"Сизый голубь"});
    // An empty imported name adds nothing (Added 0). Add itself does take an empty name: the
    // excluded-rows tests seed one through it.
    QTest::newRow("empty name") << QStringList({"Серая ворона"}) << QStringList({""}) << 0
                                << QStringList({"Серая ворона"});
}

// The list is seeded through Add one name at a time, then the global AddExclusions merges Names
// into it and returns how many entries it created.
void TSpeciesListCommandsTest::AddExclusions() {
    QFETCH(QStringList, Before);
    QFETCH(QStringList, Names);
    QFETCH(int, Added);
    QFETCH(QStringList, After);
    TExcludedSpecies excluded(Russian);
    for (const QString& name : Before)
        excluded.Add(name);
    // The :: is needed, because inside this member an unqualified AddExclusions would name the
    // slot itself.
    QCOMPARE(::AddExclusions(excluded, Names), Added);
    QCOMPARE(excluded.Entries(), After);
}

// NewExclusions works out the import's additions without touching the list. "большая синица"
// matches an entry in another case. "Серая\nворона" turns into "Серая ворона", with the line break
// as a space, so the later "Серая ворона" is a repeat of it. The empty name is dropped.
void TSpeciesListCommandsTest::NewExclusionsAsTheyWouldBeStored() {
    TExcludedSpecies excluded(Russian);
    excluded.Add(QStringLiteral("Большая синица"));
    const QStringList names = {"большая синица", "Серая\nворона", "Серая ворона", "", "Ясень"};
    QCOMPARE(NewExclusions(excluded, names), QStringList({"Серая ворона", "Ясень"}));
    // The list itself is left as it was.
    QCOMPARE(excluded.Entries(), QStringList({"Большая синица"}));
}

// The status text is built from the added count and three fields of the service's answer: the
// received count, the truncation flag and the count of overlong names.
void TSpeciesListCommandsTest::StatusAfterImport_data() {
    QTest::addColumn<int>("Added");
    QTest::addColumn<bool>("Truncated");
    QTest::addColumn<int>("Overlong");
    QTest::addColumn<QString>("Expected");
    QTest::newRow("plain") << 3 << false << 0 << "Добавлено исключений: 3.";
    // The number in the truncation sentence comes from species.Received, which is 10000 in every
    // row, not from Added (120).
    QTest::newRow("cut at the window")
        << 120 << true << 0
        << "Добавлено исключений: 120. Импортированы первые 10000 видов: iNaturalist отдаёт не "
           "больше.";
    QTest::newRow("names too long") << 0 << false << 2
                                    << "Добавлено исключений: 0. Пропущено слишком длинных "
                                       "названий: 2.";
}

// Only the three fields the text reads are set; the rest of TUserSpecies keeps its defaults.
void TSpeciesListCommandsTest::StatusAfterImport() {
    QFETCH(int, Added);
    QFETCH(bool, Truncated);
    QFETCH(int, Overlong);
    QFETCH(QString, Expected);
    TUserSpecies species;
    species.Received = 10000;
    species.Truncated = Truncated;
    species.OverlongNames = Overlong;
    QCOMPARE(AddedExclusionsText(Added, species), Expected);
}

// The first row mixes LF, CR LF, a lone CR and a stray high byte, so only a byte-for-byte snapshot
// gives it back unchanged. The "no file" row checks that the snapshot records absence too.
void TSpeciesListCommandsTest::SnapshotRestoresTheFileExactly_data() {
    QTest::addColumn<bool>("Existed");
    QTest::addColumn<QByteArray>("Before");
    QTest::newRow("a hand-written file") << true << QByteArray("Ясень\nЕль\r\n\xC1\r");
    QTest::newRow("empty file") << true << QByteArray();
    QTest::newRow("no file") << false << QByteArray();
}

// The steps are: write Before, take the snapshot, overwrite the file with a different line,
// restore, then check.
void TSpeciesListCommandsTest::SnapshotRestoresTheFileExactly() {
    QFETCH(bool, Existed);
    QFETCH(QByteArray, Before);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ignore.txt"));
    if (Existed) {
        QFile file(path);
        // The bytes go out through QFile unchanged, with no text encoding in between.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(Before) == Before.size());
    }
    const TFileSnapshot snapshot = TakeFileSnapshot(path);
    QCOMPARE(snapshot.Existed, Existed);
    WriteUtf8BomLines(path, {"Другое"});
    RestoreFileSnapshot(path, snapshot);
    // Where no file existed before, restoring must delete the file written in between.
    QCOMPARE(QFile::exists(path), Existed);
    QFile file(path);
    if (Existed) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), Before);
    }
    // Nothing else is left in the folder (no temporary file).
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), Existed ? 1 : 0);
}

// ApplyImport merges the names, rewrites the file and returns what UndoImport needs to put back
// both the list and the file.
void TSpeciesListCommandsTest::ImportAndItsUndo() {
    // A hand-written file without a mark, in an order of its own: the import rewrites it, the
    // undo puts its very bytes back.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ignore.txt"));
    // The file is plain LF lines with no mark; the import's rewrite changes its bytes, so the undo
    // can only pass by restoring them exactly.
    const QByteArray before = QByteArray("Parus major\nAnas platyrhynchos\n");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
    }
    TExcludedSpecies excluded(Russian);
    excluded.LoadFromFile(path);
    // The loaded entries are kept to compare with the list after the undo.
    const QStringList entries = excluded.Entries();

    // The count starts at -1, so a call that never sets it fails the check below.
    int added = -1;
    // "Parus major" is already present, so 2 of the 3 names are new and the count becomes 2 + 2 =
    // 4.
    const TImportUndo undo =
        ApplyImport(excluded, path, {"Parus major", "Серая ворона", "Ясень"}, added);
    QCOMPARE(added, 2);
    QCOMPARE(excluded.Count(), 4);
    // A leading UTF-8 byte-order mark shows that the import rewrote the file.
    QVERIFY(TakeFileSnapshot(path).Bytes.startsWith("\xEF\xBB\xBF"));

    UndoImport(excluded, path, undo);
    QCOMPARE(TakeFileSnapshot(path).Bytes, before);
    QCOMPARE(excluded.Entries(), entries);

    // Nothing new: the file is not written at all.
    const TImportUndo none = ApplyImport(excluded, path, {"parus major"}, added);
    QCOMPARE(added, 0);
    QCOMPARE(TakeFileSnapshot(path).Bytes, before);
    QCOMPARE(none.File.Bytes, before);
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TSpeciesListCommandsTest)
#include "SpeciesListCommandsTest.moc"
