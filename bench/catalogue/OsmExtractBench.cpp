// The catalogue builder on an OpenStreetMap extract. No real extract is at hand, so the
// benchmark writes a synthetic one (.osm.pbf, with libosmium) into a temporary folder:
// the city (12 okrugs of 10 districts), the region (66 units), places (ponds, parks, woods…,
// 15 % of them multipolygon relations with a hole, some outside the region, a tenth unnamed
// forests) and buildings for the remaining nodes, as in a real extract where most nodes
// belong to objects the catalogue ignores. The arguments are the numbers of nodes and of
// places. Three measures:
// - OsmExtractRead: the two passes over the file (ReadOsmExtract);
// - OsmExtractBuild: the pipeline on what was read (BuildCatalogue);
// - OsmExtractTool: the command-line tool as a child process, reporting its peak resident
//   memory (getrusage of the child, ru_maxrss) as PeakRssMiB.
#include "CatalogueBuilder.h"
#include "OsmExtractSource.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <osmium/builder/attr.hpp>
#include <osmium/io/any_output.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TTags = std::vector<std::pair<std::string, std::string>>;

struct TPlanWay {
    std::vector<osmium::object_id_type> Nodes;
    TTags Tags;
};

struct TPlanRelation {
    std::vector<std::pair<osmium::object_id_type, const char*>> Ways; // id and role
    TTags Tags;
};

/// The objects of a synthetic extract, written in the order of an .osm.pbf file.
class TPlan {
public:
    osmium::object_id_type Node(double Longitude, double Latitude) {
        FNodes.emplace_back(Longitude, Latitude);
        return static_cast<osmium::object_id_type>(FNodes.size());
    }

    osmium::object_id_type Way(std::vector<osmium::object_id_type> Nodes, TTags Tags = {}) {
        FWays.push_back({std::move(Nodes), std::move(Tags)});
        return static_cast<osmium::object_id_type>(FWays.size());
    }

    void Relation(std::vector<std::pair<osmium::object_id_type, const char*>> Ways, TTags Tags) {
        FRelations.push_back({std::move(Ways), std::move(Tags)});
    }

    /// A closed way around a box, each side cut into Steps segments.
    osmium::object_id_type Box(double West, double South, double East, double North, int Steps,
                               TTags Tags = {}) {
        std::vector<osmium::object_id_type> nodes;
        nodes.reserve(4 * static_cast<std::size_t>(Steps) + 1);
        const double dx = (East - West) / Steps;
        const double dy = (North - South) / Steps;
        for (int i = 0; i < Steps; ++i)
            nodes.push_back(Node(West + i * dx, South));
        for (int i = 0; i < Steps; ++i)
            nodes.push_back(Node(East, South + i * dy));
        for (int i = 0; i < Steps; ++i)
            nodes.push_back(Node(East - i * dx, North));
        for (int i = 0; i < Steps; ++i)
            nodes.push_back(Node(West, North - i * dy));
        nodes.push_back(nodes.front());
        return Way(std::move(nodes), std::move(Tags));
    }

    /// A closed way round a centre: Points points on a circle of Radius degrees of latitude.
    osmium::object_id_type Circle(double Longitude, double Latitude, double Radius, int Points,
                                  TTags Tags = {}) {
        const double stretch = 1.0 / std::cos(Latitude * std::numbers::pi / 180.0);
        std::vector<osmium::object_id_type> nodes;
        for (int i = 0; i < Points; ++i) {
            const double angle = 2.0 * std::numbers::pi * i / Points;
            nodes.push_back(Node(Longitude + Radius * stretch * std::cos(angle),
                                 Latitude + Radius * std::sin(angle)));
        }
        nodes.push_back(nodes.front());
        return Way(std::move(nodes), std::move(Tags));
    }

    std::size_t NodeCount() const { return FNodes.size(); }

