// The boundary page, a unit without widgets: the map link, the escaping, the document character for
// character, the file (its bytes, its name, its exclusive creation) and its address.

#include "BoundaryPage.h"
#include "Errors.h"

#include "OpenedUrls.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// A district whose name holds every character that HTML or a URL treats specially.
const QByteArray SpecialNameCatalogue = R"json({
"parents": {"Москва — Пруд \"Чистый\" & <Б> 'В' #1 50%+=": "Москва"},
"areas": [
  ["Москва", [[[[37.5,55.7],[37.6,55.7],[37.6,55.8],[37.5,55.7]]]]],
  ["Московская область", [[[[36.0,55],[38.25,55],[38.25,56.5],[36,55]]]]],
  ["Москва — Пруд \"Чистый\" & <Б> 'В' #1 50%+=", [[[[37.55,55.75],[37.56,55.75],[37.56,55.76],[37.55,55.75]]]]]
]})json";

// The document as the browser must receive it, written out piece by piece.
QString ExpectedPage(const QString& EscapedTitle, const QString& EscapedLink,
                     const QString& Coordinates) {
    // Builds the page by concatenation so that only the title, the link and the coordinates differ
    // between tests. The fixed text must match what the page writer produces byte for byte, so any
    // change to the page template has to be made here as well, or PageOfSpecialName and PageOfRoot
    // fail.
    return QStringLiteral(
               "<!doctype html><html lang=\"ru\"><meta charset=\"utf-8\"><meta name=\"viewport\" "
               "content=\"width=device-width,initial-scale=1\"><title>Границы "
               "территории</title><link rel=\"stylesheet\" "
               "href=\"https://cdn.jsdelivr.net/npm/leaflet@1.9.4/dist/leaflet.css\" "
               "integrity=\"sha384-"
               "sHL9NAb7lN7rfvG5lfHpm643Xkcjzp4jFvuavGOndn6pjVqS6ny56CAt3nsEVT4H\" "
               "crossorigin=\"\"><style>body{margin:0;height:100vh;display:flex;flex-direction:"
               "column;font:16px system-ui}header{padding:10px "
               "16px;display:flex;gap:16px;align-items:baseline;flex-wrap:wrap}#map{flex:1;"
               "background:#eef2f5}</style><header><strong>") +
           EscapedTitle + QStringLiteral("</strong><a href=\"") + EscapedLink +
           QStringLiteral(
               "\">Открыть в Google Maps</a></header><div id=\"map\"></div><script "
               "src=\"https://cdn.jsdelivr.net/npm/leaflet@1.9.4/dist/leaflet.js\" "
               "integrity=\"sha384-cxOPjt7s7Iz04uaHJceBmS+qpjv2JkIHNVcuOrM+"
               "YHwZOmJGBXI00mdUXEq65HTH\" "
               "crossorigin=\"\" onerror=\"const "
               "m=document.getElementById('map');m.style.padding='24px';m.textContent='Карта не "
               "загрузилась: нет библиотеки карт Leaflet. Проверьте подключение к интернету и "
               "откройте страницу снова; ссылка «Открыть в Google Maps» работает и без "
               "неё.'\"></script><script>const map = "
               "L.map(\"map\");L.tileLayer(\"https://tile.openstreetmap.org/{z}/{x}/{y}.png\", "
               "{maxZoom:19,attribution:'&copy; <a "
               "href=\"https://www.openstreetmap.org/copyright\">OpenStreetMap</a> "
               "contributors'}).addTo(map);const boundary = "
               "L.geoJSON({type:\"MultiPolygon\",coordinates:") +
           Coordinates +
           QStringLiteral("},{style:{color:\"#075bc7\",weight:3,fillOpacity:0.16,smoothFactor:0}})."
                          "addTo(map);map.fitBounds(boundary.getBounds(),{padding:[24,24],maxZoom:"
                          "18});</script></html>");
}

// Reads a whole file for byte comparison. A file that cannot be opened ends the run through
// qFatal, so a missing file cannot be mistaken for an empty one in a later comparison.
QByteArray ReadFile(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(Path));
    return file.readAll();
}

