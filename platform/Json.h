#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>

namespace TJsonDetail {
struct TParsed;
} // namespace TJsonDetail

/// A read-only view of one value in a `TJsonDocument`, or of no value at all ("absent").
///
/// Objects keep their members in document order, duplicates included; member lookup is an
/// exact, case-sensitive linear scan in which the first match wins. Numbers keep the text
/// they were written with, so a caller can tell 47 from 47.0 and get "5.10" back unchanged.
/// A view is valid as long as its document lives.
class TJsonValue {
public:
    TJsonValue() = default;

    bool IsAbsent() const { return FDocument == nullptr; }
    bool IsNull() const;
    bool IsBool() const;
    bool IsNumber() const;
    bool IsString() const;
    bool IsArray() const;
    bool IsObject() const;

    /// Precondition: IsBool().
    bool Bool() const;
    /// The UTF-8 text of a string, or the characters of a number as written.
    /// Precondition: IsString() or IsNumber().
    std::string_view Text() const;
    /// Text() as a QString.
    QString ToQString() const;
    /// True for a number written without a fraction and without an exponent (47, -3).
    bool IsWholeNumber() const;
    /// The nearest finite double to a number's text, independent of the locale: beyond the
    /// double range the largest double of its sign (see JsonNumber). Precondition: IsNumber().
    double Number() const;

    /// Number of elements of an array; 0 for anything else.
    qsizetype Size() const;
    /// Element Index of an array. Throws TError "List index out of bounds (%d)" when Index is
    /// outside the array (or the value is not an array).
    TJsonValue operator[](qsizetype Index) const;
    /// The first member called Name; absent when there is none or this is not an object.
    TJsonValue Member(std::string_view Name) const;

private:
    friend class TJsonDocument;
    TJsonValue(const TJsonDetail::TParsed* Document, std::uint32_t Slot)
        : FDocument(Document)
        , FSlot(Slot) {}

    const TJsonDetail::TParsed* FDocument = nullptr; // null when absent
    std::uint32_t FSlot = 0;
};

/// A parsed JSON text that holds its bytes and owns its values.
class TJsonDocument {
public:
    /// Parses Utf8Text as one JSON value, whitespace around it allowed. Text that is not valid
    /// JSON (or not valid UTF-8) gives a document whose Root() is absent; nothing is thrown.
    /// So does a text of 512 MiB or more, beyond what the view can address.
    /// The bytes are never written to or copied: strings without escapes and numbers are views
    /// into them, so a QByteArray::fromRawData over read-only memory must outlive the document.
    /// Besides the text the document holds about four bytes per value, at most about 2.7 bytes
    /// per byte of text however dense, plus the strings that hold escapes, decoded.
    static TJsonDocument Parse(QByteArray Utf8Text);

    TJsonDocument(TJsonDocument&&) noexcept;
    TJsonDocument& operator=(TJsonDocument&&) noexcept;
    TJsonDocument(const TJsonDocument&) = delete;
    TJsonDocument& operator=(const TJsonDocument&) = delete;
    ~TJsonDocument();

    /// The top-level value; absent when the text did not parse.
    TJsonValue Root() const;

private:
    explicit TJsonDocument(std::unique_ptr<TJsonDetail::TParsed> Parsed);
    std::unique_ptr<TJsonDetail::TParsed> FParsed;
};
