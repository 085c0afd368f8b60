// The indexed Contains against the scan of every edge: on the shipped catalogue at the points
// where a latitude index could go wrong, and ring by ring on rings made to strain one.
#include "AdministrativeAreas.h"
#include "RingIndex.h"
#include "ScanReference.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// X is longitude and Y is latitude, as AddBoundaryPoints fills them.
struct TProbe {
    double X;
    double Y;
};

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();
// The distances that straddle the boundary tolerance (1e-12 square degrees) on a map.
constexpr double Offsets[] = {1e-13, 1e-12, 1e-9};

// Adds four points, each Distance away along one axis.
void AddAround(std::vector<TProbe>& Probes, double X, double Y, double Distance) {
    Probes.insert(Probes.end(),
                  {{X + Distance, Y}, {X - Distance, Y}, {X, Y + Distance}, {X, Y - Distance}});
}

/// Every VertexStep-th vertex of every ring, with its edge's midpoint and the edge itself where
/// it is horizontal; each also one ulp and each of Offsets away, plus Scaled times each
/// distance in Scales.
void AddBoundaryPoints(std::vector<TProbe>& Probes, const TBoundaryPolygons& Polygons,
                       std::size_t VertexStep, std::initializer_list<double> Scales = {}) {
    for (const TBoundaryPolygon& polygon : Polygons) {
        for (const TBoundaryRing& ring : polygon) {
            for (std::size_t i = 0; i < ring.size(); i += VertexStep) {
                // For the first vertex the previous one wraps to the last, so an open ring's
                // closing edge is probed too.
                const TBoundaryPoint& prev = ring[i > 0 ? i - 1 : ring.size() - 1];
                const TBoundaryPoint& cur = ring[i];
                const double x = cur.Longitude;
                const double y = cur.Latitude;
                Probes.push_back({x, y});
                // The four one-ulp neighbours land just off a vertex, where rounding decides the
                // answer.
                Probes.insert(Probes.end(), {{std::nextafter(x, Infinity), y},
                                             {std::nextafter(x, -Infinity), y},
                                             {x, std::nextafter(y, Infinity)},
                                             {x, std::nextafter(y, -Infinity)}});
                for (const double distance : Offsets)
                    AddAround(Probes, x, y, distance);
                for (const double scale : Scales)
                    AddAround(Probes, x, y, scale);

                const double dx = cur.Longitude - prev.Longitude;
                const double dy = cur.Latitude - prev.Latitude;
                const double length = std::hypot(dx, dy);
                // The negated test also skips edges whose length is NaN, not only zero-length ones
                // such as a closed ring's repeated end point.
                if (!(length > 0))
                    continue;
                const double mx = prev.Longitude + dx / 2;
                const double my = prev.Latitude + dy / 2;
                Probes.insert(Probes.end(), {{mx, my},
                                             {mx, std::nextafter(my, Infinity)},
                                             {mx, std::nextafter(my, -Infinity)}});
                // (-dy, dx) / length is the unit normal. For example, the edge (0,0) to (10,0)
                // gives the points (5, ±distance) on either side of its midpoint.
                for (const double distance : Offsets)
                    Probes.insert(Probes.end(),
                                  {{mx - distance * dy / length, my + distance * dx / length},
                                   {mx + distance * dy / length, my - distance * dx / length}});
                // For a horizontal edge, adds two points on the edge and one a quarter of its
                // length beyond each end. The edge (0,5) to (10,5) gives x = 2.5, 7.5, 12.5 and
                // -2.5 at y = 5.
                if (dy == 0)
                    Probes.insert(Probes.end(), {{prev.Longitude + dx / 4, y},
                                                 {prev.Longitude + dx * 3 / 4, y},
                                                 {x + dx / 4, y},
                                                 {prev.Longitude - dx / 4, y}});
            }
        }
    }
}

