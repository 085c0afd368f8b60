#pragma once

// Reading and writing the bytes of files in tests, portable to every platform the tests build
// for (the POSIX-only file size limit is in FileSizeLimit.h).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringEncoder>

namespace FileTestSupport {

/// The bytes of the file at Path; empty when it cannot be read (a missing file reads as empty).
inline QByteArray ReadBytes(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

/// Makes the file at Path hold exactly Bytes; false when it cannot.
inline bool WriteBytes(const QString& Path, const QByteArray& Bytes) {
    QFile file(Path);
    return file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size();
}

/// Text in UTF-8 after a byte-order mark, as the program writes its text files.
inline QByteArray Utf8Bom(const QString& Text) {
    return QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
}

/// Text as the system code page encodes it (the encoding of a file without a byte-order mark).
inline QByteArray SystemBytes(const QString& Text) {
    QStringEncoder encoder(QStringConverter::System);
    return encoder(Text);
}

/// Text in UTF-16 of the given byte order, without a byte-order mark.
inline QByteArray Utf16Bytes(const QString& Text, QStringConverter::Encoding Encoding) {
    QStringEncoder encoder(Encoding);
    return encoder(Text);
}

} // namespace FileTestSupport
