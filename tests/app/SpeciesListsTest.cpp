// The species lists and the exclusions without a window: which names become rows, where the
// separator goes, what the status line says, which taxa a row stands for.
#include "SpeciesLists.h"
#include "Errors.h"
#include "FileTestSupport.h"
#include "Observations.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace FileTestSupport;

// This registers TObservation with QMetaType, so it can sit in a QVariant the way QTest data
// columns hold their values.
Q_DECLARE_METATYPE(TObservation)

namespace {

// Every list is built with this locale, so case folding and the order of entries follow the
// Russian collation.
const QLocale Russian(QLocale::Russian, QLocale::Russia);

// Going through Add means repeats in another case collapse to their first spelling, and the
// entries come out sorted.
TExcludedSpecies Exclusions(const QStringList& Names) {
    TExcludedSpecies excluded(Russian);
    for (const QString& name : Names)
        excluded.Add(name);
    return excluded;
}

} // namespace

class TSpeciesListsTest : public QObject {
    Q_OBJECT
private slots:
    void ExclusionsKeepOneSortedEntryPerName();
    void ExclusionsFileRoundTrip();
    void NamesWithLineBreaksStayOneEntry_data();
    void NamesWithLineBreaksStayOneEntry();
    void EmptyExclusionsSaveAsByteOrderMarkAlone();
    void Windows1251ExclusionsKeepTheirNames();
    void DamagedExclusionsFileIsNeverOverwritten();
    void SpeciesRows_data();
    void SpeciesRows();
    void ExcludedRows_data();
    void ExcludedRows();
    void CountsText();
    void TaxonIds_data();
    void TaxonIds();
};

// Add returns false only for a name already present in any letter case. Entries sort with case
// ignored ("апельсин" before "Береза") and with е and ё apart. Contains and Remove ignore case
// too. The count is 5 adds − 1 repeat − 1 removal = 3.
void TSpeciesListsTest::ExclusionsKeepOneSortedEntryPerName() {
    TExcludedSpecies excluded(Russian);
    QVERIFY(excluded.Add(QStringLiteral("ясень")));
    QVERIFY(excluded.Add(QStringLiteral("Берёза")));
    QVERIFY(excluded.Add(QStringLiteral("апельсин")));
    QVERIFY(!excluded.Add(QStringLiteral("ЯСЕНЬ")));
    QVERIFY(excluded.Add(QStringLiteral("Береза"))); // е and ё are different letters
    QCOMPARE(excluded.Entries(), QStringList({QStringLiteral("апельсин"), QStringLiteral("Береза"),
                                              QStringLiteral("Берёза"), QStringLiteral("ясень")}));

    QVERIFY(excluded.Contains(QStringLiteral("БЕРЁЗА")));
    // "берёзы" differs only in its last letter and does not match: a name must match as a whole,
    // not by prefix.
    QVERIFY(!excluded.Contains(QStringLiteral("берёзы")));
    QVERIFY(excluded.Remove(QStringLiteral("ЯсЕнЬ")));
    QVERIFY(!excluded.Remove(QStringLiteral("ясень")));
    QCOMPARE(excluded.Count(), 3);
}

void TSpeciesListsTest::ExclusionsFileRoundTrip() {
    // A file edited by hand: no byte-order mark (so the system code page: UTF-8 on Linux, the
    // ANSI code page on Windows), mixed line ends, a repeat in other case, an empty line,
    // spaces kept.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("ignore.txt"));
    // SystemBytes encodes in the system code page, which is how a file without a mark is read
    // back.
    QVERIFY(WriteBytes(path, SystemBytes(QStringLiteral("Ясень\nберёза\r\nЯСЕНЬ\r\r\n Ель "))));

    // A lone CR, an LF and a CR LF each end one line, so "\r\r\n" leaves an empty line between
    // them. The empty line stays as an empty entry, sorted first. "ЯСЕНЬ" is a case repeat and is
    // dropped, keeping "Ясень". The blanks around " Ель " are kept.
    TExcludedSpecies excluded(Russian);
    excluded.LoadFromFile(path);
    QCOMPARE(excluded.Entries(), QStringList({QString(), QStringLiteral(" Ель "),
                                              QStringLiteral("берёза"), QStringLiteral("Ясень")}));

    // The saved form is the mark, then each entry in sorted order followed by CR LF. The empty
    // entry becomes a bare CR LF right after the mark.
    excluded.SaveToFile(path);
    QCOMPARE(ReadBytes(path), QByteArray("\xEF\xBB\xBF") +
                                  QStringLiteral("\r\n Ель \r\nберёза\r\nЯсень\r\n").toUtf8());

    // Loading the saved file gives the same entries, so saving and loading is a fixed point.
    TExcludedSpecies reloaded(Russian);
    reloaded.LoadFromFile(path);
    QCOMPARE(reloaded.Entries(), excluded.Entries());
}

