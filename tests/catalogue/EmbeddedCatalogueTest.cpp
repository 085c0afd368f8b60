/*
 * Checks the catalogue embedded as a Qt resource by reading its raw JSON next to what
 * LoadAdministrativeAreas returns. The raw document has "areas", "places" and "parents" members.
 * The loader's list is expected to hold the areas first, in document order, then the places.
 * Further tests cover the merged search territory built by CombineRegions, point containment for a
 * few well-known coordinates, names that mix Cyrillic and Latin letters within one word, and
 * Zelenograd lying in a hole of the region's polygon.
 */
#include "AdministrativeAreas.h"
#include "Errors.h"
#include "Json.h"

#include <QFile>
#include <QTest>

#include <cmath>

namespace {

/// The embedded document's bytes, read past the loader.
QByteArray EmbeddedDocument() {
    // Reading the resource directly, rather than through the loader, lets the tests compare the
    // loader's output with the raw document.
    QFile resource(QStringLiteral(":/ADMINISTRATIVE_AREAS"));
    if (!resource.open(QIODevice::ReadOnly))
        throw TError(QStringLiteral("no embedded catalogue"));
    return resource.readAll();
}

// Linear search by exact name that returns the first match. It throws TError when no area matches,
// so a test fails with a message instead of using a null reference.
const TAdministrativeArea& Territory(const TAdministrativeAreaList& List, const QString& Name) {
    for (const auto& area : List)
        if (area->Name() == Name)
            return *area;
    throw TError(QStringLiteral("no territory %1").arg(Name));
}

/// The box of the two roots' points, as BoundsQuery writes it.
QString RootBox(const TJsonValue& Areas) {
    // The box starts inverted (west 180, east -180, south 90, north -90), so the first point sets
    // all four edges.
    double west = 180, south = 90, east = -180, north = -90;
    // Only the first two area entries are read: the city and the region, which the loader test
    // expects at positions 0 and 1. Each entry is [name, polygons]; a polygon is a list of rings
    // and a ring a list of [x, y] points, with x as longitude.
    for (qsizetype a = 0; a < 2; ++a) {
        const TJsonValue polygons = Areas[a][1];
        for (qsizetype p = 0; p < polygons.Size(); ++p)
            for (qsizetype r = 0; r < polygons[p].Size(); ++r)
                for (qsizetype i = 0; i < polygons[p][r].Size(); ++i) {
                    const double x = polygons[p][r][i][0].Number();
                    const double y = polygons[p][r][i][1].Number();
                    west = std::min(west, x);
                    east = std::max(east, x);
                    south = std::min(south, y);
                    north = std::max(north, y);
                }
    }
    // The query gives the south-west corner, then the north-east one, each as latitude then
    // longitude with seven decimals. For example, south 54.2 is written as "swlat=54.2000000".
    return QStringLiteral("swlat=%1&swlng=%2&nelat=%3&nelng=%4")
        .arg(south, 0, 'f', 7)
        .arg(west, 0, 'f', 7)
        .arg(north, 0, 'f', 7)
        .arg(east, 0, 'f', 7);
}

} // namespace

