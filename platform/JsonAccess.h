#pragma once

#include "Errors.h"
#include "Json.h"

#include <QString>

/// Member access on parsed JSON shared by the catalogue loader and the observation client.
/// Each looks the member Path (a plain member name) up in Value, which may be absent or of any
/// kind; what they hand out is a view into the document, valid as long as the document lives.

/// The member Path as an object. Throws TError "Value '<Path>' not found" when it is missing
/// (or Value is absent or not an object), "Invalid class typecast" when it is of another kind,
/// JSON null included.
TJsonValue GetJsonObject(const TJsonValue& Value, const QString& Path);

/// The member Path as an array; fails as GetJsonObject does.
TJsonValue GetJsonArray(const TJsonValue& Value, const QString& Path);

/// True, with Array set, when the member Path is an array; false, with Array absent, otherwise.
bool TryGetJsonArray(const TJsonValue& Value, const QString& Path, TJsonValue& Array);

/// True, with Object set, when the member Path is an object; false, with Object absent, otherwise.
bool TryGetJsonObject(const TJsonValue& Value, const QString& Path, TJsonValue& Object);

/// The TError raised when a JSON value is of another kind than the one asked for.
TError InvalidClassTypecast();
