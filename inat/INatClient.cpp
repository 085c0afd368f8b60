#include "INatClient.h"

#include "ContentDecoding.h"
#include "Errors.h"
#include "Json.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUtf8StringView>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// iNaturalist asks API clients to identify themselves, so that their requests are not taken
// for a scraper's.
constexpr char UserAgent[] =
    "Quorvale/" QUORVALE_VERSION " (desktop list of species observed in Moscow and the Moscow "
    "region; iNaturalist API client)";

/// A failure of the transport (no connection, time-out, oversized or broken body): becomes
/// the connection error with the caller's account of its progress.
struct TNetworkFailure {
    QString Message;
};

struct TResponse {
    int Status = 0;
    QString ReasonPhrase;
    QByteArray Body;       // decoded; only for status 200
    QByteArray RetryAfter; // the header's raw value
    QByteArray Date;       // the header's raw value
};

/// Transport errors, as opposed to an HTTP answer whose status Qt also reports as an error.
bool IsTransportError(QNetworkReply::NetworkError Error) {
    return (Error > QNetworkReply::NoError && Error < QNetworkReply::ProxyConnectionRefusedError) ||
           Error == QNetworkReply::ProtocolUnknownError || Error == QNetworkReply::ProtocolFailure;
}

/// The wait the program-wide bucket imposes on the next request. Every client shares one
/// bucket, so consecutive downloads stay within the service's per-minute limit; a call with
/// other pacing settings (a test's) starts the bucket afresh with them.
std::chrono::milliseconds ProgramPacingWait(const TINatSettings& Settings) {
    if (Settings.RefillInterval <= std::chrono::milliseconds::zero())
        return std::chrono::milliseconds::zero();
    static QElapsedTimer clock;
    static std::optional<TTokenBucket> bucket;
    if (!clock.isValid())
        clock.start();
    if (!bucket || bucket->Burst() != std::max(Settings.BurstRequests, 1) ||
        bucket->Interval() != Settings.RefillInterval)
        bucket.emplace(Settings.BurstRequests, Settings.RefillInterval);
    return bucket->Reserve(double(clock.nsecsElapsed()) / 1e6);
}

/// The JSON object of a page's body. A UTF-8 byte-order mark in front is skipped. The service
/// sends UTF-8 whatever it declares; bytes that are not UTF-8 are read as replacement
/// characters rather than losing the page.
TJsonDocument ParsePage(QByteArray Body) {
    if (Body.startsWith("\xEF\xBB\xBF"))
        Body.remove(0, 3);
    // Moved in when it can be, so that the parse does not copy a large page.
    TJsonDocument document = QUtf8StringView(Body).isValidUtf8()
                                 ? TJsonDocument::Parse(std::move(Body))
                                 : TJsonDocument::Parse(QString::fromUtf8(Body).toUtf8());
    if (!document.Root().IsObject())
        throw TError(QStringLiteral("Invalid JSON response from iNaturalist"));
    return document;
}

// ---- HTTP dates -------------------------------------------------------------------------

/// Exactly Count ASCII digits, or nothing.
std::optional<int> Digits(QByteArrayView Text, qsizetype Count) {
    if (Text.size() != Count)
        return std::nullopt;
    int value = 0;
    for (const char c : Text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

/// "Jan" .. "Dec" as 1 .. 12.
std::optional<int> MonthNumber(QByteArrayView Text) {
    static constexpr std::array<const char*, 12> Months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t i = 0; i < Months.size(); ++i)
        if (Text == QByteArrayView(Months[i]))
            return int(i) + 1;
    return std::nullopt;
}

bool IsDayName(QByteArrayView Text, bool Long) {
    static constexpr std::array<const char*, 7> Short = {"Mon", "Tue", "Wed", "Thu",
                                                         "Fri", "Sat", "Sun"};
    static constexpr std::array<const char*, 7> Full = {
        "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    const auto& names = Long ? Full : Short;
    return std::any_of(names.begin(), names.end(),
                       [Text](const char* Name) { return Text == QByteArrayView(Name); });
}

/// "HH:MM:SS"; a leap second counts as the second before it.
std::optional<QTime> TimeOfDay(QByteArrayView Text) {
    if (Text.size() != 8 || Text[2] != ':' || Text[5] != ':')
        return std::nullopt;
    const auto hour = Digits(Text.sliced(0, 2), 2);
    const auto minute = Digits(Text.sliced(3, 2), 2);
    const auto second = Digits(Text.sliced(6, 2), 2);
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    return QTime(*hour, *minute, std::min(*second, 59));
}

std::optional<QDateTime> UtcDateTime(int Year, std::optional<int> Month, std::optional<int> Day,
                                     std::optional<QTime> Time) {
    if (!Month || !Day || !Time)
        return std::nullopt;
    const QDate date(Year, *Month, *Day);
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, *Time, Qt::UTC);
}

} // namespace

