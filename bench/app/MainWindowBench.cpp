// Start-up of the main window with the embedded catalogue, and the narrowing of a downloaded
// set to a territory. Runs under the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "UFMain.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

namespace {

/// The window's files in a folder of their own, so no user's settings or exclusions count.
TFiNatEnvironment QuietEnvironment(const QTemporaryDir& Folder) {
    TFiNatEnvironment environment;
    environment.SettingsPath = Folder.filePath(QStringLiteral("Quorvale.ini"));
    environment.ExclusionsPath = Folder.filePath(QStringLiteral("ignore.txt"));
    return environment;
}

/// From the catalogue load to a constructed window (FormCreate included).
void BM_ConstructMainWindow(benchmark::State& State) {
    const QTemporaryDir folder;
    for (auto _ : State) {
        TFiNat window(QuietEnvironment(folder));
        benchmark::DoNotOptimize(&window);
    }
}
BENCHMARK(BM_ConstructMainWindow)->Unit(benchmark::kMillisecond);

/// The same, then shown and painted once.
void BM_ConstructAndShowMainWindow(benchmark::State& State) {
    const QTemporaryDir folder;
    for (auto _ : State) {
        TFiNat window(QuietEnvironment(folder));
        window.show();
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(BM_ConstructAndShowMainWindow)->Unit(benchmark::kMillisecond);

/// Count observations uniformly spread over Area's bounding box, all with public coordinates.
TObservationArray SpreadOver(const TAdministrativeArea& Area, int Count) {
    // The box as the API's query gives it: swlat=…&swlng=…&nelat=…&nelng=…
    const QRegularExpression number(QStringLiteral("(sw|ne)(lat|lng)=([-0-9.]+)"));
    double south = 0, west = 0, north = 0, east = 0;
    for (const auto& match : number.globalMatch(Area.BoundsQuery())) {
        const QString key = match.captured(1) + match.captured(2);
        const double value = match.captured(3).toDouble();
        (key == u"swlat" ? south : key == u"swlng" ? west : key == u"nelat" ? north : east) = value;
    }
    QRandomGenerator random(20250501);
    TObservationArray observations;
    observations.reserve(Count);
    for (int i = 0; i < Count; ++i) {
        TObservation observation;
        observation.TaxonId = i % 500 + 1;
        observation.HasPublicCoordinates = true;
        observation.Longitude = west + random.generateDouble() * (east - west);
        observation.Latitude = south + random.generateDouble() * (north - south);
        observations.append(observation);
    }
    return observations;
}

/// 20,000 observations over the region's box against the search territory (the city and the
/// region merged), as every download is filtered.
void BM_FilterToSearchTerritory(benchmark::State& State) {
    const TAdministrativeAreaList areas = LoadAdministrativeAreas();
    const auto searchArea = TAdministrativeArea::CombineRegions(areas);
    const TObservationArray observations = SpreadOver(*searchArea, 20'000);
    qsizetype kept = 0;
    for (auto _ : State) {
        const TObservationArray result = FilterObservationsToArea(observations, *searchArea);
        kept = result.size();
        benchmark::DoNotOptimize(result.constData());
    }
    State.SetItemsProcessed(State.iterations() * observations.size());
    State.counters["kept"] = double(kept);
}
BENCHMARK(BM_FilterToSearchTerritory)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QApplication>(argc, argv);
}
