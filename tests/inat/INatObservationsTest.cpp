// Decoding of observation records: the member rules of ParseObservation, DisplayName, the
// records of pages in the service's own shape (fixtures/), and content decoding.

#include "INatObservations.h"
#include "ContentDecoding.h"
#include "Errors.h"
#include "FakeINatServer.h"
#include "Json.h"
#include "JsonAccess.h"

#include <QFile>
#include <QTest>

#include <limits>

// Checks how observation records and response bodies are decoded, using Qt Test's paired
// data-driven slots: each *_data slot fills a table of rows, and its partner fetches one row, runs
// the code on it and compares the result. Member rows build JSON inline and pass it through the
// local Parse helper into ParseObservation. Fixture rows read whole pages from the test data
// directory and decode one element of their results array. Content rows run DecodeContent on a
// body under a size cap, and paging rows drive TakeObservationsPage from a chosen cursor state. No
// state is shared between rows: each slot builds its own document and objects.
class TINatObservationsTest : public QObject {
    Q_OBJECT

private slots:
    void ParseObservationMembers_data();
    void ParseObservationMembers();
    void DisplayNameRule_data();
    void DisplayNameRule();
    void ObservedOnDate_data();
    void ObservedOnDate();
    void FixturePages_data();
    void FixturePages();
    void ContentEncodings_data();
    void ContentEncodings();
    void PageSteps_data();
    void PageSteps();
};

namespace {

// qFatal aborts the whole run, so a row whose JSON root is not an object never reaches
// ParseObservation and cannot pass by accident.
TObservation Parse(const QByteArray& Json) {
    const TJsonDocument document = TJsonDocument::Parse(Json);
    if (!document.Root().IsObject())
        qFatal("fixture is not a JSON object: %s", Json.constData());
    return ParseObservation(document.Root());
}

} // namespace

