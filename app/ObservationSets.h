#pragma once

#include "AdministrativeAreas.h"
#include "INatObservations.h"

#include <QDate>
#include <QHash>
#include <QString>

/// Downloaded observation sets, already filtered to the search territory, by CacheKey. Keys
/// compare exactly; entries are never removed.
using TObservationCache = QHash<QString, TObservationArray>;

/// The cache key of a load: StartDate as "yyyy-mm-dd" (whatever the locale), "|", and the
/// iconic taxa setting as it is ("2025-05-01|Aves,Insecta").
QString CacheKey(const QDate& StartDate, const QString& IconicTaxa);

/// Whether Observation has public coordinates inside Area: the rule by which a load keeps it.
bool IsInArea(const TObservation& Observation, const TAdministrativeArea& Area);

/// The observations of Observations that have public coordinates inside Area, in input order.
/// An observation without public coordinates is never kept, whatever its position fields hold.
TObservationArray FilterObservationsToArea(const TObservationArray& Observations,
                                           const TAdministrativeArea& Area);
