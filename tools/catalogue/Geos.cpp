/*
 * Wraps the reentrant GEOS C API for the catalogue builder. TGeos owns the context handle and
 * keeps the last error message, which Fail turns into a TError. TGeometry and TPreparedGeometry
 * each own one GEOS object and keep a pointer to their TGeos, which must outlive them. The free
 * functions build MultiPolygons from source or grid polygons and run repair, rounding and overlay
 * operations. Each result passes through PolygonalPart, so every one comes back as a MultiPolygon
 * with points, lines and empty polygons dropped. ToGrid converts back into grid rings oriented for
 * output.
 */
#include "Geos.h"

#include "Errors.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <utility>

TGeos::TGeos()
    : FHandle(GEOS_init_r()) {
    if (FHandle == nullptr)
        throw TError(QStringLiteral("GEOS could not be initialised"));
    // The handler receives this object's address, so messages from any call on this handle land in
    // FLastMessage for the next Fail.
    GEOSContext_setErrorMessageHandler_r(FHandle, &TGeos::StoreMessage, this);
}

TGeos::~TGeos() {
    GEOS_finish_r(FHandle);
}

void TGeos::StoreMessage(const char* Message, void* Self) {
    static_cast<TGeos*>(Self)->FLastMessage = Message;
}

void TGeos::Fail(const char* Operation) const {
    throw TError(QStringLiteral("GEOS %1 failed: %2")
                     .arg(QString::fromUtf8(Operation), QString::fromStdString(FLastMessage)));
}

TGeometry::TGeometry(const TGeos& Geos, GEOSGeometry* Geometry, const char* Operation)
    : FGeos(&Geos)
    , FGeometry(Geometry) {
    // A null result means the operation failed. Throwing from the constructor means no destructor
    // runs and nothing is freed.
    if (FGeometry == nullptr)
        Geos.Fail(Operation);
}

TGeometry::TGeometry(TGeometry&& Other) noexcept
    : FGeos(Other.FGeos)
    , FGeometry(std::exchange(Other.FGeometry, nullptr)) {}

TGeometry& TGeometry::operator=(TGeometry&& Other) noexcept {
    if (this != &Other) {
        // The owned geometry is freed before the other's is taken. Self-assignment is skipped, so
        // the object never frees what it keeps.
        if (FGeometry != nullptr)
            GEOSGeom_destroy_r(FGeos->Handle(), FGeometry);
        FGeos = Other.FGeos;
        FGeometry = std::exchange(Other.FGeometry, nullptr);
    }
    return *this;
}

TGeometry::~TGeometry() {
    if (FGeometry != nullptr)
        GEOSGeom_destroy_r(FGeos->Handle(), FGeometry);
}

TPreparedGeometry::TPreparedGeometry(const TGeos& Geos, const TGeometry& Geometry)
    : FGeos(&Geos)
    , FPrepared(GEOSPrepare_r(Geos.Handle(), Geometry.Get())) {
    if (FPrepared == nullptr)
        Geos.Fail("Prepare");
}

TPreparedGeometry::TPreparedGeometry(TPreparedGeometry&& Other) noexcept
    : FGeos(Other.FGeos)
    , FPrepared(std::exchange(Other.FPrepared, nullptr)) {}

TPreparedGeometry::~TPreparedGeometry() {
    if (FPrepared != nullptr)
        GEOSPreparedGeom_destroy_r(FGeos->Handle(), FPrepared);
}

bool TPreparedGeometry::Intersects(const TGeometry& Other) const {
    const char result = GEOSPreparedIntersects_r(FGeos->Handle(), FPrepared, Other.Get());
    // GEOS predicates return 1 for true, 0 for false and 2 on error.
    if (result == 2)
        FGeos->Fail("Intersects");
    return result == 1;
}

bool TPreparedGeometry::ContainsProperly(const TGeometry& Other) const {
    const char result = GEOSPreparedContainsProperly_r(FGeos->Handle(), FPrepared, Other.Get());
    if (result == 2)
        FGeos->Fail("ContainsProperly");
    return result == 1;
}