// Each row pairs the JSON of one record with the members it must decode to. Absent members expect
// taxon 0, empty text and no position.
void TINatObservationsTest::ParseObservationMembers_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("taxonId");
    QTest::addColumn<QString>("scientificName");
    QTest::addColumn<QString>("preferredCommonName");
    QTest::addColumn<QString>("englishCommonName");
    QTest::addColumn<bool>("hasPosition");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("latitude");

    // A valid point shared by many rows. The coordinates are in GeoJSON order, longitude first, so
    // 37.62 must land in Longitude and 55.75 in Latitude.
    const QByteArray point = R"("geojson":{"type":"Point","coordinates":[37.62,55.75]})";
    // Names the row and streams the columns in addColumn order. Longitude and latitude default to
    // 0.0, which is what a record without a public position must hold, since the check slot
    // compares them on every row.
    auto row = [](const char* Name, const QByteArray& Json, int TaxonId, const QString& Name2,
                  const QString& Preferred, const QString& English, bool HasPosition,
                  double Longitude = 0.0, double Latitude = 0.0) {
        QTest::newRow(Name) << Json << TaxonId << Name2 << Preferred << English << HasPosition
                            << Longitude << Latitude;
    };

    // An empty object decodes to the default record.
    row("empty object", "{}", 0, "", "", "", false);
    row("complete record, lon/lat not swapped",
        R"({"id":7,"obscured":false,)" + point +
            R"(,"taxon":{"id":3017,"name":"Columba livia",)"
            R"("preferred_common_name":"Сизый голубь","english_common_name":"Rock Pigeon"}})",
        3017, "Columba livia", "Сизый голубь", "Rock Pigeon", true, 37.62, 55.75);

    // Position.
    row("obscured true hides a valid point", R"({"obscured":true,)" + point + "}", 0, "", "", "",
        false);
    // Only a value that reads as true hides the point: true, "TRUE", 1, "2" and a numeric string
    // past 32 bits hide it, while null, false, "False", 0, "-0", other text and the fraction 0.5
    // keep it.
    row("obscured null lets it through", R"({"obscured":null,)" + point + "}", 0, "", "", "", true,
        37.62, 55.75);
    row("obscured as text TRUE", R"({"obscured":"TRUE",)" + point + "}", 0, "", "", "", false);
    row("obscured as text False", R"({"obscured":"False",)" + point + "}", 0, "", "", "", true,
        37.62, 55.75);
    row("obscured as number 1", R"({"obscured":1,)" + point + "}", 0, "", "", "", false);
    row("obscured as number 0", R"({"obscured":0,)" + point + "}", 0, "", "", "", true, 37.62,
        55.75);
    row("obscured as text 2", R"({"obscured":"2",)" + point + "}", 0, "", "", "", false);
    row("obscured as text beyond 32 bits", R"({"obscured":"3000000000",)" + point + "}", 0, "", "",
        "", false);
    row("obscured as text -0", R"({"obscured":"-0",)" + point + "}", 0, "", "", "", true, 37.62,
        55.75);
    row("obscured as other text counts as clear", R"({"obscured":"yes",)" + point + "}", 0, "", "",
        "", true, 37.62, 55.75);
    row("obscured as fraction counts as clear", R"({"obscured":0.5,)" + point + "}", 0, "", "", "",
        true, 37.62, 55.75);
    // With duplicate keys the first occurrence is the one read, here true, so the later false does
    // not reveal the point.
    row("first obscured member wins", R"({"obscured":true,"obscured":false,)" + point + "}", 0, "",
        "", "", false);
    // A position needs geojson to be an object whose coordinates member is an array of exactly two
    // numbers. Null, a missing member, three or one elements, strings, a null element or a string
    // geojson all give no position.
    row("geojson null", R"({"geojson":null})", 0, "", "", "", false);
    row("geojson without coordinates", R"({"geojson":{"type":"Point"}})", 0, "", "", "", false);
    row("coordinates null", R"({"geojson":{"coordinates":null}})", 0, "", "", "", false);
    row("three coordinates", R"({"geojson":{"coordinates":[37.62,55.75,150]}})", 0, "", "", "",
        false);
    row("one coordinate", R"({"geojson":{"coordinates":[37.62]}})", 0, "", "", "", false);
    // Integer and exponent forms count as numbers: 37 and 55 give 37.0 and 55.0, and 3.762e1 and
    // 5575E-2 give exactly 37.62 and 55.75.
    row("integer coordinates", R"({"geojson":{"coordinates":[37,55]}})", 0, "", "", "", true, 37.0,
        55.0);
    row("exponent coordinates", R"({"geojson":{"coordinates":[3.762e1,5575E-2]}})", 0, "", "", "",
        true, 37.62, 55.75);
    row("coordinates as strings", R"({"geojson":{"coordinates":["37.62","55.75"]}})", 0, "", "", "",
        false);
    row("null second coordinate", R"({"geojson":{"coordinates":[37.62,null]}})", 0, "", "", "",
        false);
    row("geojson as a string", R"({"geojson":"37.62,55.75"})", 0, "", "", "", false);
    // geojson null comes first here, so the valid point written after it is never read.
    row("first geojson member wins", R"({"geojson":null,)" + point + "}", 0, "", "", "", false);
    // Only geojson carries a position; a location member with coordinates as text is ignored.
    row("the location member is not read", R"({"location":"55.75,37.62"})", 0, "", "", "", false);
    // Beyond the double range a coordinate is the nearest double, the largest of its sign.
    constexpr double largest = std::numeric_limits<double>::max();
    // Clamped coordinates still count as a public position.
    row("coordinates beyond the double range", R"({"geojson":{"coordinates":[1e309,-1e309]}})", 0,
        "", "", "", true, largest, -largest);
    // A number past the double range in a member that is not read, and a 400-digit array element,
    // leave the rest of the record decodable: taxon id 5 still comes through.
    row("unread member beyond the double range",
        R"({"uri":1e309,"x":[)" + QByteArray(400, '9') + R"(],"taxon":{"id":5}})", 5, "", "", "",
        false);

    // Taxon.
    row("taxon null", R"({"taxon":null,)" + point + "}", 0, "", "", "", true, 37.62, 55.75);
    // A taxon that is not an object is ignored as a whole. A null taxon, as in the row above,
    // still leaves the position intact.
    row("taxon as an array", R"({"taxon":[{"id":5}]})", 0, "", "", "", false);
    // A taxon id is accepted as an integer number or as decimal text, within 32-bit signed range.
    // The values 47.0, 4.7e1, 3000000000, "2147483648", "4x" and "+-5" all give 0.
    row("id as text 47", R"({"taxon":{"id":"47"}})", 47, "", "", "", false);
    row("id 47.0", R"({"taxon":{"id":47.0}})", 0, "", "", "", false);
    row("id 4.7e1", R"({"taxon":{"id":4.7e1}})", 0, "", "", "", false);
    row("id 3000000000", R"({"taxon":{"id":3000000000}})", 0, "", "", "", false);
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int. The smallest
    // int is kept as the id.
    row("id -2147483648", R"({"taxon":{"id":-2147483648}})", -2147483647 - 1, "", "", "", false);
    row("id as text 2147483648", R"({"taxon":{"id":"2147483648"}})", 0, "", "", "", false);
    row("id as text 4x", R"({"taxon":{"id":"4x"}})", 0, "", "", "", false);
    row("id as text with two signs", R"({"taxon":{"id":"+-5"}})", 0, "", "", "", false);
    row("id null", R"({"taxon":{"id":null,"name":"Pica pica"}})", 0, "Pica pica", "", "", false);
    // A flag reads as its integer value, so true gives id 1.
    row("id true", R"({"taxon":{"id":true}})", 1, "", "", "", false);
    row("id as an object", R"({"taxon":{"id":{"value":5}}})", 0, "", "", "", false);
    row("first id member wins", R"({"taxon":{"id":5,"id":6}})", 5, "", "", "", false);
    // Ids past the double range or with 400 digits give 0 and do not stop the parse.
    row("id beyond the double range", R"({"taxon":{"id":1e309}})", 0, "", "", "", false);
    row("400-digit id", R"({"taxon":{"id":)" + QByteArray(400, '9') + "}}", 0, "", "", "", false);
    // Names keep the literal text of scalar members. A number keeps its written form, so 5.10e+0
    // stays 5.10e+0 rather than 5.1, even past the double range. Flags become "true" and "false",
    // while objects, arrays and null give empty text.
    row("name beyond the double range keeps its text", R"({"taxon":{"name":-1e309}})", 0, "-1e309",
        "", "", false);
    row("name as number 5", R"({"taxon":{"name":5}})", 0, "5", "", "", false);
    row("name as number keeps its text", R"({"taxon":{"name":5.10e+0}})", 0, "5.10e+0", "", "",
        false);
    row("names as flags", R"({"taxon":{"name":true,"preferred_common_name":false}})", 0, "true",
        "false", "", false);
    row("names as object, array, null",
        R"({"taxon":{"name":{},"preferred_common_name":[],"english_common_name":null}})", 0, "", "",
        "", false);
    // Whitespace is not trimmed. A blank common name therefore reaches DisplayName, which prefers
    // it over the scientific name.
    row("blank names are kept", R"({"taxon":{"preferred_common_name":"  "}})", 0, "", "  ", "",
        false);
    // Keys are matched exactly, so Taxon, ID and Name are all left unread.
    row("member names are case-sensitive", R"({"Taxon":{"id":5},"taxon":{"ID":6,"Name":"x"}})", 0,
        "", "", "", false);
    // JSON escapes are resolved. Then each of \n, \r, U+2028 and U+2029 becomes one space, so \r\n
    // gives two spaces. The length limit is 1000 characters, not bytes: 1000 Latin letters are
    // kept, while 1001 Cyrillic letters (2002 bytes in UTF-8) and a million-letter name become
    // empty.
    row("escaped text", R"({"taxon":{"name":"Lixus \"bardanae\"\u00e9"}})", 0,
        QStringLiteral("Lixus \"bardanae\"é"), "", "", false);
    // A name is one line: of a list, and of the exclusions file.
    row("line breaks in names become spaces",
        R"({"taxon":{"name":"Parus\nmajor","preferred_common_name":"Большая\r\nсиница\u2028!",)"
        R"("english_common_name":"Great\u2029Tit"}})",
        0, "Parus major", QStringLiteral("Большая  синица !"), "Great Tit", false);
    // No name is that long; such a name would freeze the lists.
    row("a name over 1000 characters is none",
        R"({"taxon":{"name":")" + QByteArray(1000, 'a') + R"(","preferred_common_name":")" +
            QString(1001, QChar(0x044F)).toUtf8() + R"(","english_common_name":")" +
            QByteArray(1000000, 'b') + R"("}})",
        0, QString(1000, u'a'), "", "", false);
}

