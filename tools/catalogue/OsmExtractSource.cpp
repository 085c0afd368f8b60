#include "OsmExtractSource.h"

#include "Errors.h"
#include "Geos.h"

#include <QFileInfo>

#include <osmium/area/assembler.hpp>
#include <osmium/area/multipolygon_manager.hpp>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/relations/relations_manager.hpp>
#include <osmium/tags/tags_filter.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr const char* CityName = "Москва";
constexpr const char* RegionName = "Московская область";
constexpr int RootLevel = 4;
constexpr int OkrugLevel = 5;
constexpr int RegionUnitLevel = 6;
constexpr int DistrictLevel = 8;
// A boundary belongs to a root when at least this share of its area lies in the root: units
// of neighbouring regions only touch it along the border, where the two outlines may differ
// by a few metres.
constexpr double InsideShare = 0.5;
// OpenStreetMap stores coordinates as whole multiples of 1e-7 degree.
constexpr int OsmDecimals = 7;

/// The (key, value) tags that make a named object a place; a null value stands for any.
constexpr std::pair<const char*, const char*> PlaceTags[] = {
    {"natural", "water"},           {"leisure", "park"},
    {"leisure", "garden"},          {"place", "square"},
    {"landuse", "forest"},          {"natural", "wood"},
    {"boundary", "protected_area"}, {"leisure", "nature_reserve"},
};

/// A named area that the assembler built from a closed way or a relation.
struct TOsmArea {
    std::string Name;
    /// The admin_level of a boundary=administrative object among 4, 5, 6 and 8; 0 otherwise.
    int AdminLevel = 0;
    bool IsPlace = false;
    bool FromWay = false;
    osmium::object_id_type Id = 0;
    TSourceMultiPolygon Polygons;

    std::string Origin() const { return (FromWay ? "way " : "relation ") + std::to_string(Id); }
};

