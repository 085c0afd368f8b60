// Observations through API v2 with a field list: the trimmed records read as the whole ones,
// the page guards, and the way back to v1 when v2 refuses the search.

#include "Errors.h"
#include "FakeINatServer.h"
#include "FakeObservations.h"
#include "INatObservations.h"
#include "INatTestSettings.h"
#include "Json.h"
#include "Observations.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The bounding box as query text, copied verbatim into every request URL built here.
const QString Bounds = QStringLiteral("swlat=55.1422043&swlng=35.1436073&nelat=56.9611435&"
                                      "nelng=40.2056640");
const QDate StartDate(2024, 5, 1);

// Every test in this file uses FastSettingsFor's settings for the fake server unchanged.
TINatSettings SettingsFor(const TFakeINatServer& Server) {
    return FastSettingsFor(Server);
}

/// Every recorded observation: the project's fixtures and, where the workplace's shared folder
/// is beside the checkout, its recorded answers.
QList<QByteArray> RecordedRecords() {
    QList<QByteArray> records;
    const QStringList folders = {QStringLiteral(QUORVALE_TEST_DATA_DIR "/fixtures"),
                                 QStringLiteral(QUORVALE_SHARED_DIR "/inat-samples")};
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            // Files with species_counts in the name are left out. Only the other JSON files supply
            // records for the trimmed-versus-whole comparison.
            if (name.contains(u"species_counts"))
                continue;
            QFile file(dir.filePath(name));
            // An unreadable file stops the whole run, rather than silently shrinking the set of
            // records compared.
            if (!file.open(QIODevice::ReadOnly))
                qFatal("cannot read %s", qPrintable(name));
            // Each record as compact text: the values as recorded, the layout as on the wire.
            const QJsonArray results =
                QJsonDocument::fromJson(file.readAll()).object().value(u"results").toArray();
            // A file without a results array yields an empty array from toArray and adds no
            // records.
            for (const auto& result : results)
                records.append(QJsonDocument(result.toObject()).toJson(QJsonDocument::Compact));
        }
    }
    return records;
}

// The outcome of one FetchPreferringV2 call: the observations appended so far, whether v1 was
// used, and the error message (empty on success).
struct TFetched {
    TObservationArray Observations;
    bool FellBack = false;
    QString Error;
};

// Catches TError so tests can compare its message. Observations appended before the throw stay in
// fetched.Observations.
TFetched FetchPreferringV2(const TINatSettings& Settings, const QString& IconicTaxa = "Aves") {
    TFetched fetched;
    try {
        fetched.FellBack = FetchObservationsPreferringV2(StartDate, IconicTaxa, Bounds,
                                                         fetched.Observations, {}, Settings);
    } catch (const TError& error) {
        fetched.Error = error.Message();
    }
    return fetched;
}

// Each request's target cut at the first '?': "/v2/observations?fields=…" becomes
// "/v2/observations". Tests compare the request sequence by path alone.
QList<QByteArray> Paths(const TFakeINatServer& Server) {
    QList<QByteArray> paths;
    for (const TFakeRequest& request : Server.Requests())
        paths.append(request.Target.left(request.Target.indexOf('?')));
    return paths;
}

} // namespace

class TINatApiV2Test : public QObject {
    Q_OBJECT

private slots:
    void TrimmedRecordsReadAsWholeOnes();
    void V2RequestAndItsRecords();
    void PageGuards_data();
    void PageGuards();
    void FallsBackToV1_data();
    void FallsBackToV1();
    void IconicTaxaInTheServicesCase_data();
    void IconicTaxaInTheServicesCase();
    void V2EndpointBesideTheConfiguredOne_data();
    void V2EndpointBesideTheConfiguredOne();
    void TimesInUtcWithoutPlus();
    void PlusInATimeDropsTheFilter();
};

