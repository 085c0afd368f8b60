// The species a user has observed: reading a full page of species counts, and the whole paged
// download from the fake server on 127.0.0.1 without pacing.
#include "FakeINatServer.h"
#include "INatSpeciesCounts.h"
#include "Json.h"

#include <QCoreApplication>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

namespace {

/// A page of 500 results as the service sends them, taxa with and without a Russian name.
QByteArray FullPage() {
    QByteArray page = "{\"total_results\":1200,\"page\":1,\"per_page\":500,\"results\":[";
    for (int i = 0; i < SpeciesCountsPageSize; ++i) {
        if (i > 0)
            page += ',';
        page += "{\"count\":" + QByteArray::number(500 - i) +
                ",\"taxon\":{\"observations_count\":59824,\"taxon_schemes_count\":2,"
                "\"ancestry\":\"48460/1/47120/372739/47158/184884/47208/71130/372852\","
                "\"is_active\":true,\"flag_counts\":{\"unresolved\":0,\"resolved\":2},"
                "\"iconic_taxon_id\":47158,\"rank_level\":10,\"parent_id\":48487,\"name\":"
                "\"Species fictus " +
                QByteArray::number(i) + "\",\"rank\":\"species\",\"extinct\":false,\"id\":" +
                QByteArray::number(700000 + i) +
                ",\"default_photo\":{\"square_url\":\"https://static.inaturalist.org/photos/1/"
                "square.jpg\",\"attribution\":\"(c) someone\",\"flags\":[],\"id\":1,"
                "\"license_code\":null},\"ancestor_ids\":[48460,1,47120,372739,47158,184884],"
                "\"iconic_taxon_name\":\"Insecta\"";
        if (i % 3 != 0)
            page += ",\"preferred_common_name\":\"Вид номер " + QByteArray::number(i) + "\"";
        page += "}}";
    }
    return page + "]}";
}

void BM_ParseSpeciesCountsPage(benchmark::State& State) {
    const QByteArray text = FullPage();
    for (auto _ : State) {
        const TJsonDocument document = TJsonDocument::Parse(text);
        benchmark::DoNotOptimize(ParseSpeciesCountsPage(document.Root()));
    }
    State.SetBytesProcessed(State.iterations() * text.size());
}
BENCHMARK(BM_ParseSpeciesCountsPage)->Unit(benchmark::kMicrosecond);

/// A life list of State.range(0) taxa, in pages of 500, from the fake server without pacing:
/// the client's and the reading's share (the server's own time is reported apart).
void BM_FetchSpeciesCounts(benchmark::State& State) {
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::ManyTaxa(QStringLiteral("ivan"), int(State.range(0))));
    TINatSettings settings = TINatSettings::Default();
    settings.ApiUrl = server.ApiUrl();
    settings.RefillInterval = std::chrono::milliseconds(0);
    const qint64 handlingBefore = server.HandlingNs();
    for (auto _ : State)
        benchmark::DoNotOptimize(FetchSpeciesCounts(
            {QStringLiteral("ivan"), QStringLiteral("Aves"), QString()}, {}, settings));
    State.counters["server_ms_per_call"] = benchmark::Counter(
        double(server.HandlingNs() - handlingBefore) / 1e6 / double(State.iterations()));
}
BENCHMARK(BM_FetchSpeciesCounts)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QCoreApplication>(argc, argv);
}
