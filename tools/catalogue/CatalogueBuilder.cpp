/*
 * Builds the catalogue of areas and places from source geometries, logging every repair, drop and
 * choice into the build report. BuildAreas runs first: it picks the most precise geometry for the
 * city, the region, each okrug, its districts and the region's units, puts them in catalogue order
 * and cuts the city out of the region. GatherPlaces then normalises place features and merges
 * nearby parts of one object. Deduplicate keeps one of any same-named overlapping places from
 * different sources, and PlaceParents names the areas that hold each place. Build chains these,
 * assembles the catalogue and checks it; the two name helpers after the class mend Latin
 * look-alike letters and make the keys that duplicate names are compared by.
 */
#include "CatalogueBuilder.h"

#include "CatalogueChecks.h"
#include "Errors.h"
#include "Geos.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <utility>

namespace {

// Turns message parts into QString for TError; QString::fromStdString reads the bytes as UTF-8,
// the encoding every name is handled in here.
QString Q(const std::string& Text) {
    return QString::fromStdString(Text);
}

// Kilometres per degree of latitude; a degree of longitude is this times cos(latitude).
constexpr double KmPerDegree = 111.32;
// An area holds a place when it has at least this share of the place, or this much of it.
constexpr double HoldingShare = 0.01;
constexpr double HoldingKm2 = 0.1;
// Gaps between the units that an outline was made of, and crumbs left where two outlines
// disagree, are smaller than this; the roots keep neither.
constexpr double SliverKm2 = 0.005;

// Cosine of the box's middle latitude, with degrees turned into radians. A box from 55 to 56
// degrees gives cos 55.5° ≈ 0.566, the factor that shortens a degree of longitude there.
double CosLatitude(const TEnvelope& Envelope) {
    return std::cos((Envelope.South + Envelope.North) / 2.0 * std::numbers::pi / 180.0);
}

/// Square degrees near Envelope as square kilometres.
double Km2(double SquareDegrees, const TEnvelope& Envelope) {
    // Uses one scale for the whole shape, taken at its box's middle latitude: 0.001 square degrees
    // at 55.5° is 0.001 × 111.32² × 0.566 ≈ 7.0 km².
    return SquareDegrees * KmPerDegree * KmPerDegree * CosLatitude(Envelope);
}

/// Kilometres between two boxes (0 when they touch or overlap).
double GapKm(const TEnvelope& A, const TEnvelope& B) {
    // Each axis gap is the larger of the two one-sided distances, or 0 when the boxes overlap on
    // that axis. Longitude is scaled at the mean latitude of both boxes, so boxes 0.1° apart in
    // longitude near 55.5° are about 0.1 × 111.32 × 0.566 ≈ 6.3 km apart.
    const double dx = std::max({0.0, A.West - B.East, B.West - A.East});
    const double dy = std::max({0.0, A.South - B.North, B.South - A.North});
    const double cosLatitude =
        std::cos((A.South + A.North + B.South + B.North) / 4.0 * std::numbers::pi / 180.0);
    return std::hypot(dx * KmPerDegree * cosLatitude, dy * KmPerDegree);
}

/// Unsigned area of a grid ring in square kilometres.
double RingKm2(const TGridRing& Ring) {
    // Shoelace sum over the fan of triangles from the first point, on grid steps taken relative to
    // that point so the products stay small. fabs drops the orientation, so holes measure positive
    // too. A square of side 10 steps gives twice = 200, that is 100 square steps, which are then
    // turned into km² with the cosine of the first point's latitude. A closing point equal to the
    // first adds nothing.
    if (Ring.empty())
        return 0.0;
    double twice = 0.0;
    const TGridPoint origin = Ring.front();
    for (std::size_t i = 1; i + 1 < Ring.size(); ++i) {
        const double x1 = static_cast<double>(Ring[i].Longitude - origin.Longitude);
        const double y1 = static_cast<double>(Ring[i].Latitude - origin.Latitude);
        const double x2 = static_cast<double>(Ring[i + 1].Longitude - origin.Longitude);
        const double y2 = static_cast<double>(Ring[i + 1].Latitude - origin.Latitude);
        twice += x1 * y2 - x2 * y1;
    }
    const double latitude = static_cast<double>(origin.Latitude) * CatalogueGridSize;
    return std::fabs(twice) / 2.0 * CatalogueGridSize * CatalogueGridSize * KmPerDegree *
           KmPerDegree * std::cos(latitude * std::numbers::pi / 180.0);
}

// Replaces every occurrence of From, resuming the search after the inserted text so that a To
// containing From is not replaced again.
std::string Replace(std::string Text, const std::string& From, const std::string& To) {
    for (std::size_t at = Text.find(From); at != std::string::npos;
         at = Text.find(From, at + To.size()))
        Text.replace(at, From.size(), To);
    return Text;
}

/// Own names sort by their proper part: "Тверской район" and "район Арбат" as "Тверской" and
/// "Арбат", with "ё" as "е"; the full name breaks ties.
std::string OwnNameSortKey(const std::string& OwnName) {
    // Each listed leading and trailing word is stripped at most once, and only when more than the
    // word itself remains. Folding "ё" matters because U+0451 would otherwise sort after "я"
    // (U+044F) in the byte order of UTF-8 strings.
    static const char* const Leading[] = {"район ", "поселение ", "городской округ ",
                                          "муниципальный округ "};
    static const char* const Trailing[] = {" административный округ", " городской округ",
                                           " муниципальный округ", " район"};
    std::string key = OwnName;
    for (const char* word : Leading) {
        const std::string text = word;
        if (key.size() > text.size() && key.compare(0, text.size(), text) == 0)
            key.erase(0, text.size());
    }
    for (const char* word : Trailing) {
        const std::string text = word;
        if (key.size() > text.size() &&
            key.compare(key.size() - text.size(), text.size(), text) == 0)
            key.erase(key.size() - text.size());
    }
    return Replace(Replace(key, "ё", "е"), "Ё", "Е");
}

// Equal keys fall back to the full names, so "Тверской район" and "район Тверской" still get a
// fixed order and the comparison stays strict.
bool OwnNameLess(const std::string& A, const std::string& B) {
    const std::string keyA = OwnNameSortKey(A);
    const std::string keyB = OwnNameSortKey(B);
    return keyA != keyB ? keyA < keyB : A < B;
}

/// Source areas in the order of their own names as the catalogue spells them.
bool SpelledOwnNameLess(const TSourceArea* A, const TSourceArea* B) {
    // Compares the names after LatinLookAlikesReplaced, so the order is that of the names as the
    // catalogue will hold them, not as the sources spell them.
    return OwnNameLess(LatinLookAlikesReplaced(A->OwnName), LatinLookAlikesReplaced(B->OwnName));
}

// Latin letters drawn like a Cyrillic letter, each with that letter.
constexpr std::pair<char16_t, char16_t> LatinLookAlikes[] = {
    {u'a', u'а'}, {u'c', u'с'}, {u'e', u'е'}, {u'o', u'о'}, {u'p', u'р'},
    {u'x', u'х'}, {u'y', u'у'}, {u'A', u'А'}, {u'B', u'В'}, {u'C', u'С'},
    {u'E', u'Е'}, {u'H', u'Н'}, {u'K', u'К'}, {u'M', u'М'}, {u'O', u'О'},
    {u'P', u'Р'}, {u'T', u'Т'}, {u'X', u'Х'}, {u'Y', u'У'}};

/// The Cyrillic letter Letter is drawn like; 0 when Letter is no Latin look-alike.
char16_t CyrillicLookAlike(QChar Letter) {
    // Linear search over the 19 pairs above.
    for (const auto& [latin, cyrillic] : LatinLookAlikes)
        if (Letter.unicode() == latin)
            return cyrillic;
    return 0;
}

// Letters and combining marks make up a word for LatinLookAlikesReplaced; digits, spaces and
// punctuation end one.
bool IsWordPart(QChar Character) {
    return Character.isLetter() || Character.isMark();
}

/// A valid geometry on the catalogue grid, with where it came from.
struct TChosenGeometry {
    TGeometry Geometry;
    // Decimals of the source coordinates. Choose ranks candidates by it, and a geometry built from
    // districts takes the lowest among them.
    int Decimals = 0;
    // Names the source of the geometry for the report.
    std::string Origin;
};

// Holds the sources and the report by reference for one build. BuildAreas fills FAreas and the
// per-area vectors, which the place stages then read.
class TBuilder {
public:
    TBuilder(const TCatalogueSources& Sources, TBuildReport& Report)
        : FSources(Sources)
        , FReport(Report) {}

