// The territory tree, the search form of names and the name search, without a window: against
// the small fixture catalogue and against the catalogue embedded in the program.

#include "AreaFixture.h"
#include "Errors.h"
#include "UFAreaSettings.h"

#include <QTest>

#include <functional>

namespace {

// The tree as indented lines, two spaces per level.
void DumpTree(const QTreeWidgetItem& Item, int Depth, QStringList& Lines) {
    // Indent width is twice the depth, so depth 0 has none and depth 3 has six spaces. Children
    // are visited in index order, which makes the list a pre-order walk of the tree, as the
    // expected listings are written.
    Lines << QString(qsizetype(Depth) * 2, QLatin1Char(' ')) + Item.text(0);
    for (int i = 0; i < Item.childCount(); ++i)
        DumpTree(*Item.child(i), Depth + 1, Lines);
}

// Keeps only each match's display text, in the order SearchAreas returned them. Comparing these
// lists therefore checks both which rows matched and how they were ranked.
QStringList Texts(const QList<TAreaSearchMatch>& Matches) {
    QStringList texts;
    for (const TAreaSearchMatch& match : Matches)
        texts << match.Text;
    return texts;
}

// Normalizes the typed text before searching, the same way the dialog's input would be. Only the
// tree's SearchNodes are searched, not every item, so a place shown under two districts can match
// only once.
QStringList Search(const TAreaTree& Tree, const QString& Text) {
    return Texts(SearchAreas(Tree.SearchNodes, NormalizeSearchText(Text)));
}

// Splices raw fragments into catalogue JSON: Parents is the body of an object mapping an area's
// name to its parent's name, while Areas and Places are comma-joined array elements. Nothing is
// escaped, so names must not hold quotes or backslashes. An empty fragment yields an empty object
// or array.
QByteArray Catalogue(const QByteArray& Parents, const QByteArray& Areas, const QByteArray& Places) {
    return "{\"parents\":{" + Parents + "},\"areas\":[" + Areas + "],\"places\":[" + Places + "]}";
}

// An area entry is a two-element array holding the name and a polygon. Every test entry shares one
// geometry, so the tests differ only in names and parent links.
QByteArray Area(const char* Name) {
    return QByteArray("[\"") + Name + "\",[[[[37,55],[38,55],[38,56],[37,55]]]]]";
}

// A place entry adds a third element, the array of its parent area names; here it always holds
// exactly one parent.
QByteArray Place(const char* Name, const char* Parent) {
    return QByteArray("[\"") + Name + "\",[[[[37,55],[38,55],[38,56],[37,55]]]],[\"" + Parent +
           "\"]]";
}

} // namespace

// Each private slot is a Qt Test case. A slot ending in _data supplies rows, and the slot of the
// same name runs once per row and reads its columns through QFETCH.
class TAreaSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void TreeOfFixture();
    void SearchCandidatesInOrder();
    void ShortNames();
    void PreselectedItem_data();
    void PreselectedItem();
    void BrokenCatalogue_data();
    void BrokenCatalogue();
    void NormalizeSearchTextRules_data();
    void NormalizeSearchTextRules();
    void SearchInFixture_data();
    void SearchInFixture();
    void MapsSearchTextOfItems_data();
    void MapsSearchTextOfItems();
    void EmbeddedCatalogueTree();
    void EmbeddedCatalogueSearch();
};

