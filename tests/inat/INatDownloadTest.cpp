// The paged download client against the fake iNaturalist server on 127.0.0.1, and the map link.

#include "Errors.h"
#include "FakeINatServer.h"
#include "FakeObservations.h"
#include "INatObservations.h"
#include "INatTestSettings.h"
#include "Json.h"
#include "Observations.h"

#include <QFile>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

const QString Bounds = QStringLiteral("swlat=55.1422043&swlng=35.1436073&nelat=56.9611435&"
                                      "nelng=40.2056640");
// Appears as d1=2024-05-01 in every request target built from it.
const QDate StartDate(2024, 5, 1);

// WebUrl matters only to the species map link. API requests go to the fake server that
// FastSettingsFor points at.
TINatSettings SettingsFor(const TFakeINatServer& Server) {
    TINatSettings settings = FastSettingsFor(Server);
    settings.WebUrl = QUrl(QStringLiteral("https://www.inaturalist.org"));
    return settings;
}

// One progress callback: records received so far and the total the service reported. The defaulted
// == lets whole lists of callbacks be compared.
struct TProgress {
    int Received;
    int Total;
    bool operator==(const TProgress&) const = default;
};

/// Runs a download, returning the error message ("" on success) and collecting the callbacks.
QString Fetch(const TINatSettings& Settings, TObservationArray& Observations,
              QList<TProgress>* Progress = nullptr, const QString& IconicTaxa = "Aves,Plantae") {
    // The progress lambda drops callbacks when no list is given. A TError becomes its message, and
    // records appended before the failure stay in Observations.
    try {
        FetchObservations(
            StartDate, IconicTaxa, Bounds, Observations,
            [Progress](int32_t Received, int32_t Total) {
                if (Progress)
                    Progress->append({Received, Total});
            },
            Settings);
    } catch (const TError& error) {
        return error.Message();
    }
    return {};
}

// The id_above value of each request in the order the server received them, which shows how the
// client paged.
QList<QByteArray> IdsAbove(const TFakeINatServer& Server) {
    QList<QByteArray> ids;
    for (const TFakeRequest& request : Server.Requests())
        ids.append(request.QueryValue("id_above"));
    return ids;
}

} // namespace

// Lets TProgress lists and scripted replies be QtTest data columns.
Q_DECLARE_METATYPE(QList<TProgress>)
Q_DECLARE_METATYPE(TFakeReply)

class TINatDownloadTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void PagesByIdAbove_data();
    void PagesByIdAbove();
    void RecordsDecodedFromPages();
    void RequestUrlText_data();
    void RequestUrlText();
    void RequestHeadersAndOneConnection();
    void SpeciesMapUrlText_data();
    void SpeciesMapUrlText();
    void CompressedBodies_data();
    void CompressedBodies();
    void FailedResponses_data();
    void FailedResponses();
    void UnreadNumbersBeyondTheDoubleRange();
    void LaterPageWithoutTotalResults();
    void NetworkFailureKeepsCompletedPages();
    void RefusedConnection();
    void ResponseTimeOut_data();
    void ResponseTimeOut();
    void ConnectTimeOut();
    void ThrottledOnceAsksForTheSamePageAgain();
    void ThrottledFourTimesFails();
    void ThrottleWaitBeyondTheLimitFails_data();
    void ThrottleWaitBeyondTheLimitFails();
    void ThrottleWaitIsCountedDown();
    void LongLoadsArePaced();
    void PagingThatDoesNotAdvanceFails();
    void FixturePagesThroughTheClient();
    void BodyCaps_data();
    void BodyCaps();
    void BodyAtTheCapLoads();
    void TrickleEndsAtTheDeadline();
    void ByteOrderMark_data();
    void ByteOrderMark();
    void RetryAfterHttpDate_data();
    void RetryAfterHttpDate();
    void PacingSpansDownloads();
    void CancelStopsTheDownload_data();
    void CancelStopsTheDownload();
    void CancelledLoadsGiveTheirTurnsBack();
};

void TINatDownloadTest::initTestCase() {
    // The date and the numbers in the request must not follow the user's locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

// Pages follow the last id: a full page of 200 ends at 1000 + 7 × 199 = 2393, and 400 records end
// at 1000 + 7 × 399 = 3793. Those become the next id_above values.
void TINatDownloadTest::PagesByIdAbove_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<QByteArray>>("idsAbove");
    QTest::addColumn<QList<TProgress>>("progress");

    // Generated ids are 1000 + 7 * index.
    QTest::newRow("none") << 0 << QList<QByteArray>{"0"} << QList<TProgress>{};
    // A page shorter than the 200 asked for is the last: no empty page is asked for after it.
    QTest::newRow("one short page") << 10 << QList<QByteArray>{"0"} << QList<TProgress>{{10, 10}};
    // Exactly 200 records fill the first page, so a second request is needed to find nothing more.
    // That empty page adds no progress entry.
    QTest::newRow("one full page")
        << 200 << QList<QByteArray>{"0", "2393"} << QList<TProgress>{{200, 200}};
    QTest::newRow("480") << 480 << QList<QByteArray>{"0", "2393", "3793"}
                         << QList<TProgress>{{200, 480}, {400, 480}, {480, 480}};
}

// The record already in the list (taxon 99) must stay first, with the served records appended
// behind it in order.
void TINatDownloadTest::PagesByIdAbove() {
    QFETCH(int, count);
    QFETCH(QList<QByteArray>, idsAbove);
    QFETCH(QList<TProgress>, progress);

    TFakeINatServer server;
    const QList<TFakeObservation> served = TFakeINatServer::Observations(count);
    server.SetObservations(served);
    TObservationArray observations;
    TObservation earlier;
    earlier.TaxonId = 99;
    observations.append(earlier); // the call appends, it removes nothing
    QList<TProgress> reported;

    QCOMPARE(Fetch(SettingsFor(server), observations, &reported), QString());
    QCOMPARE(IdsAbove(server), idsAbove);
    QCOMPARE(reported, progress);
    QCOMPARE(TaxonIds(observations), QList<int>{99} + TaxonIds(served));
}