    TCatalogue Build();

private:
    struct TArea {
        std::string Name;
        std::string Parent;
        bool NameMended = false; // its own name had Latin look-alikes
        TChosenGeometry Geometry;
        bool IsOkrug = false;
        // 0 for every area that is not a district; since okrugs start at index 2, the 0 never
        // matches an okrug in PlaceParents.
        std::size_t Okrug = 0; // for a district: index of its okrug in FAreas
    };
    struct TPlace {
        std::string Name;
        TGeometry Geometry;
        TEnvelope Envelope;
        int Decimals = 0;
        std::size_t Points = 0;
        double Area = 0.0; // square degrees
        // Deduplicate prefers the lower value among otherwise equal places and never compares two
        // places that share a value.
        int SourceIndex = 0;
        std::string Origin;
        std::string Source; // for the per-source counts of the report
        // Filled by Build from PlaceParents; a place left with none is dropped.
        std::vector<std::string> Parents;
        bool NameMended = false;
    };

    TGeometry Normalise(const TSourceMultiPolygon& Polygons, const std::string& What);
    TChosenGeometry Choose(const std::vector<TSourceGeometry>& Candidates, const std::string& What,
                           const std::vector<std::size_t>& Children);
    void BuildAreas();
    TGeometry WithoutSliverHoles(const TGeometry& Geometry, const std::string& What);
    TGridMultiPolygon RegionPolygons(const TGeometry& City, const TGeometry& Region);
    std::vector<TPlace> GatherPlaces();
    std::vector<TPlace> Deduplicate(std::vector<TPlace> Places);
    std::vector<std::string> PlaceParents(const TPlace& Place);
    void Log(std::string Line) { FReport.Lines.push_back(std::move(Line)); }
    void ReportMendedNames(const std::vector<TPlace>& Places);

