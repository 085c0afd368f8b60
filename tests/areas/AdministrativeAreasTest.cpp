/*
 * Tests the reading of the administrative-area catalogue and what each loaded area answers. Every
 * test builds areas from JSON text through ParseAdministrativeAreas, then checks point
 * containment, the box query and coordinate texts, the merging of roots by CombineRegions, the
 * messages of failed loads, and valid but unusual documents. The global operator new is replaced
 * so that one test can count allocations between two flag changes. Failed loads parse a copy held
 * in a heap block of the document's exact size.
 */
#include "AdministrativeAreas.h"
#include "Errors.h"

#include <QLocale>
#include <QTest>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

// Counts the allocations made while AllocationsCounted is set.
static std::atomic<bool> AllocationsCounted = false;
// Reset by the test before the flag is set; atomic because the replaced operator new serves every
// thread of the process, Qt's included.
static std::atomic<int> AllocationCount = 0;

// Replaces allocation for the whole test program. A zero-byte request asks malloc for one byte so
// that each call yields its own pointer. A failed malloc throws std::bad_alloc, as the standard
// form of operator new requires.
void* operator new(std::size_t Size) {
    if (AllocationsCounted)
        ++AllocationCount;
    if (void* memory = std::malloc(Size == 0 ? 1 : Size))
        return memory;
    throw std::bad_alloc();
}
// Pairs with the malloc in operator new; both forms of delete must be replaced, since the compiler
// may call the sized one.
void operator delete(void* Memory) noexcept {
    std::free(Memory);
}
void operator delete(void* Memory, std::size_t) noexcept {
    std::free(Memory);
}

namespace {

/// A catalogue with one root area named "T" whose multipolygon is the JSON text Polygons.
TAdministrativeAreaList Territory(const QByteArray& Polygons) {
    // Territory("[]") parses {"parents":{},"areas":[["T",[]]]}: one root area with no polygons and
    // no places.
    return ParseAdministrativeAreas(R"({"parents":{},"areas":[["T",)" + Polygons + "]]}");
}

// Returns the message of the TError the parser throws, or an empty string if the document loads.
// fromRawData wraps the block without copying, so the parser reads the block itself.
QString LoadError(const QByteArray& Document) {
    // Read from a heap block of exactly the document's size, so that a sanitizer build
    // reports any read past its end.
    const auto block = std::make_unique<char[]>(std::size_t(Document.size()));
    std::memcpy(block.get(), Document.constData(), std::size_t(Document.size()));
    try {
        ParseAdministrativeAreas(QByteArray::fromRawData(block.get(), Document.size()));
    } catch (const TError& error) {
        return error.Message();
    }
    return QString();
}

// A unit square with a square hole, and a second polygon lying inside that hole.
const QByteArray SquareWithHole =
    "[[[[0,0],[10,0],[10,10],[0,10],[0,0]],[[4,4],[6,4],[6,6],[4,6],[4,4]]]]";
// The island spans 4.5 to 5.5 inside the hole's 4 to 6, leaving a band of hole around it.
const QByteArray SquareWithHoleAndIsland =
    "[[[[0,0],[10,0],[10,10],[0,10],[0,0]],[[4,4],[6,4],[6,6],[4,6],[4,4]]],"
    "[[[4.5,4.5],[5.5,4.5],[5.5,5.5],[4.5,5.5],[4.5,4.5]]]]";
// A triangle that does not fill its box: (0,0), (10,0), (0,10).
const QByteArray Triangle = "[[[[0,0],[10,0],[0,10],[0,0]]]]";

} // namespace

// Each slot is a Qt Test function; a slot ending in _data supplies the rows that its partner runs
// once each.
class TAdministrativeAreasTest : public QObject {
    Q_OBJECT

private slots:
    void Contains_data();
    void Contains();
    void OpenRingAndRepeatedPointsChangeNothing();
    void ContainsAllocatesNothing();
    void NumberTextsIgnoreTheLocale();
    void NumberTexts_data();
    void NumberTexts();
    void EmptyTerritory();
    void CombineRegions();
    void CombineRegionsFailures_data();
    void CombineRegionsFailures();
    void LoadsObjectsInCatalogueOrder();
    void LoadFailures_data();
    void LoadFailures();
    void PlacesMemberIsOptional_data();
    void PlacesMemberIsOptional();
    void UnusualDocuments_data();
    void UnusualDocuments();
    void ProgramWithoutCatalogue();
};

