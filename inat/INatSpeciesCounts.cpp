#include "INatSpeciesCounts.h"

#include "Errors.h"
#include "Json.h"
#include "JsonAccess.h"

namespace {

/// "total_results": required, a whole number (or a decimal integer as text) in the 32-bit range.
int32_t TotalResults(const TJsonValue& Root) {
    const TJsonValue member = Root.Member("total_results");
    if (member.IsAbsent())
        throw TError(QStringLiteral("Value 'total_results' not found"));
    if ((member.IsNumber() && member.IsWholeNumber()) || member.IsString()) {
        bool ok = false;
        const int32_t value = member.ToQString().toInt(&ok);
        if (ok)
            return value;
    }
    const QString shown = member.IsNumber() || member.IsString() ? member.ToQString()
                          : member.IsNull()                      ? QStringLiteral("null")
                          : member.IsArray()                     ? QStringLiteral("[...]")
                          : member.IsBool()                      ? QStringLiteral("bool")
                                                                 : QStringLiteral("{...}");
    throw TError(
        QStringLiteral("'%1' is not a valid integer value for 'total_results'").arg(shown));
}

} // namespace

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
    QString url = Endpoint.toString(QUrl::FullyEncoded) + QStringLiteral("?user_id=") +
                  QString::fromLatin1(QUrl::toPercentEncoding(Query.UserLogin));
    if (!Query.BoundsQuery.isEmpty())
        url += u'&' + Query.BoundsQuery;
    url += QStringLiteral("&iconic_taxa=") +
           QString::fromLatin1(QUrl::toPercentEncoding(Query.IconicTaxa, ",")) +
           QStringLiteral("&locale=ru&per_page=") + QString::number(SpeciesCountsPageSize) +
           QStringLiteral("&page=") + QString::number(Page);
    // Strict: what is written here is what goes out, every escape as it stands.
    return QUrl::fromEncoded(url.toLatin1(), QUrl::StrictMode);
}

TSpeciesCountsPage ParseSpeciesCountsPage(const TJsonValue& Root) {
    TSpeciesCountsPage page;
    page.TotalResults = TotalResults(Root);
    const TJsonValue results = GetJsonArray(Root, QStringLiteral("results"));
    page.ResultCount = int32_t(results.Size());
    for (qsizetype i = 0; i < results.Size(); ++i) {
        const TJsonValue element = results[i];
        if (!element.IsObject())
            throw InvalidClassTypecast();
        // An element carries its taxon as an observation does, so the names follow exactly
        // the rules of the species list.
        const QString name = ParseObservation(element).DisplayName();
        if (!name.isEmpty())
            page.DisplayNames.append(name);
    }
    return page;
}

QString UnknownUserMessage(const QString& Login) {
    return QStringLiteral("Пользователь iNaturalist «%1» не найден или у него нет наблюдений.")
        .arg(Login);
}

QStringList FetchSpeciesCounts(const TSpeciesCountsQuery& Query,
                               const TFetchProgressEvent& OnProgress, const TINatSettings& Settings,
                               TDownloadCancellation* Cancellation) {
    const QUrl endpoint = SpeciesCountsEndpoint(Settings.ApiUrl);
    TINatClient client(Settings, Cancellation);
    QStringList names;
    int32_t received = 0;
    int32_t total = 0;
    for (int page = 1;; ++page) {
        TSpeciesCountsPage content;
        try {
            const TJsonDocument document =
                client.GetPage(SpeciesCountsPageUrl(endpoint, Query, page),
                               QStringLiteral("получено видов: %1").arg(received));
            content = ReadAnswer([&] { return ParseSpeciesCountsPage(document.Root()); });
        } catch (const THttpStatusError& error) {
            // The service's answer to a login it does not know.
            if (error.Status() == 422)
                throw TError(UnknownUserMessage(Query.UserLogin));
            throw;
        }
        if (page == 1) {
            // A user without a matching observation is as good as unknown here.
            if (content.ResultCount == 0)
                throw TError(UnknownUserMessage(Query.UserLogin));
            total = content.TotalResults;
        }
        if (content.ResultCount == 0)
            break;
        names.append(content.DisplayNames);
        received += content.ResultCount;
        if (OnProgress)
            OnProgress(received, total);
        if (received >= total)
            break;
    }
    return names;
}