// Obscured and position-less records both lose public coordinates, yet keep their taxon. A record
// whose taxon is null decodes to taxon 0 and an empty display name.
void TINatDownloadTest::RecordsDecodedFromPages() {
    TFakeINatServer server;
    QList<TFakeObservation> served = TFakeINatServer::Observations(3);
    served[1].Obscured = true;
    served[2].HasPosition = false;
    TFakeObservation withoutTaxon;
    withoutTaxon.Id = 5000;
    withoutTaxon.Json = R"({"id":5000,"taxon":null})";
    served.append(withoutTaxon);
    server.SetObservations(served);
    TObservationArray observations;

    QCOMPARE(Fetch(SettingsFor(server), observations), QString());
    QCOMPARE(observations.size(), 4);
    QCOMPARE(observations[0].TaxonId, served[0].TaxonId);
    QCOMPARE(observations[0].ScientificName, served[0].ScientificName);
    QCOMPARE(observations[0].PreferredCommonName, served[0].PreferredCommonName);
    QCOMPARE(observations[0].EnglishCommonName, served[0].EnglishCommonName);
    QVERIFY(observations[0].HasPublicCoordinates);
    QCOMPARE(observations[0].Longitude, 37.35);
    QCOMPARE(observations[0].Latitude, 55.57);
    QVERIFY(!observations[1].HasPublicCoordinates);
    QCOMPARE(observations[1].TaxonId, served[1].TaxonId);
    QVERIFY(!observations[2].HasPublicCoordinates);
    QCOMPARE(observations[3].TaxonId, 0);
    QCOMPARE(observations[3].DisplayName(), QString());
}

// Each row checks the full request target: the date, the bounds, the escaped taxa, then the fixed
// tail of locale, page size, ordering and id_above=0.
void TINatDownloadTest::RequestUrlText_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("taxa");
    QTest::addColumn<QByteArray>("target");
    const QByteArray rest = "&swlat=55.1422043&swlng=35.1436073&nelat=56.9611435&nelng=40.2056640"
                            "&iconic_taxa=Aves,Plantae&locale=ru&per_page=200&order_by=id&order=asc"
                            "&id_above=0";
    QTest::newRow("date") << StartDate << "Aves,Plantae"
                          << "/v1/observations?d1=2024-05-01" + rest;
    // Callers hold a date and time; only the calendar date reaches the request.
    QTest::newRow("late evening") << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)).date()
                                  << "Aves,Plantae"
                                  << "/v1/observations?d1=2023-12-31" + rest;
    // A hand-edited setting cannot cut the URL or add a parameter; names and commas go as they
    // are.
    const auto withTaxa = [](const QByteArray& Taxa) {
        return "/v1/observations?d1=2024-05-01&swlat=55.1422043&swlng=35.1436073&nelat=56.9611435"
               "&nelng=40.2056640&iconic_taxa=" +
               Taxa + "&locale=ru&per_page=200&order_by=id&order=asc&id_above=0";
    };
    // Characters that would end or split the query are percent-encoded ('#' as %23, '&' as %26,
    // '=' as %3D), while commas stay.
    QTest::newRow("taxa with #") << StartDate << "Aves#Plantae" << withTaxa("Aves%23Plantae");
    QTest::newRow("taxa with &") << StartDate << "Aves&verifiable=true"
                                 << withTaxa("Aves%26verifiable%3Dtrue");
    QTest::newRow("taxa with a space")
        << StartDate << "Aves, Plantae" << withTaxa("Aves,%20Plantae");
    // '%' becomes %25 and '+' becomes %2B, so a setting that is already encoded is sent encoded
    // again, not decoded.
    QTest::newRow("taxa with % and +")
        << StartDate << "Aves%2C+Fungi" << withTaxa("Aves%252C%2BFungi");
    // Non-ASCII names are sent as their UTF-8 bytes, percent-encoded.
    QTest::newRow("taxa in Cyrillic")
        << StartDate << QStringLiteral("Птицы") << withTaxa("%D0%9F%D1%82%D0%B8%D1%86%D1%8B");
    QTest::newRow("every name") << StartDate
                                << "Actinopterygii,Animalia,Amphibia,Arachnida,Aves,Chromista,"
                                   "Fungi,Insecta,Mammalia,Mollusca,Reptilia,Plantae,Protozoa,"
                                   "unknown"
                                << withTaxa("Actinopterygii,Animalia,Amphibia,Arachnida,Aves,"
                                            "Chromista,Fungi,Insecta,Mammalia,Mollusca,Reptilia,"
                                            "Plantae,Protozoa,unknown");
    // Years below 1000 are padded to four digits: 987 becomes 0987.
    QTest::newRow("early year") << QDate(987, 3, 4) << "Aves"
                                << QByteArray(
                                       "/v1/observations?d1=0987-03-04"
                                       "&swlat=55.1422043&swlng=35.1436073&nelat=56.9611435"
                                       "&nelng=40.2056640&iconic_taxa=Aves&locale=ru&per_page=200"
                                       "&order_by=id&order=asc&id_above=0");
}

// The server holds no observations, so the first page is short and ends the load after exactly one
// request.
void TINatDownloadTest::RequestUrlText() {
    QFETCH(QDate, date);
    QFETCH(QString, taxa);
    QFETCH(QByteArray, target);
    TFakeINatServer server;
    TObservationArray observations;
    FetchObservations(date, taxa, Bounds, observations, {}, SettingsFor(server));
    QCOMPARE(server.Requests().size(), 1);
    QCOMPARE(server.Requests()[0].Method, QByteArray("GET"));
    QCOMPARE(server.Requests()[0].Target, target);
}

