/*
 * Checks TJsonDocument::Parse and the TJsonValue view it returns. Text that is not exactly one
 * valid JSON value yields an absent root rather than an error. Values report their kind, their
 * text (a string's decoded UTF-8, a number's literal as written) and their number, and they are
 * navigated with operator[], Member and the GetJson/TryGetJson helpers, which report failures as
 * TError. The last test builds random large documents alongside a TModel of what was written and
 * walks the parsed view against that model.
 */
#include "Json.h"
#include "Errors.h"
#include "JsonAccess.h"

#include <QRandomGenerator>
#include <QTest>

#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

// Each slot is one case; the _data slots feed the rows of the slot of the same name.
class TJsonTest : public QObject {
    Q_OBJECT

private slots:
    void InvalidTextHasNoRoot_data();
    void InvalidTextHasNoRoot();
    void ReadsNothingBeyondTheText_data();
    void ReadsNothingBeyondTheText();
    void NumbersKeepTheirText_data();
    void NumbersKeepTheirText();
    void StringsAreNotNumbers();
    void LoneSurrogatesReadAsReplacement_data();
    void LoneSurrogatesReadAsReplacement();
    void KindsSurviveEscapes_data();
    void KindsSurviveEscapes();
    void FirstDuplicateMemberWins();
    void AccessFunctions_data();
    void AccessFunctions();
    void IndexOutOfRange();
    void LargeDocumentsReadBack();
};

// "valid" says whether Parse must yield a root.
void TJsonTest::InvalidTextHasNoRoot_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("object") << QByteArray(R"({"a":1})") << true;
    QTest::newRow("whitespace around") << QByteArray(" \r\n\t[1] \n") << true;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("html") << QByteArray("<html></html>") << false;
    QTest::newRow("trailing text") << QByteArray("{} x") << false;
    QTest::newRow("two values") << QByteArray("{}{}") << false;
    // The explicit length keeps the NUL and the text after it inside the input.
    QTest::newRow("NUL after value") << QByteArray("{}\0 x", 5) << false;
    // Rejected: a byte that is never valid, UTF-8 bytes outside a string, an overlong form, an
    // encoded surrogate and a code point past U+10FFFF.
    QTest::newRow("invalid UTF-8") << QByteArray("[\"\xff\"]") << false;
    QTest::newRow("UTF-8 outside a string") << QByteArray("[1,\xd0\x81]") << false;
    QTest::newRow("overlong UTF-8") << QByteArray("[\"\xc0\x80\"]") << false;
    QTest::newRow("UTF-8 surrogate") << QByteArray("[\"\xed\xa0\x80\"]") << false;
    QTest::newRow("UTF-8 above U+10FFFF") << QByteArray("[\"\xf4\x90\x80\x80\"]") << false;
    QTest::newRow("four-byte UTF-8") << QByteArray("[\"\xf0\x9f\x90\xa6\"]") << true;
    QTest::newRow("raw control character") << QByteArray("[\"a\tb\"]") << false;
    QTest::newRow("unknown escape") << QByteArray(R"(["\x41"])") << false;
    // An escaped lone surrogate is accepted and later decoded as U+FFFD, while raw surrogate bytes
    // in the next row are rejected.
    QTest::newRow("high surrogate alone") << QByteArray(R"(["\ud83d"])") << true;
    QTest::newRow("raw surrogate after an escaped one")
        << QByteArray("[\"\\ud800\xed\xa0\x80\"]") << false;
    QTest::newRow("surrogate pair") << QByteArray(R"(["\ud83d\udc26"])") << true;
    QTest::newRow("trailing comma") << QByteArray("[1,]") << false;
    QTest::newRow("missing comma") << QByteArray(R"({"a":1 "b":2})") << false;
    QTest::newRow("mismatched bracket") << QByteArray("[1}") << false;
    QTest::newRow("number without digits") << QByteArray("[-]") << false;
    QTest::newRow("fraction without digits") << QByteArray("[1.]") << false;
    QTest::newRow("exponent without digits") << QByteArray("[1e+]") << false;
    QTest::newRow("literal cut short") << QByteArray("[tru]") << false;
    QTest::newRow("literals run together") << QByteArray("[truefalse]") << false;
    // A magnitude beyond the double range is no syntax fault, wherever it stands.
    QTest::newRow("1e309") << QByteArray(R"({"unread":1e309,"a":[-1e309]})") << true;
    QTest::newRow("400-digit integer") << "[" + QByteArray(400, '9') + "]" << true;
    QTest::newRow("leading zero") << QByteArray("[01]") << false;
    // Nesting is limited by memory alone, not by the stack.
    QTest::newRow("deep nesting, unclosed") << QByteArray(1'000'000, '[') << false;
    QTest::newRow("deep nesting") << QByteArray(1'000'000, '[') + QByteArray(1'000'000, ']')
                                  << true;
}