// Every member is compared on every row. A row that expects no position therefore also checks that
// both coordinates stay at 0.0.
void TINatObservationsTest::ParseObservationMembers() {
    QFETCH(int, taxonId);
    QFETCH(QString, scientificName);
    QFETCH(QString, preferredCommonName);
    QFETCH(QString, englishCommonName);
    QFETCH(bool, hasPosition);
    QFETCH(double, longitude);
    QFETCH(double, latitude);
    QFETCH(QByteArray, json);
    const TObservation observation = Parse(json);
    QCOMPARE(observation.TaxonId, taxonId);
    QCOMPARE(observation.ScientificName, scientificName);
    QCOMPARE(observation.PreferredCommonName, preferredCommonName);
    QCOMPARE(observation.EnglishCommonName, englishCommonName);
    QCOMPARE(observation.HasPublicCoordinates, hasPosition);
    // Exact: both values are the nearest doubles to the written decimals.
    QCOMPARE(observation.Longitude, longitude);
    QCOMPARE(observation.Latitude, latitude);
}

// observed_on decodes only from a string holding a real calendar day such as 2026-12-16. Missing,
// null, an impossible day like February 30, other text and a number all leave an invalid QDate.
void TINatObservationsTest::ObservedOnDate_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QDate>("date");
    QTest::newRow("calendar date")
        << QByteArray(R"({"observed_on":"2026-12-16"})") << QDate(2026, 12, 16);
    QTest::newRow("missing") << QByteArray("{}") << QDate();
    QTest::newRow("null") << QByteArray(R"({"observed_on":null})") << QDate();
    QTest::newRow("no such day") << QByteArray(R"({"observed_on":"2026-02-30"})") << QDate();
    QTest::newRow("not a date") << QByteArray(R"({"observed_on":"вчера"})") << QDate();
    QTest::newRow("a number") << QByteArray(R"({"observed_on":20261216})") << QDate();
}

