// The species a user has observed: the request, the reading of a page, and the paged download
// against the fake iNaturalist server on 127.0.0.1.

#include "INatSpeciesCounts.h"
#include "Errors.h"
#include "FakeINatServer.h"
#include "FakeObservations.h"
#include "Json.h"

#include <QTest>

// Tests the species-list downloads: building the URL, decoding one species_counts page, and full
// paged runs of FetchSpeciesCounts and FetchUserObservedSpecies against TFakeINatServer. Each
// fetch test starts its own fake server, loads observations (the shared Fixture or ManyTaxa) and
// may script replies for chosen request numbers. It then runs the download with SettingsFor, which
// points the settings at that server and shortens the waits. Afterwards the requests the server
// recorded show which pages were asked for and in what form. Registering TFakeReply as a metatype
// lets Failures_data carry a scripted reply in a column.
Q_DECLARE_METATYPE(TFakeReply)

using namespace std::chrono_literals;

namespace {

// The territory used by most fetches. It is passed verbatim as the query's bounds, and expected
// URLs contain it unchanged.
const QString Bounds = QStringLiteral("swlat=55.1422043&swlng=35.1436073&nelat=56.9611435&"
                                      "nelng=40.2056640");

/// The message of the TError that Action throws, or "" when it throws none.
template <class TAction> QString ErrorOf(TAction Action) {
    // Only TError is caught; any other exception escapes and fails the test.
    try {
        Action();
    } catch (const TError& error) {
        return error.Message();
    }
    return {};
}

// Points the settings at the fake server. The short timeouts and the 30 ms DefaultRetryAfter bound
// how long a failing or throttled row takes.
TINatSettings SettingsFor(const TFakeINatServer& Server) {
    TINatSettings settings = TINatSettings::Default();
    settings.ApiUrl = Server.ApiUrl();
    settings.ConnectTimeout = 2s;
    settings.ResponseTimeout = 5s;
    settings.DefaultRetryAfter = 30ms;
    return settings;
}

/// ivan in Moscow (longitude 37.6) and far outside the box (longitude 30.3), birds and a plant;
/// the tit twice, so it comes first, then the others by taxon id; maria has a crow.
QList<TFakeObservation> Fixture() {
    // Bounds spans longitudes 35.14 to 40.21, so the records at 37.6 lie inside it and the crow at
    // 30.3 lies outside.
    return {
        FakeObservation(1, 10, "Parus major", "Большая синица", 37.6, 55.75, "ivan", "Aves"),
        FakeObservation(2, 13, "Anas platyrhynchos", "", 37.6, 55.75, "ivan", "Aves"),
        FakeObservation(3, 10, "Parus major", "Большая синица", 37.6, 55.75, "ivan", "Aves"),
        FakeObservation(4, 12, "Corvus cornix", "Серая ворона", 30.3, 55.75, "ivan", "Aves"),
        FakeObservation(5, 20, "Tilia cordata", "Липа мелколистная", 37.6, 55.75, "ivan",
                        "Plantae"),
        FakeObservation(6, 12, "Corvus cornix", "Серая ворона", 37.6, 55.75, "maria", "Aves"),
    };
}

// The arguments of one progress callback. The defaulted == lets lists of them be compared with
// QCOMPARE.
struct TProgress {
    int Received;
    int Total;
    bool operator==(const TProgress&) const = default;
};

/// Runs the download; Error receives the message of a failure ("" on success).
QStringList Fetch(const TINatSettings& Settings, const TSpeciesCountsQuery& Query, QString& Error,
                  QList<TProgress>* Progress = nullptr) {
    // Only a TError becomes Error; on failure the returned list is empty.
    Error.clear();
    try {
        return FetchSpeciesCounts(
                   Query,
                   [Progress](int32_t Received, int32_t Total) {
                       // The lambda captures the pointer by value and checks it on each call, so a
                       // null Progress simply drops the reports.
                       if (Progress)
                           Progress->append({Received, Total});
                   },
                   Settings)
            .DisplayNames;
    } catch (const TError& error) {
        Error = error.Message();
    }
    return {};
}

// Collects the page parameter of every recorded request, in request order.
QList<QByteArray> Pages(const TFakeINatServer& Server) {
    QList<QByteArray> pages;
    for (const TFakeRequest& request : Server.Requests())
        pages.append(request.QueryValue("page"));
    return pages;
}

} // namespace

