#pragma once

#include "AdministrativeAreas.h"

#include <QString>
#include <QStringList>

#include <optional>

/// The species of the last look at a territory and set of groups: the display names shown
/// after the last completed load there, so that the next one can mark what is new. Kept in a
/// small file per territory and groups in the cache folder.
///
/// The file: UTF-8 with a byte-order mark, CR LF line ends; the first line names what it is
/// for ("Quorvale seen species 1", the territory's key and the groups, tab-separated), every
/// further line one name.

/// What tells one territory from another: empty for the whole search territory (Area null),
/// otherwise the area's name, its parent's name and its places' parents, one per line.
QString TerritoryKey(const TAdministrativeArea* Area);

/// The file of TerritoryKey and IconicTaxa (the groups setting) in CacheFolder.
QString SeenSpeciesPath(const QString& CacheFolder, const QString& TerritoryKey,
                        const QString& IconicTaxa);

/// The names of the last look kept at Path for TerritoryKey and IconicTaxa; nothing when there
/// was none: no file, a file that cannot be read, or one written for another territory or
/// groups. Never throws: a lost file only means no species is marked new once.
std::optional<QStringList> ReadSeenSpecies(const QString& Path, const QString& TerritoryKey,
                                           const QString& IconicTaxa);

/// Replaces the file at Path atomically with Names for TerritoryKey and IconicTaxa. Throws
/// TError when it cannot be written; the old file then stays whole.
void WriteSeenSpecies(const QString& Path, const QString& TerritoryKey, const QString& IconicTaxa,
                      const QStringList& Names);
