/*
 * Turns a catalogue into one compact JSON string by appending straight to a single buffer.
 * WriteCatalogue writes the parents map, then the areas, then the places. It passes names to
 * AppendString and multipolygons to AppendPolygons, which formats every coordinate through
 * FormatGridCoordinate. At each level of nesting, a comma goes before every element except the
 * first.
 */
#include "CatalogueWriter.h"

#include <cstdio>

namespace {

void AppendString(std::string& Out, const std::string& Text) {
    Out += '"';
    for (const char c : Text) {
        if (c == '"' || c == '\\') {
            Out += '\\';
            Out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            Out += escape;
        } else {
            Out += c;
        }
    }
    Out += '"';
}

// Nests four arrays deep: polygons, then rings, then points, then one [longitude,latitude] pair;
// an empty multipolygon is written as [].
void AppendPolygons(std::string& Out, const TGridMultiPolygon& Polygons) {
    Out += '[';
    for (std::size_t p = 0; p < Polygons.size(); ++p) {
        if (p > 0)
            Out += ',';
        Out += '[';
        for (std::size_t r = 0; r < Polygons[p].size(); ++r) {
            if (r > 0)
                Out += ',';
            Out += '[';
            const TGridRing& ring = Polygons[p][r];
            for (std::size_t i = 0; i < ring.size(); ++i) {
                if (i > 0)
                    Out += ',';
                Out += '[';
                Out += FormatGridCoordinate(ring[i].Longitude);
                Out += ',';
                Out += FormatGridCoordinate(ring[i].Latitude);
                Out += ']';
            }
            Out += ']';
        }
        Out += ']';
    }
    Out += ']';
}

} // namespace

std::string FormatGridCoordinate(std::int64_t Value) {
    const bool negative = Value < 0;
    // Negating in unsigned arithmetic keeps the smallest int64 from overflowing.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(Value) : static_cast<std::uint64_t>(Value);
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / 10'000'000);
    std::uint64_t fraction = magnitude % 10'000'000;
    if (fraction != 0) {
        // Trailing zeros are stripped while counting how many of the seven decimals remain, then
        // leading zeros are restored. For example, 376176000 gives fraction 6176000, which reduces
        // to 6176 with 4 digits, so "37.6176"; 370000500 gives 5 with 5 digits, padded to
        // "37.00005".
        int digits = 7;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        std::string decimals = std::to_string(fraction);
        text += '.';
        text.append(static_cast<std::size_t>(digits) - decimals.size(), '0');
        text += decimals;
    }
    return text;
}

std::string WriteCatalogue(const TCatalogue& Catalogue) {
    std::string out;
    out += "{\"parents\":{";
    bool first = true;
    for (const TCatalogueArea& area : Catalogue.Areas) {
        // Areas with an empty parent are left out of the map, so the index cannot place the commas
        // and the first flag does. An empty catalogue gives {"parents":{},"areas":[],"places":[]}.
        if (area.Parent.empty())
            continue;
        if (!first)
            out += ',';
        first = false;
        AppendString(out, area.Name);
        out += ':';
        AppendString(out, area.Parent);
    }
    out += "},\"areas\":[";
    for (std::size_t i = 0; i < Catalogue.Areas.size(); ++i) {
        if (i > 0)
            out += ',';
        out += '[';
        AppendString(out, Catalogue.Areas[i].Name);
        out += ',';
        AppendPolygons(out, Catalogue.Areas[i].Polygons);
        out += ']';
    }
    out += "],\"places\":[";
    for (std::size_t i = 0; i < Catalogue.Places.size(); ++i) {
        const TCataloguePlace& place = Catalogue.Places[i];
        if (i > 0)
            out += ',';
        out += '[';
        AppendString(out, place.Name);
        out += ',';
        AppendPolygons(out, place.Polygons);
        out += ",[";
        for (std::size_t j = 0; j < place.Parents.size(); ++j) {
            if (j > 0)
                out += ',';
            AppendString(out, place.Parents[j]);
        }
        out += "]]";
    }
    out += "]}";
    return out;
}