void TINatObservationsTest::ObservedOnDate() {
    QFETCH(QByteArray, json);
    QFETCH(QDate, date);
    // A default QDate is invalid, so comparing against QDate() checks that no date was read.
    QCOMPARE(Parse(json).ObservedOn, date);
}

// DisplayName returns the preferred common name when it is non-empty, otherwise the scientific
// name. The English name is never returned, even when it is the only name present.
void TINatObservationsTest::DisplayNameRule_data() {
    QTest::addColumn<QString>("scientific");
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("expected");
    QTest::newRow("common name wins") << "Pica pica"
                                      << "Сорока"
                                      << "Magpie"
                                      << "Сорока";
    QTest::newRow("no common name") << "Pica pica"
                                    << ""
                                    << ""
                                    << "Pica pica";
    QTest::newRow("English never shown") << "Pica pica"
                                         << ""
                                         << "Magpie"
                                         << "Pica pica";
    QTest::newRow("English alone") << ""
                                   << ""
                                   << "Magpie"
                                   << "";
    QTest::newRow("blank common name counts") << "Pica pica"
                                              << " "
                                              << ""
                                              << " ";
    QTest::newRow("all empty") << ""
                               << ""
                               << ""
                               << "";
}

void TINatObservationsTest::DisplayNameRule() {
    QFETCH(QString, scientific);
    QFETCH(QString, preferred);
    QFETCH(QString, english);
    QFETCH(QString, expected);
    // Only the three name members are set, on a default record, so DisplayName is tested apart
    // from ParseObservation.
    TObservation observation;
    observation.ScientificName = scientific;
    observation.PreferredCommonName = preferred;
    observation.EnglishCommonName = english;
    QCOMPARE(observation.DisplayName(), expected);
}