    // Held by reference, so the sources and the report must outlive the builder.
    const TCatalogueSources& FSources;
    TBuildReport& FReport;
    TGeos FGeos;
    std::vector<TArea> FAreas;
    // The region's grid polygons with the city cut out. Build writes these instead of FAreas[1]'s
    // geometry, which stays the uncut region.
    TGridMultiPolygon FRegionPolygons;
    // Same length and order as FAreas, built only once FAreas is final, so one index reaches an
    // area, its box and its prepared form.
    std::vector<TEnvelope> FAreaEnvelopes;
    std::vector<TPreparedGeometry> FPreparedAreas;
};

// Valid input is only rounded to the grid; invalid input is repaired first and the relative change
// of its area is logged. Going from 2.0 to 1.9 square degrees logs -0.05, and a zero area before
// repair logs 0. Callers check the result for zero polygons.
TGeometry TBuilder::Normalise(const TSourceMultiPolygon& Polygons, const std::string& What) {
    const TGeometry raw = MakeMultiPolygon(FGeos, Polygons);
    if (IsValid(FGeos, raw))
        return RoundToGrid(FGeos, raw);
    const double before = Area(FGeos, raw);
    const TGeometry repaired = Repair(FGeos, raw);
    const double after = Area(FGeos, repaired);
    char change[64];
    std::snprintf(change, sizeof change, "%.6g", before > 0 ? (after - before) / before : 0.0);
    Log("repaired " + What + ": relative change of area " + change);
    return RoundToGrid(FGeos, repaired);
}

// Picks the candidate with the most decimals, and the strict comparison keeps the earliest one on
// a tie. A candidate built from children counts with the lowest decimals among itself and its
// children, and is passed over when there are none. With an own geometry at 6 decimals and a
// from-children candidate at 7 whose districts have 7 and 5, the own geometry wins 6 to 5.
// Children are indices into FAreas, so the districts must already be stored there. Throws when no
// candidate is usable or when nothing is left after normalising.
TChosenGeometry TBuilder::Choose(const std::vector<TSourceGeometry>& Candidates,
                                 const std::string& What,
                                 const std::vector<std::size_t>& Children) {
    const TSourceGeometry* best = nullptr;
    int bestDecimals = -1;
    for (const TSourceGeometry& candidate : Candidates) {
        int decimals = candidate.Decimals;
        if (candidate.FromChildren) {
            if (Children.empty())
                continue;
            for (const std::size_t child : Children)
                decimals = std::min(decimals, FAreas[child].Geometry.Decimals);
        }
        if (decimals > bestDecimals) {
            best = &candidate;
            bestDecimals = decimals;
        }
    }
    if (best == nullptr)
        throw TError(QStringLiteral("Area '%1' has no usable geometry").arg(Q(What)));

    TChosenGeometry chosen;
    chosen.Decimals = bestDecimals;
    if (best->FromChildren) {
        std::vector<const TGeometry*> parts;
        parts.reserve(Children.size());
        for (const std::size_t child : Children)
            parts.push_back(&FAreas[child].Geometry.Geometry);
        // The union of the children is rounded back onto the grid and then cleared of the small
        // holes left where districts do not quite meet.
        chosen.Geometry = WithoutSliverHoles(RoundToGrid(FGeos, Union(FGeos, parts)), What);
        chosen.Origin = "union of its districts";
    } else {
        chosen.Geometry = Normalise(best->Polygons, What + " (" + best->Origin + ")");
        chosen.Origin = best->Origin;
    }
    if (PolygonCount(FGeos, chosen.Geometry) == 0)
        throw TError(QStringLiteral("Area '%1' has no area left").arg(Q(What)));
    Log("area " + What + ": " + chosen.Origin + ", " + std::to_string(chosen.Decimals) +
        " decimals");
    return chosen;
}

// Leaves FAreas in catalogue order: the city at 0 and the region at 1, then okrugs by name, then
// the districts okrug by okrug with each okrug's sorted by name, then the region's units by name.
// Names of okrugs, districts and units get the city or region prefix after their look-alikes are
// mended. A district naming an okrug that is not among the sources aborts the build with TError.
void TBuilder::BuildAreas() {
    const std::string separator = AreaNameSeparator;
    const auto cityName = [&](const std::string& Own) {
        return FSources.CityPrefix + separator + LatinLookAlikesReplaced(Own);
    };

    std::vector<const TSourceArea*> okrugs;
    for (const TSourceArea& okrug : FSources.Okrugs)
        okrugs.push_back(&okrug);
    // stable_sort keeps source order among names with equal keys.
    std::stable_sort(okrugs.begin(), okrugs.end(), SpelledOwnNameLess);
    std::vector<const TSourceArea*> districts;
    for (const TSourceArea& district : FSources.Districts) {
        // Matched on the raw own names, before any look-alikes are mended.
        if (std::none_of(okrugs.begin(), okrugs.end(), [&](const TSourceArea* Okrug) {
                return Okrug->OwnName == district.ParentOwnName;
            }))
            throw TError(QStringLiteral("District '%1' names the unknown okrug '%2'")
                             .arg(Q(district.OwnName), Q(district.ParentOwnName)));
        districts.push_back(&district);
    }
    std::vector<const TSourceArea*> units;
    for (const TSourceArea& unit : FSources.RegionUnits)
        units.push_back(&unit);
    std::stable_sort(units.begin(), units.end(), SpelledOwnNameLess);

    FAreas.resize(2);
    FAreas[0].Name = FSources.CityName;
    // With no children, candidates built from children are never chosen for the city or the
    // region.
    FAreas[0].Geometry = Choose(FSources.City, FSources.CityName, {});
    // Choose fills sliver holes only in unions of children, which the city never gets, so they are
    // filled here.
    FAreas[0].Geometry.Geometry = WithoutSliverHoles(FAreas[0].Geometry.Geometry, FAreas[0].Name);
    FAreas[1].Name = FSources.RegionName;
    FAreas[1].Geometry = Choose(FSources.Region, FSources.RegionName, {});

    // Districts first, so that an okrug may be the union of its districts; the list is then
    // put in catalogue order.
    std::vector<TArea> okrugAreas;
    std::vector<TArea> districtAreas;
    for (const TSourceArea* okrug : okrugs) {
        std::vector<const TSourceArea*> own;
        for (const TSourceArea* district : districts)
            if (district->ParentOwnName == okrug->OwnName)
                own.push_back(district);
        std::stable_sort(own.begin(), own.end(), SpelledOwnNameLess);
        // firstChild is always 2, because okrugs wait in okrugAreas until all of them are built;
        // the districts sit in FAreas only long enough for Choose to reach them by index.
        const std::size_t firstChild = FAreas.size();
        std::vector<std::size_t> children;
        for (const TSourceArea* district : own) {
            TArea area;
            area.Name = cityName(district->OwnName);
            area.Parent = cityName(okrug->OwnName);
            area.NameMended = LatinLookAlikesReplaced(district->OwnName) != district->OwnName;
            area.Geometry = Choose(district->Candidates, area.Name, {});
            children.push_back(FAreas.size());
            FAreas.push_back(std::move(area));
        }
        TArea area;
        area.Name = cityName(okrug->OwnName);
        area.Parent = FSources.CityName;
        area.NameMended = LatinLookAlikesReplaced(okrug->OwnName) != okrug->OwnName;
        area.IsOkrug = true;
        area.Geometry = Choose(okrug->Candidates, area.Name, children);
        okrugAreas.push_back(std::move(area));
        // Districts move out to districtAreas and FAreas shrinks back to the city and region, so
        // the next okrug's districts start at index 2 again.
        for (std::size_t index = firstChild; index < FAreas.size(); ++index)
            districtAreas.push_back(std::move(FAreas[index]));
        FAreas.resize(firstChild);
    }
    for (TArea& okrug : okrugAreas)
        FAreas.push_back(std::move(okrug));
    // Okrugs now hold indices 2 onward, and each district looks up its okrug's index by full name.
    // With two okrugs, the districts of the second get Okrug 3.
    for (TArea& district : districtAreas) {
        for (std::size_t index = 2; index < FAreas.size(); ++index)
            if (FAreas[index].Name == district.Parent)
                district.Okrug = index;
        FAreas.push_back(std::move(district));
    }
    for (const TSourceArea* unit : units) {
        TArea area;
        area.Name = FSources.RegionPrefix + separator + LatinLookAlikesReplaced(unit->OwnName);
        area.Parent = FSources.RegionName;
        area.NameMended = LatinLookAlikesReplaced(unit->OwnName) != unit->OwnName;
        area.Geometry = Choose(unit->Candidates, area.Name, {});
        FAreas.push_back(std::move(area));
    }

    // Runs only once every area geometry is final, since it reads the chosen city and region
    // geometries.
    FRegionPolygons = RegionPolygons(FAreas[0].Geometry.Geometry, FAreas[1].Geometry.Geometry);
    for (const TArea& area : FAreas) {
        FAreaEnvelopes.push_back(Envelope(FGeos, area.Geometry.Geometry));
        FPreparedAreas.emplace_back(FGeos, area.Geometry.Geometry);
    }
}

// Drops every inner ring under SliverKm2 (0.005 km²) and logs how many were dropped. The outer
// ring at index 0 and the remaining holes keep their order. The shape is rebuilt from its grid
// form even when nothing was dropped, and polygon.begin() + 1 needs every polygon to have its
// outer ring.
TGeometry TBuilder::WithoutSliverHoles(const TGeometry& Geometry, const std::string& What) {
    TGridMultiPolygon polygons = ToGrid(FGeos, Geometry);
    std::size_t dropped = 0;
    for (TGridPolygon& polygon : polygons) {
        const auto sliver = std::remove_if(polygon.begin() + 1, polygon.end(),
                                           [](const auto& R) { return RingKm2(R) < SliverKm2; });
        dropped += static_cast<std::size_t>(polygon.end() - sliver);
        polygon.erase(sliver, polygon.end());
    }
    if (dropped > 0)
        Log(What + ": " + std::to_string(dropped) + " sliver hole(s) filled");
    return MakeMultiPolygon(FGeos, polygons);
}

// Cuts the city out of the region's shells. City parts lying properly inside the shells are kept
// apart and later become holes; every other part, such as one touching or crossing the edge, is
// unioned and subtracted. Region polygons whose outer ring is under SliverKm2 are then dropped.
// Each inside part is added as a hole to the region polygon that properly contains it, and the
// method throws when there is none. The holes exist only in the returned grid form.
TGridMultiPolygon TBuilder::RegionPolygons(const TGeometry& City, const TGeometry& Region) {
    const TGeometry shells = Shells(FGeos, Region);
    const TPreparedGeometry preparedShells(FGeos, shells);
    std::vector<TGeometry> inside;
    std::vector<TGeometry> crossing;
    const int cityParts = static_cast<int>(PolygonCount(FGeos, City));
    for (int index = 0; index < cityParts; ++index) {
        TGeometry part = PolygonAt(FGeos, City, index);
        if (preparedShells.ContainsProperly(part))
            inside.push_back(std::move(part));
        else
            crossing.push_back(std::move(part));
    }
    TGeometry region;
    if (crossing.empty()) {
        region = RoundToGrid(FGeos, shells);
    } else {
        std::vector<const TGeometry*> parts;
        parts.reserve(crossing.size());
        for (const TGeometry& part : crossing)
            parts.push_back(&part);
        region = RoundToGrid(FGeos, Difference(FGeos, shells, Union(FGeos, parts)));
    }

    // Each city part strictly inside the region becomes a hole of the region polygon around
    // it, its outer ring in reverse order: the same points, so the city covers the hole.
    TGridMultiPolygon polygons = ToGrid(FGeos, region);
    {
        std::vector<std::size_t> kept;
        for (std::size_t index = 0; index < polygons.size(); ++index)
            if (RingKm2(polygons[index].front()) >= SliverKm2)
                kept.push_back(index);
        if (kept.size() != polygons.size()) {
            Log(FSources.RegionName + ": " + std::to_string(polygons.size() - kept.size()) +
                " sliver(s) left by the city's cut dropped");
            TGridMultiPolygon keptPolygons;
            for (const std::size_t index : kept)
                keptPolygons.push_back(std::move(polygons[index]));
            polygons = std::move(keptPolygons);
            // Rebuilt from the kept polygons so that PolygonAt below counts the same polygons, in
            // the same order, as the vector the holes are appended to.
            region = MakeMultiPolygon(FGeos, polygons);
        }
    }
    const int regionParts = static_cast<int>(PolygonCount(FGeos, region));
    for (const TGeometry& part : inside) {
        bool placed = false;
        for (int index = 0; index < regionParts && !placed; ++index) {
            const TGeometry polygon = PolygonAt(FGeos, region, index);
            if (TPreparedGeometry(FGeos, polygon).ContainsProperly(part)) {
                // Only the outer ring of the part's first polygon becomes the hole.
                TGridRing hole = ToGrid(FGeos, part).front().front();
                std::reverse(hole.begin(), hole.end());
                polygons[static_cast<std::size_t>(index)].push_back(std::move(hole));
                placed = true;
            }
        }
        if (!placed)
            throw TError(QStringLiteral("A part of '%1' lies in no polygon of '%2'")
                             .arg(Q(FSources.CityName), Q(FSources.RegionName)));
    }
    Log("region: " + std::to_string(polygons.size()) + " polygon(s), " +
        std::to_string(inside.size()) + " hole(s) from the city, " +
        std::to_string(crossing.size()) + " city part(s) cut out of its edge");
    return polygons;
}

// Turns source features into places in two passes. First, each named feature is normalised and
// kept when its area is at least its source's MinFeatureKm2, grouped with the other parts that
// share its source and object key; features without a name are only counted. Then the parts of
// each object are clustered by the gaps between their boxes, and each cluster becomes one place.
std::vector<TBuilder::TPlace> TBuilder::GatherPlaces() {
    struct TPart {
        const TSourcePlace* Source;
        TGeometry Geometry;
        TEnvelope Envelope;
    };
    // Parts grouped by source and object key, in the order of their first feature.
    std::vector<std::vector<TPart>> objects;
    // Maps a source and object key to its position in objects. emplace returns the existing
    // position for a key already seen, so groups keep the order of their first feature.
    std::map<std::pair<int, std::string>, std::size_t> objectIndex;
    std::size_t unnamed = 0;
    for (const TSourcePlace& source : FSources.Places) {
        // Empty names and names made only of spaces, tabs and line breaks count as unnamed.
        if (source.Name.find_first_not_of(" \t\r\n") == std::string::npos) {
            ++unnamed;
            continue;
        }
        TGeometry geometry =
            Normalise(source.Geometry.Polygons, source.Name + " (" + source.Geometry.Origin + ")");
        if (PolygonCount(FGeos, geometry) == 0)
            continue;
        const TEnvelope envelope = Envelope(FGeos, geometry);
        // Measured with the feature's own box; a crumb under MinFeatureKm2 is logged and left out.
        if (Km2(Area(FGeos, geometry), envelope) < source.MinFeatureKm2) {
            Log("crumb left out: " + source.Name + " (" + source.Geometry.Origin + ")");
            continue;
        }
        const auto key = std::pair{source.SourceIndex, source.ObjectKey};
        const auto [at, inserted] = objectIndex.emplace(key, objects.size());
        if (inserted)
            objects.emplace_back();
        objects[at->second].push_back({&source, std::move(geometry), envelope});
    }
    if (unnamed > 0)
        Log("places without a name dropped: " + std::to_string(unnamed));

    std::vector<TPlace> places;
    for (std::vector<TPart>& parts : objects) {
        // Single-link clusters: a part joins every cluster it lies near.
        std::vector<std::size_t> cluster(parts.size());
        // cluster[i] is the label of part i's cluster. Each earlier part within MaxPartGapKm
        // relabels all of part i's cluster into its own, so chains merge. With parts 0, 1 and 2,
        // part 1 near part 0 gives labels 0, 0, 2, and part 2 near part 1 then gives 0, 0, 0. A
        // negative MaxPartGapKm joins every part of the object.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            cluster[i] = i;
            const double maxGap = parts[i].Source->MaxPartGapKm;
            for (std::size_t j = 0; j < i; ++j)
                if (maxGap < 0 || GapKm(parts[i].Envelope, parts[j].Envelope) <= maxGap) {
                    const std::size_t from = cluster[i];
                    const std::size_t to = cluster[j];
                    for (std::size_t& c : cluster)
                        if (c == from)
                            c = to;
                }
        }
        // The distinct labels, in ascending order, give one place each. Each place takes its name,
        // decimals, source index and origin from its lowest-indexed part.
        std::vector<std::size_t> roots = cluster;
        std::sort(roots.begin(), roots.end());
        roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
        for (const std::size_t root : roots) {
            std::vector<const TGeometry*> members;
            const TPart* first = nullptr;
            for (std::size_t i = 0; i < parts.size(); ++i)
                if (cluster[i] == root) {
                    members.push_back(&parts[i].Geometry);
                    if (first == nullptr)
                        first = &parts[i];
                }
            TPlace place;
            place.Name = LatinLookAlikesReplaced(first->Source->Name);
            place.NameMended = place.Name != first->Source->Name;
            // A lone part is already on the grid from Normalise; a union of several parts is
            // rounded back onto it.
            place.Geometry = members.size() == 1 ? Union(FGeos, members)
                                                 : RoundToGrid(FGeos, Union(FGeos, members));
            place.Envelope = Envelope(FGeos, place.Geometry);
            place.Decimals = first->Source->Geometry.Decimals;
            place.Points = PointCount(FGeos, place.Geometry);
            place.Area = Area(FGeos, place.Geometry);
            place.SourceIndex = first->Source->SourceIndex;
            place.Origin = first->Source->Geometry.Origin;
            // An empty Source falls back to the origin, so every place is counted under some key
            // in the report.
            place.Source = first->Source->Source.empty() ? place.Origin : first->Source->Source;
            places.push_back(std::move(place));
        }
    }
    return places;
}

