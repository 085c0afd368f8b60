#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

class QTcpServer;
class QTcpSocket;

/// One observation the server holds. Json, when not empty, is served verbatim (it must be a
/// JSON object whose "id" equals Id); otherwise an object is generated from the fields.
struct TFakeObservation {
    int Id = 0;
    int TaxonId = 0;
    QString ScientificName;
    QString PreferredCommonName; // left out of the JSON when empty, as the service does
    QString EnglishCommonName;   // left out of the JSON when empty
    bool Obscured = false;
    bool HasPosition = true; // false: "geojson": null
    double Longitude = 0.0;
    double Latitude = 0.0;
    QByteArray Json;
    QString UserLogin = QStringLiteral("observer"); // whose observation it is (species counts)
    QString IconicTaxon = QStringLiteral("Aves");   // matched against iconic_taxa
    /// "observed_on", matched against d1: today, so that a window's start date (yesterday)
    /// includes it.
    QDate ObservedOn = QDate::currentDate();
    /// "updated_at" (sent with Moscow's offset, as the service sends the observer's own),
    /// matched against updated_since and sorted by order_by=updated_at.
    QDateTime UpdatedAt = QDateTime(QDate(2024, 5, 2), QTime(5, 14, 31), Qt::UTC);
};

/// How the server answers one request.
struct TFakeReply {
    enum class TKind {
        Page,              // the normal page for the request's id_above and per_page
        Status,            // StatusCode with ReasonPhrase and Body (JSON error body by default)
        Throttle,          // 429 Too Many Requests, with "Retry-After: RetryAfter" when set
        Body,              // 200 with Body verbatim (HTML, a JSON array, broken JSON, ...)
        NoTotalResults,    // the normal page without "total_results"
        NoResults,         // the normal page without "results"
        NonObjectElement,  // the normal page with a number appended to "results"
        Stall,             // read the request, never answer (the client's time-out must end it)
        StallAfterHeaders, // send the status line and headers, then never send the body
        Disconnect,        // close the connection without answering; Qt resends a request
                           // once when a kept-alive connection closes, so script it with
                           // ScriptFrom for a failure that the client must report
        EncodedBody,       // 200 with Body verbatim and "Content-Encoding: ContentEncoding"
                           // (a compression bomb, a doubly encoded body)
        EndlessBody,       // 200 with a body of spaces that never ends (no length given)
        Trickle,           // the normal page, one byte every TrickleInterval
    };
    TKind Kind = TKind::Page;
    int StatusCode = 200;
    QByteArray ReasonPhrase = "OK";
    QByteArray Body;
    std::optional<QByteArray> RetryAfter; // header value, e.g. "1" or an HTTP date
    QByteArray ContentEncoding;           // for TKind::EncodedBody
    int TrickleIntervalMs = 1000;         // for TKind::Trickle

    static TFakeReply Page() { return {}; }
    static TFakeReply Status(int Code, const QByteArray& Reason, const QByteArray& Body = {});
    static TFakeReply Throttle(std::optional<QByteArray> RetryAfter = std::nullopt);
    static TFakeReply RawBody(const QByteArray& Body);
    static TFakeReply Of(TKind Kind);
    static TFakeReply Encoded(const QByteArray& Body, const QByteArray& ContentEncoding);
    static TFakeReply Trickle(int IntervalMs);
};

/// What one request looked like on the wire.
struct TFakeRequest {
    QByteArray Method;
    QByteArray Target;  // path and query exactly as sent, e.g. /v1/observations?d1=...
    QByteArray Version; // HTTP/1.1
    QList<std::pair<QByteArray, QByteArray>> Headers; // names lower-cased, in order
    int Connection = 0;      // 1-based number of the TCP connection it came on
    qint64 ReceivedAtMs = 0; // when it was complete, in ms since the server started

    /// The first header called Name (case-insensitive); empty when there is none.
    QByteArray Header(const QByteArray& Name) const;
    /// The value of query parameter Name; empty when there is none.
    QByteArray QueryValue(const QByteArray& Name) const;
};

