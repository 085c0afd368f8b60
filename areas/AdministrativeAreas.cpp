/*
 * Loads the administrative area catalogue embedded as a resource into TAdministrativeArea objects,
 * then answers point-in-area tests and builds query and coordinate text from their boundaries.
 * ParseAdministrativeAreas first runs TCatalogueReader, a single streaming pass over the text. On
 * any departure from the expected layout it falls back to ReadAdministrativeAreasDocument, which
 * walks a parsed JSON tree and throws on malformed entries. Both paths return the areas first,
 * with their parent names, then the places, with their lists of place parents. Each area builds
 * its per-ring index lazily and only once, on the first Contains call that falls inside its
 * bounding box.
 */
#include "AdministrativeAreas.h"

#include "Errors.h"
#include "JsonAccess.h"
#include "JsonReader.h"
#include "RingIndex.h"

#include <QResource>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace {

// LoadAdministrativeAreas prefixes this with ":/" to form the resource path.
const QString ResourceName = QStringLiteral("ADMINISTRATIVE_AREAS");

/// Appends Value to Text with the given std::to_chars format: locale-independent, no grouping.
void AppendNumber(QString& Text, double Value, std::chars_format Format, int Precision) {
    // Room for the longest text asked for: the largest double in fixed notation with seven
    // decimals, 318 characters with its sign.
    char buffer[320];
    // For fixed, Precision counts decimals; for general, it counts significant digits.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, Value, Format, Precision);
    // The general format writes an exponent below 0.0001; coordinates stay plain decimals down
    // to 0.00001 (same significant digits, trailing zeros dropped).
    if (Format == std::chars_format::general &&
        std::string_view(buffer, result.ptr - buffer).ends_with("e-05")) {
        // Values in [0.00001, 0.0001) have four zeros after the point before their first
        // significant digit, so Precision + 4 decimals keep the same digits: general 15 gives
        // 1.23456e-05, fixed 19 gives 0.0000123456000000000, and trimming leaves 0.0000123456.
        result = std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::fixed,
                               Precision + 4);
        // The value has a non-zero significant digit, so the trimming stops there, before it
        // reaches the point.
        while (result.ptr[-1] == '0')
            --result.ptr;
    }
    Text.append(QLatin1StringView(buffer, result.ptr - buffer));
}

// These three helpers return a value only when it has the expected JSON kind and otherwise throw
// InvalidClassTypecast, which is how the document path rejects malformed entries.
QString StringElement(const TJsonValue& Value) {
    if (!Value.IsString())
        throw InvalidClassTypecast();
    return Value.ToQString();
}

TJsonValue ArrayElement(const TJsonValue& Value) {
    if (!Value.IsArray())
        throw InvalidClassTypecast();
    return Value;
}

double NumberElement(const TJsonValue& Value) {
    if (!Value.IsNumber())
        throw InvalidClassTypecast();
    return Value.Number();
}

} // namespace

TAdministrativeArea::~TAdministrativeArea() = default;

bool TAdministrativeArea::Contains(double Longitude, double Latitude) const noexcept {
    // The box test comes first, so points outside the box never trigger the index build.
    if (Longitude < FWest || Longitude > FEast || Latitude < FSouth || Latitude > FNorth)
        return false;
    // call_once lets concurrent const callers share a single build, and BuildIndex cannot throw,
    // so the flag is always set after the first call.
    std::call_once(FIndexOnce, [this] { BuildIndex(); });
    // With no index (the build failed), each ring falls back to the plain PointInRing scan.
    const TRingIndex* const indexes = FIndex ? FIndex->Rings.data() : nullptr;
    const auto inRing = [&](const TBoundaryRing& Ring, std::size_t Position) {
        return !Ring.empty() && (indexes ? indexes[Position].PointInRing(Ring, Longitude, Latitude)
                                         : PointInRing(Ring, Longitude, Latitude));
    };
    std::size_t firstRing = 0; // the position of the polygon's outer ring among all rings
    for (const TBoundaryPolygon& polygon : FPolygons) {
        const std::size_t outer = firstRing;
        // firstRing advances before any continue, so positions follow the flattened
        // polygon-then-ring order BuildIndex used: with polygons of 2 and 3 rings, the outer rings
        // sit at 0 and 2, and the second polygon's first hole sits at 3.
        firstRing += polygon.size();
        if (polygon.empty() || !inRing(polygon.front(), outer))
            continue;
        bool inHole = false;
        // The rings after the first are holes. A point in a hole of one polygon can still lie in a
        // later polygon, so the outer loop goes on.
        for (std::size_t hole = 1; hole < polygon.size() && !inHole; ++hole)
            inHole = inRing(polygon[hole], outer + hole);
        if (!inHole)
            return true;
    }
    return false;
}

