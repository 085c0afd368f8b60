#pragma once

#include "Ring.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

/// The edges of one ring sorted into latitude bands, so that a point test visits only the edges
/// that can matter at the point's latitude instead of the whole ring. An edge matters at
/// latitude Y only when Y lies between its end latitudes (the crossing test) or when the
/// boundary test's latitude product is not positive, which outside that range happens only by
/// underflow within 1e-161 degrees of an end; so each edge is listed in every band that meets
/// its latitude range widened by a margin, and the bands run the EdgeHoldsOrCrosses arithmetic
/// on exactly the edges that PointInRing would count. Zero-length edges are left out, as
/// PointInRing skips them. A ring with a non-finite latitude keeps all its edges in one band.
class TRingIndex {
public:
    /// Indexes Ring. Throws std::bad_alloc, or std::length_error for a ring of 2^28 points or
    /// more.
    explicit TRingIndex(const TBoundaryRing& Ring);

    /// The answer of PointInRing(Ring, X, Y), bit for bit. Precondition: Ring is the ring this
    /// index was built from, unchanged since. Allocates nothing.
    bool PointInRing(const TBoundaryRing& Ring, double X, double Y) const noexcept;

private:
    std::size_t Band(double Y) const noexcept;

    // Every listed edge's widened latitude range lies within [FSouth, FNorth]; outside it no
    // edge matters and the point is outside the ring.
    double FSouth = INFINITY;
    double FNorth = -INFINITY;
    double FBandsPerDegree = 0.0;
    std::size_t FBandCount = 1;
    // Band b holds FEdges[FBandStarts[b]] up to FEdges[FBandStarts[b + 1]], in ring order; an
    // edge is named by the position of its end point, its start being the point before (the
    // last point for the first).
    std::vector<std::uint32_t> FBandStarts;
    std::vector<std::uint32_t> FEdges;
};

/// The ring indexes of a territory, one for each ring, polygon by polygon in ring order.
struct TTerritoryIndex {
    std::vector<TRingIndex> Rings;
};