// Turns the file: address that the opener recorded back into a local path, so each test reads
// exactly the file whose address was opened.
QString PathOfFileUrl(const QString& Url) {
    return QUrl(Url).toLocalFile();
}

// Equal to the district key in SpecialNameCatalogue. TwoOpeningsTwoFiles passes it both as the
// title and as the search text.
const QString SpecialName = QStringLiteral("Москва — Пруд \"Чистый\" & <Б> 'В' #1 50%+=");

} // namespace

class TBoundaryPageTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void MapsLink_data();
    void MapsLink();
    void HtmlEscapeFourCharacters();
    void PageOfSpecialName();
    void PageOfRoot();
    void TwoOpeningsTwoFiles();
    void RandomNameGroups();
    void ExclusiveCreation_data();
    void ExclusiveCreation();
    void MissingFolder();
    void RootWithoutBoundaries();
    void OpenUrlFailure();
    void FileAddress_data();
    void FileAddress();
};

// Runs before every test function, so GOpenedUrls holds only the addresses recorded by the current
// test. The checks for exactly one or two entries, and for none, depend on this reset.
void TBoundaryPageTest::init() {
    GOpenedUrls.clear();
}

// Each row pairs search text with the whole expected link. A space becomes %20, and the characters
// ", &, <, >, ', #, %, + and = are percent-encoded. The comma and the other printable ASCII
// punctuation in the third row stay as they are, and Cyrillic text turns into percent escapes.
void TBoundaryPageTest::MapsLink_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QString>("Url");
    const QString prefix = QStringLiteral("https://www.google.com/maps/search/?api=1&query=");
    QTest::newRow("root")
        << "Москва и Московская область"
        << prefix +
               "%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0%20%D0%B8%20%D0%9C%D0%BE%D1%81%D0%BA"
               "%D0%BE%D0%B2%D1%81%D0%BA%D0%B0%D1%8F%20%D0%BE%D0%B1%D0%BB%D0%B0%D1%81%D1%82%D1%8C";
    QTest::newRow("reserved characters")
        << "a \"b\" & <c>, 'd' #1 50%+="
        << prefix + "a%20%22b%22%20%26%20%3Cc%3E,%20%27d%27%20%231%"
                    "2050%25%2B%3D";
    QTest::newRow("other printable characters stay")
        << "!$()*,-./:;?@[\\]^_`{|}~" << prefix + "!$()*,-./:;?@[\\]^_`{|}~";
    // Control characters are encoded as well: tab becomes %09 and DEL becomes %7F.
    QTest::newRow("controls and DEL") << QString("\t\x7f") << prefix + "%09%7F";
}

void TBoundaryPageTest::MapsLink() {
    QFETCH(QString, Text);
    QFETCH(QString, Url);
    QCOMPARE(MapsSearchUrl(Text), Url);
}

// Only &, ", < and > are replaced, and the single quote is left alone. An entity that is already
// present is escaped again, so &amp; turns into &amp;amp;. Text must therefore pass through
// HtmlEscape only once.
void TBoundaryPageTest::HtmlEscapeFourCharacters() {
    QCOMPARE(HtmlEscape("a&b \"c\" <d> 'e' &amp;"),
             QStringLiteral("a&amp;b &quot;c&quot; &lt;d&gt; 'e' &amp;amp;"));
}