void TAdministrativeArea::BuildIndex() const noexcept {
    try {
        auto index = std::make_unique<TTerritoryIndex>();
        for (const TBoundaryPolygon& polygon : FPolygons)
            for (const TBoundaryRing& ring : polygon)
                index->Rings.emplace_back(ring);
        // The index is published only once it is complete, so Contains never sees a partial one.
        FIndex = std::move(index);
    } catch (const std::exception&) {
        // Out of memory (or a ring too large to index): the scan gives the same answers.
    }
}

// Each bound is written in fixed notation with seven decimals, e.g.
// swlat=45.5000000&swlng=-73.6000000&nelat=46.0000000&nelng=-73.0000000.
QString TAdministrativeArea::BoundsQuery() const {
    QString query;
    const std::pair<const char*, double> fields[] = {
        {"swlat=", FSouth}, {"&swlng=", FWest}, {"&nelat=", FNorth}, {"&nelng=", FEast}};
    for (const auto& [key, value] : fields) {
        query.append(QLatin1StringView(key));
        AppendNumber(query, value, std::chars_format::fixed, 7);
    }
    return query;
}

// Writes the polygons as nested arrays of polygons, rings and [longitude,latitude] points, with no
// spaces. One ring of two points gives [[[[1.5,2],[3,4]]]], since the general format drops
// trailing zeros.
QString TAdministrativeArea::BoundaryCoordinates() const {
    QString text;
    text.append(u'[');
    for (std::size_t p = 0; p < FPolygons.size(); ++p) {
        if (p > 0)
            text.append(u',');
        text.append(u'[');
        const TBoundaryPolygon& polygon = FPolygons[p];
        for (std::size_t r = 0; r < polygon.size(); ++r) {
            if (r > 0)
                text.append(u',');
            text.append(u'[');
            const TBoundaryRing& ring = polygon[r];
            for (std::size_t i = 0; i < ring.size(); ++i) {
                text.append(i > 0 ? QLatin1StringView(",[") : QLatin1StringView("["));
                AppendNumber(text, ring[i].Longitude, std::chars_format::general, 15);
                text.append(u',');
                AppendNumber(text, ring[i].Latitude, std::chars_format::general, 15);
                text.append(u']');
            }
            text.append(u']');
        }
        text.append(u']');
    }
    text.append(u']');
    return text;
}

std::unique_ptr<TAdministrativeArea>
TAdministrativeArea::CombineRegions(const TAdministrativeAreaList& Areas) {
    // Only areas with neither a parent name nor place parents contribute their polygons and boxes;
    // if none does, the call throws.
    auto combined = std::make_unique<TAdministrativeArea>();
    for (const auto& area : Areas) {
        if (!area->FParentName.isEmpty() || !area->FPlaceParents.isEmpty())
            continue;
        combined->FPolygons.insert(combined->FPolygons.end(), area->FPolygons.begin(),
                                   area->FPolygons.end());
        combined->WidenBox(area->FWest, area->FSouth, area->FEast, area->FNorth);
    }
    if (combined->FPolygons.empty())
        throw TError(QStringLiteral("No regional boundaries found"));
    return combined;
}

void TAdministrativeArea::WidenBox(double West, double South, double East, double North) {
    FWest = std::min(FWest, West);
    FSouth = std::min(FSouth, South);
    FEast = std::max(FEast, East);
    FNorth = std::max(FNorth, North);
}

void TAdministrativeArea::WidenBox(const TBoundaryPoint& Point) {
    WidenBox(Point.Longitude, Point.Latitude, Point.Longitude, Point.Latitude);
}

void TAdministrativeArea::LoadPolygons(const TJsonValue& MultiPolygon) {
    // An inverted box lets the first point set all four bounds. An area with no points keeps west
    // above east, so Contains rejects every point.
    FWest = 180.0;
    FSouth = 90.0;
    FEast = -180.0;
    FNorth = -90.0;
    // assign discards any polygons loaded before.
    FPolygons.assign(std::size_t(MultiPolygon.Size()), {});
    for (qsizetype p = 0; p < MultiPolygon.Size(); ++p) {
        const TJsonValue polygonValue = ArrayElement(MultiPolygon[p]);
        TBoundaryPolygon& polygon = FPolygons[std::size_t(p)];
        polygon.resize(std::size_t(polygonValue.Size()));
        for (qsizetype r = 0; r < polygonValue.Size(); ++r) {
            const TJsonValue ringValue = ArrayElement(polygonValue[r]);
            TBoundaryRing& ring = polygon[std::size_t(r)];
            ring.resize(std::size_t(ringValue.Size()));
            for (qsizetype i = 0; i < ringValue.Size(); ++i) {
                const TJsonValue pointValue = ArrayElement(ringValue[i]);
                TBoundaryPoint& point = ring[std::size_t(i)];
                // Only the first two numbers of a point are read; any further ones are ignored.
                point.Longitude = NumberElement(pointValue[0]);
                point.Latitude = NumberElement(pointValue[1]);
                WidenBox(point);
            }
        }
    }
}

