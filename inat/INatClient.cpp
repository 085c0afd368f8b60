#include "INatClient.h"

#include "ContentDecoding.h"
#include "Errors.h"
#include "HttpDates.h"
#include "Json.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUtf8StringView>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// iNaturalist asks API clients to identify themselves, so that their requests are not taken
// for a scraper's.
constexpr char UserAgent[] =
    "Quorvale/" QUORVALE_VERSION " (desktop list of species observed in Moscow and the Moscow "
    "region; iNaturalist API client)";

// Qt's network thread stops reading the socket while this much of the body waits unread, so a
// body that arrives faster than it is taken cannot pile up beyond the cap by more than this.
constexpr qint64 ReadBufferBytes = qint64(1) << 20;

/// A failure of the transport (no connection, time-out, oversized or broken body): becomes
/// the connection error with the caller's account of its progress.
struct TNetworkFailure {
    TDownloadFailure Kind;
    QString Message;
};

/// A 429 whose wait is longer than the client makes: ends the call at once.
struct TThrottleRefused {
    std::chrono::seconds Wait;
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

/// The program-wide pacing bucket, shaped by Settings; nothing when they ask for no pacing.
/// Every client shares it, so consecutive downloads stay within the service's per-minute
/// limit; other pacing settings (a test's) start it afresh.
TTokenBucket* ProgramBucket(const TINatSettings& Settings) {
    static std::optional<TTokenBucket> bucket;
    if (Settings.RefillInterval <= std::chrono::milliseconds::zero())
        return nullptr;
    if (!bucket || bucket->Burst() != std::max(Settings.BurstRequests, 1) ||
        bucket->Interval() != Settings.RefillInterval)
        bucket.emplace(Settings.BurstRequests, Settings.RefillInterval);
    return &*bucket;
}

/// Now on the program's steady clock, the bucket's time, in milliseconds.
double ProgramClockMs() {
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return double(clock.nsecsElapsed()) / 1e6;
}

// ---- One GET within its bounds ------------------------------------------------------------

/// Why the client ended a request itself.
enum class TAbort { None, ConnectTimeout, Deadline, TooLarge, Cancelled };

/// One GET in flight with its bounds armed: ConnectTimeout to connect, RequestDeadline from
/// sending to the last byte, MaxBodyBytes as declared and as received, and the cancel. Each
/// aborts the reply and records why; the silence time-out (ResponseTimeout) is Qt's own.
class TBoundedGet {
public:
    TBoundedGet(QNetworkAccessManager& Manager, const QUrl& Url, const TINatSettings& Settings,
                TDownloadCancellation* Cancellation);
    TBoundedGet(const TBoundedGet&) = delete;
    TBoundedGet& operator=(const TBoundedGet&) = delete;

    /// Serves events until the reply has finished, complete or aborted.
    void WaitFinished();

    /// The finished reply as a response, its 200 body decoded. Throws TDownloadCancelled for
    /// a cancel and TNetworkFailure when no complete HTTP answer came within the bounds or its
    /// body cannot be decoded; any status comes back as a response.
    TResponse TakeResponse();

private:
    void Abort(TAbort Reason);
    /// Appends what has arrived to the body; false, taking nothing, when it would pass the cap.
    bool TakeArrived();
    TNetworkFailure TooLarge() const;

