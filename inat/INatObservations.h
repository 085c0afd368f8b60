#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>

class TJsonValue;

/// One iNaturalist observation: its taxon's id and names and its public position.
/// A value record; arrays of it are implicitly shared and never changed once built.
struct TObservation {
    int32_t TaxonId = 0;
    QString ScientificName;
    QString PreferredCommonName;
    QString EnglishCommonName;
    bool HasPublicCoordinates = false;
    double Longitude = 0.0; // degrees east; meaningful only with HasPublicCoordinates
    double Latitude = 0.0;  // degrees north; meaningful only with HasPublicCoordinates

    /// PreferredCommonName when non-empty, otherwise ScientificName (possibly empty).
    QString DisplayName() const;
};

using TObservationArray = QList<TObservation>;

/// Progress of a download: observations received so far, and the total the service reported
/// on the first page. May be empty.
using TFetchProgressEvent = std::function<void(int32_t Received, int32_t Total)>;

/// Where and how the client talks to iNaturalist. The defaults come from the build
/// (QUORVALE_INAT_API_URL, QUORVALE_INAT_WEB_URL); tests point them at a local server and
/// shorten the waits.
struct TINatSettings {
    /// The whole observations endpoint, e.g. https://api.inaturalist.org/v1/observations; its
    /// host is the one the connection error names.
    QUrl ApiUrl;
    /// The web site the map links point at, e.g. https://www.inaturalist.org.
    QUrl WebUrl;
    std::chrono::milliseconds ConnectTimeout{10'000};
    std::chrono::milliseconds ResponseTimeout{60'000};
    std::chrono::milliseconds DefaultRetryAfter{10'000}; // a 429 without Retry-After
    int MaxThrottleRetries = 3;                          // 429s answered per page before failing
    std::chrono::milliseconds MaxRetryAfter{120'000};    // a 429 asking for more fails at once
    int BurstRequests = 30;                              // token bucket size
    std::chrono::milliseconds RefillInterval{1'000};     // one token per interval; 0: no pacing

    /// The build's configuration.
    static TINatSettings Default();
};

/// Decodes one element of a page's "results" array (a JSON object). Never fails: a missing,
/// null or mistyped member gives the field's empty value (0, empty text, false, 0.0). The
/// position is taken only from "geojson" → "coordinates" holding exactly two JSON numbers
/// (longitude, latitude) and only when "obscured" is not set.
TObservation ParseObservation(const TJsonValue& Element);

/// Downloads every observation since StartDate's calendar date for the iconic taxa inside the
/// box BoundsQuery, in pages of 50 by ascending id, appending them to Observations and calling
/// OnProgress after every non-empty page. The call ends only at a page with no results, so it
/// always makes one request more than the pages it returns.
///
/// Synchronous: while it waits it runs a local event loop that excludes user input, so the
/// window keeps painting but takes no clicks. Requests are paced (a token bucket of
/// BurstRequests refilled one per RefillInterval); a 429 answer is waited out as its
/// Retry-After says and the same page asked again, up to MaxThrottleRetries times (a wait
/// longer than MaxRetryAfter is not made: the 429 fails the call at once). An exception
/// thrown by OnProgress ends the call and passes on unchanged.
///
/// Throws TError: "Ошибка соединения с <API host> (получено наблюдений: N). <reason>" for a
/// network failure, time-out or undecodable body; "iNaturalist HTTP <code> (<reason phrase>)"
/// for any status but 200; "Invalid JSON response from iNaturalist" for a body that is not a
/// JSON object; the JSON access errors for a missing or mistyped "total_results", "results"
/// or "id"; and a paging error when a page's last id does not exceed the id_above sent.
/// Records appended before a failure stay in Observations.
void FetchObservations(const QDate& StartDate, const QString& IconicTaxa,
                       const QString& BoundsQuery, TObservationArray& Observations,
                       const TFetchProgressEvent& OnProgress,
                       const TINatSettings& Settings = TINatSettings::Default());

/// The iNaturalist web map of the observations of TaxonIds (decimal ids joined by commas)
/// since StartDate inside the box BoundsQuery.
QString SpeciesMapUrl(const QDate& StartDate, const QString& TaxonIds, const QString& BoundsQuery,
                      const TINatSettings& Settings = TINatSettings::Default());
