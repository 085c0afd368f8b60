#pragma once

#include "Ring.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TJsonValue;
struct TTerritoryIndex;

/// A polygon: the outer ring first, every further ring a hole.
using TBoundaryPolygon = std::vector<TBoundaryRing>;
using TBoundaryPolygons = std::vector<TBoundaryPolygon>;

class TAdministrativeArea;
/// The owning territory list: every area in catalogue order, then every place.
using TAdministrativeAreaList = std::vector<std::unique_ptr<TAdministrativeArea>>;

/// A territory: a root area, an administrative area, a named place or a merged search
/// territory. A place has non-empty PlaceParents; any other territory is an area, and an area
/// with an empty ParentName is a root. Complete when the loader or CombineRegions returns it,
/// never changed afterwards.
class TAdministrativeArea {
public:
    TAdministrativeArea() = default;
    ~TAdministrativeArea();
    TAdministrativeArea(const TAdministrativeArea&) = delete;
    TAdministrativeArea& operator=(const TAdministrativeArea&) = delete;

    const QString& Name() const { return FName; }
    const QString& ParentName() const { return FParentName; }
    const QStringList& PlaceParents() const { return FPlaceParents; }

    /// True when the point (decimal degrees) lies in the territory: inside the outer ring of
    /// one of its polygons, its edges included, and in none of that polygon's holes (whose
    /// edges count as the hole's). The first call that passes the box test indexes the rings
    /// by latitude; the answers are those of PointInRing over every ring, bit for bit. Allocates
    /// nothing once the index exists.
    bool Contains(double Longitude, double Latitude) const noexcept;

    /// The bounding box as the API's query fragment "swlat=…&swlng=…&nelat=…&nelng=…", seven
    /// decimals with a "." whatever the locale.
    QString BoundsQuery() const;

    /// The polygons as a GeoJSON MultiPolygon coordinate literal, longitude first, up to 15
    /// significant digits, plain decimals down to 0.00001, no spaces: [[[[37.5,55.7],…]]].
    QString BoundaryCoordinates() const;

    /// A new territory with the polygons of every root area of Areas, in list order, and their
    /// joint box. Throws TError "No regional boundaries found" when no root has a polygon. The
    /// result owns copies of the polygons, so it outlives Areas.
    static std::unique_ptr<TAdministrativeArea>
    CombineRegions(const TAdministrativeAreaList& Areas);

private:
    friend TAdministrativeAreaList ReadAdministrativeAreasDocument(const QByteArray& Utf8Text);
    friend class TCatalogueReader;

    /// Replaces the polygons and the box from a JSON multipolygon. Throws TError "Invalid class
    /// typecast" for a non-array level or a non-number coordinate.
    void LoadPolygons(const TJsonValue& MultiPolygon);
    void WidenBox(double West, double South, double East, double North);
    /// Widens the box to hold Point.
    void WidenBox(const TBoundaryPoint& Point);
    /// Sets FIndex, or leaves it empty when memory runs short (Contains then scans every edge,
    /// with the same answers).
    void BuildIndex() const noexcept;

    QString FName;
    QString FParentName;
    QStringList FPlaceParents;
    TBoundaryPolygons FPolygons;
    // The empty box: west above east and south above north, so it holds no point.
    double FWest = 180.0;
    double FSouth = 90.0;
    double FEast = -180.0;
    double FNorth = -90.0;
    // Built once, by the first Contains that needs it; the polygons never change afterwards.
    mutable std::once_flag FIndexOnce;
    mutable std::unique_ptr<const TTerritoryIndex> FIndex;
};

/// The catalogue embedded in the program as the resource ADMINISTRATIVE_AREAS. Throws TError
/// "Resource ADMINISTRATIVE_AREAS not found" when the program carries none, and otherwise as
/// ParseAdministrativeAreas.
TAdministrativeAreaList LoadAdministrativeAreas();

/// Builds the territory list from a catalogue document (UTF-8 JSON with "parents", "areas"
/// and optional "places"). Throws TError with the reader's message for a defective document;
/// nothing is returned then.
TAdministrativeAreaList ParseAdministrativeAreas(const QByteArray& Utf8Text);

/// ParseAdministrativeAreas' fast road: the territories read straight from the text, without a
/// document tree, or nothing for any text it does not read as a well-formed catalogue (a syntax
/// fault, a member of an unexpected kind, a short entry). Where it answers, the answer is that
/// of ReadAdministrativeAreasDocument.
std::optional<TAdministrativeAreaList> StreamAdministrativeAreas(const QByteArray& Utf8Text);

/// ParseAdministrativeAreas' exact road: the text read through the JSON view, every outcome
/// (territories or the TError) given by its steps.
TAdministrativeAreaList ReadAdministrativeAreasDocument(const QByteArray& Utf8Text);