void TJsonTest::InvalidTextHasNoRoot() {
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    const TJsonDocument document = TJsonDocument::Parse(text);
    QCOMPARE(!document.Root().IsAbsent(), valid);
}

void TJsonTest::ReadsNothingBeyondTheText_data() {
    QTest::addColumn<QByteArray>("text");
    // Texts that end inside a character, an escape or a literal. Each is parsed from a heap
    // block of exactly its size, so a sanitizer build reports any read past the end.
    QTest::newRow("string open on a four-byte lead") << QByteArray("\"\xf4");
    QTest::newRow("string open on a three-byte lead") << QByteArray("[\"\xe2\x82");
    QTest::newRow("string open on a two-byte lead") << QByteArray("[\"\xd0");
    QTest::newRow("escape cut short") << QByteArray(R"(["\u00)");
    QTest::newRow("surrogate pair cut short") << QByteArray(R"(["\ud83d\)");
    QTest::newRow("backslash at the end") << QByteArray(R"(["\)");
    QTest::newRow("literal at the end") << QByteArray("[nul");
    QTest::newRow("number at the end") << QByteArray("[1e");
    QTest::newRow("name at the end") << QByteArray(R"({"a)");
}

// Any NUL terminator of the QByteArray stays out of the parser's reach.
void TJsonTest::ReadsNothingBeyondTheText() {
    QFETCH(QByteArray, text);
    // Exactly size bytes, with no terminator after them.
    const auto block = std::make_unique<char[]>(std::size_t(text.size()));
    std::memcpy(block.get(), text.constData(), std::size_t(text.size()));
    // fromRawData does not copy, so the parser reads the tight block itself.
    const TJsonDocument document =
        TJsonDocument::Parse(QByteArray::fromRawData(block.get(), text.size()));
    // Every row is cut short, so none may yield a root.
    QVERIFY(document.Root().IsAbsent());
}

