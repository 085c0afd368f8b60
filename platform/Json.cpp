#include "Json.h"

#include "Errors.h"
#include "JsonReader.h"

#include <cstring>
#include <memory>
#include <memory_resource>
#include <vector>

// Every string without escapes and every number is a view into the document's own bytes, which
// the reader never writes to; only decoded strings and the child lists live in the arena.

namespace TJsonDetail {

using TKind = TJsonReader::TKind;

struct TNode {
    const void* Data = nullptr; // the text, or the first child
    std::size_t Size = 0;       // the text's length, the elements of an array, the members of
                                // an object (which holds a name node before each value)
    TKind Kind = TKind::Null;
    bool Bool = false;

    std::string_view Text() const { return {static_cast<const char*>(Data), Size}; }
    const TNode* Children() const { return static_cast<const TNode*>(Data); }
};

struct TParsed {
    QByteArray Text;
    std::pmr::monotonic_buffer_resource Arena;
    TNode Root;
    bool Valid = false;

    std::string_view Keep(std::string_view Decoded) {
        auto* copy = static_cast<char*>(Arena.allocate(Decoded.size() + 1, 1));
        std::memcpy(copy, Decoded.data(), Decoded.size());
        return {copy, Decoded.size()};
    }

    /// A string node; a decoded string (a view into Scratch) is copied into the arena.
    TNode StringNode(std::string_view String, const std::string& Scratch) {
        if (String.data() == Scratch.data())
            String = Keep(String);
        return {String.data(), String.size(), TKind::String};
    }

    void Build(TJsonReader& Reader);
};

void TParsed::Build(TJsonReader& Reader) {
    // Iterative: a body of a million "[" must not use up the stack. Finished values wait in
    // Pending until their container closes and takes them into one block of the arena.
    struct TOpen {
        TKind Kind;
        std::size_t First; // the container's first value in Pending
    };
    std::vector<TNode> pending;
    std::vector<TOpen> open;
    std::string scratch;
    std::string_view name;
    for (;;) {
        const TKind kind = Reader.Peek();
        switch (kind) {
        case TKind::Array:
        case TKind::Object:
            Reader.Enter();
            open.push_back({kind, pending.size()});
            break;
        case TKind::String:
            pending.push_back(StringNode(Reader.ReadString(scratch), scratch));
            break;
        case TKind::Number: {
            const std::string_view number = Reader.ReadNumber();
            pending.push_back({number.data(), number.size(), TKind::Number});
            break;
        }
        case TKind::Bool:
            pending.push_back({nullptr, 0, TKind::Bool, Reader.ReadBool()});
            break;
        case TKind::Null:
            Reader.ReadNull();
            pending.push_back({});
            break;
        }
        for (;;) {
            if (open.empty()) {
                Reader.Finish();
                Root = pending.front();
                Valid = true;
                return;
            }
            const TOpen container = open.back();
            if (container.Kind == TKind::Array ? Reader.NextElement()
                                               : Reader.NextMember(name, scratch)) {
                if (container.Kind == TKind::Object)
                    pending.push_back(StringNode(name, scratch));
                break;
            }
            const std::size_t count = pending.size() - container.First;
            TNode* children = nullptr;
            if (count > 0) {
                children =
                    static_cast<TNode*>(Arena.allocate(count * sizeof(TNode), alignof(TNode)));
                std::uninitialized_copy(pending.begin() + std::ptrdiff_t(container.First),
                                        pending.end(), children);
                pending.resize(container.First);
            }
            pending.push_back(
                {children, container.Kind == TKind::Object ? count / 2 : count, container.Kind});
            open.pop_back();
        }
    }
}

} // namespace TJsonDetail

using TJsonDetail::TKind;
using TJsonDetail::TNode;
using TJsonDetail::TParsed;

TJsonDocument::TJsonDocument(std::unique_ptr<TParsed> Parsed)
    : FParsed(std::move(Parsed)) {}
TJsonDocument::TJsonDocument(TJsonDocument&&) noexcept = default;
TJsonDocument& TJsonDocument::operator=(TJsonDocument&&) noexcept = default;
TJsonDocument::~TJsonDocument() = default;

TJsonDocument TJsonDocument::Parse(QByteArray Utf8Text) {
    auto parsed = std::make_unique<TParsed>();
    parsed->Text = std::move(Utf8Text);
    TJsonReader reader(
        std::string_view(parsed->Text.constData(), std::size_t(parsed->Text.size())));
    try {
        parsed->Build(reader);
    } catch (const TJsonSyntaxError&) {
        parsed->Valid = false;
    }
    return TJsonDocument(std::move(parsed));
}

TJsonValue TJsonDocument::Root() const {
    if (!FParsed->Valid)
        return {};
    return TJsonValue(&FParsed->Root);
}

bool TJsonValue::IsNull() const {
    return FValue != nullptr && FValue->Kind == TKind::Null;
}
bool TJsonValue::IsBool() const {
    return FValue != nullptr && FValue->Kind == TKind::Bool;
}
bool TJsonValue::IsNumber() const {
    return FValue != nullptr && FValue->Kind == TKind::Number;
}
bool TJsonValue::IsString() const {
    return FValue != nullptr && FValue->Kind == TKind::String;
}
bool TJsonValue::IsArray() const {
    return FValue != nullptr && FValue->Kind == TKind::Array;
}
bool TJsonValue::IsObject() const {
    return FValue != nullptr && FValue->Kind == TKind::Object;
}

bool TJsonValue::Bool() const {
    return FValue->Bool;
}

std::string_view TJsonValue::Text() const {
    return FValue->Text();
}

QString TJsonValue::ToQString() const {
    const std::string_view text = Text();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool TJsonValue::IsWholeNumber() const {
    return IsNumber() && Text().find_first_of(".eE") == std::string_view::npos;
}

double TJsonValue::Number() const {
    return JsonNumber(Text());
}

qsizetype TJsonValue::Size() const {
    return IsArray() ? qsizetype(FValue->Size) : 0;
}

TJsonValue TJsonValue::operator[](qsizetype Index) const {
    if (Index < 0 || Index >= Size())
        throw TError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return TJsonValue(FValue->Children() + Index);
}

TJsonValue TJsonValue::Member(std::string_view Name) const {
    if (!IsObject())
        return {};
    const TNode* member = FValue->Children();
    for (std::size_t i = 0; i < FValue->Size; ++i, member += 2) {
        if (member->Text() == Name)
            return TJsonValue(member + 1);
    }
    return {};
}