// The page is opened for the district, which is the last area parsed. Its title and its link both
// hold special characters, and the written file is compared with ExpectedPage character for
// character.
void TBoundaryPageTest::PageOfSpecialName() {
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(SpecialNameCatalogue);
    QTemporaryDir folder;
    // RecordUrl is passed as the opener, so the address of the written file ends up in GOpenedUrls
    // and the test reads it from there.
    OpenBoundaryPageIn(folder.path(), "Пруд \"Чистый\" & <Б> 'В' #1 50%+=",
                       MapsSearchUrl("Пруд \"Чистый\" & <Б> 'В' #1 50%+=, Москва"),
                       areas.back().get(), areas, RecordUrl);
    QCOMPARE(GOpenedUrls.size(), qsizetype(1));
    const QByteArray bytes = ReadFile(PathOfFileUrl(GOpenedUrls.front()));
    // The file begins with the UTF-8 byte order mark, EF BB BF, right before the doctype. The two
    // comparisons below skip those three bytes.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF<!doctype html>"));
    // The expected title is the HtmlEscape of the title. Inside the href attribute, the single &
    // of the percent-encoded search URL is written as &amp;. Only the district's own ring appears
    // in the coordinates.
    const QString expected = ExpectedPage(
        "Пруд &quot;Чистый&quot; &amp; &lt;Б&gt; 'В' #1 50%+=",
        "https://www.google.com/maps/search/?api=1&amp;query="
        "%D0%9F%D1%80%D1%83%D0%B4%20%22%D0%A7%D0%B8%D1%81%D1%82%D1%8B%D0%B9%22%20%26%20%3C%D0%91%"
        "3E%20%27%D0%92%27%20%231%2050%25%2B%3D,%20%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0",
        "[[[[37.55,55.75],[37.56,55.75],[37.56,55.76],[37.55,55.75]]]]");
    // The file is compared first as text, which gives a readable difference on failure. It is then
    // compared as bytes, which also catches a difference in UTF-8 encoding.
    QCOMPARE(QString::fromUtf8(bytes.mid(3)), expected);
    QCOMPARE(bytes.mid(3), expected.toUtf8());
}

// With a null area the page shows the whole region. The coordinates of both roots, Москва and then
// Московская область, are expected in catalogue order, and the district is left out. Whole numbers
// lose their fraction, so 36.0 from the catalogue appears as 36.
void TBoundaryPageTest::PageOfRoot() {
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(SpecialNameCatalogue);
    QTemporaryDir folder;
    OpenBoundaryPageIn(folder.path(), "Москва и Московская область",
                       MapsSearchUrl("Москва и Московская область"), nullptr, areas, RecordUrl);
    QCOMPARE(GOpenedUrls.size(), qsizetype(1));
    const QByteArray bytes = ReadFile(PathOfFileUrl(GOpenedUrls.front()));
    // Both roots merged, the district left out.
    const QString expected = ExpectedPage(
        "Москва и Московская область",
        "https://www.google.com/maps/search/?api=1&amp;query="
        "%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0%20%D0%B8%20%D0%9C%D0%BE%D1%81%D0%BA%D0%BE%D0%B2%D1%"
        "81%D0%BA%D0%B0%D1%8F%20%D0%BE%D0%B1%D0%BB%D0%B0%D1%81%D1%82%D1%8C",
        "[[[[37.5,55.7],[37.6,55.7],[37.6,55.8],[37.5,55.7]]],[[[36,55],[38.25,55],[38.25,56.5],"
        "[36,55]]]]");
    // Here the whole file, byte order mark included, must equal the expected bytes.
    QCOMPARE(bytes, "\xEF\xBB\xBF" + expected.toUtf8());
}

// Opening the same page twice must give two files with different addresses and identical bytes.
// Both must sit in the folder and match the name pattern below.
void TBoundaryPageTest::TwoOpeningsTwoFiles() {
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(SpecialNameCatalogue);
    const QString link = MapsSearchUrl(SpecialName);
    QTemporaryDir folder;
    OpenBoundaryPageIn(folder.path(), SpecialName, link, areas.back().get(), areas, RecordUrl);
    OpenBoundaryPageIn(folder.path(), SpecialName, link, areas.back().get(), areas, RecordUrl);
    QCOMPARE(GOpenedUrls.size(), qsizetype(2));
    QVERIFY(GOpenedUrls[0] != GOpenedUrls[1]);
    QCOMPARE(ReadFile(PathOfFileUrl(GOpenedUrls[0])), ReadFile(PathOfFileUrl(GOpenedUrls[1])));
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), qsizetype(2));
    // A name is the fixed prefix, eight letters or digits, a dot, three more letters or digits,
    // and .html. RandomNameGroups checks the eleven random characters themselves.
    static const QRegularExpression name(
        QStringLiteral("^Quorvale-[0-9A-Za-z]{8}\\.[0-9A-Za-z]{3}\\.html$"));
    for (const QString& file : files)
        QVERIFY2(name.match(file).hasMatch(), qPrintable(file));
}