void TINatApiV2Test::TrimmedRecordsReadAsWholeOnes() {
    const QList<QByteArray> records = RecordedRecords();
    const bool sharedSamples = QDir(QStringLiteral(QUORVALE_SHARED_DIR "/inat-samples")).exists();
    // The lower bound keeps the loop from passing vacuously when no recorded file is found.
    QVERIFY(records.size() >= (sharedSamples ? 15 : 3));
    for (const QByteArray& record : records) {
        const QByteArray trimmed = TFakeINatServer::TrimmedJson(record, ObservationFields);
        QVERIFY(!trimmed.isEmpty());
        // Trimming to ObservationFields may only drop members, never add bytes. QVERIFY2 prints
        // the trimmed text when it grew.
        QVERIFY2(trimmed.size() <= record.size(), trimmed.constData());
        const TJsonDocument whole = TJsonDocument::Parse(record);
        const TJsonDocument lean = TJsonDocument::Parse(trimmed);
        const TObservation expected = ParseObservation(whole.Root());
        QCOMPARE(ParseObservation(lean.Root()), expected);
        // A parsed date may be invalid only where the recorded observed_on is null.
        QVERIFY(expected.ObservedOn.isValid() || whole.Root().Member("observed_on").IsNull());
        // The guard passes every recorded record in its trimmed form.
        const TJsonDocument page = TJsonDocument::Parse("{\"results\":[" + trimmed + "]}");
        CheckTrimmedPage(page.Root());
    }
}

// 250 observations at per_page 200 need two v2 requests with no fallback. Each request carries
// ObservationFields, and no target may contain '+' (see PlusInATimeDropsTheFilter).
void TINatApiV2Test::V2RequestAndItsRecords() {
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::Observations(250));
    const TFetched v2 = FetchPreferringV2(SettingsFor(server));
    QCOMPARE(v2.Error, QString());
    QVERIFY(!v2.FellBack);
    QCOMPARE(Paths(server), (QList<QByteArray>{"/v2/observations", "/v2/observations"}));
    const TFakeRequest& first = server.Requests().front();
    QCOMPARE(first.QueryValue("fields"), QByteArray(ObservationFields));
    QCOMPARE(first.QueryValue("per_page"), QByteArray("200"));
    for (const TFakeRequest& request : server.Requests())
        QVERIFY2(!request.Target.contains('+'), request.Target.constData());

    // The same server is then read through v1. The observations must equal v2's, field by field
    // and in order.
    TObservationArray v1;
    FetchObservations(StartDate, "Aves", Bounds, v1, {}, SettingsFor(server));
    QCOMPARE(v2.Observations, v1);
    QCOMPARE(v2.Observations[0].ObservedOn, QDate::currentDate());
}

void TINatApiV2Test::PageGuards_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("all members") << QByteArray(
                                        R"({"id":1,"geojson":null,"taxon":{"id":2,"name":"A"}})")
                                 << true;
    QTest::newRow("no taxon at all")
        << QByteArray(R"({"id":1,"geojson":null,"taxon":null})") << true;
    // A missing geojson is rejected, while null is accepted: the guard requires the member to be
    // present, whatever its value.
    QTest::newRow("no geojson") << QByteArray(R"({"id":1,"taxon":{"id":2,"name":"A"}})") << false;
    // What "fields=taxon" gives: taxa without names, an empty species list without the guard.
    QTest::newRow("taxon without name")
        << QByteArray(R"({"id":1,"geojson":null,"taxon":{"id":2}})") << false;
}

// One record is served as a one-page answer, and the result must match the accepted flag: no
// error, or the guard's message.
void TINatApiV2Test::PageGuards() {
    QFETCH(QByteArray, record);
    QFETCH(bool, accepted);
    TFakeINatServer server;
    server.Script(
        1, TFakeReply::RawBody(R"({"total_results":1,"per_page":200,"results":[)" + record + "]}"));
    const TFetched fetched = FetchPreferringV2(SettingsFor(server));
    QCOMPARE(fetched.Error, accepted ? QString()
                                     : QStringLiteral("iNaturalist API v2 answer lacks the "
                                                      "requested fields"));
    QCOMPARE(server.Requests().size(), 1); // a guard's failure is no reason to try v1
}

