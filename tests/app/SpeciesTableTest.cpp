// The species table without a window: counts and dates per species, the «новый» marks and the
// file of the last look, sorting in the Russian collation, the find field's letter rules, the
// copy and CSV texts.
#include "CollationTestSupport.h"
#include "FileTestSupport.h"
#include "Observations.h"
#include "SeenSpecies.h"
#include "SpeciesListCommands.h"
#include "SpeciesLists.h"
#include "SpeciesTableModels.h"
#include "TextFiles.h"

#include <QTemporaryDir>
#include <QtTest>

using CollationTestSupport::PlatformOrder;
using namespace FileTestSupport;

Q_DECLARE_METATYPE(TObservation)

namespace {

const QLocale Russian(QLocale::Russian, QLocale::Russia);

// The observation is taken by value, so the caller's copy stays undated.
TObservation Seen(TObservation Observation, const QDate& Day) {
    Observation.ObservedOn = Day;
    return Observation;
}

TExcludedSpecies Exclusions(const QStringList& Names) {
    TExcludedSpecies excluded(Russian);
    for (const QString& name : Names)
        excluded.Add(name);
    return excluded;
}

/// A week in Moscow: three taxa under two display names, a name in other letter case, a
/// Latin-only species, an observation without a date and one without any name.
TObservationArray Week() {
    // The expected last dates below are offsets from this Monday: the tit's latest is +3 days, the
    // crow's +1, the mallard's +4.
    const QDate monday(2026, 12, 14);
    return {
        Seen(NamedObservation(1, "Parus major", "Большая синица"), monday.addDays(2)),
        Seen(NamedObservation(2, "Corvus cornix", "Серая ворона"), monday),
        Seen(NamedObservation(1, "Parus major", "большая синица"), monday.addDays(3)),
        Seen(NamedObservation(3, "Corvus corone", "Серая ворона"), monday.addDays(1)),
        NamedObservation(2, "Corvus cornix", "Серая ворона"),
        Seen(NamedObservation(4, "Anas platyrhynchos"), monday.addDays(4)),
        Seen(NamedObservation(5, "Sitta europaea", "Обыкновенный поползень"), monday),
        Seen(NamedObservation(0, ""), monday.addDays(5)),
    };
}

// The cell text is read row by row for the rows the model shows, so any sort and filter already
// applied are reflected.
QStringList Column(const TSpeciesTableModel& Model, int Column) {
    QStringList cells;
    for (int row = 0; row < Model.rowCount(); ++row)
        cells.append(Model.CellText(row, Column));
    return cells;
}

} // namespace

class TSpeciesTableTest : public QObject {
    Q_OBJECT
private slots:
    void SummaryCountsAndDates();
    void ExcludedRowsCarryCountsAbove();
    void NewMarksAgainstTheLastLook();
    void CountsLineWithNewSpecies();
    void SeenSpeciesFile();
    void SortByEveryColumn_data();
    void SortByEveryColumn();
    void SortSurvivesNewRows();
    void FilterLetterRules_data();
    void FilterLetterRules();
    void CopyTexts();
    void CsvQuoting_data();
    void CsvQuoting();
    void CsvRecordsWithLinks();
    void TaxonIdIndexAgreesWithTheScan();
    void ColumnWidths_data();
    void ColumnWidths();
};