// 480 records take three requests, all on one keep-alive connection. Each request must be
// HTTP/1.1, carry the client's user agent, and accept gzip and deflate but not br.
void TINatDownloadTest::RequestHeadersAndOneConnection() {
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::Observations(480));
    TObservationArray observations;
    QCOMPARE(Fetch(SettingsFor(server), observations), QString());

    QCOMPARE(server.Requests().size(), 3);
    QCOMPARE(server.ConnectionCount(), 1);
    for (const TFakeRequest& request : server.Requests()) {
        QCOMPARE(request.Connection, 1);
        QCOMPARE(request.Version, QByteArray("HTTP/1.1"));
        QVERIFY2(request.Header("user-agent").startsWith("Quorvale/1.0.0 ("),
                 request.Header("user-agent").constData());
        const QByteArray accepted = request.Header("accept-encoding");
        QVERIFY2(accepted.contains("gzip") && accepted.contains("deflate") &&
                     !accepted.contains("br"),
                 accepted.constData());
    }
}

// The web root may end with or without a slash, and the link has a single slash before
// "observations". Only the calendar date of a date-time reaches d1.
void TINatDownloadTest::SpeciesMapUrlText_data() {
    QTest::addColumn<QUrl>("web");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    QTest::newRow("site") << QUrl("https://www.inaturalist.org") << StartDate
                          << "https://www.inaturalist.org/observations?d1=2024-05-01&" + Bounds +
                                 "&subview=map&taxon_ids=3,5&verifiable=any";
    QTest::newRow("local site with a slash")
        << QUrl("http://127.0.0.1:8080/") << QDateTime(QDate(2024, 1, 9), QTime(23, 30)).date()
        << "http://127.0.0.1:8080/observations?d1=2024-01-09&" + Bounds +
               "&subview=map&taxon_ids=3,5&verifiable=any";
}

void TINatDownloadTest::SpeciesMapUrlText() {
    QFETCH(QUrl, web);
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    TINatSettings settings = TINatSettings::Default();
    settings.WebUrl = web;
    QCOMPARE(SpeciesMapUrl(date, "3,5", Bounds, settings), expected);
}

void TINatDownloadTest::CompressedBodies_data() {
    QTest::addColumn<TFakeINatServer::TEncoding>("encoding");
    QTest::newRow("identity") << TFakeINatServer::TEncoding::Identity;
    QTest::newRow("gzip") << TFakeINatServer::TEncoding::Gzip;
    QTest::newRow("deflate") << TFakeINatServer::TEncoding::Deflate;
}

// 280 records are two pages (200 and 80) under each encoding. The last record's common name checks
// that decoded text survives intact.
void TINatDownloadTest::CompressedBodies() {
    QFETCH(TFakeINatServer::TEncoding, encoding);
    TFakeINatServer server;
    const QList<TFakeObservation> served = TFakeINatServer::Observations(280);
    server.SetObservations(served);
    server.SetEncoding(encoding);
    TObservationArray observations;
    QList<TProgress> progress;
    QCOMPARE(Fetch(SettingsFor(server), observations, &progress), QString());
    QCOMPARE(TaxonIds(observations), TaxonIds(served));
    QCOMPARE(progress, (QList<TProgress>{{200, 280}, {280, 280}}));
    QCOMPARE(observations[279].PreferredCommonName, served[279].PreferredCommonName);
}

void TINatDownloadTest::FailedResponses_data() {
    // kept is the number of records from the pages completed before the failing request: 200 per
    // full page.
    QTest::addColumn<int>("failing");     // request number
    QTest::addColumn<int>("kind");        // TFakeReply::TKind
    QTest::addColumn<int>("status");      // for TKind::Status
    QTest::addColumn<QByteArray>("body"); // for TKind::Body and TKind::Status
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("kept"); // records in the list afterwards

    const int statusKind = int(TFakeReply::TKind::Status);
    const int bodyKind = int(TFakeReply::TKind::Body);
    QTest::newRow("503") << 2 << statusKind << 503 << QByteArray()
                         << "iNaturalist HTTP 503 (Service Unavailable)" << 200;
    // A JSON error body is not read: the message comes from the status line alone.
    QTest::newRow("403 with a JSON body")
        << 1 << statusKind << 403
        << QByteArray(R"({"error":"Result window is too large","status":403})")
        << "iNaturalist HTTP 403 (Forbidden)" << 0;
    QTest::newRow("HTML") << 1 << bodyKind << 0
                          << QByteArray("<html><body>Maintenance</body></html>")
                          << "Invalid JSON response from iNaturalist" << 0;
    QTest::newRow("JSON array") << 1 << bodyKind << 0 << QByteArray("[]")
                                << "Invalid JSON response from iNaturalist" << 0;
    // Trailing text after a complete object makes page two invalid. Page one's 200 records stay.
    QTest::newRow("text after the object")
        << 2 << bodyKind << 0 << QByteArray(R"({"results":[]} x)")
        << "Invalid JSON response from iNaturalist" << 200;
    QTest::newRow("empty body") << 1 << bodyKind << 0 << QByteArray()
                                << "Invalid JSON response from iNaturalist" << 0;
    QTest::newRow("string open on a four-byte lead")
        << 1 << bodyKind << 0 << QByteArray("\"\xf4") << "Invalid JSON response from iNaturalist"
        << 0;
    QTest::newRow("no total_results on the first page")
        << 1 << int(TFakeReply::TKind::NoTotalResults) << 0 << QByteArray()
        << "Value 'total_results' not found" << 0;
    // total_results must be an integer. null or a fraction is rejected, and the message quotes the
    // value as received.
    QTest::newRow("total_results null")
        << 1 << bodyKind << 0 << QByteArray(R"({"total_results":null,"results":[]})")
        << "'null' is not a valid integer value for 'total_results'" << 0;
    QTest::newRow("total_results 1.5")
        << 1 << bodyKind << 0 << QByteArray(R"({"total_results":1.5,"results":[]})")
        << "'1.5' is not a valid integer value for 'total_results'" << 0;
    QTest::newRow("no results") << 2 << int(TFakeReply::TKind::NoResults) << 0 << QByteArray()
                                << "Value 'results' not found" << 200;
    // results must be an array. null or an object fails with a typecast error before any record is
    // added.
    QTest::newRow("results null") << 1 << bodyKind << 0
                                  << QByteArray(R"({"total_results":0,"results":null})")
                                  << "Invalid class typecast" << 0;
    QTest::newRow("results an object")
        << 1 << bodyKind << 0 << QByteArray(R"({"total_results":0,"results":{}})")
        << "Invalid class typecast" << 0;
    // The elements before the bad one are kept.
    QTest::newRow("element not an object") << 2 << int(TFakeReply::TKind::NonObjectElement) << 0
                                           << QByteArray() << "Invalid class typecast" << 400;
    // The page's records are appended before the last id is read for paging. Both records stay
    // even though the second lacks an id.
    QTest::newRow("last id missing")
        << 1 << bodyKind << 0 << QByteArray(R"({"total_results":2,"results":[{"id":4},{}]})")
        << "Value 'id' not found" << 2;
    QTest::newRow("last id a fraction")
        << 1 << bodyKind << 0 << QByteArray(R"({"total_results":1,"results":[{"id":4.5}]})")
        << "'4.5' is not a valid integer value for 'id'" << 1;
    // 2147483648 is one past the largest 32-bit signed int, so it is rejected rather than wrapped.
    QTest::newRow("last id too large")
        << 1 << bodyKind << 0 << QByteArray(R"({"total_results":1,"results":[{"id":2147483648}]})")
        << "'2147483648' is not a valid integer value for 'id'" << 1;
    QTest::newRow("last id beyond the double range")
        << 1 << bodyKind << 0 << QByteArray(R"({"total_results":1,"results":[{"id":1e309}]})")
        << "'1e309' is not a valid integer value for 'id'" << 1;
}

