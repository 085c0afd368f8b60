// The catalogue loader's two roads against each other: the streaming reader must answer every
// valid catalogue, with the territories the document path gives, on the shipped catalogue and on
// many random catalogues in the shapes the grammar allows.
#include "AdministrativeAreas.h"
#include "Errors.h"

#include <QRandomGenerator>
#include <QResource>
#include <QTest>

#include <optional>

namespace {

/// Every territory as one line of what the rest of the program can see of it.
QStringList Described(const TAdministrativeAreaList& Areas) {
    // Joins each visible field with '|', so comparing two such lists compares both loaders'
    // results entry by entry and in order.
    QStringList lines;
    for (const auto& area : Areas)
        lines.append(area->Name() + u'|' + area->ParentName() + u'|' +
                     area->PlaceParents().join(u'|') + u'|' + area->BoundsQuery() + u'|' +
                     area->BoundaryCoordinates());
    return lines;
}

/// Random valid catalogues: members in any order with later duplicates of any kind, unread
/// members, whitespace between any two tokens, escaped and non-ASCII names, numbers in every
/// JSON form, extra elements after the ones read, empty polygons and rings.
class TCatalogueGenerator {
public:
    // A fixed seed makes every run produce the same catalogues, so any failure reproduces.
    explicit TCatalogueGenerator(quint32 Seed)
        : FRandom(Seed) {}

    QByteArray Catalogue() {
        QList<QByteArray> names;
        // Below(6) gives 0 to 5 names, so a catalogue may hold no areas at all.
        for (int i = Below(6); i > 0; --i)
            names.append(Name());

        // keys and values are parallel lists; "places" joins them half the time.
        QList<QByteArray> keys{"parents", "areas"};
        QList<QByteArray> values{Parents(names), Entries(names, false)};
        if (Chance(2)) {
            keys.append("places");
            // An array holds the places; any other kind stands for none.
            static const char* const NotArrays[] = {"null", "3", "\"P\"", "{}", "{\"P\":[]}"};
            // Place names are fresh random names that are not tied to the area names.
            values.append(Chance(2) ? Entries(Names(Below(4)), true)
                                    : QByteArray(NotArrays[Below(5)]));
        }
        QList<QByteArray> members;
        // Each member is inserted at a random position, so the top-level members arrive in any
        // order.
        for (int i = 0; i < keys.size(); ++i)
            members.insert(Below(int(members.size()) + 1), Member(keys[i], values[i]));
        // Later members of a name are only checked, whatever their kind.
        for (int i = Below(4); i > 0; --i) {
            const QByteArray key = Chance(2) ? QByteArray("x") : keys[Below(int(keys.size()))];
            qsizetype first = 0;
            while (first < members.size() && key != "x" &&
                   !members[first].contains('"' + key + '"'))
                ++first;
            // The index falls in [first + 1, size], so a repeat always lands after its key's first
            // member. For example, with 3 members and the original at 1, it goes at 2 or 3.
            members.insert(first + 1 + Below(int(members.size() - first)),
                           Member(key, AnyValue(3)));
        }
        return Space() + Object(members) + Space();
    }

private:
    // bounded returns a value in [0, Bound).
    int Below(int Bound) { return int(FRandom.bounded(Bound)); }
    bool Chance(int OneIn) { return Below(OneIn) == 0; }

    QByteArray Space() {
        // The empty string fills three of the six slots, so half the time tokens touch.
        static const char* const Spaces[] = {"", "", "", " ", "\n", "\r\n\t "};
        return Spaces[Below(6)];
    }

    // Key is written between quotes as given, so callers pass it without quotes.
    QByteArray Member(const QByteArray& Key, const QByteArray& Value) {
        return Space() + '"' + Key + '"' + Space() + ':' + Space() + Value + Space();
    }

    // Commas go only between items; an empty list still gets optional whitespace, as in "[ ]".
    QByteArray List(const QList<QByteArray>& Items, char Open, char Close) {
        QByteArray text(1, Open);
        for (qsizetype i = 0; i < Items.size(); ++i)
            text += (i > 0 ? "," : "") + Space() + Items[i] + Space();
        return text + Space() + Close;
    }
    QByteArray Array(const QList<QByteArray>& Items) { return List(Items, '[', ']'); }
    QByteArray Object(const QList<QByteArray>& Members) { return List(Members, '{', '}'); }

    /// A JSON string literal of a territory name: plain, Cyrillic, or spelled with escapes.
    QByteArray Name() {
        static const char* const Pieces[] = {"A",   "Б",    "Москва — Район", "\\u0410", "\\n",
                                             "\\/", "\\\"", "\\ud83c\\udf32", "ё",       "a.b[0]",
                                             " ",   "\\\\"};
        QByteArray name = "\"";
        // One to three pieces from twelve make names collide often, which yields duplicate names.
        for (int i = 1 + Below(3); i > 0; --i)
            name += Pieces[Below(12)];
        return name + '"';
    }
    QList<QByteArray> Names(int Count) {
        QList<QByteArray> names;
        for (int i = 0; i < Count; ++i)
            names.append(Name());
        return names;
    }

    QByteArray Number() {
        static const char* const Forms[] = {"0",      "-0",     "37.6",   "-55.75",
                                            "1e2",    "1E-2",   "0.5e+1", "1e309",
                                            "-1e309", "1e-400", "180",    "-90.00000001"};
        // Half the time the number is a random value in [-180, 180) with 1 to 17 significant
        // digits. Otherwise it is a fixed form, including negative zero, exponents, values beyond
        // the double range such as 1e309, and values below it such as 1e-400.
        if (Chance(2))
            return QByteArray::number(FRandom.bounded(360.0) - 180.0, 'g', 1 + Below(17));
        return Forms[Below(12)];
    }

