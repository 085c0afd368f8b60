#include "Json.h"

#include "Errors.h"

#include <rapidjson/document.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

// RapidJSON's own DOM turns a number into a double or an integer and forgets how it was
// written. We parse in place with numbers kept as text: every string and every number is then
// a view into the parsed buffer. A string's view starts right after its opening quote, which
// in-place decoding never overwrites, while a number's view starts after "[", ",", ":",
// whitespace or at the buffer's start: the character before a view tells the two apart.

namespace TJsonDetail {

struct TParsed {
    QByteArray Buffer; // the text, decoded in place by the parser; every view points into it
    rapidjson::Document Document;
    bool Valid = false;

    bool IsNumber(const rapidjson::Value& Value) const {
        if (!Value.IsString())
            return false;
        const char* text = Value.GetString();
        return text == Buffer.constData() || text[-1] != '"';
    }
};

namespace {

// Iterative: a body of a million "[" must not use up the stack.
constexpr unsigned ParseFlags =
    rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag |
    rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;

} // namespace
} // namespace TJsonDetail

using TJsonDetail::TParsed;

TJsonDocument::TJsonDocument(std::unique_ptr<TParsed> Parsed)
    : FParsed(std::move(Parsed)) {}
TJsonDocument::TJsonDocument(TJsonDocument&&) noexcept = default;
TJsonDocument& TJsonDocument::operator=(TJsonDocument&&) noexcept = default;
TJsonDocument::~TJsonDocument() = default;

TJsonDocument TJsonDocument::Parse(QByteArray Utf8Text) {
    auto parsed = std::make_unique<TParsed>();
    parsed->Buffer = std::move(Utf8Text);
    parsed->Buffer.detach();
    // The in-place reader stops at a NUL byte; JSON allows none outside an escape anyway.
    if (std::memchr(parsed->Buffer.constData(), 0, parsed->Buffer.size()) != nullptr)
        return TJsonDocument(std::move(parsed));

    parsed->Document.ParseInsitu<TJsonDetail::ParseFlags>(parsed->Buffer.data());
    parsed->Valid = !parsed->Document.HasParseError();
    return TJsonDocument(std::move(parsed));
}

TJsonValue TJsonDocument::Root() const {
    if (!FParsed->Valid)
        return {};
    return TJsonValue(&FParsed->Document, FParsed.get());
}

bool TJsonValue::IsNull() const {
    return FValue != nullptr && FValue->IsNull();
}
bool TJsonValue::IsBool() const {
    return FValue != nullptr && FValue->IsBool();
}
bool TJsonValue::IsArray() const {
    return FValue != nullptr && FValue->IsArray();
}
bool TJsonValue::IsObject() const {
    return FValue != nullptr && FValue->IsObject();
}

bool TJsonValue::IsNumber() const {
    return FValue != nullptr && FDocument->IsNumber(*FValue);
}

bool TJsonValue::IsString() const {
    return FValue != nullptr && FValue->IsString() && !FDocument->IsNumber(*FValue);
}

bool TJsonValue::Bool() const {
    return FValue->GetBool();
}

std::string_view TJsonValue::Text() const {
    return {FValue->GetString(), FValue->GetStringLength()};
}

QString TJsonValue::ToQString() const {
    const std::string_view text = Text();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool TJsonValue::IsWholeNumber() const {
    return IsNumber() && Text().find_first_of(".eE") == std::string_view::npos;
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

double TJsonValue::Number() const {
    const std::string_view text = Text();
    double value = 0.0;
    // The JSON grammar is a subset of from_chars' general format. A magnitude beyond the
    // double range is reported as out of range: too large it is taken as infinity, too small
    // (1e-400) as the zero it is nearest to.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        const double magnitude = AtLeastOne(text) ? HUGE_VAL : 0.0;
        value = text.front() == '-' ? -magnitude : magnitude;
    }
    return value;
}

qsizetype TJsonValue::Size() const {
    return IsArray() ? qsizetype(FValue->Size()) : 0;
}

TJsonValue TJsonValue::operator[](qsizetype Index) const {
    if (Index < 0 || Index >= Size())
        throw TError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return TJsonValue(&(*FValue)[rapidjson::SizeType(Index)], FDocument);
}

TJsonValue TJsonValue::Member(std::string_view Name) const {
    if (!IsObject())
        return {};
    for (auto member = FValue->MemberBegin(); member != FValue->MemberEnd(); ++member) {
        const std::string_view key(member->name.GetString(), member->name.GetStringLength());
        if (key == Name)
            return TJsonValue(&member->value, FDocument);
    }
    return {};
}
