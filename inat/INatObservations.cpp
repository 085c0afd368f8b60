#include "INatObservations.h"

#include "ContentDecoding.h"
#include "Errors.h"
#include "Json.h"
#include "JsonAccess.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUtf8StringView>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>

namespace {

constexpr int PageSize = 50;

// iNaturalist asks API clients to identify themselves, so that their requests are not taken
// for a scraper's.
constexpr char UserAgent[] =
    "Quorvale/" QUORVALE_VERSION " (desktop list of species observed in Moscow and the Moscow "
    "region; iNaturalist API client)";

// ---- Member conversions -----------------------------------------------------------------

/// A decimal integer in the signed 32-bit range: an optional sign, then digits only.
std::optional<int32_t> ParseDecimal(std::string_view Text) {
    const bool plus = !Text.empty() && Text.front() == '+';
    if (plus)
        Text.remove_prefix(1);
    const std::string_view digits =
        !plus && !Text.empty() && Text.front() == '-' ? Text.substr(1) : Text;
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char C) { return C >= '0' && C <= '9'; }))
        return std::nullopt;
    int32_t value = 0;
    const auto result = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (result.ec != std::errc() || result.ptr != Text.data() + Text.size())
        return std::nullopt;
    return value;
}

/// The integer rule: a whole JSON number or a JSON string holding a decimal integer, both in
/// the 32-bit range; true is 1 and false 0. Anything else (null included) is no integer.
std::optional<int32_t> ToInteger(const TJsonValue& Value) {
    if (Value.IsBool())
        return Value.Bool() ? 1 : 0;
    if (Value.IsNumber())
        return Value.IsWholeNumber() ? ParseDecimal(Value.Text()) : std::nullopt;
    if (Value.IsString())
        return ParseDecimal(Value.Text());
    return std::nullopt;
}

int32_t IntegerOrDefault(const TJsonValue& Value) {
    return ToInteger(Value).value_or(0);
}

/// The text rule: a string's text, a number's characters as written, true/false as words.
QString TextOrDefault(const TJsonValue& Value) {
    if (Value.IsString() || Value.IsNumber())
        return Value.ToQString();
    if (Value.IsBool())
        return Value.Bool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

/// The flag rule: true/false; a whole number, set when not zero; the words true/false in any
/// letter case, or a decimal integer, as text. Anything else is clear.
bool FlagOrDefault(const TJsonValue& Value) {
    if (Value.IsBool())
        return Value.Bool();
    if (Value.IsNumber()) {
        if (!Value.IsWholeNumber())
            return false;
        const std::string_view text = Value.Text();
        return std::any_of(text.begin(), text.end(), [](char C) { return C >= '1' && C <= '9'; });
    }
    if (Value.IsString()) {
        const QString text = Value.ToQString();
        if (text.compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1StringView("false"), Qt::CaseInsensitive) == 0)
            return false;
        // An integer of any size, as for a JSON number: set unless it is zero.
        std::string_view digits = Value.Text();
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
            digits.remove_prefix(1);
        return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char C) {
            return C >= '0' && C <= '9';
        }) && digits.find_first_not_of('0') != std::string_view::npos;
    }
    return false;
}

/// A member the page cannot do without ("total_results", the last "id"): missing is
/// "Value '<Name>' not found", present but no integer a conversion error.
int32_t RequiredInteger(const TJsonValue& Object, const char* Name) {
    const TJsonValue member = Object.Member(Name);
    if (member.IsAbsent())
        throw TError(QStringLiteral("Value '%1' not found").arg(QLatin1StringView(Name)));
    if (const std::optional<int32_t> value = ToInteger(member))
        return *value;
    QString shown;
    if (member.IsNumber() || member.IsString())
        shown = member.ToQString();
    else if (member.IsNull())
        shown = QStringLiteral("null");
    else
        shown = member.IsArray() ? QStringLiteral("[...]") : QStringLiteral("{...}");
    throw TError(QStringLiteral("'%1' is not a valid integer value for '%2'")
                     .arg(shown, QLatin1StringView(Name)));
}

// ---- Dates and links ----------------------------------------------------------------------

