/*
 * Turns the GeoJSON files of one folder into the builder's catalogue sources. TFeatureFile loads
 * and parses a FeatureCollection, reads properties and Polygon or MultiPolygon coordinates from
 * its features, and raises errors that start with the file's relative path. ReadAreas reads the
 * outlines, okrugs, districts and region units, matching features of two files by name through
 * maps whose entries are erased once used, so any leftover is reported. ReadPlaces reads the place
 * files in a fixed order and tags each feature with its file's index and with a key that groups
 * the parts of one object. ReadGeodataSources sets the fixed names and runs both readers.
 */
#include "GeodataSources.h"

#include "Errors.h"
#include "Json.h"

#include <QDir>
#include <QFile>

#include <map>
#include <memory>

namespace {

const QString CityOutlineFile = QStringLiteral("derived/moscow_city_outline.geojson");
const QString RegionOutlineFile = QStringLiteral("derived/moscow_oblast_outline.geojson");
const QString OkrugsFile = QStringLiteral("gislab-moscow/ao.geojson");
const QString DistrictsFile = QStringLiteral("gislab-moscow/mo.geojson");
const QString OsmDistrictsFile = QStringLiteral("timurkanaz-osm/moscow_city_districts.geojson");
const QString RegionUnitsFile =
    QStringLiteral("timurkanaz-osm/moscow_oblast_municipalities.geojson");
const QString OsmProtectedFile =
    QStringLiteral("myhousehub-mo-oopt/osm_protected_areas_2019.geojson");
const QString CentralGreenFile =
    QStringLiteral("ksenob1te-osm-central-green/named_green_central_moscow.geojson");
const QString ParksFile = QStringLiteral("tayeela-osm-parks/parks.geojson");
const QString EastWatersFile =
    QStringLiteral("tiravata-osm-east-mo/named_waterareas_east_mo.geojson");
const QString RegionProtectedFile = QStringLiteral("myhousehub-mo-oopt/mo_oopt.geojson");

// Decimals written by each file (SOURCES.md): OpenStreetMap's seven, or five for the GIS-Lab
// set and the regional protected-areas layer.
constexpr int OsmDecimals = 7;
constexpr int FiveDecimals = 5;
// The parks file splits every object into one feature per part; parts of one park lie within
// a few kilometres, while different parks that share a name lie 11 km and more apart.
constexpr double ParkPartGapKm = 5.0;
// The same file clipped objects to the city's border; its pieces under 100 m² are crumbs of
// objects that lie in the region (SOURCES.md).
constexpr double ParkMinFeatureKm2 = 0.0001;

/// A parsed GeoJSON FeatureCollection that keeps its document alive.
class TFeatureFile {
public:
    // FPath is declared before FDocument, so it is already set when Read runs. FFeatures is taken
    // only once the document exists, and a missing or non-array "features" member fails with the
    // path.
    TFeatureFile(const QString& Folder, const QString& RelativePath)
        : FPath(RelativePath)
        , FDocument(Read(QDir(Folder).filePath(RelativePath))) {
        FFeatures = FDocument.Root().Member("features");
        if (!FFeatures.IsArray())
            Fail(QStringLiteral("it is not a GeoJSON FeatureCollection"));
    }

    qsizetype Size() const { return FFeatures.Size(); }
    TJsonValue Feature(qsizetype Index) const { return FFeatures[Index]; }
    std::string Origin() const { return FPath.toStdString(); }

    /// The text of a string or number property; empty when it is missing or of another kind.
    static std::string Property(const TJsonValue& Feature, std::string_view Name) {
        // A number is returned as its JSON text, so a numeric osm_id still works as a key.
        const TJsonValue value = Feature.Member("properties").Member(Name);
        return value.IsString() || value.IsNumber() ? std::string(value.Text()) : std::string();
    }