// Points on the outer boundary count as inside, and points on a hole's boundary count as outside.
// The triangle rows use points within its box but off the shape, so the box alone cannot decide.
void TAdministrativeAreasTest::Contains_data() {
    QTest::addColumn<QByteArray>("polygons");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<bool>("contained");
    QTest::newRow("inside") << SquareWithHole << 2.0 << 2.0 << true;
    QTest::newRow("outer vertex") << SquareWithHole << 10.0 << 10.0 << true;
    QTest::newRow("outer edge") << SquareWithHole << 10.0 << 3.0 << true;
    QTest::newRow("bottom edge (horizontal)") << SquareWithHole << 7.0 << 0.0 << true;
    QTest::newRow("outside") << SquareWithHole << 11.0 << 3.0 << false;
    QTest::newRow("in hole") << SquareWithHole << 5.0 << 5.0 << false;
    QTest::newRow("hole edge") << SquareWithHole << 6.0 << 5.0 << false;
    QTest::newRow("hole vertex") << SquareWithHole << 4.0 << 4.0 << false;
    QTest::newRow("island in hole") << SquareWithHoleAndIsland << 5.0 << 5.0 << true;
    QTest::newRow("hole edge outside island") << SquareWithHoleAndIsland << 4.0 << 5.0 << false;
    QTest::newRow("box corner outside polygon") << Triangle << 10.0 << 10.0 << false;
    QTest::newRow("box edge outside polygon") << Triangle << 9.0 << 10.0 << false;
    QTest::newRow("hypotenuse") << Triangle << 5.0 << 5.0 << true;
    // (-1, 0) lies on the level of the horizontal edge from (0,0) to (10,0), but left of the
    // shape.
    QTest::newRow("level of horizontal edge, left") << Triangle << -1.0 << 0.0 << false;
    QTest::newRow("level of top vertex, inside") << Triangle << 0.0 << 10.0 << true;
    // The hypotenuse is x + y = 10: 4.9 + 5 = 9.9 is inside, and 5.1 + 5 = 10.1 is outside.
    QTest::newRow("just inside") << Triangle << 4.9 << 5.0 << true;
    QTest::newRow("just outside") << Triangle << 5.1 << 5.0 << false;
}

void TAdministrativeAreasTest::Contains() {
    QFETCH(QByteArray, polygons);
    QFETCH(double, longitude);
    QFETCH(double, latitude);
    QFETCH(bool, contained);
    // front() is the single area "T" that Territory builds.
    QCOMPARE(Territory(polygons).front()->Contains(longitude, latitude), contained);
}

// A closed ring, the same ring left open, and one with repeated points must answer alike at each
// probe. The probes include vertices, edges and points just outside.
void TAdministrativeAreasTest::OpenRingAndRepeatedPointsChangeNothing() {
    const auto closed = Territory("[[[[0,0],[10,0],[10,10],[0,10],[0,0]]]]");
    const auto open = Territory("[[[[0,0],[10,0],[10,10],[0,10]]]]");
    const auto repeated =
        Territory("[[[[0,0],[0,0],[10,0],[10,10],[10,10],[10,10],[0,10],[0,0]]]]");
    const double probes[][2] = {{5, 5}, {0, 5}, {10, 10}, {5, 0}, {-1, 5}, {5, 10.5}, {11, 0}};
    for (const auto& probe : probes) {
        const bool expected = closed.front()->Contains(probe[0], probe[1]);
        QCOMPARE(open.front()->Contains(probe[0], probe[1]), expected);
        QCOMPARE(repeated.front()->Contains(probe[0], probe[1]), expected);
    }
    // An open three-point ring passed straight to PointInRing. (8,2) lies below the diagonal y = x
    // and is inside; (2,8) lies above it and is outside.
    const TBoundaryRing ring = {{0, 0}, {10, 0}, {10, 10}};
    QVERIFY(PointInRing(ring, 8, 2));
    QVERIFY(!PointInRing(ring, 2, 8));
}

