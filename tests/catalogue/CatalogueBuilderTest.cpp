/*
 * Tests for BuildCatalogue, CheckCatalogue, WriteCatalogue, FormatGridCoordinate and
 * LatinLookAlikesReplaced, all run against one hand-built fixture of a city, its region, okrugs,
 * districts, region units and places. Most slots call Build on Fixture() or on a changed copy and
 * then inspect the returned TCatalogue. Some also write the catalogue out and read it back through
 * ParseAdministrativeAreas or TJsonDocument, to check the written document as well as the
 * in-memory result. Indices such as Areas[5] or Places[4] depend on the fixture's fixed output
 * order, so adding or renaming fixture entries shifts them. Each data-driven slot is fed by a
 * matching _data slot.
 */
#include "CatalogueBuilder.h"
#include "AdministrativeAreas.h"
#include "CatalogueChecks.h"
#include "CatalogueTestSupport.h"
#include "CatalogueWriter.h"
#include "Errors.h"
#include "Json.h"

#include <QRegularExpression>
#include <QTest>

#include <functional>

namespace {

// The fixture: a city of two parts (one inside the region, one across its edge), the region
// (whose own hole must be ignored), two okrugs (one with two districts, one made of its single
// district), two region units and a handful of places, each showing one rule.
//
//   city part A: 37.0–38.0 E, 55.0–56.2 N, inside the region    -> a hole of the region
//   city part B: 39.5–40.5 E, 56.5–57.5 N, across the region's NE corner
//   region:      36.0–40.0 E, 54.0–57.0 N
//   Центральный АО (explicit outline = part A) with район Арбат (37.5–38.0) and
//   Тверской район (37.0–37.5), both 55.0–56.0 N, so the okrug's strip 56.0–56.2 has no district
//   Северный АО = union of район Сокол (= part B)
//   units: городской округ Химки 36.0–37.0 E, Сергиево-Посадский городской округ 38.0–40.0 E

TSourcePolygon Rectangle(double West, double South, double East, double North) {
    // Builds a one-ring polygon whose corners run south-west, south-east, north-east, north-west
    // and back to the start, which is counterclockwise in the longitude/latitude plane, so
    // SignedArea of such a ring is positive.
    return {{{West, South}, {East, South}, {East, North}, {West, North}, {West, South}}};
}

// Wraps polygons as one candidate geometry with its precision in decimals and an origin label; the
// last field is false here and true only in FromChildren.
TSourceGeometry Geometry(TSourceMultiPolygon Polygons, int Decimals = 7,
                         std::string Origin = "fixture") {
    return {std::move(Polygons), Decimals, std::move(Origin), false};
}

// A candidate with no polygons and the flag set, standing for an outline built from the area's
// children; the Северный okrug is offered only this way.
TSourceGeometry FromChildren() {
    return {{}, 7, "fixture", true};
}

// Source index 0 and seven decimals are the defaults; entries from index 1 with five decimals play
// the coarser second source in the duplicate tests.
TSourcePlace Place(std::string Name, TSourceMultiPolygon Polygons, int SourceIndex = 0,
                   int Decimals = 7) {
    TSourcePlace place;
    // The key is copied before Name is moved from on the next line; swapping the two lines would
    // leave ObjectKey empty.
    place.ObjectKey = Name;
    place.Name = std::move(Name);
    place.Geometry = Geometry(std::move(Polygons), Decimals);
    place.SourceIndex = SourceIndex;
    // A default gap of 5 km, far below the 40 km between the two Парк Дружбы entries; the reserve
    // overrides it with -1.
    place.MaxPartGapKm = 5.0;
    return place;
}

TCatalogueSources Fixture() {
    TCatalogueSources sources;
    sources.CityName = "Москва";
    sources.RegionName = "Московская область";
    sources.CityPrefix = "Москва";
    sources.RegionPrefix = "Область";
    // Part A and part B of the header sketch, in that order.
    sources.City.push_back(
        Geometry({Rectangle(37.0, 55.0, 38.0, 56.2), Rectangle(39.5, 56.5, 40.5, 57.5)}));
    TSourcePolygon region = Rectangle(36.0, 54.0, 40.0, 57.0);
    // Appends only the outer ring of a small rectangle as a second ring of the region outline,
    // i.e. a hole, which RegionHolesRepeatTheCityPartsInsideIt expects to be dropped.
    region.push_back(Rectangle(38.5, 55.5, 38.6, 55.6).front());
    sources.Region.push_back(Geometry({region}));

    // The okrug has two candidates, an explicit outline equal to part A and one built from its
    // districts.
    sources.Okrugs.push_back({"Центральный административный округ",
                              {},
                              {Geometry({Rectangle(37.0, 55.0, 38.0, 56.2)}), FromChildren()}});
    // This okrug has no explicit outline, only the union of its districts, so its geometry equals
    // район Сокол.
    sources.Okrugs.push_back({"Северный административный округ", {}, {FromChildren()}});
    sources.Districts.push_back({"Тверской район",
                                 "Центральный административный округ",
                                 {Geometry({Rectangle(37.0, 55.0, 37.5, 56.0)})}});
    // Two candidates: the seven-decimal one must win although it comes second.
    sources.Districts.push_back(
        {"район Арбат",
         "Центральный административный округ",
         {Geometry({Rectangle(37.5, 55.0, 38.0, 56.0)}, 5, "coarse"),
          Geometry({Rectangle(37.5000001, 55.0, 38.0, 56.0)}, 7, "precise")}});
    sources.Districts.push_back({"район Сокол",
                                 "Северный административный округ",
                                 {Geometry({Rectangle(39.5, 56.5, 40.5, 57.5)})}});
    // Химки covers the region's western strip, so places at 36.x E fall under it; the eastern unit
    // starts at 38.0 E, beyond the city's part A.
    sources.RegionUnits.push_back(
        {"городской округ Химки", {}, {Geometry({Rectangle(36.0, 54.0, 37.0, 57.0)})}});
    sources.RegionUnits.push_back({"Сергиево-Посадский городской округ",
                                   {},
                                   {Geometry({Rectangle(38.0, 54.0, 40.0, 57.0)})}});

    auto& places = sources.Places;
    places.push_back(Place("Парк на границе", {Rectangle(37.4, 55.4, 37.7, 55.6)}));
    // Lies beyond the region's 40.0 E / 57.0 N corner and beyond part B's 40.5 E / 57.5 N, so it
    // is outside both roots and is dropped.
    places.push_back(Place("Лес за пределами", {Rectangle(41.0, 58.0, 41.1, 58.1)}));
    // An empty name and a blank one; both are expected to be left out of the places.
    places.push_back(Place("", {Rectangle(37.1, 55.7, 37.2, 55.8)}));
    places.push_back(Place("  ", {Rectangle(37.1, 55.7, 37.2, 55.8)}));
    // A bow-tie: its two triangles are kept, so the area stays 0.02 square degrees.
    places.push_back(
        Place("Пруд-бабочка",
              {{{{36.1, 55.1}, {36.3, 55.3}, {36.3, 55.1}, {36.1, 55.3}, {36.1, 55.1}}}}));
    // Lies at 56.05–56.15 N, inside the okrug's strip that no district covers.
    places.push_back(Place("Сквер у края", {Rectangle(37.2, 56.05, 37.3, 56.15)}));
    // Two parks of one name 40 km apart stay two places; two parts of one reserve 7 km apart
    // are one place, since that source keeps one name per object.
    places.push_back(Place("Парк Дружбы", {Rectangle(37.1, 55.1, 37.2, 55.2)}));
    places.push_back(Place("Парк Дружбы", {Rectangle(36.5, 55.5, 36.6, 55.6)}));
    // Both reserve entries share the ObjectKey "Заказник"; the second copy changes only the
    // geometry, 0.05° further north.
    TSourcePlace reserve = Place("Заказник", {Rectangle(36.2, 56.0, 36.3, 56.1)});
    reserve.MaxPartGapKm = -1.0;
    places.push_back(reserve);
    reserve.Geometry = Geometry({Rectangle(36.2, 56.15, 36.3, 56.25)});
    places.push_back(reserve);
    // The same garden from a coarser second source, spelt with other quotes: dropped.
    places.push_back(Place("Сад «Эрмитаж»", {Rectangle(37.30, 55.30, 37.32, 55.32)}));
    // Source 1 at five decimals; its rectangle differs only in the fifth decimal from the first
    // garden.
    places.push_back(Place("Сад \"Эрмитаж\"", {Rectangle(37.30001, 55.30001, 37.32, 55.32)}, 1, 5));
    // Ё (U+0401) sorts before А (U+0410) in code-point order; nine decimals are rounded.
    places.push_back(Place("Ёлки", {Rectangle(37.123456789, 55.123456789, 37.2, 55.2)}));
    return sources;
}

// The default argument builds a fresh fixture on each call, so a test that changes its own copy
// never affects another test; the build report is discarded.
TCatalogue Build(const TCatalogueSources& Sources = Fixture()) {
    TBuildReport report;
    return BuildCatalogue(Sources, report);
}

// Linear search by full name; throwing TError turns a missing area into a test failure rather than
// a bad reference.
const TCatalogueArea& AreaNamed(const TCatalogue& Catalogue, const std::string& Name) {
    for (const TCatalogueArea& area : Catalogue.Areas)
        if (area.Name == Name)
            return area;
    throw TError(QStringLiteral("no area %1").arg(QString::fromStdString(Name)));
}

double SignedArea(const TGridRing& Ring) {
    double twice = 0.0;
    for (std::size_t i = 0; i + 1 < Ring.size(); ++i)
        twice += double(Ring[i].Longitude) * 1e-7 * double(Ring[i + 1].Latitude) * 1e-7 -
                 double(Ring[i + 1].Longitude) * 1e-7 * double(Ring[i].Latitude) * 1e-7;
    return twice / 2.0;
}

// QStringList makes QCOMPARE print both sides when a parents list differs.
QStringList Strings(const std::vector<std::string>& Texts) {
    QStringList list;
    for (const std::string& text : Texts)
        list << QString::fromStdString(text);
    return list;
}

using TMutation = std::function<void(TCatalogue&)>;

} // namespace

