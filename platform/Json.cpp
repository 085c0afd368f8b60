#include "Json.h"

#include "Errors.h"
#include "JsonReader.h"

#include <cstring>
#include <memory>
#include <vector>

// A value is one 32-bit slot: three bits say what it is, the other 29 give a place. Strings
// without escapes, numbers and literals are places in the document's own bytes, which the
// reader never writes to; the byte found there tells their kind, and their text ends where
// the grammar says. A container with values gives the place of its values on the tape, where
// they lie side by side (an object's name before each value), after their count unless there
// is just one element or member. Decoded strings live apart. So a value costs four bytes on
// the tape and a container with two or more values four more: a dense body such as "[0,0,…]"
// or a million "[" costs at most about 2.7 bytes per byte of text, and nothing is ever copied
// into room for twice its size as it grows.

namespace TJsonDetail {

namespace {

using TKind = TJsonReader::TKind;

enum class TTag : std::uint32_t {
    Text,         // the place of the value's first byte in the document
    Decoded,      // the place of a decoded string (TDecodedStrings)
    EmptyArray,   // no place
    EmptyObject,  // no place
    SingleArray,  // the place of its element on the tape
    SingleObject, // the place of its member's name and value on the tape
    Array,        // the place of its count on the tape, its elements after it
    Object,       // the place of its member count on the tape, names and values after it
};

constexpr unsigned TagBits = 3;
constexpr std::size_t PlaceLimit = std::size_t(1) << (32 - TagBits);

std::uint32_t Slot(TTag Tag, std::size_t Place) {
    return std::uint32_t(Place << TagBits) | std::uint32_t(Tag);
}
TTag TagOf(std::uint32_t Slot) {
    return TTag(Slot & ((1u << TagBits) - 1));
}
std::size_t PlaceOf(std::uint32_t Slot) {
    return Slot >> TagBits;
}

bool IsNumberCharacter(char Character) {
    return (Character >= '0' && Character <= '9') || Character == '+' || Character == '-' ||
           Character == '.' || Character == 'e' || Character == 'E';
}

/// A sequence kept in blocks of a fixed size: it grows without moving what it holds, and it
/// frees its blocks as it shrinks, so it never needs room for twice its size.
class TBlockSequence {
public:
    std::size_t Size() const { return FSize; }
    std::uint32_t operator[](std::size_t Index) const {
        return FBlocks[Index / BlockSize][Index % BlockSize];
    }
    std::uint32_t Back() const { return (*this)[FSize - 1]; }

    void PushBack(std::uint32_t Value) {
        if (FSize == FBlocks.size() * BlockSize)
            FBlocks.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(BlockSize));
        FBlocks[FSize / BlockSize][FSize % BlockSize] = Value;
        ++FSize;
    }

    void PopBack() {
        --FSize;
        // One empty block stays, so that a size going back and forth over a block's end does
        // not allocate each time.
        if (FBlocks.size() * BlockSize - FSize > 2 * BlockSize)
            FBlocks.pop_back();
    }

    /// Appends the values from First on to Target, in order, and drops them here, freeing each
    /// block as soon as its values have moved.
    void MoveTailTo(std::size_t First, TBlockSequence& Target) {
        for (std::size_t i = First; i < FSize; ++i) {
            Target.PushBack((*this)[i]);
            if ((i + 1) % BlockSize == 0 && i + 1 - BlockSize >= First)
                FBlocks[i / BlockSize].reset();
        }
        FSize = First;
        FBlocks.resize((FSize + BlockSize - 1) / BlockSize);
    }

private:
    static constexpr std::size_t BlockSize = std::size_t(1) << 14; // 64 KiB

    std::vector<std::unique_ptr<std::uint32_t[]>> FBlocks;
    std::size_t FSize = 0;
};

/// Decoded strings, each as its length (four bytes) followed by its bytes, at a four-byte
/// aligned place that never moves. A place counts four-byte units over a space of 64 KiB
/// blocks; a string never spans two buffers, and one longer than a block gets a buffer of
/// several blocks to itself.
class TDecodedStrings {
public:
    std::size_t Add(std::string_view Text) {
        const std::size_t units = (sizeof(std::uint32_t) + Text.size() + UnitBytes - 1) / UnitBytes;
        if (FUsed + units > FBlockStarts.size() * UnitsPerBlock) {
            FUsed = FBlockStarts.size() * UnitsPerBlock;
            const std::size_t blocks = (units + UnitsPerBlock - 1) / UnitsPerBlock;
            auto& buffer = FBuffers.emplace_back(
                std::make_unique_for_overwrite<char[]>(blocks * UnitsPerBlock * UnitBytes));
            for (std::size_t block = 0; block < blocks; ++block)
                FBlockStarts.push_back(buffer.get() + block * UnitsPerBlock * UnitBytes);
        }
        const std::size_t place = FUsed;
        char* const start = Address(place);
        const auto length = std::uint32_t(Text.size());
        std::memcpy(start, &length, sizeof length);
        if (!Text.empty())
            std::memcpy(start + sizeof length, Text.data(), Text.size());
        FUsed += units;
        return place;
    }

