// The catalogue built from an OpenStreetMap extract: MoscowExtract.osm is a small synthetic
// extract written for these tests.
//
//   city "Москва" (relation): the main piece 37.0–38.0 E × 55.0–56.0 N, made of a west and an
//     east way, and a Zelenograd piece 37.1–37.3 × 56.3–56.4
//   region "Московская область" (relation): 36.0–40.0 × 54.0–57.0 with both city parts as
//     inner rings
//   okrugs: Центральный (the main part), Зеленоградский (the Zelenograd part)
//   districts: Тверской район (west half, the west way and a middle way), район Арбат (east
//     half), район Крюково (the Zelenograd part); сельское поселение Лесное (admin_level 8 in
//     the region, not a district)
//   region units: городской округ Химки 36.0–37.0 (in), городской округ Тула 37–38 × 53–54
//     (a neighbour, out)
//   places: a pond (closed way) in Тверской; Парк Горького 37.6–37.8 × 55.6–55.8 (relation)
//     with Голицынский пруд 37.65–37.75 × 55.65–55.75 as its hole, a pond of its own; a square
//     37.4–37.7 × 55.4–55.45 across the two halves; a garden; a nature reserve in Химки; an
//     unnamed forest, a wood at 53.2 N outside both roots, a named stadium and a park relation
//     whose only way is open (none taken)
#include "OsmExtractSource.h"
#include "AdministrativeAreas.h"
#include "CatalogueBuilder.h"
#include "CatalogueChecks.h"
#include "CatalogueTestSupport.h"
#include "CatalogueWriter.h"
#include "Errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <osmium/io/any_input.hpp>
#include <osmium/io/any_output.hpp>

#include <algorithm>
#include <cmath>

namespace {

const QString FixturePath = QStringLiteral(QUORVALE_TEST_DATA_DIR "/MoscowExtract.osm");

TCatalogue BuildFrom(const QString& Path) {
    TBuildReport report;
    return BuildCatalogue(ReadOsmExtract(Path, report), report);
}

const TCatalogue& Fixture() {
    static const TCatalogue catalogue = BuildFrom(FixturePath);
    return catalogue;
}

QByteArray FixtureText() {
    QFile file(FixturePath);
    if (!file.open(QIODevice::ReadOnly))
        throw TError(QStringLiteral("cannot read %1").arg(FixturePath));
    return file.readAll();
}

/// The element of Text that starts with Start, up to its closing tag End.
QByteArray Element(const QByteArray& Text, const QByteArray& Start, const QByteArray& End) {
    const qsizetype from = Text.indexOf(Start);
    const qsizetype to = Text.indexOf(End, from);
    if (from < 0 || to < 0)
        throw TError(QStringLiteral("no element %1").arg(QString::fromUtf8(Start)));
    return Text.mid(from, to + End.size() - from);
}

QString Q(const std::string& Text) {
    return QString::fromStdString(Text);
}

} // namespace

class TOsmExtractSourceTest : public QObject {
    Q_OBJECT

private slots:
    void AreasComeInCatalogueOrderUnderTheirOkrugs() {
        QStringList names, parents;
        for (const TCatalogueArea& area : Fixture().Areas) {
            names << Q(area.Name);
            parents << Q(area.Parent);
        }
        // Лесное lies in the region, not the city, and Тула outside the region: neither is taken.
        QCOMPARE(names,
                 QStringList({"Москва", "Московская область",
                              "Москва — Зеленоградский административный округ",
                              "Москва — Центральный административный округ",
                              "Москва — район Крюково", "Москва — район Арбат",
                              "Москва — Тверской район", "Область — городской округ Химки"}));
        QCOMPARE(parents,
                 QStringList(
                     {"", "", "Москва", "Москва", "Москва — Зеленоградский административный округ",
                      "Москва — Центральный административный округ",
                      "Москва — Центральный административный округ", "Московская область"}));
    }