// "whole" means no fraction and no exponent, whatever the size: "47.0" is not whole, a 21-digit
// integer is.
void TJsonTest::NumbersKeepTheirText_data() {
    QTest::addColumn<QByteArray>("literal");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << QByteArray("47") << true << 47.0;
    QTest::newRow("negative") << QByteArray("-3") << true << -3.0;
    QTest::newRow("fraction") << QByteArray("47.0") << false << 47.0;
    QTest::newRow("exponent") << QByteArray("4.7e1") << false << 47.0;
    QTest::newRow("capital exponent") << QByteArray("5E-1") << false << 0.5;
    QTest::newRow("trailing zeros") << QByteArray("5.10") << false << 5.1;
    QTest::newRow("beyond int64") << QByteArray("123456789012345678901") << true
                                  << 123456789012345678901.0;
    QTest::newRow("seven decimals") << QByteArray("55.7520001") << false << 55.7520001;
    // Beyond the double range a number saturates at the largest double of its sign.
    constexpr double largest = std::numeric_limits<double>::max();
    QTest::newRow("beyond the double range") << QByteArray("-1.8e308") << false << -largest;
    QTest::newRow("exponent beyond the range") << QByteArray("1e309") << false << largest;
    QTest::newRow("400-digit integer") << QByteArray(400, '9') << true << largest;
    QTest::newRow("largest double") << QByteArray("1.7976931348623157e308") << false << largest;
    // Underflow goes to zero and keeps its sign.
    QTest::newRow("below the double range") << QByteArray("1e-400") << false << 0.0;
    QTest::newRow("below the range, negative") << QByteArray("-0.0000001e-330") << false << -0.0;
    QTest::newRow("many digits below the range")
        << QByteArray("0." + QByteArray(400, '0') + "5") << false << 0.0;
    // The exponent fits no integer type and must still underflow cleanly.
    QTest::newRow("below the range, huge exponent")
        << QByteArray("12e-99999999999999999999") << false << 0.0;
    // 17 digits and 292 zeros give 1.7976931348623159e308, past the largest double
    // 1.7976931348623157e308, so it saturates.
    QTest::newRow("beyond the range, digits before the point")
        << QByteArray("17976931348623159" + QByteArray(292, '0') + ".5") << false << largest;
    // The smallest subnormal must not be flushed to zero.
    QTest::newRow("smallest subnormal") << QByteArray("5e-324") << false << 5e-324;
}

void TJsonTest::NumbersKeepTheirText() {
    QFETCH(QByteArray, literal);
    QFETCH(bool, whole);
    QFETCH(double, value);
    // Wrapped in an array so the number is an element rather than the root.
    const TJsonDocument document = TJsonDocument::Parse("[" + literal + "]");
    const TJsonValue number = document.Root()[0];
    QVERIFY(number.IsNumber());
    QVERIFY(!number.IsString());
    // Text returns the literal exactly as written, with no reformatting.
    QCOMPARE(QByteArray(number.Text().data(), qsizetype(number.Text().size())), literal);
    QCOMPARE(number.IsWholeNumber(), whole);
    QCOMPARE(number.Number(), value);
}

void TJsonTest::StringsAreNotNumbers() {
    const TJsonDocument document =
        TJsonDocument::Parse(R"(["47", "", "Ёж \u00e9", true, null, {}, []])");
    const TJsonValue root = document.Root();
    QVERIFY(root[0].IsString() && !root[0].IsNumber());
    QCOMPARE(root[0].ToQString(), QStringLiteral("47"));
    QVERIFY(root[1].IsString() && root[1].ToQString().isEmpty());
    QCOMPARE(root[2].ToQString(), QStringLiteral("Ёж é"));
    QVERIFY(root[3].IsBool() && root[3].Bool());
    QVERIFY(root[4].IsNull());
    QVERIFY(root[5].IsObject() && root[6].IsArray());
    QCOMPARE(root.Size(), 7);
}

// The JSON string in "literal" must decode to "expected".
void TJsonTest::LoneSurrogatesReadAsReplacement_data() {
    QTest::addColumn<QByteArray>("literal"); // a JSON string
    QTest::addColumn<QString>("expected");
    const QString replacement(QChar(0xFFFD));
    const QString bird = QStringLiteral("\U0001F426");
    QTest::newRow("high alone") << QByteArray(R"("\ud800")") << replacement;
    QTest::newRow("low alone") << QByteArray(R"("\udc00")") << replacement;
    QTest::newRow("high before a character")
        << QByteArray(R"("a\ud83db")") << "a" + replacement + "b";
    // The first high half has no low half after it; the next two form a pair.
    QTest::newRow("high before a pair")
        << QByteArray(R"("\ud83d\ud83d\udc26")") << replacement + bird;
    QTest::newRow("high before an escaped letter")
        << QByteArray(R"("\ud83d\u0041")") << replacement + "A";
    QTest::newRow("high before another escape")
        << QByteArray(R"("\ud83d\n")") << replacement + "\n";
    // A low half before a high half pairs with nothing, so each becomes U+FFFD.
    QTest::newRow("halves swapped") << QByteArray(R"("\udc26\ud83d")") << replacement + replacement;
    QTest::newRow("high at the end of a long text")
        << QByteArray(R"("Описание \ud83d")") << QStringLiteral("Описание ") + replacement;
    QTest::newRow("pair") << QByteArray(R"("\ud83d\udc26")") << bird;
    QTest::newRow("highest pair, capitals")
        << QByteArray(R"("\uDBFF\uDFFF")") << QStringLiteral("\U0010FFFF");
}

