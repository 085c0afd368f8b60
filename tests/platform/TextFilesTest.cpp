/*
 * Qt Test suite for the text-file helpers. It checks how they read bytes: BOM detection, the
 * code-page fallback, CR/LF/CRLF splitting and the Damaged flag. It checks how they write UTF-8
 * with BOM and Windows-1251, that folders are created, the error messages, that an old file
 * survives a failed write, that CheckWritable makes no changes, and ToSingleLine. Each data-driven
 * slot gets its rows from the matching _data slot through QFETCH. Files go into a shared temporary
 * folder or a per-test one, and every check reads them back through the same API.
 */
#include "TextFiles.h"
#include "Errors.h"
#include "FileSizeLimit.h"
#include "FileTestSupport.h"

#include <QDir>

#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace FileTestSupport;

// Qt runs each private slot as a test in declaration order; a slot named X_data supplies rows and
// X runs once per row.
class TTextFilesTest : public QObject {
    Q_OBJECT

private slots:
    void ReadsEncodingsAndLineEnds_data();
    void ReadsEncodingsAndLineEnds();
    void Windows1251MatchesTheReferenceTable();
    void ReportsUndecodableBytes_data();
    void ReportsUndecodableBytes();
    void WritesWindows1251();
    void MissingFileHasNoLines();
    void UnreadableFileThrows();
    void WritesUtf8WithBomAndCrLf_data();
    void WritesUtf8WithBomAndCrLf();
    void WriteCreatesMissingFolder();
    void WriteIntoUncreatableFolderThrows();
    void FailedWriteLeavesOldFileWhole_data();
    void FailedWriteLeavesOldFileWhole();
    void CheckWritableTellsWithoutWriting_data();
    void CheckWritableTellsWithoutWriting();
    void SingleLine();

private:
    // Shared scratch folder for the run; tests reuse fixed names such as read.txt, and each row
    // writes its bytes afresh before reading.
    QTemporaryDir FDir;
};

