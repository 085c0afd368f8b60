#pragma once

#include "CatalogueTypes.h"

#include <cstddef>
#include <string>
#include <vector>

/// The separator between an area's prefix and its own name: a space, U+2014 EM DASH, a space.
inline constexpr const char* AreaNameSeparator = " \u2014 ";

/// At most this many areas are listed for one place.
inline constexpr std::size_t MaxPlaceParents = 10;

/// What a build chose and mended, one line per fact worth telling (which source gave each
/// area, repaired geometries, dropped and merged places).
struct TBuildReport {
    std::vector<std::string> Lines;
    /// How many entries of the catalogue got their name from LatinLookAlikesReplaced.
    std::size_t MendedNames = 0;
};

/// Builds the catalogue from what a front end read:
/// 1. every geometry is made valid (GEOS MakeValid, which keeps the area) and snapped to the
///    seven-decimal grid; each area keeps its most precise candidate; an outline that is a
///    union of units (the city's, an okrug made of its districts) loses the sliver holes
///    (under 0.005 km²) that gaps between those units leave;
/// 2. every own name and place name has its Latin look-alikes replaced
///    (LatinLookAlikesReplaced: a name typed with a Latin "c" is then found by its Cyrillic
///    spelling); areas are named "<prefix> — <own name>" and ordered: the city, the region,
///    the okrugs, the districts okrug by okrug, the region's units; within a level by own name
///    without its kind word ("район", "городской округ"…) and with "ё" read as "е";
/// 3. the region becomes its outline's outer rings less the city: a city part that touches
///    or crosses the outline is cut out (crumbs under 0.005 km² that the cut leaves are
///    dropped), one strictly inside becomes a hole that repeats the part's outer ring in
///    reverse order;
/// 4. places without a name, and crumbs under a source's MinFeatureKm2, are dropped; features
///    of one object are merged; the same place from two sources (equal names once case, "ё",
///    quotes, brackets and hyphens are folded, and overlapping polygons) is kept once, from
///    the more precise source (more decimals, then more points, then the earlier source),
///    unless that one has less than half the other's area (a piece cut at a border);
/// 5. each place lists the districts and region units holding it (an okrug only where none of
///    its districts does), the largest share first, at most MaxPlaceParents; an area holds a
///    place when it has at least 1 % of it or 10 ha of it, and the area with the largest share
///    always does; a place that no area holds (outside both roots) is dropped;
/// 6. places are ordered by the code points of their names, equal names in source order.
/// The result passes CheckCatalogue. Throws TError for inconsistent sources (a district of an
/// unknown okrug, an area without a usable geometry) and for a result that breaks an invariant.
TCatalogue BuildCatalogue(const TCatalogueSources& Sources, TBuildReport& Report);

/// Name with every Latin letter that is drawn like a Cyrillic one (a c e o p x y, A B C E H K M
/// O P T X Y) replaced by that Cyrillic letter, inside each word (a run of letters and marks)
/// that holds a Cyrillic letter and no other non-Cyrillic letter. Pure Latin words, and words
/// with a Latin letter that has no Cyrillic look-alike, stay as they are.
std::string LatinLookAlikesReplaced(const std::string& Name);

/// The key under which two place names count as the same: lower case, "ё" as "е", the
/// characters « » " ( ) - as spaces, no leading, trailing or doubled spaces.
std::string PlaceNameKey(const std::string& Name);