namespace {

/// Frees geometries that have not been handed over to a collection yet.
class TGeometryParts {
public:
    explicit TGeometryParts(const TGeos& Geos)
        : FGeos(Geos) {}
    TGeometryParts(const TGeometryParts&) = delete;
    TGeometryParts& operator=(const TGeometryParts&) = delete;
    ~TGeometryParts() {
        for (GEOSGeometry* part : FParts)
            GEOSGeom_destroy_r(FGeos.Handle(), part);
    }

    void Add(GEOSGeometry* Part, const char* Operation) {
        if (Part == nullptr)
            FGeos.Fail(Operation);
        FParts.push_back(Part);
    }
    std::size_t Size() const { return FParts.size(); }

    /// Hands every part to a new collection of the given type.
    TGeometry Collect(int Type) {
        // On success the collection owns the parts, so the list is cleared. On failure they stay,
        // the destructor frees them, and the TGeometry constructor throws.
        GEOSGeometry* collection = GEOSGeom_createCollection_r(
            FGeos.Handle(), Type, FParts.data(), static_cast<unsigned>(FParts.size()));
        if (collection != nullptr)
            FParts.clear();
        return TGeometry(FGeos, collection, "createCollection");
    }

    /// Hands the first part to a polygon as its shell, the others as its holes.
    GEOSGeometry* TakePolygon() {
        // Needs at least one part. The list is cleared only when no exception was thrown;
        // otherwise the destructor frees the parts.
        GEOSGeometry* polygon =
            GEOSGeom_createPolygon_r(FGeos.Handle(), FParts.front(), FParts.data() + 1,
                                     static_cast<unsigned>(FParts.size() - 1));
        if (polygon == nullptr)
            FGeos.Fail("createPolygon");
        FParts.clear();
        return polygon;
    }

private:
    const TGeos& FGeos;
    std::vector<GEOSGeometry*> FParts;
};

GEOSGeometry* MakeRing(const TGeos& Geos, const std::vector<double>& XY) {
    GEOSCoordSequence* sequence = GEOSCoordSeq_copyFromBuffer_r(
        Geos.Handle(), XY.data(), static_cast<unsigned>(XY.size() / 2), 0, 0);
    if (sequence == nullptr)
        Geos.Fail("copyFromBuffer");
    // The ring takes the sequence, also when it fails.
    GEOSGeometry* ring = GEOSGeom_createLinearRing_r(Geos.Handle(), sequence);
    if (ring == nullptr)
        Geos.Fail("createLinearRing");
    return ring;
}

/// Rings as flat x,y buffers, closed, those with fewer than 4 points dropped.
template <typename TRing, typename TToDegrees>
std::vector<double> ClosedRing(const TRing& Ring, TToDegrees ToDegrees) {
    std::vector<double> xy;
    xy.reserve(Ring.size() * 2 + 2);
    for (const auto& point : Ring) {
        const auto [x, y] = ToDegrees(point);
        xy.push_back(x);
        xy.push_back(y);
    }
    // An open ring gets its first point repeated. An open 3-point triangle becomes 4 points, 8
    // doubles, and is kept; 2 points close to 3 points, 6 doubles, and are dropped.
    if (xy.size() >= 2 && (xy[0] != xy[xy.size() - 2] || xy[1] != xy[xy.size() - 1])) {
        xy.push_back(xy[0]);
        xy.push_back(xy[1]);
    }
    if (xy.size() < 8)
        xy.clear();
    return xy;
}

template <typename TMulti, typename TToDegrees>
TGeometry MakeMulti(const TGeos& Geos, const TMulti& Polygons, TToDegrees ToDegrees) {
    TGeometryParts polygons(Geos);
    for (const auto& polygon : Polygons) {
        TGeometryParts rings(Geos);
        for (const auto& ring : polygon) {
            std::vector<double> xy = ClosedRing(ring, ToDegrees);
            // If the first ring is dropped, the polygon ends there, so a hole never becomes a
            // shell. A later dropped ring is simply skipped, and a polygon with no rings left adds
            // nothing.
            if (xy.empty()) {
                if (rings.Size() == 0)
                    break; // no outer ring: the polygon has no area
                continue;
            }
            rings.Add(MakeRing(Geos, xy), "createLinearRing");
        }
        if (rings.Size() > 0)
            polygons.Add(rings.TakePolygon(), "createPolygon");
    }
    return polygons.Collect(GEOS_MULTIPOLYGON);
}

/// The polygons of any geometry (a collection from MakeValid included) as one MultiPolygon.
TGeometry PolygonalPart(const TGeos& Geos, const GEOSGeometry* Geometry) {
    TGeometryParts polygons(Geos);
    // The lambda passes itself as self so it can recurse into nested collections. Each kept
    // polygon is cloned because the caller still owns Geometry.
    const auto collect = [&](const auto& self, const GEOSGeometry* part) -> void {
        const int type = GEOSGeomTypeId_r(Geos.Handle(), part);
        if (type == GEOS_POLYGON) {
            if (!GEOSisEmpty_r(Geos.Handle(), part))
                polygons.Add(GEOSGeom_clone_r(Geos.Handle(), part), "clone");
        } else if (type == GEOS_MULTIPOLYGON || type == GEOS_GEOMETRYCOLLECTION) {
            const int count = GEOSGetNumGeometries_r(Geos.Handle(), part);
            for (int index = 0; index < count; ++index)
                self(self, GEOSGetGeometryN_r(Geos.Handle(), part, index));
        }
    };
    collect(collect, Geometry);
    return polygons.Collect(GEOS_MULTIPOLYGON);
}

std::size_t RingPoints(const TGeos& Geos, const GEOSGeometry* Ring) {
    unsigned size = 0;
    if (GEOSCoordSeq_getSize_r(Geos.Handle(), GEOSGeom_getCoordSeq_r(Geos.Handle(), Ring), &size) ==
        0)
        Geos.Fail("getSize");
    // The count includes the closing point that repeats the first.
    return size;
}

TGridRing GridRing(const TGeos& Geos, const GEOSGeometry* Ring, bool CounterClockwise) {
    const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(Geos.Handle(), Ring);
    unsigned size = 0;
    if (sequence == nullptr || GEOSCoordSeq_getSize_r(Geos.Handle(), sequence, &size) == 0)
        Geos.Fail("getCoordSeq");
    std::vector<double> xy(std::size_t(size) * 2);
    if (GEOSCoordSeq_copyToBuffer_r(Geos.Handle(), sequence, xy.data(), 0, 0) == 0)
        Geos.Fail("copyToBuffer");
    char ccw = 0;
    // Orientation is asked only for 4 or more points; a shorter ring leaves ccw at 0 and is
    // treated as clockwise.
    if (size >= 4 && GEOSCoordSeq_isCCW_r(Geos.Handle(), sequence, &ccw) == 0)
        Geos.Fail("isCCW");
    TGridRing ring(size);
    // Each degree value is divided by CatalogueGridSize and rounded to the nearest integer, with
    // halves going away from zero.
    for (std::size_t index = 0; index < size; ++index)
        ring[index] = {std::llround(xy[2 * index] / CatalogueGridSize),
                       std::llround(xy[2 * index + 1] / CatalogueGridSize)};
    // Reversing makes shells counter-clockwise and holes clockwise, whatever order GEOS held them
    // in.
    if ((ccw != 0) != CounterClockwise)
        std::reverse(ring.begin(), ring.end());
    return ring;
}

template <typename TVisit>
void ForEachPolygon(const TGeos& Geos, const TGeometry& G, TVisit Visit) {
    const int type = GEOSGeomTypeId_r(Geos.Handle(), G.Get());
    if (type == GEOS_POLYGON) {
        Visit(G.Get());
        return;
    }
    // Anything other than a Polygon is walked as a collection of its sub-geometries.
    const int count = GEOSGetNumGeometries_r(Geos.Handle(), G.Get());
    for (int index = 0; index < count; ++index)
        Visit(GEOSGetGeometryN_r(Geos.Handle(), G.Get(), index));
}

} // namespace