/// yyyy-mm-dd, whatever the user's locale.
QString DateText(const QDate& Date) {
    return QString::asprintf("%04d-%02d-%02d", Date.year(), Date.month(), Date.day());
}

QString WithoutTrailingSlash(const QUrl& Url) {
    QString text = Url.toString();
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

// ---- The HTTP client of one download ------------------------------------------------------

/// A failure of the transport (no connection, time-out, broken body): becomes the
/// connection error with the count of observations received so far.
struct TNetworkFailure {
    QString Message;
};

struct TResponse {
    int Status = 0;
    QString ReasonPhrase;
    QByteArray Body;       // decoded
    QByteArray RetryAfter; // the header's raw value
};

/// Transport errors, as opposed to an HTTP answer whose status Qt also reports as an error.
bool IsTransportError(QNetworkReply::NetworkError Error) {
    return (Error > QNetworkReply::NoError && Error < QNetworkReply::ProxyConnectionRefusedError) ||
           Error == QNetworkReply::ProtocolUnknownError || Error == QNetworkReply::ProtocolFailure;
}

/// Runs a local event loop, which Start arranges to quit, serving every event but user input:
/// the windows repaint, timers and sockets run, clicks and keys wait.
void RunLocalLoop(const std::function<void(QEventLoop&)>& Start) {
    QEventLoop loop;
    Start(loop);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void Wait(std::chrono::milliseconds Interval) {
    if (Interval <= std::chrono::milliseconds::zero())
        return;
    // Precise, so that a wait the service asked for never ends early.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    RunLocalLoop([&](QEventLoop& Loop) {
        QObject::connect(&timer, &QTimer::timeout, &Loop, &QEventLoop::quit);
        timer.start(Interval);
    });
}

/// Paces requests: Burst may go at once, after that one per Interval.
class TTokenBucket {
public:
    TTokenBucket(int Burst, std::chrono::milliseconds Interval)
        : FCapacity(std::max(Burst, 1))
        , FTokens(FCapacity)
        , FIntervalMs(double(Interval.count())) {
        FClock.start();
    }

    /// Waits, if need be, until a request may go, and counts it.
    void Take() {
        if (FIntervalMs <= 0)
            return;
        Refill();
        if (FTokens < 1.0) {
            Wait(std::chrono::milliseconds(qint64((1.0 - FTokens) * FIntervalMs) + 1));
            Refill();
        }
        FTokens = std::max(FTokens - 1.0, 0.0);
    }

private:
    void Refill() {
        const double nowMs = double(FClock.nsecsElapsed()) / 1e6;
        FTokens = std::min(double(FCapacity), FTokens + (nowMs - FLastMs) / FIntervalMs);
        FLastMs = nowMs;
    }

    int FCapacity;
    double FTokens;
    double FIntervalMs;
    double FLastMs = 0.0;
    QElapsedTimer FClock;
};

/// One HTTP/1.1 client for a whole download: keeps its connection between pages.
class TPageClient {
public:
    explicit TPageClient(const TINatSettings& Settings)
        : FSettings(Settings) {}
    TPageClient(const TPageClient&) = delete;
    TPageClient& operator=(const TPageClient&) = delete;

    /// GETs Url and waits for the whole answer. Throws TNetworkFailure when no HTTP answer
    /// arrives complete (and decodable); any status comes back as a response.
    TResponse Get(const QUrl& Url) {
        QNetworkRequest request(Url);
        // HTTP/1.1 keeps the reason phrase, which HTTP/2 no longer sends.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        // Naming the encodings ourselves keeps Brotli out; the body is then decoded here.
        request.setRawHeader("Accept-Encoding", "gzip, deflate");
        request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(UserAgent));
        request.setTransferTimeout(int(FSettings.ResponseTimeout.count()));