// ---- Settings and cancellation -------------------------------------------------------------

TINatSettings TINatSettings::Default() {
    TINatSettings settings;
    settings.ApiUrl = QUrl(QStringLiteral(QUORVALE_INAT_API_URL));
    settings.WebUrl = QUrl(QStringLiteral(QUORVALE_INAT_WEB_URL));
    return settings;
}

void TDownloadCancellation::Cancel() {
    FCancelled = true;
    emit CancelRequested();
}

// ---- Pacing -------------------------------------------------------------------------------

TTokenBucket::TTokenBucket(int Burst, std::chrono::milliseconds Interval)
    : FCapacity(std::max(Burst, 1))
    , FInterval(Interval)
    , FTokens(FCapacity) {}

std::chrono::milliseconds TTokenBucket::Reserve(double NowMs) {
    if (FInterval <= std::chrono::milliseconds::zero())
        return std::chrono::milliseconds::zero();
    const double intervalMs = double(FInterval.count());
    FTokens = std::min(double(FCapacity), FTokens + std::max(NowMs - FLastMs, 0.0) / intervalMs);
    FLastMs = std::max(NowMs, FLastMs);
    FTokens -= 1.0;
    if (FTokens >= 0.0)
        return std::chrono::milliseconds::zero();
    // Rounded up, so that a request never leaves before its token has grown back.
    return std::chrono::milliseconds(qint64(std::ceil(-FTokens * intervalMs)));
}

// ---- The 429 wait -------------------------------------------------------------------------

std::optional<QDateTime> ParseHttpDate(QByteArrayView Text, const QDateTime& Now) {
    QList<QByteArray> parts = QByteArray(Text.data(), Text.size()).split(' ');
    // asctime pads a one-digit day with a second space.
    parts.removeAll(QByteArray());

    if (parts.size() == 6 && parts[0].endsWith(',') && IsDayName(parts[0].chopped(1), false) &&
        parts[5] == "GMT") {
        // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
        const auto year = Digits(parts[3], 4);
        if (!year)
            return std::nullopt;
        return UtcDateTime(*year, MonthNumber(parts[2]), Digits(parts[1], 2), TimeOfDay(parts[4]));
    }
    if (parts.size() == 4 && parts[0].endsWith(',') && IsDayName(parts[0].chopped(1), true) &&
        parts[3] == "GMT") {
        // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
        const QList<QByteArray> date = parts[1].split('-');
        if (date.size() != 3)
            return std::nullopt;
        const auto shortYear = Digits(date[2], 2);
        if (!shortYear)
            return std::nullopt;
        int year = Now.date().year() / 100 * 100 + *shortYear;
        if (year > Now.date().year() + 50)
            year -= 100;
        return UtcDateTime(year, MonthNumber(date[1]), Digits(date[0], 2), TimeOfDay(parts[2]));
    }
    if (parts.size() == 5 && IsDayName(parts[0], false)) {
        // asctime: Sun Nov  6 08:49:37 1994
        const auto year = Digits(parts[4], 4);
        const auto day = parts[2].size() == 1 ? Digits(parts[2], 1) : Digits(parts[2], 2);
        if (!year)
            return std::nullopt;
        return UtcDateTime(*year, MonthNumber(parts[1]), day, TimeOfDay(parts[3]));
    }
    return std::nullopt;
}