TGeometry MakeMultiPolygon(const TGeos& Geos, const TSourceMultiPolygon& Polygons) {
    return MakeMulti(Geos, Polygons, [](const TSourcePoint& Point) {
        return std::pair{Point.Longitude, Point.Latitude};
    });
}

TGeometry MakeMultiPolygon(const TGeos& Geos, const TGridMultiPolygon& Polygons) {
    return MakeMulti(Geos, Polygons, [](const TGridPoint& Point) {
        // The inverse of the division in GridRing, exact up to that rounding.
        return std::pair{static_cast<double>(Point.Longitude) * CatalogueGridSize,
                         static_cast<double>(Point.Latitude) * CatalogueGridSize};
    });
}

bool IsValid(const TGeos& Geos, const TGeometry& Geometry) {
    const char result = GEOSisValid_r(Geos.Handle(), Geometry.Get());
    if (result == 2)
        Geos.Fail("isValid");
    return result == 1;
}

TGeometry Repair(const TGeos& Geos, const TGeometry& Geometry) {
    if (IsValid(Geos, Geometry))
        return PolygonalPart(Geos, Geometry.Get());
    const TGeometry valid(Geos, GEOSMakeValid_r(Geos.Handle(), Geometry.Get()), "MakeValid");
    return PolygonalPart(Geos, valid.Get());
}