// Each row names a fixture file, an index into its results array and the members expected there.
// An obscured record expects 0,0 and no position, even though the file carries a blurred point for
// it.
void TINatObservationsTest::FixturePages_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("taxonId");
    QTest::addColumn<QString>("scientificName");
    QTest::addColumn<QString>("preferredCommonName");
    QTest::addColumn<QString>("englishCommonName");
    QTest::addColumn<bool>("hasPosition");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("latitude");

    // addRow formats the row name as file[index] plus a description, so a failure points at the
    // record.
    auto row = [](const char* File, int Index, const char* What, int TaxonId, const char* Name,
                  const char* Preferred, const char* English, bool HasPosition, double Longitude,
                  double Latitude) {
        QTest::addRow("%s[%d] %s", File, Index, What)
            << QString::fromLatin1(File) << Index << TaxonId << QString::fromUtf8(Name)
            << QString::fromUtf8(Preferred) << QString::fromUtf8(English) << HasPosition
            << Longitude << Latitude;
    };
    row("observations_page1_of2.json", 0, "both common names", 13094, "Parus major",
        "Большая синица", "Great Tit", true, 37.5869111111, 55.7331472222);
    row("observations_page1_of2.json", 1, "obscured, with its blurred point", 47602,
        "Taraxacum officinale", "Одуванчик лекарственный", "Common Dandelion", false, 0, 0);
    // A record without a Russian common name keeps an empty preferred name but still has its
    // English one.
    row("observations_page2_of2.json", 0, "no Russian name", 318417, "Lixus paraplecticus", "",
        "Water-dropwort Weevil", true, 37.4140633333, 55.6588916667);
    // A null taxon leaves the position but gives no id or names.
    row("observations_edge_cases.json", 0, "taxon null", 0, "", "", "", true, 37.7031, 55.8102);
    row("observations_edge_cases.json", 1, "no location", 13094, "Parus major", "Большая синица",
        "Great Tit", false, 0, 0);
    // A taxon below species rank decodes like any other, with its full three-part name and only a
    // preferred common name.
    row("observations_edge_cases.json", 2, "below species rank", 1164862,
        "Inonotus obliquus sterilis", "Чага", "", true, 36.9120555556, 55.6077361111);
}

void TINatObservationsTest::FixturePages() {
    QFETCH(QString, file);
    QFETCH(int, index);
    QFETCH(int, taxonId);
    QFETCH(QString, scientificName);
    QFETCH(QString, preferredCommonName);
    QFETCH(QString, englishCommonName);
    QFETCH(bool, hasPosition);
    QFETCH(double, longitude);
    QFETCH(double, latitude);
    // The data directory macro is a string literal, joined to "/fixtures/" at compile time.
    // QVERIFY2 prints the full path when the file cannot be opened.
    QFile source(QStringLiteral(QUORVALE_TEST_DATA_DIR "/fixtures/") + file);
    QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.fileName()));
    const TJsonDocument document = TJsonDocument::Parse(source.readAll());
    // GetJsonArray fetches results as an array. The size check keeps results[index] inside it, so
    // a short fixture fails the row instead of indexing past the end.
    const TJsonValue results = GetJsonArray(document.Root(), QStringLiteral("results"));
    QVERIFY(index < results.Size());

    const TObservation observation = ParseObservation(results[index]);
    QCOMPARE(observation.TaxonId, taxonId);
    QCOMPARE(observation.ScientificName, scientificName);
    QCOMPARE(observation.PreferredCommonName, preferredCommonName);
    QCOMPARE(observation.EnglishCommonName, englishCommonName);
    QCOMPARE(observation.HasPublicCoordinates, hasPosition);
    QCOMPARE(observation.Longitude, longitude);
    QCOMPARE(observation.Latitude, latitude);
}

namespace {

/// A literal's bytes, NULs included.
template <std::size_t Size> QByteArray Bytes(const char (&Literal)[Size]) {
    // Size counts the terminating NUL, so Size - 1 keeps every embedded \x00 and drops only the
    // terminator. The const char* constructor would stop at the first NUL.
    return QByteArray(Literal, Size - 1);
}

} // namespace