        const std::unique_ptr<QNetworkReply> reply(FManager.get(request));
        // Qt has no connection time-out of its own: the clock runs from the start of the
        // connection until the request is out (a reused connection does not start it).
        QTimer connectTimer;
        connectTimer.setSingleShot(true);
        connectTimer.setInterval(FSettings.ConnectTimeout);
        bool connectTimedOut = false;
        QObject::connect(reply.get(), &QNetworkReply::socketStartedConnecting, &connectTimer,
                         qOverload<>(&QTimer::start));
        QObject::connect(reply.get(), &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
        QObject::connect(&connectTimer, &QTimer::timeout, reply.get(), [&] {
            connectTimedOut = true;
            reply->abort();
        });
        if (!reply->isFinished())
            RunLocalLoop([&](QEventLoop& Loop) {
                QObject::connect(reply.get(), &QNetworkReply::finished, &Loop, &QEventLoop::quit);
            });

        const QNetworkReply::NetworkError error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (connectTimedOut)
            throw TNetworkFailure{QStringLiteral("Connection timed out (no connection in %1 ms)")
                                      .arg(FSettings.ConnectTimeout.count())};
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            throw TNetworkFailure{QStringLiteral("Response timed out (no data for %1 ms)")
                                      .arg(FSettings.ResponseTimeout.count())};
        if (!status.isValid() || IsTransportError(error))
            throw TNetworkFailure{reply->errorString()};

        TResponse response;
        response.Status = status.toInt();
        response.ReasonPhrase = QString::fromLatin1(
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        response.RetryAfter = reply->rawHeader("Retry-After");
        if (response.Status == 200) {
            QByteArray decodeError;
            std::optional<QByteArray> body =
                DecodeContent(reply->readAll(), reply->rawHeader("Content-Encoding"), decodeError);
            if (!body)
                throw TNetworkFailure{QString::fromLatin1(decodeError)};
            response.Body = std::move(*body);
        }
        return response;
    }

private:
    const TINatSettings& FSettings;
    QNetworkAccessManager FManager;
};

/// How long a 429 asks us to wait: Retry-After in seconds or as an HTTP date, the default
/// when it is absent or unreadable.
std::chrono::milliseconds ThrottleWait(const QByteArray& Header, const TINatSettings& Settings) {
    const QByteArray text = Header.trimmed();
    if (text.isEmpty())
        return Settings.DefaultRetryAfter;
    bool isNumber = false;
    const qlonglong seconds = text.toLongLong(&isNumber);
    if (isNumber && seconds >= 0)
        return std::chrono::milliseconds(std::min<qlonglong>(seconds, 1'000'000'000) * 1000);
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(text), Qt::RFC2822Date);
    if (when.isValid())
        return std::chrono::milliseconds(
            std::max<qint64>(QDateTime::currentDateTimeUtc().msecsTo(when), 0));
    return Settings.DefaultRetryAfter;
}

/// The JSON object of a page's body. The service sends UTF-8 whatever it declares; bytes that
/// are not UTF-8 are read as replacement characters rather than losing the page.
TJsonDocument ParsePage(const QByteArray& Body) {
    TJsonDocument document = TJsonDocument::Parse(Body);
    if (!document.Root().IsObject() && !QUtf8StringView(Body).isValidUtf8())
        document = TJsonDocument::Parse(QString::fromUtf8(Body).toUtf8());
    if (!document.Root().IsObject())
        throw TError(QStringLiteral("Invalid JSON response from iNaturalist"));
    return document;
}

} // namespace

QString TObservation::DisplayName() const {
    return PreferredCommonName.isEmpty() ? ScientificName : PreferredCommonName;
}

TINatSettings TINatSettings::Default() {
    TINatSettings settings;
    settings.ApiUrl = QUrl(QStringLiteral(QUORVALE_INAT_API_URL));
    settings.WebUrl = QUrl(QStringLiteral(QUORVALE_INAT_WEB_URL));
    return settings;
}

TObservation ParseObservation(const TJsonValue& Element) {
    TObservation observation;

    TJsonValue geojson;
    TJsonValue coordinates;
    if (!FlagOrDefault(Element.Member("obscured")) &&
        TryGetJsonObject(Element, QStringLiteral("geojson"), geojson) &&
        TryGetJsonArray(geojson, QStringLiteral("coordinates"), coordinates) &&
        coordinates.Size() == 2 && coordinates[0].IsNumber() && coordinates[1].IsNumber()) {
        observation.HasPublicCoordinates = true;
        observation.Longitude = coordinates[0].Number();
        observation.Latitude = coordinates[1].Number();
    }

    TJsonValue taxon;
    if (TryGetJsonObject(Element, QStringLiteral("taxon"), taxon)) {
        observation.TaxonId = IntegerOrDefault(taxon.Member("id"));
        observation.ScientificName = TextOrDefault(taxon.Member("name"));
        observation.PreferredCommonName = TextOrDefault(taxon.Member("preferred_common_name"));
        observation.EnglishCommonName = TextOrDefault(taxon.Member("english_common_name"));
    }
    return observation;
}

void FetchObservations(const QDate& StartDate, const QString& IconicTaxa,
                       const QString& BoundsQuery, TObservationArray& Observations,
                       const TFetchProgressEvent& OnProgress, const TINatSettings& Settings) {
    const QString dateText = DateText(StartDate);
    const QString endpoint = Settings.ApiUrl.toString();
    int32_t idAbove = 0;
    int32_t received = 0;
    int32_t total = 0;

    TPageClient client(Settings);
    TTokenBucket bucket(Settings.BurstRequests, Settings.RefillInterval);

    for (;;) {
        const QUrl url(endpoint + QStringLiteral("?d1=") + dateText + u'&' + BoundsQuery +
                       QStringLiteral("&iconic_taxa=") + IconicTaxa +
                       QStringLiteral("&locale=ru&per_page=") + QString::number(PageSize) +
                       QStringLiteral("&order_by=id&order=asc&id_above=") +
                       QString::number(idAbove));

        TResponse response;
        try {
            // A 429 asks us to slow down: wait as told and ask for the same page again.
            for (int throttled = 0;; ++throttled) {
                bucket.Take();
                response = client.Get(url);
                if (response.Status != 429 || throttled >= Settings.MaxThrottleRetries)
                    break;
                const std::chrono::milliseconds wait = ThrottleWait(response.RetryAfter, Settings);
                if (wait > Settings.MaxRetryAfter)
                    break;
                Wait(wait);
            }
        } catch (const TNetworkFailure& failure) {
            throw TError(
                QStringLiteral("Ошибка соединения с %1 (получено наблюдений: %2). %3")
                    .arg(Settings.ApiUrl.host(), QString::number(received), failure.Message));
        }
        if (response.Status != 200)
            throw TError(QStringLiteral("iNaturalist HTTP %1 (%2)")
                             .arg(QString::number(response.Status), response.ReasonPhrase));

        const TJsonDocument page = ParsePage(response.Body);
        const TJsonValue root = page.Root();
        if (idAbove == 0)
            total = RequiredInteger(root, "total_results");
        const TJsonValue results = GetJsonArray(root, QStringLiteral("results"));
        const qsizetype count = results.Size();
        if (count == 0)
            return;

        for (qsizetype i = 0; i < count; ++i) {
            const TJsonValue element = results[i];
            if (!element.IsObject())
                throw InvalidClassTypecast();
            Observations.append(ParseObservation(element));
        }

        const int32_t lastId = RequiredInteger(results[count - 1], "id");
        // The next request asks for ids above this one; if it does not move on, the same
        // page would come back for ever.
        if (lastId <= idAbove)
            throw TError(QStringLiteral("iNaturalist paging did not advance: the last observation "
                                        "id %1 on the page does not exceed id_above=%2")
                             .arg(lastId)
                             .arg(idAbove));
        idAbove = lastId;
        received += int32_t(count);
        if (OnProgress)
            OnProgress(received, total);
    }
}

QString SpeciesMapUrl(const QDate& StartDate, const QString& TaxonIds, const QString& BoundsQuery,
                      const TINatSettings& Settings) {
    return WithoutTrailingSlash(Settings.WebUrl) + QStringLiteral("/observations?d1=") +
           DateText(StartDate) + u'&' + BoundsQuery + QStringLiteral("&subview=map&taxon_ids=") +
           TaxonIds + QStringLiteral("&verifiable=any");
}
