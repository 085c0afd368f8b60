#pragma once

#include "CatalogueBuilder.h"
#include "CatalogueTypes.h"

#include <QString>

/// Reads an OpenStreetMap extract (.osm.pbf, or .osm XML, optionally .gz/.bz2 compressed; the
/// format follows the file's suffix) that covers Moscow and the Moscow region into the
/// builder's sources. Areas and places are the closed ways and the multipolygon/boundary
/// relations that libosmium's multipolygon assembler builds, with their holes; names are the
/// `name` tags, trimmed. Taken:
/// - the city and the region: the admin_level=4 boundary relations named "Москва" and
///   "Московская область" (exactly one each);
/// - okrugs: admin_level=5 boundaries with at least half of their area in the city;
/// - districts and settlements: admin_level=8 boundaries with at least half of their area in
///   the city, each under the okrug that holds the largest part of it;
/// - region units: admin_level=6 boundaries with at least half of their area in the region;
/// - places: named natural=water (any water=*), leisure=park, leisure=garden, place=square,
///   landuse=forest, natural=wood, boundary=protected_area and leisure=nature_reserve that
///   touch the city or the region; every object is a place of its own (same names stay apart).
/// Ways come before relations, each in id order, so the same extract gives the same sources.
/// Objects the assembler cannot build, and relations with members missing from the extract,
/// are left out and counted in Report. Throws TError for an unreadable file and for a missing
/// or ambiguous root.
TCatalogueSources ReadOsmExtract(const QString& Path, TBuildReport& Report);