// The reply's kind picks its shape. Status rows get a reason phrase from the status (only 503 and
// 403 occur), and body rows send their raw bytes.
void TINatDownloadTest::FailedResponses() {
    QFETCH(int, failing);
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(int, kept);

    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::Observations(480));
    TFakeReply reply = TFakeReply::Of(TFakeReply::TKind(kind));
    if (reply.Kind == TFakeReply::TKind::Status)
        reply =
            TFakeReply::Status(status, status == 503 ? "Service Unavailable" : "Forbidden", body);
    else if (reply.Kind == TFakeReply::TKind::Body)
        reply = TFakeReply::RawBody(body);
    server.Script(failing, reply);

    TObservationArray observations;
    QCOMPARE(Fetch(SettingsFor(server), observations), message);
    QCOMPARE(observations.size(), kept);
    QCOMPARE(server.Requests().size(), failing); // nothing is asked after a failure
}

// Numbers in members the client never reads (page, x) may exceed the double range or run to 400
// digits without failing the page. Only the record's id and taxon are read.
void TINatDownloadTest::UnreadNumbersBeyondTheDoubleRange() {
    TFakeINatServer server;
    server.Script(1, TFakeReply::RawBody(R"({"total_results":1,"page":1e309,"results":[)"
                                         R"({"id":4,"taxon":{"id":5},"x":[-1e309,)" +
                                         QByteArray(400, '9') + "]}]}"));
    TObservationArray observations;
    QCOMPARE(Fetch(SettingsFor(server), observations), QString());
    QCOMPARE(TaxonIds(observations), QList<int>{5});
}

void TINatDownloadTest::LaterPageWithoutTotalResults() {
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::Observations(480));
    // Unlike a missing total_results on the first page, which fails the load, page two may lack
    // it: the count already reported stands.
    server.Script(2, TFakeReply::Of(TFakeReply::TKind::NoTotalResults));
    TObservationArray observations;
    QList<TProgress> progress;
    QCOMPARE(Fetch(SettingsFor(server), observations, &progress), QString());
    QCOMPARE(observations.size(), 480);
    // The server counts what remains above id_above; only the first page's count is reported.
    QCOMPARE(progress, (QList<TProgress>{{200, 480}, {400, 480}, {480, 480}}));
}

// From request 3 on, the server drops the connection. The two completed pages stay, and the
// message gives the 400 records received before the network's reason.
void TINatDownloadTest::NetworkFailureKeepsCompletedPages() {
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::Observations(480));
    server.ScriptFrom(3, TFakeReply::Of(TFakeReply::TKind::Disconnect));
    TObservationArray observations;
    QList<TProgress> progress;
    const QString message = Fetch(SettingsFor(server), observations, &progress);
    QVERIFY2(message.startsWith("Ошибка соединения с 127.0.0.1 (получено наблюдений: 400). "),
             qPrintable(message));
    QVERIFY2(message.size() > 58, qPrintable(message)); // the network's own reason follows
    QCOMPARE(observations.size(), 400);
    QCOMPARE(progress, (QList<TProgress>{{200, 480}, {400, 480}}));
}

// Nothing listens on the refused port, so the very first connection fails with 0 records received.
void TINatDownloadTest::RefusedConnection() {
    TINatSettings settings = TINatSettings::Default();
    settings.ApiUrl = QUrl(
        QStringLiteral("http://127.0.0.1:%1/v1/observations").arg(TFakeINatServer::RefusedPort()));
    TObservationArray observations;
    QCOMPARE(Fetch(settings, observations),
             QString("Ошибка соединения с 127.0.0.1 (получено наблюдений: 0). Connection refused"));
}

void TINatDownloadTest::ResponseTimeOut_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("no answer") << int(TFakeReply::TKind::Stall);
    QTest::newRow("headers without the body") << int(TFakeReply::TKind::StallAfterHeaders);
}

// The second request gets no answer, or headers without a body. The silence timeout must end it
// with page one's 200 records kept.
void TINatDownloadTest::ResponseTimeOut() {
    QFETCH(int, kind);
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::Observations(240));
    server.Script(2, TFakeReply::Of(TFakeReply::TKind(kind)));
    TINatSettings settings = SettingsFor(server);
    // Room for the first page even in a slow (sanitizer) build on a busy machine.
    settings.ResponseTimeout = 2000ms;

    // While the client waits, the thread's other events are served (a window repaints).
    QTimer ticker;
    int ticks = 0;
    // The ticker fires only if the event loop keeps running while the client waits. ticks > 0
    // checks that the wait does not block it.
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(20);

    TObservationArray observations;
    QCOMPARE(Fetch(settings, observations),
             QString("Ошибка соединения с 127.0.0.1 (получено наблюдений: 200). Response timed out "
                     "(no data for 2000 ms)"));
    QCOMPARE(observations.size(), 200);
    QVERIFY(ticks > 0);
}

