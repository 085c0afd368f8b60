/*
 * Builds a selection's species groups in two passes. The first groups observations by exact
 * display name through a hash, counting them and keeping the newest date and the scientific names.
 * The second sorts those distinct spellings by the collator and merges neighbours that compare
 * equal into one TSpeciesGroup. MarkNew and MatchSortedNames rely on the groups being sorted and
 * distinct under that same collator, and walk both sorted lists once. SpeciesSearchText and
 * TSpeciesQuery both put a space before the normalised text, so a query matches only where a word
 * begins.
 */
#include "SpeciesSummary.h"

#include "UFAreaSettings.h"

#include <QHash>

#include <algorithm>

namespace {

/// The scientific names under one exact display name, in order of appearance.
void AddScientificName(QStringList& Names, const QString& Name) {
    // Empty scientific names are never recorded.
    if (!Name.isEmpty() && !Names.contains(Name))
        Names.append(Name);
}

} // namespace

TSpeciesSummary::TSpeciesSummary(const TObservationArray& Observations, const QCollator& Collator)
    : FCollator(Collator) {
    // Most observations repeat a name already seen: group exact spellings by hash first, in
    // order of first appearance, and compare by collation only the distinct spellings.
    struct TSpelling {
        QString Name;
        QStringList ScientificNames;
        int Count = 0;
        QDate Last;
    };
    QList<TSpelling> spellings;
    QHash<QString, qsizetype> indexOf;
    for (const TObservation& observation : Observations) {
        const QString name = observation.DisplayName();
        // A new spelling's index is its position in spellings, so spellings keeps first-appearance
        // order; the stable sort below relies on this to pick the group's name.
        auto found = indexOf.constFind(name);
        if (found == indexOf.cend()) {
            found = indexOf.insert(name, spellings.size());
            spellings.append({name, {}, 0, {}});
        }
        TSpelling& spelling = spellings[*found];
        ++spelling.Count;
        // Invalid dates are ignored, so Last stays null when no observation has a date.
        if (observation.ObservedOn.isValid() &&
            (!spelling.Last.isValid() || spelling.Last < observation.ObservedOn))
            spelling.Last = observation.ObservedOn;
        // Comparing with the first name avoids the linear contains when consecutive observations
        // repeat the same scientific name.
        if (spelling.ScientificNames.isEmpty() ||
            spelling.ScientificNames.constFirst() != observation.ScientificName)
            AddScientificName(spelling.ScientificNames, observation.ScientificName);
    }

    // Indices into spellings are sorted instead of the spellings; starting from identity lets ties
    // keep first appearance.
    QList<qsizetype> order(spellings.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    // Stable: among spellings comparing equal the earliest comes first and names the group.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype Left, qsizetype Right) {
        return FCollator.compare(spellings[Left].Name, spellings[Right].Name) < 0;
    });

    FGroups.reserve(order.size());
    QStringList scientificNames;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const TSpelling& spelling = spellings[order[i]];
        // Only the previous group is compared, since the sort puts spellings that compare equal
        // next to each other.
        const bool sameGroup = !FGroups.isEmpty() && i > 0 &&
                               FCollator.compare(FGroups.constLast().Name, spelling.Name) == 0;
        if (!sameGroup) {
            // Closing a group: its first collected scientific name becomes ScientificName and the
            // rest become OtherScientificNames. E.g. "Ель" (Picea abies) then "ель" (Picea
            // obovata) give Picea abies and [Picea obovata].
            if (!FGroups.isEmpty()) {
                TSpeciesGroup& done = FGroups.last();
                done.ScientificName = scientificNames.value(0);
                done.OtherScientificNames = scientificNames.mid(1);
            }
            FGroups.append({spelling.Name, {}, {}, 0, {}, false, {}});
            scientificNames.clear();
        }
        TSpeciesGroup& group = FGroups.last();
        group.Count += spelling.Count;
        if (spelling.Last.isValid() && (!group.Last.isValid() || group.Last < spelling.Last))
            group.Last = spelling.Last;
        for (const QString& scientificName : spelling.ScientificNames)
            AddScientificName(scientificNames, scientificName);
    }
    // The last group has no successor to close it, so it is finished here.
    if (!FGroups.isEmpty()) {
        FGroups.last().ScientificName = scientificNames.value(0);
        FGroups.last().OtherScientificNames = scientificNames.mid(1);
    }
    // Done after the scientific names are set, since the search text includes them.
    for (TSpeciesGroup& group : FGroups)
        group.SearchText = SpeciesSearchText(group.Name, group.ScientificName);
}

void TSpeciesSummary::MarkNew(QStringList Seen) {
    // Seen is sorted and deduplicated by FCollator to meet MatchSortedNames's requirement.
    std::sort(Seen.begin(), Seen.end(), [this](const QString& Left, const QString& Right) {
        return FCollator.compare(Left, Right) < 0;
    });
    Seen.erase(std::unique(Seen.begin(), Seen.end(),
                           [this](const QString& Left, const QString& Right) {
                               return FCollator.compare(Left, Right) == 0;
                           }),
               Seen.end());
    QList<bool> seen(FGroups.size(), false);
    for (const qsizetype group : MatchSortedNames(FGroups, Seen, FCollator))
        if (group >= 0)
            seen[group] = true;
    for (qsizetype i = 0; i < FGroups.size(); ++i)
        FGroups[i].New = !seen[i] && !FGroups[i].Name.isEmpty();
}

QStringList TSpeciesSummary::Names() const {
    QStringList names;
    names.reserve(FGroups.size());
    for (const TSpeciesGroup& group : FGroups)
        if (!group.Name.isEmpty())
            names.append(group.Name);
    return names;
}

QList<qsizetype> MatchSortedNames(const QList<TSpeciesGroup>& Groups,
                                  const QStringList& SortedNames, const QCollator& Collator) {
    QList<qsizetype> matches(SortedNames.size(), -1);
    qsizetype group = 0;
    // Merge walk: advance whichever side orders first, and stop when either list ends. E.g. groups
    // [Дуб, Ель] and names [ель, клён]: Дуб < ель advances the group, Ель equals ель so match 0 is
    // 1, then the groups run out and клён stays -1.
    for (qsizetype name = 0; name < SortedNames.size() && group < Groups.size();) {
        const int order = Collator.compare(Groups[group].Name, SortedNames[name]);
        if (order < 0) {
            ++group;
        } else if (order > 0) {
            ++name;
        } else {
            matches[name] = group;
            ++name;
            ++group;
        }
    }
    return matches;
}

QString SpeciesSearchText(const QString& Name, const QString& ScientificName) {
    // The line break between the two parts keeps a needle from matching across the end of the name
    // and the start of the scientific name.
    return u' ' + NormalizeSearchText(Name) + QStringLiteral("\n ") +
           NormalizeSearchText(ScientificName);
}

TSpeciesQuery::TSpeciesQuery(const QString& Text) {
    const QString normalized = NormalizeSearchText(Text);
    // When normalisation leaves nothing, FNeedle stays empty and every row matches.
    if (!normalized.isEmpty())
        FNeedle = u' ' + normalized;
}

bool TSpeciesQuery::Matches(const QString& SearchText) const {
    // The needle begins with a space, so it is found only at the start of the name, of the
    // scientific name, or of a word after a space.
    return FNeedle.isEmpty() || SearchText.contains(FNeedle);
}