void TAdministrativeAreasTest::ContainsAllocatesNothing() {
    const auto areas = Territory(SquareWithHoleAndIsland);
    const TAdministrativeArea& area = *areas.front();
    // The first call inside the box builds the index; every later call only reads.
    QVERIFY(area.Contains(1, 1));
    // The count is zeroed before the flag is set, and the flag is cleared before QVERIFY, whose
    // own allocations must not be counted.
    AllocationCount = 0;
    AllocationsCounted = true;
    const bool inIsland = area.Contains(5, 5);
    const bool inHole = area.Contains(4.2, 5);
    const bool outside = area.Contains(20, 5);
    AllocationsCounted = false;
    QVERIFY(inIsland && !inHole && !outside);
    QCOMPARE(AllocationCount.load(), 0);
}

// The catalogue is parsed, and later formatted, while both the C library and Qt use a locale with
// a decimal comma. Texts with commas would fail the comparisons.
void TAdministrativeAreasTest::NumberTextsIgnoreTheLocale() {
    // Both the C library and Qt are switched to a locale with a decimal comma.
#ifdef Q_OS_WIN
    // The C runtime of Windows names locales its own way.
    QVERIFY2(std::setlocale(LC_ALL, "Russian_Russia.1251") != nullptr, "no Russian C locale");
#else
    QVERIFY2(std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr, "ru_RU.UTF-8 must be installed");
#endif
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const auto areas =
        Territory("[[[[37,55.75],[37.6176,55.752],[37.6,55.7600001],[-0.5,-12.25],[37,55.75]]]]");
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    const TAdministrativeArea& area = *areas.front();
    std::setlocale(LC_ALL, "ru_RU.UTF-8");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // South-west takes the smallest latitude (-12.25) and longitude (-0.5); north-east takes the
    // largest (55.7600001, 37.6176). The query prints each with seven decimals, while the
    // coordinates keep each number's short text.
    QCOMPARE(
        area.BoundsQuery(),
        QStringLiteral("swlat=-12.2500000&swlng=-0.5000000&nelat=55.7600001&nelng=37.6176000"));
    QCOMPARE(area.BoundaryCoordinates(),
             QStringLiteral("[[[[37,55.75],[37.6176,55.752],[37.6,55.7600001],[-0.5,-12.25],"
                            "[37,55.75]]]]"));
    // Restores the C and Qt defaults so that later tests in this process read and write numbers
    // with a point.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

// The box query always prints fixed notation with seven decimals. The coordinate text prints at
// most 15 significant digits and uses an exponent for very large or small values; for example, 37
// gives "37.0000000" in the query but "37" in the coordinates.
void TAdministrativeAreasTest::NumberTexts_data() {
    QTest::addColumn<QByteArray>("polygons");
    QTest::addColumn<QString>("boundsQuery");
    QTest::addColumn<QString>("coordinates");
    QTest::newRow("whole numbers")
        << QByteArray("[[[[37,55],[38,55],[38,56.5],[37,55]]]]")
        << "swlat=55.0000000&swlng=37.0000000&nelat=56.5000000&nelng=38.0000000"
        << "[[[[37,55],[38,55],[38,56.5],[37,55]]]]";
    // In fixed notation, 1e60 prints every digit of the nearest double, far more than a short
    // buffer holds; the coordinate text keeps "1e+60".
    QTest::newRow("longer than a short buffer")
        << QByteArray("[[[[1e60,0],[1e60,-1],[0,0]]]]")
        << "swlat=-1.0000000&swlng=0.0000000&nelat=0.0000000"
           "&nelng=999999999999999949387135297074018866963645011013410073083904.0000000"
        << "[[[[1e+60,0],[1e+60,-1],[0,0]]]]";
    // Plain decimals down to 0.00001; the catalogue has nothing smaller but zero.
    QTest::newRow("tiny magnitudes")
        << QByteArray("[[[[0.00005,-0.0000123456789012345],[0.0001,0],[0.00001,0.0000099999],"
                      "[0.000009999999999999999,0]]]]")
        << "swlat=-0.0000123&swlng=0.0000100&nelat=0.0000100&nelng=0.0001000"
        << "[[[[0.00005,-0.0000123456789012345],[0.0001,0],[0.00001,9.9999e-06],[0.00001,0]]]]";
    // The largest finite double written in full, which both rows below expect in fixed notation.
    const QString largest = QStringLiteral(
        "1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895"
        "5863276687817154045895351438246423432132688946418276846754670353751698604991057655128207"
        "6245490090389328944075868508455133942304583236903222948165808559332123348274797826204144"
        "723168738177180919299881250404026184124858368");
    // In the coordinate text, 15 significant digits round 1.7976931348623157 up to
    // 1.79769313486232.
    QTest::newRow("the largest double")
        << QByteArray("[[[[-1.7976931348623157e308,0],[0,0]]]]")
        << "swlat=0.0000000&swlng=-" + largest + ".0000000&nelat=0.0000000&nelng=0.0000000"
        << "[[[[-1.79769313486232e+308,0],[0,0]]]]";
    // Beyond the double range a coordinate takes the nearest double, never infinity.
    QTest::newRow("beyond the double range")
        << QByteArray("[[[[1e309,0],[-" + QByteArray(400, '9') + ",0],[0,0]]]]")
        << "swlat=0.0000000&swlng=-" + largest + ".0000000&nelat=0.0000000&nelng=" + largest +
               ".0000000"
        << "[[[[1.79769313486232e+308,0],[-1.79769313486232e+308,0],[0,0]]]]";
}

void TAdministrativeAreasTest::NumberTexts() {
    QFETCH(QByteArray, polygons);
    QFETCH(QString, boundsQuery);
    QFETCH(QString, coordinates);
    const auto areas = Territory(polygons);
    QCOMPARE(areas.front()->BoundsQuery(), boundsQuery);
    QCOMPARE(areas.front()->BoundaryCoordinates(), coordinates);
}

// With no polygons, the query shows an inverted box: south-west at 90/180 and north-east at
// -90/-180. Contains refuses even the corner (180, 90).
void TAdministrativeAreasTest::EmptyTerritory() {
    const auto areas = Territory("[]");
    const TAdministrativeArea& area = *areas.front();
    QCOMPARE(
        area.BoundsQuery(),
        QStringLiteral("swlat=90.0000000&swlng=180.0000000&nelat=-90.0000000&nelng=-180.0000000"));
    QCOMPARE(area.BoundaryCoordinates(), QStringLiteral("[]"));
    QVERIFY(!area.Contains(0, 0));
    QVERIFY(!area.Contains(180, 90));
}

// Roots A and B (with both of B's polygons) and "Root-like place" make up the merge. Child has a
// parent, "Far place" has the area A, and "Empty root" adds nothing. The list is destroyed at the
// end of the inner scope, so the merged area must own all its data.
void TAdministrativeAreasTest::CombineRegions() {
    std::unique_ptr<TAdministrativeArea> combined;
    {
        const auto areas = ParseAdministrativeAreas(R"({
            "parents": {"Child": "A"},
            "areas": [["A", [[[[0,0],[2,0],[2,2],[0,0]]]]],
                      ["Child", [[[[50,50],[60,50],[60,60],[50,50]]]]],
                      ["Empty root", []],
                      ["B", [[[[-5,1],[-4,1],[-4,3],[-5,1]]], [[[7,-1],[8,-1],[8,0],[7,-1]]]]]],
            "places": [["Far place", [[[[100,80],[101,80],[101,81],[100,80]]]], ["A"]],
                       ["Root-like place", [[[[-9,-9],[-8,-9],[-8,-8],[-9,-9]]]], []]]})");
        combined = TAdministrativeArea::CombineRegions(areas);
    }
    // The list is gone; the merged territory still answers. A place with no areas counts as a
    // root, a place or a child never does.
    QVERIFY(combined->Name().isEmpty());
    QVERIFY(combined->ParentName().isEmpty());
    QVERIFY(combined->PlaceParents().isEmpty());
    // Latitudes run from -9 (root-like place) to 3 (B), and longitudes from -9 to 8 (B's second
    // polygon).
    QCOMPARE(combined->BoundsQuery(),
             QStringLiteral("swlat=-9.0000000&swlng=-9.0000000&nelat=3.0000000&nelng=8.0000000"));
    QCOMPARE(combined->BoundaryCoordinates(),
             QStringLiteral("[[[[0,0],[2,0],[2,2],[0,0]]],[[[-5,1],[-4,1],[-4,3],[-5,1]]],"
                            "[[[7,-1],[8,-1],[8,0],[7,-1]]],[[[-9,-9],[-8,-9],[-8,-8],[-9,-9]]]]"));
    QVERIFY(combined->Contains(1.5, 0.5));
    // (55, 52) lies inside Child's triangle, which the merge leaves out.
    QVERIFY(!combined->Contains(55, 52));
}

