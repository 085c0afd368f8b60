// Downloads against hostile answers, with the client's real limits (64 MiB body cap, as
// received and as decoded): an endless body, a gzip bomb and a body encoded "gzip, gzip".
// Goal: each stays under 300 MB of peak memory. Peak memory is the process's, so run one
// case per process and read the maximum resident set size, e.g.
//     /usr/bin/time -v bench/inat/INatHostileBodiesBench --benchmark_filter=GzipBomb
// The "Baseline" case (a normal three-page download) shows what the process holds anyway.
// The time per download is reported too: every case must end at the cap, not at a time-out.
#include "Errors.h"
#include "FakeINatServer.h"
#include "INatObservations.h"

#include <QCoreApplication>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

namespace {

const QString Bounds = QStringLiteral("swlat=55.1422043&swlng=35.1436073&nelat=56.9611435&"
                                      "nelng=40.2056640");

/// One download whose second request gets Reply; reports the error it ends with.
void DownloadAgainst(benchmark::State& State, const std::optional<TFakeReply>& Reply) {
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::Observations(120));
    if (Reply)
        server.ScriptFrom(2, *Reply);
    TINatSettings settings = TINatSettings::Default();
    settings.ApiUrl = server.ApiUrl();
    settings.RefillInterval = std::chrono::milliseconds::zero(); // no pacing: measure the work

    QString ending;
    for (auto _ : State) {
        TObservationArray observations;
        try {
            FetchObservations(QDate(2024, 5, 1), QStringLiteral("Aves"), Bounds, observations, {},
                              settings);
            ending = QStringLiteral("complete");
        } catch (const TError& error) {
            ending = error.Message();
        }
    }
    State.SetLabel(ending.section(QStringLiteral(". "), -1).toStdString());
}

void Baseline(benchmark::State& State) {
    DownloadAgainst(State, std::nullopt);
}

void EndlessBody(benchmark::State& State) {
    DownloadAgainst(State, TFakeReply::Of(TFakeReply::TKind::EndlessBody));
}

/// About 1 MiB of gzip that expands to 1 GiB of spaces.
void GzipBomb(benchmark::State& State) {
    static const QByteArray bomb = TFakeINatServer::GzipOfSpaces(qint64(1) << 30);
    State.counters["reply_KiB"] = double(bomb.size()) / 1024;
    DownloadAgainst(State, TFakeReply::Encoded(bomb, "gzip"));
}

/// A bomb of 10 GiB compressed once more: some KiB that expand in two stages.
void DoubleGzipBomb(benchmark::State& State) {
    static const QByteArray bomb =
        TFakeINatServer::Compress(TFakeINatServer::GzipOfSpaces(qint64(10) << 30), 31);
    State.counters["reply_KiB"] = double(bomb.size()) / 1024;
    DownloadAgainst(State, TFakeReply::Encoded(bomb, "gzip, gzip"));
}

BENCHMARK(Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(EndlessBody)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(GzipBomb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(DoubleGzipBomb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QCoreApplication>(argc, argv);
}