// Registered so that PagesOf500_data can put progress lists in a column.
Q_DECLARE_METATYPE(QList<TProgress>)

class TINatSpeciesCountsTest : public QObject {
    Q_OBJECT
private slots:
    void EndpointBesideObservations_data();
    void EndpointBesideObservations();
    void PageUrl_data();
    void PageUrl();
    void PageGivesDisplayNames();
    void PageFailures_data();
    void PageFailures();
    void TotalResultsRule_data();
    void TotalResultsRule();
    void OverlongNamesAreSkippedAndCounted();
    void FetchByUserTerritoryAndTaxa_data();
    void FetchByUserTerritoryAndTaxa();
    void PagesOf500_data();
    void PagesOf500();
    void EmptyPageEndsTheDownload();
    void PagingGuard_data();
    void PagingGuard();
    void UnreadableTotalIsARussianMessage_data();
    void UnreadableTotalIsARussianMessage();
    void ResultWindowKeepsWhatCame();
    void UserObservationsInTheTerritory();
    void UserObservationsPagesOf200();
    void UnknownUser_data();
    void UnknownUser();
    void Failures_data();
    void Failures();
};

// SpeciesCountsEndpoint replaces the last path segment, whatever it is, with
// observations/species_counts, dropping a trailing slash first. With no path the two segments are
// added at the root. The port and scheme are kept.
void TINatSpeciesCountsTest::EndpointBesideObservations_data() {
    QTest::addColumn<QString>("ApiUrl");
    QTest::addColumn<QString>("Expected");
    QTest::newRow("service") << "https://api.inaturalist.org/v1/observations"
                             << "https://api.inaturalist.org/v1/observations/species_counts";
    QTest::newRow("trailing slash") << "https://api.inaturalist.org/v1/observations/"
                                    << "https://api.inaturalist.org/v1/observations/species_counts";
    QTest::newRow("other last segment, port")
        << "http://127.0.0.1:8080/mirror/v1/search"
        << "http://127.0.0.1:8080/mirror/v1/observations/species_counts";
    QTest::newRow("no path") << "http://127.0.0.1:8080"
                             << "http://127.0.0.1:8080/observations/species_counts";
}

void TINatSpeciesCountsTest::EndpointBesideObservations() {
    QFETCH(QString, ApiUrl);
    QFETCH(QString, Expected);
    QCOMPARE(SpeciesCountsEndpoint(QUrl(ApiUrl)).toString(), Expected);
}

// Parameters come in a fixed order: user_id, the bounds when given, iconic_taxa, locale=ru,
// per_page=500, then page. Empty bounds add nothing.
void TINatSpeciesCountsTest::PageUrl_data() {
    QTest::addColumn<QString>("Login");
    QTest::addColumn<QString>("IconicTaxa");
    QTest::addColumn<QString>("BoundsQuery");
    QTest::addColumn<int>("Page");
    QTest::addColumn<QByteArray>("Expected");
    const QByteArray endpoint = "https://api.inaturalist.org/v1/observations/species_counts";
    QTest::newRow("territory") << "ivan_petrov"
                               << "Aves,Plantae" << Bounds << 1
                               << endpoint + "?user_id=ivan_petrov&" + Bounds.toLatin1() +
                                      "&iconic_taxa=Aves,Plantae&locale=ru&per_page=500&page=1";
    QTest::newRow("everywhere") << "ivan-petrov"
                                << "Aves" << QString() << 3
                                << endpoint + "?user_id=ivan-petrov&iconic_taxa=Aves&locale=ru&"
                                              "per_page=500&page=3";
    // Whatever is typed stays inside its own parameter.
    QTest::newRow("login and taxa that would break the query")
        << "a&b=c #d+ё"
        << "Aves,Plantae#x&y" << QString() << 1
        << endpoint + "?user_id=a%26b%3Dc%20%23d%2B%D1%91&iconic_taxa=Aves,Plantae%23x%26y&"
                      "locale=ru&per_page=500&page=1";
}