std::vector<TBuilder::TPlace> TBuilder::Deduplicate(std::vector<TPlace> Places) {
    // Rank: more decimals, then more points, then the earlier source, then source order.
    std::vector<std::size_t> rank(Places.size());
    for (std::size_t i = 0; i < rank.size(); ++i)
        rank[i] = i;
    std::stable_sort(rank.begin(), rank.end(), [&](std::size_t A, std::size_t B) {
        const TPlace& a = Places[A];
        const TPlace& b = Places[B];
        if (a.Decimals != b.Decimals)
            return a.Decimals > b.Decimals;
        if (a.Points != b.Points)
            return a.Points > b.Points;
        return a.SourceIndex < b.SourceIndex;
    });
    std::vector<std::string> keys;
    keys.reserve(Places.size());
    for (const TPlace& place : Places)
        keys.push_back(PlaceNameKey(place.Name));

    std::vector<bool> keep(Places.size(), false);
    std::vector<std::size_t> kept;
    for (const std::size_t candidate : rank) {
        const TPlace& place = Places[candidate];
        const TPlace* duplicateOf = nullptr;
        for (const std::size_t other : kept) {
            const TPlace& better = Places[other];
            // Cheap checks come first, and the box test runs before the costly intersection.
            if (better.SourceIndex == place.SourceIndex || keys[other] != keys[candidate] ||
                !better.Envelope.Intersects(place.Envelope))
                continue;
            if (Area(FGeos, Intersection(FGeos, better.Geometry, place.Geometry)) > 0.0) {
                duplicateOf = &better;
                break;
            }
        }
        if (duplicateOf == nullptr) {
            keep[candidate] = true;
            kept.push_back(candidate);
        } else if (place.Area > 2.0 * duplicateOf->Area) {
            // The more precise one is only a piece of this place, cut at a border.
            Log("duplicate place " + duplicateOf->Name + " (" + duplicateOf->Origin +
                ", a piece) dropped for " + place.Name + " (" + place.Origin + ")");
            // Pointer arithmetic recovers the index in Places of the kept place.
            const std::size_t replaced = static_cast<std::size_t>(duplicateOf - Places.data());
            keep[replaced] = false;
            keep[candidate] = true;
            *std::find(kept.begin(), kept.end(), replaced) = candidate;
        } else {
            Log("duplicate place " + place.Name + " (" + place.Origin + ") dropped for " +
                duplicateOf->Name + " (" + duplicateOf->Origin + ")");
        }
    }
    std::vector<TPlace> result;
    for (std::size_t i = 0; i < Places.size(); ++i)
        if (keep[i])
            result.push_back(std::move(Places[i]));
    return result;
}