void TINatDownloadTest::ConnectTimeOut() {
    // A listener whose queue is full and which accepts nothing: the kernel drops further SYNs,
    // so a new connection hangs in its handshake.
    QTcpServer listener;
    // With a backlog of 0 and accepting paused, the four filler connections below fill the
    // kernel's queue before the client tries.
    listener.setListenBacklogSize(0);
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    listener.pauseAccepting();
    QList<QTcpSocket*> fillers;
    for (int i = 0; i < 4; ++i) {
        auto* socket = new QTcpSocket(this);
        socket->connectToHost(QHostAddress::LocalHost, listener.serverPort());
        socket->waitForConnected(200);
        fillers.append(socket);
    }

    TINatSettings settings = TINatSettings::Default();
    settings.ApiUrl =
        QUrl(QStringLiteral("http://127.0.0.1:%1/v1/observations").arg(listener.serverPort()));
    // The connect timeout is kept far below the response timeout, so the message must name the
    // connect stage.
    settings.ConnectTimeout = 300ms;
    settings.ResponseTimeout = 3s;
    TObservationArray observations;
    const QString message = Fetch(settings, observations);
    // The fillers are deleted before the comparison, since a failing QCOMPARE returns from the
    // test at once.
    qDeleteAll(fillers);
    QCOMPARE(message, QString("Ошибка соединения с 127.0.0.1 (получено наблюдений: 0). Connection "
                              "timed out (no connection in 300 ms)"));
}

void TINatDownloadTest::ThrottledOnceAsksForTheSamePageAgain() {
    TFakeINatServer server;
    const QList<TFakeObservation> served = TFakeINatServer::Observations(480);
    server.SetObservations(served);
    // Page two is answered with 429 and Retry-After 1. The client must ask for id_above=2393 again
    // after waiting, then carry on.
    server.Script(2, TFakeReply::Throttle("1"));
    TObservationArray observations;
    QList<TProgress> progress;

    QCOMPARE(Fetch(SettingsFor(server), observations, &progress), QString());
    QCOMPARE(IdsAbove(server), (QList<QByteArray>{"0", "2393", "2393", "3793"}));
    QCOMPARE(TaxonIds(observations), TaxonIds(served)); // nothing lost, nothing doubled
    QCOMPARE(progress, (QList<TProgress>{{200, 480}, {400, 480}, {480, 480}}));
    // Retry-After: 1 is one second.
    QVERIFY(server.Requests()[2].ReceivedAtMs - server.Requests()[1].ReceivedAtMs >= 990);
}

// Four 429s in a row without Retry-After. The client gives up after the fourth with the 429
// message and never gets past id_above=0.
void TINatDownloadTest::ThrottledFourTimesFails() {
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::Observations(10));
    for (int request = 1; request <= 4; ++request)
        server.Script(request, TFakeReply::Throttle()); // no Retry-After: the default wait
    TObservationArray observations;
    QCOMPARE(Fetch(SettingsFor(server), observations),
             QString("iNaturalist HTTP 429 (Too Many Requests)"));
    QCOMPARE(IdsAbove(server), (QList<QByteArray>{"0", "0", "0", "0"}));
    // Every repeat waits the default wait, checked here only as a lower bound between consecutive
    // arrivals.
    for (int request = 1; request < 4; ++request)
        QVERIFY(server.Requests()[request].ReceivedAtMs -
                    server.Requests()[request - 1].ReceivedAtMs >=
                25);
}

void TINatDownloadTest::ThrottleWaitBeyondTheLimitFails_data() {
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<QString>("wait"); // as the message says it

    // 100 s is shown as "1 мин 40 с" and 3600 s as "1 ч", both over the 60 s limit.
    QTest::newRow("100 s") << QByteArray("100") << "1 мин 40 с";
    QTest::newRow("an hour") << QByteArray("3600") << "1 ч";
    // A day ahead, as a date (the part of a second it drops is no more than the rounding).
    QTest::newRow("a date a day ahead")
        << QLocale::c()
               .toString(QDateTime::currentDateTimeUtc().addDays(1),
                         QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
               .toLatin1()
        << "24 ч";
}

void TINatDownloadTest::ThrottleWaitBeyondTheLimitFails() {
    // Past the limit (60 s by default) nothing is waited: the load ends at once and says how
    // long iNaturalist asks to wait; the pages before stay.
    QFETCH(QByteArray, retryAfter);
    QFETCH(QString, wait);
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::Observations(480));
    server.Script(2, TFakeReply::Throttle(retryAfter));
    TINatSettings settings = SettingsFor(server);
    // The default limit is asserted so every row's wait is sure to exceed it.
    QCOMPARE(settings.MaxRetryAfter, std::chrono::milliseconds(60s));
    QList<std::chrono::seconds> told;
    settings.OnThrottleWait = [&told](std::chrono::seconds Left) {
        told.append(Left);
    };
    TObservationArray observations;
    QCOMPARE(Fetch(settings, observations),
             "iNaturalist просит подождать " + wait +
                 " перед следующим запросом (получено наблюдений: 200). Повторите загрузку позже.");
    QCOMPARE(server.Requests().size(), 2);
    QCOMPARE(observations.size(), 200);
    // Nothing is waited beyond the limit, so no countdown is ever reported.
    QVERIFY(told.isEmpty());
}

