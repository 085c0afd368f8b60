#pragma once

// Observations as a download yields them, for the tests of what the program does with them.

#include "INatObservations.h"

/// An observation of TaxonId at Longitude, Latitude (degrees); Public false when its
/// coordinates are not public.
inline TObservation ObservationAt(int32_t TaxonId, double Longitude, double Latitude,
                                  bool Public = true) {
    TObservation observation;
    observation.TaxonId = TaxonId;
    observation.HasPublicCoordinates = Public;
    observation.Longitude = Longitude;
    observation.Latitude = Latitude;
    return observation;
}

/// An observation of TaxonId with its scientific, Russian and English names, and no position.
inline TObservation NamedObservation(int32_t TaxonId, const QString& ScientificName,
                                     const QString& CommonName = {},
                                     const QString& EnglishName = {}) {
    TObservation observation;
    observation.TaxonId = TaxonId;
    observation.ScientificName = ScientificName;
    observation.PreferredCommonName = CommonName;
    observation.EnglishCommonName = EnglishName;
    return observation;
}

/// The taxa of Observations, in their order.
inline QList<int32_t> TaxonIds(const TObservationArray& Observations) {
    QList<int32_t> ids;
    for (const TObservation& observation : Observations)
        ids.append(observation.TaxonId);
    return ids;
}