void TJsonTest::LoneSurrogatesReadAsReplacement() {
    // As a value and as a member name: the view's text is valid UTF-8 wherever it stands.
    QFETCH(QByteArray, literal);
    QFETCH(QString, expected);
    // The same literal as an array element and as a member name.
    const TJsonDocument document = TJsonDocument::Parse("[" + literal + ",{" + literal + ":1}]");
    const TJsonValue root = document.Root();
    QVERIFY(root.IsArray());
    const std::string_view text = root[0].Text();
    QVERIFY(QUtf8StringView(text.data(), qsizetype(text.size())).isValidUtf8());
    QCOMPARE(root[0].ToQString(), expected);
    // The member is found by its decoded name, replacement characters included.
    QCOMPARE(root[1].Member(expected.toStdString()).Number(), 1.0);
}

namespace {

/// "n:<text>" for a number, "s:<text>" for a string, "other" for anything else; an object
/// stands for its member "v".
QString Described(const TJsonValue& Value) {
    const TJsonValue value = Value.IsObject() ? Value.Member("v") : Value;
    if (value.IsNumber() && !value.IsString())
        return "n:" + value.ToQString();
    if (value.IsString() && !value.IsNumber())
        return "s:" + value.ToQString();
    return QStringLiteral("other");
}

} // namespace

void TJsonTest::KindsSurviveEscapes_data() {
    // Escapes next to values, and texts that read like numbers once decoded: the kind of every
    // value must come out right, with the value's own text.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("expected"); // the root, or each element of a root array
    QTest::newRow("number at the very start") << QByteArray("5") << QStringList{"n:5"};
    QTest::newRow("string at the very start") << QByteArray(R"("5")") << QStringList{"s:5"};
    QTest::newRow("number after whitespace") << QByteArray("\n-5 ") << QStringList{"n:-5"};
    QTest::newRow("empty strings around a number")
        << QByteArray(R"(["",0,""])") << QStringList{"s:", "n:0", "s:"};
    QTest::newRow("escaped quote before a number")
        << QByteArray(R"(["\"",1,"a\"",2])") << QStringList{"s:\"", "n:1", "s:a\"", "n:2"};
    QTest::newRow("unicode quote before a number")
        << QByteArray(R"(["\u0022",3,"\u00223"])") << QStringList{"s:\"", "n:3", "s:\"3"};
    QTest::newRow("escaped backslash, then a number")
        << QByteArray(R"(["\\",4e1,"\\\"",5])") << QStringList{"s:\\", "n:4e1", "s:\\\"", "n:5"};
    QTest::newRow("string that looks like a number after escapes")
        << QByteArray(R"(["\"\"6","\n7"])") << QStringList{"s:\"\"6", "s:\n7"};
    // Member names with escapes stand before each "v", so decoding a name must not disturb the
    // kind of the value after it.
    QTest::newRow("escaped keys before values")
        << QByteArray(R"([{"\"":1,"v":8},{"k\u0022":"\"","v":"9"},{"\\":"","v":-1.5}])")
        << QStringList{"n:8", "s:9", "n:-1.5"};
    // The decoded NUL stays inside the QString.
    QTest::newRow("NUL escape inside a string")
        << QByteArray(R"(["a\u0000b",10])") << QStringList{QString("s:a") + QChar(0) + "b", "n:10"};
}