// An area holds a place when the overlap is at least 1 percent of the place or at least 0.1 km².
// For a 10 km² place, an overlap of 0.05 km² meets neither test, while one of 0.2 km² meets both.
// Parents are ordered by overlap, then by area index. The largest overlap always becomes the first
// parent even when it does not hold; the others are added only when they hold, up to
// MaxPlaceParents. The list is empty only when no area overlaps the place with positive area.
std::vector<std::string> TBuilder::PlaceParents(const TPlace& Place) {
    struct TShare {
        double Area;
        std::size_t Index;
    };
    const double placeArea = Area(FGeos, Place.Geometry);
    const auto holds = [&](double Overlap) {
        return Overlap >= placeArea * HoldingShare || Km2(Overlap, Place.Envelope) >= HoldingKm2;
    };
    std::vector<TShare> shares;
    std::vector<TShare> okrugShares;
    // Starts at 2, so the city and the region are never parents. The box test and then the
    // prepared intersects filter areas before any overlap is computed.
    for (std::size_t index = 2; index < FAreas.size(); ++index) {
        const TArea& area = FAreas[index];
        if (!FAreaEnvelopes[index].Intersects(Place.Envelope) ||
            !FPreparedAreas[index].Intersects(Place.Geometry))
            continue;
        const double overlap =
            Area(FGeos, Intersection(FGeos, area.Geometry.Geometry, Place.Geometry));
        if (overlap <= 0.0)
            continue;
        (area.IsOkrug ? okrugShares : shares).push_back({overlap, index});
    }
    // An okrug counts only where none of its districts holds the place.
    for (const TShare& okrug : okrugShares) {
        const bool districtHolds = std::any_of(shares.begin(), shares.end(), [&](const TShare& S) {
            return FAreas[S.Index].Okrug == okrug.Index && holds(S.Area);
        });
        if (!districtHolds)
            shares.push_back(okrug);
    }
    std::stable_sort(shares.begin(), shares.end(), [](const TShare& A, const TShare& B) {
        return A.Area != B.Area ? A.Area > B.Area : A.Index < B.Index;
    });
    std::vector<std::string> parents;
    for (std::size_t i = 0; i < shares.size() && parents.size() < MaxPlaceParents; ++i)
        if (i == 0 || holds(shares[i].Area))
            parents.push_back(FAreas[shares[i].Index].Name);
    return parents;
}

