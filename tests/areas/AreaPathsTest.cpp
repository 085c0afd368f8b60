// A territory's path of names in the catalogue, and the territory found again by it: the key
// under which the selected territory outlives the program.
#include "AreaPaths.h"
#include "AdministrativeAreas.h"

#include <QTest>

namespace {

// Two roots, an okrug with two districts, a district whose parent is missing, a place in two
// districts, places sharing a name under different districts and under one, and a place whose
// name looks like an order number.
const QByteArray Catalogue = R"json({
"parents": {
  "Москва — ЦАО": "Москва",
  "Москва — Тверской район": "Москва — ЦАО",
  "Москва — район Якиманка": "Москва — ЦАО",
  "Потерянный район": "Несуществующий округ"
},
"areas": [
  ["Москва", [[[[37.3,55.5],[37.9,55.5],[37.9,55.9],[37.3,55.5]]]]],
  ["Московская область", [[[[35.1,54.2],[40.2,54.2],[40.2,56.9],[35.1,54.2]]]]],
  ["Москва — ЦАО", [[[[37.55,55.72],[37.7,55.72],[37.7,55.79],[37.55,55.72]]]]],
  ["Москва — Тверской район", [[[[37.58,55.75],[37.63,55.75],[37.63,55.79],[37.58,55.75]]]]],
  ["Москва — район Якиманка", [[[[37.6,55.72],[37.64,55.72],[37.64,55.75],[37.6,55.72]]]]],
  ["Потерянный район", [[[[37.0,55.0],[37.1,55.0],[37.1,55.1],[37.0,55.0]]]]]
],
"places": [
  ["Парк Горького", [[[[37.6,55.73],[37.61,55.73],[37.61,55.75],[37.6,55.73]]]], ["Москва — район Якиманка", "Москва — Тверской район"]],
  ["Карьер", [[[[37.59,55.76],[37.6,55.76],[37.6,55.77],[37.59,55.76]]]], ["Москва — Тверской район"]],
  ["Карьер", [[[[37.61,55.73],[37.62,55.73],[37.62,55.74],[37.61,55.73]]]], ["Москва — район Якиманка"]],
  ["Карьер", [[[[37.62,55.73],[37.63,55.73],[37.63,55.74],[37.62,55.73]]]], ["Москва — район Якиманка"]],
  ["#2", [[[[37.62,55.73],[37.63,55.73],[37.63,55.74],[37.62,55.73]]]], ["Москва — район Якиманка"]]
]})json";

} // namespace

class TAreaPathsTest : public QObject {
    Q_OBJECT
private slots:
    void PathsOfTerritories_data();
    void PathsOfTerritories();
    void PathsOfNoTerritory_data();
    void PathsOfNoTerritory();
    void EmbeddedCatalogueFindsEveryTerritoryByItsPath();
};

void TAreaPathsTest::PathsOfTerritories_data() {
    QTest::addColumn<int>("Index");
    QTest::addColumn<QStringList>("Path");
    // Indices count the parsed areas first, 0 to 5, and then the places, 6 to 10, in catalogue
    // order; every row below relies on that numbering.
    QTest::newRow("a root") << 1 << QStringList{"Московская область"};
    QTest::newRow("a district") << 3
                                << QStringList{"Москва", "Москва — ЦАО", "Москва — Тверской район"};
    QTest::newRow("an area whose parent is missing") << 5 << QStringList{"Потерянный район"};
    // Парк Горького lists Якиманка before Тверской, so its path runs through the first listed
    // parent only.
    QTest::newRow("a place under its first parent")
        << 6 << QStringList{"Москва", "Москва — ЦАО", "Москва — район Якиманка", "Парк Горького"};
    // Three places are named Карьер: index 7 under Тверской, and 8 and 9 both under Якиманка.
    QTest::newRow("a shared place name, first")
        << 7 << QStringList{"Москва", "Москва — ЦАО", "Москва — Тверской район", "Карьер"};
    QTest::newRow("a shared place name, second")
        << 8 << QStringList{"Москва", "Москва — ЦАО", "Москва — район Якиманка", "Карьер"};
    // The second Карьер under the same district cannot share the first one's path, so "#2" follows
    // its name as a fifth element.
    QTest::newRow("a namesake under the same district")
        << 9 << QStringList{"Москва", "Москва — ЦАО", "Москва — район Якиманка", "Карьер", "#2"};
    // A place really named "#2" has a four-element path, so it differs from the namesake's
    // five-element path by length alone.
    QTest::newRow("a name like an order number")
        << 10 << QStringList{"Москва", "Москва — ЦАО", "Москва — район Якиманка", "#2"};
}