    std::string_view At(std::size_t Place) const {
        const char* const start = Address(Place);
        std::uint32_t length = 0;
        std::memcpy(&length, start, sizeof length);
        return {start + sizeof length, length};
    }

private:
    static constexpr std::size_t UnitBytes = 4;
    static constexpr std::size_t UnitsPerBlock = std::size_t(1) << 14; // 64 KiB

    char* Address(std::size_t Place) const {
        return FBlockStarts[Place / UnitsPerBlock] + Place % UnitsPerBlock * UnitBytes;
    }

    std::vector<std::unique_ptr<char[]>> FBuffers;
    std::vector<char*> FBlockStarts; // the start of every 64 KiB of the place space
    std::size_t FUsed = 0;           // in units
};

} // namespace

struct TParsed {
    QByteArray Text;
    TBlockSequence Tape;
    TDecodedStrings Decoded;
    std::uint32_t Root = 0;
    bool Valid = false;

    std::size_t Place(const char* At) const { return std::size_t(At - Text.constData()); }

    /// A string's slot; a decoded string (a view into Scratch) is copied.
    std::uint32_t StringSlot(std::string_view String, const std::string& Scratch) {
        if (String.data() == Scratch.data())
            return Slot(TTag::Decoded, Decoded.Add(String));
        return Slot(TTag::Text, Place(String.data()) - 1); // at the opening quote
    }

    void Build(TJsonReader& Reader);

    TKind Kind(std::uint32_t Value) const;
    std::string_view TextOf(std::uint32_t Value) const;
};

void TParsed::Build(TJsonReader& Reader) {
    // Iterative: a body of a million "[" must not use up the stack. Finished values wait in
    // Pending until their container closes and moves them to the tape; Open holds, for each
    // open container, where its values start in Pending (shifted by one bit) and whether it is
    // an object (that bit).
    TBlockSequence pending;
    TBlockSequence open;
    std::string scratch;
    std::string_view name;
    for (;;) {
        const TKind kind = Reader.Peek();
        const std::size_t at = Place(Reader.Position());
        switch (kind) {
        case TKind::Array:
        case TKind::Object:
            Reader.Enter();
            open.PushBack(std::uint32_t(pending.Size() << 1) |
                          std::uint32_t(kind == TKind::Object));
            break;
        case TKind::String:
            pending.PushBack(StringSlot(Reader.ReadString(scratch), scratch));
            break;
        case TKind::Number:
            Reader.ReadNumber();
            pending.PushBack(Slot(TTag::Text, at));
            break;
        case TKind::Bool:
            Reader.ReadBool();
            pending.PushBack(Slot(TTag::Text, at));
            break;
        case TKind::Null:
            Reader.ReadNull();
            pending.PushBack(Slot(TTag::Text, at));
            break;
        }
        for (;;) {
            if (open.Size() == 0) {
                Reader.Finish();
                Root = pending[0];
                Valid = true;
                return;
            }
            const std::uint32_t container = open.Back();
            const bool object = (container & 1) != 0;
            if (object ? Reader.NextMember(name, scratch) : Reader.NextElement()) {
                if (object)
                    pending.PushBack(StringSlot(name, scratch));
                break;
            }
            open.PopBack();
            const std::size_t first = container >> 1;
            const std::size_t count = pending.Size() - first; // an object's are pairs
            std::uint32_t slot = 0;
            if (count == 0) {
                slot = Slot(object ? TTag::EmptyObject : TTag::EmptyArray, 0);
            } else if (count == (object ? 2U : 1U)) {
                slot = Slot(object ? TTag::SingleObject : TTag::SingleArray, Tape.Size());
            } else {
                slot = Slot(object ? TTag::Object : TTag::Array, Tape.Size());
                Tape.PushBack(std::uint32_t(object ? count / 2 : count));
            }
            pending.MoveTailTo(first, Tape);
            pending.PushBack(slot);
        }
    }
}

TKind TParsed::Kind(std::uint32_t Value) const {
    switch (TagOf(Value)) {
    case TTag::Text:
        // A scalar the reader has checked: its first character says which.
        return *TJsonReader::KindStartingWith(Text.constData()[PlaceOf(Value)]);
    case TTag::Decoded:
        return TKind::String;
    case TTag::EmptyArray:
    case TTag::SingleArray:
    case TTag::Array:
        return TKind::Array;
    case TTag::EmptyObject:
    case TTag::SingleObject:
    case TTag::Object:
        return TKind::Object;
    }
    return TKind::Null;
}