std::string Trimmed(const char* Text) {
    std::string text = Text == nullptr ? std::string() : std::string(Text);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

int AdminLevel(const osmium::TagList& Tags) {
    if (!Tags.has_tag("boundary", "administrative"))
        return 0;
    const char* level = Tags.get_value_by_key("admin_level");
    if (level == nullptr)
        return 0;
    for (const int known : {RootLevel, OkrugLevel, RegionUnitLevel, DistrictLevel})
        if (std::to_string(known) == level)
            return known;
    return 0;
}

bool IsPlace(const osmium::TagList& Tags) {
    return std::any_of(std::begin(PlaceTags), std::end(PlaceTags),
                       [&](const auto& Tag) { return Tags.has_tag(Tag.first, Tag.second); });
}

/// The filter that tells the multipolygon manager which objects to assemble: any object with
/// one of the tags above or one of the admin levels taken. It matches single tags, so names and
/// boundary=administrative are checked on the assembled area; testing the level here keeps the
/// country's and the federal district's boundaries, and the many small levels, out of the
/// assembler.
osmium::TagsFilter AssemblyFilter() {
    osmium::TagsFilter filter(false);
    for (const int level : {RootLevel, OkrugLevel, RegionUnitLevel, DistrictLevel})
        filter.add_rule(true, osmium::TagMatcher("admin_level", std::to_string(level)));
    for (const auto& [key, value] : PlaceTags)
        filter.add_rule(true, key, value);
    return filter;
}

template <typename TRing> TSourceRing Ring(const TRing& OsmRing) {
    TSourceRing ring;
    ring.reserve(OsmRing.size());
    for (const osmium::NodeRef& node : OsmRing)
        ring.push_back({node.location().lon(), node.location().lat()});
    return ring;
}

/// What the extract holds (once read: ways before relations, each in id order).
struct TExtract {
    std::vector<TOsmArea> Areas;
    std::vector<std::string> Broken;
    std::vector<std::string> Incomplete;
    std::size_t Unnamed = 0;
};

/// Keeps the assembled areas worth a look: named, and a boundary of a known level or a place.
class TAreaCollector : public osmium::handler::Handler {
public:
    explicit TAreaCollector(TExtract& Extract)
        : FExtract(Extract) {}

    void area(const osmium::Area& Area) {
        const int level = AdminLevel(Area.tags());
        const bool place = IsPlace(Area.tags());
        if (level == 0 && !place)
            return;
        std::string name = Trimmed(Area.tags().get_value_by_key("name"));
        if (name.empty()) {
            ++FExtract.Unnamed;
            return;
        }
        TOsmArea area;
        area.Name = std::move(name);
        area.AdminLevel = level;
        area.IsPlace = place;
        area.FromWay = Area.from_way();
        area.Id = Area.orig_id();
        // The assembler keeps an area it could not build, without rings.
        if (Area.num_rings().first == 0) {
            FExtract.Broken.push_back(area.Origin() + " (" + area.Name + ")");
            return;
        }
        for (const osmium::OuterRing& outer : Area.outer_rings()) {
            TSourcePolygon polygon{Ring(outer)};
            for (const osmium::InnerRing& inner : Area.inner_rings(outer))
                polygon.push_back(Ring(inner));
            area.Polygons.push_back(std::move(polygon));
        }
        FExtract.Areas.push_back(std::move(area));
    }

private:
    TExtract& FExtract;
};

/// Two passes, as libosmium's assembler needs them: the relations first, so that the manager
/// knows which ways it must keep, then everything, with node locations added to the ways.
/// Node locations live in a FlexMem index: for an extract it stays a sparse in-memory array
/// (16 bytes per node, sorted once), far smaller than a dense array over every node id of
/// the planet, and faster than a file-backed index.
TExtract ReadExtract(const QString& Path) {
    using TIndex = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    using TLocations = osmium::handler::NodeLocationsForWays<TIndex>;

    const osmium::io::File file(Path.toStdString());
    osmium::area::Assembler::config_type config;
    osmium::area::MultipolygonManager<osmium::area::Assembler> manager(config, AssemblyFilter());
    osmium::relations::read_relations(file, manager);

    TIndex index;
    TLocations locations(index);
    // Ways that leave the extract have nodes without a location; only the objects built from
    // them are lost, and the assembler skips those.
    locations.ignore_errors();
    TExtract extract;
    TAreaCollector collector(extract);
    osmium::io::Reader reader(file);
    osmium::apply(reader, locations, manager.handler([&](osmium::memory::Buffer&& Buffer) {
        osmium::apply(Buffer, collector);
    }));
    reader.close();

    manager.for_each_incomplete_relation([&](const osmium::relations::RelationHandle& Handle) {
        const osmium::TagList& tags = Handle->tags();
        if (AdminLevel(tags) != 0 || IsPlace(tags))
            extract.Incomplete.push_back("relation " + std::to_string(Handle->id()) + " (" +
                                         Trimmed(tags.get_value_by_key("name")) + ")");
    });
    std::sort(extract.Areas.begin(), extract.Areas.end(), [](const auto& A, const auto& B) {
        return A.FromWay != B.FromWay ? A.FromWay : A.Id < B.Id;
    });
    std::sort(extract.Broken.begin(), extract.Broken.end());
    std::sort(extract.Incomplete.begin(), extract.Incomplete.end());
    return extract;
}

/// An area's geometry for choosing what belongs where: valid (GEOS MakeValid where it is not),
/// with its box, its area and a prepared form for repeated predicates.
class TShape {
public:
    TShape(const TGeos& Geos, const TSourceMultiPolygon& Polygons)
        : FGeometry(MakeValid(Geos, Polygons))
        , FEnvelope(Envelope(Geos, FGeometry))
        , FArea(Area(Geos, FGeometry))
        , FPrepared(Geos, FGeometry) {}

    bool Intersects(const TShape& Other) const {
        return FEnvelope.Intersects(Other.FEnvelope) && FPrepared.Intersects(Other.FGeometry);
    }

    /// Square degrees of Other that lie in this shape.
    double Overlap(const TGeos& Geos, const TShape& Other) const {
        if (!Intersects(Other))
            return 0.0;
        if (FPrepared.ContainsProperly(Other.FGeometry))
            return Other.FArea;
        return Area(Geos, Intersection(Geos, FGeometry, Other.FGeometry));
    }

    /// The share of Other's area that lies in this shape, 0 to 1.
    double Share(const TGeos& Geos, const TShape& Other) const {
        return Other.FArea > 0.0 ? Overlap(Geos, Other) / Other.FArea : 0.0;
    }

private:
    static TGeometry MakeValid(const TGeos& Geos, const TSourceMultiPolygon& Polygons) {
        TGeometry geometry = MakeMultiPolygon(Geos, Polygons);
        return IsValid(Geos, geometry) ? std::move(geometry) : Repair(Geos, geometry);
    }

    TGeometry FGeometry;
    TEnvelope FEnvelope;
    double FArea = 0.0;
    TPreparedGeometry FPrepared;
};

TSourceGeometry Geometry(const TOsmArea& Area) {
    return {Area.Polygons, OsmDecimals, Area.Origin(), false};
}

const TOsmArea& Root(const TExtract& Extract, const char* Name, const QString& Path) {
    const TOsmArea* root = nullptr;
    for (const TOsmArea& area : Extract.Areas) {
        if (area.AdminLevel != RootLevel || area.FromWay || area.Name != Name)
            continue;
        if (root != nullptr)
            throw TError(QStringLiteral("%1 holds two admin_level=4 relations named '%2': %3 "
                                        "and %4")
                             .arg(Path, QString::fromUtf8(Name),
                                  QString::fromStdString(root->Origin()),
                                  QString::fromStdString(area.Origin())));
        root = &area;
    }
    if (root == nullptr)
        throw TError(QStringLiteral("%1 holds no admin_level=4 boundary relation named '%2' that "
                                    "is complete and can be assembled (is it an extract of "
                                    "Moscow and the Moscow region?)")
                         .arg(Path, QString::fromUtf8(Name)));
    return *root;
}

void ReportList(TBuildReport& Report, const std::string& What,
                const std::vector<std::string>& Items) {
    if (Items.empty())
        return;
    std::string line = What + ": " + std::to_string(Items.size());
    constexpr std::size_t Shown = 10;
    for (std::size_t i = 0; i < Items.size() && i < Shown; ++i)
        line += (i == 0 ? " — " : ", ") + Items[i];
    if (Items.size() > Shown)
        line += ", …";
    Report.Lines.push_back(std::move(line));
}

} // namespace