void TAreaSettingsTest::TreeOfFixture() {
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(AreaFixtureJson);
    const TAreaTree tree = BuildAreaTree(areas, nullptr);
    QStringList lines;
    DumpTree(*tree.Root, 0, lines);
    // Sub-areas by their short names; places after the sub-areas of the same parent; a place
    // in two districts under both, in its own order of areas.
    const QStringList expected{
        "Москва и Московская область",
        "  Москва",
        "    Центральный административный округ",
        "      Тверской район",
        "        Парк Горького",
        "        Ёлочный пруд",
        "        Елисеевский сквер",
        "        Сад «Эрмитаж»",
        "      район Якиманка",
        "        Парк Горького",
        "    Юго-Восточный административный округ",
        "      район Выхино-Жулебино",
        "        Жулебинские отстойники",
        "        Парк «Жулебино»",
        "  Московская область",
        "    городской округ Химки",
        "      Берёзовая роща",
    };
    QCOMPARE(lines, expected);

    // Each item carries its own territory; the top item none.
    QCOMPARE(AreaOfItem(*tree.Root), nullptr);
    // A raw pointer for the lambda to capture; ownership stays with tree.Root.
    QTreeWidgetItem* root = tree.Root.get();
    const auto carried = [&](const char* Path) {
        // A path that does not resolve gives null instead of dereferencing a missing item.
        const QTreeWidgetItem* item = ItemAtPath(root, QString::fromUtf8(Path));
        return item ? AreaOfItem(*item) : nullptr;
    };
    QCOMPARE(carried("Москва и Московская область/Москва/Центральный административный "
                     "округ/Тверской район"),
             FindArea(areas, "Москва — Тверской район"));
    // QCOMPARE compares pointers here, so both items of the park must carry the very same
    // catalogue object.
    const TAdministrativeArea* park = FindArea(areas, "Парк Горького");
    QCOMPARE(carried("Москва и Московская область/Москва/Центральный административный "
                     "округ/Тверской район/Парк Горького"),
             park);
    QCOMPARE(carried("Москва и Московская область/Москва/Центральный административный "
                     "округ/район Якиманка/Парк Горького"),
             park);
}

// Checks both membership and order of the search candidates. Within one kind of match, the search
// results below keep this order. Парк Горького's candidate lies under район Якиманка, although the
// dump shows its Тверской район branch first. "First item" therefore follows the place's own list
// of parents, not the tree's sibling order.
void TAreaSettingsTest::SearchCandidatesInOrder() {
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(AreaFixtureJson);
    const TAreaTree tree = BuildAreaTree(areas, nullptr);
    QStringList paths;
    for (const QTreeWidgetItem* node : tree.SearchNodes)
        paths << ItemPath(node);
    const QString root = AreaTreeRootText;
    const QString cao = root + "/Москва/Центральный административный округ";
    const QString uvao = root + "/Москва/Юго-Восточный административный округ";
    // The root, every area in list order, then each place once, at its first item.
    const QStringList expected{root,
                               root + "/Москва",
                               root + "/Московская область",
                               cao,
                               uvao,
                               cao + "/Тверской район",
                               cao + "/район Якиманка",
                               uvao + "/район Выхино-Жулебино",
                               root + "/Московская область/городской округ Химки",
                               uvao + "/район Выхино-Жулебино/Жулебинские отстойники",
                               uvao + "/район Выхино-Жулебино/Парк «Жулебино»",
                               cao + "/район Якиманка/Парк Горького",
                               cao + "/Тверской район/Ёлочный пруд",
                               cao + "/Тверской район/Елисеевский сквер",
                               cao + "/Тверской район/Сад «Эрмитаж»",
                               root + "/Московская область/городской округ Химки/Берёзовая роща"};
    QCOMPARE(paths, expected);
}

void TAreaSettingsTest::ShortNames() {
    // Only the first separator divides an area's name; a name without one stays whole; places
    // always show their whole name.
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(
        Catalogue("\"Москва — Пруд — Большой\":\"Москва\",\"Химки\":\"Москва\"",
                  Area("Москва") + "," + Area("Москва — Пруд — Большой") + "," + Area("Химки"),
                  Place("Москва — Пруд — Малый", "Москва — Пруд — Большой")));
    const TAreaTree tree = BuildAreaTree(areas, nullptr);
    QStringList lines;
    DumpTree(*tree.Root, 0, lines);
    QCOMPARE(lines, (QStringList{"Москва и Московская область", "  Москва", "    Пруд — Большой",
                                 "      Москва — Пруд — Малый", "    Химки"}));
    // Search matches short names, so "пруд" finds the area through "Пруд — Большой". An area's row
    // is its full name. A place's row is its full name, " — ", and its parent's short name:
    // "Москва — Пруд — Малый" + " — " + "Пруд — Большой".
    QCOMPARE(Search(tree, "пруд"),
             (QStringList{"Москва — Пруд — Большой", "Москва — Пруд — Малый — Пруд — Большой"}));
}