void TSpeciesTableTest::SummaryCountsAndDates() {
    // The summary groups observations by display name, case ignored, and needs a collator for
    // that.
    const TSpeciesSummary summary(Week(), SpeciesCollator(Russian));
    const QList<TSpeciesGroup>& groups = summary.Groups();
    // The empty display name is a group too (the excluded list looks for it); the rows skip it.
    QCOMPARE(groups.size(), 5);
    QCOMPARE(groups[0].Name, QString());
    QCOMPARE(groups[0].Count, 1);

    const QList<TSpeciesGroup> rows = BuildSpeciesTableRows(summary, Exclusions({}));
    QStringList names;
    for (const TSpeciesGroup& row : rows)
        names.append(row.Name);
    QCOMPARE(names, PlatformOrder({"Большая синица", "Обыкновенный поползень", "Серая ворона",
                                   "Anas platyrhynchos"}));
    // The table's rows and the species list's rows agree in both names and order.
    QCOMPARE(names, BuildSpeciesRows(Week(), Exclusions({})));

    // The lambda looks a row up by its exact name; qFatal stops the whole test run if the name is
    // missing.
    const auto row = [&rows](const QString& Name) {
        for (const TSpeciesGroup& group : rows)
            if (group.Name == Name)
                return group;
        qFatal("no row");
    };
    // Both spellings of the tit count, and the newer date of either.
    QCOMPARE(row("Большая синица").Count, 2);
    QCOMPARE(row("Большая синица").Last, QDate(2026, 12, 17));
    // Two taxa under one name: the first one's scientific name, the other kept for the tooltip;
    // the observation without a date counts, but gives no date.
    QCOMPARE(row("Серая ворона").Count, 3);
    QCOMPARE(row("Серая ворона").Last, QDate(2026, 12, 15));
    QCOMPARE(row("Серая ворона").ScientificName, QStringLiteral("Corvus cornix"));
    QCOMPARE(row("Серая ворона").OtherScientificNames, QStringList{"Corvus corone"});
    QCOMPARE(row("Anas platyrhynchos").ScientificName, QStringLiteral("Anas platyrhynchos"));

    TSpeciesTableModel model(SpeciesCollator(Russian));
    model.SetRows(rows);
    QCOMPARE(model.CellText(int(names.indexOf("Серая ворона")), TSpeciesTableModel::LastColumn),
             QStringLiteral("15.12.2026"));
    // The tooltip is the main scientific name, then each other one, joined by "\n".
    QCOMPARE(model
                 .data(model.index(int(names.indexOf("Серая ворона")),
                                   TSpeciesTableModel::ScientificNameColumn),
                       Qt::ToolTipRole)
                 .toString(),
             QStringLiteral("Corvus cornix\nCorvus corone"));
}

// Counts and LastDates run parallel to Rows. The separator row and the unobserved "Ясень" get 0
// and a null date.
void TSpeciesTableTest::ExcludedRowsCarryCountsAbove() {
    const TSpeciesSummary summary(Week(), SpeciesCollator(Russian));
    const TExcludedRows rows =
        BuildExcludedRows(summary, Exclusions({"СЕРАЯ ворона", "Ясень", "Большая синица"}));
    QCOMPARE(rows.Rows, QStringList({"Большая синица", "СЕРАЯ ворона", ExcludedSpeciesSeparatorText,
                                     "Ясень"}));
    // The counts follow the rows in order: the tit 2, the crow 3, the separator 0, "Ясень" 0.
    QCOMPARE(rows.Counts, QList<int>({2, 3, 0, 0}));
    QCOMPARE(rows.LastDates,
             QList<QDate>({QDate(2026, 12, 17), QDate(2026, 12, 15), QDate(), QDate()}));

    TExcludedSpeciesModel model;
    model.SetRows(rows);
    QCOMPARE(model.CellText(1, TExcludedSpeciesModel::CountColumn), QStringLiteral("3"));
    QCOMPARE(model.CellText(1, TExcludedSpeciesModel::LastColumn), QStringLiteral("15.12.2026"));
    // A count of 0 shows as an empty cell, not "0".
    QCOMPARE(model.CellText(3, TExcludedSpeciesModel::CountColumn), QString());
    // The separator row is enabled but not selectable, while the exclusion rows below it can be
    // selected.
    QCOMPARE(model.flags(model.index(2, 0)), Qt::ItemIsEnabled);
    QVERIFY(model.flags(model.index(3, 0)).testFlag(Qt::ItemIsSelectable));
}

void TSpeciesTableTest::NewMarksAgainstTheLastLook() {
    TSpeciesSummary summary(Week(), SpeciesCollator(Russian));
    // Letter case does not make a species new; ё does (another name); a name of the last look
    // absent now changes nothing.
    summary.MarkNew({"БОЛЬШАЯ СИНИЦА", "серая ворона", "Обыкновенный Поползень", "Ясень"});
    QStringList marked;
    for (const TSpeciesGroup& group : summary.Groups())
        if (group.New)
            marked.append(group.Name);
    QCOMPARE(marked, QStringList{"Anas platyrhynchos"});

    // Remembered for the next look: the names of every species shown, excluded ones too.
    QCOMPARE(summary.Names(), PlatformOrder({"Большая синица", "Обыкновенный поползень",
                                             "Серая ворона", "Anas platyrhynchos"}));

    // An empty last look (a territory where nothing was seen) marks everything but the nameless.
    summary.MarkNew({});
    QCOMPARE(std::count_if(summary.Groups().cbegin(), summary.Groups().cend(),
                           [](const TSpeciesGroup& Group) { return Group.New; }),
             4);
    QVERIFY(!summary.Groups()[0].New);

    TSpeciesTableModel model(SpeciesCollator(Russian));
    // Excluding the crow leaves 3 rows, all of them new. The new mark shows as "новый" in its
    // column and as a bold font.
    model.SetRows(BuildSpeciesTableRows(summary, Exclusions({"Серая ворона"})));
    QCOMPARE(model.NewRowCount(), 3);
    QCOMPARE(model.CellText(0, TSpeciesTableModel::NewColumn), QStringLiteral("новый"));
    QVERIFY(model.data(model.index(0, 0), Qt::FontRole).value<QFont>().bold());
}

