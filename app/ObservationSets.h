#pragma once

#include "AdministrativeAreas.h"
#include "INatObservations.h"
#include "ObservationSync.h"

#include <QDateTime>
#include <QString>

/// Whether Observation has public coordinates inside Area: the rule by which a load keeps it.
bool IsInArea(const TObservation& Observation, const TAdministrativeArea& Area);

/// The observations of Observations that have public coordinates inside Area, in input order.
/// An observation without public coordinates is never kept, whatever its position fields hold.
TObservationArray FilterObservationsToArea(const TObservationArray& Observations,
                                           const TAdministrativeArea& Area);

/// What the status line adds to the counts line after a load: that v2 refused and v1 answered,
/// that the stored copy could not be written; empty when there is nothing to say.
QString SyncNotesText(const TSyncResult& Result);

/// The status line after a load that failed or was stopped: Status («Не удалось загрузить
/// наблюдения.», «Загрузка прервана.»), and when lists are shown (LoadedAt valid), the local
/// time they were brought up to date: «… Показаны данные на 17.12.2026 21:05.».
QString StatusWithListsTime(const QString& Status, const QDateTime& LoadedAt);