// Runs the stages in order: areas first, since places are measured against them, then gathering,
// deduplication and parents. Places left without a parent are dropped and logged. The kept places
// are counted per source, sorted by name in byte order with equal names keeping their order, and
// checked for mended names. The catalogue is then assembled in FAreas order and passed to
// CheckCatalogue.
TCatalogue TBuilder::Build() {
    BuildAreas();

    std::vector<TPlace> places = Deduplicate(GatherPlaces());
    std::vector<TPlace> held;
    for (TPlace& place : places) {
        place.Parents = PlaceParents(place);
        if (place.Parents.empty())
            Log("place outside every area dropped: " + place.Name + " (" + place.Origin + ")");
        else
            held.push_back(std::move(place));
    }
    std::map<std::string, std::size_t> perOrigin;
    for (const TPlace& place : held)
        ++perOrigin[place.Source];
    for (const auto& [origin, count] : perOrigin)
        Log("places from " + origin + ": " + std::to_string(count));
    std::stable_sort(held.begin(), held.end(),
                     [](const TPlace& A, const TPlace& B) { return A.Name < B.Name; });
    ReportMendedNames(held);

    TCatalogue catalogue;
    for (std::size_t index = 0; index < FAreas.size(); ++index) {
        TCatalogueArea area;
        area.Name = FAreas[index].Name;
        area.Parent = FAreas[index].Parent;
        // Only the region is written from FRegionPolygons, the grid form with the city cut out and
        // the city's inside parts as holes.
        area.Polygons =
            index == 1 ? FRegionPolygons : ToGrid(FGeos, FAreas[index].Geometry.Geometry);
        catalogue.Areas.push_back(std::move(area));
    }
    for (const TPlace& place : held)
        catalogue.Places.push_back({place.Name, place.Parents, ToGrid(FGeos, place.Geometry)});
    CheckCatalogue(catalogue);
    return catalogue;
}

