/*
 * Stores and reads back the species names of the last look at a territory and groups.
 * SeenSpeciesPath names the file by a digest of the territory key and the groups. WriteSeenSpecies
 * repeats both in the header, so ReadSeenSpecies can refuse a file written for another pair, even
 * one whose digest is the same. TerritoryKey builds the key from the area's names.
 */
#include "SeenSpecies.h"

#include "Errors.h"
#include "TextFiles.h"

#include <QCryptographicHash>
#include <QDir>

namespace {

QString Header(const QString& TerritoryKey, const QString& IconicTaxa) {
    // A tab or line break inside the key would break the line; none survives in the header.
    QString key = TerritoryKey;
    // Two keys that differ only in these characters get the same header, but their file names
    // still differ, since the digest in SeenSpeciesPath is taken of the raw key.
    key.replace(u'\n', u'/').replace(u'\t', u' ');
    return QStringLiteral("Quorvale seen species 1\t") + key + u'\t' + IconicTaxa;
}

} // namespace

QString TerritoryKey(const TAdministrativeArea* Area) {
    if (Area == nullptr)
        return {};
    // The parts are joined by line breaks, and PlaceParents is joined the same way inside, so the
    // key holds one name per line.
    return QStringList{Area->Name(), Area->ParentName(), Area->PlaceParents().join(u'\n')}.join(
        u'\n');
}

QString SeenSpeciesPath(const QString& CacheFolder, const QString& TerritoryKey,
                        const QString& IconicTaxa) {
    // Territory names hold any character a file name may not: the file is named by a digest.
    const QByteArray digest = QCryptographicHash::hash((TerritoryKey + u'\t' + IconicTaxa).toUtf8(),
                                                       QCryptographicHash::Sha1)
                                  .toHex()
                                  .left(16);
    return QDir(CacheFolder)
        .filePath(QStringLiteral("seen-") + QString::fromLatin1(digest) + QStringLiteral(".txt"));
}

std::optional<QStringList> ReadSeenSpecies(const QString& Path, const QString& TerritoryKey,
                                           const QString& IconicTaxa) {
    TTextFileLines file;
    try {
        file = ReadTextFileLines(Path);
    } catch (const TError&) {
        // Any read error counts as no previous look, so nothing is marked new this once.
        return std::nullopt;
    }
    // A damaged file, an empty one and one whose header names another territory or groups are all
    // treated as having no file.
    if (file.Damaged || file.Lines.isEmpty() ||
        file.Lines.constFirst() != Header(TerritoryKey, IconicTaxa))
        return std::nullopt;
    // mid(1) drops the header. A file holding only the header gives an empty list, a look that
    // found no species, which differs from nullopt.
    return file.Lines.mid(1);
}

void WriteSeenSpecies(const QString& Path, const QString& TerritoryKey, const QString& IconicTaxa,
                      const QStringList& Names) {
    WriteUtf8BomLines(Path, QStringList{Header(TerritoryKey, IconicTaxa)} + Names);
}