// Registers the mutation type so it can be a QTest data column in BrokenInvariantsAreRefused_data.
Q_DECLARE_METATYPE(TMutation)

class TCatalogueBuilderTest : public QObject {
    Q_OBJECT

private slots:
    // Expects the two roots first, then the city's okrugs, then their districts grouped okrug by
    // okrug in the okrugs' order, then the region's units. Every child name is its root's prefix,
    // an em dash and its own name.
    void AreasComeInCatalogueOrderWithPrefixedNames() {
        const TCatalogue catalogue = Build();
        QStringList names, parents;
        for (const TCatalogueArea& area : catalogue.Areas) {
            names << QString::fromStdString(area.Name);
            parents << QString::fromStdString(area.Parent);
        }
        QCOMPARE(
            names,
            QStringList({"Москва", "Московская область", "Москва — Северный административный округ",
                         "Москва — Центральный административный округ", "Москва — район Сокол",
                         "Москва — район Арбат", "Москва — Тверской район",
                         "Область — Сергиево-Посадский городской округ",
                         "Область — городской округ Химки"}));
        // Roots have an empty parent, and each parent appears earlier in the list than its
        // children.
        QCOMPARE(parents, QStringList({"", "", "Москва", "Москва",
                                       "Москва — Северный административный округ",
                                       "Москва — Центральный административный округ",
                                       "Москва — Центральный административный округ",
                                       "Московская область", "Московская область"}));
    }