std::chrono::milliseconds RetryAfterWait(const QByteArray& Header, const QDateTime& Now,
                                         std::chrono::milliseconds Default) {
    const QByteArray text = Header.trimmed();
    if (text.isEmpty())
        return Default;
    if (std::all_of(text.begin(), text.end(), [](char C) { return C >= '0' && C <= '9'; })) {
        // Any number of digits: a wait beyond a billion seconds is as good as endless.
        const qint64 seconds = text.size() > 9 ? 1'000'000'000 : text.toLongLong();
        return std::chrono::milliseconds(seconds * 1000);
    }
    if (const std::optional<QDateTime> when = ParseHttpDate(text, Now))
        return std::chrono::milliseconds(std::max<qint64>(Now.msecsTo(*when), 0));
    return Default;
}

// ---- The client ---------------------------------------------------------------------------

struct TINatClient::TImpl {
    TINatSettings Settings;
    TDownloadCancellation* Cancellation = nullptr;
    QNetworkAccessManager Manager;
    QByteArray LastDate; // the Date header of the last answer

    void ThrowIfCancelled() const {
        if (Cancellation != nullptr && Cancellation->IsCancelled())
            throw TDownloadCancelled();
    }

    /// Waits Interval while serving events; a cancel ends the wait at once.
    void Sleep(std::chrono::milliseconds Interval) {
        ThrowIfCancelled();
        if (Interval <= std::chrono::milliseconds::zero())
            return;
        QEventLoop loop;
        // Precise, so that a wait the service asked for never ends early.
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (Cancellation != nullptr)
            QObject::connect(Cancellation, &TDownloadCancellation::CancelRequested, &loop,
                             &QEventLoop::quit);
        timer.start(Interval);
        loop.exec();
        ThrowIfCancelled();
    }

    /// One GET and its whole answer. Throws TNetworkFailure when no HTTP answer arrives
    /// complete, within its bounds and decodable; any status comes back as a response.
    TResponse Get(const QUrl& Url);

    /// Get, paced, with 429s waited out.
    TResponse GetThrottled(const QUrl& Url) {
        for (int throttled = 0;; ++throttled) {
            Sleep(ProgramPacingWait(Settings));
            TResponse response = Get(Url);
            if (response.Status != 429 || throttled >= Settings.MaxThrottleRetries)
                return response;
            const std::chrono::milliseconds wait = RetryAfterWait(
                response.RetryAfter, QDateTime::currentDateTimeUtc(), Settings.DefaultRetryAfter);
            if (wait > Settings.MaxRetryAfter)
                return response;
            Sleep(wait);
        }
    }
};

