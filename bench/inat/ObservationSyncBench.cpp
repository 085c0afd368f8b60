// The stored copy and its sync against a stand-in service with 20,000 observations in a week
// (distinct taxa, random UUIDs and positions, so that gzip is not flattered; gzip on the wire
// as the service sends it). Goals:
//   first load of the week: <= 101 requests, <= 3 MB on the wire, <= 75 s at the service's pace;
//   next day's reload with 3,000 new or changed observations: <= 20 requests, < 20 s;
//   reload when nothing changed: 1 request;
//   loading the stored copy of 100,000 observations: < 50 ms, < 10 MB on disk.
//
// Wall time at the service's pace is computed, not slept through: each request waits for its
// token in the program's pacing bucket (30 at once, then one a second, as TINatSettings sets
// it), then takes the stand-in's round trip (150-400 ms, counted at the 275 ms midpoint), its
// bytes at 10 Mbit/s, and the program's own work measured here (the local run's time less the
// fake server's share). Counters: requests, wire_bytes, paced_s (that computation), own_s.
#include "FakeINatServer.h"
#include "ObservationSync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString Bounds = QStringLiteral("swlat=54.2558&swlng=35.1436&nelat=56.9611&nelng=40.2057");
const QString Taxa = QStringLiteral("Aves,Plantae,Insecta,Fungi");
const QDate WeekStart(2024, 7, 1);
constexpr int WeekObservations = 20'000;
constexpr double RoundTripMs = 275.0;
constexpr double WireBitsPerMs = 10'000.0; // 10 Mbit/s

/// A summer week in Moscow and the region, as the service would hold it.
class TStandIn {
public:
    TStandIn() {
        Now = QDateTime(WeekStart.addDays(7), QTime(20, 0), Qt::UTC);
        Server.SetServiceFilters(true);
        Server.SetEncoding(TFakeINatServer::TEncoding::Gzip);
        for (int i = 0; i < WeekObservations; ++i)
            Served.append(NewObservation(1000 + 7 * i, Now.addDays(-1)));
        Publish();
    }