// toEncoded gives the percent-encoded bytes. The last row shows &, =, space, #, + and non-ASCII
// letters encoded inside their own parameter, while commas in iconic_taxa stay literal.
void TINatSpeciesCountsTest::PageUrl() {
    QFETCH(QString, Login);
    QFETCH(QString, IconicTaxa);
    QFETCH(QString, BoundsQuery);
    QFETCH(int, Page);
    QFETCH(QByteArray, Expected);
    const QUrl endpoint(
        QStringLiteral("https://api.inaturalist.org/v1/observations/species_counts"));
    QCOMPARE(SpeciesCountsPageUrl(endpoint, {Login, IconicTaxa, BoundsQuery}, Page).toEncoded(),
             Expected);
}

void TINatSpeciesCountsTest::PageGivesDisplayNames() {
    // The shape of the service's answer, cut down: the names follow the species list's rule.
    const TJsonDocument document = TJsonDocument::Parse(R"({
        "total_results": 215, "page": 1, "per_page": 500,
        "results": [
            {"count": 31, "taxon": {"id": 48484, "name": "Harmonia axyridis", "rank": "species",
                                    "preferred_common_name": "Божья коровка азиатская",
                                    "english_common_name": "Asian Lady Beetle"}},
            {"count": 19, "taxon": {"id": 493595, "name": "Lixus bardanae",
                                    "english_common_name": "Dock Weevil"}},
            {"count": 7, "taxon": {"id": 3017, "name": "Columba livia",
                                   "preferred_common_name": null}},
            {"count": 5, "taxon": {"id": 1, "preferred_common_name": ""}},
            {"count": 2, "taxon": null},
            {"count": 1, "taxon": {"id": 47, "name": 5, "preferred_common_name": " "}}
        ]})");
    // ResultCount counts all six elements, but only four yield a name. A taxon with an empty
    // preferred name and no scientific name gives none, and so does a null taxon. An English name
    // is never used, and a blank preferred name wins over the scientific name.
    const TSpeciesCountsPage page = ParseSpeciesCountsPage(document.Root());
    QCOMPARE(page.TotalResults, 215);
    QCOMPARE(page.ResultCount, 6);
    QCOMPARE(page.DisplayNames,
             QStringList({"Божья коровка азиатская", "Lixus bardanae", "Columba livia", " "}));
}

// Structural faults throw TError with the JSON layer's own message. They cover a missing
// total_results or results, a total that is not an integer, and results or an element of the wrong
// type.
void TINatSpeciesCountsTest::PageFailures_data() {
    QTest::addColumn<QByteArray>("Body");
    QTest::addColumn<QString>("Message");
    QTest::newRow("no total_results")
        << QByteArray(R"({"results": []})") << "Value 'total_results' not found";
    QTest::newRow("total_results null")
        << QByteArray(R"({"total_results": null, "results": []})")
        << "'null' is not a valid integer value for 'total_results'";
    QTest::newRow("total_results fraction")
        << QByteArray(R"({"total_results": 2.5, "results": []})")
        << "'2.5' is not a valid integer value for 'total_results'";
    QTest::newRow("no results") << QByteArray(R"({"total_results": 1})")
                                << "Value 'results' not found";
    QTest::newRow("results null") << QByteArray(R"({"total_results": 1, "results": null})")
                                  << "Invalid class typecast";
    QTest::newRow("element not an object")
        << QByteArray(
               R"({"total_results": 2, "results": [{"count": 1, "taxon": {"name": "A"}}, 7]})")
        << "Invalid class typecast";
}

void TINatSpeciesCountsTest::PageFailures() {
    QFETCH(QByteArray, Body);
    QFETCH(QString, Message);
    const TJsonDocument document = TJsonDocument::Parse(Body);
    // ErrorOf yields "" when nothing is thrown, so a page that parsed would fail the comparison.
    QCOMPARE(ErrorOf([&] { ParseSpeciesCountsPage(document.Root()); }), Message);
}