void TSpeciesTableTest::CountsLineWithNewSpecies() {
    QCOMPARE(SpeciesCountsText(3385, 212),
             QStringLiteral("Наблюдений: 3385   Видов без учёта исключённых: 212"));
    // The third argument appends "   Новых: N"; the two-argument form has no such part.
    QCOMPARE(SpeciesCountsText(3385, 212, 7),
             QStringLiteral("Наблюдений: 3385   Видов без учёта исключённых: 212   Новых: 7"));
}

void TSpeciesTableTest::SeenSpeciesFile() {
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    // The cache path together with the territory key and the groups string picks the file, and the
    // path stays inside the cache folder.
    const QString whole = TerritoryKey(nullptr);
    const QString path = SeenSpeciesPath(cache.path(), whole, "Aves");
    // Each territory and set of groups has a file of its own.
    QVERIFY(path != SeenSpeciesPath(cache.path(), whole, "Aves,Plantae"));
    QVERIFY(path != SeenSpeciesPath(cache.path(), "Кунцево\nМосква\n", "Aves"));
    QVERIFY(path.startsWith(cache.path()));

    // With no file there is no last look (nullopt). Names come back exactly as written, blanks
    // included.
    QCOMPARE(ReadSeenSpecies(path, whole, "Aves"), std::nullopt);
    const QStringList names{"Большая синица", "Anas platyrhynchos", " Ель "};
    WriteSeenSpecies(path, whole, "Aves", names);
    QCOMPARE(ReadSeenSpecies(path, whole, "Aves"), std::optional<QStringList>(names));
    // A file of another key (a digest's collision, a file copied by hand) is no last look.
    QCOMPARE(ReadSeenSpecies(path, whole, "Plantae"), std::nullopt);
    WriteSeenSpecies(path, whole, "Aves", {});
    // An empty list read back is a real last look, distinct from nullopt: this is what makes every
    // species new.
    QCOMPARE(ReadSeenSpecies(path, whole, "Aves"), std::optional<QStringList>(QStringList{}));

    // A damaged file is no last look either, and reading it never fails.
    QVERIFY(WriteBytes(path, QByteArray("\xEF\xBB\xBF") + "Quorvale seen species 1\t\tAves\r\n" +
                                 QByteArray("\xC1\xE5\xF0\r\n")));
    QCOMPARE(ReadSeenSpecies(path, whole, "Aves"), std::nullopt);
}

void TSpeciesTableTest::SortByEveryColumn_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("names");

    // Rows equal in the column stay in the species collation, whichever the direction.
    QTest::newRow("name, descending")
        << int(TSpeciesTableModel::NameColumn) << int(Qt::DescendingOrder)
        << QStringList({"ясень", "Ель", "Ёж", "Берёза", "береза"});
    QTest::newRow("scientific name, case ignored")
        << int(TSpeciesTableModel::ScientificNameColumn) << int(Qt::AscendingOrder)
        << QStringList({"Ель", "береза", "Берёза", "Ёж", "ясень"});
    // Ties at 1 stay in collation order (береза, Берёза, Ёж) in this row and the next, whichever
    // the direction.
    QTest::newRow("count, most first")
        << int(TSpeciesTableModel::CountColumn) << int(Qt::DescendingOrder)
        << QStringList({"Ель", "ясень", "береза", "Берёза", "Ёж"});
    QTest::newRow("count, fewest first")
        << int(TSpeciesTableModel::CountColumn) << int(Qt::AscendingOrder)
        << QStringList({"береза", "Берёза", "Ёж", "ясень", "Ель"});
    // Ель has no date and comes after every dated row, even in descending order.
    QTest::newRow("last, newest first, no date last")
        << int(TSpeciesTableModel::LastColumn) << int(Qt::DescendingOrder)
        << QStringList({"Ёж", "береза", "ясень", "Берёза", "Ель"});
    // Берёза counts as new because the last look held only "береза": ё makes it another name.
    QTest::newRow("new first") << int(TSpeciesTableModel::NewColumn) << int(Qt::DescendingOrder)
                               << QStringList({"Берёза", "Ёж", "береза", "Ель", "ясень"});
}

