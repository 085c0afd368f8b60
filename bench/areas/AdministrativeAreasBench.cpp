// Loading the territory catalogue against the JSON library's bare parse of the same bytes.
// The loader should stay within 3x the bare parse: it parses once and builds the objects.
#include "AdministrativeAreas.h"

#include <QFile>

#include <benchmark/benchmark.h>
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

QByteArray Embedded() {
    QFile resource(QStringLiteral(":/ADMINISTRATIVE_AREAS"));
    return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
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

// The same parse in place, as the loader does, with the copy of the text it needs.
void BM_GeneratedBareParseInsitu(benchmark::State& State) {
    for (auto _ : State) {
        QByteArray text = Generated();
        text.detach();
        rapidjson::Document document;
        document.ParseInsitu(text.data());
        benchmark::DoNotOptimize(document.IsObject());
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
BENCHMARK(BM_GeneratedBareParseInsitu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbeddedBareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbeddedLoad)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
