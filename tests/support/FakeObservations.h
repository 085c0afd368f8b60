#pragma once

// Observations for the fake iNaturalist server to serve.

#include "FakeINatServer.h"

/// An observation Id of the species TaxonId (its scientific and Russian names) at Longitude,
/// Latitude (degrees), by Login, of the iconic taxon IconicTaxon.
inline TFakeObservation FakeObservation(int Id, int TaxonId, const QString& Scientific,
                                        const QString& Common, double Longitude, double Latitude,
                                        const QString& Login = QStringLiteral("observer"),
                                        const QString& IconicTaxon = QStringLiteral("Aves")) {
    TFakeObservation observation;
    observation.Id = Id;
    observation.TaxonId = TaxonId;
    observation.ScientificName = Scientific;
    observation.PreferredCommonName = Common;
    observation.Longitude = Longitude;
    observation.Latitude = Latitude;
    observation.UserLogin = Login;
    observation.IconicTaxon = IconicTaxon;
    return observation;
}

/// Observation with its coordinates obscured.
inline TFakeObservation Obscured(TFakeObservation Observation) {
    Observation.Obscured = true;
    return Observation;
}

/// The taxa of Observations, in their order.
inline QList<int> TaxonIds(const QList<TFakeObservation>& Observations) {
    QList<int> ids;
    for (const TFakeObservation& observation : Observations)
        ids.append(observation.TaxonId);
    return ids;
}