std::string_view TParsed::TextOf(std::uint32_t Value) const {
    if (TagOf(Value) == TTag::Decoded)
        return Decoded.At(PlaceOf(Value));
    if (TagOf(Value) != TTag::Text)
        return {};
    const char* const start = Text.constData() + PlaceOf(Value);
    const char* const end = Text.constData() + Text.size();
    if (*start == '"') {
        // Without escapes, the first quote closes the string.
        const auto* close =
            static_cast<const char*>(std::memchr(start + 1, '"', std::size_t(end - start - 1)));
        return {start + 1, std::size_t(close - start - 1)};
    }
    if (Kind(Value) != TKind::Number)
        return {};
    const char* stop = start;
    while (stop != end && IsNumberCharacter(*stop))
        ++stop;
    return {start, std::size_t(stop - start)};
}

} // namespace TJsonDetail

using TJsonDetail::TParsed;
using TJsonDetail::TTag;
using TKind = TJsonReader::TKind;

TJsonDocument::TJsonDocument(std::unique_ptr<TParsed> Parsed)
    : FParsed(std::move(Parsed)) {}
TJsonDocument::TJsonDocument(TJsonDocument&&) noexcept = default;
TJsonDocument& TJsonDocument::operator=(TJsonDocument&&) noexcept = default;
TJsonDocument::~TJsonDocument() = default;

TJsonDocument TJsonDocument::Parse(QByteArray Utf8Text) {
    auto parsed = std::make_unique<TParsed>();
    parsed->Text = std::move(Utf8Text);
    if (std::size_t(parsed->Text.size()) < TJsonDetail::PlaceLimit) {
        TJsonReader reader(
            std::string_view(parsed->Text.constData(), std::size_t(parsed->Text.size())));
        try {
            parsed->Build(reader);
        } catch (const TJsonSyntaxError&) {
            parsed->Valid = false;
        }
    }
    if (!parsed->Valid) {
        parsed->Tape = {};
        parsed->Decoded = {};
    }
    return TJsonDocument(std::move(parsed));
}

TJsonValue TJsonDocument::Root() const {
    if (!FParsed->Valid)
        return {};
    return TJsonValue(FParsed.get(), FParsed->Root);
}

namespace {

bool HasKind(const TParsed* Document, std::uint32_t Slot, TKind Kind) {
    return Document != nullptr && Document->Kind(Slot) == Kind;
}

} // namespace

bool TJsonValue::IsNull() const {
    return HasKind(FDocument, FSlot, TKind::Null);
}
bool TJsonValue::IsBool() const {
    return HasKind(FDocument, FSlot, TKind::Bool);
}
bool TJsonValue::IsNumber() const {
    return HasKind(FDocument, FSlot, TKind::Number);
}
bool TJsonValue::IsString() const {
    return HasKind(FDocument, FSlot, TKind::String);
}
bool TJsonValue::IsArray() const {
    return HasKind(FDocument, FSlot, TKind::Array);
}
bool TJsonValue::IsObject() const {
    return HasKind(FDocument, FSlot, TKind::Object);
}

bool TJsonValue::Bool() const {
    return FDocument->Text.constData()[TJsonDetail::PlaceOf(FSlot)] == 't';
}

std::string_view TJsonValue::Text() const {
    return FDocument->TextOf(FSlot);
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
    if (FDocument == nullptr)
        return 0;
    switch (TJsonDetail::TagOf(FSlot)) {
    case TTag::SingleArray:
        return 1;
    case TTag::Array:
        return qsizetype(FDocument->Tape[TJsonDetail::PlaceOf(FSlot)]);
    default:
        return 0;
    }
}

TJsonValue TJsonValue::operator[](qsizetype Index) const {
    if (Index < 0 || Index >= Size())
        throw TError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    const std::size_t place = TJsonDetail::PlaceOf(FSlot);
    const std::size_t first = TJsonDetail::TagOf(FSlot) == TTag::Array ? place + 1 : place;
    return TJsonValue(FDocument, FDocument->Tape[first + std::size_t(Index)]);
}

TJsonValue TJsonValue::Member(std::string_view Name) const {
    if (FDocument == nullptr)
        return {};
    const std::size_t place = TJsonDetail::PlaceOf(FSlot);
    std::size_t first = place;
    std::size_t count = 0;
    switch (TJsonDetail::TagOf(FSlot)) {
    case TTag::SingleObject:
        count = 1;
        break;
    case TTag::Object:
        first = place + 1;
        count = FDocument->Tape[place];
        break;
    default:
        return {};
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (FDocument->TextOf(FDocument->Tape[first + 2 * i]) == Name)
            return TJsonValue(FDocument, FDocument->Tape[first + 2 * i + 1]);
    }
    return {};
}