void TINatDownloadTest::ThrottleWaitIsCountedDown() {
    // Within the limit the wait is made, and the client tells what is left of it second by
    // second, then that it is over.
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::Observations(10));
    server.Script(1, TFakeReply::Throttle("2"));
    TINatSettings settings = SettingsFor(server);
    QList<qint64> told;
    settings.OnThrottleWait = [&told](std::chrono::seconds Left) {
        told.append(Left.count());
    };
    TObservationArray observations;
    QCOMPARE(Fetch(settings, observations), QString());
    // A wait of 2 s reports 2, then 1, then 0 when it is over.
    QCOMPARE(told, (QList<qint64>{2, 1, 0}));
    QCOMPARE(observations.size(), 10);
    QVERIFY(server.Requests()[1].ReceivedAtMs - server.Requests()[0].ReceivedAtMs >= 1990);
}

void TINatDownloadTest::LongLoadsArePaced() {
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::Observations(800));
    TINatSettings settings = SettingsFor(server);
    settings.BurstRequests = 2;
    settings.RefillInterval = 150ms;
    TObservationArray observations;
    // Taken before the download starts, hence no later than pacing begins.
    const qint64 startMs = server.ElapsedMs();
    QCOMPARE(Fetch(settings, observations), QString());

    const QList<TFakeRequest>& requests = server.Requests();
    // 800 records are four full pages plus a fifth request that finds nothing.
    QCOMPARE(requests.size(), 5);
    // The burst may go at once; after it the bucket lets one request go per refill interval, so
    // request i (from 0) leaves no earlier than (i - 1) intervals after pacing began. Both ends
    // are read on the server's clock, and a request arrives after it leaves: a loaded machine
    // or a slow first request can only make the figures larger.
    for (qsizetype i = 2; i < requests.size(); ++i) {
        const qint64 sinceStart = requests[i].ReceivedAtMs - startMs;
        QVERIFY2(sinceStart >= (i - 1) * 150,
                 qPrintable(QStringLiteral("request %1 after %2 ms").arg(i).arg(sinceStart)));
    }
    // Nor may the paced requests bunch up later: request j + 1 is asked for only after request
    // j has arrived, and from then on request k needs k - j - 2 more intervals.
    for (qsizetype j = 0; j < requests.size(); ++j)
        for (qsizetype k = j + 3; k < requests.size(); ++k) {
            const qint64 between = requests[k].ReceivedAtMs - requests[j].ReceivedAtMs;
            QVERIFY2(
                between >= (k - j - 2) * 150,
                qPrintable(
                    QStringLiteral("requests %1 and %2 %3 ms apart").arg(j).arg(k).arg(between)));
        }
}

void TINatDownloadTest::PagingThatDoesNotAdvanceFails() {
    TFakeINatServer server;
    // A full page of per_page 2 ends at id 12, so the next request asks id_above=12. Answering
    // with id 12 again must stop the load instead of looping.
    server.Script(1, TFakeReply::RawBody(
                         R"({"total_results":3,"per_page":2,"results":[{"id":10},{"id":12}]})"));
    server.Script(2, TFakeReply::RawBody(R"({"total_results":1,"results":[{"id":12}]})"));
    TObservationArray observations;
    QCOMPARE(Fetch(SettingsFor(server), observations),
             QString("iNaturalist paging did not advance: the last observation id 12 on the page "
                     "does not exceed id_above=12"));
    QCOMPARE(server.Requests().size(), 2);
}

namespace {

// Reads a recorded page from the fixtures folder. A missing fixture stops the whole run.
QByteArray Fixture(const char* Name) {
    QFile file(QStringLiteral(QUORVALE_TEST_DATA_DIR "/fixtures/") + QLatin1String(Name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no fixture %s", Name);
    return file.readAll();
}

} // namespace

void TINatDownloadTest::FixturePagesThroughTheClient() {
    TFakeINatServer server;
    server.SetEncoding(TFakeINatServer::TEncoding::Gzip);
    server.Script(1, TFakeReply::RawBody(Fixture("observations_page1_of2.json")));
    server.Script(2, TFakeReply::RawBody(Fixture("observations_page2_of2.json")));
    // Page two is short, so the load ends there, and this third scripted page is never requested.
    server.Script(3, TFakeReply::RawBody(Fixture("observations_empty.json")));
    TObservationArray observations;
    QList<TProgress> progress;

    QCOMPARE(Fetch(SettingsFor(server), observations, &progress), QString());
    // The second page counts only what lies above its id_above; the first page's total stays.
    QCOMPARE(progress, (QList<TProgress>{{2, 3}, {3, 3}}));
    // The second page holds fewer than the "per_page" the service applied (2): it is the last.
    QCOMPARE(IdsAbove(server), (QList<QByteArray>{"0", "251733455"}));
    QCOMPARE(TaxonIds(observations), (QList<int>{13094, 47602, 318417}));
    QCOMPARE(observations[0].DisplayName(), QStringLiteral("Большая синица"));
    QVERIFY(!observations[1].HasPublicCoordinates);
    QCOMPARE(observations[2].DisplayName(), QStringLiteral("Lixus paraplecticus"));
}

void TINatDownloadTest::BodyCaps_data() {
    QTest::addColumn<TFakeReply>("reply");
    QTest::addColumn<QString>("reason");

    // 200 000 000 spaces, gzipped. The compressed reply is small, but its decoded size far exceeds
    // the cap.
    const QByteArray bomb = TFakeINatServer::GzipOfSpaces(200'000'000);
    QTest::newRow("endless body") << TFakeReply::Of(TFakeReply::TKind::EndlessBody)
                                  << "Response body exceeds 4194304 bytes";
    // One byte over the cap: the declared length alone exceeds it.
    QTest::newRow("declared length past the cap")
        << TFakeReply::RawBody(QByteArray(4194305, ' ')) << "Response body exceeds 4194304 bytes";
    QTest::newRow("gzip bomb") << TFakeReply::Encoded(bomb, "gzip")
                               << "Decoded response body exceeds 4194304 bytes";
    // The bomb is compressed a second time and labelled with both codings. Decoding the stacked
    // layers must still stop at the cap.
    QTest::newRow("gzip, gzip") << TFakeReply::Encoded(TFakeINatServer::Compress(bomb, 31),
                                                       "gzip, gzip")
                                << "Decoded response body exceeds 4194304 bytes";
}

void TINatDownloadTest::BodyCaps() {
    QFETCH(TFakeReply, reply);
    QFETCH(QString, reason);
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::Observations(480));
    server.Script(2, reply);
    TINatSettings settings = SettingsFor(server);
    // 4 << 20 is 4 194 304 bytes, the figure the expected messages quote.
    settings.MaxBodyBytes = 4 << 20;

    TObservationArray observations;
    QCOMPARE(Fetch(settings, observations),
             "Ошибка соединения с 127.0.0.1 (получено наблюдений: 200). " + reason);
    QCOMPARE(observations.size(), 200); // the pages before stay
    QCOMPARE(server.Requests().size(), 2);
}

void TINatDownloadTest::BodyAtTheCapLoads() {
    // A body of exactly the cap, as received and as decoded, is a page like any other.
    TFakeINatServer server;
    const QList<TFakeObservation> served = TFakeINatServer::Observations(3);
    server.SetObservations(served);
    QByteArray page = TFakeINatServer::PageJson(served, 3, 50);
    // Padded with spaces, which JSON allows after the object, so the body is exactly 1 << 20 bytes
    // long.
    page += QByteArray((1 << 20) - page.size(), ' ');
    server.Script(1, TFakeReply::RawBody(page));
    TINatSettings settings = SettingsFor(server);
    settings.MaxBodyBytes = 1 << 20;
    TObservationArray observations;

    QCOMPARE(Fetch(settings, observations), QString());
    QCOMPARE(TaxonIds(observations), TaxonIds(served));
    server.SetEncoding(TFakeINatServer::TEncoding::Gzip);
    server.Script(3, TFakeReply::RawBody(page));
    observations.clear();
    QCOMPARE(Fetch(settings, observations), QString());
    QCOMPARE(TaxonIds(observations), TaxonIds(served));
}

// A byte every 50 ms keeps resetting the silence timeout. Only the 400 ms deadline for the whole
// request can end it.
void TINatDownloadTest::TrickleEndsAtTheDeadline() {
    // A byte every 50 ms never lets the silence time-out run out; the overall deadline does.
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::Observations(240));
    server.Script(2, TFakeReply::Trickle(50));
    TINatSettings settings = SettingsFor(server);
    settings.RequestDeadline = 400ms;
    TObservationArray observations;
    QCOMPARE(Fetch(settings, observations),
             QString("Ошибка соединения с 127.0.0.1 (получено наблюдений: 200). Response timed out "
                     "(not complete in 400 ms)"));
    QCOMPARE(observations.size(), 200);
}

