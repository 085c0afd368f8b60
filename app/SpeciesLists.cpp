/*
 * Keeps the excluded-species list sorted by a locale collator that ignores letter case, and builds
 * the species and excluded rows by walking a TSpeciesSummary's sorted groups against the list's
 * sorted entries (MatchSortedNames). That single walk works only because the summary is always
 * built with the list's own collator, so both sides share one order. The list records the absolute
 * path of a file that loaded damaged, and both the save and its check refuse that path.
 * TTaxonIdIndex files each observation's taxon id under three names once, so each clicked row is a
 * hash lookup rather than a pass over the observations.
 */
#include "SpeciesLists.h"

#include "TextFiles.h"

#include <QFileInfo>

#include <algorithm>

namespace {

/// Sorts Names by Collator and keeps one of each run of names comparing equal: the one that
/// came first, since the sort is stable.
void SortUnique(QStringList& Names, const QCollator& Collator) {
    std::stable_sort(Names.begin(), Names.end(),
                     [&Collator](const QString& Left, const QString& Right) {
                         return Collator.compare(Left, Right) < 0;
                     });
    // std::unique only compares neighbours, so it relies on the sort above having put equal names
    // side by side; e.g. "10", "9", "10" sorts to "10", "10", "9" and ends as "10", "9".
    const auto end = std::unique(Names.begin(), Names.end(),
                                 [&Collator](const QString& Kept, const QString& Next) {
                                     return Collator.compare(Kept, Next) == 0;
                                 });
    Names.erase(end, Names.end());
}

/// True when the sorted list Names holds a name comparing equal to Name.
bool SortedContains(const QStringList& Names, const QString& Name, const QCollator& Collator) {
    // Names must be sorted by this same Collator. The candidate is then checked with compare == 0
    // rather than ==, so "Ель" is found in a list holding "ель".
    const auto found = std::lower_bound(Names.begin(), Names.end(), Name,
                                        [&Collator](const QString& Entry, const QString& Key) {
                                            return Collator.compare(Entry, Key) < 0;
                                        });
    return found != Names.end() && Collator.compare(*found, Name) == 0;
}

} // namespace

QCollator SpeciesCollator(const QLocale& Locale) {
    QCollator collator(Locale);
    // Case-insensitive comparison is what makes "Ель" and "ель" one excluded entry here and one
    // group in TSpeciesSummary.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

TExcludedSpecies::TExcludedSpecies(const QLocale& Locale)
    : FCollator(SpeciesCollator(Locale)) {}

// Binary search is valid because Add inserts only at this position, so FEntries stays sorted by
// FCollator.
qsizetype TExcludedSpecies::LowerBound(const QString& Name) const {
    const auto found = std::lower_bound(FEntries.begin(), FEntries.end(), Name,
                                        [this](const QString& Entry, const QString& Key) {
                                            return FCollator.compare(Entry, Key) < 0;
                                        });
    return found - FEntries.begin();
}

bool TExcludedSpecies::Add(const QString& Name) {
    // The name is made single-line before the lookup, so the duplicate check compares exactly the
    // form that will be stored.
    const QString name = ToSingleLine(Name);
    const qsizetype index = LowerBound(name);
    // Only the entry at index can compare equal, since entries are sorted and distinct; on a
    // duplicate the stored spelling is kept.
    if (index < FEntries.size() && FCollator.compare(FEntries[index], name) == 0)
        return false;
    FEntries.insert(index, name);
    return true;
}

bool TExcludedSpecies::Remove(const QString& Name) {
    // Name is looked up as given; the stored entry is removed whatever its letter case.
    const qsizetype index = LowerBound(Name);
    if (index == FEntries.size() || FCollator.compare(FEntries[index], Name) != 0)
        return false;
    FEntries.removeAt(index);
    return true;
}

bool TExcludedSpecies::Contains(const QString& Name) const {
    return SortedContains(FEntries, Name, FCollator);
}

void TExcludedSpecies::LoadFromFile(const QString& Path) {
    // Lines are added to the entries already held rather than replacing them, and Add drops lines
    // that compare equal. A damaged file's lines are still loaded.
    const TTextFileLines file = ReadTextFileLines(Path);
    if (file.Damaged)
        FDamagedPath = QFileInfo(Path).absoluteFilePath();
    for (const QString& line : file.Lines)
        Add(line);
}

void TExcludedSpecies::CheckCanSave(const QString& Path) const {
    // Same damaged-path test as SaveToFile, so the caller learns of the refusal before changing
    // anything.
    if (!FDamagedPath.isEmpty() && QFileInfo(Path).absoluteFilePath() == FDamagedPath)
        throw DamagedFileError(Path);
    CheckWritable(Path);
}

void TExcludedSpecies::SaveToFile(const QString& Path) const {
    if (!FDamagedPath.isEmpty() && QFileInfo(Path).absoluteFilePath() == FDamagedPath)
        throw DamagedFileError(Path);
    // Reached only after the damaged-path test, so a file whose bytes did not decode is not
    // overwritten.
    WriteUtf8BomLines(Path, FEntries);
}

QStringList BuildSpeciesRows(const TObservationArray& Observations,
                             const TExcludedSpecies& Excluded) {
    QStringList names;
    // The summary is built with Excluded's collator so MatchSortedNames gets two lists in one
    // order.
    for (const TSpeciesGroup& group :
         BuildSpeciesTableRows(TSpeciesSummary(Observations, Excluded.Collator()), Excluded))
        names.append(group.Name);
    return names;
}

QList<TSpeciesGroup> BuildSpeciesTableRows(const TSpeciesSummary& Summary,
                                           const TExcludedSpecies& Excluded) {
    const QList<TSpeciesGroup>& groups = Summary.Groups();
    QList<bool> excluded(groups.size(), false);
    // Each entry maps to its group index or -1. E.g. groups [Ель, Клён, Сосна] and entries [клён]
    // give [1], leaving rows Ель and Сосна.
    for (const qsizetype group : MatchSortedNames(groups, Excluded.Entries(), Excluded.Collator()))
        if (group >= 0)
            excluded[group] = true;
    QList<TSpeciesGroup> rows;
    rows.reserve(groups.size());
    for (qsizetype i = 0; i < groups.size(); ++i)
        if (!excluded[i] && !groups[i].Name.isEmpty())
            rows.append(groups[i]);
    return rows;
}

TExcludedRows BuildExcludedRows(const TObservationArray& Observations,
                                const TExcludedSpecies& Excluded) {
    return BuildExcludedRows(TSpeciesSummary(Observations, Excluded.Collator()), Excluded);
}

TExcludedRows BuildExcludedRows(const TSpeciesSummary& Summary, const TExcludedSpecies& Excluded) {
    const QStringList& entries = Excluded.Entries();
    const QList<qsizetype> matches =
        MatchSortedNames(Summary.Groups(), entries, Excluded.Collator());
    TExcludedRows result;
    QStringList absent;
    // matches has one element per entry, and entries are walked in sorted order, so both the upper
    // and lower parts stay sorted.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (matches[i] >= 0) {
            const TSpeciesGroup& group = Summary.Groups()[matches[i]];
            result.Rows.append(entries[i]);
            result.Counts.append(group.Count);
            result.LastDates.append(group.Last);
        } else {
            absent.append(entries[i]);
        }
    }
    result.InSelectionCount = static_cast<int>(result.Rows.size());
    // E.g. 2 matched and 3 absent entries: rows 0 and 1 are matched, row 2 is the separator
    // (Separator = 2), and rows 3 to 5 are absent.
    if (result.InSelectionCount > 0 && !absent.isEmpty()) {
        result.Separator = result.InSelectionCount;
        result.Rows.append(ExcludedSpeciesSeparatorText);
    }
    result.Rows.append(absent);
    // Pads Counts with 0 and LastDates with null dates up to the row count. In the example above
    // that is 6 rows, with Counts [c0, c1, 0, 0, 0, 0].
    result.Counts.resize(result.Rows.size(), 0);
    result.LastDates.resize(result.Rows.size());
    return result;
}