    // A Polygon yields one polygon and a MultiPolygon one per element; any other geometry type, or
    // a missing type or coordinates array, throws.
    TSourceMultiPolygon Polygons(const TJsonValue& Feature) const {
        const TJsonValue geometry = Feature.Member("geometry");
        const TJsonValue type = geometry.Member("type");
        const TJsonValue coordinates = geometry.Member("coordinates");
        if (!type.IsString() || !coordinates.IsArray())
            Fail(QStringLiteral("a feature has no polygon geometry"));
        TSourceMultiPolygon polygons;
        if (type.Text() == "Polygon") {
            polygons.push_back(Polygon(coordinates));
        } else if (type.Text() == "MultiPolygon") {
            for (qsizetype index = 0; index < coordinates.Size(); ++index)
                polygons.push_back(Polygon(coordinates[index]));
        } else {
            Fail(QStringLiteral("a feature's geometry is a %1").arg(type.ToQString()));
        }
        return polygons;
    }

    TSourceGeometry Geometry(const TJsonValue& Feature, int Decimals) const {
        // The geometry records this file as its origin and sets the last field false; the only
        // place that sets it true is the okrug placeholder in ReadAreas.
        return {Polygons(Feature), Decimals, Origin(), false};
    }

    [[noreturn]] void Fail(const QString& Why) const {
        // Every error raised through Fail reads "<relative path>: <reason>".
        throw TError(QStringLiteral("%1: %2").arg(FPath, Why));
    }

private:
    // Errors here name the full path, since this static function runs before the object is built.
    static TJsonDocument Read(const QString& Path) {
        QFile file(Path);
        if (!file.open(QIODevice::ReadOnly))
            throw TError(QStringLiteral("Cannot read %1: %2").arg(Path, file.errorString()));
        TJsonDocument document = TJsonDocument::Parse(file.readAll());
        if (document.Root().IsAbsent())
            throw TError(QStringLiteral("%1 is not valid JSON").arg(Path));
        return document;
    }

    TSourcePolygon Polygon(const TJsonValue& Rings) const {
        if (!Rings.IsArray())
            Fail(QStringLiteral("a polygon is not an array of rings"));
        TSourcePolygon polygon;
        for (qsizetype r = 0; r < Rings.Size(); ++r) {
            const TJsonValue points = Rings[r];
            if (!points.IsArray())
                Fail(QStringLiteral("a ring is not an array of points"));
            TSourceRing ring;
            ring.reserve(static_cast<std::size_t>(points.Size()));
            for (qsizetype p = 0; p < points.Size(); ++p) {
                const TJsonValue point = points[p];
                // A point needs at least two numbers; any further value, such as an altitude, is
                // ignored. Rings and polygons with no elements are accepted as they are.
                if (!point.IsArray() || point.Size() < 2 || !point[0].IsNumber() ||
                    !point[1].IsNumber())
                    Fail(QStringLiteral("a point is not a pair of numbers"));
                ring.push_back({point[0].Number(), point[1].Number()});
            }
            polygon.push_back(std::move(ring));
        }
        return polygon;
    }