    void RegionHolesRepeatTheCityPartsInsideIt() {
        const TCatalogue catalogue = Build();
        const TCatalogueArea& city = catalogue.Areas[0];
        const TCatalogueArea& region = catalogue.Areas[1];
        QCOMPARE(city.Polygons.size(), std::size_t(2));
        // One polygon: the outline less part B, with part A as its only hole (the outline's
        // own hole is not kept).
        QCOMPARE(region.Polygons.size(), std::size_t(1));
        QCOMPARE(region.Polygons[0].size(), std::size_t(2));
        // Smallest longitude of a polygon's outer ring; part A is the city polygon whose western
        // edge is 37.0 E, i.e. 370000000 on the grid, since the city's polygon order is not
        // assumed.
        const auto west = [](const TGridPolygon& P) {
            return std::min_element(P[0].begin(), P[0].end(),
                                    [](auto A, auto B) { return A.Longitude < B.Longitude; })
                ->Longitude;
        };
        const TGridRing& partA = west(city.Polygons[0]) == 370000000 ? city.Polygons[0].front()
                                                                     : city.Polygons[1].front();
        QVERIFY(SameRing(partA, GridRectangle(37.0, 55.0, 38.0, 56.2)));
        // The region's hole must hold exactly part A's points in reverse order, not merely cover
        // the same ground; the two SignedArea checks then show the outer ring counterclockwise and
        // the hole clockwise.
        TGridRing reversed(partA.rbegin(), partA.rend());
        QVERIFY(region.Polygons[0][1] == reversed);
        QVERIFY(SignedArea(region.Polygons[0][0]) > 0);
        QVERIFY(SignedArea(region.Polygons[0][1]) < 0);

        // Round-trips through the written document, so the containment checks below exercise the
        // parsed form rather than the builder's structures.
        const TAdministrativeAreaList list =
            ParseAdministrativeAreas(QByteArray::fromStdString(WriteCatalogue(catalogue)));
        const TAdministrativeArea& cityArea = Territory(list, "Москва");
        const TAdministrativeArea& regionArea = Territory(list, "Московская область");
        // Merged shape of the roots; 37.5, 55.5 must be in it through the city even though the
        // region excludes it.
        const auto merged = TAdministrativeArea::CombineRegions(list);
        // In part A: in the region's hole and in the city.
        QVERIFY(!regionArea.Contains(37.5, 55.5));
        QVERIFY(cityArea.Contains(37.5, 55.5));
        QVERIFY(merged->Contains(37.5, 55.5));
        // In part B beyond the old outline corner: cut out of the region.
        QVERIFY(!regionArea.Contains(39.8, 56.8));
        QVERIFY(cityArea.Contains(39.8, 56.8));
        // Where the outline had a hole of its own: region.
        QVERIFY(regionArea.Contains(38.55, 55.55));
        // The point lies inside the dropped place "Лес за пределами", outside every root.
        QVERIFY(!merged->Contains(41.05, 58.05));
    }

