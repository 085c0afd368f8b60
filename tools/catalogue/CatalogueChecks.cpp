/*
 * Checks a finished catalogue in three passes and throws TError at the first broken rule: areas,
 * then places, then every entry's geometry. The area pass fills name-to-index, name-to-root and
 * root-to-prefix maps as it walks, so an area can only name a parent already seen. The place pass
 * resolves each listed parent through those maps. Geometry is checked last, with one GEOS context
 * shared by all entries.
 */
#include "CatalogueChecks.h"

#include "CatalogueBuilder.h"
#include "Errors.h"
#include "Geos.h"

#include <QString>

#include <map>
#include <set>

namespace {

QString Q(const std::string& Text) {
    return QString::fromStdString(Text);
}

[[noreturn]] void Broken(const QString& Message) {
    throw TError(Message);
}

// Each search restarts one byte after the last match, so matches that share a space are both
// counted: " — — " counts as two.
std::size_t CountSeparators(const std::string& Name) {
    std::size_t count = 0;
    const std::string separator = AreaNameSeparator;
    for (std::size_t at = Name.find(separator); at != std::string::npos;
         at = Name.find(separator, at + 1))
        ++count;
    return count;
}

// The coordinate limits in grid units, degrees times 10^7: 180 degrees is 1,800,000,000.
constexpr std::int64_t MaxLongitude = 180'0000000;
constexpr std::int64_t MaxLatitude = 90'0000000;

// The plain ring checks run over every polygon before any GEOS work, so a ring too short or not
// closed is reported in those words.
void CheckGeometry(const TGeos& Geos, const std::string& Name, const TGridMultiPolygon& Polygons) {
    if (Polygons.empty())
        Broken(QStringLiteral("'%1' has no polygon").arg(Q(Name)));
    for (const TGridPolygon& polygon : Polygons) {
        if (polygon.empty())
            Broken(QStringLiteral("'%1' has a polygon without rings").arg(Q(Name)));
        for (const TGridRing& ring : polygon) {
            if (ring.size() < 4)
                Broken(QStringLiteral("'%1' has a ring of fewer than 4 points").arg(Q(Name)));
            if (!(ring.front() == ring.back()))
                Broken(QStringLiteral("'%1' has a ring that is not closed").arg(Q(Name)));
            for (const TGridPoint& point : ring)
                if (point.Longitude < -MaxLongitude || point.Longitude > MaxLongitude ||
                    point.Latitude < -MaxLatitude || point.Latitude > MaxLatitude)
                    Broken(QStringLiteral("'%1' has a point outside the longitude and "
                                          "latitude ranges")
                               .arg(Q(Name)));
        }
    }
    // Each polygon is tested alone, wrapped as a one-polygon multipolygon, so the test covers its
    // own rings and not how the entry's polygons lie against each other.
    for (std::size_t index = 0; index < Polygons.size(); ++index) {
        const TGeometry polygon = MakeMultiPolygon(Geos, TGridMultiPolygon{Polygons[index]});
        if (!IsValid(Geos, polygon)) {
            // GEOS hands back an allocated reason string; it is copied into a QString, then
            // released with GEOSFree_r.
            char* reason = GEOSisValidReason_r(Geos.Handle(), polygon.Get());
            const QString text = reason != nullptr ? QString::fromUtf8(reason) : QString();
            GEOSFree_r(Geos.Handle(), reason);
            Broken(QStringLiteral("'%1' has an invalid polygon: %2").arg(Q(Name), text));
        }
    }
}

} // namespace

void CheckCatalogue(const TCatalogue& Catalogue) {
    // The maps hold only areas already visited, which is what makes "a parent is an earlier area"
    // checkable in one pass.
    std::map<std::string, std::size_t> areaIndex;
    std::map<std::string, std::string> rootOf;
    std::map<std::string, std::string> prefixOfRoot;
    const std::string separator = AreaNameSeparator;
    for (std::size_t index = 0; index < Catalogue.Areas.size(); ++index) {
        const TCatalogueArea& area = Catalogue.Areas[index];
        if (areaIndex.count(area.Name) != 0)
            Broken(QStringLiteral("Area name '%1' occurs twice").arg(Q(area.Name)));
        if (area.Parent.empty()) {
            if (CountSeparators(area.Name) != 0)
                Broken(QStringLiteral("Root '%1' contains the separator").arg(Q(area.Name)));
            rootOf[area.Name] = area.Name;
        } else {
            // A self-parent fails here too, because the area's own name is added to areaIndex only
            // at the end of its step.
            if (areaIndex.count(area.Parent) == 0)
                Broken(QStringLiteral("Parent '%1' of area '%2' is not an earlier area")
                           .arg(Q(area.Parent), Q(area.Name)));
            const std::size_t at = area.Name.find(separator);
            // at == 0 means an empty prefix, and a separator ending the name means an empty own
            // name; "Москва — Тверской район" passes with prefix "Москва".
            if (CountSeparators(area.Name) != 1 || at == 0 ||
                at + separator.size() == area.Name.size())
                Broken(QStringLiteral("Area '%1' is not named as prefix, separator, own name")
                           .arg(Q(area.Name)));
            // at() cannot throw here: the parent is in areaIndex, and every area entered there got
            // its rootOf entry first.
            const std::string root = rootOf.at(area.Parent);
            const std::string prefix = area.Name.substr(0, at);
            // The first child under a root fixes that root's prefix; a later child with a
            // different prefix fails.
            const auto [known, inserted] = prefixOfRoot.emplace(root, prefix);
            if (!inserted && known->second != prefix)
                Broken(QStringLiteral("Area '%1' does not use the prefix '%2' of the areas under "
                                      "'%3'")
                           .arg(Q(area.Name), Q(known->second), Q(root)));
            rootOf[area.Name] = root;
        }
        areaIndex[area.Name] = index;
    }

    for (std::size_t index = 0; index < Catalogue.Places.size(); ++index) {
        const TCataloguePlace& place = Catalogue.Places[index];
        if (place.Parents.empty())
            Broken(QStringLiteral("Place '%1' lists no area").arg(Q(place.Name)));
        if (place.Parents.size() > MaxPlaceParents)
            Broken(QStringLiteral("Place '%1' lists more than %2 areas")
                       .arg(Q(place.Name))
                       .arg(MaxPlaceParents));
        std::set<std::string> listed;
        for (const std::string& parent : place.Parents) {
            const auto area = areaIndex.find(parent);
            if (area == areaIndex.end())
                Broken(QStringLiteral("Place '%1' lists the unknown area '%2'")
                           .arg(Q(place.Name), Q(parent)));
            // A root is recognised by its empty Parent, the same test that admitted it in the area
            // pass.
            if (Catalogue.Areas[area->second].Parent.empty())
                Broken(
                    QStringLiteral("Place '%1' lists the root '%2'").arg(Q(place.Name), Q(parent)));
            if (!listed.insert(parent).second)
                Broken(QStringLiteral("Place '%1' lists '%2' twice").arg(Q(place.Name), Q(parent)));
        }
        // Byte order of UTF-8 text is the order of its code points.
        if (index > 0 && place.Name < Catalogue.Places[index - 1].Name)
            Broken(QStringLiteral("Place '%1' is out of code-point order").arg(Q(place.Name)));
    }

    // Geometry runs only once every name and list rule has held, so a structural error is reported
    // before a geometric one.
    const TGeos geos;
    for (const TCatalogueArea& area : Catalogue.Areas)
        CheckGeometry(geos, area.Name, area.Polygons);
    for (const TCataloguePlace& place : Catalogue.Places)
        CheckGeometry(geos, place.Name, place.Polygons);
}