void TINatApiV2Test::FallsBackToV1_data() {
    // request is the request number to script: 0 scripts nothing, and -1 scripts every request
    // from the first on.
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("status"); // 0: none scripted
    QTest::addColumn<QString>("taxa");
    QTest::addColumn<QList<QByteArray>>("paths");
    QTest::addColumn<bool>("fellBack");
    QTest::addColumn<QString>("error");

    const QByteArray v1 = "/v1/observations";
    const QByteArray v2 = "/v2/observations";
    // v2 fails on its first page, then v1 loads all 250 observations in its own two pages.
    QTest::newRow("404 on the first page")
        << 1 << 404 << "Aves" << QList<QByteArray>{v2, v1, v1} << true << QString();
    // v2 delivers page one, fails on page two, and v1 starts over from the beginning with two
    // pages.
    QTest::newRow("404 on a later page")
        << 2 << 404 << "Aves" << QList<QByteArray>{v2, v2, v1, v1} << true << QString();
    // Nothing is scripted. Only the lower-case taxon name differs from the other rows, and the
    // load still ends on v1 with two pages.
    QTest::newRow("422 for a name in the wrong case")
        << 0 << 0 << "aves" << QList<QByteArray>{v2, v1, v1} << true << QString();
    QTest::newRow("500 on the first page")
        << 1 << 500 << "Aves" << QList<QByteArray>{v2, v1, v1} << true << QString();
    // Unlike a 500 on the first page, a 500 after v2 has delivered a page ends the load with the
    // error and no v1 request.
    QTest::newRow("500 on a later page") << 2 << 500 << "Aves" << QList<QByteArray>{v2, v2} << false
                                         << "iNaturalist HTTP 500 (Internal Server Error)";
    // A 503 neither falls back nor repeats: one v2 request, then the error.
    QTest::newRow("503 is no reason") << 1 << 503 << "Aves" << QList<QByteArray>{v2} << false
                                      << "iNaturalist HTTP 503 (Service Unavailable)";
    // v1 is tried once: when it fails as well, the load fails.
    QTest::newRow("v1 refuses too") << -1 << 404 << "Aves" << QList<QByteArray>{v2, v1} << true
                                    << "iNaturalist HTTP 404 (Not Found)";
}

void TINatApiV2Test::FallsBackToV1() {
    QFETCH(int, request);
    QFETCH(int, status);
    QFETCH(QString, taxa);
    QFETCH(QList<QByteArray>, paths);
    QFETCH(bool, fellBack);
    QFETCH(QString, error);

    TFakeINatServer server;
    const QList<TFakeObservation> served = TFakeINatServer::Observations(250);
    server.SetObservations(served);
    // Only 404, 500 and 503 appear in the rows, so every other status falls to the last text.
    const QByteArray reason = status == 404   ? "Not Found"
                              : status == 500 ? "Internal Server Error"
                                              : "Service Unavailable";
    // A positive number scripts that one request, a negative number scripts all requests, and zero
    // leaves the server serving pages.
    if (request > 0)
        server.Script(request, TFakeReply::Status(status, reason));
    else if (request < 0)
        server.ScriptFrom(1, TFakeReply::Status(status, reason));

    const TFetched fetched = FetchPreferringV2(SettingsFor(server), taxa);
    QCOMPARE(fetched.Error, error);
    QCOMPARE(Paths(server), paths);
    if (error.isEmpty()) {
        QCOMPARE(fetched.FellBack, fellBack);
        // What v2 delivered before it failed is not kept twice.
        QCOMPARE(TaxonIds(fetched.Observations), TaxonIds(served));
    }
}

// Known iconic taxa take the service's spelling in any input case ("aves" becomes "Aves",
// "Unknown" becomes "unknown"). Unrecognised names such as "Birds" pass through unchanged, and an
// empty setting stays empty.
void TINatApiV2Test::IconicTaxaInTheServicesCase_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("sent");
    QTest::newRow("as the list writes them") << "Aves,Plantae"
                                             << "Aves,Plantae";
    QTest::newRow("any case") << "aves,PLANTAE,Unknown"
                              << "Aves,Plantae,unknown";
    QTest::newRow("unknown names stay") << "Birds,aves"
                                        << "Birds,Aves";
    QTest::newRow("empty") << ""
                           << "";
}