    QString FPath;
    TJsonDocument FDocument;
    TJsonValue FFeatures;
};

QString Text(const std::string& Utf8) {
    return QString::fromStdString(Utf8);
}
std::string Utf8(const QString& Text) {
    return Text.toStdString();
}

/// Lower case with "ё" as "е": the form in which the two district files agree.
QString MatchKey(QString Name) {
    // For example, "Район Савёловский " becomes "район савёловский ", then "район савеловский ".
    // It then loses its six-character prefix and is trimmed to "савеловский". Only a leading
    // "район " is removed.
    Name = Name.toLower();
    Name.replace(QChar(0x0451), QChar(0x0435));
    if (Name.startsWith(QStringLiteral("район ")))
        Name.remove(0, 6);
    return Name.trimmed();
}

/// A city district's own name as OpenStreetMap writes it, from the GIS-Lab name and kind.
/// Districts named by an adjective are "<adjective> район" (Тверской район), the others
/// "район <name>" (район Коньково); Северный and Восточный are named after settlements and
/// are "район Северный", "район Восточный".
std::string DistrictOwnName(QString Name, const QString& Kind) {
    // Quotation marks are removed first. A name containing a space always takes the "район <name>"
    // form, so "Марьина Роща" gives "район Марьина Роща".
    Name.remove(QChar('"'));
    if (Kind == QStringLiteral("Поселение"))
        return Utf8(QStringLiteral("поселение ") + Name);
    if (Kind == QStringLiteral("Городской округ"))
        return Utf8(QStringLiteral("городской округ ") + Name);
    const bool adjective =
        !Name.contains(QChar(' ')) &&
        (Name.endsWith(QStringLiteral("ий")) || Name.endsWith(QStringLiteral("ый")) ||
         Name.endsWith(QStringLiteral("ой"))) &&
        Name != QStringLiteral("Северный") && Name != QStringLiteral("Восточный");
    return Utf8(adjective ? Name + QStringLiteral(" район") : QStringLiteral("район ") + Name);
}

/// A region unit's own name as OpenStreetMap writes it: the file capitalises "Городской
/// Округ", writes the second half of a hyphenated name in lower case and drops some "ё".
std::string RegionUnitOwnName(QString Name) {
    Name.replace(QStringLiteral("Городской Округ"), QStringLiteral("городской округ"));
    // The character after each hyphen is upper-cased, and the bound skips a hyphen at the very
    // end: "Сергиево-посадский" becomes "Сергиево-Посадский".
    for (qsizetype at = Name.indexOf(QChar('-')); at >= 0 && at + 1 < Name.size();
         at = Name.indexOf(QChar('-'), at + 1))
        Name[at + 1] = Name[at + 1].toUpper();
    static const std::pair<const char*, const char*> Spellings[] = {
        {"Щелково", "Щёлково"},
        {"Молодежный", "Молодёжный"},
        {"Звездный Городок", "Звёздный городок"},
    };
    // The spellings are replaced as substrings after the hyphen step, which also lowers the second
    // word of "Звездный Городок".
    for (const auto& [from, to] : Spellings)
        Name.replace(QString::fromUtf8(from), QString::fromUtf8(to));
    return Utf8(Name);
}

void ReadAreas(const QString& Folder, TCatalogueSources& Sources) {
    // Each feature of an outline file becomes its own seven-decimal geometry.
    const TFeatureFile city(Folder, CityOutlineFile);
    for (qsizetype i = 0; i < city.Size(); ++i)
        Sources.City.push_back(city.Geometry(city.Feature(i), OsmDecimals));
    const TFeatureFile region(Folder, RegionOutlineFile);
    for (qsizetype i = 0; i < region.Size(); ++i)
        Sources.Region.push_back(region.Geometry(region.Feature(i), OsmDecimals));

    // Seven-decimal districts, and the two new okrugs as wholes.
    const TFeatureFile osmDistricts(Folder, OsmDistrictsFile);
    std::map<QString, qsizetype> osmDistrictByKey;
    std::map<QString, qsizetype> osmOkrugByName;
    // Names ending in " административный округ" are whole okrugs, keyed by their full name. Every
    // other name is keyed by MatchKey and must be unique.
    for (qsizetype i = 0; i < osmDistricts.Size(); ++i) {
        const QString name =
            Text(TFeatureFile::Property(osmDistricts.Feature(i), "district")).trimmed();
        if (name.endsWith(QStringLiteral(" административный округ")))
            osmOkrugByName[name] = i;
        else if (!osmDistrictByKey.emplace(MatchKey(name), i).second)
            osmDistricts.Fail(QStringLiteral("two districts are called %1").arg(name));
    }

    const TFeatureFile okrugs(Folder, OkrugsFile);
    for (qsizetype i = 0; i < okrugs.Size(); ++i) {
        const TJsonValue feature = okrugs.Feature(i);
        const QString name = Text(TFeatureFile::Property(feature, "NAME")).trimmed();
        if (name.isEmpty())
            okrugs.Fail(QStringLiteral("an okrug has no NAME"));
        TSourceArea okrug;
        okrug.OwnName = Utf8(name + QStringLiteral(" административный округ"));
        // Candidates always go in this order: first the five-decimal okrug, then the seven-decimal
        // whole okrug when one has the same full name, and last a placeholder with no polygons or
        // origin whose last field is true.
        okrug.Candidates.push_back(okrugs.Geometry(feature, FiveDecimals));
        const auto whole = osmOkrugByName.find(Text(okrug.OwnName));
        if (whole != osmOkrugByName.end()) {
            okrug.Candidates.push_back(
                osmDistricts.Geometry(osmDistricts.Feature(whole->second), OsmDecimals));
            // Erasing matched entries lets the check after the loop report the first leftover
            // okrug, in key order, that no okrug of the five-decimal file claimed.
            osmOkrugByName.erase(whole);
        }
        okrug.Candidates.push_back({{}, OsmDecimals, {}, true});
        Sources.Okrugs.push_back(std::move(okrug));
    }
    if (!osmOkrugByName.empty())
        osmDistricts.Fail(QStringLiteral("no okrug of %1 is called %2")
                              .arg(OkrugsFile, osmOkrugByName.begin()->first));

    const TFeatureFile districts(Folder, DistrictsFile);
    for (qsizetype i = 0; i < districts.Size(); ++i) {
        const TJsonValue feature = districts.Feature(i);
        const QString name = Text(TFeatureFile::Property(feature, "NAME")).trimmed();
        const QString okrug = Text(TFeatureFile::Property(feature, "NAME_AO")).trimmed();
        const QString kind = Text(TFeatureFile::Property(feature, "TYPE_MO")).trimmed();
        if (name.isEmpty() || okrug.isEmpty())
            districts.Fail(QStringLiteral("a district has no NAME or NAME_AO"));
        TSourceArea district;
        district.OwnName = DistrictOwnName(name, kind);
        // Built the same way as the okrug OwnName above, so that parents match. A district with
        // NAME_AO "Центральный" gets the parent "Центральный административный округ".
        district.ParentOwnName = Utf8(okrug + QStringLiteral(" административный округ"));
        district.Candidates.push_back(districts.Geometry(feature, FiveDecimals));
        // Only municipal okrugs are looked up in the seven-decimal file; settlements and urban
        // okrugs keep their single five-decimal geometry. Because matches are erased, a second
        // district with the same key fails here. Any seven-decimal district left unmatched fails
        // after the loop.
        if (kind == QStringLiteral("Муниципальный округ")) {
            const auto osm = osmDistrictByKey.find(MatchKey(name));
            if (osm == osmDistrictByKey.end())
                osmDistricts.Fail(QStringLiteral("no district matches %1").arg(name));
            district.Candidates.push_back(
                osmDistricts.Geometry(osmDistricts.Feature(osm->second), OsmDecimals));
            osmDistrictByKey.erase(osm);
        }
        Sources.Districts.push_back(std::move(district));
    }
    if (!osmDistrictByKey.empty())
        osmDistricts.Fail(QStringLiteral("no district of %1 matches %2")
                              .arg(DistrictsFile, osmDistrictByKey.begin()->first));

    const TFeatureFile units(Folder, RegionUnitsFile);
    for (qsizetype i = 0; i < units.Size(); ++i) {
        const TJsonValue feature = units.Feature(i);
        const QString name = Text(TFeatureFile::Property(feature, "district")).trimmed();
        if (name.isEmpty())
            units.Fail(QStringLiteral("a unit has no name"));
        // A region unit takes its name from the "district" property, leaves its second field empty
        // and has one seven-decimal candidate.
        Sources.RegionUnits.push_back(
            {RegionUnitOwnName(name), {}, {units.Geometry(feature, OsmDecimals)}});
    }
}

void ReadPlaces(const QString& Folder, TCatalogueSources& Sources) {
    struct TPlaceFile {
        const QString* Path;
        int Decimals;
        /// How the parts of one object are recognised.
        enum { ById, ByName, ByNearName } Key;
    };
    // The OpenStreetMap files first: on a tie of precision the earlier source wins.
    const TPlaceFile files[] = {
        {&OsmProtectedFile, OsmDecimals, TPlaceFile::ById},
        {&CentralGreenFile, OsmDecimals, TPlaceFile::ById},
        {&ParksFile, OsmDecimals, TPlaceFile::ByNearName},
        {&EastWatersFile, OsmDecimals, TPlaceFile::ById},
        // The register of protected areas names each area once; its parts may lie far apart.
        {&RegionProtectedFile, FiveDecimals, TPlaceFile::ByName},
    };
    // The position in files, from 0 for the first entry to 4 for the register; it is stored on
    // each place so that sources can be ranked.
    int sourceIndex = 0;
    for (const TPlaceFile& entry : files) {
        const TFeatureFile file(Folder, *entry.Path);
        for (qsizetype i = 0; i < file.Size(); ++i) {
            const TJsonValue feature = file.Feature(i);
            // Features of type swimming_pool are skipped before anything else is read; a missing
            // name is stored as empty.
            if (TFeatureFile::Property(feature, "type") == "swimming_pool")
                continue;
            TSourcePlace place;
            place.Name = TFeatureFile::Property(feature, "name");
            place.Geometry = file.Geometry(feature, entry.Decimals);
            place.SourceIndex = sourceIndex;
            switch (entry.Key) {
            case TPlaceFile::ById: {
                // Falls back from osm_id to id, then puts osm_type and element in front with no
                // separator. With osm_type empty, element "way" and id "123", the key is "way123".
                std::string id = TFeatureFile::Property(feature, "osm_id");
                if (id.empty())
                    id = TFeatureFile::Property(feature, "id");
                if (id.empty())
                    file.Fail(QStringLiteral("a feature has no OpenStreetMap id"));
                place.ObjectKey = TFeatureFile::Property(feature, "osm_type") +
                                  TFeatureFile::Property(feature, "element") + id;
                break;
            }
            case TPlaceFile::ByName:
                place.ObjectKey = place.Name;
                break;
            case TPlaceFile::ByNearName:
                place.ObjectKey = place.Name;
                // Parks group by name, but only within ParkPartGapKm, and drop pieces smaller than
                // ParkMinFeatureKm2; the other key kinds leave these two fields untouched.
                place.MaxPartGapKm = ParkPartGapKm;
                place.MinFeatureKm2 = ParkMinFeatureKm2;
                break;
            }
            Sources.Places.push_back(std::move(place));
        }
        ++sourceIndex;
    }
}

} // namespace

QStringList GeodataFiles() {
    // The eleven paths, in declaration order, relative to the geodata folder.
    return {CityOutlineFile,  RegionOutlineFile, OkrugsFile,         DistrictsFile,
            OsmDistrictsFile, RegionUnitsFile,   OsmProtectedFile,   CentralGreenFile,
            ParksFile,        EastWatersFile,    RegionProtectedFile};
}

TCatalogueSources ReadGeodataSources(const QString& Folder) {
    TCatalogueSources sources;
    // The fixed names and prefixes are set before reading. ReadAreas runs before ReadPlaces, and a
    // TError from either reaches the caller with no sources returned.
    sources.CityName = "Москва";
    sources.RegionName = "Московская область";
    sources.CityPrefix = "Москва";
    sources.RegionPrefix = "Область";
    ReadAreas(Folder, sources);
    ReadPlaces(Folder, sources);
    return sources;
}