// No row leaves a root with polygons. The only place has an area, A has no polygons, and A has a
// parent B even though B is never listed.
void TAdministrativeAreasTest::CombineRegionsFailures_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("empty list") << QByteArray(R"({"parents":{},"areas":[]})");
    QTest::newRow("places only") << QByteArray(
        R"({"parents":{},"areas":[],"places":[["P",[[[[0,0],[1,0],[0,0]]]],["X"]]]})");
    QTest::newRow("roots without polygons") << QByteArray(R"({"parents":{},"areas":[["A",[]]]})");
    QTest::newRow("children only")
        << QByteArray(R"({"parents":{"A":"B"},"areas":[["A",[[[[0,0],[1,0],[0,0]]]]]]})");
}

void TAdministrativeAreasTest::CombineRegionsFailures() {
    QFETCH(QByteArray, document);
    const auto areas = ParseAdministrativeAreas(document);
    // The macro checks the exception's type; the second call reads its message.
    QVERIFY_THROWS_EXCEPTION(TError, TAdministrativeArea::CombineRegions(areas));
    try {
        TAdministrativeArea::CombineRegions(areas);
    } catch (const TError& error) {
        QCOMPARE(error.Message(), QStringLiteral("No regional boundaries found"));
    }
}

// Areas come first and places after them, although "places" stands first in the text. The two
// places named "Пруд" both load, and the unknown member "other" is ignored.
void TAdministrativeAreasTest::LoadsObjectsInCatalogueOrder() {
    const auto areas = ParseAdministrativeAreas(R"({
        "places": [["Пруд", [[[[1,1],[2,1],[2,2],[1,1]]]], ["Город — Район", "Город"]],
                   ["Пруд", [[[[3,3],[4,3],[4,4],[3,3]]]], ["Город"]]],
        "parents": {"Город — Район": "Город", "Город — Район": "Ошибка", "a.b[0]": "Город"},
        "areas": [["Город", [[[[0,0],[10,0],[10,10,99],[0,0]]]]],
                  ["Город — Район", [[[[0,0],[5,0],[5,5],[0,0]]]]],
                  ["a.b[0]", [[[[0,0],[1,0],[1,1],[0,0]]]]]],
        "other": 1})");
    QCOMPARE(areas.size(), std::size_t(5));
    QCOMPARE(areas[0]->Name(), QStringLiteral("Город"));
    QVERIFY(areas[0]->ParentName().isEmpty());
    QCOMPARE(areas[1]->ParentName(), QStringLiteral("Город")); // the first duplicate key wins
    QCOMPARE(areas[2]->ParentName(), QStringLiteral("Город")); // dots and brackets are plain text
    QCOMPARE(areas[3]->Name(), QStringLiteral("Пруд"));
    QCOMPARE(areas[3]->PlaceParents(), QStringList({"Город — Район", "Город"}));
    QVERIFY(areas[3]->ParentName().isEmpty());
    QCOMPARE(areas[4]->Name(), QStringLiteral("Пруд"));
    QCOMPARE(areas[4]->PlaceParents(), QStringList({"Город"}));
    // (3.5, 3.2) lies in the second pond's triangle (3,3), (4,3), (4,4), since 0.2 ≤ 0.5 above its
    // base corner.
    QVERIFY(areas[4]->Contains(3.5, 3.2) && !areas[3]->Contains(3.5, 3.2));
    // The third number of a point is ignored; the box covers every point.
    QCOMPARE(areas[0]->BoundsQuery(),
             QStringLiteral("swlat=0.0000000&swlng=0.0000000&nelat=10.0000000&nelng=10.0000000"));
}

