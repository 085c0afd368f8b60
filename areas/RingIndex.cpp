#include "RingIndex.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Wider than any distance at which the boundary test's latitude product can underflow to zero
// (below 1e-161 degrees), and far below any distance that matters on a map.
constexpr double LatitudeMargin = 1e-150;
// About two edges a band: a band of the shipped catalogue then holds seven edges on average.
constexpr std::size_t EdgesPerBand = 2;
// Edges that span many bands each (long spikes) make the ring take fewer, wider bands rather
// than a listing that grows with the square of its size.
constexpr std::size_t MaxListingsPerEdge = 8;
// Keeps every listing position within 32 bits.
constexpr std::size_t MaxRingSize = std::size_t(1) << 28;

const TBoundaryPoint& EdgeStart(const TBoundaryRing& Ring, std::size_t End) noexcept {
    return Ring[End > 0 ? End - 1 : Ring.size() - 1];
}

} // namespace

TRingIndex::TRingIndex(const TBoundaryRing& Ring) {
    if (Ring.size() >= MaxRingSize)
        throw std::length_error("ring too large to index");
    std::vector<std::uint32_t> edges;
    edges.reserve(Ring.size());
    bool finite = true;
    for (std::size_t i = 0; i < Ring.size(); ++i) {
        const TBoundaryPoint& start = EdgeStart(Ring, i);
        const TBoundaryPoint& end = Ring[i];
        finite = finite && std::isfinite(end.Latitude);
        // The same comparison as PointInRing's, so the same edges are left out.
        if (end.Longitude == start.Longitude && end.Latitude == start.Latitude)
            continue;
        edges.push_back(std::uint32_t(i));
        FSouth = std::min(FSouth, std::min(start.Latitude, end.Latitude) - LatitudeMargin);
        FNorth = std::max(FNorth, std::max(start.Latitude, end.Latitude) + LatitudeMargin);
    }
    if (!finite) {
        // No band arithmetic on infinities or NaN: every edge in one band for every latitude.
        FSouth = -INFINITY;
        FNorth = INFINITY;
    }

    const auto edgeBands = [&](std::uint32_t End) {
        const TBoundaryPoint& start = EdgeStart(Ring, End);
        const TBoundaryPoint& end = Ring[End];
        return std::pair(Band(std::min(start.Latitude, end.Latitude) - LatitudeMargin),
                         Band(std::max(start.Latitude, end.Latitude) + LatitudeMargin));
    };
    const auto listings = [&] {
        std::size_t total = 0;
        for (const std::uint32_t edge : edges) {
            const auto [first, last] = edgeBands(edge);
            total += last - first + 1;
        }
        return total;
    };
    const double span = FNorth - FSouth;
    for (std::size_t bands = std::max<std::size_t>(1, edges.size() / EdgesPerBand); bands > 1;
         bands /= 2) {
        FBandCount = bands;
        FBandsPerDegree = double(bands) / span;
        if (finite && span > 0 && std::isfinite(FBandsPerDegree) && FBandsPerDegree > 0 &&
            listings() <= MaxListingsPerEdge * edges.size())
            break;
        FBandCount = 1;
        FBandsPerDegree = 0.0;
    }

    FBandStarts.assign(FBandCount + 1, 0);
    for (const std::uint32_t edge : edges) {
        const auto [first, last] = edgeBands(edge);
        for (std::size_t band = first; band <= last; ++band)
            ++FBandStarts[band + 1];
    }
    for (std::size_t band = 0; band < FBandCount; ++band)
        FBandStarts[band + 1] += FBandStarts[band];
    FEdges.resize(FBandStarts.back());
    std::vector<std::uint32_t> next(FBandStarts.begin(), FBandStarts.end() - 1);
    for (const std::uint32_t edge : edges) {
        const auto [first, last] = edgeBands(edge);
        for (std::size_t band = first; band <= last; ++band)
            FEdges[next[band]++] = edge;
    }
}

std::size_t TRingIndex::Band(double Y) const noexcept {
    // Rounding keeps this monotonic in Y, so a latitude within an edge's widened range falls in
    // a band between those of the range's ends. NaN (one band over infinities) gives band 0.
    const double position = (Y - FSouth) * FBandsPerDegree;
    return position < double(FBandCount) ? std::size_t(position) : FBandCount - 1;
}

bool TRingIndex::PointInRing(const TBoundaryRing& Ring, double X, double Y) const noexcept {
    // Also false for a NaN latitude, for which no test of the scan holds either.
    if (!(Y >= FSouth && Y <= FNorth))
        return false;
    const std::size_t band = Band(Y);
    const std::uint32_t* const end = FEdges.data() + FBandStarts[band + 1];
    bool inside = false;
    for (const std::uint32_t* edge = FEdges.data() + FBandStarts[band]; edge != end; ++edge) {
        if (EdgeHoldsOrCrosses(EdgeStart(Ring, *edge), Ring[*edge], X, Y, inside))
            return true;
    }
    return inside;
}
