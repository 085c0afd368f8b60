#pragma once

#include "INatObservations.h"
#include "SpeciesSummary.h"

#include <QCollator>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

/// The comparison of species names: the collation of Locale, letter case ignored.
QCollator SpeciesCollator(const QLocale& Locale = QLocale());

/// The excluded species: display names kept sorted in the collation of the user's locale,
/// letter case ignored. A name comparing equal to an entry is an entry (added once, found and
/// removed in any letter case).
class TExcludedSpecies {
public:
    /// An empty list ordered by Locale's collation (the user's locale by default).
    explicit TExcludedSpecies(const QLocale& Locale = QLocale());

    /// Inserts Name, made one line (ToSingleLine: a line break would split it into two entries
    /// of the file), at its sorted place; false (and nothing changes) when an entry compares
    /// equal to it.
    bool Add(const QString& Name);
    /// Removes the entry comparing equal to Name; false when there is none.
    bool Remove(const QString& Name);
    bool Contains(const QString& Name) const;
    const QStringList& Entries() const { return FEntries; }
    qsizetype Count() const { return FEntries.size(); }

    /// Adds every line of the text file at Path (as ReadTextLines reads it); an empty line is an
    /// entry too. Throws TError when the file cannot be read.
    void LoadFromFile(const QString& Path);
    /// Replaces the file at Path atomically with the entries as UTF-8 with a byte-order mark,
    /// one per line, each ending in CR LF. Throws TError when it cannot be written, and
    /// DamagedFileError when Path was loaded with bytes that did not decode (their names would
    /// be lost); the old file then stays whole.
    void SaveToFile(const QString& Path) const;
    /// Throws the error SaveToFile(Path) would, where it can be told without writing (see
    /// CheckWritable). Nothing is changed.
    void CheckCanSave(const QString& Path) const;

    /// The list's comparison (SpeciesCollator of its locale).
    const QCollator& Collator() const { return FCollator; }

private:
    /// Index of the first entry not ordered before Name.
    qsizetype LowerBound(const QString& Name) const;

    QCollator FCollator;
    QStringList FEntries;
    QString FDamagedPath; // a file loaded with bytes that did not decode: never overwritten
};

/// The rows of the species list: the distinct non-empty display names of Observations that
/// Excluded does not hold, sorted like Excluded. Names differing only in letter case make one
/// row, spelled as the first observation spells it.
QStringList BuildSpeciesRows(const TObservationArray& Observations,
                             const TExcludedSpecies& Excluded);

/// The rows of the species table: the groups of Summary with a non-empty name that Excluded does
/// not hold, in Summary's order (the names of BuildSpeciesRows). Summary and Excluded sort by
/// the same collation.
QList<TSpeciesGroup> BuildSpeciesTableRows(const TSpeciesSummary& Summary,
                                           const TExcludedSpecies& Excluded);

/// The rows of the excluded-species list.
struct TExcludedRows {
    QStringList Rows;
    /// Rows [0, InSelectionCount) are excluded names that some observation's display name
    /// equals (letter case ignored); the others follow.
    int InSelectionCount = 0;
    /// Index of the separator row, present only when both parts are non-empty; -1 otherwise.
    int Separator = -1;
    /// For each row of the upper part, its observations and the newest date among them (as in
    /// TSpeciesGroup); 0 and null for the separator and the rows below it.
    QList<int> Counts;
    QList<QDate> LastDates;
};

/// The separator row between excluded species in the selection and the others.
inline const QString ExcludedSpeciesSeparatorText = QStringLiteral("--------------------");

/// Splits Excluded, in its order, into the names present among the display names of
/// Observations (an empty display name counts too) and the others, with a separator row
/// between when both parts are non-empty.
TExcludedRows BuildExcludedRows(const TObservationArray& Observations,
                                const TExcludedSpecies& Excluded);
/// The same from the summary of the observations (sorted by Excluded's collation).
TExcludedRows BuildExcludedRows(const TSpeciesSummary& Summary, const TExcludedSpecies& Excluded);

/// The status line after the species list is rebuilt: "Наблюдений: %d   Видов без учёта
/// исключённых: %d", followed by "   Новых: %d" when NewCount is not 0.
QString SpeciesCountsText(qsizetype ObservationCount, qsizetype SpeciesCount,
                          qsizetype NewCount = 0);

/// Which list a clicked row belongs to: it decides which names of an observation match it.
enum class TSpeciesListKind { Species, Excluded };

/// True when Left and Right are equal with the Latin letters A to Z folded to a to z; every
/// other character, Cyrillic letters included, must be the same.
bool SameIgnoringLatinCase(const QString& Left, const QString& Right);

/// The taxon ids of the observations that RowText stands for, in decimal, sorted as text by
/// Collator ("100" before "99"), each once, joined by "," (empty when none).
/// An observation matches when its display name equals RowText up to the case of a to z; for
/// a row of the species list also when its ScientificName or EnglishCommonName equals RowText
/// exactly. Observations with TaxonId 0 or less never contribute.
QString CollectTaxonIds(const TObservationArray& Observations, const QString& RowText,
                        TSpeciesListKind Kind, const QCollator& Collator);

/// CollectTaxonIds for many rows: the observations' taxa indexed once by the names a row
/// matches them by.
class TTaxonIdIndex {
public:
    TTaxonIdIndex(const TObservationArray& Observations, const QCollator& Collator);
    /// CollectTaxonIds(Observations, RowText, Kind, Collator).
    QString TaxonIds(const QString& RowText, TSpeciesListKind Kind) const;

private:
    QCollator FCollator;
    QHash<QString, QList<int32_t>> FByFoldedDisplayName; // display name, A to Z folded
    QHash<QString, QList<int32_t>> FByScientificName;
    QHash<QString, QList<int32_t>> FByEnglishName;
};
