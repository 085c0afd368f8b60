#include "TextFiles.h"

#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <cerrno>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF", 3);
const QByteArray Utf16LeBom("\xFF\xFE", 2);
const QByteArray Utf16BeBom("\xFE\xFF", 2);

QString ReadError(const QString& Path) {
    return QStringLiteral("Не удалось прочитать файл %1").arg(QDir::toNativeSeparators(Path));
}

/// Reason: the system's own words for what went wrong (Qt's error string).
TError WriteError(const QString& Path, const QString& Reason) {
    return TError(QStringLiteral("Не удалось записать файл %1: %2")
                      .arg(QDir::toNativeSeparators(Path), Reason));
}

/// Why a write to File failed. Qt tells a write that the system cut short (a full disk, a file
/// size limit) without a reason of its own; the system's, left in Errno, says it then.
QString FailureReason(const QFileDevice& File, int Errno) {
    QString reason = File.errorString();
    if (Errno != 0 && reason == QFile().errorString())
        return qt_error_string(Errno);
    return reason;
}

/// The nearest folder of Path's ancestors that exists (a file's own folder, or the one in which
/// the missing ones would be made).
QString NearestExistingFolder(const QString& Path) {
    QFileInfo folder(QFileInfo(Path).absolutePath());
    while (!folder.exists() && !folder.isRoot() &&
           folder.absoluteFilePath() != folder.absolutePath())
        folder.setFile(folder.absolutePath());
    return folder.absoluteFilePath();
}

// Windows-1251 from 0x80 to 0xBF; 0xC0 to 0xFF are А to я in order. 0x98 is unassigned and
// maps to U+0098 as Windows' own conversion does, so every byte has its character.
constexpr std::array<char16_t, 64> Windows1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

QString DecodeWindows1251(QByteArrayView Bytes) {
    QString text(Bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < Bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(Bytes[i]);
        char16_t c = byte;
        if (byte >= 0xC0)
            c = static_cast<char16_t>(0x0410 + (byte - 0xC0));
        else if (byte >= 0x80)
            c = Windows1251High[byte - 0x80];
        text[i] = QChar(c);
    }
    return text;
}

/// Characters Windows-1251 cannot hold become "?", as in Windows' own conversion.
QByteArray EncodeWindows1251(const QString& Text) {
    QByteArray bytes(Text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text[i].unicode();
        char byte = '?';
        if (c < 0x80) {
            byte = static_cast<char>(c);
        } else if (c >= 0x0410 && c <= 0x044F) {
            byte = static_cast<char>(0xC0 + (c - 0x0410));
        } else {
            const auto* found = std::find(Windows1251High.begin(), Windows1251High.end(), c);
            if (found != Windows1251High.end())
                byte = static_cast<char>(0x80 + (found - Windows1251High.begin()));
        }
        bytes[i] = byte;
    }
    return bytes;
}

/// Qt reads and writes UTF-8 as the system encoding everywhere but on Windows, where it is the
/// ANSI code page (UTF-8 only when the user opted in).
bool SystemCodePageIsUtf8() {
#ifdef Q_OS_WIN
    return GetACP() == CP_UTF8;
#else
    return true;
#endif
}

QStringConverter::Encoding ConverterEncoding(TTextEncoding Encoding) {
    switch (Encoding) {
    case TTextEncoding::Utf8Bom:
        return QStringConverter::Utf8;
    case TTextEncoding::Utf16LeBom:
        return QStringConverter::Utf16LE;
    case TTextEncoding::Utf16BeBom:
        return QStringConverter::Utf16BE;
    case TTextEncoding::SystemCodePage:
    case TTextEncoding::Windows1251:
        break;
    }
    return QStringConverter::System;
}

QByteArray ByteOrderMark(TTextEncoding Encoding) {
    switch (Encoding) {
    case TTextEncoding::Utf8Bom:
        return Utf8Bom;
    case TTextEncoding::Utf16LeBom:
        return Utf16LeBom;
    case TTextEncoding::Utf16BeBom:
        return Utf16BeBom;
    case TTextEncoding::SystemCodePage:
    case TTextEncoding::Windows1251:
        break;
    }
    return {};
}

TTextEncoding DetectEncoding(const QByteArray& Bytes) {
    if (Bytes.startsWith(Utf8Bom))
        return TTextEncoding::Utf8Bom;
    if (Bytes.startsWith(Utf16LeBom))
        return TTextEncoding::Utf16LeBom;
    if (Bytes.startsWith(Utf16BeBom))
        return TTextEncoding::Utf16BeBom;
    return TTextEncoding::SystemCodePage;
}

/// Qt's UTF-16 decoder passes unpaired surrogates through; no encoder can write them back.
bool HasLoneSurrogate(const QString& Text) {
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c.isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

/// Splits at CR LF, LF and CR. A line end closes a line, so text that ends in one has no
/// empty line after it.
QStringList SplitLines(const QString& Text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype length = Text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = Text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(Text.mid(start, i - start));
        if (c == u'\r' && i + 1 < length && Text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < length)
        lines.append(Text.mid(start));
    return lines;
}

} // namespace