    void RootsAndHolesAreAssembled() {
        const TCatalogue& catalogue = Fixture();
        const TCatalogueArea& city = catalogue.Areas[0];
        const TCatalogueArea& region = catalogue.Areas[1];
        // The main part is assembled from two ways; its corners and the middle line's ends.
        QCOMPARE(city.Polygons.size(), std::size_t(2));
        const TGridRing mainPart = {{370000000, 550000000}, {375000000, 550000000},
                                    {380000000, 550000000}, {380000000, 560000000},
                                    {375000000, 560000000}, {370000000, 560000000},
                                    {370000000, 550000000}};
        const auto isMain = [&](const TGridPolygon& P) {
            return SameRingEitherWay(P[0], mainPart);
        };
        QCOMPARE(std::count_if(city.Polygons.begin(), city.Polygons.end(), isMain), 1);
        // One region polygon whose two holes repeat the city's parts, reversed.
        QCOMPARE(region.Polygons.size(), std::size_t(1));
        QCOMPARE(region.Polygons[0].size(), std::size_t(3));
        QVERIFY(SameRingEitherWay(region.Polygons[0][0], GridRectangle(36.0, 54.0, 40.0, 57.0)));
        for (const TGridPolygon& part : city.Polygons) {
            const TGridRing reversed(part[0].rbegin(), part[0].rend());
            QVERIFY(std::count(region.Polygons[0].begin() + 1, region.Polygons[0].end(),
                               reversed) == 1);
        }
        // The park keeps its inner ring as a hole.
        const auto park = std::find_if(catalogue.Places.begin(), catalogue.Places.end(),
                                       [](const auto& P) { return P.Name == "Парк Горького"; });
        QVERIFY(park != catalogue.Places.end());
        QCOMPARE(park->Polygons.size(), std::size_t(1));
        QCOMPARE(park->Polygons[0].size(), std::size_t(2));
        QVERIFY(SameRingEitherWay(park->Polygons[0][0], GridRectangle(37.6, 55.6, 37.8, 55.8)));
        QVERIFY(SameRingEitherWay(park->Polygons[0][1], GridRectangle(37.65, 55.65, 37.75, 55.75)));

        // As the application reads the document.
        const TAdministrativeAreaList list =
            ParseAdministrativeAreas(QByteArray::fromStdString(WriteCatalogue(catalogue)));
        const TAdministrativeArea& cityArea = Territory(list, "Москва");
        const TAdministrativeArea& regionArea = Territory(list, "Московская область");
        QVERIFY(cityArea.Contains(37.2, 56.35) && !regionArea.Contains(37.2, 56.35));
        QVERIFY(cityArea.Contains(37.3, 55.3) && !regionArea.Contains(37.3, 55.3));
        QVERIFY(regionArea.Contains(38.5, 55.5) && !cityArea.Contains(38.5, 55.5));
        const TAdministrativeArea& parkArea = Territory(list, "Парк Горького");
        QVERIFY(parkArea.Contains(37.62, 55.62));
        QVERIFY(!parkArea.Contains(37.7, 55.7));
        QVERIFY(Territory(list, "Голицынский пруд").Contains(37.7, 55.7));
    }

    void PlacesAreNamedHeldAndOrdered() {
        QStringList names;
        QList<QStringList> parents;
        for (const TCataloguePlace& place : Fixture().Places) {
            names << Q(place.Name);
            QStringList own;
            for (const std::string& parent : place.Parents)
                own << Q(parent);
            parents << own;
        }
        // Code-point order; the unnamed forest, the wood outside both roots and the stadium
        // (a tag not taken) are left out.
        QCOMPARE(names,
                 QStringList({"Большой Садовый пруд", "Голицынский пруд", "Журавлиная родина",
                              "Парк Горького", "Сад Эрмитаж", "Сквер на границе"}));
        QCOMPARE(parents,
                 QList<QStringList>({{"Москва — Тверской район"},
                                     {"Москва — район Арбат"},
                                     {"Область — городской округ Химки"},
                                     {"Москва — район Арбат"},
                                     {"Москва — район Арбат"},
                                     // two thirds in Арбат, one third in Тверской
                                     {"Москва — район Арбат", "Москва — Тверской район"}}));
        CheckCatalogue(Fixture());
    }

