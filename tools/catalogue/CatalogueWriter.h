#pragma once

#include "CatalogueTypes.h"

#include <string>

/// The catalogue document as UTF-8 JSON without spaces or line breaks:
/// {"parents":{…},"areas":[[name,multipolygon],…],"places":[[name,multipolygon,[areas…]],…]}.
/// "parents" has one member per area with a parent, in area order. A coordinate is written
/// with the fewest digits that give its seven-decimal value: no trailing zeros, no point for
/// a whole number (37.6176, 37). Names are written as they are, only ", \ and control
/// characters escaped. The same catalogue always gives the same bytes.
std::string WriteCatalogue(const TCatalogue& Catalogue);

/// A grid coordinate (degrees times 10^7) as the document writes it.
std::string FormatGridCoordinate(std::int64_t Value);
