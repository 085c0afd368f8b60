#pragma once

#include "AdministrativeAreas.h"

#include <QStringList>

/// A territory's path of names in the catalogue, from its root down: an area's ancestors (by
/// ParentName) and its own Name; a place's path under its first parent area, then its Name. An
/// area whose parent chain breaks (a ParentName not in Areas) starts its path where the chain
/// does. Several places may share a name under one area (the shipped catalogue has such pairs):
/// the second and later of them, in list order, end their path with one more element, "#"
/// and their decimal order number among those namesakes ("#2"), since no territory hangs under
/// a place.
QStringList AreaPath(const TAdministrativeAreaList& Areas, const TAdministrativeArea& Area);

/// The territory of Areas at Path (AreaPath's form): the area whose path is Path, or the place
/// named by Path's last name (before an order number) under one of its parent areas at the
/// rest of Path, so a place is found under any of its parents. Nullptr when there is none, or
/// Path is empty.
const TAdministrativeArea* FindAreaByPath(const TAdministrativeAreaList& Areas,
                                          const QStringList& Path);

/// The name a path ends with: its last name, or the one before an order number.
QString AreaPathName(const QStringList& Path);