class TEmbeddedCatalogueTest : public QObject {
    Q_OBJECT

private slots:
    void LoaderReturnsTheWholeDocument() {
        const TJsonDocument document = TJsonDocument::Parse(EmbeddedDocument());
        const TJsonValue areas = document.Root().Member("areas");
        const TJsonValue places = document.Root().Member("places");
        const TJsonValue parents = document.Root().Member("parents");
        const TAdministrativeAreaList list = LoadAdministrativeAreas();
        // One loaded entry per area and one per place, with nothing added or dropped.
        QCOMPARE(qsizetype(list.size()), areas.Size() + places.Size());
        QCOMPARE(list[0]->Name(), QStringLiteral("Москва"));
        QCOMPARE(list[1]->Name(), QStringLiteral("Московская область"));
        // Each area takes its parent from the "parents" map, keyed by the area's own name. It gets
        // an empty parent when the map has no such key, and it has no place parents.
        for (qsizetype i = 0; i < areas.Size(); ++i) {
            const TAdministrativeArea& area = *list[std::size_t(i)];
            QCOMPARE(area.Name(), areas[i][0].ToQString());
            QCOMPARE(area.ParentName(), parents.Member(areas[i][0].Text()).IsAbsent()
                                            ? QString()
                                            : parents.Member(areas[i][0].Text()).ToQString());
            QVERIFY(area.PlaceParents().isEmpty());
        }
        // Places follow the areas, so place i sits at index areas.Size() + i. Each has as many
        // place parents as the third element of its entry lists, and no area parent.
        for (qsizetype i = 0; i < places.Size(); ++i) {
            const TAdministrativeArea& place = *list[std::size_t(areas.Size() + i)];
            QCOMPARE(place.Name(), places[i][0].ToQString());
            QCOMPARE(place.PlaceParents().size(), places[i][2].Size());
            QVERIFY(place.ParentName().isEmpty());
        }
        // A real catalogue, not the stand-in: the city's okrugs and districts and the region's
        // units, and places.
        QVERIFY(areas.Size() > 200);
        // The lower bounds show the loader returned a full catalogue rather than a small fixture.
        QVERIFY(places.Size() > 500);
    }

    void SearchTerritoryMergesTheTwoRoots() {
        const TJsonDocument document = TJsonDocument::Parse(EmbeddedDocument());
        const TJsonValue areas = document.Root().Member("areas");
        const TAdministrativeAreaList list = LoadAdministrativeAreas();
        const auto merged = TAdministrativeArea::CombineRegions(list);
        // The merged territory has no name. The WellKnownPoints rows rely on this by using an
        // empty territory to mean the merged one.
        QVERIFY(merged->Name().isEmpty());
        QCOMPARE(merged->BoundsQuery(), RootBox(areas));
        // The city's parts, then the region's polygon.
        const QString coordinates = merged->BoundaryCoordinates();
        const QString expectedCity = Territory(list, "Москва").BoundaryCoordinates();
        const QString expectedRegion = Territory(list, "Московская область").BoundaryCoordinates();
        // The merged coordinates are expected to be the city's string without its last character,
        // a comma, then the region's string without its first character. If each string is a
        // bracketed list, "[a]" and "[b]" give "[a,b]".
        QCOMPARE(coordinates, expectedCity.chopped(1) + "," + expectedRegion.mid(1));
    }

    // Each row gives a territory, a longitude-latitude point and whether that point should be
    // inside. Zelenograd belongs to the city but not to the region. Tula lies outside both roots,
    // and so outside the merged territory too.
    void WellKnownPointsFallWhereTheyShould_data() {
        QTest::addColumn<QString>("territory"); // empty: the merged search territory
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<bool>("inside");
        const double kremlin[] = {37.6176, 55.7520};
        const double zelenograd[] = {37.1940, 55.9870};
        const double sergievPosad[] = {38.1320, 56.3100};
        const double tula[] = {37.6173, 54.1931};
        QTest::newRow("Kremlin, Тверской район")
            << "Москва — Тверской район" << kremlin[0] << kremlin[1] << true;
        QTest::newRow("Kremlin, its okrug")
            << "Москва — Центральный административный округ" << kremlin[0] << kremlin[1] << true;
        QTest::newRow("Kremlin, city") << "Москва" << kremlin[0] << kremlin[1] << true;
        QTest::newRow("Kremlin, region")
            << "Московская область" << kremlin[0] << kremlin[1] << false;
        QTest::newRow("Kremlin, merged") << "" << kremlin[0] << kremlin[1] << true;
        QTest::newRow("Zelenograd, city") << "Москва" << zelenograd[0] << zelenograd[1] << true;
        QTest::newRow("Zelenograd, okrug") << "Москва — Зеленоградский административный округ"
                                           << zelenograd[0] << zelenograd[1] << true;
        QTest::newRow("Zelenograd, region")
            << "Московская область" << zelenograd[0] << zelenograd[1] << false;
        QTest::newRow("Zelenograd, merged") << "" << zelenograd[0] << zelenograd[1] << true;
        QTest::newRow("Sergiev Posad, region")
            << "Московская область" << sergievPosad[0] << sergievPosad[1] << true;
        QTest::newRow("Sergiev Posad, its unit") << "Область — Сергиево-Посадский городской округ"
                                                 << sergievPosad[0] << sergievPosad[1] << true;
        QTest::newRow("Sergiev Posad, city")
            << "Москва" << sergievPosad[0] << sergievPosad[1] << false;
        QTest::newRow("Sergiev Posad, merged") << "" << sergievPosad[0] << sergievPosad[1] << true;
        QTest::newRow("Tula, region") << "Московская область" << tula[0] << tula[1] << false;
        QTest::newRow("Tula, merged") << "" << tula[0] << tula[1] << false;
    }
    void WellKnownPointsFallWhereTheyShould() {
        QFETCH(QString, territory);
        QFETCH(double, longitude);
        QFETCH(double, latitude);
        QFETCH(bool, inside);
        const TAdministrativeAreaList list = LoadAdministrativeAreas();
        // An empty name selects the territory merged by CombineRegions. Any other name goes
        // through Territory, which throws when the name is absent.
        if (territory.isEmpty())
            QCOMPARE(TAdministrativeArea::CombineRegions(list)->Contains(longitude, latitude),
                     inside);
        else
            QCOMPARE(Territory(list, territory).Contains(longitude, latitude), inside);
    }

