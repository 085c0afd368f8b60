#pragma once

#include "Errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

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
    std::chrono::milliseconds MaxRetryAfter{120'000};    // a 429 asking for more fails at once
    int BurstRequests = 30;                              // token bucket size
    std::chrono::milliseconds RefillInterval{1'000};     // one token per interval; 0: no pacing
    /// A body larger than this, as received or as decoded, fails the request (a real page of
    /// 50 observations is 0.2 to 3 MB).
    qsizetype MaxBodyBytes = qsizetype(64) * 1024 * 1024;

    /// The build's configuration.
    static TINatSettings Default();
};

/// The TError of an answer whose final status is not 200, "iNaturalist HTTP <code> (<reason
/// phrase>)", telling its status to a caller for whom one status means something particular.
class THttpStatusError : public TError {
public:
    THttpStatusError(int Status, const QString& ReasonPhrase)
        : TError(
              QStringLiteral("iNaturalist HTTP %1 (%2)").arg(QString::number(Status), ReasonPhrase))
        , FStatus(Status) {}

    int Status() const { return FStatus; }

private:
    int FStatus;
};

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
///   the service's per-minute limit);
/// - sends the GET over HTTP/1.1 (the reason phrase survives) with "Accept-Encoding: gzip,
///   deflate" and decodes the body itself;
/// - waits out a 429 as its Retry-After says (seconds or any HTTP date form), up to
///   MaxThrottleRetries times, and asks the same URL again; a wait longer than MaxRetryAfter
///   is not made: the 429 fails the call at once;
/// - bounds the answer: ConnectTimeout to connect, ResponseTimeout of silence, RequestDeadline
///   from sending to the last byte, MaxBodyBytes as received (a Content-Length above it fails
///   before the body arrives) and as decoded (checked while decoding, so a compression bomb
///   stops at the cap);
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
    /// Throws TError in the download's failure forms:
    /// - "Ошибка соединения с <API host> (<Progress>). <reason>" when no complete, decodable
    ///   answer arrives: a network error (Qt's text), "Connection timed out (no connection in
    ///   N ms)", "Response timed out (no data for N ms)", "Response timed out (not complete in
    ///   N ms)", "Response body exceeds N bytes", "Decoded response body exceeds N bytes",
    ///   "Corrupt <encoding> content", "Unsupported content encoding '<name>'". Progress is
    ///   the caller's account of what it has so far, e.g. "получено наблюдений: 100";
    /// - "iNaturalist HTTP <code> (<reason phrase>)" for any final status but 200 (a
    ///   THttpStatusError);
    /// - "Invalid JSON response from iNaturalist" for a body that is not one JSON object.
    /// Throws TDownloadCancelled when the cancellation was triggered before or during the call.
    TJsonDocument GetPage(const QUrl& Url, const QString& Progress);

    /// The Date header of the last answer received (the service's own clock, in UTC), or
    /// nothing when it had none or none could be read.
    std::optional<QDateTime> LastServerDate() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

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

    int Burst() const { return FCapacity; }
    std::chrono::milliseconds Interval() const { return FInterval; }

private:
    int FCapacity;
    std::chrono::milliseconds FInterval;
    double FTokens;
    double FLastMs = 0.0;
};

/// An HTTP date in any of the three forms of RFC 9110 (IMF-fixdate "Sun, 06 Nov 1994
/// 08:49:37 GMT", the obsolete RFC 850 form "Sunday, 06-Nov-94 08:49:37 GMT" and asctime's
/// "Sun Nov  6 08:49:37 1994"), as UTC. A two-digit RFC 850 year that would lie more than 50
/// years after Now is taken from the century before. Nothing for any other text.
std::optional<QDateTime> ParseHttpDate(QByteArrayView Text, const QDateTime& Now);

/// How long a 429 asks the client to wait: Retry-After as whole seconds or as an HTTP date
/// (a date already past is no wait); Default when the header is absent or unreadable.
std::chrono::milliseconds RetryAfterWait(const QByteArray& Header, const QDateTime& Now,
                                         std::chrono::milliseconds Default);
