#pragma once

#include "CatalogueTypes.h"

#include <geos_c.h>

#include <string>
#include <vector>

// A thin RAII layer over the reentrant GEOS C API (geos_c.h). Every geometry here is planar,
// in decimal degrees, x = longitude and y = latitude; areas are therefore in square degrees.

/// One GEOS context. GEOS reports failures through a message handler; `Fail` turns the last
/// message into a TError. Not copyable: every geometry keeps a pointer to its context.
class TGeos {
public:
    TGeos();
    ~TGeos();
    TGeos(const TGeos&) = delete;
    TGeos& operator=(const TGeos&) = delete;

    GEOSContextHandle_t Handle() const { return FHandle; }

    /// Throws TError "GEOS <Operation> failed: <last GEOS message>".
    [[noreturn]] void Fail(const char* Operation) const;

private:
    static void StoreMessage(const char* Message, void* Self);

    GEOSContextHandle_t FHandle = nullptr;
    std::string FLastMessage;
};

/// Owns one GEOSGeometry of a context; empty when default-constructed or moved from.
class TGeometry {
public:
    TGeometry() = default;
    /// Takes ownership of Geometry; throws as TGeos::Fail(Operation) when it is null.
    TGeometry(const TGeos& Geos, GEOSGeometry* Geometry, const char* Operation);
    TGeometry(TGeometry&& Other) noexcept;
    TGeometry& operator=(TGeometry&& Other) noexcept;
    TGeometry(const TGeometry&) = delete;
    TGeometry& operator=(const TGeometry&) = delete;
    ~TGeometry();

    const GEOSGeometry* Get() const { return FGeometry; }
    bool IsEmpty() const { return FGeometry == nullptr; }

private:
    const TGeos* FGeos = nullptr;
    GEOSGeometry* FGeometry = nullptr;
};

/// A prepared geometry for repeated predicates; borrows the geometry it was made from, which
/// must outlive it.
class TPreparedGeometry {
public:
    TPreparedGeometry(const TGeos& Geos, const TGeometry& Geometry);
    TPreparedGeometry(TPreparedGeometry&& Other) noexcept;
    TPreparedGeometry& operator=(TPreparedGeometry&&) = delete;
    TPreparedGeometry(const TPreparedGeometry&) = delete;
    TPreparedGeometry& operator=(const TPreparedGeometry&) = delete;
    ~TPreparedGeometry();

    bool Intersects(const TGeometry& Other) const;
    bool ContainsProperly(const TGeometry& Other) const;

private:
    const TGeos* FGeos = nullptr;
    const GEOSPreparedGeometry* FPrepared = nullptr;
};

/// Smallest and largest longitude and latitude of a geometry; empty (West > East) for none.
struct TEnvelope {
    double West = 180.0;
    double South = 90.0;
    double East = -180.0;
    double North = -90.0;

    bool IsEmpty() const { return West > East; }
    bool Intersects(const TEnvelope& Other) const {
        return !IsEmpty() && !Other.IsEmpty() && West <= Other.East && Other.West <= East &&
               South <= Other.North && Other.South <= North;
    }
};

/// The grid of the catalogue: coordinates are rounded to seven decimals.
inline constexpr double CatalogueGridSize = 1e-7;

/// A MultiPolygon from source polygons. Open rings are closed; rings that have fewer than 4
/// points once closed (no area) are dropped, and a polygon whose outer ring is dropped is
/// dropped whole. The result may be invalid (self-intersections are kept for `Repair`).
TGeometry MakeMultiPolygon(const TGeos& Geos, const TSourceMultiPolygon& Polygons);

/// A MultiPolygon from catalogue polygons (grid coordinates).
TGeometry MakeMultiPolygon(const TGeos& Geos, const TGridMultiPolygon& Polygons);

bool IsValid(const TGeos& Geos, const TGeometry& Geometry);

/// Geometry made valid the way GEOS MakeValid does it (the "linework" method, which keeps both
/// lobes of a bow-tie and so the area), reduced to its polygonal part as a MultiPolygon. A
/// valid input is returned as a MultiPolygon unchanged.
TGeometry Repair(const TGeos& Geos, const TGeometry& Geometry);

/// Geometry snapped to the catalogue grid with GEOS's topology-preserving precision reducer:
/// the result is valid, its polygonal part as a MultiPolygon (parts that collapse vanish).
TGeometry RoundToGrid(const TGeos& Geos, const TGeometry& Geometry);

TGeometry Union(const TGeos& Geos, const std::vector<const TGeometry*>& Parts);
TGeometry Difference(const TGeos& Geos, const TGeometry& A, const TGeometry& B);
TGeometry Intersection(const TGeos& Geos, const TGeometry& A, const TGeometry& B);

/// The outer rings of every polygon of a polygonal geometry, as a MultiPolygon without holes.
TGeometry Shells(const TGeos& Geos, const TGeometry& Geometry);

/// Area in square degrees (0 for an empty geometry).
double Area(const TGeos& Geos, const TGeometry& Geometry);
TEnvelope Envelope(const TGeos& Geos, const TGeometry& Geometry);
/// Number of polygons of a polygonal geometry and of points of all their rings.
std::size_t PolygonCount(const TGeos& Geos, const TGeometry& Geometry);
std::size_t PointCount(const TGeos& Geos, const TGeometry& Geometry);

/// The polygons of a polygonal geometry on the catalogue grid, outer rings counter-clockwise
/// and holes clockwise (the GeoJSON rule), every ring closed as GEOS keeps it.
TGridMultiPolygon ToGrid(const TGeos& Geos, const TGeometry& Geometry);

/// Polygon PolygonIndex of a polygonal geometry as a geometry of its own (a copy).
TGeometry PolygonAt(const TGeos& Geos, const TGeometry& Geometry, int PolygonIndex);