/// A stand-in for the iNaturalist observation API for tests and benchmarks.
///
/// It listens on 127.0.0.1 only (a free port chosen by the system), speaks HTTP/1.1 with
/// keep-alive, and is served by the thread's event loop, so a client that waits in a local
/// QEventLoop on the same thread is answered while it waits. Nothing here reaches the network.
///
/// Normal answers behave like the real service: GET <anything>?...&per_page=N&...&id_above=K
/// returns {"total_results": <observations with id > K>, "page": 1, "per_page": N,
/// "results": [the first N observations with id > K, ascending id]}; with user_id=L, only the
/// observations whose UserLogin is L (letter case ignored) and, when iconic_taxa is given, of
/// a listed iconic taxon count (without user_id both are ignored). Every request is
/// recorded (target and headers). Single requests, or every request from one on, can be
/// scripted to fail in the ways the client must survive (see TFakeReply).
///
/// GET …/observations/species_counts?user_id=L&…&page=P&per_page=N answers as the service's
/// species counts do: {"total_results": <taxa>, "page": P, "per_page": N, "results":
/// [{"count": <observations>, "taxon": {…}}, …]}, counting the observations whose UserLogin
/// is L (letter case ignored), inside swlat/swlng/nelat/nelng when given (by their position,
/// obscured or not) and of an iconic taxon listed in iconic_taxa when given; taxa by
/// descending count, then ascending id; per_page at most 500. A login that no observation
/// has is answered 422 Unprocessable Entity. Scripted replies apply to these requests too.
///
/// GET …/v2/observations answers as v2 does: the same search, each result trimmed to "uuid"
/// and the members named by "fields" (the comma form; a dot nests; an object named alone
/// gives only its required members: "id" of a taxon, "type" and "coordinates" of a point;
/// null stays null). A "fields" the service cannot read is 422 when there are results, and
/// so is an iconic taxon that is not one of the service's names in its exact letter case.
///
/// With SetServiceFilters(true) every observation search also filters as the service does,
/// on the observations' own fields: d1 (ObservedOn on or after it), swlat/swlng/nelat/nelng
/// (the public point; none without a position), iconic_taxa (names in any case, unknown ones
/// dropped), updated_since (UpdatedAt at or after it; a time the service cannot read, such
/// as one whose "+" arrived as a space, drops the filter silently) and id (a comma list).
/// order_by=updated_at sorts by UpdatedAt (order=desc: newest first), only_id=true answers
/// {"id": N} records, and "total_results" counts exactly what matches. Every answer carries
/// a Date header: SetDate's time, or the clock's.
///
/// Typical use:
///     TFakeINatServer server;
///     server.SetObservations(TFakeINatServer::Observations(120));
///     server.Script(3, TFakeReply::Status(503, "Service Unavailable"));
///     TINatSettings settings = TINatSettings::Default();
///     settings.ApiUrl = server.ApiUrl();
///     FetchObservations(..., settings);
///     server.Requests()[0].Target  // "/v1/observations?d1=...&id_above=0"
/// A refused connection needs no server: point ApiUrl at RefusedPort().
class TFakeINatServer : public QObject {
public:
    enum class TEncoding { Identity, Gzip, Deflate };

    /// Starts listening on 127.0.0.1 at a free port. Throws std::runtime_error if it cannot.
    TFakeINatServer();
    ~TFakeINatServer() override;
    TFakeINatServer(const TFakeINatServer&) = delete;
    TFakeINatServer& operator=(const TFakeINatServer&) = delete;

    quint16 Port() const;
    /// http://127.0.0.1:<port>/v1/observations
    QUrl ApiUrl() const;
    /// http://127.0.0.1:<port>/v2/observations
    QUrl V2Url() const;
    /// http://127.0.0.1:<port>/v1/observations/species_counts
    QUrl SpeciesCountsUrl() const;

    /// The observations served, in any order (pages are cut by ascending id).
    void SetObservations(QList<TFakeObservation> Observations);
    /// Count generated observations with ids 1000, 1007, 1014, ... (step 7, so ids are not
    /// page positions), taxa cycling through a few species with Russian and English names,
    /// every third one obscured, the others inside Moscow. Realistic: each carries the bulk
    /// of members a real result has (user, photos, identifications), about 5 KB of JSON.
    static QList<TFakeObservation> Observations(int Count);
    /// The JSON text served for Observation.
    static QByteArray ObservationJson(const TFakeObservation& Observation);
    /// Count observations by Login of Count distinct taxa (ids 700000, 700001, …), all inside
    /// Moscow, each taxon with a Russian and a scientific name.
    static QList<TFakeObservation> ManyTaxa(const QString& Login, int Count);
    /// A complete page as the service would send it for these observations.
    static QByteArray PageJson(const QList<TFakeObservation>& Results, int TotalResults,
                               int PerPage);