// A fixed seed yields the same 3000 names on every run, so the share bounds below give the same
// verdict each time.
void TBoundaryPageTest::RandomNameGroups() {
    // Each character picks a group first: digits are a third of all characters, though only
    // 10 of the 62 characters are digits.
    std::mt19937 generator(12345);
    int digits = 0, capitals = 0, smalls = 0, total = 0;
    QSet<QChar> seen;
    for (int i = 0; i < 3000; ++i) {
        const QString name = RandomPageName(generator);
        // Twelve characters: eight random, the dot at index 8, then three random.
        QCOMPARE(name.size(), qsizetype(12));
        QCOMPARE(name[8], QLatin1Char('.'));
        // Counts the eleven characters around the dot, and fails on anything outside 0-9, A-Z and
        // a-z.
        for (const QChar ch : name.left(8) + name.mid(9)) {
            ++total;
            seen.insert(ch);
            if (ch >= '0' && ch <= '9')
                ++digits;
            else if (ch >= 'A' && ch <= 'Z')
                ++capitals;
            else if (ch >= 'a' && ch <= 'z')
                ++smalls;
            else
                QFAIL(qPrintable(QStringLiteral("unexpected character in ") + name));
        }
    }
    // When a group is chosen first, each group should take about one third. 3000 names give 33000
    // characters, and the bounds 0.31 to 0.36 leave room around 1/3. A uniform draw over all 62
    // characters would put digits near 10/62, about 0.16, which fails here.
    for (const int count : {digits, capitals, smalls}) {
        const double share = double(count) / total;
        QVERIFY2(share > 0.31 && share < 0.36, qPrintable(QString::number(share)));
    }
    // Every one of the 62 letters and digits must appear at least once, so no character of any
    // group is out of reach.
    QCOMPARE(seen.size(), qsizetype(62));
}

// Each row names what is planted at the path the generator will try first: a copy of an existing
// file, a symbolic link to that file, or a link to a path that does not exist.
void TBoundaryPageTest::ExclusiveCreation_data() {
    QTest::addColumn<QString>("Planted");
    QTest::newRow("file") << "file";
    QTest::newRow("link to a file") << "link";
    QTest::newRow("dangling link") << "dangling";
}

void TBoundaryPageTest::ExclusiveCreation() {
    QFETCH(QString, Planted);
#ifdef Q_OS_WIN
    if (Planted != "file")
        QSKIP("QFile::link makes a shell shortcut on Windows, an ordinary file (the \"file\" row); "
              "a symbolic link needs a privilege there");
#endif
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    std::mt19937 generator(777);
    // Copying a std::mt19937 copies its state, so this copy yields the same first name that
    // WriteBoundaryPageFile will draw from the original generator.
    std::mt19937 guess = generator;
    const QString guessedPath = folder.filePath("Quorvale-" + RandomPageName(guess) + ".html");
    // The dangling row points at a name that is never created.
    const QString target = elsewhere.filePath(Planted == "dangling" ? "absent" : "victim");
    if (Planted != "dangling") {
        QFile victim(target);
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.write("precious");
    }
    if (Planted == "file")
        QVERIFY(QFile::copy(target, guessedPath));
    else
        QVERIFY(QFile::link(target, guessedPath));

    // The writer must find the predicted name taken and choose another, rather than writing
    // through the existing entry. Its file has to stay in the same folder and hold the byte order
    // mark followed by the given text.
    const QString written = WriteBoundaryPageFile(folder.path(), "<!doctype html>", generator);
    QVERIFY(written != guessedPath);
    QCOMPARE(QFileInfo(written).dir(), QDir(folder.path()));
    QCOMPARE(ReadFile(written), QByteArray("\xEF\xBB\xBF<!doctype html>"));
    // The planted entry and its target keep their content. For the dangling link, nothing may
    // appear at the target through it.
    if (Planted == "dangling") {
        QVERIFY(!QFile::exists(target));
    } else {
        QCOMPARE(ReadFile(target), QByteArray("precious"));
        QCOMPARE(ReadFile(guessedPath), QByteArray("precious"));
    }
}