// Rows pair an area name with the path of the item that should start selected. The "none" row
// passes an empty name to FindArea and expects the root, whose area is null. This relies on
// FindArea returning null for that name.
void TAreaSettingsTest::PreselectedItem_data() {
    QTest::addColumn<QString>("Selected");
    QTest::addColumn<QString>("Path");
    const QString root = AreaTreeRootText;
    QTest::newRow("none") << QString() << root;
    QTest::newRow("root area") << "Московская область" << root + "/Московская область";
    QTest::newRow("district") << "Москва — Тверской район"
                              << root + "/Москва/Центральный административный округ/Тверской район";
    QTest::newRow("place in two districts: its first item")
        << "Парк Горького"
        << root + "/Москва/Центральный административный округ/район Якиманка/Парк Горького";
    // "foreign" is not a catalogue name; PreselectedItem treats it as a marker for an object from
    // a second parse.
    QTest::newRow("object not in the list") << "foreign" << root;
}

void TAreaSettingsTest::PreselectedItem() {
    QFETCH(QString, Selected);
    QFETCH(QString, Path);
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(AreaFixtureJson);
    // An object equal in every field to a catalogue entry but not one of its objects.
    const TAdministrativeAreaList others = ParseAdministrativeAreas(AreaFixtureJson);
    const TAdministrativeArea* selected =
        Selected == "foreign" ? others.front().get() : FindArea(areas, Selected);
    const TAreaTree tree = BuildAreaTree(areas, selected);
    QCOMPARE(ItemPath(tree.Preselected), Path);
    // The root carries no area, so a foreign selection must leave the preselected item without
    // one.
    QCOMPARE(AreaOfItem(*tree.Preselected), Selected == "foreign" ? nullptr : selected);
}

// Each row gives the exact message BuildAreaTree must throw. Parsing happens outside the try, so
// ParseAdministrativeAreas has to accept all of these inputs.
void TAreaSettingsTest::BrokenCatalogue_data() {
    QTest::addColumn<QByteArray>("Json");
    QTest::addColumn<QString>("Message");
    QTest::newRow("parent unknown")
        << Catalogue("\"Москва — Тверской район\":\"Москва — ЦАО\"",
                     Area("Москва") + "," + Area("Москва — Тверской район"), "")
        << "Item not found";
    // ЦАО exists, but it is listed after its child. A parent is looked up only among areas already
    // placed, so the child's parent is not found.
    QTest::newRow("parent after its child")
        << Catalogue("\"Москва — Тверской район\":\"Москва — ЦАО\",\"Москва — ЦАО\":\"Москва\"",
                     Area("Москва") + "," + Area("Москва — Тверской район") + "," +
                         Area("Москва — ЦАО"),
                     "")
        << "Item not found";
    QTest::newRow("place in an unknown area")
        << Catalogue("", Area("Москва"), Place("Пруд", "Москва — Тверской район"))
        << "Item not found";
    // "Пруд" is a place, and a place's parents must be areas, so Остров's parent is not found.
    QTest::newRow("place in a place")
        << Catalogue("", Area("Москва"), Place("Пруд", "Москва") + "," + Place("Остров", "Пруд"))
        << "Item not found";
    // Parent lookup compares names case-sensitively, so "москва" does not find "Москва".
    QTest::newRow("parent differs in case")
        << Catalogue("\"Москва — ЦАО\":\"москва\"", Area("Москва") + "," + Area("Москва — ЦАО"), "")
        << "Item not found";
    // Two roots with one name are rejected; the next row shows the same rule for siblings under
    // one parent.
    QTest::newRow("two roots of one name")
        << Catalogue("", Area("Москва") + "," + Area("Москва"), "") << "Duplicates not allowed";
    QTest::newRow("two sub-areas of one name")
        << Catalogue("\"Москва — ЦАО\":\"Москва\"",
                     Area("Москва") + "," + Area("Москва — ЦАО") + "," + Area("Москва — ЦАО"), "")
        << "Duplicates not allowed";
}