QString SpeciesCountsText(qsizetype ObservationCount, qsizetype SpeciesCount, qsizetype NewCount) {
    QString text = QStringLiteral("Наблюдений: %1   Видов без учёта исключённых: %2")
                       .arg(ObservationCount)
                       .arg(SpeciesCount);
    // The new count is left out entirely when it is zero.
    if (NewCount != 0)
        text += QStringLiteral("   Новых: %1").arg(NewCount);
    return text;
}

namespace {

/// Text with the Latin letters A to Z turned into a to z, every other character as it is.
QString FoldLatinCase(QString Text) {
    // Only ASCII A to Z are folded, so Cyrillic case still matters here, unlike in the collator.
    for (QChar& character : Text)
        if (character.unicode() >= u'A' && character.unicode() <= u'Z')
            character = QChar(char16_t(character.unicode() + (u'a' - u'A')));
    return Text;
}

void AddTaxon(QList<int32_t>& Ids, int32_t Id) {
    // Each id is kept once, in order of first appearance.
    if (!Ids.contains(Id))
        Ids.append(Id);
}

} // namespace

bool SameIgnoringLatinCase(const QString& Left, const QString& Right) {
    // Folding never changes length, so the size test only skips folding for pairs that could not
    // be equal.
    return Left.size() == Right.size() && FoldLatinCase(Left) == FoldLatinCase(Right);
}

QString CollectTaxonIds(const TObservationArray& Observations, const QString& RowText,
                        TSpeciesListKind Kind, const QCollator& Collator) {
    // Builds a whole index for a single row; to look up many rows, keep one TTaxonIdIndex.
    return TTaxonIdIndex(Observations, Collator).TaxonIds(RowText, Kind);
}

TTaxonIdIndex::TTaxonIdIndex(const TObservationArray& Observations, const QCollator& Collator)
    : FCollator(Collator) {
    for (const TObservation& observation : Observations) {
        // Zero or negative ids are skipped, so such an observation is never indexed under any
        // name.
        if (observation.TaxonId <= 0)
            continue;
        // Display names are keyed folded, to be looked up with folded RowText; scientific and
        // English names are keyed exactly.
        AddTaxon(FByFoldedDisplayName[FoldLatinCase(observation.DisplayName())],
                 observation.TaxonId);
        AddTaxon(FByScientificName[observation.ScientificName], observation.TaxonId);
        AddTaxon(FByEnglishName[observation.EnglishCommonName], observation.TaxonId);
    }
}

QString TTaxonIdIndex::TaxonIds(const QString& RowText, TSpeciesListKind Kind) const {
    // value() yields an empty list when no display name matches.
    QList<int32_t> taxa = FByFoldedDisplayName.value(FoldLatinCase(RowText));
    // Rows of the excluded list match by display name only.
    if (Kind == TSpeciesListKind::Species) {
        for (const int32_t id : FByScientificName.value(RowText))
            AddTaxon(taxa, id);
        for (const int32_t id : FByEnglishName.value(RowText))
            AddTaxon(taxa, id);
    }
    QStringList ids;
    for (const int32_t id : taxa)
        ids.append(QString::number(id));
    // Ids are sorted as text, so 99 and 100 join as "100,99". Duplicates were already dropped by
    // AddTaxon.
    SortUnique(ids, FCollator);
    return ids.join(u',');
}