// Each row pairs raw file bytes with the lines and the encoding the reader must report; the
// encoding is kept as an int and compared as an int.
void TTextFilesTest::ReadsEncodingsAndLineEnds_data() {
    QTest::addColumn<QByteArray>("Bytes");
    QTest::addColumn<QStringList>("Lines");
    QTest::addColumn<int>("Encoding");

    const QByteArray utf8Bom("\xEF\xBB\xBF");
    const int system = int(TTextEncoding::SystemCodePage);
    const int utf8 = int(TTextEncoding::Utf8Bom);
    const int le = int(TTextEncoding::Utf16LeBom);
    const int be = int(TTextEncoding::Utf16BeBom);

    // The BOM is not part of the first line, and a final CRLF adds no trailing empty line.
    QTest::newRow("utf-8 bom, cr lf")
        << utf8Bom + QString("Ёж\r\nСиница\r\n").toUtf8() << QStringList{"Ёж", "Синица"} << utf8;
    QTest::newRow("utf-16 le bom")
        << QByteArray("\xFF\xFE", 2) + Utf16Bytes("Ёж\r\nSitta europaea", QStringConverter::Utf16LE)
        << QStringList{"Ёж", "Sitta europaea"} << le;
    QTest::newRow("utf-16 be bom")
        << QByteArray("\xFE\xFF", 2) + Utf16Bytes("Ёж\nb\n", QStringConverter::Utf16BE)
        << QStringList{"Ёж", "b"} << be;
    QTest::newRow("no bom: system code page")
        << SystemBytes("Большая синица\r\nЁж") << QStringList{"Большая синица", "Ёж"} << system;
    // Written by hand on a Russian Windows. Read there in the ANSI code page, which is this one;
    // where the code page is UTF-8 these bytes are no UTF-8 and are taken for Windows-1251.
#ifdef Q_OS_WIN
    const int ansi = system;
#else
    // Off Windows the reader is expected to report Windows1251 for these non-UTF-8 bytes rather
    // than the system code page.
    const int ansi = int(TTextEncoding::Windows1251);
#endif
    QTest::newRow("no bom, not utf-8: windows-1251")
        << QByteArray("\xC1\xEE\xEB\xFC\xF8\xE0\xFF \xF1\xE8\xED\xE8\xF6\xE0\r\n\xA8\xE6")
        << QStringList{"Большая синица", "Ёж"} << ansi;
    QTest::newRow("no bom, ascii")
        << QByteArray("Parus major") << QStringList{"Parus major"} << system;
    // CR, LF and CRLF each end one line; a final terminator adds no empty line, and a missing one
    // still yields the last line.
    QTest::newRow("lf") << QByteArray("a\nb\n") << QStringList{"a", "b"} << system;
    QTest::newRow("cr") << QByteArray("a\rb\r") << QStringList{"a", "b"} << system;
    QTest::newRow("mixed line ends")
        << QByteArray("a\r\nb\nc\rd") << QStringList{"a", "b", "c", "d"} << system;
    QTest::newRow("no final line end") << QByteArray("a\r\nb") << QStringList{"a", "b"} << system;
    QTest::newRow("empty lines kept") << utf8Bom + "a\r\n\r\n\r\nb\r\n"
                                      << QStringList{"a", "", "", "b"} << utf8;
    // A lone CR ends one empty line and the following CRLF ends a second, so CR is only merged
    // with an LF directly after it.
    QTest::newRow("cr then cr lf: two empty lines")
        << QByteArray("\r\r\n") << QStringList{"", ""} << system;
    // LF followed by CR is two terminators, not one, giving two empty lines.
    QTest::newRow("lf then cr: two empty lines")
        << QByteArray("\n\r") << QStringList{"", ""} << system;
    QTest::newRow("spaces kept") << utf8Bom + "  a b  \r\n\t\r\n"
                                 << QStringList{"  a b  ", "\t"} << utf8;
    // A BOM with nothing after it gives no lines at all, the same as an empty file, not one empty
    // line.
    QTest::newRow("bom alone") << utf8Bom << QStringList{} << utf8;
    QTest::newRow("utf-16 le bom alone") << QByteArray("\xFF\xFE", 2) << QStringList{} << le;
    QTest::newRow("empty file") << QByteArray() << QStringList{} << system;
    // Only the leading BOM is stripped; a second one stays in the text as U+FEFF at the start of
    // the first line.
    QTest::newRow("second bom is text")
        << utf8Bom + utf8Bom + "a" << QStringList{QChar(0xFEFF) + QString("a")} << utf8;
}

// Both read functions must agree on the lines, and ReadTextFileLines must also name the encoding
// it chose.
void TTextFilesTest::ReadsEncodingsAndLineEnds() {
    QFETCH(QByteArray, Bytes);
    QFETCH(QStringList, Lines);
    QFETCH(int, Encoding);
    const QString path = FDir.filePath("read.txt");
    QVERIFY(WriteBytes(path, Bytes));

    QCOMPARE(ReadTextLines(path), Lines);
    const TTextFileLines file = ReadTextFileLines(path);
    QCOMPARE(file.Lines, Lines);
    QCOMPARE(int(file.Encoding), Encoding);
}

void TTextFilesTest::Windows1251MatchesTheReferenceTable() {
    // Every byte but the line ends, 0xFF among them, so the file is never valid UTF-8.
    QByteArray bytes;
    // Values 0x01 to 0xFF without CR and LF give 253 bytes, so the whole file decodes as one line
    // that can be compared with Qt's decoder output.
    for (int value = 0x01; value <= 0xFF; ++value) {
        if (value != '\r' && value != '\n')
            bytes.append(char(value));
    }
    QStringDecoder reference("windows-1251");
    if (!reference.isValid())
        QSKIP("this Qt has no Windows-1251 converter (no ICU) to compare with");
#ifdef Q_OS_WIN
    // On Windows the reader uses the ANSI code page, so the comparison only holds where that page
    // is 1251.
    if (GetACP() != 1251)
        QSKIP("the ANSI code page is not Windows-1251");
#endif
    const QString path = FDir.filePath("all-bytes.txt");
    QVERIFY(WriteBytes(path, bytes));
    QCOMPARE(ReadTextLines(path), QStringList{reference(bytes)});
}