// Checks the round trip both ways: the path built for the entry must equal the expected list, and
// looking that list up must return the very same object, compared by address rather than by name.
void TAreaPathsTest::PathsOfTerritories() {
    QFETCH(int, Index);
    QFETCH(QStringList, Path);
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(Catalogue);
    const TAdministrativeArea& area = *areas.at(std::size_t(Index));
    QCOMPARE(AreaPath(areas, area), Path);
    QCOMPARE(FindAreaByPath(areas, Path), &area);
}

// Each path here must resolve to nothing, and the test expects a null pointer.
void TAreaPathsTest::PathsOfNoTerritory_data() {
    QTest::addColumn<QStringList>("Path");
    QTest::newRow("empty") << QStringList();
    QTest::newRow("a name the catalogue lacks") << QStringList{"Тверская область"};
    // A path must start at a root; an area named without its chain of parents is not found.
    QTest::newRow("an area without its parents") << QStringList{"Москва — ЦАО"};
    QTest::newRow("an area under another parent")
        << QStringList{"Московская область", "Москва — ЦАО"};
    QTest::newRow("a place without its parents") << QStringList{"Парк Горького"};
    // Карьер's parents are districts, so it cannot be reached by stopping at the okrug.
    QTest::newRow("a place under an area that is not its parent")
        << QStringList{"Москва", "Москва — ЦАО", "Карьер"};
    // Only two Карьер places exist under Якиманка, so "#3" selects none.
    QTest::newRow("a namesake beyond the last")
        << QStringList{"Москва", "Москва — ЦАО", "Москва — район Якиманка", "Карьер", "#3"};
    // Москва is not the parent of the place named "#2", and it is not a place that could have a
    // namesake.
    QTest::newRow("an order number after an area") << QStringList{"Москва", "#2"};
}

void TAreaPathsTest::PathsOfNoTerritory() {
    QFETCH(QStringList, Path);
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(Catalogue);
    QCOMPARE(FindAreaByPath(areas, Path), nullptr);
}

// Runs the round trip on the embedded catalogue for every entry, and prints the failing path
// joined with slashes.
void TAreaPathsTest::EmbeddedCatalogueFindsEveryTerritoryByItsPath() {
    const TAdministrativeAreaList areas = LoadAdministrativeAreas();
    // The floor stops a load that yields few or no territories from passing the loop with nothing
    // checked.
    QVERIFY(areas.size() > 900);
    for (const auto& area : areas) {
        const QStringList path = AreaPath(areas, *area);
        QVERIFY2(FindAreaByPath(areas, path) == area.get(), qPrintable(path.join(u'/')));
    }
    // A place in two districts is found under its second one too.
    const auto twoParents = std::find_if(areas.begin(), areas.end(), [](const auto& Area) {
        return Area->PlaceParents().size() > 1;
    });
    QVERIFY(twoParents != areas.end());
    const TAdministrativeArea& place = **twoParents;
    // The second parent is looked up by name among entries without place parents, so a place that
    // shares the district's name cannot be picked.
    const auto secondParent = std::find_if(areas.begin(), areas.end(), [&](const auto& Area) {
        return Area->Name() == place.PlaceParents().at(1) && Area->PlaceParents().isEmpty();
    });
    QVERIFY(secondParent != areas.end());
    // AreaPath goes through the first parent only, yet a path through the second parent with the
    // place's name appended must reach the same place.
    QCOMPARE(FindAreaByPath(areas, AreaPath(areas, **secondParent) << place.Name()), &place);
}

QTEST_GUILESS_MAIN(TAreaPathsTest)
#include "AreaPathsTest.moc"