// Starts inverted at infinities, so the first point sets every side.
struct TBox {
    double West = Infinity;
    double South = Infinity;
    double East = -Infinity;
    double North = -Infinity;
};

// The box is taken by value and returned, so a caller can grow one box over many rings.
TBox BoxOf(const TBoundaryRing& Ring, TBox Box = {}) {
    for (const TBoundaryPoint& point : Ring) {
        Box.West = std::min(Box.West, point.Longitude);
        Box.South = std::min(Box.South, point.Latitude);
        Box.East = std::max(Box.East, point.Longitude);
        Box.North = std::max(Box.North, point.Latitude);
    }
    return Box;
}

// generateDouble lies in [0, 1), so points fall uniformly inside the box.
void AddRandom(std::vector<TProbe>& Probes, const TBox& Box, int Count, QRandomGenerator& Random) {
    for (int i = 0; i < Count; ++i)
        Probes.push_back({Box.West + Random.generateDouble() * (Box.East - Box.West),
                          Box.South + Random.generateDouble() * (Box.North - Box.South)});
}

/// Up to Count random points inside each hole.
void AddInHoles(std::vector<TProbe>& Probes, const TBoundaryPolygons& Polygons, int Count,
                QRandomGenerator& Random) {
    for (const TBoundaryPolygon& polygon : Polygons) {
        // The rings after the first in each polygon are taken as holes.
        for (std::size_t hole = 1; hole < polygon.size(); ++hole) {
            const TBox box = BoxOf(polygon[hole]);
            int found = 0;
            // Attempts are capped at 20 × Count, so a hole with little area inside its box yields
            // fewer probes instead of looping forever.
            for (int attempt = 0; attempt < 20 * Count && found < Count; ++attempt) {
                const TProbe probe{box.West + Random.generateDouble() * (box.East - box.West),
                                   box.South + Random.generateDouble() * (box.North - box.South)};
                if (PointInRing(polygon[hole], probe.X, probe.Y)) {
                    Probes.push_back(probe);
                    ++found;
                }
            }
        }
    }
}

// It is only called on a disagreement, so the scan's answer is the negation of the index's.
QString Describe(const char* What, const TProbe& Probe, bool Indexed) {
    return QString::asprintf("%s at (%.17g, %.17g): the index says %d, the scan %d", What, Probe.X,
                             Probe.Y, int(Indexed), int(!Indexed));
}

const TAdministrativeAreaList& Catalogue() {
    // A function-local static loads the catalogue once and shares it among the data function and
    // every row.
    static const TAdministrativeAreaList areas = LoadAdministrativeAreas();
    return areas;
}

} // namespace

// Lets QTest carry TBoundaryRing in a data column.
Q_DECLARE_METATYPE(TBoundaryRing)

class TContainsIndexTest : public QObject {
    Q_OBJECT

private slots:
    void CatalogueTerritories_data();
    void CatalogueTerritories();
    void RingIndexMatchesScan_data();
    void RingIndexMatchesScan();
};

void TContainsIndexTest::CatalogueTerritories_data() {
    QTest::addColumn<int>("index"); // in the catalogue; -1 for the merged territory
    QTest::addColumn<int>("vertexStep");
    QTest::addColumn<int>("randomCount");
    // The merged territory is probed at every vertex with 150,000 random points.
    QTest::newRow("merged") << -1 << 1 << 150'000;
    int areaCount = 0;
    int placeCount = 0;
    // Roots get every fourth vertex and 20,000 random points. Of the other entries, every tenth
    // area and every twenty-fifth place get every vertex and 2,000 points. The " #" index in each
    // row name keeps names distinct where territory names repeat.
    for (std::size_t i = 0; i < Catalogue().size(); ++i) {
        const TAdministrativeArea& area = *Catalogue()[i];
        const QByteArray name = area.Name().toUtf8() + " #" + QByteArray::number(int(i));
        if (area.ParentName().isEmpty() && area.PlaceParents().isEmpty())
            QTest::newRow("root " + name) << int(i) << 4 << 20'000;
        else if (area.PlaceParents().isEmpty() ? areaCount++ % 10 == 0 : placeCount++ % 25 == 0)
            QTest::newRow(name.constData()) << int(i) << 1 << 2'000;
    }
}