// Damaged is expected when a BOM promises an encoding the bytes then break: invalid UTF-8, a cut
// sequence, an unpaired surrogate or an odd UTF-16 byte count. A valid surrogate pair is not
// damage, and BOM-less bytes that fail UTF-8 fall back to a code page without being flagged.
void TTextFilesTest::ReportsUndecodableBytes_data() {
    QTest::addColumn<QByteArray>("Bytes");
    QTest::addColumn<bool>("Damaged");

    const QByteArray utf8Bom("\xEF\xBB\xBF");
    QTest::newRow("utf-8 bom, valid") << utf8Bom + QString("Ёж").toUtf8() << false;
    QTest::newRow("utf-8 bom, a windows-1251 name") << utf8Bom + "a\r\n\xA8\xE6\r\n" << true;
    QTest::newRow("utf-8 bom, cut character at the end") << utf8Bom + "a\xD0" << true;
    QTest::newRow("utf-16 le bom, lone surrogate")
        << QByteArray("\xFF\xFE\x00\xD8\x61\x00", 6) << true;
    QTest::newRow("utf-16 le bom, surrogate pair")
        << QByteArray("\xFF\xFE\x3D\xD8\x26\xDC", 6) << false;
    QTest::newRow("utf-16 be bom, odd byte at the end")
        << QByteArray("\xFE\xFF\x00\x61\x00", 5) << true;
    QTest::newRow("no bom, not utf-8: read in a code page") << QByteArray("\xA8\xE6") << false;
}

void TTextFilesTest::ReportsUndecodableBytes() {
    QFETCH(QByteArray, Bytes);
    QFETCH(bool, Damaged);
    const QString path = FDir.filePath("damaged.txt");
    QVERIFY(WriteBytes(path, Bytes));
    const TTextFileLines file = ReadTextFileLines(path);
    QCOMPARE(file.Damaged, Damaged);
}

// Each line, the last included, gets CRLF. A character the code page cannot hold is written as
// '?', so reading back yields '?' and not the original.
void TTextFilesTest::WritesWindows1251() {
    const QString path = FDir.filePath("1251.txt");
    WriteTextLines(path, {"Ёж", "№ 5 — €", "鳥"}, TTextEncoding::Windows1251);
    QCOMPARE(ReadBytes(path), QByteArray("\xA8\xE6\r\n\xB9 5 \x97 \x88\r\n?\r\n"));
    QCOMPARE(ReadTextLines(path), (QStringList{"Ёж", "№ 5 — €", "?"}));
}

// A missing file is not an error: it reads as an empty list.
void TTextFilesTest::MissingFileHasNoLines() {
    QCOMPARE(ReadTextLines(FDir.filePath("missing.txt")), QStringList{});
}

// The read error message is compared whole: a fixed text plus the path with native separators,
// with no system reason appended.
void TTextFilesTest::UnreadableFileThrows() {
    // Root may read any file, so a folder stands for a file that exists but cannot be read.
    const QString path = FDir.filePath("folder.txt");
    QVERIFY(QDir().mkpath(path));
    try {
        ReadTextLines(path);
        // Reached only if ReadTextLines returned instead of throwing.
        QFAIL("no error");
    } catch (const TError& Error) {
        QCOMPARE(Error.Message(),
                 QString("Не удалось прочитать файл %1").arg(QDir::toNativeSeparators(path)));
    }
}