void TINatSpeciesCountsTest::TotalResultsRule_data() {
    // The observation download's rule for every page's count.
    QTest::addColumn<QByteArray>("Total");
    QTest::addColumn<int>("Expected"); // -1: refused
    // total_results accepts an integer number, decimal text and true, up to 2147483647. Text with
    // a space, 2^31 and 1e309 are refused.
    QTest::newRow("number") << QByteArray("215") << 215;
    QTest::newRow("decimal text") << QByteArray(R"("5")") << 5;
    QTest::newRow("true") << QByteArray("true") << 1;
    QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
    QTest::newRow("text with a space") << QByteArray(R"(" 5")") << -1;
    QTest::newRow("2^31") << QByteArray("2147483648") << -1;
    QTest::newRow("1e309") << QByteArray("1e309") << -1;
}

void TINatSpeciesCountsTest::TotalResultsRule() {
    QFETCH(QByteArray, Total);
    QFETCH(int, Expected);
    // The total sits in an otherwise valid empty page, so only its own rule decides the outcome.
    const TJsonDocument document =
        TJsonDocument::Parse(R"({"total_results": )" + Total + R"(, "results": []})");
    QString error;
    int32_t total = -1;
    try {
        total = ParseSpeciesCountsPage(document.Root()).TotalResults;
    } catch (const TError& Error) {
        error = Error.Message();
    }
    QCOMPARE(total, Expected);
    // The message quotes the value without its JSON quotes, hence removing the '"' characters from
    // the expected text.
    if (Expected < 0)
        QCOMPARE(error, QStringLiteral("'%1' is not a valid integer value for 'total_results'")
                            .arg(QString::fromUtf8(Total).remove(u'"')));
    // One function for both downloads.
    int32_t observationTotal = -1;
    try {
        // TotalResults, the observation download's reader, must give the same value. A refusal
        // leaves -1, so both must refuse the same rows.
        observationTotal = TotalResults(document.Root());
    } catch (const TError&) {
    }
    QCOMPARE(observationTotal, Expected);
}

void TINatSpeciesCountsTest::OverlongNamesAreSkippedAndCounted() {
    // A name of 1,000,000 characters, far past any name the page keeps.
    const QByteArray huge(1000000, 'x');
    const TJsonDocument document = TJsonDocument::Parse(
        R"({"total_results": 3, "results": [
            {"count": 3, "taxon": {"id": 1, "name": ")" +
        huge + R"("}},
            {"count": 2, "taxon": {"id": 2, "name": "Parus major", "preferred_common_name": ")" +
        huge + R"("}},
            {"count": 1, "taxon": {"id": 3, "name": "Pica\npica"}}]})");
    const TSpeciesCountsPage page = ParseSpeciesCountsPage(document.Root());
    // The too long common name gives way to the scientific one; a taxon without another name
    // is skipped and counted.
    QCOMPARE(page.DisplayNames, QStringList({"Parus major", "Pica pica"}));
    QCOMPARE(page.OverlongNames, 1);
    // TaxonIds keeps every id in page order, including the skipped taxon's. It therefore does not
    // line up one-to-one with DisplayNames.
    QCOMPARE(page.TaxonIds, QList<int32_t>({1, 2, 3}));
}

// Inside Bounds ivan has the tit and the mallard. Searching everywhere adds the crow at 30.3, and
// Plantae adds the linden. maria's crow never appears, and the login Ivan matches ivan.
void TINatSpeciesCountsTest::FetchByUserTerritoryAndTaxa_data() {
    QTest::addColumn<QString>("Login");
    QTest::addColumn<QString>("IconicTaxa");
    QTest::addColumn<bool>("Everywhere");
    QTest::addColumn<QStringList>("Names");
    QTest::newRow("birds in the territory")
        << "ivan"
        << "Aves" << false << QStringList({"Большая синица", "Anas platyrhynchos"});
    QTest::newRow("birds everywhere")
        << "ivan"
        << "Aves" << true << QStringList({"Большая синица", "Серая ворона", "Anas platyrhynchos"});
    QTest::newRow("birds and plants, login in other case")
        << "Ivan"
        << "Aves,Plantae" << false
        << QStringList({"Большая синица", "Anas platyrhynchos", "Липа мелколистная"});
}