    void EachAreaKeepsItsMostPreciseGeometry() {
        const TCatalogue catalogue = Build();
        // Арбат's second candidate starts at 37.5000001 E; finding that edge shows the
        // seven-decimal candidate beat the five-decimal one listed before it.
        QVERIFY(SameRing(AreaNamed(catalogue, "Москва — район Арбат").Polygons.at(0).at(0),
                         GridRectangle(37.5000001, 55.0, 38.0, 56.0)));
        // An okrug offered only as the union of its districts is that union.
        QVERIFY(SameRing(
            AreaNamed(catalogue, "Москва — Северный административный округ").Polygons.at(0).at(0),
            GridRectangle(39.5, 56.5, 40.5, 57.5)));
    }

    // Gaps between the units an outline was made of leave holes of a few square metres; the
    // city and an okrug made of its districts lose them, while a real hole stays.
    void UnionsLoseTheirSliverHolesOnly() {
        // Replaces the fixture's city with a part A carrying two holes, keeping part B as it was.
        TCatalogueSources sources = Fixture();
        TSourcePolygon partA = Rectangle(37.0, 55.0, 38.0, 56.2);
        partA.push_back(Rectangle(37.9, 56.1, 37.9005, 56.1005).front()); // about 0.002 km²
        partA.push_back(Rectangle(37.1, 56.1, 37.15, 56.15).front());     // about 17 km²
        sources.City = {Geometry({partA, Rectangle(39.5, 56.5, 40.5, 57.5)})};
        // Сокол and Аэропорт side by side, with a notch of Аэропорт closed by Сокол.
        sources.Districts[2].Candidates = {Geometry({Rectangle(39.5, 56.5, 40.0, 57.5)})};
        // Аэропорт covers 40.0–40.5 E, but its western edge detours around a 0.0005° notch at 57.0
        // N. Along Сокол's east edge that notch becomes a tiny enclosed gap in the union.
        sources.Districts.push_back({"район Аэропорт",
                                     "Северный административный округ",
                                     {Geometry({{{{40.0, 56.5},
                                                  {40.5, 56.5},
                                                  {40.5, 57.5},
                                                  {40.0, 57.5},
                                                  {40.0, 57.0005},
                                                  {40.0005, 57.0005},
                                                  {40.0005, 57.0},
                                                  {40.0, 57.0},
                                                  {40.0, 56.5}}}})}});
        const TCatalogue catalogue = Build(sources);
        const TCatalogueArea& city = catalogue.Areas[0];
        // Each polygon holds its outer ring plus its holes, so size minus one counts the holes;
        // only the 17 km² hole may remain.
        std::size_t cityHoles = 0;
        for (const TGridPolygon& polygon : city.Polygons)
            cityHoles += polygon.size() - 1;
        QCOMPARE(cityHoles, std::size_t(1));
        const TCatalogueArea& okrug =
            AreaNamed(catalogue, "Москва — Северный административный округ");
        QCOMPARE(okrug.Polygons.size(), std::size_t(1));
        QCOMPARE(okrug.Polygons[0].size(), std::size_t(1));
        // The notch is filled: the two districts' full square degree.
        QCOMPARE(std::round(SignedArea(okrug.Polygons[0][0]) * 1e9) / 1e9, 1.0);
    }

    void PlacesAreNamedSortedAndHeldByTheirAreas() {
        const TCatalogue catalogue = Build();
        QStringList names;
        QList<QStringList> parents;
        // Places come out sorted by code point, which puts Ё (U+0401) before З.
        for (const TCataloguePlace& place : catalogue.Places) {
            names << QString::fromStdString(place.Name);
            parents << Strings(place.Parents);
        }
        // Dropped: the place outside both roots, the unnamed ones, the coarser garden.
        QCOMPARE(names,
                 QStringList({"Ёлки", "Заказник", "Парк Дружбы", "Парк Дружбы", "Парк на границе",
                              "Пруд-бабочка", "Сад «Эрмитаж»", "Сквер у края"}));
        // Ёлки, at 37.12–37.2 E, lies inside Тверской район (37.0–37.5).
        QCOMPARE(parents[0], QStringList{"Москва — Тверской район"});
        QCOMPARE(parents[1], QStringList{"Область — городской округ Химки"});
        QCOMPARE(parents[2], QStringList{"Москва — Тверской район"});
        QCOMPARE(parents[3], QStringList{"Область — городской округ Химки"});
        // The larger share first.
        QCOMPARE(parents[4], QStringList({"Москва — район Арбат", "Москва — Тверской район"}));
        QCOMPARE(parents[5], QStringList{"Область — городской округ Химки"});
        QCOMPARE(parents[6], QStringList{"Москва — Тверской район"});
        // No district holds it: its okrug does.
        QCOMPARE(parents[7], QStringList{"Москва — Центральный административный округ"});

        // Places[1] is Заказник; its two source entries became one place with two polygons.
        QCOMPARE(catalogue.Places[1].Polygons.size(), std::size_t(2));
        // Places[6] is the garden; its kept ring is the seven-decimal one from source 0, so the
        // five-decimal duplicate was the one dropped.
        QVERIFY(SameRing(catalogue.Places[6].Polygons.at(0).at(0),
                         GridRectangle(37.30, 55.30, 37.32, 55.32)));
    }