/// Builds territories straight from the catalogue's text, without a document tree. It takes
/// only the plain road: any text it does not read as a well-formed catalogue (a syntax fault,
/// a member of an unexpected kind, a short entry) makes it give up with TNotPlain, and the
/// loader then reads the text through the JSON view, whose steps give the exact outcome.
class TCatalogueReader {
public:
    // Thrown to abandon the streaming pass; StreamAdministrativeAreas turns it into an empty
    // result.
    struct TNotPlain {};

    explicit TCatalogueReader(std::string_view Text)
        : FReader(Text) {}

    TAdministrativeAreaList Read() {
        Expect(TKind::Object);
        bool parentsSeen = false;
        bool areasSeen = false;
        bool placesSeen = false;
        TAdministrativeAreaList areas;
        TAdministrativeAreaList places;
        std::string_view name;
        while (FReader.NextMember(name, FScratch)) {
            // The first member of a name counts; later ones are only checked.
            if (name == "parents" && !parentsSeen) {
                parentsSeen = true;
                ReadParents();
            } else if (name == "areas" && !areasSeen) {
                areasSeen = true;
                ReadEntries(areas, false);
            } else if (name == "places" && !placesSeen && FReader.Peek() == TKind::Array) {
                placesSeen = true;
                ReadEntries(places, true);
            } else {
                placesSeen = placesSeen || name == "places";
                FReader.SkipValue();
            }
        }
        FReader.Finish();
        // Without both parents and areas, the document path decides the outcome.
        if (!parentsSeen || !areasSeen)
            throw TNotPlain();

        for (const auto& area : areas) {
            const std::string areaName = area->FName.toStdString();
            // The first parents entry with the area's name wins, and areas missing from parents
            // keep an empty parent name.
            const auto parent =
                std::find_if(FParents.begin(), FParents.end(),
                             [&](const auto& Entry) { return Entry.first == areaName; });
            if (parent == FParents.end())
                continue;
            // The parent value was not a string, so the document path is left to report the exact
            // error.
            if (!parent->second)
                throw TNotPlain();
            area->FParentName = *parent->second;
        }
        areas.reserve(areas.size() + places.size());
        // Places follow areas, in the same order the document path produces.
        std::move(places.begin(), places.end(), std::back_inserter(areas));
        return areas;
    }

private:
    using TKind = TJsonReader::TKind;

    void Expect(TKind Kind) {
        if (FReader.Peek() != Kind)
            throw TNotPlain();
        // Entering a container makes the following NextElement or NextMember calls iterate inside
        // it.
        if (Kind == TKind::Array || Kind == TKind::Object)
            FReader.Enter();
    }

    void NextElement() {
        // A required element is missing (a short entry), so the plain road is abandoned.
        if (!FReader.NextElement())
            throw TNotPlain();
    }

    QString ReadName() {
        Expect(TKind::String);
        const std::string_view text = FReader.ReadString(FScratch);
        // The view may point into FScratch, which the next read reuses, so the text is converted
        // right away.
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }

    void ReadParents() {
        Expect(TKind::Object);
        std::string_view key;
        while (FReader.NextMember(key, FScratch)) {
            // Every key is recorded, in text order, even when its value is not a string; such a
            // key keeps nullopt.
            auto& entry = FParents.emplace_back(std::string(key), std::nullopt);
            if (FReader.Peek() == TKind::String)
                entry.second = ReadName();
            else
                FReader.SkipValue(); // an error only once an area looks it up
        }
    }

    void ReadEntries(TAdministrativeAreaList& List, bool Places) {
        Expect(TKind::Array);
        while (FReader.NextElement()) {
            Expect(TKind::Array);
            TAdministrativeArea& area = *List.emplace_back(std::make_unique<TAdministrativeArea>());
            // An entry is a name, then polygons, then for places an array of parent names.
            NextElement();
            area.FName = ReadName();
            NextElement();
            ReadPolygons(area);
            if (Places) {
                NextElement();
                Expect(TKind::Array);
                while (FReader.NextElement())
                    area.FPlaceParents.append(ReadName());
            }
            // This skips any trailing elements and consumes the entry up to its closing bracket.
            while (FReader.NextElement())
                FReader.SkipValue();
        }
    }