// Writing into a folder that does not exist throws a TError that names the attempted file by its
// native path. No address is opened.
void TBoundaryPageTest::MissingFolder() {
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(SpecialNameCatalogue);
    QTemporaryDir folder;
    const QString missing = folder.filePath("missing");
    try {
        OpenBoundaryPageIn(missing, "Москва", "https://example.invalid/", areas.front().get(),
                           areas, RecordUrl);
        // This line is reached only when no exception was thrown.
        QFAIL("no error");
    } catch (const TError& error) {
        // The path as the system writes it (backslashes on Windows).
        QVERIFY2(error.Message().startsWith("Не удалось создать файл " +
                                            QDir::toNativeSeparators(missing + "/Quorvale-")),
                 qPrintable(error.Message()));
    }
    QVERIFY(GOpenedUrls.isEmpty());
}

// A root area with an empty coordinate list leaves nothing to draw. The call must throw before
// anything is written, so the folder stays empty and no address is opened.
void TBoundaryPageTest::RootWithoutBoundaries() {
    const TAdministrativeAreaList areas =
        ParseAdministrativeAreas(R"({"parents":{},"areas":[["Москва",[]]],"places":[]})");
    QTemporaryDir folder;
    try {
        OpenBoundaryPageIn(folder.path(), "Москва и Московская область", "x", nullptr, areas,
                           RecordUrl);
        QFAIL("no error");
    } catch (const TError& error) {
        QCOMPARE(error.Message(), QStringLiteral("No regional boundaries found"));
    }
    QVERIFY(QDir(folder.path()).isEmpty());
    QVERIFY(GOpenedUrls.isEmpty());
}

// RefuseUrl makes the opening step fail. The message must begin with the folder's file address,
// under which the page's own name follows.
void TBoundaryPageTest::OpenUrlFailure() {
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(SpecialNameCatalogue);
    QTemporaryDir folder;
    try {
        OpenBoundaryPageIn(folder.path(), "Москва и Московская область", "x", nullptr, areas,
                           RefuseUrl);
        QFAIL("no error");
    } catch (const TError& error) {
        QVERIFY2(error.Message().startsWith("Не удалось открыть " + FileAddressOf(folder.path())),
                 qPrintable(error.Message()));
    }
}

// Paths turn into file: URLs with a third slash before the path. A Windows drive path has its
// backslashes turned into slashes, and its space and Cyrillic become percent escapes. Among ASCII
// characters only # ? ^ ` { } | < > and " are encoded, while % : [ ] @ + = & ' and ~ stay.
void TBoundaryPageTest::FileAddress_data() {
    QTest::addColumn<QString>("Path");
    QTest::addColumn<QString>("Url");
    QTest::newRow("unix") << "/tmp/Quorvale-AbCdEfGh.x1Z.html"
                          << "file:///tmp/Quorvale-AbCdEfGh.x1Z.html";
    QTest::newRow("windows drive, Cyrillic and space")
        << "C:\\Users\\Иван Петров\\AppData\\Local\\Temp\\Quorvale-a.html"
        << "file:///C:/Users/%D0%98%D0%B2%D0%B0%D0%BD%20%D0%9F%D0%B5%D1%82%D1%80%D0%BE%D0%B2/"
           "AppData/Local/Temp/Quorvale-a.html";
    QTest::newRow("reserved characters")
        << "/tmp/a#b?c%d:e^f`g{h}|<i>\"j[k]@l+m=n&o'p~q"
        << "file:///tmp/a%23b%3Fc%d:e%5Ef%60g%7Bh%7D%7C%3Ci%3E%22j[k]@l+m=n&o'p~q";
}

void TBoundaryPageTest::FileAddress() {
    QFETCH(QString, Path);
    QFETCH(QString, Url);
    QCOMPARE(PageFileUrl(Path), Url);
}

QTEST_MAIN(TBoundaryPageTest)
#include "BoundaryPageTest.moc"
