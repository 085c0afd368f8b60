#include "BoundaryPage.h"

#include "Errors.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <chrono>
#include <memory>
#include <string_view>

namespace {

// Leaflet 1.9.4 as published on npm, served by a CDN that maps npm packages by name and
// version. The hashes are SHA-384 of the package's dist/leaflet.css and dist/leaflet.js: the
// browser refuses either file if the CDN ever serves other bytes.
const QString LeafletCssUrl =
    QStringLiteral("https://cdn.jsdelivr.net/npm/leaflet@1.9.4/dist/leaflet.css");
const QString LeafletCssIntegrity =
    QStringLiteral("sha384-sHL9NAb7lN7rfvG5lfHpm643Xkcjzp4jFvuavGOndn6pjVqS6ny56CAt3nsEVT4H");
const QString LeafletJsUrl =
    QStringLiteral("https://cdn.jsdelivr.net/npm/leaflet@1.9.4/dist/leaflet.js");
const QString LeafletJsIntegrity =
    QStringLiteral("sha384-cxOPjt7s7Iz04uaHJceBmS+qpjv2JkIHNVcuOrM+YHwZOmJGBXI00mdUXEq65HTH");
// The Leaflet script's error handler: the map's place says, in Russian, that the map could not
// load and what to do.
const QString NoMapLibraryHandler = QStringLiteral(
    "const m=document.getElementById('map');m.style.padding='24px';m.textContent='Карта не "
    "загрузилась: нет библиотеки карт Leaflet. Проверьте подключение к интернету и откройте "
    "страницу снова; ссылка «Открыть в Google Maps» работает и без неё.'");
const QString TileUrlTemplate = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
const QString CopyrightUrl = QStringLiteral("https://www.openstreetmap.org/copyright");
const QString MapsSearchPrefix = QStringLiteral("https://www.google.com/maps/search/?api=1&query=");

// A collision at a random 11-character name is practically impossible unless someone plants
// files on purpose; this bound only keeps such a folder from spinning the loop forever.
constexpr int MaxNameAttempts = 100;

/// Text's UTF-8 bytes with every byte outside 0x21..0x7E and every byte of Reserved written as
/// %XX (upper-case hex), the others as themselves.
QString PercentEncode(const QString& Text, std::string_view Reserved) {
    static const char Hex[] = "0123456789ABCDEF";
    QString result;
    for (const char ch : Text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x21 || byte > 0x7E || Reserved.find(ch) != std::string_view::npos) {
            result += QLatin1Char('%');
            result += QLatin1Char(Hex[byte >> 4]);
            result += QLatin1Char(Hex[byte & 0x0F]);
        } else {
            result += QLatin1Char(ch);
        }
    }
    return result;
}

std::mt19937 SeededFromClock() {
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq seed{static_cast<std::uint32_t>(ticks),
                       static_cast<std::uint32_t>(static_cast<std::uint64_t>(ticks) >> 32)};
    return std::mt19937(seed);
}

// Seeded when the program starts, like the rest of the static state of the program.
std::mt19937 GPageNameGenerator = SeededFromClock();

} // namespace

QString MapsSearchUrl(const QString& Text) {
    return MapsSearchPrefix + PercentEncode(Text, "\"#%&'+<=>");
}

QString HtmlEscape(const QString& Text) {
    QString result;
    result.reserve(Text.size());
    for (const QChar ch : Text) {
        switch (ch.unicode()) {
        case '&':
            result += QStringLiteral("&amp;");
            break;
        case '"':
            result += QStringLiteral("&quot;");
            break;
        case '<':
            result += QStringLiteral("&lt;");
            break;
        case '>':
            result += QStringLiteral("&gt;");
            break;
        default:
            result += ch;
        }
    }
    return result;
}