void TSpeciesTableTest::SortByEveryColumn() {
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, names);
    const QDate day(2026, 12, 10);
    TObservationArray observations{
        Seen(NamedObservation(1, "Fraxinus", "ясень"), day.addDays(1)),
        Seen(NamedObservation(2, "Betula pendula", "Берёза"), day),
        Seen(NamedObservation(3, "betula alba", "береза"), day.addDays(2)),
        NamedObservation(4, "Abies", "Ель"),
        Seen(NamedObservation(5, "Erinaceus", "Ёж"), day.addDays(3)),
        NamedObservation(4, "Abies", "Ель"),
        NamedObservation(4, "Abies", "Ель"),
        Seen(NamedObservation(1, "Fraxinus", "ясень"), day),
    };
    TSpeciesSummary summary(observations, SpeciesCollator(Russian));
    summary.MarkNew({"ясень", "Ель", "береза"});
    TSpeciesTableModel model(SpeciesCollator(Russian));
    model.SetRows(BuildSpeciesTableRows(summary, Exclusions({})));
    // The species collation itself: е and ё one letter but for a tie, case ignored.
    QCOMPARE(Column(model, TSpeciesTableModel::NameColumn),
             QStringList({"береза", "Берёза", "Ёж", "Ель", "ясень"}));

    // Sorting reorders only the shown rows, and the collation breaks ties.
    model.sort(column, Qt::SortOrder(order));
    QCOMPARE(Column(model, TSpeciesTableModel::NameColumn), names);
    // Text columns up to the scientific name start ascending on the first click; counts, dates and
    // the new mark start descending.
    QCOMPARE(model.headerData(column, Qt::Horizontal, Qt::InitialSortOrderRole).toInt(),
             column <= TSpeciesTableModel::ScientificNameColumn ? int(Qt::AscendingOrder)
                                                                : int(Qt::DescendingOrder));
}

void TSpeciesTableTest::SortSurvivesNewRows() {
    TSpeciesSummary summary(Week(), SpeciesCollator(Russian));
    TSpeciesTableModel model(SpeciesCollator(Russian));
    model.SetRows(BuildSpeciesTableRows(summary, Exclusions({})));
    // The filter "с" matches word starts: "Серая" and "синица". With count descending the crow (3)
    // comes before the tit (2).
    model.sort(TSpeciesTableModel::CountColumn, Qt::DescendingOrder);
    model.SetFilter("с");
    QCOMPARE(Column(model, 0), QStringList({"Серая ворона", "Большая синица"}));
    // A Ctrl-click replaces the rows: the sort and the filter stay.
    model.SetRows(BuildSpeciesTableRows(summary, Exclusions({"Серая ворона"})));
    QCOMPARE(Column(model, 0), QStringList({"Большая синица"}));
    QCOMPARE(model.TotalRowCount(), 3);
    model.SetFilter("");
    // Most observations first; the names with one each follow in the user's collation.
    QCOMPARE(Column(model, 0), QStringList({"Большая синица"}) +
                                   PlatformOrder({"Обыкновенный поползень", "Anas platyrhynchos"}));
    QCOMPARE(model.SortColumn(), int(TSpeciesTableModel::CountColumn));
}

