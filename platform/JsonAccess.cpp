/*
 * Implements the member lookups declared alongside, each turning the QString name into UTF-8 and
 * matching it through TJsonValue::Member. The throwing getters share one helper that takes the
 * kind test as a member-function pointer. The Try forms return false and an absent view instead of
 * throwing.
 */
#include "JsonAccess.h"

#include "Errors.h"

namespace {

TJsonValue FindMember(const TJsonValue& Value, const QString& Path) {
    return Value.Member(Path.toStdString());
}

// Absence is tested before kind, so a missing member raises "not found", while a present JSON null
// fails IsKind and raises the typecast error.
TJsonValue GetMember(const TJsonValue& Value, const QString& Path,
                     bool (TJsonValue::*IsKind)() const) {
    const TJsonValue member = FindMember(Value, Path);
    if (member.IsAbsent())
        throw TError(QStringLiteral("Value '%1' not found").arg(Path));
    if (!(member.*IsKind)())
        throw InvalidClassTypecast();
    return member;
}

} // namespace

TError InvalidClassTypecast() {
    return TError(QStringLiteral("Invalid class typecast"));
}

TJsonValue GetJsonObject(const TJsonValue& Value, const QString& Path) {
    return GetMember(Value, Path, &TJsonValue::IsObject);
}

TJsonValue GetJsonArray(const TJsonValue& Value, const QString& Path) {
    return GetMember(Value, Path, &TJsonValue::IsArray);
}

bool TryGetJsonArray(const TJsonValue& Value, const QString& Path, TJsonValue& Array) {
    const TJsonValue member = FindMember(Value, Path);
    // The output is overwritten even on failure, so whatever the caller passed in never survives a
    // false result.
    Array = member.IsArray() ? member : TJsonValue();
    return member.IsArray();
}

bool TryGetJsonObject(const TJsonValue& Value, const QString& Path, TJsonValue& Object) {
    const TJsonValue member = FindMember(Value, Path);
    Object = member.IsObject() ? member : TJsonValue();
    return member.IsObject();
}