    TFakeObservation NewObservation(int Id, const QDateTime& Updated) {
        static const char* const Groups[] = {"Aves", "Plantae", "Insecta", "Fungi"};
        TFakeObservation observation;
        observation.Id = Id;
        const int taxon = int(Random.bounded(1500));
        observation.TaxonId = 40000 + taxon * 13;
        observation.ScientificName = QStringLiteral("Genus%1 species%2").arg(taxon / 7).arg(taxon);
        if (taxon % 4 != 0)
            observation.PreferredCommonName = QStringLiteral("Вид обыкновенный %1").arg(taxon);
        if (taxon % 3 != 0)
            observation.EnglishCommonName = QStringLiteral("Common species %1").arg(taxon);
        observation.IconicTaxon = QString::fromLatin1(Groups[taxon % 4]);
        observation.Obscured = Random.bounded(10) == 0;
        observation.Longitude = 35.2 + Random.generateDouble() * 5.0;
        observation.Latitude = 54.3 + Random.generateDouble() * 2.6;
        observation.ObservedOn = WeekStart.addDays(Random.bounded(7));
        observation.UpdatedAt = Updated.addSecs(-qint64(Random.bounded(86'000)));
        // A real record's UUID is random: it must weigh on gzip as it does on the wire.
        observation.Json = TFakeINatServer::ObservationJson(observation);
        const qsizetype uuid = observation.Json.indexOf("\"uuid\":\"") + 8;
        observation.Json.replace(uuid, 36, QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
        return observation;
    }
    void Publish() {
        Server.SetObservations(Served);
        Server.SetDate(Now);
    }
    /// The next evening: Changed of the observations edited, Added new ones.
    void NextDay(int Changed, int Added) {
        Now = Now.addDays(1);
        for (int i = 0; i < Changed; ++i) {
            TFakeObservation& observation = Served[qsizetype(Random.bounded(Served.size()))];
            const int id = observation.Id;
            observation = NewObservation(id, Now);
            observation.ObservedOn = WeekStart.addDays(1 + Random.bounded(6));
        }
        int nextId = Served.back().Id;
        for (int i = 0; i < Added; ++i)
            Served.append(NewObservation(nextId += 3, Now));
        Publish();
    }
    TINatSettings Settings() const {
        TINatSettings settings = TINatSettings::Default();
        settings.ApiUrl = Server.ApiUrl();
        settings.RefillInterval = std::chrono::milliseconds::zero(); // paced by the model
        return settings;
    }

    QRandomGenerator Random{20260701};
    TFakeINatServer Server;
    QList<TFakeObservation> Served;
    QDateTime Now;
};

/// One sync, timed and counted into State's counters.
void MeasuredSync(benchmark::State& State, TStandIn& StandIn, TObservationSync& Sync,
                  const QDate& StartDate) {
    const qsizetype requests = StandIn.Server.Requests().size();
    const qint64 bytes = StandIn.Server.BytesSent();
    const qint64 serverNs = StandIn.Server.HandlingNs();
    QElapsedTimer clock;
    clock.start();
    const TSyncResult result = Sync.Sync(StartDate, Taxa, Bounds, false, {});
    const double localMs = double(clock.nsecsElapsed()) / 1e6;
    benchmark::DoNotOptimize(result.Observations.size());

    const auto sent = int(StandIn.Server.Requests().size() - requests);
    const qint64 wire = StandIn.Server.BytesSent() - bytes;
    const double ownMs = localMs - double(StandIn.Server.HandlingNs() - serverNs) / 1e6;
    // The service's pace: the program's bucket from full, a round trip and the bytes per
    // request, and the program's own work spread over the requests.
    TTokenBucket bucket(TINatSettings().BurstRequests, TINatSettings().RefillInterval);
    double at = 0.0;
    for (int i = 0; i < sent; ++i) {
        at += double(bucket.Reserve(at).count());
        at += RoundTripMs + double(wire) / sent * 8.0 / WireBitsPerMs + ownMs / sent;
    }
    State.counters["requests"] = sent;
    State.counters["wire_bytes"] = double(wire);
    State.counters["paced_s"] = at / 1000.0;
    State.counters["own_s"] = ownMs / 1000.0;
    State.counters["observations"] = double(result.Observations.size());
}

void BM_FirstLoadOfTheWeek(benchmark::State& State) {
    TStandIn standIn;
    for (auto _ : State) {
        const QTemporaryDir folder;
        TObservationSync sync(folder.path(), standIn.Settings(), [&] { return standIn.Now; });
        MeasuredSync(State, standIn, sync, WeekStart);
    }
}
BENCHMARK(BM_FirstLoadOfTheWeek)->Unit(benchmark::kMillisecond)->Iterations(1);

/// The next day: Changed observations edited and Added new ones.
void NextDayReload(benchmark::State& State, int Changed, int Added) {
    TStandIn standIn;
    for (auto _ : State) {
        State.PauseTiming();
        const QTemporaryDir folder;
        TObservationSync sync(folder.path(), standIn.Settings(), [&] { return standIn.Now; });
        sync.Sync(WeekStart, Taxa, Bounds, false, {});
        standIn.NextDay(Changed, Added);
        State.ResumeTiming();
        // A week back from the next day: a view of the same copy.
        MeasuredSync(State, standIn, sync, WeekStart.addDays(1));
    }
}

void BM_NextDayReload3000Changed(benchmark::State& State) {
    NextDayReload(State, 1500, 1500);
}
BENCHMARK(BM_NextDayReload3000Changed)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReloadNothingChanged(benchmark::State& State) {
    NextDayReload(State, 0, 0);
}
BENCHMARK(BM_ReloadNothingChanged)->Unit(benchmark::kMillisecond)->Iterations(1);

/// Reading the stored copy of 100,000 observations of 2,000 taxa from disk.
void BM_LoadStoredCopy(benchmark::State& State) {
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("copy.qvo"));
    {
        QRandomGenerator random(7);
        TObservationStore store;
        store.Key = QStringLiteral("bench");
        store.Horizon = WeekStart;
        store.Watermark = QDateTime::currentDateTimeUtc();
        store.LastFullSync = store.Watermark;
        store.Signature = {100'000, store.Watermark};
        QList<TIdentifiedObservation> observations;
        for (int i = 0; i < 100'000; ++i) {
            TObservation observation;
            const int taxon = int(random.bounded(2000));
            observation.TaxonId = 50000 + taxon;
            observation.ScientificName =
                QStringLiteral("Genus%1 species%2").arg(taxon / 7).arg(taxon);
            observation.PreferredCommonName = QStringLiteral("Вид обыкновенный %1").arg(taxon);
            observation.EnglishCommonName = QStringLiteral("Common species %1").arg(taxon);
            observation.HasPublicCoordinates = random.bounded(10) != 0;
            observation.Longitude = 35.2 + random.generateDouble() * 5.0;
            observation.Latitude = 54.3 + random.generateDouble() * 2.6;
            observation.ObservedOn = WeekStart.addDays(random.bounded(30));
            observations.append({200'000'000 + 11 * i, observation});
        }
        store.Upsert(std::move(observations));
        store.Save(path);
    }
    for (auto _ : State) {
        std::optional<TObservationStore> loaded =
            TObservationStore::Load(path, QStringLiteral("bench"));
        if (!loaded || loaded->Records.size() != 100'000)
            State.SkipWithError("the copy did not load");
        benchmark::DoNotOptimize(loaded);
    }
    State.counters["file_bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_LoadStoredCopy)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QCoreApplication>(argc, argv);
}
