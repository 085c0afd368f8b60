/*
 * Reads an area's boundary text back into polygons and tests points against them ring by ring, as
 * a reference result for the indexed test. The constructor parses the text once and keeps a
 * pointer to each ring in scan order. For each ring it also stores latitude bounds over runs of 32
 * edges and over groups of 32 runs, plus one box over all points. Contains and
 * ContainsSkippingRuns both go through ContainsBy, which applies the box and the
 * outer-ring-minus-holes rule; they differ only in the per-ring test they hand it.
 */
#include "ScanReference.h"

#include "RingIndex.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace {

constexpr std::size_t RunLength = 32;
// Beyond this distance in latitude from both ends the latitude product of the boundary test
// is at least 1e-12 and no crossing is possible.
constexpr double RunMargin = 1e-6;

// Parses one double at Text and returns the character just after it; text that from_chars cannot
// read throws instead of yielding a point.
const char* ReadNumber(const char* Text, const char* End, double& Value) {
    const auto [next, error] = std::from_chars(Text, End, Value);
    if (error != std::errc())
        throw std::runtime_error("unreadable coordinate text");
    return next;
}

} // namespace

// Bracket depth names the level: depth 2 opens a polygon, 3 opens a ring of the last polygon, and
// 4 is a point of the last ring. Both numbers of a point are read at once, so its closing bracket
// is the next character. For example "[[[[1,2],[3,4]]]]" gives one polygon with one ring of two
// points.
TBoundaryPolygons PolygonsOf(const TAdministrativeArea& Area) {
    const QByteArray text = Area.BoundaryCoordinates().toLatin1();
    TBoundaryPolygons polygons;
    int depth = 0;
    for (const char *at = text.constData(), *end = at + text.size(); at != end;) {
        if (*at == ']') {
            --depth;
            ++at;
        } else if (*at == '[') {
            ++depth;
            ++at;
            if (depth == 2)
                polygons.emplace_back();
            else if (depth == 3)
                polygons.back().emplace_back();
            else if (depth == 4) {
                TBoundaryPoint point;
                at = ReadNumber(at, end, point.Longitude);
                at = ReadNumber(at + 1, end, point.Latitude); // after the ","
                polygons.back().back().push_back(point);
            }
        } else {
            ++at; // ","
        }
    }
    return polygons;
}

TScanReference::TScanReference(const TAdministrativeArea& Area)
    : FPolygons(PolygonsOf(Area)) {
    for (const TBoundaryPolygon& polygon : FPolygons) {
        for (const TBoundaryRing& ring : polygon) {
            FRings.push_back(&ring);
            std::vector<TRun>& runs = FRuns.emplace_back();
            for (std::size_t first = 0; first < ring.size(); first += RunLength) {
                // Each run also takes the point before its first one, the far end of its first
                // edge, so its bounds cover every edge it holds; for the first run that is the
                // ring's last point. A 70-point ring gives runs over points 69 and 0–31, 31–63,
                // and 63–69.
                const TBoundaryPoint& start = ring[first > 0 ? first - 1 : ring.size() - 1];
                TRun run{start.Latitude, start.Latitude};
                for (std::size_t i = first; i < std::min(first + RunLength, ring.size()); ++i) {
                    run.South = std::min(run.South, ring[i].Latitude);
                    run.North = std::max(run.North, ring[i].Latitude);
                }
                runs.push_back(run);
            }
            // Each group bounds 32 consecutive runs, so a ring of up to 1024 points has a single
            // group.
            std::vector<TRun>& groups = FGroups.emplace_back();
            for (std::size_t first = 0; first < runs.size(); first += RunLength) {
                TRun group = runs[first];
                for (std::size_t i = first; i < std::min(first + RunLength, runs.size()); ++i) {
                    group.South = std::min(group.South, runs[i].South);
                    group.North = std::max(group.North, runs[i].North);
                }
                groups.push_back(group);
            }
            // An area with no points keeps West 180 above East -180, so the box test in ContainsBy
            // rejects every point.
            for (const TBoundaryPoint& point : ring) {
                FWest = std::min(FWest, point.Longitude);
                FSouth = std::min(FSouth, point.Latitude);
                FEast = std::max(FEast, point.Longitude);
                FNorth = std::max(FNorth, point.Latitude);
            }
        }
    }
}

template <typename TRingTest>
bool TScanReference::ContainsBy(double Longitude, double Latitude,
                                TRingTest InRing) const noexcept {
    if (Longitude < FWest || Longitude > FEast || Latitude < FSouth || Latitude > FNorth)
        return false;
    std::size_t ring = 0;
    for (const TBoundaryPolygon& polygon : FPolygons) {
        // Ring indices follow FRings, which the constructor filled polygon by polygon. The count
        // advances before any skip, so later polygons stay aligned.
        const std::size_t outer = ring;
        ring += polygon.size();
        // A polygon without an outer ring, or with an empty one, holds nothing; empty holes are
        // ignored below.
        if (polygon.empty() || polygon.front().empty() || !InRing(outer))
            continue;
        bool inHole = false;
        for (std::size_t hole = 1; hole < polygon.size() && !inHole; ++hole)
            inHole = !polygon[hole].empty() && InRing(outer + hole);
        if (!inHole)
            return true;
    }
    return false;
}

bool TScanReference::Contains(double Longitude, double Latitude) const noexcept {
    return ContainsBy(Longitude, Latitude, [&](std::size_t Ring) {
        return PointInRing(*FRings[Ring], Longitude, Latitude);
    });
}

bool TScanReference::ContainsSkippingRuns(double Longitude, double Latitude) const noexcept {
    return ContainsBy(Longitude, Latitude, [&](std::size_t Ring) {
        return InRingSkippingRuns(Ring, Longitude, Latitude);
    });
}

bool TScanReference::InRingSkippingRuns(std::size_t Ring, double X, double Y) const noexcept {
    const TBoundaryRing& ring = *FRings[Ring];
    const std::vector<TRun>& runs = FRuns[Ring];
    const std::vector<TRun>& groups = FGroups[Ring];
    const auto faraway = [Y](const TRun& Run) {
        return Y < Run.South - RunMargin || Y > Run.North + RunMargin;
    };
    bool inside = false;
    for (std::size_t group = 0; group < groups.size(); ++group) {
        if (faraway(groups[group]))
            continue;
        const std::size_t lastRun = std::min((group + 1) * RunLength, runs.size());
        for (std::size_t run = group * RunLength; run < lastRun; ++run) {
            if (faraway(runs[run]))
                continue;
            const std::size_t last = std::min((run + 1) * RunLength, ring.size());
            for (std::size_t i = run * RunLength; i < last; ++i) {
                // Edge i runs from the previous point to point i, and point 0 closes the ring from
                // the last point, matching how the runs were bounded.
                const TBoundaryPoint& prev = ring[i > 0 ? i - 1 : ring.size() - 1];
                const TBoundaryPoint& cur = ring[i];
                // Zero-length edges are passed over. A true result from EdgeHoldsOrCrosses ends
                // the ring test at once. Otherwise inside is handed to it edge after edge in ring
                // order, and whatever it holds at the end is the answer.
                if ((cur.Longitude != prev.Longitude || cur.Latitude != prev.Latitude) &&
                    EdgeHoldsOrCrosses(prev, cur, X, Y, inside))
                    return true;
            }
        }
    }
    return inside;
}