    const TINatSettings& FSettings;
    TAbort FAborted = TAbort::None;
    QByteArray FBody;
    QTimer FConnectTimer;
    QTimer FDeadline;
    // Last, so that it goes first: nothing it signals on its way out finds the rest gone.
    std::unique_ptr<QNetworkReply> FReply;
};

TBoundedGet::TBoundedGet(QNetworkAccessManager& Manager, const QUrl& Url,
                         const TINatSettings& Settings, TDownloadCancellation* Cancellation)
    : FSettings(Settings) {
    QNetworkRequest request(Url);
    // HTTP/1.1 keeps the reason phrase, which HTTP/2 no longer sends.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Naming the encodings ourselves keeps Brotli out; the body is then decoded here.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(UserAgent));
    request.setTransferTimeout(int(Settings.ResponseTimeout.count()));
    FReply.reset(Manager.get(request));
    FReply->setReadBufferSize(ReadBufferBytes);
    QNetworkReply* const reply = FReply.get();

    // Qt has no connection time-out of its own: the clock runs from the start of the
    // connection until the request is out (a reused connection does not start it).
    FConnectTimer.setSingleShot(true);
    FConnectTimer.setInterval(Settings.ConnectTimeout);
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &FConnectTimer,
                     qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::requestSent, &FConnectTimer, &QTimer::stop);
    QObject::connect(&FConnectTimer, &QTimer::timeout, reply,
                     [this] { Abort(TAbort::ConnectTimeout); });
    // The silence time-out restarts with every byte; this one does not, so a body that
    // trickles in cannot hold the download for ever.
    FDeadline.setSingleShot(true);
    QObject::connect(&FDeadline, &QTimer::timeout, reply, [this] { Abort(TAbort::Deadline); });
    FDeadline.start(Settings.RequestDeadline);
    // A declared length past the cap is refused before the body comes; a length within it is
    // the body's room, taken at once, so that the body never grows by copies.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
        const QVariant length = FReply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid())
            return;
        if (length.toLongLong() > FSettings.MaxBodyBytes)
            Abort(TAbort::TooLarge);
        else if (length.toLongLong() > FBody.size())
            FBody.reserve(qsizetype(length.toLongLong()));
    });
    // The body is taken as it comes, so that a body past the cap is refused before it is all
    // in memory.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] {
        if (!TakeArrived())
            Abort(TAbort::TooLarge);
    });
    if (Cancellation != nullptr)
        QObject::connect(Cancellation, &TDownloadCancellation::CancelRequested, reply,
                         [this] { Abort(TAbort::Cancelled); });
}