    // A source that cut its objects at the city's border holds a crumb and a piece of objects
    // whose whole lies in a coarser source: the crumb is left out, the whole wins.
    void PiecesAndCrumbsYieldToWholePlaces() {
        TCatalogueSources sources = Fixture();
        sources.Places.clear();
        // A square of 0.0001° is about 11 m by 6 m at this latitude, roughly 0.00007 km², under
        // the 0.0001 km² this place sets as its minimum.
        TSourcePlace crumb = Place("Крошка", {Rectangle(36.7, 56.7, 36.7001, 56.7001)});
        crumb.MinFeatureKm2 = 0.0001;
        sources.Places.push_back(crumb);
        // A 0.01° piece from source 0 lying inside the 0.1° whole from the coarser source 1, whose
        // name differs only in case.
        sources.Places.push_back(Place("Овраг", {Rectangle(36.50, 56.50, 36.51, 56.51)}));
        sources.Places.push_back(Place("овраг", {Rectangle(36.50, 56.50, 36.60, 56.60)}, 1, 5));
        const TCatalogue catalogue = Build(sources);
        QCOMPARE(catalogue.Places.size(), std::size_t(1));
        // The whole wins with its own name and geometry, although it comes from the coarser
        // source.
        QCOMPARE(QString::fromStdString(catalogue.Places[0].Name), QStringLiteral("овраг"));
        QVERIFY(SameRing(catalogue.Places[0].Polygons.at(0).at(0),
                         GridRectangle(36.50, 56.50, 36.60, 56.60)));
    }

    void PlacesAreHeldByAtMostTenAreasWithATangibleShare() {
        TCatalogueSources sources = Fixture();
        sources.Places.clear();
        // Twelve districts side by side; a strip over all of them, the widest share in the
        // fifth, and a sliver of the strip in a thirteenth district.
        sources.Districts.erase(sources.Districts.begin(), sources.Districts.begin() + 2);
        // District i spans 37.0 + 0.05·i to 37.05 + 0.05·i E, so the twelve together cover
        // 37.0–37.6 E.
        for (int i = 0; i < 12; ++i)
            sources.Districts.push_back(
                {"район " + std::to_string(10 + i),
                 "Центральный административный округ",
                 {Geometry({Rectangle(37.0 + i * 0.05, 55.0, 37.05 + i * 0.05, 56.0)})}});
        sources.Districts.push_back({"район 99",
                                     "Центральный административный округ",
                                     {Geometry({Rectangle(37.0, 54.5, 38.0, 55.0)})}});
        // The first rectangle touches all twelve districts. The second, at 37.2–37.25 E, lies
        // inside district i = 4, "район 14", and gives it the largest share. The third is a
        // 0.00001° sliver south of 55.0 N, inside район 99 only.
        sources.Places.push_back(Place("Полоса", {Rectangle(37.0, 55.0, 37.6, 55.01),
                                                  Rectangle(37.2, 55.01, 37.25, 55.2),
                                                  Rectangle(37.0, 54.99999, 37.6, 55.0)}));
        const TCatalogue catalogue = Build(sources);
        QCOMPARE(catalogue.Places.size(), std::size_t(1));
        const std::vector<std::string>& parents = catalogue.Places[0].Parents;
        // Twelve districts are touched but only MaxPlaceParents are listed, the widest share
        // first; район 99's sliver must not be among them.
        QCOMPARE(parents.size(), MaxPlaceParents);
        QCOMPARE(QString::fromStdString(parents[0]), QStringLiteral("Москва — район 14"));
        for (const std::string& parent : parents)
            QVERIFY(parent != "Москва — район 99");
    }

    void SelfIntersectingRingIsRepairedWithoutLosingArea() {
        const TCatalogue catalogue = Build();
        // Places[5] is the bow-tie. Its two lobes meet at 36.2, 55.2, and each triangle measures
        // 0.2 × 0.1 / 2 = 0.01. Unrepaired, the lobes' signed areas would cancel to 0; a sum of
        // 0.02 needs both repaired polygons counterclockwise.
        const TCataloguePlace& bowTie = catalogue.Places[5];
        QCOMPARE(bowTie.Polygons.size(), std::size_t(2));
        double area = 0.0;
        for (const TGridPolygon& polygon : bowTie.Polygons)
            area += SignedArea(polygon[0]);
        QCOMPARE(std::round(area * 1e6) / 1e6, 0.02);
    }