void TJsonTest::KindsSurviveEscapes() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, expected);
    const TJsonDocument document = TJsonDocument::Parse(text);
    const TJsonValue root = document.Root();
    QStringList described;
    // An array root is described element by element; any other root as one value.
    if (root.IsArray()) {
        for (qsizetype i = 0; i < root.Size(); ++i)
            described.append(Described(root[i]));
    } else {
        described.append(Described(root));
    }
    QCOMPARE(described, expected);
}

void TJsonTest::FirstDuplicateMemberWins() {
    const TJsonDocument document = TJsonDocument::Parse(R"({"a":1,"b":2,"a":3,"A":4})");
    const TJsonValue root = document.Root();
    QCOMPARE(root.Member("a").Number(), 1.0);
    // Names are case-sensitive: "A" is a separate member.
    QCOMPARE(root.Member("A").Number(), 4.0);
    QVERIFY(root.Member("c").IsAbsent());
    // Member on a number gives absent rather than throwing.
    QVERIFY(root.Member("a").Member("x").IsAbsent());
}

// An empty QString means success. errorOf returns "absent" for a result that is absent without a
// throw, and no row expects that, so every failure must throw.
void TJsonTest::AccessFunctions_data() {
    QTest::addColumn<QByteArray>("text"); // the value holding member "m"
    QTest::addColumn<QString>("getObject");
    QTest::addColumn<QString>("getArray");
    QTest::addColumn<bool>("tryObject");
    QTest::addColumn<bool>("tryArray");
    const QString ok;
    const QString notFound = QStringLiteral("Value 'm' not found");
    const QString typecast = QStringLiteral("Invalid class typecast");
    QTest::newRow("object") << QByteArray(R"({"m":{}})") << ok << typecast << true << false;
    QTest::newRow("array") << QByteArray(R"({"m":[]})") << typecast << ok << false << true;
    QTest::newRow("null") << QByteArray(R"({"m":null})") << typecast << typecast << false << false;
    QTest::newRow("number") << QByteArray(R"({"m":1})") << typecast << typecast << false << false;
    QTest::newRow("missing") << QByteArray(R"({"n":{}})") << notFound << notFound << false << false;
    QTest::newRow("other case") << QByteArray(R"({"M":{}})") << notFound << notFound << false
                                << false;
    // The root is an array, so the member lookup reports "not found" rather than a typecast error.
    QTest::newRow("value is an array")
        << QByteArray(R"([{"m":{}}])") << notFound << notFound << false << false;
    QTest::newRow("absent value") << QByteArray("not json") << notFound << notFound << false
                                  << false;
}

void TJsonTest::AccessFunctions() {
    QFETCH(QByteArray, text);
    QFETCH(QString, getObject);
    QFETCH(QString, getArray);
    QFETCH(bool, tryObject);
    QFETCH(bool, tryArray);
    const TJsonDocument document = TJsonDocument::Parse(text);
    const TJsonValue root = document.Root();
    const QString path = QStringLiteral("m");

    auto errorOf = [](auto&& Call) {
        try {
            const TJsonValue value = Call();
            return value.IsAbsent() ? QStringLiteral("absent") : QString();
        } catch (const TError& error) {
            return error.Message();
        }
    };
    QCOMPARE(errorOf([&] { return GetJsonObject(root, path); }), getObject);
    QCOMPARE(errorOf([&] { return GetJsonArray(root, path); }), getArray);

    // Starts as root so the test sees that a failed lookup really resets it.
    TJsonValue object = root; // must be reset to absent on failure
    QCOMPARE(TryGetJsonObject(root, path, object), tryObject);
    QCOMPARE(object.IsObject(), tryObject);
    QCOMPARE(object.IsAbsent(), !tryObject);
    TJsonValue array = root;
    QCOMPARE(TryGetJsonArray(root, path, array), tryArray);
    QCOMPARE(array.IsArray(), tryArray);
    QCOMPARE(array.IsAbsent(), !tryArray);
}