QString BoundaryPageDocument(const QString& Title, const QString& MapsUrl,
                             const QString& Coordinates) {
    QString page;
    page.reserve(Coordinates.size() + 2048);
    page += QStringLiteral(
        "<!doctype html><html lang=\"ru\"><meta charset=\"utf-8\"><meta name=\"viewport\" "
        "content=\"width=device-width,initial-scale=1\"><title>Границы территории</title><link "
        "rel=\"stylesheet\" href=\"");
    page += LeafletCssUrl;
    page += QStringLiteral("\" integrity=\"") + LeafletCssIntegrity +
            QStringLiteral("\" crossorigin=\"");
    page += QStringLiteral(
        "\"><style>body{margin:0;height:100vh;display:flex;flex-direction:column;font:16px "
        "system-ui}header{padding:10px "
        "16px;display:flex;gap:16px;align-items:baseline;flex-wrap:wrap}#map{flex:1;background:#"
        "eef2f5}</style><header><strong>");
    page += HtmlEscape(Title);
    page += QStringLiteral("</strong><a href=\"");
    page += HtmlEscape(MapsUrl);
    page += QStringLiteral("\">Открыть в Google Maps</a></header><div id=\"map\"></div>");
    page += QStringLiteral("<script src=\"");
    page += LeafletJsUrl;
    page += QStringLiteral("\" integrity=\"") + LeafletJsIntegrity +
            QStringLiteral("\" crossorigin=\"");
    // Without the map library (no network, a blocked or altered CDN file) the map would stay
    // blank: the page says why instead.
    page += QStringLiteral("\" onerror=\"") + NoMapLibraryHandler;
    page += QStringLiteral("\"></script><script>const map = L.map(\"map\");L.tileLayer(\"");
    page += TileUrlTemplate;
    page += QStringLiteral("\", {maxZoom:19,attribution:'&copy; <a href=\"");
    page += CopyrightUrl;
    page += QStringLiteral("\">OpenStreetMap</a> contributors'}).addTo(map);const boundary = "
                           "L.geoJSON({type:\"MultiPolygon\",coordinates:");
    page += Coordinates;
    page += QStringLiteral(
        "},{style:{color:\"#075bc7\",weight:3,fillOpacity:0.16,smoothFactor:0}}).addTo(map);map."
        "fitBounds(boundary.getBounds(),{padding:[24,24],maxZoom:18});</script></html>");
    return page;
}

QString RandomPageName(std::mt19937& Generator) {
    static const char* const Groups[] = {"0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                         "abcdefghijklmnopqrstuvwxyz"};
    static const int GroupSizes[] = {10, 26, 26};
    auto randomChar = [&Generator] {
        const int group = std::uniform_int_distribution<int>(0, 2)(Generator);
        const int index = std::uniform_int_distribution<int>(0, GroupSizes[group] - 1)(Generator);
        return QLatin1Char(Groups[group][index]);
    };
    QString name;
    for (int i = 0; i < 8; ++i)
        name += randomChar();
    name += QLatin1Char('.');
    for (int i = 0; i < 3; ++i)
        name += randomChar();
    return name;
}

QString PageFileUrl(const QString& Path) {
    QString path = Path;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A Unix path already starts with "/"; a drive path (C:/…) gets one, giving file:///C:/….
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString& segment : segments)
        segment = PercentEncode(segment, "\"#/<>?\\^`{|}");
    return QStringLiteral("file://") + segments.join(QLatin1Char('/'));
}

QString WriteBoundaryPageFile(const QString& Folder, const QString& Document,
                              std::mt19937& Generator) {
    const QDir folder(Folder);
    for (int attempt = 0; attempt < MaxNameAttempts; ++attempt) {
        QString path = folder.filePath(QStringLiteral("Quorvale-") + RandomPageName(Generator) +
                                       QStringLiteral(".html"));
        QFile file(path);
        // NewOnly creates the file or fails (O_CREAT|O_EXCL): a file or a link someone placed
        // at this name in the shared temporary folder is never opened or followed.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const QFileInfo existing(path);
            if (existing.exists() || existing.isSymLink())
                continue;
            throw TError(QStringLiteral("Не удалось создать файл %1: %2")
                             .arg(QDir::toNativeSeparators(path), file.errorString()));
        }
        const QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + Document.toUtf8();
        const bool written = file.write(bytes) == bytes.size() && file.flush();
        if (!written) {
            const QString reason = file.errorString();
            file.remove();
            throw TError(QStringLiteral("Не удалось записать файл %1: %2")
                             .arg(QDir::toNativeSeparators(path), reason));
        }
        return path;
    }
    throw TError(QStringLiteral("Не удалось создать файл в папке %1: все выбранные имена заняты")
                     .arg(QDir::toNativeSeparators(Folder)));
}

std::mt19937& PageNameGenerator() {
    return GPageNameGenerator;
}

void OpenBoundaryPageIn(const QString& Folder, const QString& Title, const QString& MapsUrl,
                        const TAdministrativeArea* Territory, const TAdministrativeAreaList& Areas,
                        TOpenAreaUrl OpenUrl) {
    // The whole catalogue has no territory of its own: merge the roots for this one page; the
    // unique_ptr frees the merge however the call ends.
    std::unique_ptr<TAdministrativeArea> combined;
    if (!Territory) {
        combined = TAdministrativeArea::CombineRegions(Areas);
        Territory = combined.get();
    }
    const QString document = BoundaryPageDocument(Title, MapsUrl, Territory->BoundaryCoordinates());
    const QString path = WriteBoundaryPageFile(Folder, document, PageNameGenerator());
    OpenUrl(PageFileUrl(QFileInfo(path).absoluteFilePath()));
}
