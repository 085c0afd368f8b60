// The catalogue builder on the geodata folder: reading the GeoJSON sources, building the
// catalogue (repair, rounding, the region's holes, duplicates, place parents, checks) and
// writing the document; and the three together, as the command-line tool runs them.
#include "CatalogueBuilder.h"
#include "CatalogueWriter.h"
#include "GeodataSources.h"

#include <QDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const QString GeodataFolder = QStringLiteral(QUORVALE_SHARED_DIR "/geodata");

void ReadSources(benchmark::State& State) {
    for (auto _ : State)
        benchmark::DoNotOptimize(ReadGeodataSources(GeodataFolder));
}
BENCHMARK(ReadSources)->Unit(benchmark::kMillisecond);

void Build(benchmark::State& State) {
    const TCatalogueSources sources = ReadGeodataSources(GeodataFolder);
    for (auto _ : State) {
        TBuildReport report;
        benchmark::DoNotOptimize(BuildCatalogue(sources, report));
    }
}
BENCHMARK(Build)->Unit(benchmark::kMillisecond)->Iterations(5);

void Write(benchmark::State& State) {
    TBuildReport report;
    const TCatalogue catalogue = BuildCatalogue(ReadGeodataSources(GeodataFolder), report);
    std::size_t bytes = 0;
    for (auto _ : State) {
        const std::string document = WriteCatalogue(catalogue);
        bytes = document.size();
        benchmark::DoNotOptimize(document.data());
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * bytes));
}
BENCHMARK(Write)->Unit(benchmark::kMillisecond);

void WholeTool(benchmark::State& State) {
    for (auto _ : State) {
        TBuildReport report;
        benchmark::DoNotOptimize(
            WriteCatalogue(BuildCatalogue(ReadGeodataSources(GeodataFolder), report)));
    }
}
BENCHMARK(WholeTool)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (!QDir(GeodataFolder).exists()) {
        std::fprintf(stderr, "The geodata folder %s is missing.\n", qPrintable(GeodataFolder));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
