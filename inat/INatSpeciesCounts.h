#pragma once

#include "INatObservations.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>

class TJsonValue;

/// Which species of one iNaturalist user to ask for.
struct TSpeciesCountsQuery {
    QString UserLogin;  ///< the user's login, as typed (percent-encoded when sent)
    QString IconicTaxa; ///< the iconic taxa setting, as the observation download sends it
    QString BoundsQuery; ///< swlat=…&swlng=…&nelat=…&nelng=…, inserted verbatim; empty: everywhere
};

/// Species counts come in pages of this many taxa, the most the service gives.
constexpr int SpeciesCountsPageSize = 500;

/// The species counts endpoint beside the observations endpoint ApiUrl: the last segment of its
/// path becomes observations/species_counts (…/v1/observations → …/v1/observations/species_counts).
QUrl SpeciesCountsEndpoint(const QUrl& ApiUrl);

/// The request for page Page (1-based) of Query's species counts at Endpoint:
/// ?user_id=<login>[&<bounds>]&iconic_taxa=<taxa>&locale=ru&per_page=500&page=<Page>.
/// The login and the iconic taxa are percent-encoded (the commas between taxa stay).
QUrl SpeciesCountsPageUrl(const QUrl& Endpoint, const TSpeciesCountsQuery& Query, int Page);

/// What one page of species counts holds.
struct TSpeciesCountsPage {
    /// "total_results": the number of taxa in all pages.
    int32_t TotalResults = 0;
    /// The number of elements of "results".
    int32_t ResultCount = 0;
    /// The display names of the page's taxa, in page order (TObservation::DisplayName of the
    /// taxon: its preferred common name, otherwise its scientific name); taxa without either
    /// name are left out.
    QStringList DisplayNames;
    /// The taxon id of every element, in page order (0 where there is none).
    QList<int32_t> TaxonIds;
    /// Taxa left without a display name because a name was longer than MaxTaxonNameLength.
    int32_t OverlongNames = 0;
};

/// Reads one page of the service's species counts (Root: the body's JSON object). Each element
/// of "results" is {"count": …, "taxon": {…}}; its taxon is decoded by the rules of
/// ParseObservation. Throws the errors of TotalResults, TError "Value 'results' not found" for
/// a missing "results", and "Invalid class typecast" for "results" that is no array or an
/// element that is no object.
TSpeciesCountsPage ParseSpeciesCountsPage(const TJsonValue& Root);

/// The message for a login the service does not know, or whose owner has no observation that
/// matches: "Пользователь iNaturalist «<Login>» не найден или у него нет наблюдений."
QString UnknownUserMessage(const QString& Login);

/// The species a user has observed, as the import takes them.
struct TUserSpecies {
    /// The display names, each once (exact repeats removed), in the order the service gave them.
    QStringList DisplayNames;
    /// Taxa (or observations) received in all.
    int32_t Received = 0;
    /// Taxa (or observations) left out because their name was longer than MaxTaxonNameLength.
    int32_t OverlongNames = 0;
    /// The service refused the pages past its result window (10,000 results): only the first
    /// Received taxa came.
    bool Truncated = false;
};

/// Downloads the display names of every taxon that Query's user has observed (within the box
/// of Query.BoundsQuery, or everywhere when it is empty; of Query.IconicTaxa), in pages of
/// SpeciesCountsPageSize by page=1, 2, … until "total_results" taxa have come, a page is short
/// or empty, or a page brings no taxon not seen before (a service that repeats itself),
/// calling OnProgress (taxa received so far, "total_results" of the first page) after every
/// non-empty page. A 403 after the first page (the service's answer past its window of 10,000
/// results) ends the download with what came, marked Truncated. Every request goes through one
/// TINatClient, as the observation download's do (User-Agent, pacing, 429 waits, time-outs,
/// caps); its waits serve every event of the thread, so the caller keeps user input away for
/// the call's duration. Cancellation, when given and triggered, ends the call with
/// TDownloadCancelled.
///
/// Throws TError UnknownUserMessage(Query.UserLogin) when the service answers 422 or its first
/// page holds no taxon; InvalidAnswerMessage when the first page's "total_results" cannot be
/// read; otherwise the client's failures, "получено видов: N" (taxa of the pages completed) in
/// the connection error, and those of ParseSpeciesCountsPage (as TDownloadError BrokenAnswer,
/// ReadAnswer).
TUserSpecies FetchSpeciesCounts(const TSpeciesCountsQuery& Query,
                                const TFetchProgressEvent& OnProgress,
                                const TINatSettings& Settings = TINatSettings::Default(),
                                TDownloadCancellation* Cancellation = nullptr);

/// The message for an answer whose count of results cannot be read (Detail: the reader's own
/// error): "iNaturalist прислал ответ, который не удалось разобрать: <Detail>".
QString InvalidAnswerMessage(const QString& Detail);

/// User observations come in pages of this many, the most the service gives.
constexpr int UserObservationsPageSize = 200;

/// The request for Query's user's observations after the id IdAbove at ApiUrl (the observation
/// endpoint): ?user_id=<login>[&<bounds>]&iconic_taxa=<taxa>&locale=ru&per_page=200
/// &order_by=id&order=asc&id_above=<IdAbove>, the login and the taxa percent-encoded.
QUrl UserObservationsPageUrl(const QUrl& ApiUrl, const TSpeciesCountsQuery& Query, int32_t IdAbove);

/// Which observations count.
using TObservationFilter = std::function<bool(const TObservation&)>;

/// Downloads Query's user's observations within the box of Query.BoundsQuery (of
/// Query.IconicTaxa) by ascending id in pages of UserObservationsPageSize, and gives the
/// display names of those Keep accepts (the caller's territory), each once, in the order of
/// their first observation. Paging ends at a short or empty page; a page whose last id does not
/// pass the cursor is refused (TakeObservationsPage). OnProgress gets (observations received,
/// "total_results" of the first page) after every non-empty page. The client, its waits and
/// Cancellation as for FetchSpeciesCounts.
///
/// Throws TError UnknownUserMessage(Query.UserLogin) when the service answers 422 or no
/// observation is kept; InvalidAnswerMessage when "total_results" cannot be read; otherwise
/// the client's failures ("получено наблюдений: N" in the connection error) and those of
/// TakeObservationsPage (as TDownloadError BrokenAnswer).
TUserSpecies FetchUserObservedSpecies(const TSpeciesCountsQuery& Query,
                                      const TObservationFilter& Keep,
                                      const TFetchProgressEvent& OnProgress,
                                      const TINatSettings& Settings = TINatSettings::Default(),
                                      TDownloadCancellation* Cancellation = nullptr);
