// Merging a user's observed species into the exclusions: the names of a keen naturalist's
// whole life list into an exclusions list that already holds many of them.
#include "SpeciesListCommands.h"

#include <QCoreApplication>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

namespace {

/// State.range(0) imported names, a third of them already excluded in other letter case, into
/// a list of 2,000 exclusions.
void BM_AddExclusions(benchmark::State& State) {
    const auto imported = int(State.range(0));
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    TExcludedSpecies excluded(russian);
    for (int i = 0; i < 2000; ++i)
        excluded.Add(QStringLiteral("вид номер %1").arg(i * 3));
    QStringList names;
    for (int i = 0; i < imported; ++i)
        names.append(i % 2 == 0 ? QStringLiteral("Вид номер %1").arg(i)
                                : QStringLiteral("Species fictus %1").arg(i));
    for (auto _ : State) {
        TExcludedSpecies merged = excluded;
        benchmark::DoNotOptimize(AddExclusions(merged, names));
    }
}
BENCHMARK(BM_AddExclusions)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QCoreApplication>(argc, argv);
}
