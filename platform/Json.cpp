#include "Json.h"

#include "Errors.h"

#include <rapidjson/document.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <cstring>

// RapidJSON's own DOM turns a number into a double or an integer and forgets how it was
// written. We parse in place with numbers kept as text and store every number as a string
// view into the parsed buffer, while real strings are copied into the document's allocator.
// A string value whose characters lie inside the buffer is therefore a number.

namespace TJsonDetail {

struct TParsed {
    QByteArray Buffer; // the text, modified in place by the parser; number views point into it
    rapidjson::Document Document;
    bool Valid = false;

    bool IsNumber(const rapidjson::Value& Value) const {
        if (!Value.IsString())
            return false;
        const char* text = Value.GetString();
        return text >= Buffer.constData() && text < Buffer.constData() + Buffer.size();
    }
};

namespace {

/// Forwards the reader's events to the document, copying strings and keys and storing
/// numbers as views into the parsed buffer.
class TNumberKeepingHandler {
public:
    explicit TNumberKeepingHandler(rapidjson::Document& Document)
        : FDocument(Document) {}

    bool Null() { return FDocument.Null(); }
    bool Bool(bool Value) { return FDocument.Bool(Value); }
    bool Int(int Value) { return FDocument.Int(Value); }
    bool Uint(unsigned Value) { return FDocument.Uint(Value); }
    bool Int64(int64_t Value) { return FDocument.Int64(Value); }
    bool Uint64(uint64_t Value) { return FDocument.Uint64(Value); }
    bool Double(double Value) { return FDocument.Double(Value); }
    bool RawNumber(const char* Text, rapidjson::SizeType Length, bool /*copy*/) {
        return FDocument.String(Text, Length, false);
    }
    bool String(const char* Text, rapidjson::SizeType Length, bool /*copy*/) {
        return FDocument.String(Text, Length, true);
    }
    bool StartObject() { return FDocument.StartObject(); }
    bool Key(const char* Text, rapidjson::SizeType Length, bool /*copy*/) {
        return FDocument.Key(Text, Length, true);
    }
    bool EndObject(rapidjson::SizeType Count) { return FDocument.EndObject(Count); }
    bool StartArray() { return FDocument.StartArray(); }
    bool EndArray(rapidjson::SizeType Count) { return FDocument.EndArray(Count); }

private:
    rapidjson::Document& FDocument;
};

constexpr unsigned ParseFlags = rapidjson::kParseInsituFlag |
                                rapidjson::kParseNumbersAsStringsFlag |
                                rapidjson::kParseValidateEncodingFlag;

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

    rapidjson::InsituStringStream stream(parsed->Buffer.data());
    bool parsedOk = false;
    auto generate = [&](rapidjson::Document& Document) {
        TJsonDetail::TNumberKeepingHandler handler(Document);
        rapidjson::Reader reader;
        parsedOk = !reader.Parse<TJsonDetail::ParseFlags>(stream, handler).IsError();
        return parsedOk;
    };
    parsed->Document.Populate(generate);
    parsed->Valid = parsedOk;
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

double TJsonValue::Number() const {
    const std::string_view text = Text();
    double value = 0.0;
    // The JSON grammar is a subset of from_chars' general format; a magnitude beyond the
    // double range is reported as out of range and then taken as infinity.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        value = text.front() == '-' ? -HUGE_VAL : HUGE_VAL;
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