void TINatSpeciesCountsTest::FetchByUserTerritoryAndTaxa() {
    QFETCH(QString, Login);
    QFETCH(QString, IconicTaxa);
    QFETCH(bool, Everywhere);
    QFETCH(QStringList, Names);
    TFakeINatServer server;
    server.SetObservations(Fixture());
    const QString bounds = Everywhere ? QString() : Bounds;
    QString error;
    QList<TProgress> progress;
    QCOMPARE(Fetch(SettingsFor(server), {Login, IconicTaxa, bounds}, error, &progress), Names);
    QCOMPARE(error, QString());
    // One page gives one progress report, with Received and Total both equal to the number of
    // names.
    QCOMPARE(progress, QList<TProgress>({{int(Names.size()), int(Names.size())}}));
    // All taxa came with the first page: no second request.
    QCOMPARE(server.Requests().size(), 1);
    const TFakeRequest& request = server.Requests().front();
    // Login and taxa are plain ASCII here, so toLatin1 matches the percent-encoded target byte for
    // byte.
    QCOMPARE(request.Target, "/v1/observations/species_counts?user_id=" + Login.toLatin1() +
                                 (Everywhere ? QByteArray() : "&" + Bounds.toLatin1()) +
                                 "&iconic_taxa=" + IconicTaxa.toLatin1() +
                                 "&locale=ru&per_page=500&page=1");
}

// Pages hold 500 taxa: 500 taxa need one request, 501 need two and 1250 need three. Each report
// adds that page's count against the total from the first page.
void TINatSpeciesCountsTest::PagesOf500_data() {
    QTest::addColumn<int>("Taxa");
    QTest::addColumn<QList<QByteArray>>("Requested");
    QTest::addColumn<QList<TProgress>>("Progress");
    QTest::newRow("one full page")
        << 500 << QList<QByteArray>({"1"}) << QList<TProgress>({{500, 500}});
    QTest::newRow("one more") << 501 << QList<QByteArray>({"1", "2"})
                              << QList<TProgress>({{500, 501}, {501, 501}});
    QTest::newRow("three pages") << 1250 << QList<QByteArray>({"1", "2", "3"})
                                 << QList<TProgress>({{500, 1250}, {1000, 1250}, {1250, 1250}});
}

void TINatSpeciesCountsTest::PagesOf500() {
    QFETCH(int, Taxa);
    QFETCH(QList<QByteArray>, Requested);
    QFETCH(QList<TProgress>, Progress);
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::ManyTaxa(QStringLiteral("ivan"), Taxa));
    QString error;
    QList<TProgress> progress;
    const QStringList names =
        Fetch(SettingsFor(server), {"ivan", "Aves", Bounds}, error, &progress);
    QCOMPARE(error, QString());
    QCOMPARE(names.size(), Taxa);
    // The expected first and last names show the pages joined in order, without a gap or a repeat.
    QCOMPARE(names.front(), QStringLiteral("Вид номер 0"));
    QCOMPARE(names.back(), QStringLiteral("Вид номер %1").arg(Taxa - 1));
    QCOMPARE(Pages(server), Requested);
    QCOMPARE(progress, Progress);
}

void TINatSpeciesCountsTest::EmptyPageEndsTheDownload() {
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::ManyTaxa(QStringLiteral("ivan"), 700));
    // The service promised more than it delivers: an empty page ends the download.
    server.Script(2, TFakeReply::RawBody(R"({"total_results": 700, "results": []})"));
    QString error;
    // The first page's 500 names are kept and no error is raised. The download stops after the
    // empty second request.
    QCOMPARE(Fetch(SettingsFor(server), {"ivan", "Aves", Bounds}, error).size(), 500);
    QCOMPARE(error, QString());
    QCOMPARE(server.Requests().size(), 2);
}

