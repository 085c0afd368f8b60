#pragma once

#include "INatClient.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QUrl>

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
    QDate ObservedOn;       // the observation's own calendar date; null when the service gives none

    /// PreferredCommonName when non-empty, otherwise ScientificName (possibly empty).
    QString DisplayName() const;

    bool operator==(const TObservation&) const = default;
};

using TObservationArray = QList<TObservation>;

/// Progress of a download: observations received so far, and the total the service reported
/// on the first page. May be empty.
using TFetchProgressEvent = std::function<void(int32_t Received, int32_t Total)>;

/// No taxon name is longer than a few hundred characters; a longer one is no name (a list of
/// such rows would take seconds to sort and paint).
constexpr qsizetype MaxTaxonNameLength = 1000;

/// Decodes one element of a page's "results" array (a JSON object). Never fails: a missing,
/// null or mistyped member gives the field's empty value (0, empty text, false, 0.0). The
/// position is taken only from "geojson" → "coordinates" holding exactly two JSON numbers
/// (longitude, latitude) and only when "obscured" is not set. ObservedOn comes from
/// "observed_on" written as yyyy-mm-dd.
TObservation ParseObservation(const TJsonValue& Element);

/// The service's observation search. v2 answers only the members a request names in "fields"
/// and validates its parameters strictly (an unknown value is 422); v1 answers whole records.
enum class TApiVersion { V1, V2 };

/// The members every observation request of the program asks v2 for: those ParseObservation
/// reads, the id the paging needs, and the dates the stored copy keeps. The comma form needs
/// no percent-encoding.
inline constexpr char ObservationFields[] =
    "id,obscured,geojson.coordinates,observed_on,updated_at,taxon.name,"
    "taxon.preferred_common_name,taxon.english_common_name";

/// The v2 observations endpoint beside the configured v1 one: ApiUrl's path without its last
/// two segments, then "v2/observations" (https://host/v1/observations gives
/// https://host/v2/observations).
QUrl ObservationsV2Endpoint(const QUrl& ApiUrl);

/// The iconic taxa setting with every name the service knows written in the service's own
/// letter case ("aves,PLANTAE" gives "Aves,Plantae"): v2 refuses any other case. Other names
/// stay as they are, so that v1 goes on dropping them as it always has.
QString CanonicalIconicTaxa(const QString& IconicTaxa);

/// Throws TError "iNaturalist API v2 answer lacks the requested fields" unless every result
/// of a v2 page carries "geojson" (null allowed) and every non-null "taxon" carries "name":
/// a field list the service no longer understands would otherwise give an empty species list
/// without any error.
void CheckTrimmedPage(const TJsonValue& Page);

/// True when a v2 request that failed with Status should be made on v1 instead: 404 and 422
/// always (the endpoint or a parameter is refused), 500 on the first request of a load (a
/// v2 fault that v1 may not share). Any other failure is the same on both.
bool CallsForV1(int Status, bool FirstRequest);
/// (longitude, latitude) and only when "obscured" is not set. The taxon's names are single
/// lines (ToSingleLine: each line break a space); a name longer than MaxTaxonNameLength is
/// read as empty, so the display name falls back to the scientific name, or is empty.
/// ObservedOn is "observed_on" when it is a "yyyy-mm-dd" text of a real date, null otherwise.
TObservation ParseObservation(const TJsonValue& Element);

/// Whether a name of Element's taxon is longer than MaxTaxonNameLength (and so left out by
/// ParseObservation).
bool HasOverlongTaxonName(const TJsonValue& Element);

/// "total_results" of a page (the body's JSON object), by the integer rule of every member the
/// download reads: a whole JSON number or a string holding a decimal integer, both in the
/// signed 32-bit range, true as 1 and false as 0. Throws TError "Value 'total_results' not
/// found" when missing, "'<text>' is not a valid integer value for 'total_results'" otherwise.
int32_t TotalResults(const TJsonValue& Page);

/// Downloads every observation since StartDate's calendar date for the iconic taxa inside the
/// box BoundsQuery, in pages of 200 (the service's largest) by ascending id, appending them to
/// Observations and calling OnProgress after every non-empty page. The call ends at the first
/// page shorter than the page size (or empty), so N observations take N / 200 + 1 requests,
/// rounded down.
///
/// Synchronous; every request goes through one TINatClient (pacing, 429 waits, time-outs,
/// caps: see there), whose waits serve every event of the thread, so the caller keeps user
/// input away for the call's duration. An exception thrown by OnProgress ends the call and
/// passes on unchanged. Cancellation, when given and triggered, ends the call with
/// TDownloadCancelled.
///
/// Throws TError: "Ошибка соединения с <API host> (получено наблюдений: N). <reason>" for a
/// network failure, time-out, oversized or undecodable body; "iNaturalist HTTP <code>
/// (<reason phrase>)" for any status but 200; "Invalid JSON response from iNaturalist" for a
/// body that is not a JSON object; and the errors of TakeObservationsPage. Each is a
/// TDownloadError of its kind (TINatClient::GetPage), those of TakeObservationsPage BrokenAnswer.
/// Records appended before a failure or a cancel stay in Observations.
void FetchObservations(const QDate& StartDate, const QString& IconicTaxa,
                       const QString& BoundsQuery, TObservationArray& Observations,
                       const TFetchProgressEvent& OnProgress,
                       const TINatSettings& Settings = TINatSettings::Default(),
                       TDownloadCancellation* Cancellation = nullptr,
                       TApiVersion Version = TApiVersion::V1);

