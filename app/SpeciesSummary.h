#pragma once

#include "INatObservations.h"

#include <QCollator>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

/// One species of a selection: the observations whose display names compare equal in the
/// species collation (letter case ignored).
struct TSpeciesGroup {
    QString Name;           // the display name, spelled as the first of its observations spells it
    QString ScientificName; // the scientific name of the first taxon shown under Name
    QStringList OtherScientificNames; // those of the other taxa under Name, in order of appearance
    int Count = 0;                    // observations under Name
    QDate Last;                       // the newest ObservedOn among them; null when none has one
    bool New = false;                 // absent from the last look (MarkNew)
    /// Name and ScientificName as the find field compares them (SpeciesSearchText).
    QString SearchText;
};

/// The distinct display names of a selection, counted once per selection so that every later
/// rebuild of the lists (an exclusion, a restore) only walks the names.
class TSpeciesSummary {
public:
    TSpeciesSummary() = default;
    /// Groups Observations by display name (the empty one included) and sorts the groups by
    /// Collator; among names comparing equal the first observation's spelling names the group.
    TSpeciesSummary(const TObservationArray& Observations, const QCollator& Collator);

    /// Sorted by the collator; no two compare equal.
    const QList<TSpeciesGroup>& Groups() const { return FGroups; }
    const QCollator& Collator() const { return FCollator; }

    /// Marks as New every group with a non-empty name that compares equal to none of Seen
    /// (names of the last look, in any order).
    void MarkNew(QStringList Seen);
    /// The non-empty names of all groups, in the collator's order.
    QStringList Names() const;

private:
    QCollator FCollator;
    QList<TSpeciesGroup> FGroups;
};

/// For each of SortedNames (sorted by Collator, none comparing equal to another) the index of
/// the group of Groups (sorted by the same collator) whose name compares equal to it, or -1.
/// One walk over both lists.
QList<qsizetype> MatchSortedNames(const QList<TSpeciesGroup>& Groups,
                                  const QStringList& SortedNames, const QCollator& Collator);

/// The text the find field matches: the normalised display name and scientific name, each
/// preceded by a space, on two lines (a query never spans both).
QString SpeciesSearchText(const QString& Name, const QString& ScientificName);

/// What the find field holds, as rows are matched against it: a row is shown when a word of
/// its display name or of its scientific name begins with the text, normalised as the
/// territory search normalises it (letter case ignored, ё as е). An empty text shows every row.
class TSpeciesQuery {
public:
    explicit TSpeciesQuery(const QString& Text = {});
    bool IsEmpty() const { return FNeedle.isEmpty(); }
    /// Whether the row whose SpeciesSearchText is SearchText is shown.
    bool Matches(const QString& SearchText) const;

private:
    QString FNeedle; // " " and the normalised text; empty when it shows every row
};