// Each line-break character in the name becomes one space and nothing is trimmed. So CR LF at the
// end leaves two trailing spaces ("Ясень  ").
void TSpeciesListsTest::NamesWithLineBreaksStayOneEntry_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QString>("Entry");
    QTest::newRow("LF") << "Большая\nсиница"
                        << "Большая синица";
    QTest::newRow("CR") << "Parus\rmajor"
                        << "Parus major";
    QTest::newRow("CR LF at the end") << "Ясень\r\n"
                                      << "Ясень  ";
    QTest::newRow("line separator") << QStringLiteral("Серая") + QChar(0x2028) + "ворона"
                                    << "Серая ворона";
    QTest::newRow("paragraph separator") << QStringLiteral("Ель") + QChar(0x2029) << "Ель ";
}

void TSpeciesListsTest::NamesWithLineBreaksStayOneEntry() {
    // A name from the service or from the file: a line break in it would split it into two
    // entries, and two unrelated species would vanish at the next start.
    QFETCH(QString, Name);
    QFETCH(QString, Entry);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ignore.txt"));
    TExcludedSpecies excluded(Russian);
    // The name with a break and "Липа" make two entries, so the saved file must hold exactly two
    // CR LF.
    QVERIFY(excluded.Add(Name));
    QVERIFY(excluded.Add(QStringLiteral("Липа")));
    QVERIFY(excluded.Contains(Entry));
    excluded.SaveToFile(path);
    QCOMPARE(ReadBytes(path).count("\r\n"), 2);

    TExcludedSpecies reloaded(Russian);
    reloaded.LoadFromFile(path);
    QCOMPARE(reloaded.Entries(), excluded.Entries());
    // Saving again and loading again must still give the same entries, so the converted name stays
    // stable over repeated rounds.
    reloaded.SaveToFile(path);
    TExcludedSpecies again(Russian);
    again.LoadFromFile(path);
    QCOMPARE(again.Entries(), excluded.Entries());

    // The separators that a file's lines can hold read as spaces too.
    if (Name.contains(QChar(0x2028)) || Name.contains(QChar(0x2029))) {
        // The name is written after a byte-order mark and followed by one CR LF, so the separator
        // sits inside a single line.
        QVERIFY(WriteBytes(path, Utf8Bom(Name + QStringLiteral("\r\n"))));
        TExcludedSpecies fromFile(Russian);
        fromFile.LoadFromFile(path);
        QCOMPARE(fromFile.Entries(), QStringList{Entry});
    }
}

void TSpeciesListsTest::Windows1251ExclusionsKeepTheirNames() {
    // "Ясень", "Берёза" written by hand on a Russian Windows: read in its ANSI code page there,
    // taken for Windows-1251 where the code page is UTF-8; rewritten as UTF-8 either way.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ignore.txt"));
    QVERIFY(WriteBytes(path, QByteArray("\xDF\xF1\xE5\xED\xFC\r\n\xC1\xE5\xF0\xB8\xE7\xE0\r\n")));

    TExcludedSpecies excluded(Russian);
    excluded.LoadFromFile(path);
    // The names come back in collation order; the save below writes the mark and UTF-8, with "Ель"
    // placed between them.
    QCOMPARE(excluded.Entries(), QStringList({QStringLiteral("Берёза"), QStringLiteral("Ясень")}));
    excluded.Add(QStringLiteral("Ель"));
    excluded.SaveToFile(path);
    QCOMPARE(ReadBytes(path),
             QByteArray("\xEF\xBB\xBF") + QStringLiteral("Берёза\r\nЕль\r\nЯсень\r\n").toUtf8());
}

