// Start-up of the main window with the embedded catalogue, and the narrowing of a downloaded
// set to a territory. Runs under the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "ScanReference.h"
#include "UFMain.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

/// The window's files in a folder of their own, so no user's settings or exclusions count.
TFiNatEnvironment QuietEnvironment(const QTemporaryDir& Folder) {
    TFiNatEnvironment environment;
    environment.SettingsPath = Folder.filePath(QStringLiteral("Quorvale.ini"));
    environment.ExclusionsPath = Folder.filePath(QStringLiteral("ignore.txt"));
    environment.CacheFolder = Folder.filePath(QStringLiteral("cache"));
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

/// The territories a download is filtered to: range(0) picks the merged search territory (0), a
/// first-level unit of the city (1), a district (2) or a place (3).
const TAdministrativeArea& FilterTerritory(std::int64_t Kind) {
    static const TAdministrativeAreaList areas = LoadAdministrativeAreas();
    static const auto merged = TAdministrativeArea::CombineRegions(areas);
    if (Kind == 0)
        return *merged;
    const QString name = Kind == 1 ? QStringLiteral("Москва — Западный административный округ")
                         : Kind == 2 ? QStringLiteral("Москва — район Кунцево")
                                     : QStringLiteral("Александровский сад");
    for (const auto& area : areas)
        if (area->Name() == name)
            return *area;
    throw std::runtime_error("territory missing from the catalogue");
}

const char* const FilterTerritoryLabels[] = {"merged", "unit", "district", "place"};

/// range(1) observations over the territory's box against the territory, through
/// FilterObservationsToArea; the territory's index is built before the timing starts.
void BM_FilterToTerritory(benchmark::State& State) {
    const TAdministrativeArea& area = FilterTerritory(State.range(0));
    const TObservationArray observations = SpreadOver(area, int(State.range(1)));
    qsizetype kept = FilterObservationsToArea(observations, area).size();
    for (auto _ : State) {
        const TObservationArray result = FilterObservationsToArea(observations, area);
        kept = result.size();
        benchmark::DoNotOptimize(result.constData());
    }
    State.SetItemsProcessed(State.iterations() * observations.size());
    State.counters["kept"] = double(kept);
    State.SetLabel(FilterTerritoryLabels[State.range(0)]);
}
BENCHMARK(BM_FilterToTerritory)
    ->ArgsProduct({{0, 1, 2, 3}, {1'000, 20'000, 100'000}})
    ->Unit(benchmark::kMillisecond);

/// The same filter with the scan of every edge in place of the index, as before it.
void BM_FilterToTerritoryByScan(benchmark::State& State) {
    const TAdministrativeArea& area = FilterTerritory(State.range(0));
    const TScanReference reference(area);
    const TObservationArray observations = SpreadOver(area, int(State.range(1)));
    qsizetype kept = 0;
    for (auto _ : State) {
        TObservationArray result;
        for (const TObservation& observation : observations)
            if (observation.HasPublicCoordinates &&
                reference.Contains(observation.Longitude, observation.Latitude))
                result.append(observation);
        kept = result.size();
        benchmark::DoNotOptimize(result.constData());
    }
    State.SetItemsProcessed(State.iterations() * observations.size());
    State.counters["kept"] = double(kept);
    State.SetLabel(FilterTerritoryLabels[State.range(0)]);
}
BENCHMARK(BM_FilterToTerritoryByScan)
    ->ArgsProduct({{0, 1, 2, 3}, {1'000, 20'000, 100'000}})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QApplication>(argc, argv);
}
