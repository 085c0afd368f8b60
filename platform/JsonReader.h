#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Thrown by TJsonReader when the text is not JSON. It never reaches a user: each caller turns
/// it into its own outcome (an absent document root, a load failure).
struct TJsonSyntaxError {};

/// A forward-only reader of one JSON text (RFC 8259) that never writes to the text and never
/// reads past its end, so it can read read-only memory such as the program's own resource data.
/// The whole grammar is checked as far as it is read: strings must be valid UTF-8 without raw
/// control characters, numbers must follow the JSON number syntax; any fault throws
/// TJsonSyntaxError. A lone surrogate escape ("\ud800" without its low half, or a low half
/// alone) reads as U+FFFD, as RFC 8259 allows, so every string read is valid UTF-8. Numbers are
/// handed out as the characters written, so a magnitude beyond the double range is no syntax error.
///
/// Reading follows the text: Peek() names the kind of the next value, then exactly one
/// Read/Enter/Skip call consumes it. Inside an array NextElement(), inside an object
/// NextMember(), moves to the next value or consumes the closing bracket.
class TJsonReader {
public:
    enum class TKind : std::uint8_t { Null, Bool, Number, String, Array, Object };

    explicit TJsonReader(std::string_view Text)
        : FAt(Text.data())
        , FEnd(Text.data() + Text.size()) {}

    /// The kind of the next value, whitespace before it skipped.
    TKind Peek() {
        SkipSpace();
        if (FAt == FEnd)
            Fail();
        if (const std::optional<TKind> kind = KindStartingWith(*FAt))
            return *kind;
        Fail();
    }

    /// The kind of a value whose text begins with First; none when no value begins so.
    static constexpr std::optional<TKind> KindStartingWith(char First) {
        switch (First) {
        case '{':
            return TKind::Object;
        case '[':
            return TKind::Array;
        case '"':
            return TKind::String;
        case 't':
        case 'f':
            return TKind::Bool;
        case 'n':
            return TKind::Null;
        case '-':
            return TKind::Number;
        default:
            if (First >= '0' && First <= '9')
                return TKind::Number;
            return std::nullopt;
        }
    }

    /// The next character to read: after Peek(), the first of the value.
    const char* Position() const { return FAt; }

    /// Consumes "[" or "{". Precondition: Peek() gave Array or Object.
    void Enter() {
        ++FAt;
        FOpened = true;
    }

    /// True when the innermost array has a further element, which is read next; false when
    /// the array ends, its "]" consumed.
    bool NextElement() { return Next(']'); }

    /// True when the innermost object has a further member, whose name is put into Name (a
    /// view into the text, or into Scratch when the name holds escapes) and whose value is read
    /// next; false when the object ends, its "}" consumed.
    bool NextMember(std::string_view& Name, std::string& Scratch) {
        if (!Next('}'))
            return false;
        SkipSpace();
        Name = ReadString(Scratch);
        SkipSpace();
        if (FAt == FEnd || *FAt != ':')
            Fail();
        ++FAt;
        return true;
    }

    /// The characters of a number as written. Precondition: Peek() gave Number.
    std::string_view ReadNumber() {
        const char* start = FAt;
        if (*FAt == '-')
            ++FAt;
        if (FAt != FEnd && *FAt == '0')
            ++FAt;
        else if (!SkipDigits())
            Fail();
        if (FAt != FEnd && *FAt == '.') {
            ++FAt;
            if (!SkipDigits())
                Fail();
        }
        if (FAt != FEnd && (*FAt == 'e' || *FAt == 'E')) {
            ++FAt;
            if (FAt != FEnd && (*FAt == '+' || *FAt == '-'))
                ++FAt;
            if (!SkipDigits())
                Fail();
        }
        return {start, std::size_t(FAt - start)};
    }

    /// The UTF-8 text of a string with its escapes decoded: a view into the text, or into
    /// Scratch when the string holds escapes. Precondition: Peek() gave String.
    std::string_view ReadString(std::string& Scratch) {
        if (FAt == FEnd || *FAt != '"')
            Fail();
        const char* start = ++FAt;
        for (;;) {
            if (FAt == FEnd)
                Fail();
            const auto byte = static_cast<unsigned char>(*FAt);
            if (byte == '"')
                return {start, std::size_t(FAt++ - start)};
            if (byte == '\\')
                return ReadEscapedString(start, Scratch);
            if (byte < 0x20)
                Fail();
            if (byte < 0x80)
                ++FAt;
            else
                SkipUtf8Sequence();
        }
    }

    /// Precondition: Peek() gave Bool.
    bool ReadBool() {
        if (*FAt == 't') {
            ReadWord("true");
            return true;
        }
        ReadWord("false");
        return false;
    }

    /// Precondition: Peek() gave Null.
    void ReadNull() { ReadWord("null"); }

    /// Reads the next value whatever its kind and depth, checking it and keeping nothing.
    /// Needs no stack: nesting is limited by memory alone.
    void SkipValue();

    /// Checks that only whitespace follows the value read last.
    void Finish() {
        SkipSpace();
        if (FAt != FEnd)
            Fail();
    }

private:
    [[noreturn]] static void Fail() { throw TJsonSyntaxError(); }

    void SkipSpace() {
        while (FAt != FEnd && (*FAt == ' ' || *FAt == '\n' || *FAt == '\r' || *FAt == '\t'))
            ++FAt;
    }

    bool SkipDigits() {
        const char* start = FAt;
        while (FAt != FEnd && *FAt >= '0' && *FAt <= '9')
            ++FAt;
        return FAt != start;
    }

    bool Next(char Close) {
        SkipSpace();
        if (FAt == FEnd)
            Fail();
        if (FOpened) {
            FOpened = false;
            if (*FAt != Close)
                return true;
        } else if (*FAt == ',') {
            ++FAt;
            return true;
        } else if (*FAt != Close) {
            Fail();
        }
        ++FAt;
        return false;
    }

    void ReadWord(std::string_view Word) {
        if (std::size_t(FEnd - FAt) < Word.size() || std::string_view(FAt, Word.size()) != Word)
            Fail();
        FAt += Word.size();
    }

    /// Moves past one multi-byte UTF-8 character, checking it.
    void SkipUtf8Sequence();
    /// Reads the rest of a string that holds an escape; Start is its first character.
    std::string_view ReadEscapedString(const char* Start, std::string& Scratch);

    const char* FAt;
    const char* FEnd;
    bool FOpened = false; // just after "[" or "{": no "," before the first value
};

/// The nearest finite double to the text of a JSON number, independent of the locale: a
/// magnitude beyond the double range gives the largest double of its sign, one below it the
/// zero of its sign. Precondition: Text follows the JSON number syntax.
double JsonNumber(std::string_view Text);
