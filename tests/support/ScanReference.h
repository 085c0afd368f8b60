#pragma once

#include "AdministrativeAreas.h"

#include <vector>

/// The polygons of Area, read back from its BoundaryCoordinates text: exact for coordinates of
/// at most 15 significant digits, as every coordinate of the catalogue has.
TBoundaryPolygons PolygonsOf(const TAdministrativeArea& Area);

/// Contains without an index: the box test, then PointInRing over every ring, the reference
/// that the indexed TAdministrativeArea::Contains must match bit for bit.
class TScanReference {
public:
    explicit TScanReference(const TAdministrativeArea& Area);

    /// The box of every point, then each polygon's outer ring and holes scanned edge by edge.
    bool Contains(double Longitude, double Latitude) const noexcept;

    /// The same answers, faster: the scan passes over each run of 32 consecutive edges (and
    /// each group of 32 runs) whose points all lie more than 1e-6 degrees above or below the
    /// point, as neither the boundary test nor the crossing test of such an edge can hold. Fast
    /// enough for a million points.
    /// Precondition: finite coordinates, as in any catalogue.
    bool ContainsSkippingRuns(double Longitude, double Latitude) const noexcept;

    const TBoundaryPolygons& Polygons() const noexcept { return FPolygons; }

private:
    struct TRun {
        double South;
        double North;
    };

    template <typename TRingTest>
    bool ContainsBy(double Longitude, double Latitude, TRingTest InRing) const noexcept;
    bool InRingSkippingRuns(std::size_t Ring, double X, double Y) const noexcept;

    TBoundaryPolygons FPolygons;
    std::vector<const TBoundaryRing*> FRings;
    std::vector<std::vector<TRun>> FRuns;   // the bounds of 32 edges, ring by ring
    std::vector<std::vector<TRun>> FGroups; // the bounds of 32 runs, ring by ring
    double FWest = 180.0;
    double FSouth = 90.0;
    double FEast = -180.0;
    double FNorth = -90.0;
};