void TSpeciesTableTest::FilterLetterRules_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty shows all")
        << ""
        << QStringList({"Ёлочная совка", "Серая неясыть", "Сова-сплюшка", "Anas platyrhynchos"});
    QTest::newRow("blanks show all")
        << "  "
        << QStringList({"Ёлочная совка", "Серая неясыть", "Сова-сплюшка", "Anas platyrhynchos"});
    // The query matches the start of a word in any case, with е and ё treated as one letter.
    QTest::newRow("е finds ё") << "елоч" << QStringList({"Ёлочная совка"});
    QTest::newRow("ё finds е") << "нЁяс" << QStringList({"Серая неясыть"});
    QTest::newRow("any word's start, any case")
        << "СОВ" << QStringList({"Ёлочная совка", "Сова-сплюшка"});
    QTest::newRow("a hyphen is a word break") << "сплюш" << QStringList({"Сова-сплюшка"});
    QTest::newRow("not inside a word") << "ясыть" << QStringList();
    QTest::newRow("scientific name") << "strix" << QStringList({"Серая неясыть"});
    // The query is not split between the display name and the scientific name, so a part found in
    // each gives no match.
    QTest::newRow("no match across the two names") << "неясыть strix" << QStringList();
    QTest::newRow("Latin display name") << "PLATY" << QStringList({"Anas platyrhynchos"});
}

void TSpeciesTableTest::FilterLetterRules() {
    QFETCH(QString, query);
    QFETCH(QStringList, names);
    const TObservationArray observations{
        NamedObservation(1, "Panthea coenobita", "Ёлочная совка"),
        NamedObservation(2, "Strix aluco", "Серая неясыть"),
        NamedObservation(3, "Otus scops", "Сова-сплюшка"),
        NamedObservation(4, "Anas platyrhynchos"),
    };
    TSpeciesTableModel model(SpeciesCollator(Russian));
    model.SetRows(BuildSpeciesTableRows(TSpeciesSummary(observations, SpeciesCollator(Russian)),
                                        Exclusions({})));
    model.SetFilter(query);
    // Filtered rows keep the collation order, which depends on the platform.
    QCOMPARE(Column(model, 0), PlatformOrder(names));
}

void TSpeciesTableTest::CopyTexts() {
    TSpeciesSummary summary(Week(), SpeciesCollator(Russian));
    // Only the mallard is new. The nuthatch is excluded, and sorting by count gives the crow (3),
    // the tit (2), then the mallard (1).
    summary.MarkNew({"Большая синица", "Серая ворона"});
    TSpeciesTableModel model(SpeciesCollator(Russian));
    model.SetRows(BuildSpeciesTableRows(summary, Exclusions({"Обыкновенный поползень"})));
    model.sort(TSpeciesTableModel::CountColumn, Qt::DescendingOrder);

    // «Копировать список»: names only, as shown.
    QCOMPARE(ListClipboardText(ShownSpeciesNames(model)),
             QStringLiteral("Серая ворона\nБольшая синица\nAnas platyrhynchos\n"));

    // «Копировать таблицу»: the columns in the order the view shows them.
    const TTableCells cells =
        ShownTableCells(model, {TSpeciesTableModel::CountColumn, TSpeciesTableModel::NameColumn,
                                TSpeciesTableModel::LastColumn, TSpeciesTableModel::NewColumn});
    QCOMPARE(TableClipboardText(cells),
             QStringLiteral("Наблюдений\tВид\tПоследнее\tНовый\n"
                            "3\tСерая ворона\t15.12.2026\t\n"
                            "2\tБольшая синица\t17.12.2026\t\n"
                            "1\tAnas platyrhynchos\t18.12.2026\tновый\n"));
    // A tab or line break inside a cell would shift the columns.
    QCOMPARE(TableClipboardText({{"Вид"}, {{"a\tb\r\nc"}}}), QStringLiteral("Вид\na b  c\n"));
}

// A field is quoted only when it holds a comma, a quote, an LF or a CR, and quotes inside are
// doubled. Blanks alone never cause quoting. Fields are joined by commas and the record has no
// line end.
void TSpeciesTableTest::CsvQuoting_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("record");
    QTest::newRow("plain") << QStringList({"Серая ворона", "3"}) << "Серая ворона,3";
    QTest::newRow("comma") << QStringList({"Ворона, серая", "3"}) << "\"Ворона, серая\",3";
    QTest::newRow("quote") << QStringList({"Вид \"А\"", ""}) << "\"Вид \"\"А\"\"\",";
    QTest::newRow("line break") << QStringList({"две\nстроки", "x"}) << "\"две\nстроки\",x";
    QTest::newRow("carriage return") << QStringList({"a\rb"}) << "\"a\rb\"";
    QTest::newRow("all at once") << QStringList({"a,\"b\"\r\nc"}) << "\"a,\"\"b\"\"\r\nc\"";
    QTest::newRow("blanks kept unquoted") << QStringList({" a ", ""}) << " a ,";
}