    void DocumentIsCompactDeterministicAndReadable() {
        const std::string first = WriteCatalogue(Build());
        // Two independent builds must write byte-identical text.
        QCOMPARE(WriteCatalogue(Build()), first);
        const QByteArray document = QByteArray::fromStdString(first);
        // The document opens with a "parents" map, and its first key is the first non-root area.
        QVERIFY(document.startsWith("{\"parents\":{\"Москва — Северный административный округ\":"
                                    "\"Москва\","));
        QVERIFY(!document.contains('\n'));
        // No line breaks and no space after a comma before an array, i.e. compact output.
        QVERIFY(!document.contains(", ["));
        // Nine decimals in, seven out; whole numbers without a point.
        QVERIFY(!QString::fromUtf8(document).contains(QRegularExpression("\\.\\d{8}")));
        // 37.123456789 is written as 37.1234568, and the fixture's 37.0, 55.0 corner is written as
        // [37,55].
        QVERIFY(document.contains("[37.1234568,55.1234568]"));
        QVERIFY(document.contains("[37,55]"));

        const TJsonDocument json = TJsonDocument::Parse(document);
        QCOMPARE(json.Root().Member("areas").Size(), 9);
        QCOMPARE(json.Root().Member("places").Size(), 8);
        const TAdministrativeAreaList list = ParseAdministrativeAreas(document);
        // Nine areas plus eight places give 17 parsed entries; the last, index 16, is Сквер у
        // края, the last place in code-point order.
        QCOMPARE(list.size(), std::size_t(17));
        QCOMPARE(list[16]->PlaceParents(),
                 QStringList{"Москва — Центральный административный округ"});
    }