    void Write(const std::string& Path) const {
        using namespace osmium::builder::attr;
        osmium::io::Header header;
        osmium::io::Writer writer(Path, header, osmium::io::overwrite::allow);
        osmium::memory::Buffer buffer(1 << 22, osmium::memory::Buffer::auto_grow::yes);
        const auto flush = [&] {
            if (buffer.committed() > (1 << 21)) {
                writer(std::move(buffer));
                buffer = osmium::memory::Buffer(1 << 22, osmium::memory::Buffer::auto_grow::yes);
            }
        };
        const auto tags = [](const TTags& Tags) {
            std::vector<std::pair<const char*, const char*>> pairs;
            for (const auto& [key, value] : Tags)
                pairs.emplace_back(key.c_str(), value.c_str());
            return pairs;
        };
        for (std::size_t i = 0; i < FNodes.size(); ++i) {
            osmium::builder::add_node(buffer, _id(static_cast<osmium::object_id_type>(i + 1)),
                                      _version(1), _location(FNodes[i].first, FNodes[i].second));
            flush();
        }
        for (std::size_t i = 0; i < FWays.size(); ++i) {
            osmium::builder::add_way(buffer, _id(static_cast<osmium::object_id_type>(i + 1)),
                                     _version(1), _nodes(FWays[i].Nodes),
                                     _tags(tags(FWays[i].Tags)));
            flush();
        }
        for (std::size_t i = 0; i < FRelations.size(); ++i) {
            std::vector<member_type> members;
            for (const auto& [way, role] : FRelations[i].Ways)
                members.emplace_back(osmium::item_type::way, way, role);
            osmium::builder::add_relation(buffer, _id(static_cast<osmium::object_id_type>(i + 1)),
                                          _version(1), _members(members),
                                          _tags(tags(FRelations[i].Tags)));
            flush();
        }
        writer(std::move(buffer));
        writer.close();
    }

private:
    std::vector<std::pair<double, double>> FNodes;
    std::vector<TPlanWay> FWays;
    std::vector<TPlanRelation> FRelations;
};

TTags Admin(int Level, std::string Name) {
    return {{"type", "boundary"},
            {"boundary", "administrative"},
            {"admin_level", std::to_string(Level)},
            {"name", std::move(Name)}};
}

/// Writes a synthetic extract of about Nodes nodes and Places places (a tenth of them unnamed
/// forests) to Path.
void WriteSyntheticExtract(const std::string& Path, std::size_t Nodes, std::size_t Places) {
    TPlan plan;
    constexpr int Steps = 50;
    // The city 37–38 E × 55–56 N, the region 35–40 × 54–57.5 around it.
    const auto city = plan.Box(37.0, 55.0, 38.0, 56.0, 4 * Steps);
    plan.Relation({{city, "outer"}}, Admin(4, "Москва"));
    const auto region = plan.Box(35.0, 54.0, 40.0, 57.5, 4 * Steps);
    plan.Relation({{region, "outer"}, {city, "inner"}}, Admin(4, "Московская область"));
    for (int okrug = 0; okrug < 12; ++okrug) {
        const double west = 37.0 + (okrug % 3) / 3.0;
        const int row = okrug / 3;
        const double south = 55.0 + row * 0.25;
        const std::string okrugName = "Округ " + std::to_string(okrug + 1);
        plan.Relation({{plan.Box(west, south, west + 1.0 / 3.0, south + 0.25, 2 * Steps), "outer"}},
                      Admin(5, okrugName + " административный округ"));
        for (int district = 0; district < 10; ++district) {
            const double w = west + (district % 2) / 6.0;
            const int districtRow = district / 2;
            const double s = south + districtRow * 0.05;
            plan.Relation({{plan.Box(w, s, w + 1.0 / 6.0, s + 0.05, Steps), "outer"}},
                          Admin(8, "район " + okrugName + "-" + std::to_string(district + 1)));
        }
    }
    int unit = 0;
    for (int column = 0; column < 10; ++column)
        for (int row = 0; row < 7; ++row) {
            const double west = 35.0 + column * 0.5;
            const double south = 54.0 + row * 0.5;
            if (west >= 37.0 && west < 38.0 && south >= 55.0 && south < 56.0)
                continue;
            plan.Relation({{plan.Box(west, south, west + 0.5, south + 0.5, Steps), "outer"}},
                          Admin(6, "городской округ " + std::to_string(++unit)));
        }

    static const std::pair<const char*, const char*> Kinds[] = {
        {"natural", "water"},
        {"natural", "water"},
        {"natural", "water"},
        {"natural", "water"},
        {"leisure", "park"},
        {"leisure", "park"},
        {"landuse", "forest"},
        {"natural", "wood"},
        {"leisure", "garden"},
        {"place", "square"},
        {"boundary", "protected_area"},
        {"leisure", "nature_reserve"},
    };
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> longitude(35.1, 39.9), latitude(53.6, 57.4);
    std::uniform_real_distribution<double> radius(0.0005, 0.008), unit01(0.0, 1.0);
    std::uniform_int_distribution<int> points(12, 80);
    for (std::size_t i = 0; i < Places; ++i) {
        const auto& [key, value] = Kinds[i % std::size(Kinds)];
        const double x = longitude(random), y = latitude(random), r = radius(random);
        const int n = points(random);
        if (unit01(random) < 0.1) { // an unnamed forest
            plan.Circle(x, y, r, n, {{"landuse", "forest"}});
            continue;
        }
        TTags tags = {{key, value}, {"name", "Место " + std::to_string(i % (Places / 2) + 1)}};
        if (unit01(random) < 0.15) {
            const auto outer = plan.Circle(x, y, r, n);
            const auto inner = plan.Circle(x, y, r / 3.0, n / 2);
            tags.emplace_back("type", "multipolygon");
            plan.Relation({{outer, "outer"}, {inner, "inner"}}, std::move(tags));
        } else {
            plan.Circle(x, y, r, n, std::move(tags));
        }
    }
    // Buildings for the rest: four corners and the closing node each.
    std::uniform_real_distribution<double> side(0.0001, 0.0004);
    while (plan.NodeCount() + 4 <= Nodes) {
        const double x = longitude(random), y = latitude(random), d = side(random);
        plan.Way({plan.Node(x, y), plan.Node(x + d, y), plan.Node(x + d, y + d),
                  plan.Node(x, y + d), static_cast<osmium::object_id_type>(plan.NodeCount() - 3)},
                 {{"building", "yes"}});
    }
    plan.Write(Path);
}