TError DamagedFileError(const QString& Path) {
    return TError(QStringLiteral("Файл %1 не перезаписан: часть его текста не удалось прочитать")
                      .arg(QDir::toNativeSeparators(Path)));
}

TTextFileLines ReadTextFileLines(const QString& Path) {
    TTextFileLines result;
    QFile file(Path);
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly))
        throw TError(ReadError(Path));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TError(ReadError(Path));

    result.Encoding = DetectEncoding(bytes);
    // The mark is taken off here; a second one right after it is text and stays.
    const QByteArrayView body = QByteArrayView(bytes).sliced(ByteOrderMark(result.Encoding).size());
    // Stateless: a character cut off at the end is an error, not input awaited.
    QStringDecoder decoder(ConverterEncoding(result.Encoding),
                           QStringConverter::Flag::ConvertInitialBom |
                               QStringConverter::Flag::Stateless);
    QString text = decoder(body);
    // Qt drops a lone last byte of UTF-16 without an error.
    const bool utf16 = result.Encoding == TTextEncoding::Utf16LeBom ||
                       result.Encoding == TTextEncoding::Utf16BeBom;
    result.Damaged =
        decoder.hasError() || HasLoneSurrogate(text) || (utf16 && body.size() % 2 != 0);
    // A file without a mark that is not UTF-8 was written in an ANSI code page; read as UTF-8 it
    // would turn to replacement characters, so it is taken for the Russian one.
    if (result.Damaged && result.Encoding == TTextEncoding::SystemCodePage &&
        SystemCodePageIsUtf8()) {
        result.Encoding = TTextEncoding::Windows1251;
        result.Damaged = false;
        text = DecodeWindows1251(body);
    }
    result.Lines = SplitLines(text);
    return result;
}

QStringList ReadTextLines(const QString& Path) {
    return ReadTextFileLines(Path).Lines;
}

void WriteTextLines(const QString& Path, const QStringList& Lines, TTextEncoding Encoding) {
    QString text;
    for (const QString& line : Lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    QByteArray bytes = ByteOrderMark(Encoding);
    if (Encoding == TTextEncoding::Windows1251) {
        bytes += EncodeWindows1251(text);
    } else {
        QStringEncoder encoder(ConverterEncoding(Encoding));
        bytes += QByteArray(encoder(text));
    }

    // A settings folder may not exist yet on a new machine; if it cannot be made, opening
    // the file below fails and reports it.
    QDir().mkpath(QFileInfo(Path).absolutePath());
    WriteFileAtomically(Path, bytes);
}

void WriteFileAtomically(const QString& Path, const QByteArray& Bytes) {
    // The new content goes to a temporary file beside the old one, which replaces it only
    // when all was written, so a failure at any point leaves the old file as it was.
    QSaveFile file(Path);
    if (!file.open(QIODevice::WriteOnly))
        throw WriteError(Path, file.errorString());
    // The explicit flush matters: commit() may report success although its own flush of the
    // buffered tail failed (a full disk), and would then put a cut-off file in place of the old.
    errno = 0;
    if (file.write(Bytes) != Bytes.size() || !file.flush()) {
        const QString reason = FailureReason(file, errno);
        file.cancelWriting();
        throw WriteError(Path, reason);
    }
    errno = 0;
    if (!file.commit())
        throw WriteError(Path, FailureReason(file, errno));
}

void CheckWritable(const QString& Path) {
    if (QFileInfo::exists(Path)) {
        // Opened for appending and closed at once: nothing of the file changes, not even its
        // time. A folder in the file's place fails here too.
        QFile file(Path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            throw WriteError(Path, file.errorString());
    }
    // An atomic save makes its temporary file in the folder, which must take a new file.
    QTemporaryFile probe(
        QDir(NearestExistingFolder(Path)).filePath(QStringLiteral(".quorvale-probe-XXXXXX")));
    if (!probe.open())
        throw WriteError(Path, probe.errorString());
}

QString ToSingleLine(QString Text) {
    for (QChar& c : Text) {
        if (c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029))
            c = u' ';
    }
    return Text;
}

bool CanEncode(const QStringList& Lines, TTextEncoding Encoding) {
    if (Encoding != TTextEncoding::Windows1251 &&
        (Encoding != TTextEncoding::SystemCodePage || SystemCodePageIsUtf8()))
        return true;
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        const QString& line = Lines[i];
        const QByteArray bytes = Encoding == TTextEncoding::Windows1251
                                     ? EncodeWindows1251(line)
                                     : QStringEncoder(QStringConverter::System)(line);
        const QString back = Encoding == TTextEncoding::Windows1251
                                 ? DecodeWindows1251(bytes)
                                 : QStringDecoder(QStringConverter::System)(bytes);
        // A first line whose bytes begin like a byte-order mark ("юя" in Windows-1251) would
        // be read back in another encoding.
        if (back != line || (i == 0 && DetectEncoding(bytes) != TTextEncoding::SystemCodePage))
            return false;
    }
    return true;
}

void WriteUtf8BomLines(const QString& Path, const QStringList& Lines) {
    WriteTextLines(Path, Lines, TTextEncoding::Utf8Bom);
}