TGeometry RoundToGrid(const TGeos& Geos, const TGeometry& Geometry) {
    const TGeometry rounded(
        Geos, GEOSGeom_setPrecision_r(Geos.Handle(), Geometry.Get(), CatalogueGridSize, 0),
        "setPrecision");
    return PolygonalPart(Geos, rounded.Get());
}

TGeometry Union(const TGeos& Geos, const std::vector<const TGeometry*>& Parts) {
    TGeometryParts copies(Geos);
    // Parts are cloned because the collection takes ownership of its members; an empty list unites
    // to an empty MultiPolygon.
    for (const TGeometry* part : Parts)
        copies.Add(GEOSGeom_clone_r(Geos.Handle(), part->Get()), "clone");
    const TGeometry collection = copies.Collect(GEOS_GEOMETRYCOLLECTION);
    const TGeometry united(Geos, GEOSUnaryUnion_r(Geos.Handle(), collection.Get()), "UnaryUnion");
    return PolygonalPart(Geos, united.Get());
}

TGeometry Difference(const TGeos& Geos, const TGeometry& A, const TGeometry& B) {
    const TGeometry result(Geos, GEOSDifference_r(Geos.Handle(), A.Get(), B.Get()), "Difference");
    return PolygonalPart(Geos, result.Get());
}

TGeometry Intersection(const TGeos& Geos, const TGeometry& A, const TGeometry& B) {
    const TGeometry result(Geos, GEOSIntersection_r(Geos.Handle(), A.Get(), B.Get()),
                           "Intersection");
    return PolygonalPart(Geos, result.Get());
}

TGeometry Shells(const TGeos& Geos, const TGeometry& Geometry) {
    TGeometryParts polygons(Geos);
    ForEachPolygon(Geos, Geometry, [&](const GEOSGeometry* Polygon) {
        if (GEOSisEmpty_r(Geos.Handle(), Polygon))
            return;
        const GEOSGeometry* shell = GEOSGetExteriorRing_r(Geos.Handle(), Polygon);
        if (shell == nullptr)
            Geos.Fail("getExteriorRing");
        TGeometryParts ring(Geos);
        // Each non-empty polygon is rebuilt from a clone of its exterior ring alone, so its holes
        // are filled.
        ring.Add(GEOSGeom_clone_r(Geos.Handle(), shell), "clone");
        polygons.Add(ring.TakePolygon(), "createPolygon");
    });
    return polygons.Collect(GEOS_MULTIPOLYGON);
}