void TINatDownloadTest::ByteOrderMark_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("gzip");
    QTest::addColumn<QString>("message");

    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray page = TFakeINatServer::PageJson(TFakeINatServer::Observations(3), 3, 50);
    // One leading byte order mark is skipped, also when it arrives inside a gzip body and appears
    // only after decoding.
    QTest::newRow("before the page") << bom + page << false << QString();
    QTest::newRow("before the page, gzip") << bom + page << true << QString();
    // Only a single mark at the very start is skipped. A second mark, a mark with no page, or a
    // mark after the '{' makes the body invalid JSON.
    QTest::newRow("two marks") << bom + bom + page << false
                               << "Invalid JSON response from iNaturalist";
    QTest::newRow("the mark alone") << bom << false << "Invalid JSON response from iNaturalist";
    QTest::newRow("inside the page")
        << "{" + bom + page.mid(1) << false << "Invalid JSON response from iNaturalist";
}

void TINatDownloadTest::ByteOrderMark() {
    QFETCH(QByteArray, body);
    QFETCH(bool, gzip);
    QFETCH(QString, message);
    TFakeINatServer server;
    const QList<TFakeObservation> served = TFakeINatServer::Observations(3);
    server.SetObservations(served);
    if (gzip)
        server.SetEncoding(TFakeINatServer::TEncoding::Gzip);
    server.Script(1, TFakeReply::RawBody(body));
    TObservationArray observations;
    QCOMPARE(Fetch(SettingsFor(server), observations), message);
    if (message.isEmpty())
        QCOMPARE(TaxonIds(observations), TaxonIds(served));
}

void TINatDownloadTest::RetryAfterHttpDate_data() {
    QTest::addColumn<QString>("format"); // of QLocale::c(); %1 is the day padded to two places
    QTest::newRow("IMF-fixdate") << "ddd, dd MMM yyyy hh:mm:ss 'GMT'";
    QTest::newRow("RFC 850") << "dddd, dd-MMM-yy hh:mm:ss 'GMT'";
    QTest::newRow("asctime") << "ddd MMM '%1' hh:mm:ss yyyy";
}

void TINatDownloadTest::RetryAfterHttpDate() {
    QFETCH(QString, format);
    // Three seconds ahead, to the second below: the wait the date asks for is over two seconds
    // when the test starts, so at least one second is left however slow the first exchange;
    // a 429 without a readable Retry-After waits 30 ms here.
    QDateTime when = QDateTime::currentDateTimeUtc().addSecs(3);
    // Drops the milliseconds, since each format carries whole seconds only.
    when.setTime(QTime(when.time().hour(), when.time().minute(), when.time().second()));
    QString date = QLocale::c().toString(when, format);
    // The quoted '%1' passes through QLocale untouched, then becomes the day right-aligned in two
    // places: day 6 gives " 6", as asctime writes it.
    date.replace(QStringLiteral("%1"), QStringLiteral("%1").arg(when.date().day(), 2));

    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::Observations(10));
    server.Script(1, TFakeReply::Throttle(date.toLatin1()));
    TObservationArray observations;
    QCOMPARE(Fetch(SettingsFor(server), observations), QString());
    // The throttled first request is repeated with the same id_above.
    QCOMPARE(IdsAbove(server), (QList<QByteArray>{"0", "0"}));
    const qint64 waited = server.Requests()[1].ReceivedAtMs - server.Requests()[0].ReceivedAtMs;
    QVERIFY2(waited >= 1000, qPrintable(date + QStringLiteral(": %1 ms").arg(waited)));
}