void TContainsIndexTest::CatalogueTerritories() {
    QFETCH(int, index);
    QFETCH(int, vertexStep);
    QFETCH(int, randomCount);
    // merged owns the combined territory and must outlive the area reference taken from it.
    std::unique_ptr<TAdministrativeArea> merged;
    if (index < 0)
        merged = TAdministrativeArea::CombineRegions(Catalogue());
    const TAdministrativeArea& area = merged ? *merged : *Catalogue()[std::size_t(index)];
    const TScanReference reference(area);

    // The seed differs per row; the merged row's index is -1.
    QRandomGenerator random(20261217 + index);
    std::vector<TProbe> probes;
    TBox box;
    for (const TBoundaryPolygon& polygon : reference.Polygons())
        for (const TBoundaryRing& ring : polygon)
            box = BoxOf(ring, box);
    AddRandom(probes, box, randomCount, random);
    AddBoundaryPoints(probes, reference.Polygons(), std::size_t(vertexStep));
    AddInHoles(probes, reference.Polygons(), 50, random);

    std::size_t contained = 0;
    for (const TProbe& probe : probes) {
        const bool indexed = area.Contains(probe.X, probe.Y);
        // Compares against the run-skipping scan on every probe; the plain scan is checked only on
        // a sample below.
        if (indexed != reference.ContainsSkippingRuns(probe.X, probe.Y))
            QFAIL(qPrintable(Describe("Contains", probe, indexed)));
        contained += indexed;
    }
    // Without points on both sides, an answer that never changed could match the scan.
    QVERIFY2(contained > 0 && contained < probes.size(), "the points must fall on both sides");
    // The reference's shortcut against the plain scan, on a sample.
    for (std::size_t i = 0; i < probes.size(); i += 97) {
        const TProbe& probe = probes[i];
        QCOMPARE(reference.ContainsSkippingRuns(probe.X, probe.Y),
                 reference.Contains(probe.X, probe.Y));
    }
}

