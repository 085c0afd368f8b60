// (a) Decoding one page of 50 observations into records, as the download loop does it:
//     goal under 2 ms per page. The JSON library's bare parse of the same page is shown
//     beside it, since parsing is nearly all of the cost.
// (b) A download of 100 full pages (plus the closing empty one) from the fake server over
//     loopback with one connection for the whole call: goal under 5 ms of client-side work
//     per page. The server runs on the same thread, so its own share is measured and shown
//     apart ("server_per_request").
#include "FakeINatServer.h"
#include "INatObservations.h"
#include "Json.h"
#include "JsonAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

namespace {

const QString Bounds = QStringLiteral("swlat=55.1422043&swlng=35.1436073&nelat=56.9611435&"
                                      "nelng=40.2056640");

/// What the download loop does with one page body: the records are appended to the caller's
/// list, which outlives the page's document.
void DecodePage(const QByteArray& Page, TObservationArray& Records) {
    const TJsonDocument document = TJsonDocument::Parse(Page);
    const TJsonValue results = GetJsonArray(document.Root(), QStringLiteral("results"));
    for (qsizetype i = 0; i < results.Size(); ++i)
        Records.append(ParseObservation(results[i]));
}

/// 50 generated observations with the members a real result carries (about 5 KB each).
QByteArray GeneratedPage() {
    return TFakeINatServer::PageJson(TFakeINatServer::Observations(50), 50, 50);
}

/// The observations of the recorded iNaturalist pages, repeated to 50: real results are
/// larger than the generated ones (15 KB to 380 KB each, with identifications and photos).
QByteArray RecordedPage() {
    const QDir samples(QStringLiteral(QUORVALE_SHARED_DIR "/inat-samples"));
    QList<QByteArray> elements;
    for (const QString& name : samples.entryList({QStringLiteral("*_obs_*.json")}, QDir::Files)) {
        QFile file(samples.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QJsonValue result : QJsonDocument::fromJson(file.readAll())["results"].toArray())
            elements.append(QJsonDocument(result.toObject()).toJson(QJsonDocument::Compact));
    }
    if (elements.isEmpty())
        return {};
    QByteArray page = R"({"total_results":50,"page":1,"per_page":50,"results":[)";
    for (int i = 0; i < 50; ++i)
        page += (i > 0 ? "," : "") + elements[i % elements.size()];
    return page + "]}";
}

void DecodeOnePage(benchmark::State& State, QByteArray (*MakePage)()) {
    const QByteArray page = MakePage();
    if (page.isEmpty()) {
        State.SkipWithError("the recorded iNaturalist pages are not on this machine");
        return;
    }
    // As in a download, the list grows page by page; a new list every 100 pages keeps the
    // memory of a long run bounded.
    TObservationArray records;
    int pages = 0;
    for ([[maybe_unused]] auto _ : State) {
        if (++pages % 100 == 0)
            records = TObservationArray();
        DecodePage(page, records);
        benchmark::DoNotOptimize(records.data());
    }
    State.SetBytesProcessed(State.iterations() * page.size());
    State.counters["page_KB"] = double(page.size()) / 1024;
}
BENCHMARK_CAPTURE(DecodeOnePage, generated, &GeneratedPage)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DecodeOnePage, recorded, &RecordedPage)->Unit(benchmark::kMicrosecond);

/// For comparison: the JSON library's own parse of the same bytes into its plain DOM.
void BareLibraryParse(benchmark::State& State, QByteArray (*MakePage)()) {
    const QByteArray page = MakePage();
    if (page.isEmpty()) {
        State.SkipWithError("the recorded iNaturalist pages are not on this machine");
        return;
    }
    for ([[maybe_unused]] auto _ : State) {
        rapidjson::Document document;
        document.Parse(page.constData(), std::size_t(page.size()));
        benchmark::DoNotOptimize(document.IsObject());
    }
    State.SetBytesProcessed(State.iterations() * page.size());
}
BENCHMARK_CAPTURE(BareLibraryParse, generated, &GeneratedPage)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BareLibraryParse, recorded, &RecordedPage)->Unit(benchmark::kMicrosecond);

/// Argument: 0 plain bodies, 1 gzip.
void Download100Pages(benchmark::State& State) {
    constexpr int Pages = 100;
    constexpr int Requests = Pages + 1; // the empty page that ends the call
    TFakeINatServer server;
    server.SetObservations(TFakeINatServer::Observations(Pages * 50));
    server.SetEncoding(State.range(0) == 1 ? TFakeINatServer::TEncoding::Gzip
                                           : TFakeINatServer::TEncoding::Identity);
    TINatSettings settings = TINatSettings::Default();
    settings.ApiUrl = server.ApiUrl();
    settings.RefillInterval = std::chrono::milliseconds::zero(); // no pacing: measure the work

    for ([[maybe_unused]] auto _ : State) {
        TObservationArray observations;
        FetchObservations(QDate(2024, 5, 1), QStringLiteral("Aves"), Bounds, observations, {},
                          settings);
        if (observations.size() != qsizetype(Pages) * 50) {
            State.SkipWithError("incomplete download");
            return;
        }
    }
    const double requests = double(State.iterations()) * Requests;
    State.counters["per_request"] = benchmark::Counter(
        Requests, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    State.counters["server_per_request_us"] = double(server.HandlingNs()) / 1000 / requests;
    State.counters["connections"] = double(server.ConnectionCount()) / double(State.iterations());
}
BENCHMARK(Download100Pages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QCoreApplication>(argc, argv);
}