void TINatSpeciesCountsTest::PagingGuard_data() {
    QTest::addColumn<QByteArray>("Body"); // every page's answer
    QTest::addColumn<int>("Requests");
    QTest::addColumn<int>("Names");
    // 500 taxa, then the same 500 again and again under a total that never comes.
    QByteArray full = R"({"total_results": 2147483647, "results": [)";
    // Builds a full page of SpeciesCountsPageSize results, with ids from 1 and names from Taxon 0,
    // joined by commas.
    for (int i = 0; i < SpeciesCountsPageSize; ++i)
        full += (i > 0 ? "," : "") + QByteArray(R"({"count": 1, "taxon": {"id": )") +
                QByteArray::number(i + 1) + R"(, "name": "Taxon )" + QByteArray::number(i) + "\"}}";
    full += "]}";
    // Every request gets this same full page, so the second one repeats the first. The download
    // stops after two requests without an error and keeps the first 500 names.
    QTest::newRow("the same page again") << full << 2 << SpeciesCountsPageSize;
    // A page shorter than SpeciesCountsPageSize ends the download after one request, whatever
    // total_results claims.
    QTest::newRow("a short first page under a lying total")
        << QByteArray(R"({"total_results": 2147483647, "results": [
               {"count": 1, "taxon": {"id": 1, "name": "A"}},
               {"count": 1, "taxon": {"id": 2, "name": "B"}}]})")
        << 1 << 2;
}

void TINatSpeciesCountsTest::PagingGuard() {
    QFETCH(QByteArray, Body);
    QFETCH(int, Requests);
    QFETCH(int, Names);
    TFakeINatServer server;
    server.SetObservations(Fixture());
    // ScriptFrom gives Body to request 1 and every later one. Only the first page yields a
    // progress report, so the repeated page adds none.
    server.ScriptFrom(1, TFakeReply::RawBody(Body));
    QString error;
    QList<TProgress> progress;
    const QStringList names =
        Fetch(SettingsFor(server), {"ivan", "Aves", Bounds}, error, &progress);
    QCOMPARE(error, QString());
    QCOMPARE(names.size(), Names);
    QCOMPARE(server.Requests().size(), Requests);
    QCOMPARE(progress.size(), 1);
}

void TINatSpeciesCountsTest::UnreadableTotalIsARussianMessage_data() {
    QTest::addColumn<QByteArray>("Total");
    QTest::newRow("2^31") << QByteArray("2147483648");
    QTest::newRow("1e309") << QByteArray("1e309");
}

void TINatSpeciesCountsTest::UnreadableTotalIsARussianMessage() {
    QFETCH(QByteArray, Total);
    TFakeINatServer server;
    server.SetObservations(Fixture());
    // A total past int32 on the first page fails the whole download. The message is the parse
    // message wrapped by InvalidAnswerMessage, which opens with the Russian sentence checked
    // below.
    server.Script(1, TFakeReply::RawBody(R"({"total_results": )" + Total +
                                         R"(, "results": [{"count": 1, "taxon": {"id": 1}}]})"));
    QString error;
    QVERIFY(Fetch(SettingsFor(server), {"ivan", "Aves", Bounds}, error).isEmpty());
    QCOMPARE(error, InvalidAnswerMessage(
                        QStringLiteral("'%1' is not a valid integer value for 'total_results'")
                            .arg(QString::fromLatin1(Total))));
    QVERIFY(error.startsWith(QStringLiteral("iNaturalist прислал ответ, который не удалось "
                                            "разобрать: ")));
}

void TINatSpeciesCountsTest::ResultWindowKeepsWhatCame() {
    // Past 10,000 results the service refuses the page (403): the 10,000 taxa read stay.
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::ManyTaxa(QStringLiteral("ivan"), 10600));
    // With 10,600 taxa at 500 a page, request 21 asks past 10,000 results. The 403 it gets marks
    // the result as Truncated and keeps 10,000 names instead of throwing.
    server.Script(21, TFakeReply::Status(
                          403, "Forbidden",
                          R"({"error":"Result window is too large, page x size must be less than )"
                          R"(or equal to [10000].","status":403})"));
    TINatSettings settings = SettingsFor(server);
    settings.RefillInterval = 0ms;
    // Called directly rather than through Fetch, so that Truncated and Received can be read.
    const TUserSpecies species = FetchSpeciesCounts({"ivan", "Aves", Bounds}, {}, settings);
    QVERIFY(species.Truncated);
    QCOMPARE(species.Received, 10000);
    QCOMPARE(species.DisplayNames.size(), 10000);
    QCOMPARE(species.DisplayNames.back(), QStringLiteral("Вид номер 9999"));
    QCOMPARE(server.Requests().size(), 21);

    // On the first page a 403 is a refusal like any other.
    TFakeINatServer refusing;
    refusing.SetObservations(Fixture());
    // A 403 on request 1 throws with the HTTP status and reason, like any other refusal.
    refusing.Script(1, TFakeReply::Status(403, "Forbidden"));
    QString error;
    Fetch(SettingsFor(refusing), {"ivan", "Aves", Bounds}, error);
    QCOMPARE(error, QStringLiteral("iNaturalist HTTP 403 (Forbidden)"));
}