    QByteArray AnyValue(int Depth) {
        // At Depth 0 only the first five kinds can come (scalars and an empty array), which ends
        // the recursion.
        switch (Below(Depth > 0 ? 7 : 5)) {
        case 0:
            return "null";
        case 1:
            return Chance(2) ? "true" : "false";
        case 2:
            return Number();
        case 3:
            return Name();
        case 4:
            return Array({});
        case 5: {
            QList<QByteArray> items;
            for (int i = Below(3); i > 0; --i)
                items.append(AnyValue(Depth - 1));
            return Array(items);
        }
        default: {
            QList<QByteArray> members;
            for (int i = Below(3); i > 0; --i)
                members.append(Member("k", AnyValue(Depth - 1)));
            return Object(members);
        }
        }
    }

    QByteArray MultiPolygon() {
        QList<QByteArray> polygons;
        // Uses 0 to 2 polygons of 0 to 2 rings of 0 to 5 points each, so empty polygons and rings
        // occur.
        for (int p = Below(3); p > 0; --p) {
            QList<QByteArray> rings;
            for (int r = Below(3); r > 0; --r) {
                QList<QByteArray> points;
                for (int i = Below(6); i > 0; --i) {
                    QList<QByteArray> point{Number(), Number()};
                    // Below(4) / 3 is 1 one time in four and 0 otherwise, so a point sometimes
                    // carries a third element of any kind.
                    for (int extra = Below(4) / 3; extra > 0; --extra)
                        point.append(AnyValue(1));
                    points.append(Array(point));
                }
                rings.append(Array(points));
            }
            polygons.append(Array(rings));
        }
        return Array(polygons);
    }

    QList<QByteArray> Extras() {
        QList<QByteArray> extras;
        // Likewise, an entry gets one extra element of any kind a quarter of the time.
        for (int i = Below(4) / 3; i > 0; --i)
            extras.append(AnyValue(2));
        return extras;
    }

    QByteArray Entries(const QList<QByteArray>& Names, bool Places) {
        QList<QByteArray> entries;
        for (const QByteArray& name : Names) {
            QList<QByteArray> entry{name, MultiPolygon()};
            // A place's third element lists 0 to 2 random parent names.
            if (Places)
                entry.append(Array(this->Names(Below(3))));
            entry += Extras();
            entries.append(Array(entry));
        }
        return Array(entries);
    }

    /// The areas' parents, in any order; some areas are roots. A name's first member is a
    /// string; later duplicates and members no area looks up may be of any kind.
    QByteArray Parents(const QList<QByteArray>& Names) {
        QList<QByteArray> members;
        QList<QByteArray> children;
        for (const QByteArray& name : Names) {
            // About one name in three gets no parent and stays a root.
            if (Chance(3))
                continue;
            // Strips the quotes from the literal so it can serve as a key; any escapes stay
            // spelled as they were.
            const QByteArray key = name.mid(1).chopped(1);
            children.append(key);
            members.insert(Below(int(members.size()) + 1),
                           Member(key, Chance(2) ? Names.front() : Name()));
        }
        // Adds up to two members with values of any kind, keyed either "nobody" or a child already
        // given a string, so these come after that child's first member.
        for (int i = Below(3); i > 0; --i)
            members.append(Member(children.isEmpty() || Chance(2)
                                      ? QByteArray("nobody")
                                      : children[Below(int(children.size()))],
                                  AnyValue(2)));
        return Object(members);
    }

    // One generator drives every choice, so for a given seed the order of calls fixes the output.
    QRandomGenerator FRandom;
};

} // namespace

class TCatalogueRoadsTest : public QObject {
    Q_OBJECT

private slots:
    void ShippedCatalogue();
    void RandomCatalogues();
};

void TCatalogueRoadsTest::ShippedCatalogue() {
    // The catalogue compiled into the program's Qt resources.
    const QResource resource(QStringLiteral(":/ADMINISTRATIVE_AREAS"));
    QVERIFY(resource.isValid());
    // uncompressedData also covers a resource stored compressed.
    const QByteArray text = resource.uncompressedData();
    // An empty optional means the streaming reader gave up; it is not an exception.
    const std::optional<TAdministrativeAreaList> streamed = StreamAdministrativeAreas(text);
    QVERIFY(streamed.has_value());
    // The floor keeps two empty lists from comparing equal and passing.
    QVERIFY(streamed->size() > 100);
    QCOMPARE(Described(*streamed), Described(ReadAdministrativeAreasDocument(text)));
}

void TCatalogueRoadsTest::RandomCatalogues() {
    TCatalogueGenerator generator(20261217);
    for (int i = 0; i < 20'000; ++i) {
        const QByteArray text = generator.Catalogue();
        QStringList expected;
        try {
            // The generator makes only valid catalogues, so a throw from the document path is
            // itself a failure.
            expected = Described(ReadAdministrativeAreasDocument(text));
        } catch (const TError& error) {
            // QFAIL returns from the test function, so the loop stops at the first bad catalogue
            // and prints its full text.
            QFAIL(qPrintable("the document path refused a valid catalogue (" + error.Message() +
                             "): " + QString::fromUtf8(text)));
        }
        const std::optional<TAdministrativeAreaList> streamed = StreamAdministrativeAreas(text);
        if (!streamed)
            QFAIL(qPrintable("the streaming reader gave up on " + QString::fromUtf8(text)));
        if (Described(*streamed) != expected)
            QFAIL(qPrintable("the roads differ on " + QString::fromUtf8(text)));
    }
}

QTEST_GUILESS_MAIN(TCatalogueRoadsTest)
#include "CatalogueRoadsTest.moc"
