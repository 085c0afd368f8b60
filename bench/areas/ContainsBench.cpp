// Contains through the latitude-band index against the scan of every edge, in one run: the
// index's build, its memory over the whole catalogue, and the time of one call inside and
// outside the merged search territory.
#include "AdministrativeAreas.h"
#include "ScanReference.h"

#include <QFile>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

const TAdministrativeAreaList& Catalogue() {
    static const TAdministrativeAreaList areas = LoadAdministrativeAreas();
    return areas;
}

/// A point that passes Area's box test (its first vertex), so that Contains builds the index.
TBoundaryPoint FirstVertex(const TAdministrativeArea& Area) {
    const TBoundaryPolygons polygons = PolygonsOf(Area);
    return polygons.empty() || polygons.front().empty() || polygons.front().front().empty()
               ? TBoundaryPoint{}
               : polygons.front().front().front();
}

/// The first Contains on a fresh merged territory (33,867 points), which builds its index.
void BM_BuildIndexMerged(benchmark::State& State) {
    const TBoundaryPoint vertex = FirstVertex(*TAdministrativeArea::CombineRegions(Catalogue()));
    double indexBytes = 0;
    for (auto _ : State) {
        State.PauseTiming();
        auto merged = TAdministrativeArea::CombineRegions(Catalogue());
        const std::size_t before = mallinfo2().uordblks;
        State.ResumeTiming();
        benchmark::DoNotOptimize(merged->Contains(vertex.Longitude, vertex.Latitude));
        State.PauseTiming();
        indexBytes = double(mallinfo2().uordblks - before);
        merged.reset();
        State.ResumeTiming();
    }
    State.counters["index_MB"] = indexBytes / 1e6;
}
BENCHMARK(BM_BuildIndexMerged)->Unit(benchmark::kMillisecond);

/// The first Contains on every territory of the catalogue, and the heap the indexes take.
void BM_BuildIndexCatalogue(benchmark::State& State) {
    const QByteArray text = [] {
        QFile resource(QStringLiteral(":/ADMINISTRATIVE_AREAS"));
        return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
    }();
    std::vector<TBoundaryPoint> vertices;
    for (const auto& area : Catalogue())
        vertices.push_back(FirstVertex(*area));
    double indexBytes = 0;
    for (auto _ : State) {
        State.PauseTiming();
        TAdministrativeAreaList areas = ParseAdministrativeAreas(text);
        const std::size_t before = mallinfo2().uordblks;
        State.ResumeTiming();
        for (std::size_t i = 0; i < areas.size(); ++i)
            benchmark::DoNotOptimize(
                areas[i]->Contains(vertices[i].Longitude, vertices[i].Latitude));
        State.PauseTiming();
        indexBytes = double(mallinfo2().uordblks - before);
        areas.clear();
        State.ResumeTiming();
    }
    State.counters["territories"] = double(Catalogue().size());
    State.counters["index_MB"] = indexBytes / 1e6;
}
BENCHMARK(BM_BuildIndexCatalogue)->Unit(benchmark::kMillisecond);

/// 1,024 points of the merged territory's box for which the scan answers Inside.
std::vector<TBoundaryPoint> SamplePoints(const TScanReference& Reference, bool Inside) {
    double west = 180, south = 90, east = -180, north = -90;
    for (const TBoundaryPolygon& polygon : Reference.Polygons())
        for (const TBoundaryPoint& point : polygon.front()) {
            west = std::min(west, point.Longitude);
            south = std::min(south, point.Latitude);
            east = std::max(east, point.Longitude);
            north = std::max(north, point.Latitude);
        }
    QRandomGenerator random(12);
    std::vector<TBoundaryPoint> points;
    while (points.size() < 1024) {
        const TBoundaryPoint point{west + random.generateDouble() * (east - west),
                                   south + random.generateDouble() * (north - south)};
        if (Reference.Contains(point.Longitude, point.Latitude) == Inside)
            points.push_back(point);
    }
    return points;
}

/// One Contains on the merged territory; range(0): 1 for points inside, 0 outside (both
/// within the box); range(1): 1 through the index, 0 by the scan of every edge.
void BM_ContainsMerged(benchmark::State& State) {
    const auto merged = TAdministrativeArea::CombineRegions(Catalogue());
    const TScanReference reference(*merged);
    const std::vector<TBoundaryPoint> points = SamplePoints(reference, State.range(0) != 0);
    const bool indexed = State.range(1) != 0;
    merged->Contains(points[0].Longitude, points[0].Latitude);
    std::size_t i = 0;
    for (auto _ : State) {
        const TBoundaryPoint& point = points[i++ % points.size()];
        benchmark::DoNotOptimize(indexed ? merged->Contains(point.Longitude, point.Latitude)
                                         : reference.Contains(point.Longitude, point.Latitude));
    }
    State.SetLabel(std::string(State.range(0) ? "inside" : "outside") +
                   (indexed ? ", index" : ", scan"));
}
BENCHMARK(BM_ContainsMerged)->ArgsProduct({{1, 0}, {0, 1}})->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