// An empty decoded column means DecodeContent must refuse the body and put the error column into
// reason. On success reason must stay empty.
void TINatObservationsTest::ContentEncodings_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("decoded"); // empty: the body is refused
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<qsizetype>("maxSize");

    // {"a":1} compressed in each form.
    const QByteArray gzip = Bytes("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x4a\x54\xb2"
                                  "\x32\xac\x05\x00\xaf\xac\x1b\x56\x07\x00\x00\x00");
    // The same content in zlib framing and as raw deflate. The rows accept both under the name
    // deflate.
    const QByteArray zlib = Bytes("\x78\x9c\xab\x56\x4a\x54\xb2\x32\xac\x05\x00\x08\x2a\x02\x09");
    const QByteArray raw = Bytes("\xab\x56\x4a\x54\xb2\x32\xac\x05\x00");
    const QByteArray json = R"({"a":1})";
    // Rows that do not test the cap pass DefaultMaxDecodedSize.
    const qsizetype large = DefaultMaxDecodedSize;

    // No header at all and identity both pass the body through unchanged.
    QTest::newRow("none") << json << QByteArray() << json << QByteArray() << large;
    QTest::newRow("identity") << json << QByteArray("identity") << json << QByteArray() << large;
    QTest::newRow("gzip") << gzip << QByteArray("gzip") << json << QByteArray() << large;
    // Encoding names are matched case-insensitively.
    QTest::newRow("GZIP") << gzip << QByteArray("GZIP") << json << QByteArray() << large;
    // Concatenated gzip members decode to their concatenated contents.
    QTest::newRow("two gzip members")
        << gzip + gzip << QByteArray("gzip") << json + json << QByteArray() << large;
    QTest::newRow("deflate, zlib format")
        << zlib << QByteArray("deflate") << json << QByteArray() << large;
    QTest::newRow("deflate, raw") << raw << QByteArray("deflate") << json << QByteArray() << large;
    // The header is a comma-separated list. identity adds no stage, so only the deflate stage
    // decodes here.
    QTest::newRow("identity listed first")
        << zlib << QByteArray("identity, deflate") << json << QByteArray() << large;
    // A truncated stream, bytes after the last member and plain text labelled gzip all give the
    // same corrupt-gzip reason.
    QTest::newRow("truncated gzip") << gzip.left(gzip.size() - 5) << QByteArray("gzip")
                                    << QByteArray() << QByteArray("Corrupt gzip content") << large;
    QTest::newRow("gzip with trailing bytes") << gzip + "xyz" << QByteArray("gzip") << QByteArray()
                                              << QByteArray("Corrupt gzip content") << large;
    QTest::newRow("plain text called gzip") << json << QByteArray("gzip") << QByteArray()
                                            << QByteArray("Corrupt gzip content") << large;
    // An unknown encoding is refused, with the header value quoted in the message.
    QTest::newRow("brotli") << json << QByteArray("br") << QByteArray()
                            << QByteArray("Unsupported content encoding 'br'") << large;

    // The cap holds for every stage, checked while inflating.
    const QByteArray spaces(100'000, ' ');
    // The rows pair Compress's argument 31 with gzip and 15 with deflate.
    const QByteArray bomb = TFakeINatServer::GzipOfSpaces(200'000'000);
    // The cap is inclusive: 100,000 decoded bytes pass at a cap of 100,000 and fail at 99,999. The
    // message quotes the cap, not the actual size.
    QTest::newRow("decoded size at the cap")
        << TFakeINatServer::Compress(spaces, 31) << QByteArray("gzip") << spaces << QByteArray()
        << qsizetype(100'000);
    QTest::newRow("decoded size one byte past the cap")
        << TFakeINatServer::Compress(spaces, 31) << QByteArray("gzip") << QByteArray()
        << QByteArray("Decoded response body exceeds 99999 bytes") << qsizetype(99'999);
    QTest::newRow("deflate past the cap")
        << TFakeINatServer::Compress(spaces, 15) << QByteArray("deflate") << QByteArray()
        << QByteArray("Decoded response body exceeds 4096 bytes") << qsizetype(4096);
    // The 200 MB stream must be refused at the 1 MiB cap, which is 1 << 20 = 1048576 bytes.
    QTest::newRow("bomb of 200 MB")
        << bomb << QByteArray("gzip") << QByteArray()
        << QByteArray("Decoded response body exceeds 1048576 bytes") << qsizetype(1 << 20);
    // With gzip listed twice, the outer layer unwraps to the bomb and the second stage inflates
    // it. The cap still stops it with the same message.
    QTest::newRow("gzip, gzip bomb")
        << TFakeINatServer::Compress(bomb, 31) << QByteArray("gzip, gzip") << QByteArray()
        << QByteArray("Decoded response body exceeds 1048576 bytes") << qsizetype(1 << 20);
    // The cap covers the total of all members. Each member decodes to 100,000 bytes, under the
    // 150,000 cap alone but 200,000 together.
    QTest::newRow("two members past the cap together")
        << TFakeINatServer::Compress(spaces, 31) + TFakeINatServer::Compress(spaces, 31)
        << QByteArray("gzip") << QByteArray()
        << QByteArray("Decoded response body exceeds 150000 bytes") << qsizetype(150'000);
}

void TINatObservationsTest::ContentEncodings() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, decoded);
    QFETCH(QByteArray, error);
    QFETCH(qsizetype, maxSize);
    QByteArray reason;
    // has_value must match a non-empty decoded column. reason is compared in both outcomes, so a
    // success that writes a reason fails the row.
    const std::optional<QByteArray> result = DecodeContent(body, encoding, reason, maxSize);
    QCOMPARE(result.has_value(), !decoded.isEmpty());
    if (result)
        QCOMPARE(*result, decoded);
    QCOMPARE(reason, error);
}

// Each row sets a cursor and one page, then states what must follow: the return value, IdAbove,
// Received and Total afterwards, how many observations were appended, and the TError message if
// one is thrown.
void TINatObservationsTest::PageSteps_data() {
    QTest::addColumn<int>("idAbove"); // the cursor the page was asked with
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("more");
    QTest::addColumn<QList<int>>("after"); // IdAbove, Received, Total afterwards
    QTest::addColumn<int>("appended");
    QTest::addColumn<QString>("error");

    // Before each step: Received 100, Total 120 (from an earlier first page) unless IdAbove 0.
    QTest::newRow("first page") << 0
                                << QByteArray(
                                       R"({"total_results":3,"results":[{"id":5},{"id":9}]})")
                                << true << QList<int>{9, 2, 3} << 2 << QString();
    // A first page (cursor 0) reads total_results: ids 5 and 9 give cursor 9, Received 2 and Total
    // 3. Later pages keep Total from the first page, whatever they say or omit.
    QTest::newRow("later page keeps the first total")
        << 40 << QByteArray(R"({"total_results":7,"results":[{"id":41}]})") << true
        << QList<int>{41, 101, 120} << 1 << QString();
    QTest::newRow("later page without total") << 40 << QByteArray(R"({"results":[{"id":41}]})")
                                              << true << QList<int>{41, 101, 120} << 1 << QString();
    // An empty page returns false and leaves the state unchanged, yet on a first page the missing
    // total still throws.
    QTest::newRow("empty page ends") << 40 << QByteArray(R"({"results":[]})") << false
                                     << QList<int>{40, 100, 120} << 0 << QString();
    QTest::newRow("empty first page still needs its total")
        << 0 << QByteArray(R"({"results":[]})") << false << QList<int>{} << 0
        << "Value 'total_results' not found";
    // The last id must exceed the cursor, or the call throws. Both records are already appended
    // when it throws, hence appended 2.
    QTest::newRow("last id not above the cursor")
        << 40 << QByteArray(R"({"results":[{"id":50},{"id":40}]})") << false << QList<int>{} << 2
        << "iNaturalist paging did not advance: the last observation id 40 on the page does not "
           "exceed id_above=40";
    // Only the last element's id moves the cursor, and decimal text is accepted: "45" sets IdAbove
    // 45. Received still grows by both records, from 100 to 102.
    QTest::newRow("only the last id counts")
        << 40 << QByteArray(R"({"results":[{"id":"x"},{"id":"45"}]})") << true
        << QList<int>{45, 102, 120} << 2 << QString();
}

// On a throw, the return and state checks are skipped and only the message is compared. On a
// return, the row must expect no error. The append count is checked either way.
void TINatObservationsTest::PageSteps() {
    QFETCH(int, idAbove);
    QFETCH(QByteArray, page);
    QFETCH(bool, more);
    QFETCH(QList<int>, after);
    QFETCH(int, appended);
    QFETCH(QString, error);
    const TJsonDocument document = TJsonDocument::Parse(page);
    // Cursor 0 marks a first page, so Received and Total start at 0; any other cursor starts them
    // at 100 and 120.
    TObservationPaging paging{idAbove, idAbove == 0 ? 0 : 100, idAbove == 0 ? 0 : 120};
    TObservationArray observations;
    try {
        QCOMPARE(TakeObservationsPage(document.Root(), paging, observations), more);
        QCOMPARE((QList<int>{paging.IdAbove, paging.Received, paging.Total}), after);
        QVERIFY(error.isEmpty());
    } catch (const TError& thrown) {
        QCOMPARE(thrown.Message(), error);
    }
    QCOMPARE(observations.size(), appended);
}

// Provides main with a Qt core application, without a window system.
QTEST_GUILESS_MAIN(TINatObservationsTest)
#include "INatObservationsTest.moc"