// FetchUserObservedSpecies reads the observations endpoint at 200 per page, ordered by id
// ascending with an id_above cursor starting at 0. It keeps only the observations the predicate
// accepts.
void TINatSpeciesCountsTest::UserObservationsInTheTerritory() {
    const QString Login = QStringLiteral("Ivan");
    TFakeINatServer server;
    QList<TFakeObservation> observations = Fixture();
    // A name no taxon has: skipped and counted, where it is kept.
    observations.append(FakeObservation(7, 30, QString(1001, u'x'), "", 37.6, 55.75, "ivan"));
    // This long name lies at 30.0, west of the predicate's line, so it is rejected there and not
    // counted as overlong.
    observations.append(FakeObservation(8, 31, QString(1001, u'y'), "", 30.0, 55.75, "ivan"));
    server.SetObservations(observations);
    // The caller's territory: here everything east of longitude 35.
    const TUserSpecies species = FetchUserObservedSpecies(
        {Login, "Aves", Bounds}, [](const TObservation& O) { return O.Longitude > 35.0; }, {},
        SettingsFor(server));
    // His crow is west of the line, his linden no bird.
    QCOMPARE(species.DisplayNames, QStringList({"Большая синица", "Anas platyrhynchos"}));
    // Only the long name east of 35 counts as overlong.
    QCOMPARE(species.OverlongNames, 1);
    QCOMPARE(species.Received, 6);
    QVERIFY(!species.Truncated);
    QCOMPARE(server.Requests().size(), 1);
    QCOMPARE(server.Requests().front().Target,
             "/v1/observations?user_id=" + Login.toLatin1() + "&" + Bounds.toLatin1() +
                 "&iconic_taxa=Aves&locale=ru&per_page=200&order_by=id&order=asc&id_above=0");

    // Nothing kept: as good as unknown.
    QString error;
    // When the predicate keeps nothing, the call throws the unknown-user message, the same as for
    // a login that does not exist.
    try {
        FetchUserObservedSpecies(
            {Login, "Aves", Bounds}, [](const TObservation&) { return false; }, {},
            SettingsFor(server));
    } catch (const TError& Error) {
        error = Error.Message();
    }
    QCOMPARE(error, UnknownUserMessage(Login));
}

void TINatSpeciesCountsTest::UserObservationsPagesOf200() {
    TFakeINatServer server;
    QList<TFakeObservation> observations = TFakeINatServer::ManyTaxa(QStringLiteral("ivan"), 450);
    observations.append(
        FakeObservation(1, 10, "Parus major", "Большая синица", 37.6, 55.75, "maria"));
    server.SetObservations(observations);
    QList<TProgress> progress;
    const TUserSpecies species = FetchUserObservedSpecies(
        {"ivan", "Aves", Bounds}, [](const TObservation&) { return true; },
        [&progress](int32_t Received, int32_t Total) {
            progress.append({Received, Total});
        },
        SettingsFor(server));
    QCOMPARE(species.DisplayNames.size(), 450);
    // maria's record is not returned for ivan, so her tit is missing from the 450 names.
    QVERIFY(!species.DisplayNames.contains(QStringLiteral("Большая синица")));
    // The third page is short: no fourth request.
    QCOMPARE(server.Requests().size(), 3);
    // Progress reports the running received count against the total from the first page: 200, 400,
    // then 450.
    QCOMPARE(progress, QList<TProgress>({{200, 450}, {400, 450}, {450, 450}}));
}

