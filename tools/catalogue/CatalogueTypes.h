#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The catalogue builder's data: what a front end reads from its sources (TCatalogueSources,
// coordinates as doubles in decimal degrees) and the finished document (TCatalogue,
// coordinates as whole multiples of 1e-7 degree). Every name is UTF-8 text; longitude first.

struct TSourcePoint {
    double Longitude = 0.0;
    double Latitude = 0.0;
};
using TSourceRing = std::vector<TSourcePoint>;
/// The outer ring first, every further ring a hole.
using TSourcePolygon = std::vector<TSourceRing>;
using TSourceMultiPolygon = std::vector<TSourcePolygon>;

/// One geometry offered for an area or a place.
struct TSourceGeometry {
    TSourceMultiPolygon Polygons;
    /// Decimals the source writes for its coordinates (OpenStreetMap: 7); the higher, the
    /// more precise.
    int Decimals = 0;
    /// Which source it came from, for the build report ("timurkanaz-osm/…geojson").
    std::string Origin;
    /// Instead of Polygons: the union of the area's child areas (an okrug made of its
    /// districts). Its precision is the lowest of the children's chosen geometries.
    bool FromChildren = false;
};

/// An administrative area of a front end, named by its own name alone ("Тверской район"):
/// the builder adds the prefix and the separator.
struct TSourceArea {
    std::string OwnName;
    /// For a district: the own name of its okrug. Empty otherwise.
    std::string ParentOwnName;
    /// The geometries on offer; the builder keeps the most precise (the first of the most
    /// precise on a tie). At least one.
    std::vector<TSourceGeometry> Candidates;
};

/// One feature of a named-place source.
struct TSourcePlace {
    std::string Name;
    TSourceGeometry Geometry;
    /// Features of one source with the same key are parts of one object, as long as they lie
    /// within MaxPartGapKm of each other (box to box); negative: at any distance.
    std::string ObjectKey;
    double MaxPartGapKm = -1.0;
    /// A feature smaller than this (square kilometres) is a crumb that the source cut off at
    /// a border, not a place, and is left out.
    double MinFeatureKm2 = 0.0;
    /// The source's position among the front end's sources; places of the same source are
    /// never taken for duplicates of each other.
    int SourceIndex = 0;
    /// The source as the build report counts its places ("an OpenStreetMap extract"); empty:
    /// Geometry.Origin, for a source whose origin is the same for all its features.
    std::string Source;
};

/// Everything a front end hands to the builder.
struct TCatalogueSources {
    std::string CityName;     ///< "Москва"
    std::string RegionName;   ///< "Московская область"
    std::string CityPrefix;   ///< "Москва"
    std::string RegionPrefix; ///< "Область"
    std::vector<TSourceGeometry> City;
    /// The region's outline; its holes are ignored, the city's parts inside it become holes.
    std::vector<TSourceGeometry> Region;
    std::vector<TSourceArea> Okrugs;
    std::vector<TSourceArea> Districts;
    std::vector<TSourceArea> RegionUnits;
    std::vector<TSourcePlace> Places;
};

/// A point on the catalogue grid: degrees times 10^7.
struct TGridPoint {
    std::int64_t Longitude = 0;
    std::int64_t Latitude = 0;
    friend bool operator==(const TGridPoint&, const TGridPoint&) = default;
};
using TGridRing = std::vector<TGridPoint>;
using TGridPolygon = std::vector<TGridRing>;
using TGridMultiPolygon = std::vector<TGridPolygon>;

struct TCatalogueArea {
    std::string Name;
    /// Empty for a root.
    std::string Parent;
    TGridMultiPolygon Polygons;
};

struct TCataloguePlace {
    std::string Name;
    /// The areas holding the place, the largest share first.
    std::vector<std::string> Parents;
    TGridMultiPolygon Polygons;
};

/// The document: areas in catalogue order (every parent before its children), places in the
/// code-point order of their names.
struct TCatalogue {
    std::vector<TCatalogueArea> Areas;
    std::vector<TCataloguePlace> Places;
};
