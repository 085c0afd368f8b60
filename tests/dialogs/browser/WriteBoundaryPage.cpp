// Writes the boundary page of one fixture district into the folder given as the only argument,
// as the territory dialog does on a Ctrl-click, and prints the page's file:// address. The
// browser test opens that address.

#include "BoundaryPage.h"
#include "Errors.h"
#include "UFAreaSettings.h"

#include <QCoreApplication>
#include <QTreeWidgetItem>

#include <cstdio>

namespace {

// A district with a name that HTML and URLs treat specially, drawn as two polygons, the first
// with a hole: west 37.55, south 55.74, east 37.64, north 55.78.
const QByteArray Catalogue = R"json({
"parents": {"Москва — Пруд \"Чистый\" & <Б> 'В'": "Москва"},
"areas": [
  ["Москва", [[[[37.3,55.5],[37.9,55.5],[37.9,55.9],[37.3,55.9],[37.3,55.5]]]]],
  ["Москва — Пруд \"Чистый\" & <Б> 'В'", [
    [[[37.55,55.74],[37.6,55.74],[37.6,55.78],[37.55,55.78],[37.55,55.74]],
     [[37.56,55.75],[37.56,55.76],[37.58,55.76],[37.58,55.75],[37.56,55.75]]],
    [[[37.62,55.76],[37.64,55.76],[37.64,55.77],[37.62,55.77],[37.62,55.76]]]]]
]})json";

void PrintUrl(const QString& Url) {
    std::printf("%s\n", Url.toUtf8().constData());
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const TAdministrativeAreaList areas = ParseAdministrativeAreas(Catalogue);
        const TAreaTree tree = BuildAreaTree(areas, nullptr);
        const QTreeWidgetItem& district = *tree.Root->child(0)->child(0);
        OpenItemBoundaryPage(QString::fromLocal8Bit(argv[1]), district,
                             MapsSearchUrl(MapsSearchText(district)), areas, PrintUrl);
    } catch (const TError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
