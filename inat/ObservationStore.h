#pragma once

#include "INatObservations.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

/// One observation as the stored copy keeps it: what the lists need, without names.
struct TStoredObservation {
    int32_t Id = 0;
    int32_t TaxonId = 0;
    QDate ObservedOn;
    bool HasPublicCoordinates = false;
    double Longitude = 0.0;
    double Latitude = 0.0;

    bool operator==(const TStoredObservation&) const = default;
};

/// The three names of a taxon, as the service last gave them.
struct TTaxonNames {
    QString ScientificName;
    QString PreferredCommonName;
    QString EnglishCommonName;

    bool operator==(const TTaxonNames&) const = default;
};

/// What the service's search matched at a sync: how many observations, and the newest
/// "updated_at" among them. Equal signatures at two syncs mean nothing changed in between
/// that an update stamps.
struct TSyncSignature {
    int64_t Count = -1;
    QDateTime NewestUpdate; // UTC; invalid when nothing matched

    bool operator==(const TSyncSignature&) const = default;
};

/// One observation of a page, with the id the copy keys it by.
using TIdentifiedObservation = std::pair<int32_t, TObservation>;

/// Every observation the service returned for one search (iconic taxa, box, host: the Key)
/// since the Horizon, with the marks a sync needs to ask only for what changed.
struct TObservationStore {
    QString Key;
    QDate Horizon;            // the earliest start date it covers
    QDateTime Watermark;      // the service's Date of the last successful sync's first answer
    TSyncSignature Signature; // as seen at that sync
    QDateTime LastFullSync;   // on the program's clock, UTC
    QList<TStoredObservation> Records; // by ascending id, each id once
    QHash<int32_t, TTaxonNames> Taxa;  // every taxon of Records

    /// Puts Observations in, each replacing the stored one of its id (a later one of the same
    /// id wins); the names of their taxa replace those held.
    void Upsert(QList<TIdentifiedObservation> Observations);
    /// Keeps only the records whose id SortedIds (ascending) holds.
    void Retain(const QList<int32_t>& SortedIds);
    /// The observations observed on or after StartDate, by ascending id, with their taxa's
    /// names: the answer of a download since StartDate.
    TObservationArray Since(const QDate& StartDate) const;

    /// Writes the copy whole to Path (through a temporary file, so that a failure leaves the
    /// earlier file as it was). Throws TError with the file system's reason.
    void Save(const QString& Path) const;
    /// The copy in Path when it is whole, of this format's version and of Key; nothing for a
    /// missing, unreadable, truncated or altered file, another version or another key.
    static std::optional<TObservationStore> Load(const QString& Path, const QString& Key);
};
