#include "SpeciesLists.h"

#include "TextFiles.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

/// Sorts Names by Collator and keeps one of each run of names comparing equal: the one that
/// came first, since the sort is stable.
void SortUnique(QStringList& Names, const QCollator& Collator) {
    std::stable_sort(Names.begin(), Names.end(),
                     [&Collator](const QString& Left, const QString& Right) {
                         return Collator.compare(Left, Right) < 0;
                     });
    const auto end = std::unique(Names.begin(), Names.end(),
                                 [&Collator](const QString& Kept, const QString& Next) {
                                     return Collator.compare(Kept, Next) == 0;
                                 });
    Names.erase(end, Names.end());
}

/// True when the sorted list Names holds a name comparing equal to Name.
bool SortedContains(const QStringList& Names, const QString& Name, const QCollator& Collator) {
    const auto found = std::lower_bound(Names.begin(), Names.end(), Name,
                                        [&Collator](const QString& Entry, const QString& Key) {
                                            return Collator.compare(Entry, Key) < 0;
                                        });
    return found != Names.end() && Collator.compare(*found, Name) == 0;
}

} // namespace

QCollator SpeciesCollator(const QLocale& Locale) {
    QCollator collator(Locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

TExcludedSpecies::TExcludedSpecies(const QLocale& Locale)
    : FCollator(SpeciesCollator(Locale)) {}

qsizetype TExcludedSpecies::LowerBound(const QString& Name) const {
    const auto found = std::lower_bound(FEntries.begin(), FEntries.end(), Name,
                                        [this](const QString& Entry, const QString& Key) {
                                            return FCollator.compare(Entry, Key) < 0;
                                        });
    return found - FEntries.begin();
}

bool TExcludedSpecies::Add(const QString& Name) {
    const QString name = ToSingleLine(Name);
    const qsizetype index = LowerBound(name);
    if (index < FEntries.size() && FCollator.compare(FEntries[index], name) == 0)
        return false;
    FEntries.insert(index, name);
    return true;
}

bool TExcludedSpecies::Remove(const QString& Name) {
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
    const TTextFileLines file = ReadTextFileLines(Path);
    if (file.Damaged)
        FDamagedPath = QFileInfo(Path).absoluteFilePath();
    for (const QString& line : file.Lines)
        Add(line);
}

void TExcludedSpecies::CheckCanSave(const QString& Path) const {
    if (!FDamagedPath.isEmpty() && QFileInfo(Path).absoluteFilePath() == FDamagedPath)
        throw DamagedFileError(Path);
    CheckWritable(Path);
}

void TExcludedSpecies::SaveToFile(const QString& Path) const {
    if (!FDamagedPath.isEmpty() && QFileInfo(Path).absoluteFilePath() == FDamagedPath)
        throw DamagedFileError(Path);
    WriteUtf8BomLines(Path, FEntries);
}

QStringList BuildSpeciesRows(const TObservationArray& Observations,
                             const TExcludedSpecies& Excluded) {
    // Most observations repeat a species already seen: weed out exact repeats cheaply first,
    // keeping the order of first appearance for the spelling rule.
    QStringList names;
    QSet<QString> seen;
    for (const TObservation& observation : Observations) {
        const QString name = observation.DisplayName();
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        if (!Excluded.Contains(name))
            names.append(name);
    }
    SortUnique(names, Excluded.Collator());
    return names;
}

TExcludedRows BuildExcludedRows(const TObservationArray& Observations,
                                const TExcludedSpecies& Excluded) {
    const QCollator& collator = Excluded.Collator();
    QStringList present;
    QSet<QString> seen;
    for (const TObservation& observation : Observations) {
        const QString name = observation.DisplayName();
        if (!seen.contains(name)) {
            seen.insert(name);
            present.append(name);
        }
    }
    SortUnique(present, collator);

    TExcludedRows result;
    QStringList absent;
    for (const QString& entry : Excluded.Entries()) {
        if (SortedContains(present, entry, collator))
            result.Rows.append(entry);
        else
            absent.append(entry);
    }
    result.InSelectionCount = static_cast<int>(result.Rows.size());
    if (result.InSelectionCount > 0 && !absent.isEmpty()) {
        result.Separator = result.InSelectionCount;
        result.Rows.append(ExcludedSpeciesSeparatorText);
    }
    result.Rows.append(absent);
    return result;
}

QString SpeciesCountsText(qsizetype ObservationCount, qsizetype SpeciesCount) {
    return QStringLiteral("Наблюдений: %1   Видов без учёта исключённых: %2")
        .arg(ObservationCount)
        .arg(SpeciesCount);
}

bool SameIgnoringLatinCase(const QString& Left, const QString& Right) {
    if (Left.size() != Right.size())
        return false;
    const auto fold = [](char16_t Char) -> char16_t {
        return Char >= u'A' && Char <= u'Z' ? char16_t(Char + (u'a' - u'A')) : Char;
    };
    for (qsizetype i = 0; i < Left.size(); ++i) {
        if (fold(Left[i].unicode()) != fold(Right[i].unicode()))
            return false;
    }
    return true;
}

QString CollectTaxonIds(const TObservationArray& Observations, const QString& RowText,
                        TSpeciesListKind Kind, const QCollator& Collator) {
    QStringList ids;
    QSet<int32_t> seen;
    for (const TObservation& observation : Observations) {
        if (observation.TaxonId <= 0 || seen.contains(observation.TaxonId))
            continue;
        const bool matches =
            SameIgnoringLatinCase(observation.DisplayName(), RowText) ||
            (Kind == TSpeciesListKind::Species &&
             (observation.ScientificName == RowText || observation.EnglishCommonName == RowText));
        if (matches) {
            seen.insert(observation.TaxonId);
            ids.append(QString::number(observation.TaxonId));
        }
    }
    SortUnique(ids, Collator);
    return ids.join(u',');
}