void TINatApiV2Test::IconicTaxaInTheServicesCase() {
    QFETCH(QString, setting);
    QFETCH(QString, sent);
    QCOMPARE(CanonicalIconicTaxa(setting), sent);
}

// The v1 path segment becomes v2, any trailing slash is dropped, and a path prefix in front is
// kept.
void TINatApiV2Test::V2EndpointBesideTheConfiguredOne_data() {
    QTest::addColumn<QUrl>("v1");
    QTest::addColumn<QUrl>("v2");
    QTest::newRow("service") << QUrl("https://api.inaturalist.org/v1/observations")
                             << QUrl("https://api.inaturalist.org/v2/observations");
    QTest::newRow("trailing slash") << QUrl("http://127.0.0.1:8080/v1/observations/")
                                    << QUrl("http://127.0.0.1:8080/v2/observations");
    QTest::newRow("under a prefix") << QUrl("https://proxy.example/inat/v1/observations")
                                    << QUrl("https://proxy.example/inat/v2/observations");
}

void TINatApiV2Test::V2EndpointBesideTheConfiguredOne() {
    QFETCH(QUrl, v1);
    QFETCH(QUrl, v2);
    QCOMPARE(ObservationsV2Endpoint(v1), v2);
}

// 10:00 at +03:00 is sent as 07:00:00Z. The 900 ms of 23:59:59.900 are cut, not rounded, so the
// text stays in 2025.
void TINatApiV2Test::TimesInUtcWithoutPlus() {
    const QDateTime moscow(QDate(2025, 5, 1), QTime(10, 0, 0), Qt::OffsetFromUTC, 3 * 3600);
    QCOMPARE(ServiceTimeText(moscow), QStringLiteral("2025-05-01T07:00:00Z"));
    const QDateTime utc(QDate(2025, 12, 31), QTime(23, 59, 59, 900), Qt::UTC);
    QCOMPARE(ServiceTimeText(utc), QStringLiteral("2025-12-31T23:59:59Z"));
}

void TINatApiV2Test::PlusInATimeDropsTheFilter() {
    // As the service reads it: "+" is a space, the time unreadable, the filter dropped silently.
    TFakeINatServer server;
    // With the service's filters on, the fake server applies updated_since as the service does.
    server.SetServiceFilters(true);
    QList<TFakeObservation> served = TFakeINatServer::Observations(2);
    // One observation updated at 06:00Z and one at 08:00Z. The cut-off below is 07:00Z, so a
    // working filter lets only the second through.
    served[0].UpdatedAt = QDateTime(QDate(2025, 5, 1), QTime(6, 0), Qt::UTC);
    served[1].UpdatedAt = QDateTime(QDate(2025, 5, 1), QTime(8, 0), Qt::UTC);
    server.SetObservations(served);
    // Asks v2 for one page with fields=id and returns total_results as text. The count is all this
    // call checks.
    const auto total = [&](const QString& Since) {
        TINatClient client(SettingsFor(server));
        const TJsonDocument page = client.GetPage(
            FilteredObservationsUrl(server.V2Url(), QDate(2000, 1, 1), "Aves", Bounds,
                                    "&updated_since=" + Since + "&fields=id"),
            {});
        const std::string_view text = page.Root().Member("total_results").Text();
        return QByteArray(text.data(), qsizetype(text.size()));
    };
    const QDateTime since(QDate(2025, 5, 1), QTime(10, 0), Qt::OffsetFromUTC, 3 * 3600);
    // ISODate gives "2025-05-01T10:00:00+03:00". Its '+' reads as a space, the filter is dropped,
    // and both observations count.
    QCOMPARE(total(since.toString(Qt::ISODate)), QByteArray("2"));
    // ServiceTimeText gives "2025-05-01T07:00:00Z", so the filter applies and only the 08:00Z
    // observation counts.
    QCOMPARE(total(ServiceTimeText(since)), QByteArray("1"));
}

QTEST_GUILESS_MAIN(TINatApiV2Test)
#include "INatApiV2Test.moc"
