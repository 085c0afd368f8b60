/*
 * Downloads the species one iNaturalist user has observed, in one of two ways: paging the
 * species_counts endpoint by page number, or paging the user's observations by ascending id and
 * keeping those a filter accepts. Both send every request through one TINatClient and collect
 * display names in a TNameCollector, which drops empty names and repeats while keeping arrival
 * order. Both turn a 422 answer, or a result with nothing in it, into the unknown-user error.
 * Answers that cannot be read become TDownloadError BrokenAnswer, through ImportTotal for the
 * count and ReadAnswer for the body.
 */
#include "INatSpeciesCounts.h"

#include "Errors.h"
#include "Json.h"
#include "JsonAccess.h"

#include <QSet>

#include <utility>

namespace {

/// The first page's "total_results" as the import reads it: a count it cannot read is the
/// service's fault, told in Russian with the reader's words as the detail.
int32_t ImportTotal(const TJsonValue& Page) {
    try {
        return TotalResults(Page);
    } catch (const TError& error) {
        // Only the reader's message survives as the detail; the original error's type is lost.
        throw TDownloadError(TDownloadFailure::BrokenAnswer, InvalidAnswerMessage(error.Message()));
    }
}

/// Names, each once, in order of arrival.
class TNameCollector {
public:
    void Add(const QString& Name) {
        // FSeen gives a quick repeat check while FNames keeps the order; an empty name is never
        // stored.
        if (!Name.isEmpty() && !FSeen.contains(Name)) {
            FSeen.insert(Name);
            FNames.append(Name);
        }
    }
    // The list is moved out, so a second Take gives an empty list; FSeen is kept, so a name
    // already seen is still refused afterwards.
    QStringList Take() { return std::move(FNames); }

private:
    QSet<QString> FSeen;
    QStringList FNames;
};

QString PercentEncoded(const QString& Text, const QByteArray& Kept = {}) {
    // Characters in Kept stay as they are, so with "," the taxa "Aves,Mammalia" keep their comma;
    // the encoding is ASCII, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(Text, Kept));
}

} // namespace

// Trace: "/v1/observations/" loses its trailing slash, is cut after the last '/' to "/v1/", and
// gives "/v1/observations/species_counts"; a path without a slash is cut to nothing and becomes
// "/". Scheme, host and any query are copied from ApiUrl unchanged.
QUrl SpeciesCountsEndpoint(const QUrl& ApiUrl) {
    QUrl endpoint = ApiUrl;
    QString path = ApiUrl.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    path.truncate(path.lastIndexOf(u'/') + 1);
    if (path.isEmpty())
        path = QStringLiteral("/");
    endpoint.setPath(path + QStringLiteral("observations/species_counts"));
    return endpoint;
}

QUrl SpeciesCountsPageUrl(const QUrl& Endpoint, const TSpeciesCountsQuery& Query, int Page) {
    // BoundsQuery goes in unencoded, so it must already be a valid query fragment; the assembled
    // text is handed to RequestUrl.
    QString query =
        QStringLiteral("user_id=") + QString::fromLatin1(QUrl::toPercentEncoding(Query.UserLogin));
    if (!Query.BoundsQuery.isEmpty())
        query += u'&' + Query.BoundsQuery;
    query += QStringLiteral("&iconic_taxa=") +
             QString::fromLatin1(QUrl::toPercentEncoding(Query.IconicTaxa, ",")) +
             QStringLiteral("&locale=ru&per_page=") + QString::number(SpeciesCountsPageSize) +
             QStringLiteral("&page=") + QString::number(Page);
    return RequestUrl(Endpoint, query);
}

TSpeciesCountsPage ParseSpeciesCountsPage(const TJsonValue& Root) {
    TSpeciesCountsPage page;
    // The total is read again here even though the caller has already checked it, so a page whose
    // count fails also fails to parse.
    page.TotalResults = TotalResults(Root);
    const TJsonValue results = GetJsonArray(Root, QStringLiteral("results"));
    // ResultCount counts every element, named or not, so the caller's short-page test sees the
    // page as it was sent.
    page.ResultCount = int32_t(results.Size());
    for (qsizetype i = 0; i < results.Size(); ++i) {
        const TJsonValue element = results[i];
        if (!element.IsObject())
            throw InvalidClassTypecast();
        // An element carries its taxon as an observation does, so the names follow exactly
        // the rules of the species list.
        const TObservation taxon = ParseObservation(element);
        const QString name = taxon.DisplayName();
        if (!name.isEmpty())
            page.DisplayNames.append(name);
        else if (HasOverlongTaxonName(element))
            ++page.OverlongNames;
        // TaxonIds gets an entry for every element, including 0, so it lines up with "results",
        // while DisplayNames holds only named taxa.
        page.TaxonIds.append(taxon.TaxonId);
    }
    return page;
}

QString UnknownUserMessage(const QString& Login) {
    return QStringLiteral("Пользователь iNaturalist «%1» не найден или у него нет наблюдений.")
        .arg(Login);
}

QString InvalidAnswerMessage(const QString& Detail) {
    return QStringLiteral("iNaturalist прислал ответ, который не удалось разобрать: %1")
        .arg(Detail);
}