TCatalogueSources ReadOsmExtract(const QString& Path, TBuildReport& Report) {
    const QFileInfo info(Path);
    if (!info.isFile() || !info.isReadable())
        throw TError(QStringLiteral("Cannot read %1: no such readable file").arg(Path));
    TExtract extract;
    try {
        extract = ReadExtract(Path);
    } catch (const TError&) {
        throw;
    } catch (const std::exception& error) {
        throw TError(QStringLiteral("Cannot read the extract %1: %2")
                         .arg(Path, QString::fromUtf8(error.what())));
    }
    ReportList(Report, "objects the assembler could not build, left out", extract.Broken);
    ReportList(Report, "relations with members missing from the extract, left out",
               extract.Incomplete);
    if (extract.Unnamed > 0)
        Report.Lines.push_back("objects without a name left out: " +
                               std::to_string(extract.Unnamed));

    TCatalogueSources sources;
    sources.CityName = CityName;
    sources.RegionName = RegionName;
    sources.CityPrefix = "Москва";
    sources.RegionPrefix = "Область";
    const TOsmArea& city = Root(extract, CityName, Path);
    const TOsmArea& region = Root(extract, RegionName, Path);
    sources.City.push_back(Geometry(city));
    sources.Region.push_back(Geometry(region));

    const TGeos geos;
    const TShape cityShape(geos, city.Polygons);
    const TShape regionShape(geos, region.Polygons);

    struct TOkrug {
        const TOsmArea* Area;
        TShape Shape;
    };
    std::vector<TOkrug> okrugs;
    for (const TOsmArea& area : extract.Areas) {
        if (area.AdminLevel != OkrugLevel)
            continue;
        TShape shape(geos, area.Polygons);
        if (cityShape.Share(geos, shape) >= InsideShare)
            okrugs.push_back({&area, std::move(shape)});
    }
    for (const TOkrug& okrug : okrugs)
        sources.Okrugs.push_back({okrug.Area->Name, {}, {Geometry(*okrug.Area)}});

    std::vector<std::string> orphans;
    for (const TOsmArea& area : extract.Areas) {
        if (area.AdminLevel != DistrictLevel && area.AdminLevel != RegionUnitLevel)
            continue;
        const TShape shape(geos, area.Polygons);
        if (area.AdminLevel == RegionUnitLevel) {
            if (regionShape.Share(geos, shape) >= InsideShare)
                sources.RegionUnits.push_back({area.Name, {}, {Geometry(area)}});
            continue;
        }
        if (cityShape.Share(geos, shape) < InsideShare)
            continue;
        // The okrug of a district is the one that holds the largest part of it; the first
        // in id order on a tie.
        const TOkrug* parent = nullptr;
        double largest = 0.0;
        for (const TOkrug& okrug : okrugs) {
            const double overlap = okrug.Shape.Overlap(geos, shape);
            if (overlap > largest) {
                largest = overlap;
                parent = &okrug;
            }
        }
        if (parent == nullptr)
            orphans.push_back(area.Origin() + " (" + area.Name + ")");
        else
            sources.Districts.push_back({area.Name, parent->Area->Name, {Geometry(area)}});
    }
    ReportList(Report, "city districts in no okrug, left out", orphans);

    std::size_t outside = 0;
    for (const TOsmArea& area : extract.Areas) {
        if (!area.IsPlace)
            continue;
        const TShape shape(geos, area.Polygons);
        if (!cityShape.Intersects(shape) && !regionShape.Intersects(shape)) {
            ++outside;
            continue;
        }
        TSourcePlace place;
        place.Name = area.Name;
        place.Geometry = Geometry(area);
        place.ObjectKey = area.Origin();
        place.Source = info.fileName().toStdString();
        sources.Places.push_back(std::move(place));
    }
    Report.Lines.push_back(
        "extract " + Path.toStdString() + ": " + std::to_string(sources.Okrugs.size()) +
        " okrugs, " + std::to_string(sources.Districts.size()) + " districts and settlements, " +
        std::to_string(sources.RegionUnits.size()) + " region units, " +
        std::to_string(sources.Places.size()) + " places (" + std::to_string(outside) +
        " outside both roots left out)");
    return sources;
}
