#pragma once

#include "CatalogueTypes.h"

#include <QString>
#include <QStringList>

/// The GeoJSON files of the geodata folder that the catalogue is built from, relative to it.
QStringList GeodataFiles();

/// Reads the geodata folder (the files of GeodataFiles(), described in its SOURCES.md) into the
/// builder's sources:
/// - the city and the region: the two outlines of derived/;
/// - okrugs: gislab-moscow/ao.geojson, or the union of their districts, or the whole okrug of
///   timurkanaz-osm (the builder takes the most precise);
/// - districts and settlements: gislab-moscow/mo.geojson for the list, names and okrugs, with
///   the seven-decimal OpenStreetMap geometry of timurkanaz-osm where it has the district;
/// - region units: timurkanaz-osm/moscow_oblast_municipalities.geojson;
/// - places: every named feature of the five place files (swimming pools left out).
/// Own names are written as OpenStreetMap writes them ("Тверской район", "район Коньково",
/// "поселение Сосенское", "городской округ Химки", "Сергиево-Посадский городской округ").
/// Throws TError naming the file for a missing or unreadable file, a feature of an unexpected
/// form, or a district that cannot be matched.
TCatalogueSources ReadGeodataSources(const QString& Folder);
