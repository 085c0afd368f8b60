#pragma once

#include "INatObservations.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>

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
};

/// Reads one page of the service's species counts (Root: the body's JSON object). Each element
/// of "results" is {"count": …, "taxon": {…}}; its taxon is decoded by the rules of
/// ParseObservation. Throws TError "Value 'total_results' not found" / "Value 'results' not
/// found" for a missing member, a conversion error for a "total_results" that is no integer,
/// and "Invalid class typecast" for "results" that is no array or an element that is no object.
TSpeciesCountsPage ParseSpeciesCountsPage(const TJsonValue& Root);

/// The message for a login the service does not know, or whose owner has no observation that
/// matches: "Пользователь iNaturalist «<Login>» не найден или у него нет наблюдений."
QString UnknownUserMessage(const QString& Login);

/// Downloads the display names of every taxon that Query's user has observed (within the box
/// of Query.BoundsQuery, or everywhere when it is empty; of Query.IconicTaxa), in pages of
/// SpeciesCountsPageSize by page=1, 2, … until "total_results" taxa have come or a page is
/// empty, calling OnProgress (taxa received so far, "total_results" of the first page) after
/// every non-empty page. Every request goes through one TINatClient, as the observation
/// download's do (User-Agent, pacing, 429 waits, time-outs, caps); its waits serve every event
/// of the thread, so the caller keeps user input away for the call's duration.
/// Cancellation, when given and triggered, ends the call with TDownloadCancelled.
///
/// Throws TError UnknownUserMessage(Query.UserLogin) when the service answers 422 or its first
/// page holds no taxon; otherwise the client's failures, "получено видов: N" (taxa of the pages
/// completed) in the connection error, and those of ParseSpeciesCountsPage (as TDownloadError
/// BrokenAnswer, ReadAnswer).
QStringList FetchSpeciesCounts(const TSpeciesCountsQuery& Query,
                               const TFetchProgressEvent& OnProgress,
                               const TINatSettings& Settings = TINatSettings::Default(),
                               TDownloadCancellation* Cancellation = nullptr);
