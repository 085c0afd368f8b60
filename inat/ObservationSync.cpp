#include "ObservationSync.h"

#include "Errors.h"
#include "Json.h"
#include "JsonAccess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QScopeGuard>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>

namespace {

/// The service indexes an update some time after it stamps it: changes are asked for from
/// this long before the last sync.
constexpr qint64 DeltaOverlapSeconds = 3600;
/// A full sync repairs what no update stamp shows (coordinates obscured later, renamed taxa,
/// late indexing): at least this often.
constexpr qint64 FullSyncIntervalMs = qint64(7) * 24 * 3600 * 1000;
/// The most ids one "id=" request names (a page's worth).
constexpr qsizetype IdsPerRequest = MaxObservationsPageSize;

/// The "id" of a result: a whole JSON number or a decimal text in the 32-bit range.
int32_t RequiredId(const TJsonValue& Element) {
    const TJsonValue id = Element.Member("id");
    if ((id.IsNumber() && id.IsWholeNumber()) || id.IsString()) {
        const std::string_view text = id.Text();
        int32_t value = 0;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
        if (parsed.ec == std::errc() && parsed.ptr == text.data() + text.size())
            return value;
    }
    throw TError(QStringLiteral("Value 'id' not found"));
}

/// "total_results", which every sync request needs.
int64_t RequiredTotal(const TJsonValue& Page) {
    const TJsonValue total = Page.Member("total_results");
    if (total.IsNumber() && total.IsWholeNumber()) {
        const std::string_view text = total.Text();
        int64_t value = 0;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
        if (parsed.ec == std::errc() && parsed.ptr == text.data() + text.size())
            return value;
    }
    throw TError(QStringLiteral("Value 'total_results' not found"));
}

/// "updated_at" in UTC; invalid when absent or unreadable.
QDateTime UpdatedAt(const TJsonValue& Element) {
    const TJsonValue updated = Element.Member("updated_at");
    return updated.IsString() ? QDateTime::fromString(updated.ToQString(), Qt::ISODate).toUTC()
                              : QDateTime();
}

QString Progress(qsizetype Received) {
    return QStringLiteral("получено наблюдений: %1").arg(Received);
}

/// Ids against stored records, by id.
struct TIdOrder {
    bool operator()(int32_t A, const TStoredObservation& B) const { return A < B.Id; }
    bool operator()(const TStoredObservation& A, int32_t B) const { return A.Id < B; }
};

/// The observations of paged requests, and the marks a full sync keeps.
struct TPages {
    QList<TIdentifiedObservation> Records;
    int64_t Total = 0;      // "total_results" of the first page
    QDateTime NewestUpdate; // among Records
};

/// The requests of one sync, all on one API version and one client.
class TSyncRun {
public:
    TSyncRun(const TINatSettings& Settings, TDownloadCancellation* Cancellation,
             TApiVersion Version, QString IconicTaxa, QString BoundsQuery)
        : FSettings(Settings)
        , FClient(Settings, Cancellation)
        , FVersion(Version)
        , FIconicTaxa(std::move(IconicTaxa))
        , FBoundsQuery(std::move(BoundsQuery)) {}

    /// The search since D1 with Tail; on v2 with the field list. OnV1 forces v1 (id lists).
    QUrl Url(const QDate& D1, const QString& Tail, bool OnV1 = false) const {
        const bool v2 = FVersion == TApiVersion::V2 && !OnV1;
        return FilteredObservationsUrl(
            v2 ? ObservationsV2Endpoint(FSettings.ApiUrl) : FSettings.ApiUrl, D1, FIconicTaxa,
            FBoundsQuery,
            v2 ? Tail + QStringLiteral("&fields=") + QLatin1StringView(ObservationFields) : Tail);
    }

    /// One page; the first answer's Date becomes the sync's server time.
    TJsonDocument Get(const QUrl& Url, qsizetype Received, bool OnV1 = false) {
        if (!FServerTime)
            FServerTime = QDateTime::currentDateTimeUtc();
        ++Requests;
        TJsonDocument page = FClient.GetPage(Url, Progress(Received));
        if (Requests == 1)
            FServerTime = FClient.LastServerDate().value_or(*FServerTime);
        if (FVersion == TApiVersion::V2 && !OnV1)
            CheckTrimmedPage(page.Root());
        return page;
    }

    /// The service's clock at the first answer (the program's when it sent no Date).
    QDateTime ServerTime() const { return FServerTime.value_or(QDateTime::currentDateTimeUtc()); }