    // Zelenograd lies inside the region's outline: it is one of the region's holes, not a
    // notch, and the city's own polygon covers it.
    // A Latin letter inside a Cyrillic word (a "c" for a "с") hides the name from a search
    // typed in Cyrillic.
    void NoWordMixesCyrillicAndLatin() {
        // Each name is split into runs of letters. The character that ends a run is skipped by
        // begin = end + 1, so any non-letter (space, dash, quote) separates words. A name is
        // listed once for each mixed word it has.
        const TAdministrativeAreaList list = LoadAdministrativeAreas();
        QStringList mixed;
        for (const auto& area : list) {
            qsizetype begin = 0;
            const QString& name = area->Name();
            while (begin < name.size()) {
                qsizetype end = begin;
                bool cyrillic = false;
                bool latin = false;
                // When begin points at a non-letter, the run is empty, both flags stay false, and
                // begin just moves one place on.
                for (; end < name.size() && name[end].isLetter(); ++end) {
                    cyrillic = cyrillic || name[end].script() == QChar::Script_Cyrillic;
                    latin = latin || name[end].script() == QChar::Script_Latin;
                }
                if (cyrillic && latin)
                    mixed << name;
                begin = end + 1;
            }
        }
        // Comparing with an empty list makes a failure print every offending name.
        QCOMPARE(mixed, QStringList());
    }

    void ZelenogradIsAHoleOfTheRegion() {
        const TJsonDocument document = TJsonDocument::Parse(EmbeddedDocument());
        // The region is the second area entry, and the next line confirms it by name.
        const TJsonValue region = document.Root().Member("areas")[1];
        QCOMPARE(region[0].ToQString(), QStringLiteral("Московская область"));
        bool inOuterRing = false;
        bool inHole = false;
        // In each polygon, ring 0 counts as the outer ring and every later ring as a hole. The
        // point must fall in some outer ring and also in some hole: inside the region's outline,
        // yet cut out of it.
        for (qsizetype p = 0; p < region[1].Size(); ++p)
            for (qsizetype r = 0; r < region[1][p].Size(); ++r) {
                TBoundaryRing ring;
                const TJsonValue points = region[1][p][r];
                for (qsizetype i = 0; i < points.Size(); ++i)
                    ring.push_back({points[i][0].Number(), points[i][1].Number()});
                // These are the same Zelenograd coordinates as in the data rows above.
                const bool in = PointInRing(ring, 37.1940, 55.9870);
                (r == 0 ? inOuterRing : inHole) |= in;
            }
        QVERIFY(inOuterRing);
        QVERIFY(inHole);
    }
};

QTEST_GUILESS_MAIN(TEmbeddedCatalogueTest)
#include "EmbeddedCatalogueTest.moc"