void TJsonTest::IndexOutOfRange() {
    const TJsonDocument document = TJsonDocument::Parse("[[1,2],{}]");
    const TJsonValue root = document.Root();
    QCOMPARE(root[0][1].Number(), 2.0);
    // Past the end of an array, on an object, or at a negative index, operator[] throws TError.
    QVERIFY_THROWS_EXCEPTION(TError, root[0][2]);
    QVERIFY_THROWS_EXCEPTION(TError, root[1][0]);
    QVERIFY_THROWS_EXCEPTION(TError, root[-1]);
}

namespace {

/// A JSON value as the test wrote it: its kind, its literal, its text (a string's decoded, a
/// number's as written), its elements, or its members' values and decoded names.
struct TModel {
    // Tells which other fields apply: Literal for every kind, Text for numbers and strings,
    // Children and Names for containers.
    char Kind = 'n'; // n null, t true, f false, 0 number, s string, a array, o object
    // The JSON text; only the root keeps it once the children are written into the parent.
    QByteArray Literal;
    // A number's literal, or a string's decoded UTF-8; empty for other kinds.
    QByteArray Text;
    std::vector<TModel> Children;
    // Decoded member names, parallel to Children; empty for arrays.
    std::vector<QByteArray> Names;
};

/// Random values in every shape the view keeps apart: empty, one-value and larger containers,
/// strings with and without escapes (a few longer than 64 KiB), and containers long enough to
/// span many of the view's blocks. Containers are written once their values are.
class TModelWriter {
public:
    // A fixed seed gives the same documents on every run.
    explicit TModelWriter(quint32 Seed)
        : FRandom(Seed) {}

    TModel Value(int Depth, bool Root = false) {
        TModel model;
        // The root picks 5 or 6, an object or an array. Below it, 0 is a literal, 1 a number, 2 to
        // 4 a string, 5 an object, and 6 or 7 an array; at depth 0 only the scalar choices are
        // open.
        const int choice = Root ? 5 + Below(2) : Below(Depth > 0 ? 8 : 5);
        if (choice == 0) {
            model.Kind = "ntf"[Below(3)];
            model.Literal = model.Kind == 'n' ? "null" : model.Kind == 't' ? "true" : "false";
        } else if (choice == 1) {
            model.Kind = '0';
            // For example Below(2000) = 1500 gives "500", and with the suffix "500.5e-3".
            model.Text = QByteArray::number(Below(2000) - 1000) + (Below(2) ? "" : ".5e-3");
            model.Literal = model.Text;
        } else if (choice <= 4) {
            model.Kind = 's';
            static const char* const Pieces[] = {"a",      "Ё", "\\n", "\\u00e9", "\\ud83d\\udc26",
                                                 "\\ud800"};
            static const char* const Decoded[] = {"a", "Ё", "\n", "é", "\U0001F426", "\uFFFD"};
            // About one string in 3000 has 40,000 pieces; the rest have zero to five.
            const int length = Below(3000) == 0 ? 40'000 : Below(6);
            const int kinds = Below(2) ? 6 : 2; // half of them without escapes
            model.Literal = "\"";
            for (int i = 0; i < length; ++i) {
                const int piece = Below(kinds);
                model.Literal += Pieces[piece];
                model.Text += Decoded[piece];
            }
            model.Literal += '"';
        } else {
            const bool object = choice == 5;
            model.Kind = object ? 'o' : 'a';
            const int sizes[] = {0, 1, 2, 3};
            // Only the root is long; nested containers hold zero to three values.
            const int size = Root ? 40'000 : sizes[Below(4)];
            model.Literal = object ? "{" : "[";
            for (int i = 0; i < size; ++i) {
                if (i > 0)
                    model.Literal += ',';
                if (object) {
                    // Some names repeat, some need decoding: "k\u0030" is "k0".
                    const QByteArray number = QByteArray::number(Below(3) == 0 ? 0 : i);
                    model.Names.push_back("k0" + number);
                    model.Literal += (Below(2) ? "\"k\\u0030" : "\"k0") + number + "\":";
                }
                // Depth drops by one at each level, so a root at depth 3 nests at most three
                // levels of containers below itself.
                model.Children.push_back(Value(Depth - 1));
                model.Literal += model.Children.back().Literal;
                // Cleared to save memory once appended to the parent.
                model.Children.back().Literal.clear(); // written: only the root keeps its text
            }
            model.Literal += object ? '}' : ']';
        }
        return model;
    }

private:
    // bounded(Bound) yields 0 to Bound - 1.
    int Below(int Bound) { return int(FRandom.bounded(Bound)); }