    /// Data compressed as gzip (WindowBits 31) or zlib (15) in one member.
    static QByteArray Compress(const QByteArray& Data, int WindowBits);
    /// Size bytes of spaces compressed as one gzip member, made piece by piece so that a
    /// compression bomb of gigabytes costs no memory to build.
    static QByteArray GzipOfSpaces(qint64 Size);

    /// Content-Encoding of every 200 body from now on (sent whatever the request accepted).
    void SetEncoding(TEncoding Encoding);
    /// Whether observation searches filter as the service does (see above); off at first.
    void SetServiceFilters(bool On) { FServiceFilters = On; }
    /// The Date header of every answer from now on; an invalid time: the clock's.
    void SetDate(const QDateTime& Date) { FDate = Date; }

    /// Record (one observation's JSON) as v2 trims it for Fields; empty when v2 cannot read
    /// Fields.
    static QByteArray TrimmedJson(const QByteArray& Record, const QByteArray& Fields);

    /// Request number RequestNumber (1-based, counted over the server's life) gets Reply.
    void Script(int RequestNumber, const TFakeReply& Reply);
    /// Request number RequestNumber and every later one get Reply (unless scripted singly).
    void ScriptFrom(int RequestNumber, const TFakeReply& Reply);

    /// Every request received so far, in order.
    const QList<TFakeRequest>& Requests() const { return FRequests; }
    /// The number of TCP connections accepted so far.
    int ConnectionCount() const { return FConnectionCount; }
    /// Now on the clock of TFakeRequest::ReceivedAtMs (ms since the server started).
    qint64 ElapsedMs() const { return FClock.elapsed(); }
    /// Time spent reading, building and writing answers so far, in nanoseconds (to tell the
    /// server's share of a benchmark from the client's).
    qint64 HandlingNs() const { return FHandlingNs; }
    /// Bytes written to clients so far, headers included, as they went on the wire.
    qint64 BytesSent() const { return FBytesSent; }
    /// The bytes of endless bodies handed to the system so far: at least what clients took of
    /// them, at most that plus what the sockets' buffers hold.
    qint64 EndlessBodyBytes() const { return FEndlessBodyBytes; }

    /// A port on 127.0.0.1 on which nothing listens, so connecting to it is refused.
    static quint16 RefusedPort();

private:
    struct TConnection;

    void AcceptConnections();
    void ReadRequests(TConnection& Connection);
    void Answer(TConnection& Connection, const TFakeRequest& Request);
    void SendEndlessBody(TConnection& Connection);
    void SendTrickle(TConnection& Connection, const QByteArray& Body, int IntervalMs);
    TFakeReply ReplyFor(int RequestNumber) const;
    QByteArray PageFor(const TFakeRequest& Request, TFakeReply::TKind Kind) const;
    /// The observations a search asks for, in its order, or nothing for a request v2 refuses.
    std::optional<QList<const TFakeObservation*>> Search(const TFakeRequest& Request) const;
    /// How Observation goes out in answer to Request.
    QByteArray ResultJson(const TFakeRequest& Request, const TFakeObservation& Observation) const;
    /// The species counts page for Request, or nothing for a login no observation has.
    std::optional<QByteArray> SpeciesCountsFor(const TFakeRequest& Request,
                                               TFakeReply::TKind Kind) const;
    void Send(TConnection& Connection, int Status, const QByteArray& Reason, const QByteArray& Body,
              const std::optional<QByteArray>& RetryAfter, bool Encode, bool HeadersOnly = false);

    QTcpServer* FServer = nullptr;
    QList<TFakeObservation> FObservations; // sorted by id
    TEncoding FEncoding = TEncoding::Identity;
    QMap<int, TFakeReply> FScripted;
    std::optional<std::pair<int, TFakeReply>> FScriptedFrom;
    QList<TFakeRequest> FRequests;
    QHash<QTcpSocket*, TConnection*> FConnections;
    QElapsedTimer FClock;
    int FConnectionCount = 0;
    qint64 FHandlingNs = 0;
    qint64 FBytesSent = 0;
    bool FServiceFilters = false;
    QDateTime FDate;
    mutable QHash<QByteArray, QHash<int, QByteArray>> FTrimmed; // by fields, then by id
    qint64 FEndlessBodyBytes = 0;
};