void TSpeciesListsTest::DamagedExclusionsFileIsNeverOverwritten() {
    // A byte-order mark says UTF-8, but one name is in Windows-1251: it reads as replacement
    // characters, and a rewrite would lose it for good.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ignore.txt"));
    const QByteArray old = QByteArray("\xEF\xBB\xBF") + QStringLiteral("Ясень\r\n").toUtf8() +
                           QByteArray("\xC1\xE5\xF0\xB8\xE7\xE0\r\n");
    QVERIFY(WriteBytes(path, old));

    TExcludedSpecies excluded(Russian);
    excluded.LoadFromFile(path);
    // The readable line still loads as usual.
    QVERIFY(excluded.Contains(QStringLiteral("Ясень")));
    excluded.Add(QStringLiteral("Ель"));
    // Saving back to the path that was read with losses throws a TError whose message starts with
    // "Файл ", and the file keeps its old bytes exactly.
    try {
        excluded.SaveToFile(path);
        QFAIL("no error");
    } catch (const TError& Error) {
        QVERIFY(Error.Message().startsWith(QStringLiteral("Файл ")));
    }
    QCOMPARE(ReadBytes(path), old);

    // Another file is written as usual.
    const QString other = folder.filePath(QStringLiteral("other.txt"));
    // The refusal is tied to the damaged file's own path; saving the same list to another path
    // succeeds.
    excluded.SaveToFile(other);
    QVERIFY(ReadBytes(other).startsWith("\xEF\xBB\xBF"));
}

// An empty list saves as the mark alone, and loading the mark alone gives no entries. Compare the
// round-trip test, where an empty line after the mark loads as one empty entry.
void TSpeciesListsTest::EmptyExclusionsSaveAsByteOrderMarkAlone() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ignore.txt"));
    TExcludedSpecies excluded(Russian);
    excluded.SaveToFile(path);
    QCOMPARE(ReadBytes(path), QByteArray("\xEF\xBB\xBF"));
    excluded.LoadFromFile(path);
    QCOMPARE(excluded.Count(), 0);
}

void TSpeciesListsTest::SpeciesRows_data() {
    QTest::addColumn<TObservationArray>("observations");
    QTest::addColumn<QStringList>("excluded");
    QTest::addColumn<QStringList>("rows");

    // As the rows below show, a row's display name is the Russian name when there is one,
    // otherwise the scientific name. The English name (fourth argument) never makes a row.
    const TObservation tit = NamedObservation(1, "Parus major", "Большая синица", "Great Tit");
    const TObservation titLower = NamedObservation(1, "Parus major", "большая Синица");
    const TObservation sparrow = NamedObservation(2, "Passer montanus", "Полевой воробей");
    const TObservation latinOnly = NamedObservation(3, "Anas platyrhynchos");
    const TObservation nameless = NamedObservation(0, "");
    const TObservation englishOnly = NamedObservation(4, "", "", "Mallard");

    QTest::newRow("nothing loaded") << TObservationArray{} << QStringList{} << QStringList{};
    // Spellings that differ only in case form one row, named by the first observation in array
    // order.
    QTest::newRow("first spelling wins") << TObservationArray{titLower, tit, titLower}
                                         << QStringList{} << QStringList{"большая Синица"};
    QTest::newRow("first spelling wins, other order")
        << TObservationArray{tit, titLower} << QStringList{} << QStringList{"Большая синица"};
    // The order of scripts is the platform's: ICU's Russian collation puts Cyrillic first,
    // Windows' (CompareStringEx) puts Latin first in every locale.
#ifdef Q_OS_WIN
    QTest::newRow("sorted ignoring case, Latin before Cyrillic")
        << TObservationArray{sparrow, latinOnly, titLower} << QStringList{}
        << QStringList{"Anas platyrhynchos", "большая Синица", "Полевой воробей"};
#else
    // Rows sort with case ignored, so "большая Синица" falls among the capitalised names.
    QTest::newRow("sorted ignoring case, Cyrillic before Latin")
        << TObservationArray{sparrow, latinOnly, titLower} << QStringList{}
        << QStringList{"большая Синица", "Полевой воробей", "Anas platyrhynchos"};
#endif
    // The nameless observation and the one with only an English name have empty display names, and
    // neither makes a row.
    QTest::newRow("empty display names make no row")
        << TObservationArray{nameless, englishOnly, sparrow} << QStringList{}
        << QStringList{"Полевой воробей"};
    // An exclusion hides every spelling of the name in any letter case.
    QTest::newRow("exclusion in other case hides every spelling")
        << TObservationArray{tit, sparrow, titLower} << QStringList{"БОЛЬШАЯ СИНИЦА"}
        << QStringList{"Полевой воробей"};
    QTest::newRow("exclusion of a scientific name hides it")
        << TObservationArray{latinOnly, sparrow} << QStringList{"anas PLATYRHYNCHOS"}
        << QStringList{"Полевой воробей"};
    // "Береза" and "Берёза" are different names, so excluding one leaves the other shown.
    QTest::newRow("exclusion differing in ё keeps the species")
        << TObservationArray{NamedObservation(5, "Betula", "Берёза")} << QStringList{"Береза"}
        << QStringList{"Берёза"};
    // A display name of one blank is not empty and is not trimmed, so it makes a row.
    QTest::newRow("blanks are a name")
        << TObservationArray{NamedObservation(6, " ")} << QStringList{} << QStringList{" "};
}

