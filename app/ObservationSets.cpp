#include "ObservationSets.h"

QString CacheKey(const QDate& StartDate, const QString& IconicTaxa) {
    return QStringLiteral("%1-%2-%3|")
               .arg(StartDate.year(), 4, 10, QLatin1Char('0'))
               .arg(StartDate.month(), 2, 10, QLatin1Char('0'))
               .arg(StartDate.day(), 2, 10, QLatin1Char('0')) +
           IconicTaxa;
}

bool IsInArea(const TObservation& Observation, const TAdministrativeArea& Area) {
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