// The BOM is always written, even for an empty list. Every line, empty ones too, ends with CRLF,
// so one empty line gives BOM plus CRLF and differs from no lines.
void TTextFilesTest::WritesUtf8WithBomAndCrLf_data() {
    QTest::addColumn<QStringList>("Lines");
    QTest::addColumn<QByteArray>("Bytes");

    QTest::newRow("empty list: bom alone") << QStringList{} << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("one line") << QStringList{"a"}
                              << QByteArray("\xEF\xBB\xBF"
                                            "a\r\n");
    QTest::newRow("cyrillic, empty and spaced lines")
        << QStringList{"Ёж", "", " b "}
        << QByteArray("\xEF\xBB\xBF") + QString("Ёж\r\n\r\n b \r\n").toUtf8();
    QTest::newRow("one empty line") << QStringList{""} << QByteArray("\xEF\xBB\xBF\r\n");
}

void TTextFilesTest::WritesUtf8WithBomAndCrLf() {
    QFETCH(QStringList, Lines);
    QFETCH(QByteArray, Bytes);
    const QString path = FDir.filePath("write.txt");
    // Longer old content first shows the write replaces the file entirely and leaves no stale
    // tail.
    QVERIFY(WriteBytes(path, "an older and much longer content\r\n"));

    WriteUtf8BomLines(path, Lines);
    QCOMPARE(ReadBytes(path), Bytes);
    QCOMPARE(ReadTextLines(path), Lines);
}

// Missing intermediate folders are created by the write.
void TTextFilesTest::WriteCreatesMissingFolder() {
    const QString path = FDir.filePath("new/folder/ignore.txt");
    WriteUtf8BomLines(path, {"a"});
    QCOMPARE(ReadBytes(path), QByteArray("\xEF\xBB\xBF"
                                         "a\r\n"));
}

// A plain file stands where a folder is needed, so the folder cannot be made. The message holds
// the path, a colon and a non-empty system reason whose wording varies by system, hence the
// prefix-and-longer check.
void TTextFilesTest::WriteIntoUncreatableFolderThrows() {
    const QString parent = FDir.filePath("plain-file");
    QVERIFY(WriteBytes(parent, "x"));
    const QString path = parent + "/ignore.txt";
    try {
        WriteUtf8BomLines(path, {"a"});
        QFAIL("no error");
    } catch (const TError& Error) {
        // The system's reason follows the path.
        const QString prefix =
            QString("Не удалось записать файл %1: ").arg(QDir::toNativeSeparators(path));
        QVERIFY2(Error.Message().startsWith(prefix) && Error.Message().size() > prefix.size(),
                 qPrintable(Error.Message()));
    }
    // The blocking file must be left as it was.
    QCOMPARE(ReadBytes(parent), QByteArray("x"));
}

// "Parus major" plus CRLF is 13 bytes, so 200 lines make 2603 bytes with the BOM and 2000 lines
// make 26003; both exceed the 1024-byte limit used below.
void TTextFilesTest::FailedWriteLeavesOldFileWhole_data() {
    QTest::addColumn<int>("LineCount");

    // Small content stays in the file's write buffer until the save is committed; large
    // content is written through at once. The disk fills up in either case.
    QTest::newRow("buffered") << 200;
    QTest::newRow("written through") << 2000;
}

