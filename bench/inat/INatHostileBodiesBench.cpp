// Downloads against hostile answers, with the client's real limits (64 MiB body cap, as
// received and as decoded): an endless body, a gzip bomb, a body encoded "gzip, gzip", and
// dense JSON bodies just under the cap (a small gzip each) that the JSON view must hold.
// Goal: each stays under 300 MB of peak memory. Peak memory is the process's, so run one
// case per process and read the maximum resident set size, e.g.
//     /usr/bin/time -v bench/inat/INatHostileBodiesBench --benchmark_filter=GzipBomb
// The "Baseline" case (a normal three-page download) shows what the process holds anyway.
// The time per download is reported too: every case must end at the cap, not at a time-out.
#include "Errors.h"
#include "FakeINatServer.h"
#include "INatObservations.h"

#include <QCoreApplication>

#include <zlib.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

namespace {

const QString Bounds = QStringLiteral("swlat=55.1422043&swlng=35.1436073&nelat=56.9611435&"
                                      "nelng=40.2056640");

/// The whole body of a dense reply: Cap bytes at most, as the client accepts.
constexpr qint64 Cap = qint64(64) * 1024 * 1024;

/// The gzip of the runs of pieces given, each piece repeated its count of times, made without
/// holding the body itself, so that the bench's own set-up does not raise the peak it measures.
QByteArray GzipOfRuns(const std::vector<std::pair<QByteArray, qint64>>& Runs) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    QByteArray out;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    const auto feed = [&](const QByteArray& Input, int Flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Input.constData()));
        stream.avail_in = uInt(Input.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, Flush);
            out.append(buffer.constData(), buffer.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0 || stream.avail_in > 0);
    };
    qint64 total = 0;
    for (const auto& [piece, count] : Runs) {
        // About 1 MiB of the piece at a time.
        const qint64 perChunk = std::max<qint64>(1, (qint64(1) << 20) / piece.size());
        const QByteArray chunk = piece.repeated(perChunk);
        for (qint64 left = count; left > 0; left -= perChunk)
            feed(left >= perChunk ? chunk : piece.repeated(left), Z_NO_FLUSH);
        total += piece.size() * count;
    }
    feed(QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    if (total > Cap)
        throw std::logic_error("a dense body must stay within the cap");
    return out;
}

/// A body of Head, then Unit as often as fits under the cap, then Tail.
QByteArray GzipOfDense(const QByteArray& Head, const QByteArray& Unit, const QByteArray& Tail) {
    return GzipOfRuns(
        {{Head, 1}, {Unit, (Cap - Head.size() - Tail.size()) / Unit.size()}, {Tail, 1}});
}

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
    for ([[maybe_unused]] auto _ : State) {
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

/// A dense body as the second page, sent as gzip.
void DenseBody(benchmark::State& State, const QByteArray& Gzip) {
    State.counters["reply_KiB"] = double(Gzip.size()) / 1024;
    DownloadAgainst(State, TFakeReply::Encoded(Gzip, "gzip"));
}

/// [0,0,…]: a value every two bytes.
void DenseZeros(benchmark::State& State) {
    static const QByteArray gzip = GzipOfDense("[", "0,", "0]");
    DenseBody(State, gzip);
}

/// [[],[],…]: an empty container every three bytes.
void DenseEmptyArrays(benchmark::State& State) {
    static const QByteArray gzip = GzipOfDense("[", "[],", "[]]");
    DenseBody(State, gzip);
}

/// [[0,0],[0,0],…]: the densest shape for the view, a container of two values every six bytes.
void DensePairs(benchmark::State& State) {
    static const QByteArray gzip = GzipOfDense("[", "[0,0],", "[0,0]]");
    DenseBody(State, gzip);
}

/// 32 Mi levels of "[" and their "]".
void DeepNesting(benchmark::State& State) {
    static const QByteArray gzip = GzipOfRuns({{"[", Cap / 2}, {"]", Cap / 2}});
    DenseBody(State, gzip);
}

/// {"a":0,"a":0,…}: one name repeated, every member kept.
void DuplicateKeys(benchmark::State& State) {
    static const QByteArray gzip = GzipOfDense("{", R"("a":0,)", R"("a":0})");
    DenseBody(State, gzip);
}

/// ["\n","\n",…]: a string to decode every five bytes.
void EscapedStrings(benchmark::State& State) {
    static const QByteArray gzip = GzipOfDense("[", R"("\n",)", R"("\n"])");
    DenseBody(State, gzip);
}

BENCHMARK(Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(EndlessBody)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(GzipBomb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(DoubleGzipBomb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(DenseZeros)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(DenseEmptyArrays)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(DensePairs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(DeepNesting)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(DuplicateKeys)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(EscapedStrings)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QCoreApplication>(argc, argv);
}