// A login the server rejects with 422 and a login with no matching records both give the same
// message, after one request and with no progress report.
void TINatSpeciesCountsTest::UnknownUser_data() {
    QTest::addColumn<QString>("Login");
    QTest::newRow("no such login (422)") << "nobody";
    QTest::newRow("no observation in the territory") << "maria";
}

void TINatSpeciesCountsTest::UnknownUser() {
    QFETCH(QString, Login);
    TFakeINatServer server;
    server.SetObservations(Fixture());
    QString error;
    QList<TProgress> progress;
    QVERIFY(Fetch(SettingsFor(server), {Login, "Plantae", Bounds}, error, &progress).isEmpty());
    QCOMPARE(error, UnknownUserMessage(Login));
    QCOMPARE(error,
             QStringLiteral("Пользователь iNaturalist «%1» не найден или у него нет наблюдений.")
                 .arg(Login));
    QVERIFY(progress.isEmpty());
    QCOMPARE(server.Requests().size(), 1);
}

// Request is the 1-based number of the request that gets the scripted reply. Error is the expected
// message, empty for success. Requests is the expected request count, or -1 to skip that check.
void TINatSpeciesCountsTest::Failures_data() {
    QTest::addColumn<int>("Request");
    QTest::addColumn<TFakeReply>("Reply");
    QTest::addColumn<QString>("Error");
    QTest::addColumn<int>("Requests");
    // A throttle reply on request 2 is waited out and the page is asked again. Three pages plus
    // the repeat make four requests, and all 1250 taxa arrive.
    QTest::newRow("429 waited out") << 2 << TFakeReply::Throttle(QByteArray("0")) << QString() << 4;
    QTest::newRow("503") << 1 << TFakeReply::Status(503, "Service Unavailable")
                         << "iNaturalist HTTP 503 (Service Unavailable)" << 1;
    // A body cut off mid-JSON on page 2 fails the download; the pages after it are never
    // requested.
    QTest::newRow("broken second page")
        << 2 << TFakeReply::RawBody(R"({"total_results": 1250, "results": [{"count": 1, )")
        << "Invalid JSON response from iNaturalist" << 2;
    QTest::newRow("non-object element") << 2 << TFakeReply::Of(TFakeReply::TKind::NonObjectElement)
                                        << "Invalid class typecast" << 2;
    QTest::newRow("no results") << 1 << TFakeReply::Of(TFakeReply::TKind::NoResults)
                                << "Value 'results' not found" << 1;
    // The expected message ends in a space: it is a prefix, followed by the network's own reason.
    // It counts the 1000 species of two pages, and -1 skips the request count.
    QTest::newRow("connection lost on the third page")
        << 3 << TFakeReply::Of(TFakeReply::TKind::Disconnect)
        << "Ошибка соединения с 127.0.0.1 (получено видов: 1000). " << -1;
}

void TINatSpeciesCountsTest::Failures() {
    QFETCH(int, Request);
    QFETCH(TFakeReply, Reply);
    QFETCH(QString, Error);
    QFETCH(int, Requests);
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::ManyTaxa(QStringLiteral("ivan"), 1250));
    if (Reply.Kind == TFakeReply::TKind::Disconnect)
        server.ScriptFrom(Request, Reply); // Qt resends once on a closed kept-alive connection
    else
        server.Script(Request, Reply);
    QString error;
    const QStringList names = Fetch(SettingsFor(server), {"ivan", "Aves", Bounds}, error);
    // An expected message that ends in a space is matched as a prefix; any other must match
    // exactly.
    if (Error.isEmpty()) {
        QCOMPARE(error, QString());
        QCOMPARE(names.size(), 1250);
    } else {
        // The connection error ends with the network's own reason.
        QVERIFY2(error == Error || (Error.endsWith(u' ') && error.startsWith(Error)),
                 qPrintable(error));
    }
    if (Requests >= 0)
        QCOMPARE(server.Requests().size(), Requests);
}

// Provides main with a Qt core application, without a window system.
QTEST_GUILESS_MAIN(TINatSpeciesCountsTest)
#include "INatSpeciesCountsTest.moc"