    /// Every observation since D1 matching Tail, by ascending id in pages of 200.
    TPages Pages(const QDate& D1, const QString& Tail, const TFetchProgressEvent& OnProgress) {
        TPages pages;
        TObservationPaging paging;
        for (;;) {
            const TJsonDocument page =
                Get(Url(D1, Tail + QStringLiteral("&per_page=%1&order_by=id&order=asc&id_above=%2")
                                       .arg(paging.PageSize)
                                       .arg(paging.IdAbove)),
                    paging.Received);
            TObservationArray parsed;
            const bool first = paging.IdAbove == 0;
            if (first)
                pages.Total = RequiredTotal(page.Root());
            if (!TakeObservationsPage(page.Root(), paging, parsed))
                break;
            const TJsonValue results = page.Root().Member("results");
            for (qsizetype i = 0; i < parsed.size(); ++i) {
                pages.Records.append({RequiredId(results[i]), parsed[i]});
                const QDateTime updated = UpdatedAt(results[i]);
                if (updated.isValid() &&
                    (!pages.NewestUpdate.isValid() || updated > pages.NewestUpdate))
                    pages.NewestUpdate = updated;
            }
            if (OnProgress)
                OnProgress(paging.Received, paging.Total);
            if (paging.Complete)
                break;
        }
        return pages;
    }

    /// What the search since D1 matches now: one request, the newest update first.
    TSyncSignature Signature(const QDate& D1) {
        const TJsonDocument page =
            Get(Url(D1, QStringLiteral("&order_by=updated_at&order=desc&per_page=1")), 0);
        TSyncSignature signature;
        signature.Count = RequiredTotal(page.Root());
        const TJsonValue results = GetJsonArray(page.Root(), QStringLiteral("results"));
        if (results.Size() > 0)
            signature.NewestUpdate = UpdatedAt(results[0]);
        return signature;
    }

