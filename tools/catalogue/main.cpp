// quorvale_catalogue: builds the territory catalogue document from the geodata folder or
// from an OpenStreetMap extract.
//   quorvale_catalogue [--sources FOLDER | --osm EXTRACT] [--output FILE]
// Defaults: the geodata folder beside the repository (../shared/geodata) and the catalogue
// that the application embeds (resources/AdministrativeAreas.json).

#include "CatalogueBuilder.h"
#include "CatalogueWriter.h"
#include "Errors.h"
#include "GeodataSources.h"
#include "OsmExtractSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <cstdio>
#include <map>

namespace {

// Counts roots, their children and grandchildren by looking up each area's parent among the areas
// already seen, so a child must come after its parent in Catalogue.Areas. A parent not yet seen
// gets an empty entry from operator[] and its child is counted as under a root.
void PrintSummary(const TCatalogue& Catalogue, const TBuildReport& Report, std::size_t Bytes) {
    std::size_t roots = 0, children = 0, grandchildren = 0, points = 0;
    std::map<std::string, std::string> parentOf;
    for (const TCatalogueArea& area : Catalogue.Areas) {
        parentOf[area.Name] = area.Parent;
        if (area.Parent.empty())
            ++roots;
        else if (parentOf[area.Parent].empty())
            ++children;
        else
            ++grandchildren;
    }
    // Adds every point of every ring to the shared total, the closing point of each ring included.
    const auto count = [&](const TGridMultiPolygon& Polygons) {
        for (const TGridPolygon& polygon : Polygons)
            for (const TGridRing& ring : polygon)
                points += ring.size();
    };
    for (const TCatalogueArea& area : Catalogue.Areas)
        count(area.Polygons);
    for (const TCataloguePlace& place : Catalogue.Places)
        count(place.Polygons);
    std::printf("areas %zu (roots %zu, under a root %zu, under those %zu), places %zu, "
                "points %zu, bytes %zu, names with Latin look-alikes replaced %zu\n",
                Catalogue.Areas.size(), roots, children, grandchildren, Catalogue.Places.size(),
                points, Bytes, Report.MendedNames);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QString repository = QStringLiteral(QUORVALE_REPOSITORY_DIR);
    QString sources = QDir(repository).filePath(QStringLiteral("../shared/geodata"));
    // Left empty unless --osm is given; the input is read from the folder in that case.
    QString extract; // empty: the geodata folder
    // Makes the two inputs exclusive in either order. For example, "--osm a.pbf --sources dir"
    // fails the --sources branch because extract is set, falls through to the usage message and
    // exits with 2.
    bool folderGiven = false;
    QString output =
        QDir(repository).filePath(QStringLiteral("resources/AdministrativeAreas.json"));
    const QStringList arguments = application.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // One input: the geodata folder or an extract, not both.
        if (arguments[i] == QStringLiteral("--sources") && i + 1 < arguments.size() &&
            extract.isEmpty()) {
            sources = arguments[++i];
            folderGiven = true;
        } else if (arguments[i] == QStringLiteral("--osm") && i + 1 < arguments.size() &&
                   !folderGiven) {
            extract = arguments[++i];
        } else if (arguments[i] == QStringLiteral("--output") && i + 1 < arguments.size()) {
            output = arguments[++i];
        } else {
            // Also reached by an unknown argument and by an option given as the last argument with
            // no value.
            std::fprintf(stderr, "usage: quorvale_catalogue [--sources FOLDER | --osm EXTRACT] "
                                 "[--output FILE]\n");
            return 2;
        }
    }
    try {
        TBuildReport report;
        // Only the extract reader adds lines to the report at this stage; the builder adds its own
        // below.
        const TCatalogueSources input =
            extract.isEmpty() ? ReadGeodataSources(sources) : ReadOsmExtract(extract, report);
        const TCatalogue catalogue = BuildCatalogue(input, report);
        const std::string document = WriteCatalogue(catalogue);
        // Reached only after reading, building and serializing have succeeded, so a failed run
        // prints only its error.
        for (const std::string& line : report.Lines)
            std::fprintf(stderr, "%s\n", line.c_str());
        // Written whole or not at all: a failed run leaves the previous document in place.
        QSaveFile file(output);
        // A short write counts as a failure too; without commit, QSaveFile discards its temporary
        // file and the target stays untouched.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(document.data(), static_cast<qint64>(document.size())) !=
                static_cast<qint64>(document.size()) ||
            !file.commit())
            throw TError(QStringLiteral("Cannot write %1: %2").arg(output, file.errorString()));
        // Goes to stdout, apart from the report and errors on stderr, and only after the file is
        // committed.
        PrintSummary(catalogue, report, document.size());
        return 0;
    } catch (const TError& error) {
        std::fprintf(stderr, "quorvale_catalogue: %s\n", error.what());
        return 1;
    }
}