void TContainsIndexTest::RingIndexMatchesScan_data() {
    QTest::addColumn<TBoundaryRing>("ring");
    const auto scaled = [](const TBoundaryRing& Ring, double Scale) {
        TBoundaryRing result;
        for (const TBoundaryPoint& point : Ring)
            result.push_back({point.Longitude * Scale, point.Latitude * Scale});
        return result;
    };
    // A closed square whose last point repeats the first.
    const TBoundaryRing square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    QTest::newRow("square") << square;
    // Near zero the boundary test's products underflow: points just beyond the ring's latitudes
    // count as on its boundary, and the index must still see those edges.
    QTest::newRow("tiny square") << scaled(square, 1e-170);
    QTest::newRow("subnormal square") << scaled(square, 1e-320);
    QTest::newRow("huge square") << scaled(square, 1e300);
    // The latitudes differ by 3.4e308, beyond the largest double, so the span overflows to
    // infinity.
    QTest::newRow("latitude span overflows")
        << TBoundaryRing{{0, -1.7e308}, {1, 1.7e308}, {2, -1.7e308}};
    // An open ring whose last point differs from the first, with repeats that make zero-length
    // edges.
    QTest::newRow("repeated points, open")
        << TBoundaryRing{{0, 0}, {0, 0}, {10, 0}, {10, 10}, {10, 10}, {10, 10}, {0, 10}};
    QTest::newRow("one point") << TBoundaryRing{{3, 4}};
    QTest::newRow("there and back") << TBoundaryRing{{3, 4}, {5, 7}};
    QTest::newRow("infinite latitude") << TBoundaryRing{{0, 0}, {10, Infinity}, {20, 0}};
    QTest::newRow("NaN latitude") << TBoundaryRing{{0, 0}, {10, Nan}, {20, 5}, {20, 0}};
    QTest::newRow("NaN longitude") << TBoundaryRing{{0, 0}, {Nan, 10}, {20, 5}, {20, 0}};

    // Long spikes, each edge spanning much of the ring's latitude: fewer bands.
    TBoundaryRing star;
    // 401 points; i % 400 makes the last one equal the first, and the radius alternates between 1
    // and 0.01.
    for (int i = 0; i <= 400; ++i) {
        const double angle = 2 * M_PI * (i % 400) / 400;
        const double radius = i % 2 ? 1.0 : 0.01;
        star.push_back({37 + radius * std::cos(angle), 55 + radius * std::sin(angle)});
    }
    QTest::newRow("star") << star;
    // Many horizontal edges at two latitudes.
    TBoundaryRing comb = {{0, 0}};
    // Each step adds a horizontal edge at height 5 or 6, joined to the next by a vertical step.
    for (int i = 0; i <= 50; ++i) {
        const double top = i % 2 ? 6 : 5;
        comb.insert(comb.end(), {{double(i), top}, {double(i) + 1, top}});
    }
    comb.insert(comb.end(), {{51, 0}, {0, 0}});
    QTest::newRow("comb") << comb;
    // A wiggly boundary with seven decimals, as the catalogue's.
    TBoundaryRing wiggly;
    QRandomGenerator random(7);
    // The radius runs from 0.5 to 0.6, and the coordinates are rounded to 1e-7 before the ring is
    // closed by repeating the first point.
    for (int i = 0; i < 1000; ++i) {
        const double angle = 2 * M_PI * i / 1000;
        const double radius = 0.5 + 0.1 * random.generateDouble();
        wiggly.push_back({std::round((37 + radius * std::cos(angle)) * 1e7) / 1e7,
                          std::round((55 + radius * std::sin(angle)) * 1e7) / 1e7});
    }
    wiggly.push_back(wiggly.front());
    QTest::newRow("wiggly") << wiggly;
}

void TContainsIndexTest::RingIndexMatchesScan() {
    QFETCH(TBoundaryRing, ring);
    // The index is built once, and each query passes the same ring again.
    const TRingIndex index(ring);
    std::vector<TProbe> probes;
    TBox box = BoxOf(ring);
    const double width = box.East - box.West;
    const double height = box.North - box.South;
    // The probe distances scale with the ring's size; height / 2 reaches well inside and well
    // outside.
    AddBoundaryPoints(probes, {{ring}}, 1,
                      {width * 1e-9, width * 1e-3, height * 1e-9, height * 1e-3, height / 2});
    // A ring with an infinite or NaN extent would make the grid non-finite, so the grid uses a
    // fixed box instead.
    if (!std::isfinite(width) || !std::isfinite(height))
        box = {-10, -10, 10, 10};
    // A grid through the box and beyond, exactly on its edges among others.
    for (int i = -20; i <= 60; ++i)
        for (int k = -20; k <= 60; ++k)
            probes.push_back({box.West + (box.East - box.West) * i / 40,
                              box.South + (box.North - box.South) * k / 40});
    // Every pairing of NaN, the infinities and zero as coordinates.
    for (const double x : {Nan, Infinity, -Infinity, 0.0})
        for (const double y : {Nan, Infinity, -Infinity, 0.0})
            probes.push_back({x, y});

    for (const TProbe& probe : probes) {
        const bool indexed = index.PointInRing(ring, probe.X, probe.Y);
        // The plain PointInRing scan is the reference, and the first mismatch fails the row.
        if (indexed != PointInRing(ring, probe.X, probe.Y))
            QFAIL(qPrintable(Describe("PointInRing", probe, indexed)));
    }
}

QTEST_GUILESS_MAIN(TContainsIndexTest)
#include "ContainsIndexTest.moc"
