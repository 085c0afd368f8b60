#pragma once

#include "ContentDecoding.h"
#include "Errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class TJsonDocument;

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
    std::chrono::milliseconds ResponseTimeout{60'000};   // silence: no byte for this long
    std::chrono::milliseconds RequestDeadline{120'000};  // from sending to the last byte
    std::chrono::milliseconds DefaultRetryAfter{10'000}; // a 429 without Retry-After
    int MaxThrottleRetries = 3;                          // 429s answered per page before failing
    std::chrono::milliseconds MaxRetryAfter{60'000};     // a 429 asking for more fails at once
    int BurstRequests = 30;                              // token bucket size
    std::chrono::milliseconds RefillInterval{1'000};     // one token per interval; 0: no pacing
    /// A body larger than this, as received or as decoded, fails the request (a real page of
    /// 50 observations is 0.2 to 3 MB).
    qsizetype MaxBodyBytes = DefaultMaxDecodedSize;
    /// Told what is left of a 429's wait, in whole seconds rounded up: when the wait begins,
    /// each time the count drops, and zero when it is over (not when a cancel cuts it short).
    /// May be empty; what it throws ends the call and passes on unchanged.
    std::function<void(std::chrono::seconds Left)> OnThrottleWait;

    /// The build's configuration.
    static TINatSettings Default();
};

/// What kind of failure ended a download: what the user can do about it depends on it.
enum class TDownloadFailure {
    NoConnection, // no connection: no network, an unknown host, a refused or broken connection
    TimedOut,     // no connection or no complete answer in time
    Unavailable,  // HTTP 5xx: the service is down or overloaded
    Throttled,    // HTTP 429: too many requests
    Refused,      // any other final status but 200
    BrokenAnswer, // an answer the program cannot read: oversized, corrupt, not the expected JSON
};

/// A failed download: the TError whose message is the download's failure text, with the kind
/// of the failure.
class TDownloadError : public TError {
public:
    /// RetryAfter: for a Throttled failure, how long the service asked to wait.
    TDownloadError(TDownloadFailure Kind, const QString& Message,
                   std::chrono::milliseconds RetryAfter = {})
        : TError(Message)
        , FKind(Kind)
        , FRetryAfter(RetryAfter) {}

    TDownloadFailure Kind() const { return FKind; }
    std::chrono::milliseconds RetryAfter() const { return FRetryAfter; }

private:
    TDownloadFailure FKind;
    std::chrono::milliseconds FRetryAfter;
};

/// The failure of an answer whose final status is not 200, "iNaturalist HTTP <code> (<reason
/// phrase>)", telling its status to a caller for whom one status means something particular.
/// Its kind: Throttled for 429, Unavailable for 500 to 599, Refused otherwise.
class THttpStatusError : public TDownloadError {
public:
    /// RetryAfter: for a 429, how long the service asked to wait (RetryAfterWait).
    THttpStatusError(int Status, const QString& ReasonPhrase,
                     std::chrono::milliseconds RetryAfter = {})
        : TDownloadError(
              Status == 429                    ? TDownloadFailure::Throttled
              : Status >= 500 && Status <= 599 ? TDownloadFailure::Unavailable
                                               : TDownloadFailure::Refused,
              QStringLiteral("iNaturalist HTTP %1 (%2)").arg(QString::number(Status), ReasonPhrase),
              RetryAfter)
        , FStatus(Status) {}

    int Status() const { return FStatus; }

private:
    int FStatus;
};

/// Read(): the reading of an answer's content. A TError that is no TDownloadError (a member
/// missing or of the wrong type, a paging that does not advance) means the answer is broken:
/// it passes on as a BrokenAnswer TDownloadError with the same message.
template <class TRead> decltype(auto) ReadAnswer(TRead&& Read) {
    try {
        return std::forward<TRead>(Read)();
    } catch (const TDownloadError&) {
        throw;
    } catch (const TError& Error) {
        throw TDownloadError(TDownloadFailure::BrokenAnswer, Error.Message());
    }
}

/// Thrown by a client call that its TDownloadCancellation stopped. Deliberately no TError: a
/// download the user stopped is no failure, so it must not end in the error box.
class TDownloadCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Download cancelled"; }
};

/// The user's request to stop a download (Esc, a close request), made from an event handler
/// that runs inside one of the client's waits. Single-threaded: Cancel is called on the thread
/// that runs the download.
///
/// After Cancel the wait in progress ends at once (a request in flight is aborted, a pacing or
/// 429 wait cut short) and every client call, now or later, throws TDownloadCancelled until
/// Reset.
class TDownloadCancellation : public QObject {
    Q_OBJECT
public:
    void Cancel();
    bool IsCancelled() const { return FCancelled; }
    /// Makes the object usable for the next download.
    void Reset() { FCancelled = false; }

signals:
    /// Emitted by Cancel; the client's waits listen to it.
    void CancelRequested();

private:
    bool FCancelled = false;
};

/// The HTTP client of one paged download against the iNaturalist API: one connection kept
/// between pages, the program's User-Agent, and every request made the same sound way.
///
/// Each GetPage:
/// - waits its turn in the program-wide pacing bucket (BurstRequests at once, then one per
///   RefillInterval, shared by every client of the program, so loads in a row cannot exceed
///   the service's per-minute limit); a turn cancelled while waiting is given back;
/// - sends the GET over HTTP/1.1 (the reason phrase survives) with "Accept-Encoding: gzip,
///   deflate" and decodes the body itself;
/// - waits out a 429 as its Retry-After says (seconds or any HTTP date form), up to
///   MaxThrottleRetries times, telling OnThrottleWait how long is left, and asks the same URL
///   again; a wait longer than MaxRetryAfter is not made: the call fails at once, saying how
///   long the service asks to wait;
/// - bounds the answer: ConnectTimeout to connect, ResponseTimeout of silence, RequestDeadline
///   from sending to the last byte, MaxBodyBytes as received (a Content-Length above it fails
///   before the body arrives; Qt reads ahead of the client only a bounded read buffer, so an
///   endless body stops near the cap in memory too) and as decoded (checked while decoding, so
///   a compression bomb stops at the cap);
/// - skips a UTF-8 byte-order mark before the body and parses it as one JSON object.
///
/// While it waits it runs a local event loop that serves every event, user input included:
/// the caller keeps input away for the download's duration (the main window drops it and
/// takes Esc as a cancel). Cancellation, when given, must outlive the client.
class TINatClient {
public:
    explicit TINatClient(const TINatSettings& Settings,
                         TDownloadCancellation* Cancellation = nullptr);
    ~TINatClient();
    TINatClient(const TINatClient&) = delete;
    TINatClient& operator=(const TINatClient&) = delete;

    /// GETs Url and returns the body's JSON object (Root() is an object).
    ///
    /// Throws TDownloadError in the download's failure forms:
    /// - "Ошибка соединения с <API host> (<Progress>). <reason>" when no complete, decodable
    ///   answer arrives: a network error (Qt's text), "Connection timed out (no connection in
    ///   N ms)", "Response timed out (no data for N ms)", "Response timed out (not complete in
    ///   N ms)", "Response body exceeds N bytes", "Decoded response body exceeds N bytes",
    ///   "Corrupt <encoding> content", "Unsupported content encoding '<name>'". Progress is
    ///   the caller's account of what it has so far, e.g. "получено наблюдений: 100". Its
    ///   kind: TimedOut for the time-outs, BrokenAnswer for the body's size or encoding,
    ///   NoConnection for the rest;
    /// - "iNaturalist просит подождать <WaitText> перед следующим запросом (<Progress>).
    ///   Повторите загрузку позже." (Throttled) for a 429 whose wait is longer than
    ///   MaxRetryAfter;
    /// - "iNaturalist HTTP <code> (<reason phrase>)" for any other final status but 200 (a
    ///   THttpStatusError), a 429 after MaxThrottleRetries waits included;
    /// - "Invalid JSON response from iNaturalist" (BrokenAnswer) for a body that is not one
    ///   JSON object.
    /// Throws TDownloadCancelled when the cancellation was triggered before or during the call.
    TJsonDocument GetPage(const QUrl& Url, const QString& Progress);

    /// The Date header of the last answer received (the service's own clock, in UTC), or
    /// nothing when it had none or none could be read.
    std::optional<QDateTime> LastServerDate() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

/// The request Endpoint?Query, taken strictly as written: Query is percent-encoded already, and
/// what is written is what goes out (a character no URL may hold makes the URL invalid rather
/// than being mended). Every request URL of the client is made by it.
QUrl RequestUrl(const QUrl& Endpoint, const QString& Query);

// ---- Parts of the client, public so that they can be tested apart -------------------------

/// Paces requests: Burst may go at once, after that one per Interval. A pure counter: the
/// caller supplies the time, so it is tested without a clock.
class TTokenBucket {
public:
    TTokenBucket(int Burst, std::chrono::milliseconds Interval);

    /// Takes a token for a request wanted at NowMs (milliseconds on any steady clock, never
    /// decreasing between calls) and returns how long the request must wait before it goes:
    /// zero while tokens are left. The token is taken at once, so requests reserved one after
    /// another are spread one Interval apart.
    std::chrono::milliseconds Reserve(double NowMs);
    /// Returns the token of a reservation whose request never went (cancelled while it
    /// waited its turn), so that the requests after it need not wait for it.
    void GiveBack();

    int Burst() const { return FCapacity; }
    std::chrono::milliseconds Interval() const { return FInterval; }

private:
    int FCapacity;
    std::chrono::milliseconds FInterval;
    double FTokens;
    double FLastMs = 0.0;
};

/// A wait as the user reads it: "42 с", "1 мин 40 с", "5 мин"; from an hour on, to the minute
/// rounded up: "1 ч", "24 ч 1 мин".
QString WaitText(std::chrono::seconds Wait);

/// The status line during a 429's wait: "iNaturalist просит подождать: <WaitText(Left)>…".
QString ThrottleWaitStatus(std::chrono::seconds Left);

/// How long a 429 asks the client to wait: Retry-After as whole seconds or as an HTTP date
/// (a date already past is no wait); Default when the header is absent or unreadable.
std::chrono::milliseconds RetryAfterWait(const QByteArray& Header, const QDateTime& Now,
                                         std::chrono::milliseconds Default);
