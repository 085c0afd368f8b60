#pragma once

#include <cmath>
#include <vector>

/// One boundary point in decimal degrees, longitude first as in GeoJSON.
struct TBoundaryPoint {
    double Longitude = 0.0;
    double Latitude = 0.0;
};

/// A ring: closed (last point repeating the first) or open; both read the same way.
using TBoundaryRing = std::vector<TBoundaryPoint>;

/// One edge's share of the even-odd ray test of PointInRing, from Prev to Cur (Prev differs
/// from Cur). Returns true when the point (X longitude, Y latitude) lies on the edge within
/// the absolute tolerance of 1e-12 square degrees; otherwise flips Inside when the edge
/// crosses the point's latitude east of the point. Each operation is rounded on its own in the
/// order written, so every caller gets the same bits.
inline bool EdgeHoldsOrCrosses(const TBoundaryPoint& Prev, const TBoundaryPoint& Cur, double X,
                               double Y, bool& Inside) noexcept {
    const double cross = (X - Prev.Longitude) * (Cur.Latitude - Prev.Latitude) -
                         (Y - Prev.Latitude) * (Cur.Longitude - Prev.Longitude);
    if (std::fabs(cross) < 1e-12 && (X - Prev.Longitude) * (X - Cur.Longitude) <= 0 &&
        (Y - Prev.Latitude) * (Y - Cur.Latitude) <= 0)
        return true;
    if ((Cur.Latitude > Y) != (Prev.Latitude > Y)) {
        const double xi =
            Prev.Longitude + ((Y - Prev.Latitude) * (Cur.Longitude - Prev.Longitude)) /
                                 (Cur.Latitude - Prev.Latitude);
        if (X < xi)
            Inside = !Inside;
    }
    return false;
}

/// Even-odd ray test with an absolute boundary tolerance of 1e-12 square degrees: true when
/// the point (X longitude, Y latitude) lies inside Ring or on its boundary. Zero-length edges
/// are skipped, so a closed ring and the same ring open give the same answers.
/// Precondition: Ring has at least one point.
bool PointInRing(const TBoundaryRing& Ring, double X, double Y) noexcept;
