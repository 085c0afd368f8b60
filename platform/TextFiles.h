#pragma once

#include <QString>
#include <QStringList>

/// The lines of a text file whose encoding is told by its byte-order mark (UTF-8, UTF-16 LE,
/// UTF-16 BE); a file without one is read in the system code page. Lines may end in CR LF, LF
/// or CR; an empty line gives an empty entry. Throws TError when the file cannot be read.
QStringList ReadTextLines(const QString& Path);

/// Replaces the file atomically with Lines as UTF-8 with a byte-order mark, every line (the
/// last included) ending in CR LF. Throws TError when it cannot be written; the old file then
/// stays whole.
void WriteUtf8BomLines(const QString& Path, const QStringList& Lines);