// The server holds no observations, so each download is a single request. The third token is spent
// by request 2; request 3 arrives no sooner than 200 ms after the start and request 4 no sooner
// than 400 ms.
void TINatDownloadTest::PacingSpansDownloads() {
    // One bucket for the program: five downloads in a row of one request each share a burst
    // of three. (Pacing settings no other test uses, so the bucket starts full here.)
    TFakeINatServer server;
    TINatSettings settings = SettingsFor(server);
    settings.BurstRequests = 3;
    settings.RefillInterval = 200ms;
    // The bucket fills when the first download starts, before its request arrives: the bounds
    // count from here, on the server's clock.
    const qint64 startMs = server.ElapsedMs();
    for (int download = 0; download < 5; ++download) {
        TObservationArray observations;
        QCOMPARE(Fetch(settings, observations), QString());
    }
    const QList<TFakeRequest>& requests = server.Requests();
    QCOMPARE(requests.size(), 5);
    for (qsizetype i = 3; i < requests.size(); ++i) {
        const qint64 sinceStart = requests[i].ReceivedAtMs - startMs;
        QVERIFY2(sinceStart >= (i - 2) * 200, qPrintable(QString::number(sinceStart)));
    }
}

void TINatDownloadTest::CancelStopsTheDownload_data() {
    QTest::addColumn<TFakeReply>("second"); // the answer to the second request
    QTest::addColumn<int>("refillMs");      // pacing; 0: none
    QTest::addColumn<int>("cancelAfterMs"); // after the first page; -1: before the call
    QTest::addColumn<int>("requests");      // sent in all
    QTest::addColumn<int>("kept");

    // Each wait would last far longer than the test: only the cancel can end it.
    QTest::newRow("waiting for an answer")
        << TFakeReply::Of(TFakeReply::TKind::Stall) << 0 << 300 << 2 << 200;
    QTest::newRow("reading a trickling body") << TFakeReply::Trickle(100) << 0 << 300 << 2 << 200;
    QTest::newRow("waiting out a 429") << TFakeReply::Throttle("60") << 0 << 300 << 2 << 200;
    // A burst of 1 with a 60 s refill makes the second request wait for its token. Cancelled
    // there, it is never sent.
    QTest::newRow("waiting for pacing") << TFakeReply::Page() << 60'000 << 300 << 1 << 200;
    // Cancelled before the call, the load sends nothing and keeps nothing.
    QTest::newRow("before the call") << TFakeReply::Page() << 0 << -1 << 0 << 0;
}

void TINatDownloadTest::CancelStopsTheDownload() {
    QFETCH(TFakeReply, second);
    QFETCH(int, refillMs);
    QFETCH(int, cancelAfterMs);
    QFETCH(int, requests);
    QFETCH(int, kept);
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::Observations(480));
    server.Script(2, second);
    TINatSettings settings = SettingsFor(server);
    settings.ResponseTimeout = 30s;
    settings.BurstRequests = 1;
    settings.RefillInterval = std::chrono::milliseconds(refillMs);

    TDownloadCancellation cancellation;
    if (cancelAfterMs < 0)
        cancellation.Cancel();
    // Counted from the end of the first page, so that the second request is under way.
    const auto cancelLater = [&cancellation, cancelAfterMs](int32_t, int32_t) {
        QTimer::singleShot(cancelAfterMs, &cancellation, &TDownloadCancellation::Cancel);
    };
    TObservationArray observations;
    bool cancelled = false;
    try {
        FetchObservations(StartDate, "Aves", Bounds, observations, cancelLater, settings,
                          &cancellation);
    } catch (const TDownloadCancelled&) {
        cancelled = true;
    }
    QVERIFY(cancelled);
    // How many requests reached the server before the cancel took effect.
    QCOMPARE(server.Requests().size(), requests);
    QCOMPARE(observations.size(), kept);
    // A cancelled client takes no further call until the cancellation is reset.
    QVERIFY_THROWS_EXCEPTION(TDownloadCancelled,
                             TINatClient(settings, &cancellation).GetPage(server.ApiUrl(), {}));
    // Reset clears the cancellation, so the object can serve another load.
    cancellation.Reset();
    QVERIFY(!cancellation.IsCancelled());
}

void TINatDownloadTest::CancelledLoadsGiveTheirTurnsBack() {
    // The one token of the burst is taken; ten loads are then cancelled while they wait their
    // turn. Each gives its turn back, so the next load waits for one refill, not eleven.
    TFakeINatServer server;
    TINatSettings settings = SettingsFor(server);
    settings.BurstRequests = 1;
    settings.RefillInterval = 1000ms; // pacing no other test uses: the bucket starts full
    TObservationArray observations;
    QCOMPARE(Fetch(settings, observations), QString());

    TDownloadCancellation cancellation;
    for (int load = 0; load < 10; ++load) {
        // Each load starts uncancelled and is cancelled 10 ms in, while it waits about a second
        // for the token the first load took.
        cancellation.Reset();
        QTimer::singleShot(10, &cancellation, &TDownloadCancellation::Cancel);
        QVERIFY_THROWS_EXCEPTION(TDownloadCancelled,
                                 FetchObservations(StartDate, "Aves", Bounds, observations, {},
                                                   settings, &cancellation));
    }
    // None of the ten cancelled loads sent a request.
    QCOMPARE(server.Requests().size(), 1);
    const qint64 startMs = server.ElapsedMs();
    QCOMPARE(Fetch(settings, observations), QString());
    QCOMPARE(server.Requests().size(), 2);
    // At most one refill (1 s) after the cancels, with room for a slow machine; the cancelled
    // loads' turns would have added ten more.
    const qint64 waited = server.Requests()[1].ReceivedAtMs - startMs;
    QVERIFY2(waited < 5000, qPrintable(QString::number(waited)));
}

QTEST_GUILESS_MAIN(TINatDownloadTest)
#include "INatDownloadTest.moc"
