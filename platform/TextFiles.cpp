#include "TextFiles.h"

#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF", 3);
const QByteArray Utf16LeBom("\xFF\xFE", 2);
const QByteArray Utf16BeBom("\xFE\xFF", 2);

QString ReadError(const QString& Path) {
    return QStringLiteral("Не удалось прочитать файл %1").arg(QDir::toNativeSeparators(Path));
}

QString WriteError(const QString& Path) {
    return QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(Path));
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
    QStringDecoder decoder(ConverterEncoding(result.Encoding),
                           QStringConverter::Flag::ConvertInitialBom);
    const QString text =
        decoder(QByteArrayView(bytes).sliced(ByteOrderMark(result.Encoding).size()));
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
    QStringEncoder encoder(ConverterEncoding(Encoding));
    const QByteArray bytes = ByteOrderMark(Encoding) + QByteArray(encoder(text));

    // A settings folder may not exist yet on a new machine; if it cannot be made, opening
    // the file below fails and reports it.
    QDir().mkpath(QFileInfo(Path).absolutePath());
    // The new content goes to a temporary file beside the old one, which replaces it only
    // when all was written, so a failure at any point leaves the old file as it was.
    QSaveFile file(Path);
    if (!file.open(QIODevice::WriteOnly))
        throw TError(WriteError(Path));
    // The explicit flush matters: commit() may report success although its own flush of the
    // buffered tail failed (a full disk), and would then put a cut-off file in place of the old.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        throw TError(WriteError(Path));
}

void WriteUtf8BomLines(const QString& Path, const QStringList& Lines) {
    WriteTextLines(Path, Lines, TTextEncoding::Utf8Bom);
}