TResponse TINatClient::TImpl::Get(const QUrl& Url) {
    ThrowIfCancelled();
    QNetworkRequest request(Url);
    // HTTP/1.1 keeps the reason phrase, which HTTP/2 no longer sends.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Naming the encodings ourselves keeps Brotli out; the body is then decoded here.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(UserAgent));
    request.setTransferTimeout(int(Settings.ResponseTimeout.count()));

    enum class TAbort { None, ConnectTimeout, Deadline, TooLarge, Cancelled };
    TAbort aborted = TAbort::None;
    QByteArray body;
    const std::unique_ptr<QNetworkReply> reply(Manager.get(request));
    const auto abortFor = [&](TAbort Reason) {
        if (aborted == TAbort::None)
            aborted = Reason;
        reply->abort();
    };

    // Qt has no connection time-out of its own: the clock runs from the start of the
    // connection until the request is out (a reused connection does not start it).
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    connectTimer.setInterval(Settings.ConnectTimeout);
    QObject::connect(reply.get(), &QNetworkReply::socketStartedConnecting, &connectTimer,
                     qOverload<>(&QTimer::start));
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    QObject::connect(&connectTimer, &QTimer::timeout, reply.get(),
                     [&] { abortFor(TAbort::ConnectTimeout); });
    // The silence time-out restarts with every byte; this one does not, so a body that
    // trickles in cannot hold the download for ever.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&] { abortFor(TAbort::Deadline); });
    deadline.start(Settings.RequestDeadline);
    // The body is taken as it comes, so that a body past the cap is refused before it is
    // all in memory; a declared length past the cap is refused before the body comes.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > Settings.MaxBodyBytes)
            abortFor(TAbort::TooLarge);
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        if (body.size() + reply->bytesAvailable() > Settings.MaxBodyBytes)
            abortFor(TAbort::TooLarge);
        else
            body += reply->readAll();
    });
    if (Cancellation != nullptr)
        QObject::connect(Cancellation, &TDownloadCancellation::CancelRequested, reply.get(),
                         [&] { abortFor(TAbort::Cancelled); });

    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    deadline.stop();
    connectTimer.stop();

    switch (aborted) {
    case TAbort::None:
        break;
    case TAbort::Cancelled:
        throw TDownloadCancelled();
    case TAbort::ConnectTimeout:
        throw TNetworkFailure{QStringLiteral("Connection timed out (no connection in %1 ms)")
                                  .arg(Settings.ConnectTimeout.count())};
    case TAbort::Deadline:
        throw TNetworkFailure{QStringLiteral("Response timed out (not complete in %1 ms)")
                                  .arg(Settings.RequestDeadline.count())};
    case TAbort::TooLarge:
        throw TNetworkFailure{
            QStringLiteral("Response body exceeds %1 bytes").arg(Settings.MaxBodyBytes)};
    }

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        throw TNetworkFailure{QStringLiteral("Response timed out (no data for %1 ms)")
                                  .arg(Settings.ResponseTimeout.count())};
    if (!status.isValid() || IsTransportError(error))
        throw TNetworkFailure{reply->errorString()};
    if (body.size() + reply->bytesAvailable() > Settings.MaxBodyBytes)
        throw TNetworkFailure{
            QStringLiteral("Response body exceeds %1 bytes").arg(Settings.MaxBodyBytes)};
    body += reply->readAll();

    TResponse response;
    response.Status = status.toInt();
    response.ReasonPhrase = QString::fromLatin1(
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    response.RetryAfter = reply->rawHeader("Retry-After");
    response.Date = reply->rawHeader("Date");
    if (response.Status == 200) {
        QByteArray decodeError;
        std::optional<QByteArray> decoded = DecodeContent(
            body, reply->rawHeader("Content-Encoding"), decodeError, Settings.MaxBodyBytes);
        if (!decoded)
            throw TNetworkFailure{QString::fromLatin1(decodeError)};
        response.Body = std::move(*decoded);
    }
    return response;
}

TINatClient::TINatClient(const TINatSettings& Settings, TDownloadCancellation* Cancellation)
    : FImpl(std::make_unique<TImpl>()) {
    FImpl->Settings = Settings;
    FImpl->Cancellation = Cancellation;
}

TINatClient::~TINatClient() = default;

TJsonDocument TINatClient::GetPage(const QUrl& Url, const QString& Progress) {
    TResponse response;
    try {
        response = FImpl->GetThrottled(Url);
        FImpl->LastDate = response.Date;
    } catch (const TNetworkFailure& failure) {
        throw TError(QStringLiteral("Ошибка соединения с %1 (%2). %3")
                         .arg(FImpl->Settings.ApiUrl.host(), Progress, failure.Message));
    }
    if (response.Status != 200)
        throw THttpStatusError(response.Status, response.ReasonPhrase);
    return ParsePage(std::move(response.Body));
}

std::optional<QDateTime> TINatClient::LastServerDate() const {
    return ParseHttpDate(FImpl->LastDate.trimmed(), QDateTime::currentDateTimeUtc());
}
