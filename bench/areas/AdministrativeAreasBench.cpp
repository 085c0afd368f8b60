// Loading the territory catalogue against RapidJSON's bare DOM parse of the same bytes. The
// loader should stay within 1.5x the bare parse: it reads the text once, straight into the
// territories, without a document tree and without copying the text.
//
// glibc serves blocks above its mmap threshold (adaptive, up to 32 MB) with fresh mappings
// and trims freed memory at once, so every iteration of a parse that grows large buffers
// would pay its page faults anew, more or fewer by luck. main() turns both off: every
// benchmark reuses the heap it has warmed, and the ratios compare work, not page faults. On a
// shared machine run with --benchmark_repetitions=10 --benchmark_enable_random_interleaving
// so that a change of load falls on every benchmark alike, and compare the medians.
#include "AdministrativeAreas.h"
#include "Json.h"
#include "QtBenchmarkMain.h"

#include <QResource>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>

namespace {

/// A document of the shipped catalogue's shape: 202 areas (2 roots), 3,623 places, about
/// 475,000 points with seven decimals in closed rings.
QByteArray GeneratedCatalogue() {
    constexpr int AreaCount = 202;
    constexpr int PlaceCount = 3623;
    constexpr int PointCount = 475'000;
    constexpr int PointsPerEntry = PointCount / (AreaCount + PlaceCount);
    QByteArray text;
    text.reserve(13'000'000);
    char number[64];
    auto appendRing = [&](int Entry) {
        const double centreLon = 35.2 + (Entry % 97) * 0.05;
        const double centreLat = 54.3 + (Entry % 89) * 0.03;
        text += "[[[";
        for (int i = 0; i <= PointsPerEntry; ++i) {
            const double angle = 2 * M_PI * (i % PointsPerEntry) / PointsPerEntry;
            std::snprintf(number, sizeof number, "%s[%.7f,%.7f]", i > 0 ? "," : "",
                          centreLon + 0.01 * std::cos(angle), centreLat + 0.01 * std::sin(angle));
            text += number;
        }
        text += "]]]";
    };
    text += R"({"parents":{)";
    for (int i = 2; i < AreaCount; ++i)
        text += (i > 2 ? "," : "") + QByteArray("\"Москва — Район ") + QByteArray::number(i) +
                "\":\"Москва\"";
    text += R"(},"areas":[)";
    for (int i = 0; i < AreaCount; ++i) {
        text += i == 0 ? QByteArray("[\"Москва\",")
                       : (i == 1 ? QByteArray(",[\"Московская область\",")
                                 : ",[\"Москва — Район " + QByteArray::number(i) + "\",");
        appendRing(i);
        text += "]";
    }
    text += R"(],"places":[)";
    for (int i = 0; i < PlaceCount; ++i) {
        text += (i > 0 ? ",[\"Пруд " : "[\"Пруд ") + QByteArray::number(i) + "\",";
        appendRing(AreaCount + i);
        text += ",[\"Москва — Район " + QByteArray::number(2 + i % 200) + "\"]]";
    }
    text += "]}";
    return text;
}

const QByteArray& Generated() {
    static const QByteArray text = GeneratedCatalogue();
    return text;
}

/// The embedded catalogue's own bytes, uncopied.
QByteArray Embedded() {
    const QResource resource(QStringLiteral(":/ADMINISTRATIVE_AREAS"));
    return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                   qsizetype(resource.size()));
}

void BareParse(benchmark::State& State, const QByteArray& Text) {
    for (auto _ : State) {
        rapidjson::Document document;
        document.Parse(Text.constData(), std::size_t(Text.size()));
        benchmark::DoNotOptimize(document.IsObject());
    }
    State.counters["bytes"] = double(Text.size());
}

void BM_GeneratedBareParse(benchmark::State& State) {
    BareParse(State, Generated());
}

// The program's JSON view over the same bytes, as pages and a defective catalogue are read.
void BM_GeneratedDocument(benchmark::State& State) {
    for (auto _ : State) {
        const TJsonDocument document = TJsonDocument::Parse(Generated());
        benchmark::DoNotOptimize(document.Root().IsObject());
    }
}

void BM_GeneratedLoad(benchmark::State& State) {
    for (auto _ : State) {
        auto areas = ParseAdministrativeAreas(Generated());
        benchmark::DoNotOptimize(areas.data());
    }
}

void BM_EmbeddedBareParse(benchmark::State& State) {
    BareParse(State, Embedded());
}

void BM_EmbeddedLoad(benchmark::State& State) {
    for (auto _ : State) {
        auto areas = LoadAdministrativeAreas();
        benchmark::DoNotOptimize(areas.data());
    }
}

} // namespace

BENCHMARK(BM_GeneratedBareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbeddedBareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbeddedLoad)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return RunBenchmarks(argc, argv);
}