void TAreaSettingsTest::BrokenCatalogue() {
    QFETCH(QByteArray, Json);
    QFETCH(QString, Message);
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(Json);
    try {
        // If the build returns normally, QFAIL records the failure and leaves the test. An
        // exception of a type other than TError is not caught here.
        BuildAreaTree(areas, nullptr);
        QFAIL("no error");
    } catch (const TError& error) {
        QCOMPARE(error.Message(), Message);
    }
}

void TAreaSettingsTest::NormalizeSearchTextRules_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QString>("Normalized");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("lower case") << "ТВЕРСКОЙ Район"
                                << "тверской район";
    QTest::newRow("ё and Ё") << "Ёлочный берёзовый"
                             << "елочный березовый";
    // Guillemets, double quotes and brackets are dropped, and the hyphen becomes a space. The
    // spaces left behind are then collapsed, so "(\"сквер\")" ends as plain "сквер".
    QTest::newRow("quotes, brackets, hyphen") << "Сад «Эрмитаж» (\"сквер\") Выхино-Жулебино"
                                              << "сад эрмитаж сквер выхино жулебино";
    QTest::newRow("only separators") << "«» \" ( ) -"
                                     << "";
    QTest::newRow("spaces only") << "     "
                                 << "";
    // Control characters are trimmed at both ends, yet an inner tab is kept. Only plain spaces
    // collapse into one, and a no-break space is neither trimmed nor collapsed.
    QTest::newRow("control characters at the ends") << "\t\r\n Химки \x1f"
                                                    << "химки";
    QTest::newRow("inner tab stays") << "a\tb"
                                     << "a\tb";
    QTest::newRow("runs of spaces") << "парк     горького  "
                                    << "парк горького";
    QTest::newRow("no-break space is not trimmed") << "\u00a0пруд"
                                                   << "\u00a0пруд";
    // The dash between name parts is kept, unlike the hyphen.
    QTest::newRow("en dash stays") << "Москва — район"
                                   << "москва — район";
}

void TAreaSettingsTest::NormalizeSearchTextRules() {
    QFETCH(QString, Text);
    QFETCH(QString, Normalized);
    QCOMPARE(NormalizeSearchText(Text), Normalized);
}