void TBoundedGet::WaitFinished() {
    if (!FReply->isFinished()) {
        QEventLoop loop;
        QObject::connect(FReply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    FDeadline.stop();
    FConnectTimer.stop();
}

void TBoundedGet::Abort(TAbort Reason) {
    if (FAborted == TAbort::None)
        FAborted = Reason;
    FReply->abort();
}

bool TBoundedGet::TakeArrived() {
    if (FBody.size() + FReply->bytesAvailable() > FSettings.MaxBodyBytes)
        return false;
    FBody += FReply->readAll();
    return true;
}

TNetworkFailure TBoundedGet::TooLarge() const {
    return {TDownloadFailure::BrokenAnswer,
            QStringLiteral("Response body exceeds %1 bytes").arg(FSettings.MaxBodyBytes)};
}

TResponse TBoundedGet::TakeResponse() {
    switch (FAborted) {
    case TAbort::None:
        break;
    case TAbort::Cancelled:
        throw TDownloadCancelled();
    case TAbort::ConnectTimeout:
        throw TNetworkFailure{TDownloadFailure::TimedOut,
                              QStringLiteral("Connection timed out (no connection in %1 ms)")
                                  .arg(FSettings.ConnectTimeout.count())};
    case TAbort::Deadline:
        throw TNetworkFailure{TDownloadFailure::TimedOut,
                              QStringLiteral("Response timed out (not complete in %1 ms)")
                                  .arg(FSettings.RequestDeadline.count())};
    case TAbort::TooLarge:
        throw TooLarge();
    }

    const QNetworkReply::NetworkError error = FReply->error();
    const QVariant status = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        throw TNetworkFailure{TDownloadFailure::TimedOut,
                              QStringLiteral("Response timed out (no data for %1 ms)")
                                  .arg(FSettings.ResponseTimeout.count())};
    if (!status.isValid() || IsTransportError(error))
        throw TNetworkFailure{TDownloadFailure::NoConnection, FReply->errorString()};
    if (!TakeArrived())
        throw TooLarge();

    TResponse response;
    response.Status = status.toInt();
    response.ReasonPhrase = QString::fromLatin1(
        FReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    response.RetryAfter = FReply->rawHeader("Retry-After");
    response.Date = FReply->rawHeader("Date");
    if (response.Status == 200) {
        QByteArray decodeError;
        std::optional<QByteArray> decoded =
            DecodeContent(std::exchange(FBody, {}), FReply->rawHeader("Content-Encoding"),
                          decodeError, FSettings.MaxBodyBytes);
        if (!decoded)
            throw TNetworkFailure{TDownloadFailure::BrokenAnswer, QString::fromLatin1(decodeError)};
        response.Body = std::move(*decoded);
    }
    return response;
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
        throw TDownloadError(TDownloadFailure::BrokenAnswer,
                             QStringLiteral("Invalid JSON response from iNaturalist"));
    return document;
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

QUrl RequestUrl(const QUrl& Endpoint, const QString& Query) {
    return QUrl::fromEncoded((Endpoint.toString(QUrl::FullyEncoded) + u'?' + Query).toUtf8(),
                             QUrl::StrictMode);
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

void TTokenBucket::GiveBack() {
    FTokens = std::min(double(FCapacity), FTokens + 1.0);
}

// ---- The 429 wait -------------------------------------------------------------------------

QString WaitText(std::chrono::seconds Wait) {
    const qint64 seconds = std::max<qint64>(Wait.count(), 0);
    if (seconds < 60)
        return QStringLiteral("%1 с").arg(seconds);
    if (seconds < 3600)
        return seconds % 60 == 0
                   ? QStringLiteral("%1 мин").arg(seconds / 60)
                   : QStringLiteral("%1 мин %2 с").arg(seconds / 60).arg(seconds % 60);
    const qint64 minutes = (seconds + 59) / 60; // from an hour on, to the minute
    return minutes % 60 == 0 ? QStringLiteral("%1 ч").arg(minutes / 60)
                             : QStringLiteral("%1 ч %2 мин").arg(minutes / 60).arg(minutes % 60);
}

QString ThrottleWaitStatus(std::chrono::seconds Left) {
    return QStringLiteral("iNaturalist просит подождать: %1…").arg(WaitText(Left));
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

    /// Waits for the next request's turn in the program's bucket. A wait that a cancel cuts
    /// short gives the turn back: a request that never left must not delay the next download.
    void WaitForTurn() {
        TTokenBucket* const bucket = ProgramBucket(Settings);
        if (bucket == nullptr)
            return;
        const std::chrono::milliseconds wait = bucket->Reserve(ProgramClockMs());
        try {
            Sleep(wait);
        } catch (const TDownloadCancelled&) {
            bucket->GiveBack();
            throw;
        }
    }

    /// Waits out a 429's Wait, telling OnThrottleWait what is left each time the count of
    /// whole seconds drops.
    void WaitOutThrottle(std::chrono::milliseconds Wait) {
        if (Wait <= std::chrono::milliseconds::zero())
            return;
        QElapsedTimer waited;
        waited.start();
        std::chrono::seconds shown{-1};
        for (std::chrono::milliseconds left = Wait; left > std::chrono::milliseconds::zero();
             left = Wait - std::chrono::milliseconds(waited.elapsed())) {
            const auto leftSeconds = std::chrono::ceil<std::chrono::seconds>(left);
            if (leftSeconds != shown && Settings.OnThrottleWait)
                Settings.OnThrottleWait(leftSeconds);
            shown = leftSeconds;
            Sleep(left - (leftSeconds - std::chrono::seconds(1)));
        }
        if (Settings.OnThrottleWait)
            Settings.OnThrottleWait(std::chrono::seconds::zero());
    }

    /// Get, paced, with 429s waited out. Throws TThrottleRefused for a wait past
    /// MaxRetryAfter.
    TResponse GetThrottled(const QUrl& Url) {
        for (int throttled = 0;; ++throttled) {
            WaitForTurn();
            TResponse response = Get(Url);
            if (response.Status != 429)
                return response;
            const std::chrono::milliseconds wait = RetryAfterWait(
                response.RetryAfter, QDateTime::currentDateTimeUtc(), Settings.DefaultRetryAfter);
            if (wait > Settings.MaxRetryAfter)
                throw TThrottleRefused{std::chrono::ceil<std::chrono::seconds>(wait)};
            if (throttled >= Settings.MaxThrottleRetries)
                return response;
            WaitOutThrottle(wait);
        }
    }
};

TResponse TINatClient::TImpl::Get(const QUrl& Url) {
    ThrowIfCancelled();
    TBoundedGet get(Manager, Url, Settings, Cancellation);
    get.WaitFinished();
    return get.TakeResponse();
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
        throw TDownloadError(failure.Kind,
                             QStringLiteral("Ошибка соединения с %1 (%2). %3")
                                 .arg(FImpl->Settings.ApiUrl.host(), Progress, failure.Message));
    } catch (const TThrottleRefused& refused) {
        throw TDownloadError(TDownloadFailure::Throttled,
                             QStringLiteral("iNaturalist просит подождать %1 перед следующим "
                                            "запросом (%2). Повторите загрузку позже.")
                                 .arg(WaitText(refused.Wait), Progress),
                             refused.Wait);
    }
    if (response.Status != 200)
        throw THttpStatusError(response.Status, response.ReasonPhrase,
                               RetryAfterWait(response.RetryAfter, QDateTime::currentDateTimeUtc(),
                                              FImpl->Settings.DefaultRetryAfter));
    return ParsePage(std::move(response.Body));
}

std::optional<QDateTime> TINatClient::LastServerDate() const {
    return ParseHttpDate(FImpl->LastDate.trimmed(), QDateTime::currentDateTimeUtc());
}
