#pragma once

// The words the main window uses to say what its lists show, and why one is empty.

#include <QDate>
#include <QString>

#include <cstdint>

/// The iconic taxa setting in the groups' Russian names, in the setting's order: up to three
/// joined by ", " («Птицы, Растения»), more counted («5 групп»). Names the groups dialog does
/// not know are left out.
QString IconicTaxaText(const QString& IconicTaxa);

/// The line above the lists when they hold what the controls ask for: «С 10.12.2026 · Птицы,
/// Растения · Кунцево» (start date, groups, territory).
QString ShownSelectionText(const QDate& StartDate, const QString& IconicTaxa,
                           const QString& Territory);

/// The line above the lists when the start date or the groups no longer match what the lists
/// hold: «Показаны наблюдения с 10.12.2026 — нажмите «Загрузить», чтобы обновить».
QString StaleSelectionText(const QDate& LoadedStartDate);

/// Why the species list is empty: nothing loaded yet, a load without observations, every
/// species of the selection excluded, or, while SpeciesCount species are not excluded, the
/// find field's text matching none of them.
QString EmptySpeciesListText(bool HasLoadedObservations, int64_t ObservationCount,
                             int64_t SpeciesCount);

/// Why the excluded species list is empty.
QString EmptyExcludedSpeciesListText();