// Text that fails to parse as a whole, even past its end or in an unread member, reports a missing
// "parents". A value of the wrong kind reports a typecast. A short array reports the index read,
// such as 1 for an area's polygons and 2 for a place's parents.
void TAdministrativeAreasTest::LoadFailures_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("message");
    const QString typecast = QStringLiteral("Invalid class typecast");
    const QString point = R"([[[[0,0],[1,0],[0,0]]]])";
    QTest::newRow("not JSON") << QByteArray("ADMINISTRATIVE") << "Value 'parents' not found";
    QTest::newRow("truncated") << QByteArray(R"({"parents":{},"areas":[)")
                               << "Value 'parents' not found";
    QTest::newRow("no parents") << QByteArray(R"({"areas":[]})") << "Value 'parents' not found";
    QTest::newRow("no areas") << QByteArray(R"({"parents":{}})") << "Value 'areas' not found";
    QTest::newRow("parents not object") << QByteArray(R"({"parents":[],"areas":[]})") << typecast;
    QTest::newRow("parents null") << QByteArray(R"({"parents":null,"areas":[]})") << typecast;
    QTest::newRow("areas not array") << QByteArray(R"({"parents":{},"areas":{}})") << typecast;
    QTest::newRow("entry not array") << QByteArray(R"({"parents":{},"areas":[{}]})") << typecast;
    QTest::newRow("polygon not array")
        << QByteArray(R"({"parents":{},"areas":[["A",[1]]]})") << typecast;
    QTest::newRow("ring not array")
        << QByteArray(R"({"parents":{},"areas":[["A",[[1]]]]})") << typecast;
    QTest::newRow("point not array")
        << QByteArray(R"({"parents":{},"areas":[["A",[[[1]]]]]})") << typecast;
    QTest::newRow("coordinate as string")
        << QByteArray(R"({"parents":{},"areas":[["A",[[[["37.6",55.7]]]]]]})") << typecast;
    QTest::newRow("coordinate null")
        << QByteArray(R"({"parents":{},"areas":[["A",[[[[37.6,null]]]]]]})") << typecast;
    QTest::newRow("place parents not array")
        << QByteArray(R"({"parents":{},"areas":[],"places":[["P",)" + point.toUtf8() + R"(,"A"]]})")
        << typecast;
    QTest::newRow("area entry too short")
        << QByteArray(R"({"parents":{},"areas":[["A"]]})") << "List index out of bounds (1)";
    QTest::newRow("place entry too short")
        << QByteArray(R"({"parents":{},"areas":[],"places":[["P",)" + point.toUtf8() + "]]}")
        << "List index out of bounds (2)";
    QTest::newRow("point too short") << QByteArray(R"({"parents":{},"areas":[["A",[[[[1]]]]]]})")
                                     << "List index out of bounds (1)";
    QTest::newRow("name as a number")
        << QByteArray(R"({"parents":{},"areas":[[5,[]]]})") << typecast;
    // A's parent is looked up and is not a string. Compare the unused parent of another kind in
    // UnusualDocuments, which loads.
    QTest::newRow("parent of another kind, looked up")
        << QByteArray(R"({"parents":{"A":1},"areas":[["A",[]]]})") << typecast;
    // A fault of an earlier area comes first, wherever "parents" stands in the text.
    QTest::newRow("parent looked up before a later area's fault")
        << QByteArray(R"({"areas":[["A",[]],["B",[1]]],"parents":{"A":null}})") << typecast;
    // The missing "parents" is reported even though the short entry comes earlier in the text.
    QTest::newRow("short entry before a missing parents")
        << QByteArray(R"({"areas":[["A"]]})") << "Value 'parents' not found";
    QTest::newRow("text after the document")
        << QByteArray(R"({"parents":{},"areas":[]} [])") << "Value 'parents' not found";
    QTest::newRow("invalid UTF-8 in an unread member")
        << QByteArray("{\"parents\":{},\"areas\":[],\"x\":\"\xff\"}")
        << "Value 'parents' not found";
    // The text ends inside a string right after a lead byte. Only LoadError's exact-size block
    // lets a sanitizer catch a read past that end.
    QTest::newRow("string open on a four-byte lead")
        << QByteArray("{\"parents\":{},\"areas\":[],\"\xf4") << "Value 'parents' not found";
}