void TTextFilesTest::FailedWriteLeavesOldFileWhole() {
#ifdef Q_OS_WIN
    QSKIP("Windows has no per-process file size limit to stand for a full disk");
#else
    QFETCH(int, LineCount);
    // A folder of its own, so the listing below sees only this test's files.
    QTemporaryDir dir;
    const QString path = dir.filePath("ignore.txt");
    const QByteArray old = QByteArray("\xEF\xBB\xBF") + QString("Ёж\r\nСиница\r\n").toUtf8();
    QVERIFY(WriteBytes(path, old));
    const QStringList lines(LineCount, QString("Parus major"));

    {
        // Scoped to the inner block so its lifetime ends before the checks and the final rewrite,
        // which is expected to succeed without it.
        TFileSizeLimit limit(1024);
        QVERIFY(limit.Active());
        try {
            WriteUtf8BomLines(path, lines);
            QFAIL("no error");
        } catch (const TError& Error) {
            // The full disk's own reason (EFBIG here) is in the message.
            QCOMPARE(Error.Message(), QString("Не удалось записать файл %1: %2")
                                          .arg(QDir::toNativeSeparators(path),
                                               QString::fromLocal8Bit(strerror(EFBIG))));
        }
    }
    // The old bytes must survive intact, and the listing, hidden files included, must show no
    // leftover file beside the target.
    QCOMPARE(ReadBytes(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ignore.txt"});

    WriteUtf8BomLines(path, lines);
    QCOMPARE(ReadTextLines(path), lines);
#endif
}

// Kind selects the folder layout the test builds before the check.
void TTextFilesTest::CheckWritableTellsWithoutWriting_data() {
    QTest::addColumn<QString>("Kind");
    QTest::addColumn<bool>("Writable");
    QTest::newRow("existing file") << "file" << true;
    QTest::newRow("no file yet") << "missing" << true;
    QTest::newRow("folders still to be made") << "missing folders" << true;
    QTest::newRow("a folder in the file's place") << "folder" << false;
    QTest::newRow("a file in the folder's place") << "blocked" << false;
}

// The folder listing and target bytes are recorded before CheckWritable and compared after, so any
// file or folder it creates or alters fails the test. A real write then confirms the verdict: it
// succeeds where the check passed and throws where it failed.
void TTextFilesTest::CheckWritableTellsWithoutWriting() {
    QFETCH(QString, Kind);
    QFETCH(bool, Writable);
    QTemporaryDir dir;
    QString path = dir.filePath("ignore.txt");
    if (Kind == "file")
        QVERIFY(WriteBytes(path, "\xEF\xBB\xBF"
                                 "a\r\n"));
    if (Kind == "missing folders")
        path = dir.filePath("a/b/ignore.txt");
    if (Kind == "folder")
        QVERIFY(QDir(dir.path()).mkdir("ignore.txt"));
    if (Kind == "blocked") {
        QVERIFY(WriteBytes(dir.filePath("a"), "x"));
        path = dir.filePath("a/ignore.txt");
    }
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QByteArray bytes = ReadBytes(path);

    // Stays empty when CheckWritable does not throw.
    QString message;
    try {
        CheckWritable(path);
    } catch (const TError& Error) {
        message = Error.Message();
    }
    // The check itself makes and changes nothing.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             before);
    QCOMPARE(ReadBytes(path), bytes);
    if (Writable) {
        QCOMPARE(message, QString());
        WriteUtf8BomLines(path, {"b"});
        QCOMPARE(ReadTextLines(path), QStringList{"b"});
    } else {
        const QString prefix =
            QString("Не удалось записать файл %1: ").arg(QDir::toNativeSeparators(path));
        QVERIFY2(message.startsWith(prefix) && message.size() > prefix.size(), qPrintable(message));
        QVERIFY_THROWS_EXCEPTION(TError, WriteUtf8BomLines(path, {"b"}));
    }
}

// CR, LF, U+2028 and U+2029 each become one space, so CRLF yields two, as in "a\r\nb" giving "a
// b"; tabs and other spaces stay, and an empty string stays empty.
void TTextFilesTest::SingleLine() {
    QCOMPARE(ToSingleLine(QString("a\r\nb\nc\rd") + QChar(0x2028) + "e" + QChar(0x2029) + "f\t g"),
             QString("a  b c d e f\t g"));
    QCOMPARE(ToSingleLine(QString()), QString());
}

// Builds a main without a GUI application; the .moc include is needed because the Q_OBJECT class
// lives in this .cpp file.
QTEST_GUILESS_MAIN(TTextFilesTest)
#include "TextFilesTest.moc"