/// FetchObservations on v2 with ObservationFields, every page checked by CheckTrimmedPage.
/// When v2 fails as CallsForV1 says, what it delivered is taken back out of Observations and
/// the download runs once more on v1; the result then tells so (true). Its other failures
/// are FetchObservations'.
bool FetchObservationsPreferringV2(const QDate& StartDate, const QString& IconicTaxa,
                                   const QString& BoundsQuery, TObservationArray& Observations,
                                   const TFetchProgressEvent& OnProgress,
                                   const TINatSettings& Settings = TINatSettings::Default(),
                                   TDownloadCancellation* Cancellation = nullptr);

// ---- Parts of the paged download, public so that they can be tested apart -----------------

/// The most results the service gives per page; it cuts larger values to this silently.
constexpr int32_t MaxObservationsPageSize = 200;

/// Where a paged download stands between two pages.
struct TObservationPaging {
    int32_t IdAbove = 0;  // the cursor sent with the next request; 0 before the first
    int32_t Received = 0; // observations of the pages completed so far
    int32_t Total = 0;    // "total_results" of the first page
    int32_t PageSize = MaxObservationsPageSize; // "per_page" asked for
    /// Set by the page that ends the download: one shorter than the page size the service
    /// applied (its "per_page" when it reports one, else PageSize), so no later page can exist.
    bool Complete = false;
};

/// The URL of the page that Paging asks for next: Endpoint, then "?d1=<yyyy-mm-dd>&",
/// BoundsQuery verbatim, "&iconic_taxa=", IconicTaxa, "&locale=ru&per_page=<PageSize>" and
/// "&order_by=id&order=asc&id_above=<IdAbove>". IconicTaxa is percent-encoded except for
/// letters, digits, "-._~" and the commas between names, so that a hand-edited value holding
/// "#", "&" or a space cannot cut the URL or add a parameter; a value of names and commas
/// goes out unchanged.
QUrl ObservationsPageUrl(const QUrl& Endpoint, const QDate& StartDate, const QString& IconicTaxa,
                         const QString& BoundsQuery, const TObservationPaging& Paging);

/// Endpoint, then "?d1=<yyyy-mm-dd>&", BoundsQuery verbatim, "&iconic_taxa=" (encoded as in
/// ObservationsPageUrl), "&locale=ru", and Tail (parameters beginning with "&", written by the
/// caller without a raw "+", which the service reads as a space).
QUrl FilteredObservationsUrl(const QUrl& Endpoint, const QDate& StartDate,
                             const QString& IconicTaxa, const QString& BoundsQuery,
                             const QString& Tail);

/// A time as the service's filters take it: UTC, "yyyy-mm-ddThh:mm:ssZ" (an offset's "+"
/// would reach the service as a space and silently drop the filter).
QString ServiceTimeText(const QDateTime& Time);

/// Takes one page (the body's JSON object) into Observations and moves Paging on. Returns
/// false at the page with no results, which ends the download (nothing changes then); a page
/// shorter than the page size is taken and sets Paging.Complete.
///
/// On the first page (IdAbove 0) "total_results" is required. Throws TError: "Value '<name>'
/// not found" for a missing "total_results", "results" or last "id"; "'<text>' is not a valid
/// integer value for '<name>'" for a "total_results" or last "id" that is no 32-bit integer;
/// "Invalid class typecast" for a "results" that is no array or an element that is no object
/// (the elements before it are appended); and "iNaturalist paging did not advance: the last
/// observation id <id> on the page does not exceed id_above=<IdAbove>" (the page's records
/// are appended), since asking again would bring the same page back for ever.
bool TakeObservationsPage(const TJsonValue& Page, TObservationPaging& Paging,
                          TObservationArray& Observations);

/// The iNaturalist web map of the observations of TaxonIds (decimal ids joined by commas)
/// since StartDate inside the box BoundsQuery.
QString SpeciesMapUrl(const QDate& StartDate, const QString& TaxonIds, const QString& BoundsQuery,
                      const TINatSettings& Settings = TINatSettings::Default());
