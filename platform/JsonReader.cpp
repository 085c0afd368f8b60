#include "JsonReader.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

void TJsonReader::SkipUtf8Sequence() {
    // Well-formed sequences as tabulated by Unicode (table 3-7): no overlong forms, no
    // surrogates, nothing above U+10FFFF. Every byte is checked against the end first.
    const auto lead = static_cast<unsigned char>(*FAt);
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        Fail();
    }
    if (FEnd - FAt < length)
        Fail();
    const auto second = static_cast<unsigned char>(FAt[1]);
    if (second < low || second > high)
        Fail();
    for (int i = 2; i < length; ++i) {
        const auto next = static_cast<unsigned char>(FAt[i]);
        if (next < 0x80 || next > 0xBF)
            Fail();
    }
    FAt += length;
}

namespace {

int HexDigit(char Digit) {
    if (Digit >= '0' && Digit <= '9')
        return Digit - '0';
    if (Digit >= 'a' && Digit <= 'f')
        return Digit - 'a' + 10;
    if (Digit >= 'A' && Digit <= 'F')
        return Digit - 'A' + 10;
    return -1;
}

void AppendUtf8(std::string& Text, unsigned CodePoint) {
    if (CodePoint < 0x80) {
        Text += char(CodePoint);
    } else if (CodePoint < 0x800) {
        Text += char(0xC0 | (CodePoint >> 6));
        Text += char(0x80 | (CodePoint & 0x3F));
    } else if (CodePoint < 0x10000) {
        Text += char(0xE0 | (CodePoint >> 12));
        Text += char(0x80 | ((CodePoint >> 6) & 0x3F));
        Text += char(0x80 | (CodePoint & 0x3F));
    } else {
        Text += char(0xF0 | (CodePoint >> 18));
        Text += char(0x80 | ((CodePoint >> 12) & 0x3F));
        Text += char(0x80 | ((CodePoint >> 6) & 0x3F));
        Text += char(0x80 | (CodePoint & 0x3F));
    }
}

/// The code unit of the four hex digits at At, or -1 when End comes first or one is no hex digit.
long Hex4(const char* At, const char* End) {
    if (End - At < 4)
        return -1;
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = HexDigit(At[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool IsHighSurrogate(long Unit) {
    return Unit >= 0xD800 && Unit <= 0xDBFF;
}
bool IsLowSurrogate(long Unit) {
    return Unit >= 0xDC00 && Unit <= 0xDFFF;
}

constexpr unsigned ReplacementCharacter = 0xFFFD;

} // namespace

std::string_view TJsonReader::ReadEscapedString(const char* Start, std::string& Scratch) {
    Scratch.assign(Start, FAt);
    for (;;) {
        if (FAt == FEnd)
            Fail();
        const auto byte = static_cast<unsigned char>(*FAt);
        if (byte == '"') {
            ++FAt;
            return Scratch;
        }
        if (byte < 0x20)
            Fail();
        if (byte >= 0x80) {
            const char* sequence = FAt;
            SkipUtf8Sequence();
            Scratch.append(sequence, FAt);
            continue;
        }
        ++FAt;
        if (byte != '\\') {
            Scratch += char(byte);
            continue;
        }
        if (FAt == FEnd)
            Fail();
        const char escape = *FAt++;
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            Scratch += escape;
            break;
        case 'b':
            Scratch += '\b';
            break;
        case 'f':
            Scratch += '\f';
            break;
        case 'n':
            Scratch += '\n';
            break;
        case 'r':
            Scratch += '\r';
            break;
        case 't':
            Scratch += '\t';
            break;
        case 'u': {
            const long unit = Hex4(FAt, FEnd);
            if (unit < 0)
                Fail();
            FAt += 4;
            // A surrogate pair is one character. A lone half (broken emoji in user text) has no
            // UTF-8 form: it reads as U+FFFD, so every string read is valid UTF-8; whatever
            // follows a lone high half is read on its own.
            unsigned codePoint = unsigned(unit);
            if (IsHighSurrogate(unit)) {
                const long low =
                    FEnd - FAt >= 2 && FAt[0] == '\\' && FAt[1] == 'u' ? Hex4(FAt + 2, FEnd) : -1;
                if (IsLowSurrogate(low)) {
                    FAt += 6;
                    codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + unsigned(low - 0xDC00);
                } else {
                    codePoint = ReplacementCharacter;
                }
            } else if (IsLowSurrogate(unit)) {
                codePoint = ReplacementCharacter;
            }
            AppendUtf8(Scratch, codePoint);
            break;
        }
        default:
            Fail();
        }
    }
}

void TJsonReader::SkipValue() {
    // The closing bracket of every open container, innermost last.
    std::vector<char> open;
    std::string scratch;
    std::string_view name;
    do {
        switch (Peek()) {
        case TKind::Array:
            Enter();
            open.push_back(']');
            break;
        case TKind::Object:
            Enter();
            open.push_back('}');
            break;
        case TKind::String:
            ReadString(scratch);
            break;
        case TKind::Number:
            ReadNumber();
            break;
        case TKind::Bool:
            ReadBool();
            break;
        case TKind::Null:
            ReadNull();
            break;
        }
        while (!open.empty() && !(open.back() == ']' ? NextElement() : NextMember(name, scratch)))
            open.pop_back();
    } while (!open.empty());
}

namespace {

/// True when the magnitude of a valid JSON number is 1 or more, that is when its first
/// significant digit stands at or left of the units' place once the exponent is applied.
bool AtLeastOne(std::string_view Number) {
    const std::size_t exponentAt = std::min(Number.find_first_of("eE"), Number.size());
    const std::string_view mantissa = Number.substr(0, exponentAt);
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return false;
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    // The first significant digit's place: 0 for units, 1 for tens, -1 for tenths.
    const long long place =
        first < point ? (long long)(point - first) - 1 : (long long)point - (long long)first;

    std::string_view exponent = Number.substr(std::min(exponentAt + 1, Number.size()));
    const bool negative = !exponent.empty() && exponent.front() == '-';
    if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+'))
        exponent.remove_prefix(1);
    long long shift = 0;
    if (std::from_chars(exponent.data(), exponent.data() + exponent.size(), shift).ec ==
        std::errc::result_out_of_range)
        return !negative;
    return negative ? place >= shift : shift >= -place;
}

} // namespace

double JsonNumber(std::string_view Text) {
    double value = 0.0;
    // The JSON grammar is a subset of from_chars' general format. Out of range, a magnitude
    // of 1 or more is too large and saturates, anything smaller is too small.
    const auto result = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        const double magnitude = AtLeastOne(Text) ? std::numeric_limits<double>::max() : 0.0;
        value = Text.front() == '-' ? -magnitude : magnitude;
    }
    return value;
}