void TSpeciesListsTest::SpeciesRows() {
    QFETCH(TObservationArray, observations);
    QFETCH(QStringList, excluded);
    QFETCH(QStringList, rows);
    QCOMPARE(BuildSpeciesRows(observations, Exclusions(excluded)), rows);
}

// Exclusions matching a display name among the observations come first (inSelection of them), then
// the separator row, then the rest. Separator is the index of that row, equal to inSelection, or
// -1 when either part is empty.
void TSpeciesListsTest::ExcludedRows_data() {
    QTest::addColumn<TObservationArray>("observations");
    QTest::addColumn<QStringList>("excluded");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("inSelection");
    QTest::addColumn<int>("separator");

    const TObservation tit = NamedObservation(1, "Parus major", "Большая синица");
    const TObservation sparrow = NamedObservation(2, "Passer montanus", "Полевой воробей");
    const TObservation nameless = NamedObservation(0, "");
    const QString line = ExcludedSpeciesSeparatorText;

    // With nothing loaded the upper part is empty, so there is no separator.
    QTest::newRow("nothing loaded: all below, no separator")
        << TObservationArray{} << QStringList{"Полевой воробей", "Большая синица"}
        << QStringList{"Большая синица", "Полевой воробей"} << 0 << -1;
    // With every exclusion in the selection the lower part is empty, so again there is no
    // separator.
    QTest::newRow("all in the selection: no separator")
        << TObservationArray{sparrow, tit} << QStringList{"Полевой воробей", "Большая синица"}
        << QStringList{"Большая синица", "Полевой воробей"} << 2 << -1;
    QTest::newRow("some in the selection: separator between")
        << TObservationArray{sparrow} << QStringList{"Большая синица", "Полевой воробей", "Ясень"}
        << QStringList{"Полевой воробей", line, "Большая синица", "Ясень"} << 1 << 1;
    // The row shows the exclusion's own spelling, not the observation's.
    QTest::newRow("other letter case is in the selection")
        << TObservationArray{tit} << QStringList{"БОЛЬШАЯ синица", "Ясень"}
        << QStringList{"БОЛЬШАЯ синица", line, "Ясень"} << 1 << 1;
    // The nameless observation makes no species row, but its empty display name still matches an
    // empty exclusion.
    QTest::newRow("an empty exclusion meets an empty display name")
        << TObservationArray{nameless} << QStringList{"", "Ясень"} << QStringList{"", line, "Ясень"}
        << 1 << 1;
    QTest::newRow("no exclusions")
        << TObservationArray{tit} << QStringList{} << QStringList{} << 0 << -1;
}