void TAreaSettingsTest::SearchInFixture_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QStringList>("Rows");
    QTest::newRow("district by its short name")
        << "тверской" << QStringList{"Москва — Тверской район"};
    // Only a candidate's own short name is searched, so the parent "Москва" in the full name does
    // not help.
    QTest::newRow("not by its prefix") << "москва тверской" << QStringList{};
    QTest::newRow("capitals and extra spaces")
        << "  ТВЕРСКОЙ    район " << QStringList{"Москва — Тверской район"};
    // One prefix match, then the word starts: the area (areas come first), then the park.
    QTest::newRow("жул") << "жул"
                         << QStringList{"Жулебинские отстойники — район Выхино-Жулебино",
                                        "Москва — район Выхино-Жулебино",
                                        "Парк «Жулебино» — район Выхино-Жулебино"};
    // Prefix matches before word starts, though Тверской район is an earlier candidate.
    QTest::newRow("prefix before word start")
        << "район"
        << QStringList{"Москва — район Якиманка", "Москва — район Выхино-Жулебино",
                       "Москва — Тверской район"};
    // Every row here matches only at a word start, so they keep candidate order: ЦАО, ЮВАО, then
    // Химки. The last row shows that area's full name, which begins "Область".
    QTest::newRow("word starts only")
        << "округ"
        << QStringList{"Москва — Центральный административный округ",
                       "Москва — Юго-Восточный административный округ",
                       "Область — городской округ Химки"};
    // "Ёлисеевский" normalizes to "елисеевский", which equals the normalized "Елисеевский".
    QTest::newRow("ё finds е") << "Ёлисеевский"
                               << QStringList{"Елисеевский сквер — Тверской район"};
    QTest::newRow("е finds ё") << "березовая"
                               << QStringList{"Берёзовая роща — городской округ Химки"};
    QTest::newRow("ё finds ё") << "ёлочный" << QStringList{"Ёлочный пруд — Тверской район"};
    QTest::newRow("inside guillemets")
        << "эрмитаж" << QStringList{"Сад «Эрмитаж» — Тверской район"};
    QTest::newRow("typed with guillemets")
        << "«Эрмитаж»" << QStringList{"Сад «Эрмитаж» — Тверской район"};
    // The row names the place's first parent, район Якиманка, matching its single candidate.
    QTest::newRow("place in two districts once, by its first")
        << "парк горького" << QStringList{"Парк Горького — район Якиманка"};
    // The root text and both root areas start with "моск". Moscow's districts do not, because
    // their short names are searched without the "Москва — " prefix.
    QTest::newRow("root and roots")
        << "Моск" << QStringList{"Москва и Московская область", "Москва", "Московская область"};
    QTest::newRow("hyphen typed as space")
        << "выхино жулебино" << QStringList{"Москва — район Выхино-Жулебино"};
    // "ж" starts that word; a match must begin at a word start, and a hyphen also starts a word,
    // as the "жул" row shows.
    QTest::newRow("inside a word is no match") << "улебин" << QStringList{};
    QTest::newRow("spaces only") << "   " << QStringList{};
    QTest::newRow("no match") << "zzz" << QStringList{};
}

void TAreaSettingsTest::SearchInFixture() {
    QFETCH(QString, Text);
    QFETCH(QStringList, Rows);
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(AreaFixtureJson);
    const TAreaTree tree = BuildAreaTree(areas, nullptr);
    QCOMPARE(Search(tree, Text), Rows);
}

// Checks structure against whatever the embedded catalogue holds, so no counts are fixed in the
// test.
void TAreaSettingsTest::EmbeddedCatalogueTree() {
    const TAdministrativeAreaList areas = LoadAdministrativeAreas();
    const TAreaTree tree = BuildAreaTree(areas, nullptr);

    // One candidate for the root, each area and each place; one item per area and one per
    // area a place names.
    qsizetype areaCount = 0;
    qsizetype placeItems = 0;
    QStringList roots;
    for (const auto& area : areas) {
        // An entry with place parents is a place. It adds one item per parent and is never a root.
        if (!area->PlaceParents().isEmpty()) {
            placeItems += area->PlaceParents().size();
            continue;
        }
        ++areaCount;
        if (area->ParentName().isEmpty())
            roots << area->Name();
    }
    // One candidate for the root plus one for each entry, whether area or place.
    QCOMPARE(tree.SearchNodes.size(), qsizetype(areas.size()) + 1);
    qsizetype items = 0;
    std::function<void(const QTreeWidgetItem&)> count = [&](const QTreeWidgetItem& Item) {
        ++items;
        for (int i = 0; i < Item.childCount(); ++i)
            count(*Item.child(i));
    };
    count(*tree.Root);
    // Worked on the fixture: 1 root + 8 areas + 8 place items (Парк Горького counted twice) gives
    // the 17 lines of TreeOfFixture.
    QCOMPARE(items, 1 + areaCount + placeItems);

    QStringList topTexts;
    for (int i = 0; i < tree.Root->childCount(); ++i)
        topTexts << tree.Root->child(i)->text(0);
    // Top-level items must follow the catalogue's order of root areas, with nothing added or
    // sorted.
    QCOMPARE(topTexts, roots);
    QCOMPARE(topTexts.mid(0, 2), (QStringList{"Москва", "Московская область"}));
}