    void CoordinatesAreWrittenWithTheFewestDigits_data() {
        QTest::addColumn<qint64>("grid");
        QTest::addColumn<QString>("text");
        // Each grid value counts 1e-7 degrees. Trailing zeros are dropped (376176000 becomes
        // 37.6176), zeros inside the fraction stay (370000001 becomes 37.0000001), and the point
        // goes when nothing is left after it.
        QTest::newRow("whole") << qint64(370000000) << "37";
        QTest::newRow("trailing zeros") << qint64(376176000) << "37.6176";
        QTest::newRow("seven decimals") << qint64(542556959) << "54.2556959";
        QTest::newRow("leading zero decimals") << qint64(370000001) << "37.0000001";
        QTest::newRow("negative") << qint64(-5000000) << "-0.5";
        QTest::newRow("zero") << qint64(0) << "0";
    }
    void CoordinatesAreWrittenWithTheFewestDigits() {
        QFETCH(qint64, grid);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(FormatGridCoordinate(grid)), text);
    }

    void BrokenInvariantsAreRefused_data() {
        QTest::addColumn<TMutation>("mutation");
        QTest::addColumn<QString>("message");
        // Places[4] in the built fixture is "Парк на границе", whose parents are Арбат then
        // Тверской.
        const auto place = [](TCatalogue& C) -> TCataloguePlace& {
            return C.Places[4];
        };
        // Areas[5] is район Арбат and Areas[6] is Тверской район in the built order.
        QTest::newRow("duplicate area name")
            << TMutation([](TCatalogue& C) { C.Areas[6].Name = C.Areas[5].Name; })
            << "Area name 'Москва — район Арбат' occurs twice";
        // Swapping Центральный (index 3) with Арбат (index 5) puts a child before its parent.
        QTest::newRow("parent after child")
            << TMutation([](TCatalogue& C) { std::swap(C.Areas[3], C.Areas[5]); })
            << "Parent 'Москва — Центральный административный округ' of area 'Москва — район "
               "Арбат' is not an earlier area";
        QTest::newRow("unknown parent")
            << TMutation([](TCatalogue& C) { C.Areas[4].Parent = "Москва — Нигде"; })
            << "Parent 'Москва — Нигде' of area 'Москва — район Сокол' is not an earlier area";
        QTest::newRow("root with separator")
            << TMutation([](TCatalogue& C) { C.Areas[1].Name = "Московская — область"; })
            << "Root 'Московская — область' contains the separator";
        // Areas[8] is the Химки unit under the region root, whose prefix is "Область".
        QTest::newRow("no separator") << TMutation([](TCatalogue& C) { C.Areas[8].Name = "Химки"; })
                                      << "Area 'Химки' is not named as prefix, separator, own name";
        QTest::newRow("two separators")
            << TMutation([](TCatalogue& C) { C.Areas[8].Name = "Область — Химки — город"; })
            << "Area 'Область — Химки — город' is not named as prefix, separator, own name";
        QTest::newRow("other prefix")
            << TMutation([](TCatalogue& C) { C.Areas[8].Name = "Москва — Химки"; })
            << "Area 'Москва — Химки' does not use the prefix 'Область' of the areas under "
               "'Московская область'";
        QTest::newRow("place without areas")
            << TMutation([=](TCatalogue& C) { place(C).Parents.clear(); })
            << "Place 'Парк на границе' lists no area";
        // Eleven entries exceed MaxPlaceParents; the repeated name is not reached, because the
        // count is what the expected message names.
        QTest::newRow("place with eleven areas") << TMutation([=](TCatalogue& C) {
            place(C).Parents.assign(11, "Москва — район Арбат");
        }) << "Place 'Парк на границе' lists more than 10 areas";
        QTest::newRow("place in unknown area")
            << TMutation([=](TCatalogue& C) { place(C).Parents.push_back("Нигде"); })
            << "Place 'Парк на границе' lists the unknown area 'Нигде'";
        QTest::newRow("place in a root")
            << TMutation([=](TCatalogue& C) { place(C).Parents.push_back("Москва"); })
            << "Place 'Парк на границе' lists the root 'Москва'";
        QTest::newRow("place in one area twice") << TMutation([=](TCatalogue& C) {
            place(C).Parents.push_back(place(C).Parents.front());
        }) << "Place 'Парк на границе' lists 'Москва — район Арбат' twice";
        QTest::newRow("places out of order")
            << TMutation([](TCatalogue& C) { std::swap(C.Places[0], C.Places[1]); })
            << "Place 'Ёлки' is out of code-point order";
        QTest::newRow("entry without polygon")
            << TMutation([](TCatalogue& C) { C.Areas[2].Polygons.clear(); })
            << "'Москва — Северный административный округ' has no polygon";
        QTest::newRow("polygon without rings")
            << TMutation([=](TCatalogue& C) { place(C).Polygons[0].clear(); })
            << "'Парк на границе' has a polygon without rings";
        // Moving only the last point breaks the rule that a ring's last point repeats its first.
        QTest::newRow("open ring")
            << TMutation([=](TCatalogue& C) { place(C).Polygons[0][0].back().Latitude += 1; })
            << "'Парк на границе' has a ring that is not closed";
        // Erasing from the second point up to the last two points leaves three of the five points.
        QTest::newRow("three-point ring") << TMutation([=](TCatalogue& C) {
            TGridRing& ring = place(C).Polygons[0][0];
            ring.erase(ring.begin() + 1, ring.end() - 2);
        }) << "'Парк на границе' has a ring of fewer than 4 points";
        // 910000000 on the grid is 91 degrees, beyond the latitude range.
        QTest::newRow("latitude out of range")
            << TMutation([=](TCatalogue& C) { place(C).Polygons[0][0][1].Latitude = 910000000; })
            << "'Парк на границе' has a point outside the longitude and latitude ranges";
        // Swapping two consecutive corners of a rectangle ring makes its edges cross.
        QTest::newRow("self-intersecting ring") << TMutation([=](TCatalogue& C) {
            TGridRing& ring = place(C).Polygons[0][0];
            std::swap(ring[1], ring[2]);
        }) << "'Парк на границе' has an invalid polygon: Self-intersection";
    }
    void BrokenInvariantsAreRefused() {
        QFETCH(TMutation, mutation);
        QFETCH(QString, message);
        TCatalogue catalogue = Build();
        // The untouched catalogue must pass first, so that the throw below can only come from the
        // mutation.
        CheckCatalogue(catalogue);
        mutation(catalogue);
        try {
            CheckCatalogue(catalogue);
            QFAIL("the broken catalogue passed");
        } catch (const TError& error) {
            // Only a prefix of the message is compared; the actual message is printed if the check
            // fails.
            QVERIFY2(error.Message().startsWith(message), qPrintable(error.Message()));
        }
    }

    void InconsistentSourcesAreRefused() {
        TCatalogueSources sources = Fixture();
        // A district naming an okrug that no source holds must make the build throw.
        sources.Districts[0].ParentOwnName = "Несуществующий административный округ";
        QVERIFY_THROWS_EXCEPTION(TError, Build(sources));
        sources = Fixture();
        // A ring whose three points cover only two distinct corners must also make the build
        // throw.
        sources.RegionUnits[0].Candidates[0].Polygons = {
            {{{36.0, 54.0}, {37.0, 54.0}, {36.0, 54.0}}}};
        QVERIFY_THROWS_EXCEPTION(TError, Build(sources));
    }

    // Latin letters are marked \u here, so the table shows what a reader cannot see.
    void LatinLookAlikes_data() {
        QTest::addColumn<QString>("Name");
        QTest::addColumn<QString>("Replaced");
        // Words are mended one at a time, and a word is mended only when each of its Latin letters
        // has a Cyrillic look-alike.
        QTest::newRow("small c in a Cyrillic word")
            << QStringLiteral("Гольянов\u0063кий парк") << QStringLiteral("Гольяновский парк");
        QTest::newRow("every small look-alike")
            << QStringLiteral("\u0061\u0063\u0065\u006F\u0070\u0078\u0079ж")
            << QStringLiteral("асеорхуж");
        QTest::newRow("every capital look-alike")
            << QStringLiteral("Ж\u0041\u0042\u0043\u0045\u0048\u004B\u004D\u004F\u0050\u0054"
                              "\u0058\u0059")
            << QStringLiteral("ЖАВСЕНКМОРТХУ");
        QTest::newRow("each word on its own, hyphen and quotes between")
            << QStringLiteral("Лосиный-\u004Fстров «\u0043квер»")
            << QStringLiteral("Лосиный-Остров «Сквер»");
        // Ё counts as Cyrillic, and a combining breve does not end a word, so "Моиса" with Latin c
        // and a is mended around it.
        QTest::newRow("ё, and a combining breve inside a word")
            << QStringLiteral("Ёлк\u0061, Мои\u0306\u0063\u0061")
            << QStringLiteral("Ёлка, Мои\u0306са");
        QTest::newRow("pure Latin words stay") << QStringLiteral("Парк Coca-Cola, сад Ocean")
                                               << QStringLiteral("Парк Coca-Cola, сад Ocean");
        // Latin S and k have no look-alike in this table, so both of these words stay as given,
        // including their Latin a.
        QTest::newRow("a Latin letter without a look-alike keeps the word")
            << QStringLiteral("\u0053окольники и П\u0061р\u006B")
            << QStringLiteral("\u0053окольники и П\u0061р\u006B");
        // A digit ends a word, so the lone Latin a after 2 forms a word of Latin letters only and
        // stays.
        QTest::newRow("digits part words")
            << QStringLiteral("Пруд 2\u0061") << QStringLiteral("Пруд 2\u0061");
        QTest::newRow("a Cyrillic name stays") << QStringLiteral("Москва — Тверской район")
                                               << QStringLiteral("Москва — Тверской район");
        QTest::newRow("empty") << QString() << QString();
    }
    void LatinLookAlikes() {
        QFETCH(QString, Name);
        QFETCH(QString, Replaced);
        QCOMPARE(QString::fromStdString(LatinLookAlikesReplaced(Name.toStdString())), Replaced);
    }

    // Areas and places are named, ordered, matched as duplicates and counted by their mended
    // names; a district still finds its okrug by the name the source gave both.
    void MendedNamesReachTheCatalogue() {
        TCatalogueSources sources = Fixture();
        // The okrug's own name and the district's reference to it carry the same Latin C and e, so
        // the district still finds its okrug before the names are mended.
        const std::string latinOkrug = "\u0043\u0065верный административный округ";
        sources.Okrugs[1].OwnName = latinOkrug;
        sources.Districts[2].ParentOwnName = latinOkrug;
        sources.Places.push_back(
            Place("Гольянов\u0063кий парк", {Rectangle(37.05, 55.65, 37.1, 55.7)}));
        // The second garden has the clean spelling, from source 1 at five decimals. Only after
        // mending do the two gardens match as duplicates.
        sources.Places.push_back(
            Place("Гольяновский парк", {Rectangle(37.05001, 55.65001, 37.1, 55.7)}, 1, 5));
        TBuildReport report;
        const TCatalogue catalogue = BuildCatalogue(sources, report);

        QCOMPARE(QString::fromStdString(catalogue.Areas[2].Name),
                 QStringLiteral("Москва — Северный административный округ"));
        QCOMPARE(QString::fromStdString(AreaNamed(catalogue, "Москва — район Сокол").Parent),
                 QStringLiteral("Москва — Северный административный округ"));
        QStringList names;
        for (const TCataloguePlace& place : catalogue.Places)
            names << QString::fromStdString(place.Name);
        QCOMPARE(names,
                 QStringList({"Ёлки", "Гольяновский парк", "Заказник", "Парк Дружбы", "Парк Дружбы",
                              "Парк на границе", "Пруд-бабочка", "Сад «Эрмитаж»", "Сквер у края"}));
        // The kept garden is the seven-decimal source 0 entry, now under its mended name.
        QVERIFY(SameRing(catalogue.Places[1].Polygons.at(0).at(0),
                         GridRectangle(37.05, 55.65, 37.1, 55.7)));
        // The report both counts the mended names and states the count as a text line.
        QCOMPARE(report.MendedNames, std::size_t(2));
        QVERIFY(std::find(report.Lines.begin(), report.Lines.end(),
                          "names with Latin look-alikes replaced: 2") != report.Lines.end());
    }
};

// Supplies main without a GUI application. The Q_OBJECT class is defined in this .cpp, so the
// generated moc file has to be included after it.
QTEST_GUILESS_MAIN(TCatalogueBuilderTest)
#include "CatalogueBuilderTest.moc"