void TAdministrativeAreasTest::LoadFailures() {
    QFETCH(QByteArray, document);
    QFETCH(QString, message);
    QCOMPARE(LoadError(document), message);
}

// Missing, null, object and number all load as no places. The parent entry "Nobody" names no
// listed area and is ignored.
void TAdministrativeAreasTest::PlacesMemberIsOptional_data() {
    QTest::addColumn<QByteArray>("places");
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("null") << QByteArray(R"(,"places":null)");
    QTest::newRow("object") << QByteArray(R"(,"places":{"P":[]})");
    QTest::newRow("number") << QByteArray(R"(,"places":3)");
}

void TAdministrativeAreasTest::PlacesMemberIsOptional() {
    QFETCH(QByteArray, places);
    const auto areas = ParseAdministrativeAreas(
        R"({"parents":{"Nobody":"A"},"areas":[["A",[[[[0,0],[1,0],[0,0]]]]]])" + places + "}");
    QCOMPARE(areas.size(), std::size_t(1));
    QCOMPARE(areas[0]->Name(), QStringLiteral("A"));
    QVERIFY(ParseAdministrativeAreas(R"({"parents":{},"areas":[])" + places + "}").empty());
}

// Each expected string is name|parent|place parents|box; the place-parents part and its bar appear
// only when that list is not empty.
void TAdministrativeAreasTest::UnusualDocuments_data() {
    // Valid catalogues in shapes the shipped one never takes: each loads like its plain twin.
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("expected"); // name|parent|place parents|box, each object
    const QByteArray ring = "[[[[0,0],[1,0],[0,1],[0,0]]]]";
    const QString box = "swlat=0.0000000&swlng=0.0000000&nelat=1.0000000&nelng=1.0000000";
    // For each member, the first occurrence wins: the later "areas":7, "places":{} and
    // "parents":[] are ignored.
    QTest::newRow("parents last, later duplicates of every member")
        << QByteArray(R"({"areas":[["A",)" + ring + R"(],["B",)" + ring +
                      R"(]],"areas":7,)"
                      R"("places":[["P",)" +
                      ring +
                      R"(,["B"]]],"places":{},)"
                      R"("parents":{"B":"A"},"parents":[]})")
        << QStringList{"A||" + box, "B|A|" + box, "P||B|" + box};
    // The first "places" is null, so the later array of places is never read.
    QTest::newRow("first places member not an array")
        << QByteArray(R"({"parents":{},"places":null,"areas":[["A",)" + ring +
                      R"(]],"places":[["P",)" + ring + R"(,["A"]]]})")
        << QStringList{"A||" + box};
    // The JSON escapes are decoded in both the key and the value, giving the name and parent the
    // expected column shows.
    QTest::newRow("escaped names")
        << QByteArray(R"({"parents":{"\u0042\/":"\u0410\n"},"areas":[["B\/",)" + ring + "]]}")
        << QStringList{"B/|А\n|" + box};
    QTest::newRow("unused parent of another kind")
        << QByteArray(R"({"parents":{"X":{"y":[1]},"B":"A"},"areas":[["B",)" + ring + "]]}")
        << QStringList{"B|A|" + box};
    // The member "n", a point's third number and the element after the polygons are never read, so
    // their out-of-range values do no harm.
    QTest::newRow("unread numbers beyond the double range")
        << QByteArray(R"({"n":1e309,"parents":{},"areas":[["A",[[[[0,0,1e309],[1,0],)"
                      R"([0,1,-)" +
                      QByteArray(400, '9') + R"(],[0,0]]]],1e999]]})")
        << QStringList{"A||" + box};
    QTest::newRow("whitespace everywhere")
        << QByteArray(" \n{ \"parents\" : { } , \"areas\" : [ [ \"A\" , [ [ [ [ 0 , 0 ] , "
                      "[ 1 , 0 ] , [ 0 , 1 ] ] ] ] , { } ] ] }\r\n\t")
        << QStringList{"A||" + box};
}

void TAdministrativeAreasTest::UnusualDocuments() {
    QFETCH(QByteArray, document);
    QFETCH(QStringList, expected);
    QStringList described;
    // Each place's parents are joined with commas; an area's empty list adds nothing and skips its
    // bar.
    for (const auto& area : ParseAdministrativeAreas(document))
        described.append(area->Name() + "|" + area->ParentName() + "|" +
                         area->PlaceParents().join(u',') +
                         (area->PlaceParents().isEmpty() ? "" : "|") + area->BoundsQuery());
    QCOMPARE(described, expected);
}

// This test program carries no catalogue resource, so LoadAdministrativeAreas must throw instead
// of returning areas.
void TAdministrativeAreasTest::ProgramWithoutCatalogue() {
    try {
        LoadAdministrativeAreas();
        QFAIL("a program without the resource must not load a catalogue");
    } catch (const TError& error) {
        QCOMPARE(error.Message(), QStringLiteral("Resource ADMINISTRATIVE_AREAS not found"));
    }
}

QTEST_GUILESS_MAIN(TAdministrativeAreasTest)
#include "AdministrativeAreasTest.moc"
