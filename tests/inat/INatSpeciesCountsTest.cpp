// The species a user has observed: the request, the reading of a page, and the paged download
// against the fake iNaturalist server on 127.0.0.1.

#include "INatSpeciesCounts.h"
#include "Errors.h"
#include "FakeINatServer.h"
#include "Json.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString Bounds = QStringLiteral("swlat=55.1422043&swlng=35.1436073&nelat=56.9611435&"
                                      "nelng=40.2056640");

/// The message of the TError that Action throws, or "" when it throws none.
template <class TAction> QString ErrorOf(TAction Action) {
    try {
        Action();
    } catch (const TError& error) {
        return error.Message();
    }
    return {};
}

} // namespace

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
};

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
    const TSpeciesCountsPage page = ParseSpeciesCountsPage(document.Root());
    QCOMPARE(page.TotalResults, 215);
    QCOMPARE(page.ResultCount, 6);
    QCOMPARE(page.DisplayNames,
             QStringList({"Божья коровка азиатская", "Lixus bardanae", "Columba livia", " "}));
}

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
    QCOMPARE(ErrorOf([&] { ParseSpeciesCountsPage(document.Root()); }), Message);
}

QTEST_GUILESS_MAIN(TINatSpeciesCountsTest)
#include "INatSpeciesCountsTest.moc"