    // What is left out for a fault of the data is told, not lost silently.
    void LeftOutObjectsAreReported() {
        TBuildReport report;
        ReadOsmExtract(FixturePath, report);
        const auto told = [&](const std::string& Line) {
            return std::find(report.Lines.begin(), report.Lines.end(), Line) != report.Lines.end();
        };
        QVERIFY(told("objects the assembler could not build, left out: 1 — relation 512 "
                     "(Незамкнутый парк)"));
        QVERIFY(told("objects without a name left out: 1"));
    }

    // The same data as .osm.pbf gives the same bytes, and so does a second run.
    void PbfAndXmlGiveTheSameDocument() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const std::string pbf = folder.filePath(QStringLiteral("extract.osm.pbf")).toStdString();
        {
            osmium::io::Reader reader(FixturePath.toStdString());
            osmium::io::Writer writer(pbf, reader.header());
            while (osmium::memory::Buffer buffer = reader.read())
                writer(std::move(buffer));
            writer.close();
            reader.close();
        }
        const std::string fromXml = WriteCatalogue(Fixture());
        QCOMPARE(WriteCatalogue(BuildFrom(QString::fromStdString(pbf))), fromXml);
        QCOMPARE(WriteCatalogue(BuildFrom(FixturePath)), fromXml);
    }

    void FaultyExtractsFail_data() {
        QTest::addColumn<QByteArray>("Text");
        QTest::addColumn<QString>("Message");
        const QByteArray fixture = FixtureText();
        QTest::newRow("not an extract")
            << QByteArray("name,lat,lon\n") << QStringLiteral("Cannot read the extract");
        QTest::newRow("no city") << QByteArray(fixture).replace("v=\"Москва\"", "v=\"Масква\"")
                                 << QStringLiteral("no admin_level=4 boundary relation named "
                                                   "'Москва' that is complete");
        // Without the city's west way the city relation is incomplete.
        QTest::newRow("city incomplete")
            << QByteArray(fixture).replace(Element(fixture, "<way id=\"101\"", "</way>"), "")
            << QStringLiteral("no admin_level=4 boundary relation named 'Москва' that is complete");
        QByteArray region = Element(fixture, "<relation id=\"502\"", "</relation>");
        QTest::newRow("two regions")
            << QByteArray(fixture).replace("</osm>",
                                           region.replace("id=\"502\"", "id=\"999\"") + "</osm>")
            << QStringLiteral("two admin_level=4 relations named 'Московская область': "
                              "relation 502 and relation 999");
        // The invariant checks run on what the extract gives: two districts of one name.
        QTest::newRow("namesake districts")
            << QByteArray(fixture).replace("v=\"район Арбат\"", "v=\"Тверской район\"")
            << QStringLiteral("Area name 'Москва — Тверской район' occurs twice");
    }

    void FaultyExtractsFail() {
        QFETCH(QByteArray, Text);
        QFETCH(QString, Message);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("extract.osm"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(Text) == Text.size());
        file.close();
        try {
            BuildFrom(path);
            QFAIL("no error");
        } catch (const TError& error) {
            QVERIFY2(error.Message().contains(Message), qPrintable(error.Message()));
        }
    }

    void MissingExtractFails() {
        try {
            BuildFrom(QStringLiteral("/nonexistent/extract.osm.pbf"));
            QFAIL("no error");
        } catch (const TError& error) {
            QCOMPARE(error.Message(), QStringLiteral("Cannot read /nonexistent/extract.osm.pbf: "
                                                     "no such readable file"));
        }
    }
};

QTEST_GUILESS_MAIN(TOsmExtractSourceTest)
#include "OsmExtractSourceTest.moc"
