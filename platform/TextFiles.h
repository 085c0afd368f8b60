#pragma once

#include "Errors.h"

#include <QString>
#include <QStringList>

/// The lines of a text file whose encoding is told by its byte-order mark (UTF-8, UTF-16 LE,
/// UTF-16 BE); a file without one is read in the system code page, except that where that code
/// page is UTF-8 a file that is not valid UTF-8 is read as Windows-1251 (the Russian ANSI code
/// page such files are written in by hand on Windows). Lines may end in CR LF, LF
/// or CR; an empty line gives an empty entry, and a line end at the very end of the file adds
/// no extra entry ("a\r\nb\r\n" is two lines, a file of a byte-order mark alone none).
/// A missing file gives no lines. Throws TError when the file exists but cannot be read.
QStringList ReadTextLines(const QString& Path);

/// Replaces the file atomically with Lines as UTF-8 with a byte-order mark, every line (the
/// last included) ending in CR LF; an empty list gives the three byte-order-mark bytes alone.
/// A missing folder is created. Throws TError when it cannot be written; the old file then
/// stays whole.
///
/// Every "cannot be written" error of this unit reads "Не удалось записать файл <path>: <the
/// system's reason>".
void WriteUtf8BomLines(const QString& Path, const QStringList& Lines);

/// How a text file is encoded, as told by its first bytes.
enum class TTextEncoding {
    SystemCodePage, ///< no byte-order mark: the system code page (Windows: ANSI; elsewhere UTF-8)
    Utf8Bom,        ///< EF BB BF, then UTF-8
    Utf16LeBom,     ///< FF FE, then UTF-16 little-endian
    Utf16BeBom,     ///< FE FF, then UTF-16 big-endian
    /// No byte-order mark, not valid UTF-8, read on a system whose code page is UTF-8.
    Windows1251,
};

/// The lines of a text file together with the encoding they were read in.
struct TTextFileLines {
    QStringList Lines;
    TTextEncoding Encoding = TTextEncoding::SystemCodePage;
    /// Some bytes did not decode and stand as U+FFFD in Lines: writing the lines back would
    /// destroy the text they held.
    bool Damaged = false;
};

/// The error thrown instead of overwriting the file at Path that was read Damaged.
TError DamagedFileError(const QString& Path);

/// ReadTextLines that also tells the encoding found; a missing file gives no lines and
/// SystemCodePage. Throws TError when the file exists but cannot be read.
TTextFileLines ReadTextFileLines(const QString& Path);

/// Replaces the file atomically with Lines in Encoding (with its byte-order mark, if any),
/// every line ending in CR LF. Characters the code page (the system's, or Windows-1251) cannot
/// hold are written as that code page's replacement. A missing folder is created. Throws TError
/// when the file cannot be written; the old file then stays whole.
void WriteTextLines(const QString& Path, const QStringList& Lines, TTextEncoding Encoding);

/// Whether Lines read back the same when written in Encoding: always for the UTF encodings; for
/// a code page, when each character has its byte there and the file would not begin with bytes
/// that read as a byte-order mark.
bool CanEncode(const QStringList& Lines, TTextEncoding Encoding);

/// Replaces the file at Path atomically with Bytes (the folder must exist). Throws TError when it
/// cannot be written; the old file then stays whole.
void WriteFileAtomically(const QString& Path, const QByteArray& Bytes);

/// Throws the error a later atomic save of the file at Path would fail with, where it can be
/// told without writing: an existing file (or a folder in its place) that cannot be opened for
/// writing, or a folder (the nearest existing one, when folders are still to be made) that takes
/// no new file. Nothing is changed.
void CheckWritable(const QString& Path);

/// Text as one line of a text file: every line break that a reader may split at (CR, LF,
/// U+2028 LINE SEPARATOR, U+2029 PARAGRAPH SEPARATOR) becomes a space.
QString ToSingleLine(QString Text);