    /// The ids the search since D1 matches now, ascending (v1: v2 answers no ids alone).
    QList<int32_t> LiveIds(const QDate& D1, const TFetchProgressEvent& OnProgress,
                           int64_t Expected) {
        QList<int32_t> ids;
        for (int32_t idAbove = 0;;) {
            const TJsonDocument page = Get(
                Url(D1,
                    QStringLiteral("&only_id=true&per_page=%1&order_by=id&order=asc&id_above=%2")
                        .arg(MaxObservationsPageSize)
                        .arg(idAbove),
                    true),
                ids.size(), true);
            const TJsonValue results = GetJsonArray(page.Root(), QStringLiteral("results"));
            for (qsizetype i = 0; i < results.Size(); ++i)
                ids.append(RequiredId(results[i]));
            if (results.Size() == 0)
                break;
            if (ids.back() <= idAbove)
                throw TError(QStringLiteral("iNaturalist paging did not advance: the last "
                                            "observation id %1 on the page does not exceed "
                                            "id_above=%2")
                                 .arg(ids.back())
                                 .arg(idAbove));
            idAbove = ids.back();
            if (OnProgress)
                OnProgress(int32_t(ids.size()), int32_t(Expected));
            if (results.Size() < MaxObservationsPageSize)
                break;
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return ids;
    }

    /// The observations of Ids (at most IdsPerRequest) that the search since D1 matches.
    QList<TIdentifiedObservation> ByIds(const QDate& D1, const QList<int32_t>& Ids) {
        QStringList texts;
        for (const int32_t id : Ids)
            texts.append(QString::number(id));
        const TJsonDocument page =
            Get(Url(D1, QStringLiteral("&id=") + texts.join(u',') +
                            QStringLiteral("&per_page=%1&order_by=id&order=asc")
                                .arg(MaxObservationsPageSize)),
                0);
        const TJsonValue results = GetJsonArray(page.Root(), QStringLiteral("results"));
        QList<TIdentifiedObservation> found;
        for (qsizetype i = 0; i < results.Size(); ++i) {
            if (!results[i].IsObject())
                throw InvalidClassTypecast();
            found.append({RequiredId(results[i]), ParseObservation(results[i])});
        }
        return found;
    }

    int Requests = 0;

private:
    const TINatSettings& FSettings;
    TINatClient FClient;
    TApiVersion FVersion;
    QString FIconicTaxa;
    QString FBoundsQuery;
    std::optional<QDateTime> FServerTime;
};

/// The sync itself, on Run's API version. Returns the new copy; Held stays as it was.
TObservationStore RunSync(TSyncRun& Run, const TObservationStore* Held, bool Full,
                          const QDate& StartDate, const QDateTime& Now,
                          const TFetchProgressEvent& OnProgress, TSyncKind& Kind) {
    if (Full) {
        Kind = TSyncKind::Full;
        TPages pages = Run.Pages(StartDate, QString(), OnProgress);
        TObservationStore copy;
        copy.Horizon = StartDate;
        copy.LastFullSync = Now;
        copy.Watermark = Run.ServerTime();
        copy.Signature = {pages.Total, pages.NewestUpdate};
        copy.Upsert(std::move(pages.Records));
        return copy;
    }

    const TSyncSignature signature = Run.Signature(Held->Horizon);
    TObservationStore copy = *Held;
    copy.Watermark = Run.ServerTime();
    if (signature == Held->Signature) {
        Kind = TSyncKind::Unchanged;
        return copy;
    }
    Kind = TSyncKind::Delta;
    TPages changed = Run.Pages(Held->Horizon,
                               QStringLiteral("&updated_since=") +
                                   ServiceTimeText(Held->Watermark.addSecs(-DeltaOverlapSeconds)),
                               OnProgress);
    copy.Upsert(std::move(changed.Records));
    if (copy.Records.size() != signature.Count) {
        // Deletions and observations that left the search carry no update stamp the search
        // still matches: only the list of live ids shows them.
        const QList<int32_t> live = Run.LiveIds(Held->Horizon, OnProgress, signature.Count);
        copy.Retain(live);
        QList<int32_t> missing;
        std::set_difference(live.cbegin(), live.cend(), copy.Records.cbegin(), copy.Records.cend(),
                            std::back_inserter(missing), TIdOrder());
        QList<TIdentifiedObservation> fetched;
        for (qsizetype at = 0; at < missing.size(); at += IdsPerRequest)
            fetched += Run.ByIds(Held->Horizon, missing.mid(at, IdsPerRequest));
        copy.Upsert(std::move(fetched));
    }
    copy.Signature = signature;
    return copy;
}

} // namespace

TObservationSync::TObservationSync(QString Folder, TINatSettings Settings,
                                   std::function<QDateTime()> Now)
    : FFolder(std::move(Folder))
    , FSettings(std::move(Settings))
    , FNow(std::move(Now)) {}

QString TObservationSync::KeyOf(const QString& IconicTaxa, const QString& BoundsQuery) const {
    return CanonicalIconicTaxa(IconicTaxa) + u'\n' + BoundsQuery + u'\n' +
           FSettings.ApiUrl.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
               .toString();
}

QString TObservationSync::CopyPath(const QString& IconicTaxa, const QString& BoundsQuery) const {
    const QByteArray hash =
        QCryptographicHash::hash(KeyOf(IconicTaxa, BoundsQuery).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return QDir(FFolder).filePath(
        QStringLiteral("observations-%1.qvo").arg(QString::fromLatin1(hash)));
}

std::shared_ptr<const TObservationStore> TObservationSync::Copy(const QString& IconicTaxa,
                                                                const QString& BoundsQuery) const {
    return FCopies.value(KeyOf(IconicTaxa, BoundsQuery));
}

void TObservationSync::SetThrottleWaitEvent(
    std::function<void(std::chrono::seconds Left)> OnThrottleWait) {
    FSettings.OnThrottleWait = std::move(OnThrottleWait);
}

TSyncResult TObservationSync::Sync(const QDate& StartDate, const QString& IconicTaxa,
                                   const QString& BoundsQuery, bool Full,
                                   const TFetchProgressEvent& OnProgress,
                                   TDownloadCancellation* Cancellation) {
    const QString key = KeyOf(IconicTaxa, BoundsQuery);
    const QString path = CopyPath(IconicTaxa, BoundsQuery);
    std::shared_ptr<const TObservationStore> held = FCopies.value(key);
    if (!held)
        if (std::optional<TObservationStore> loaded = TObservationStore::Load(path, key))
            held = std::make_shared<const TObservationStore>(std::move(*loaded));

    const QDateTime now = FNow ? FNow() : QDateTime::currentDateTimeUtc();
    const bool full = Full || !held || StartDate < held->Horizon || !held->LastFullSync.isValid() ||
                      !held->Watermark.isValid() ||
                      held->LastFullSync.msecsTo(now) > FullSyncIntervalMs;

    TSyncResult result;
    const QString iconicTaxa = CanonicalIconicTaxa(IconicTaxa);
    std::optional<TObservationStore> synced;
    {
        TSyncRun run(FSettings, Cancellation, TApiVersion::V2, iconicTaxa, BoundsQuery);
        const auto countRequests = qScopeGuard([&] { result.Requests += run.Requests; });
        try {
            synced = ReadAnswer([&] {
                return RunSync(run, held.get(), full, StartDate, now, OnProgress, result.Kind);
            });
        } catch (const THttpStatusError& error) {
            if (!CallsForV1(error.Status(), run.Requests == 1))
                throw;
        }
    }
    if (!synced) {
        result.FellBackToV1 = true;
        TSyncRun run(FSettings, Cancellation, TApiVersion::V1, iconicTaxa, BoundsQuery);
        const auto countRequests = qScopeGuard([&] { result.Requests += run.Requests; });
        synced = ReadAnswer([&] {
            return RunSync(run, held.get(), full, StartDate, now, OnProgress, result.Kind);
        });
    }
    synced->Key = key;

    const auto copy = std::make_shared<const TObservationStore>(std::move(*synced));
    FCopies.insert(key, copy);
    try {
        // No folder (no home to put it in) is as good as an unwritable one: never the
        // working directory.
        if (FFolder.isEmpty())
            throw TError(QStringLiteral("No cache folder"));
        QDir().mkpath(FFolder);
        copy->Save(path);
    } catch (const TError&) {
        // The lists are right whatever the file holds: a copy left behind is older, and its
        // watermark with it, so the next start reads more, never less.
        result.CopyNotSaved = !FSaveFailureReported;
        FSaveFailureReported = true;
    }
    result.Observations = copy->Since(StartDate);
    return result;
}