    double ReadCoordinate() {
        NextElement();
        Expect(TKind::Number);
        return JsonNumber(FReader.ReadNumber());
    }

    void ReadPolygons(TAdministrativeArea& Area) {
        // Points gather in one reused buffer, so every ring is allocated once at its size.
        Expect(TKind::Array);
        while (FReader.NextElement()) {
            Expect(TKind::Array);
            TBoundaryPolygon& polygon = Area.FPolygons.emplace_back();
            while (FReader.NextElement()) {
                Expect(TKind::Array);
                FPoints.clear();
                while (FReader.NextElement()) {
                    Expect(TKind::Array);
                    TBoundaryPoint& point = FPoints.emplace_back();
                    point.Longitude = ReadCoordinate();
                    point.Latitude = ReadCoordinate();
                    // Extra numbers after a point's two coordinates are skipped.
                    while (FReader.NextElement())
                        FReader.SkipValue();
                    Area.WidenBox(point);
                }
                // The ring is copied from the buffer at its exact size; the buffer keeps its
                // capacity for the next ring.
                polygon.emplace_back(FPoints.begin(), FPoints.end());
            }
        }
    }

    TJsonReader FReader;
    std::string FScratch;
    // These are matched to areas by name once the whole text has been read, because parents may
    // come before or after areas.
    std::vector<std::pair<std::string, std::optional<QString>>> FParents;
    TBoundaryRing FPoints;
};

TAdministrativeAreaList LoadAdministrativeAreas() {
    const QResource resource(QStringLiteral(":/") + ResourceName);
    if (!resource.isValid())
        throw TError(QStringLiteral("Resource %1 not found").arg(ResourceName));
    // The program stores the catalogue uncompressed: its bytes are read where they lie, in
    // the program's read-only data, without a copy.
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return ParseAdministrativeAreas(resource.uncompressedData());
    return ParseAdministrativeAreas(QByteArray::fromRawData(
        reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())));
}

TAdministrativeAreaList ParseAdministrativeAreas(const QByteArray& Utf8Text) {
    // An empty optional means the streaming pass gave up, and the text is read again as a
    // document.
    if (auto areas = StreamAdministrativeAreas(Utf8Text))
        return std::move(*areas);
    return ReadAdministrativeAreasDocument(Utf8Text);
}

// Syntax errors are caught too, so they reach the document path, which gives the exact outcome.
// Other exceptions propagate.
std::optional<TAdministrativeAreaList> StreamAdministrativeAreas(const QByteArray& Utf8Text) {
    try {
        return TCatalogueReader(
                   std::string_view(Utf8Text.constData(), std::size_t(Utf8Text.size())))
            .Read();
    } catch (const TCatalogueReader::TNotPlain&) {
    } catch (const TJsonSyntaxError&) {
    }
    return std::nullopt;
}

TAdministrativeAreaList ReadAdministrativeAreasDocument(const QByteArray& Utf8Text) {
    const TJsonDocument document = TJsonDocument::Parse(Utf8Text);
    const TJsonValue root = document.Root();
    const TJsonValue parents = GetJsonObject(root, QStringLiteral("parents"));

    TAdministrativeAreaList areas;
    const TJsonValue areaEntries = GetJsonArray(root, QStringLiteral("areas"));
    for (qsizetype i = 0; i < areaEntries.Size(); ++i) {
        const TJsonValue entry = ArrayElement(areaEntries[i]);
        TAdministrativeArea& area = *areas.emplace_back(std::make_unique<TAdministrativeArea>());
        area.FName = StringElement(entry[0]);
        // An area missing from parents is absent here and keeps an empty parent name.
        const TJsonValue parent = parents.Member(area.FName.toStdString());
        if (!parent.IsAbsent())
            area.FParentName = StringElement(parent);
        area.LoadPolygons(ArrayElement(entry[1]));
    }

    TJsonValue placeEntries;
    // The places member is optional; without it, the list holds only areas.
    if (TryGetJsonArray(root, QStringLiteral("places"), placeEntries)) {
        for (qsizetype i = 0; i < placeEntries.Size(); ++i) {
            const TJsonValue entry = ArrayElement(placeEntries[i]);
            TAdministrativeArea& place =
                *areas.emplace_back(std::make_unique<TAdministrativeArea>());
            place.FName = StringElement(entry[0]);
            place.LoadPolygons(ArrayElement(entry[1]));
            // Each place entry needs a third element, its array of parent names.
            const TJsonValue placeParents = ArrayElement(entry[2]);
            place.FPlaceParents.reserve(placeParents.Size());
            for (qsizetype k = 0; k < placeParents.Size(); ++k)
                place.FPlaceParents.append(StringElement(placeParents[k]));
        }
    }
    return areas;
}