TUserSpecies FetchSpeciesCounts(const TSpeciesCountsQuery& Query,
                                const TFetchProgressEvent& OnProgress,
                                const TINatSettings& Settings,
                                TDownloadCancellation* Cancellation) {
    const QUrl endpoint = SpeciesCountsEndpoint(Settings.ApiUrl);
    TINatClient client(Settings, Cancellation);
    TUserSpecies species;
    TNameCollector names;
    QSet<int32_t> seenTaxa;
    // The total comes from the first page only; later pages' totals are still read, so an
    // unreadable count on any page fails the download.
    int32_t total = 0;
    for (int page = 1;; ++page) {
        TSpeciesCountsPage content;
        try {
            const TJsonDocument document =
                client.GetPage(SpeciesCountsPageUrl(endpoint, Query, page),
                               QStringLiteral("получено видов: %1").arg(species.Received));
            const int32_t pageTotal = ImportTotal(document.Root());
            if (page == 1)
                total = pageTotal;
            content = ReadAnswer([&] { return ParseSpeciesCountsPage(document.Root()); });
        } catch (const THttpStatusError& error) {
            // The service's answer to a login it does not know.
            if (error.Status() == 422)
                throw TError(UnknownUserMessage(Query.UserLogin));
            // Its answer past the 10,000 results it lets a query page through: what came stays.
            if (error.Status() == 403 && page > 1) {
                species.Truncated = true;
                // On the first page a 403 is not caught here and is rethrown below.
                break;
            }
            throw;
        }
        // A user without a matching observation is as good as unknown here.
        if (page == 1 && content.ResultCount == 0)
            throw TError(UnknownUserMessage(Query.UserLogin));
        if (content.ResultCount == 0)
            break;
        // A page without a taxon not seen before moves nothing on: asking further would bring
        // the same again. A taxon without an id cannot tell.
        bool anyNew = false;
        // Only positive ids count, so a page whose ids are all 0 also ends the download.
        for (const int32_t id : std::as_const(content.TaxonIds)) {
            if (id > 0 && !seenTaxa.contains(id)) {
                anyNew = true;
                seenTaxa.insert(id);
            }
        }
        if (!anyNew)
            break;
        for (const QString& name : std::as_const(content.DisplayNames))
            names.Add(name);
        species.OverlongNames += content.OverlongNames;
        species.Received += content.ResultCount;
        if (OnProgress)
            OnProgress(species.Received, total);
        // A short page is the last one, whatever the total said.
        if (species.Received >= total || content.ResultCount < SpeciesCountsPageSize)
            break;
    }
    species.DisplayNames = names.Take();
    return species;
}

QUrl UserObservationsPageUrl(const QUrl& ApiUrl, const TSpeciesCountsQuery& Query,
                             int32_t IdAbove) {
    // A '?' is appended to ApiUrl's full text, so the endpoint is expected to carry no query of
    // its own; the whole string is then parsed strictly.
    QString url = ApiUrl.toString(QUrl::FullyEncoded) + QStringLiteral("?user_id=") +
                  PercentEncoded(Query.UserLogin);
    if (!Query.BoundsQuery.isEmpty())
        url += u'&' + Query.BoundsQuery;
    url += QStringLiteral("&iconic_taxa=") + PercentEncoded(Query.IconicTaxa, ",") +
           QStringLiteral("&locale=ru&per_page=") + QString::number(UserObservationsPageSize) +
           QStringLiteral("&order_by=id&order=asc&id_above=") + QString::number(IdAbove);
    return QUrl::fromEncoded(url.toLatin1(), QUrl::StrictMode);
}

TUserSpecies FetchUserObservedSpecies(const TSpeciesCountsQuery& Query,
                                      const TObservationFilter& Keep,
                                      const TFetchProgressEvent& OnProgress,
                                      const TINatSettings& Settings,
                                      TDownloadCancellation* Cancellation) {
    TINatClient client(Settings, Cancellation);
    TUserSpecies species;
    TNameCollector names;
    int32_t kept = 0;
    // The paging state (cursor IdAbove, Received, Total) is advanced only by TakeObservationsPage.
    TObservationPaging paging;
    for (;;) {
        const int32_t receivedBefore = paging.Received;
        TObservationArray observations;
        try {
            const TJsonDocument document =
                client.GetPage(UserObservationsPageUrl(Settings.ApiUrl, Query, paging.IdAbove),
                               QStringLiteral("получено наблюдений: %1").arg(paging.Received));
            // A cursor of 0 marks the first request; the count's value is discarded here, and only
            // a failure to read it matters.
            if (paging.IdAbove == 0)
                ImportTotal(document.Root());
            // A false answer ends the loop before any progress is reported for that request.
            if (!ReadAnswer(
                    [&] { return TakeObservationsPage(document.Root(), paging, observations); }))
                break;
            // Each kept observation is paired with its JSON element by position, so that the
            // overlong-name check can read the raw taxon.
            const TJsonValue results = document.Root().Member("results");
            for (qsizetype i = 0; i < observations.size(); ++i) {
                const TObservation& observation = observations[i];
                if (!Keep(observation))
                    continue;
                ++kept;
                const QString name = observation.DisplayName();
                // Overlong names are counted per kept observation, so one taxon seen three times
                // counts three.
                if (name.isEmpty() && HasOverlongTaxonName(results[i]))
                    ++species.OverlongNames;
                names.Add(name);
            }
        } catch (const THttpStatusError& error) {
            if (error.Status() == 422)
                throw TError(UnknownUserMessage(Query.UserLogin));
            throw;
        }
        species.Received = paging.Received;
        if (OnProgress)
            OnProgress(paging.Received, paging.Total);
        // A page is short when Received grew by fewer than 200; the loop ends after reporting it.
        if (paging.Received - receivedBefore < UserObservationsPageSize)
            break;
    }
    // This is also reached when observations came but Keep refused them all.
    if (kept == 0)
        throw TError(UnknownUserMessage(Query.UserLogin));
    species.DisplayNames = names.Take();
    return species;
}