    QRandomGenerator FRandom;
};

/// Where the view disagrees with the model, or an empty text.
QString Difference(const TJsonValue& Value, const TModel& Model, const QString& Path) {
    const auto differs = [&](const char* What) {
        return Path + ": " + What;
    };
    // Text is read only for the kinds that have one.
    const std::string_view text = Value.IsString() || Value.IsNumber() ? Value.Text() : "";
    const QByteArray bytes(text.data(), qsizetype(text.size()));
    switch (Model.Kind) {
    case 'n':
        return Value.IsNull() ? QString() : differs("null");
    case 't':
    case 'f':
        return Value.IsBool() && Value.Bool() == (Model.Kind == 't') ? QString()
                                                                     : differs("literal");
    case '0':
        // Numbers are compared by their literal, not by value.
        return Value.IsNumber() && bytes == Model.Text ? QString() : differs("number");
    case 's':
        return Value.IsString() && bytes == Model.Text ? QString() : differs("string");
    case 'a':
        if (!Value.IsArray() || Value.Size() != qsizetype(Model.Children.size()))
            return differs("array");
        for (std::size_t i = 0; i < Model.Children.size(); ++i) {
            QString difference = Difference(Value[qsizetype(i)], Model.Children[i],
                                            Path + "[" + QString::number(i) + "]");
            if (!difference.isEmpty())
                return difference;
        }
        return {};
    default:
        if (!Value.IsObject() || Value.Size() != 0)
            return differs("object");
        std::set<QByteArray> seen;
        for (std::size_t i = 0; i < Model.Children.size(); ++i) {
            // The first member of a name wins.
            const QByteArray& name = Model.Names[i];
            // A lookup scans the members: a long object is checked on a sample.
            if (!seen.insert(name).second ||
                (Model.Children.size() > 1000 && i % 97 != 0 && i + 1 != Model.Children.size()))
                continue;
            QString difference = Difference(Value.Member(name.toStdString()), Model.Children[i],
                                            Path + "." + QString::fromUtf8(name));
            if (!difference.isEmpty())
                return difference;
        }
        // Generated names all start with "k0", so "absent" must never be found.
        return Value.Member("absent").IsAbsent() ? QString() : differs("absent member");
    }
}

} // namespace

void TJsonTest::LargeDocumentsReadBack() {
    // Four seeds give four different documents.
    for (quint32 seed = 1; seed <= 4; ++seed) {
        TModelWriter writer(seed);
        // The root, an array or an object, holds 40,000 values, some of which nest in turn.
        const TModel model = writer.Value(3, true);
        const TJsonDocument document = TJsonDocument::Parse(model.Literal);
        QVERIFY(!document.Root().IsAbsent());
        // Walks the whole view and reports the first path that differs.
        const QString difference = Difference(document.Root(), model, QStringLiteral("root"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

// Generates main() with a QCoreApplication and runs every slot.
QTEST_GUILESS_MAIN(TJsonTest)
#include "JsonTest.moc"