// The expected text is the item's own text followed by each ancestor's text, joined with ", ". The
// tree root is omitted unless it is the item itself.
void TAreaSettingsTest::MapsSearchTextOfItems_data() {
    QTest::addColumn<QString>("Path");
    QTest::addColumn<QString>("Text");
    const QString cao = AreaTreeRootText + "/Москва/Центральный административный округ";
    QTest::newRow("root alone") << AreaTreeRootText << AreaTreeRootText;
    QTest::newRow("a root area") << AreaTreeRootText + "/Москва"
                                 << "Москва";
    QTest::newRow("a district by short names")
        << cao + "/Тверской район"
        << "Тверской район, Центральный административный округ, Москва";
    // The same place gives a different text on each branch, because the text comes from the item's
    // ancestors, not from the catalogue entry.
    QTest::newRow("a place in two districts, first branch")
        << cao + "/район Якиманка/Парк Горького"
        << "Парк Горького, район Якиманка, Центральный административный округ, Москва";
    QTest::newRow("the same place, second branch")
        << cao + "/Тверской район/Парк Горького"
        << "Парк Горького, Тверской район, Центральный административный округ, Москва";
    QTest::newRow("a place of the region")
        << AreaTreeRootText + "/Московская область/городской округ Химки/Берёзовая роща"
        << "Берёзовая роща, городской округ Химки, Московская область";
}

void TAreaSettingsTest::MapsSearchTextOfItems() {
    QFETCH(QString, Path);
    QFETCH(QString, Text);
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(AreaFixtureJson);
    const TAreaTree tree = BuildAreaTree(areas, nullptr);
    const QTreeWidgetItem* item = ItemAtPath(tree.Root.get(), Path);
    QVERIFY(item);
    QCOMPARE(MapsSearchText(*item), Text);
}

void TAreaSettingsTest::EmbeddedCatalogueSearch() {
    const TAdministrativeAreaList areas = LoadAdministrativeAreas();
    const TAreaTree tree = BuildAreaTree(areas, nullptr);

    const QStringList tverskoy = Search(tree, "тверской");
    QVERIFY(!tverskoy.isEmpty());
    QCOMPARE(tverskoy.front(), QStringLiteral("Москва — Тверской район"));
    // Only short names are searched, so the prefixed query finds nothing here either.
    QVERIFY(Search(tree, "москва тверской").isEmpty());
    // Ё and capitals normalize away, so both queries must give identical result lists.
    QCOMPARE(Search(tree, "ТВЁРСКОЙ"), Search(tree, "тверской"));
    // The source data typed this park's "с" as a Latin "c"; the catalogue spells it in Cyrillic.
    const QStringList golyanovsky = Search(tree, "гольяновский");
    QVERIFY(!golyanovsky.isEmpty());
    QVERIFY2(golyanovsky.front().startsWith("Гольяновский парк — "),
             qPrintable(golyanovsky.front()));

    // QSKIP ends the test as skipped, so the "жул" checks run only when both entries exist.
    if (!FindArea(areas, "Москва — район Выхино-Жулебино") ||
        !FindArea(areas, "Жулебинские отстойники"))
        QSKIP("the embedded catalogue lacks Жулебинские отстойники or Выхино-Жулебино");
    const QStringList zhul = Search(tree, "жул");
    // Exactly three rows. Only the district's row is fixed in full; the others are checked by
    // prefix or substring, leaving their parents free.
    QCOMPARE(zhul.size(), qsizetype(3));
    QVERIFY2(zhul[0].startsWith("Жулебинские отстойники — "), qPrintable(zhul[0]));
    QCOMPARE(zhul[1], QStringLiteral("Москва — район Выхино-Жулебино"));
    QVERIFY2(zhul[2].contains("Жулебин"), qPrintable(zhul[2]));
}

// QTEST_MAIN supplies main and runs every slot. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TAreaSettingsTest)
#include "AreaSettingsTest.moc"