// Counts mended names over every area and over the places passed in, which in Build are only the
// kept ones, and stores the total in the report.
void TBuilder::ReportMendedNames(const std::vector<TPlace>& Places) {
    std::size_t mended = 0;
    const auto tell = [&](const std::string& Name) {
        Log("Latin look-alikes replaced: " + Name);
        ++mended;
    };
    for (const TArea& area : FAreas)
        if (area.NameMended)
            tell(area.Name);
    for (const TPlace& place : Places)
        if (place.NameMended)
            tell(place.Name);
    Log("names with Latin look-alikes replaced: " + std::to_string(mended));
    FReport.MendedNames = mended;
}

} // namespace

// Works word by word, a word being a run of letters and marks; marks never block mending. A word
// is mended only when it has a Cyrillic letter and each of its other letters is a Latin
// look-alike, in which case every look-alike becomes its Cyrillic counterpart. So a Cyrillic word
// typed with Latin "o" and "c" is mended, while a wholly Latin word, or a mixed one holding a
// Latin "z", stays as it is. The input is returned as given when nothing was replaced.
std::string LatinLookAlikesReplaced(const std::string& Name) {
    QString text = QString::fromStdString(Name);
    bool changed = false;
    for (qsizetype begin = 0; begin < text.size();) {
        if (!IsWordPart(text[begin])) {
            ++begin;
            continue;
        }
        qsizetype end = begin;
        bool cyrillic = false;
        bool mendable = true;
        for (; end < text.size() && IsWordPart(text[end]); ++end) {
            if (text[end].script() == QChar::Script_Cyrillic)
                cyrillic = true;
            else if (text[end].isLetter() && CyrillicLookAlike(text[end]) == 0)
                mendable = false;
        }
        if (cyrillic && mendable)
            for (qsizetype i = begin; i < end; ++i)
                if (const char16_t letter = CyrillicLookAlike(text[i])) {
                    text[i] = QChar(letter);
                    changed = true;
                }
        begin = end;
    }
    return changed ? text.toStdString() : Name;
}

// Lowercases the name and turns ё into е. Guillemets, double quotes, parentheses and hyphens
// become spaces, then the text is trimmed and runs of spaces are collapsed: "Парк «Ёлки-Палки»"
// becomes "парк елки палки".
std::string PlaceNameKey(const std::string& Name) {
    QString text = QString::fromStdString(Name).toLower();
    text.replace(QChar(0x0451), QChar(0x0435));
    for (const QChar c :
         {QChar(0x00AB), QChar(0x00BB), QChar('"'), QChar('('), QChar(')'), QChar('-')})
        text.replace(c, QChar(' '));
    text = text.trimmed();
    while (text.contains(QStringLiteral("  ")))
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
    return text.toStdString();
}

// A new builder for each call, so no state carries over from one catalogue to the next.
TCatalogue BuildCatalogue(const TCatalogueSources& Sources, TBuildReport& Report) {
    return TBuilder(Sources, Report).Build();
}