double Area(const TGeos& Geos, const TGeometry& Geometry) {
    // The area is planar, in coordinate units, so square degrees for these coordinates.
    double area = 0.0;
    if (GEOSArea_r(Geos.Handle(), Geometry.Get(), &area) == 0)
        Geos.Fail("Area");
    return area;
}

TEnvelope Envelope(const TGeos& Geos, const TGeometry& Geometry) {
    TEnvelope envelope;
    // An empty geometry returns the default-constructed envelope as it is.
    if (GEOSisEmpty_r(Geos.Handle(), Geometry.Get()))
        return envelope;
    if (GEOSGeom_getXMin_r(Geos.Handle(), Geometry.Get(), &envelope.West) == 0 ||
        GEOSGeom_getYMin_r(Geos.Handle(), Geometry.Get(), &envelope.South) == 0 ||
        GEOSGeom_getXMax_r(Geos.Handle(), Geometry.Get(), &envelope.East) == 0 ||
        GEOSGeom_getYMax_r(Geos.Handle(), Geometry.Get(), &envelope.North) == 0)
        Geos.Fail("Envelope");
    return envelope;
}

std::size_t PolygonCount(const TGeos& Geos, const TGeometry& Geometry) {
    std::size_t count = 0;
    // Empty polygons are counted here, but PointCount and ToGrid skip them.
    ForEachPolygon(Geos, Geometry, [&](const GEOSGeometry*) { ++count; });
    return count;
}

std::size_t PointCount(const TGeos& Geos, const TGeometry& Geometry) {
    std::size_t count = 0;
    ForEachPolygon(Geos, Geometry, [&](const GEOSGeometry* Polygon) {
        if (GEOSisEmpty_r(Geos.Handle(), Polygon))
            return;
        count += RingPoints(Geos, GEOSGetExteriorRing_r(Geos.Handle(), Polygon));
        const int holes = GEOSGetNumInteriorRings_r(Geos.Handle(), Polygon);
        for (int index = 0; index < holes; ++index)
            count += RingPoints(Geos, GEOSGetInteriorRingN_r(Geos.Handle(), Polygon, index));
    });
    return count;
}

TGridMultiPolygon ToGrid(const TGeos& Geos, const TGeometry& Geometry) {
    TGridMultiPolygon result;
    ForEachPolygon(Geos, Geometry, [&](const GEOSGeometry* Polygon) {
        if (GEOSisEmpty_r(Geos.Handle(), Polygon))
            return;
        TGridPolygon polygon;
        // Ring 0 of each grid polygon is the shell. This matches MakeMultiPolygon, which takes the
        // first ring as the shell.
        polygon.push_back(GridRing(Geos, GEOSGetExteriorRing_r(Geos.Handle(), Polygon), true));
        const int holes = GEOSGetNumInteriorRings_r(Geos.Handle(), Polygon);
        for (int index = 0; index < holes; ++index)
            polygon.push_back(
                GridRing(Geos, GEOSGetInteriorRingN_r(Geos.Handle(), Polygon, index), false));
        result.push_back(std::move(polygon));
    });
    return result;
}

TGeometry PolygonAt(const TGeos& Geos, const TGeometry& Geometry, int PolygonIndex) {
    // A single Polygon is returned whatever the index. Otherwise the index selects a member, and a
    // null result throws. The caller owns the returned clone.
    const GEOSGeometry* polygon =
        GEOSGeomTypeId_r(Geos.Handle(), Geometry.Get()) == GEOS_POLYGON
            ? Geometry.Get()
            : GEOSGetGeometryN_r(Geos.Handle(), Geometry.Get(), PolygonIndex);
    if (polygon == nullptr)
        Geos.Fail("getGeometryN");
    return TGeometry(Geos, GEOSGeom_clone_r(Geos.Handle(), polygon), "clone");
}
