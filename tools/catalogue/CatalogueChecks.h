#pragma once

#include "CatalogueTypes.h"

/// Checks every rule that the application relies on, and throws TError naming the first
/// entry that breaks one:
/// - area names are unique; a parent is an earlier area;
/// - a root's name has no " — "; every other area's name is "<prefix> — <own name>" with
///   exactly one separator and both sides non-empty, and all areas under one root share one
///   prefix;
/// - a place lists 1 to MaxPlaceParents distinct areas, none of them a root;
/// - places are in the code-point order of their names;
/// - every entry has a polygon, every polygon a ring, every ring is closed and has at least 4
///   points, longitudes lie in [-180, 180] and latitudes in [-90, 90], and every polygon is
///   valid (GEOS).
void CheckCatalogue(const TCatalogue& Catalogue);