/// The extract of a benchmark's arguments (nodes, places), written once per run.
std::string Extract(const benchmark::State& State) {
    static QTemporaryDir folder;
    static std::map<std::pair<std::int64_t, std::int64_t>, std::string> paths;
    if (!folder.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    auto& path = paths[{State.range(0), State.range(1)}];
    if (path.empty()) {
        path = folder
                   .filePath(QStringLiteral("synthetic-%1-%2.osm.pbf")
                                 .arg(State.range(0))
                                 .arg(State.range(1)))
                   .toStdString();
        WriteSyntheticExtract(path, static_cast<std::size_t>(State.range(0)),
                              static_cast<std::size_t>(State.range(1)));
    }
    return path;
}

/// Nodes and places. A synthetic place has 46 nodes on average, so in the first three extracts
/// places hold about 45 % of the nodes (they stress the pipeline), in the last two about 5 %, as
/// in a real regional extract where most nodes are buildings and roads.
void Sizes(benchmark::internal::Benchmark* Benchmark) {
    Benchmark->Args({250'000, 2'500})
        ->Args({1'000'000, 10'000})
        ->Args({4'000'000, 40'000})
        ->Args({4'000'000, 4'000})
        ->Args({8'000'000, 8'000});
}

void OsmExtractRead(benchmark::State& State) {
    const std::string path = Extract(State);
    std::size_t places = 0;
    for (auto _ : State) {
        TBuildReport report;
        const TCatalogueSources sources = ReadOsmExtract(QString::fromStdString(path), report);
        places = sources.Places.size();
    }
    State.counters["Places"] = static_cast<double>(places);
    State.counters["Nodes/s"] = benchmark::Counter(static_cast<double>(State.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(OsmExtractRead)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void OsmExtractBuild(benchmark::State& State) {
    TBuildReport readReport;
    const TCatalogueSources sources =
        ReadOsmExtract(QString::fromStdString(Extract(State)), readReport);
    std::size_t places = 0;
    for (auto _ : State) {
        TBuildReport report;
        places = BuildCatalogue(sources, report).Places.size();
    }
    State.counters["Places"] = static_cast<double>(places);
}
BENCHMARK(OsmExtractBuild)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

/// Runs Arguments (a program and its arguments) with its output streams discarded and returns
/// its peak resident memory in KiB, or -1 when it cannot be started or fails. Linux hands a
/// new program the peak of the process it replaces, so this must run in a process that is
/// small itself: the benchmark calls it through a fresh copy of itself (--peak-rss-of).
long PeakRssOf(char** Arguments) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(Arguments[0], Arguments);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

/// Runs the tool on the extract and returns its peak resident memory in KiB.
long RunTool(const std::string& Extract, const std::string& Output) {
    const auto quoted = [](const std::string& Text) {
        return "'" + Text + "'";
    };
    const std::string command = quoted(std::filesystem::read_symlink("/proc/self/exe")) +
                                " --peak-rss-of " + quoted(QUORVALE_CATALOGUE_TOOL) + " --osm " +
                                quoted(Extract) + " --output " + quoted(Output);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run " + command);
    long peakKiB = -1;
    const int read = std::fscanf(pipe, "%ld", &peakKiB);
    if (pclose(pipe) != 0 || read != 1 || peakKiB < 0)
        throw std::runtime_error("the tool failed: " + command);
    return peakKiB;
}

void OsmExtractTool(benchmark::State& State) {
    const std::string path = Extract(State);
    const std::string output = path + ".json";
    long peakKiB = 0;
    for (auto _ : State)
        peakKiB = std::max(peakKiB, RunTool(path, output));
    State.counters["PeakRssMiB"] = static_cast<double>(peakKiB) / 1024.0;
}
BENCHMARK(OsmExtractTool)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--peak-rss-of") {
        const long peakKiB = PeakRssOf(argv + 2);
        std::printf("%ld\n", peakKiB);
        return peakKiB < 0 ? 1 : 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