void TSpeciesTableTest::CsvQuoting() {
    QFETCH(QStringList, fields);
    QFETCH(QString, record);
    QCOMPARE(CsvRecord(fields), record);
}

void TSpeciesTableTest::CsvRecordsWithLinks() {
    const TTableCells cells{{"Вид", "Наблюдений"}, {{"Ворона, серая", "3"}, {"Сойка", "1"}}};
    // CsvRecords appends a "Ссылка" header and one link per data row, in row order, quoted by the
    // same rule (the first link holds a comma).
    const QStringList records =
        CsvRecords(cells, {"https://example.org/a?taxon_id=1,2", "https://example.org/b"});
    QCOMPARE(records, QStringList({"Вид,Наблюдений,Ссылка",
                                   "\"Ворона, серая\",3,\"https://example.org/a?taxon_id=1,2\"",
                                   "Сойка,1,https://example.org/b"}));

    // Written as Excel on a Russian Windows opens it: UTF-8 with a byte-order mark, CR LF.
    QTemporaryDir folder;
    const QString path = folder.filePath("species.csv");
    WriteUtf8BomLines(path, records);
    // Each record is followed by CR LF, the last one too, after a leading byte-order mark.
    QCOMPARE(ReadBytes(path), QByteArray("\xEF\xBB\xBF") + records.join("\r\n").toUtf8() + "\r\n");
}

void TSpeciesTableTest::TaxonIdIndexAgreesWithTheScan() {
    // The CSV's links take their taxa from the index; the double click from the same rule.
    const TObservationArray observations{
        NamedObservation(7, "Parus major", "Большая синица", "Great Tit"),
        NamedObservation(8, "parus MAJOR"),
        NamedObservation(100, "Great Tit"),
        NamedObservation(0, "Parus major"),
        NamedObservation(99, "Parus major"),
    };
    // The index must give what the scan gives. "Parus major" in the species list yields 7 by its
    // scientific name, plus 8 and 99 by display name, and never 0. The excluded list keeps 8 and
    // 99. "Great Tit" yields 100 by display name and 7 by English name, sorted as text.
    const TTaxonIdIndex index(observations, SpeciesCollator(Russian));
    QCOMPARE(index.TaxonIds("Parus major", TSpeciesListKind::Species), QStringLiteral("7,8,99"));
    QCOMPARE(index.TaxonIds("PARUS MAJOR", TSpeciesListKind::Excluded), QStringLiteral("8,99"));
    QCOMPARE(index.TaxonIds("Great Tit", TSpeciesListKind::Species), QStringLiteral("100,7"));
    QCOMPARE(index.TaxonIds("большая синица", TSpeciesListKind::Species), QString());
}

void TSpeciesTableTest::ColumnWidths_data() {
    QTest::addColumn<int>("available");
    QTest::addColumn<QList<int>>("widths");
    // Content and header widths: name, scientific name, count, last, mark.
    QTest::newRow("wide: headers whole, the scientific name whole")
        << 800 << QList<int>({435, 150, 85, 75, 55});
    // At 347 the three number columns take their content widths (26 + 75 + 45 = 146), leaving 201.
    // The scientific name gets two fifths of that, rounded down to 80, and the name the remaining
    // 121.
    QTest::newRow("narrow: numbers by content, the scientific name two fifths of the rest")
        << 347 << QList<int>({121, 80, 26, 75, 45});
    // At 100 the rest would be 100 − 146 < 0, so both the name and the scientific name get 0,
    // while the number columns keep their content widths.
    QTest::newRow("too narrow for anything: the name gets nothing below zero")
        << 100 << QList<int>({0, 0, 26, 75, 45});
}

void TSpeciesTableTest::ColumnWidths() {
    QFETCH(int, available);
    QFETCH(QList<int>, widths);
    QCOMPARE(SpeciesColumnWidths(available, {0, 150, 26, 75, 45}, {40, 130, 85, 75, 55}), widths);
}

// QTEST_MAIN rather than QTEST_GUILESS_MAIN: the font-role check builds a QFont, a Qt Gui type.
QTEST_MAIN(TSpeciesTableTest)
#include "SpeciesTableTest.moc"