void TSpeciesListsTest::ExcludedRows() {
    QFETCH(TObservationArray, observations);
    QFETCH(QStringList, excluded);
    QFETCH(QStringList, rows);
    QFETCH(int, inSelection);
    QFETCH(int, separator);
    // This overload takes the observations; SpeciesTableTest calls one taking a TSpeciesSummary.
    const TExcludedRows result = BuildExcludedRows(observations, Exclusions(excluded));
    QCOMPARE(result.Rows, rows);
    QCOMPARE(result.InSelectionCount, inSelection);
    QCOMPARE(result.Separator, separator);
}

// The observation count and the species count are joined by three spaces.
void TSpeciesListsTest::CountsText() {
    QCOMPARE(SpeciesCountsText(12345, 0),
             QStringLiteral("Наблюдений: 12345   Видов без учёта исключённых: 0"));
}

// rowText is the clicked row, excludedList picks the list kind, and ids is the comma-joined
// result.
void TSpeciesListsTest::TaxonIds_data() {
    QTest::addColumn<TObservationArray>("observations");
    QTest::addColumn<QString>("rowText");
    QTest::addColumn<bool>("excludedList");
    QTest::addColumn<QString>("ids");

    const TObservation titCommon =
        NamedObservation(7, "Parus major", "Большая синица", "Great Tit");
    const TObservation titLatin = NamedObservation(8, "parus MAJOR");
    // The rows show that, against display names, Latin letters match in any case but Cyrillic
    // letters only in their exact case.
    QTest::newRow("Latin letters in any case")
        << TObservationArray{titLatin} << "Parus major" << false << "8";
    QTest::newRow("Latin letters in any case, excluded list")
        << TObservationArray{titLatin} << "PARUS major" << true << "8";
    QTest::newRow("Cyrillic case must be exact")
        << TObservationArray{titCommon} << "большая синица" << false << "";
    QTest::newRow("Cyrillic case must be exact, excluded list")
        << TObservationArray{titCommon} << "БОЛЬШАЯ СИНИЦА" << true << "";
    // In the species list the row also matches scientific names exactly, so taxon 7 joins taxon 8.
    // In the excluded list only display names match, which leaves 8 alone.
    QTest::newRow("scientific name matches exactly in the species list")
        << TObservationArray{titCommon, titLatin} << "Parus major" << false << "7,8";
    QTest::newRow("scientific name does not match in the excluded list")
        << TObservationArray{titCommon, titLatin} << "Parus major" << true << "8";
    // English names match only exactly, so even their Latin letters must be in the same case.
    QTest::newRow("English name only exactly")
        << TObservationArray{titCommon} << "Great Tit" << false << "7";
    QTest::newRow("English name in other case does not match")
        << TObservationArray{titCommon} << "great tit" << false << "";
    // Taxon id 0 and a negative id add nothing even though their names match.
    QTest::newRow("no taxon never contributes")
        << TObservationArray{NamedObservation(0, "Parus major"),
                             NamedObservation(-3, "Parus major")}
        << "Parus major" << false << "";
    // The four spellings of "aa" match; "Ab" does not. Ids are compared as text, so "100" < "1000"
    // < "99", and the repeated 99 appears once.
    QTest::newRow("ids sorted as text, repeats once")
        << TObservationArray{NamedObservation(99, "Aa"), NamedObservation(100, "aA"),
                             NamedObservation(99, "AA"), NamedObservation(1000, "aa"),
                             NamedObservation(5, "Ab")}
        << "aa" << false << "100,1000,99";
}

void TSpeciesListsTest::TaxonIds() {
    QFETCH(TObservationArray, observations);
    QFETCH(QString, rowText);
    QFETCH(bool, excludedList);
    QFETCH(QString, ids);
    const TSpeciesListKind kind =
        excludedList ? TSpeciesListKind::Excluded : TSpeciesListKind::Species;
    QCOMPARE(CollectTaxonIds(observations, rowText, kind, SpeciesCollator(Russian)), ids);
}

QTEST_GUILESS_MAIN(TSpeciesListsTest)
#include "SpeciesListsTest.moc"
