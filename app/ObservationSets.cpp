/*
 * Helpers for observation loads. They hold the area rule that decides which observations are kept
 * and filter a list by it. They also word the status-line additions after a load that succeeded
 * with notes, or one that failed or was stopped while lists are still shown.
 */
#include "ObservationSets.h"

bool IsInArea(const TObservation& Observation, const TAdministrativeArea& Area) {
    // The position is checked only when it is public, so Contains never sees the fields of an
    // observation without public coordinates.
    return Observation.HasPublicCoordinates &&
           Area.Contains(Observation.Longitude, Observation.Latitude);
}

TObservationArray FilterObservationsToArea(const TObservationArray& Observations,
                                           const TAdministrativeArea& Area) {
    TObservationArray kept;
    for (const TObservation& observation : Observations) {
        if (IsInArea(observation, Area))
            kept.append(observation);
    }
    return kept;
}

QString SyncNotesText(const TSyncResult& Result) {
    QStringList notes;
    if (Result.FellBackToV1)
        notes.append(QStringLiteral("Загружено через API v1."));
    if (Result.CopyNotSaved)
        notes.append(QStringLiteral("Копия на диске не сохранена."));
    // The notes are joined by a space; with neither flag set the list is empty, and so is the
    // result.
    return notes.join(u' ');
}

QString StatusWithListsTime(const QString& Status, const QDateTime& LoadedAt) {
    if (!LoadedAt.isValid())
        return Status;
    // LoadedAt is turned to local time before formatting, so the time shown matches the user's
    // clock whatever zone the value carries.
    return Status + QStringLiteral(" Показаны данные на %1.")
                        .arg(LoadedAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}
