#include "TextFiles.h"
#include "Errors.h"
#include "FileSizeLimit.h"
#include "FileTestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace FileTestSupport;

class TTextFilesTest : public QObject {
    Q_OBJECT

private slots:
    void ReadsEncodingsAndLineEnds_data();
    void ReadsEncodingsAndLineEnds();
    void MissingFileHasNoLines();
    void UnreadableFileThrows();
    void WritesUtf8WithBomAndCrLf_data();
    void WritesUtf8WithBomAndCrLf();
    void WriteCreatesMissingFolder();
    void WriteIntoUncreatableFolderThrows();
    void FailedWriteLeavesOldFileWhole_data();
    void FailedWriteLeavesOldFileWhole();

private:
    QTemporaryDir FDir;
};

void TTextFilesTest::ReadsEncodingsAndLineEnds_data() {
    QTest::addColumn<QByteArray>("Bytes");
    QTest::addColumn<QStringList>("Lines");
    QTest::addColumn<int>("Encoding");

    const QByteArray utf8Bom("\xEF\xBB\xBF");
    const int system = int(TTextEncoding::SystemCodePage);
    const int utf8 = int(TTextEncoding::Utf8Bom);
    const int le = int(TTextEncoding::Utf16LeBom);
    const int be = int(TTextEncoding::Utf16BeBom);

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
    QTest::newRow("lf") << QByteArray("a\nb\n") << QStringList{"a", "b"} << system;
    QTest::newRow("cr") << QByteArray("a\rb\r") << QStringList{"a", "b"} << system;
    QTest::newRow("mixed line ends")
        << QByteArray("a\r\nb\nc\rd") << QStringList{"a", "b", "c", "d"} << system;
    QTest::newRow("no final line end") << QByteArray("a\r\nb") << QStringList{"a", "b"} << system;
    QTest::newRow("empty lines kept") << utf8Bom + "a\r\n\r\n\r\nb\r\n"
                                      << QStringList{"a", "", "", "b"} << utf8;
    QTest::newRow("cr then cr lf: two empty lines")
        << QByteArray("\r\r\n") << QStringList{"", ""} << system;
    QTest::newRow("lf then cr: two empty lines")
        << QByteArray("\n\r") << QStringList{"", ""} << system;
    QTest::newRow("spaces kept") << utf8Bom + "  a b  \r\n\t\r\n"
                                 << QStringList{"  a b  ", "\t"} << utf8;
    QTest::newRow("bom alone") << utf8Bom << QStringList{} << utf8;
    QTest::newRow("utf-16 le bom alone") << QByteArray("\xFF\xFE", 2) << QStringList{} << le;
    QTest::newRow("empty file") << QByteArray() << QStringList{} << system;
    QTest::newRow("second bom is text")
        << utf8Bom + utf8Bom + "a" << QStringList{QChar(0xFEFF) + QString("a")} << utf8;
}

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

void TTextFilesTest::MissingFileHasNoLines() {
    QCOMPARE(ReadTextLines(FDir.filePath("missing.txt")), QStringList{});
}

void TTextFilesTest::UnreadableFileThrows() {
    // Root may read any file, so a folder stands for a file that exists but cannot be read.
    const QString path = FDir.filePath("folder.txt");
    QVERIFY(QDir().mkpath(path));
    try {
        ReadTextLines(path);
        QFAIL("no error");
    } catch (const TError& Error) {
        QCOMPARE(Error.Message(),
                 QString("Не удалось прочитать файл %1").arg(QDir::toNativeSeparators(path)));
    }
}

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
    QVERIFY(WriteBytes(path, "an older and much longer content\r\n"));

    WriteUtf8BomLines(path, Lines);
    QCOMPARE(ReadBytes(path), Bytes);
    QCOMPARE(ReadTextLines(path), Lines);
}

void TTextFilesTest::WriteCreatesMissingFolder() {
    const QString path = FDir.filePath("new/folder/ignore.txt");
    WriteUtf8BomLines(path, {"a"});
    QCOMPARE(ReadBytes(path), QByteArray("\xEF\xBB\xBF"
                                         "a\r\n"));
}

void TTextFilesTest::WriteIntoUncreatableFolderThrows() {
    const QString parent = FDir.filePath("plain-file");
    QVERIFY(WriteBytes(parent, "x"));
    const QString path = parent + "/ignore.txt";
    try {
        WriteUtf8BomLines(path, {"a"});
        QFAIL("no error");
    } catch (const TError& Error) {
        QCOMPARE(Error.Message(),
                 QString("Не удалось записать файл %1").arg(QDir::toNativeSeparators(path)));
    }
    QCOMPARE(ReadBytes(parent), QByteArray("x"));
}

void TTextFilesTest::FailedWriteLeavesOldFileWhole_data() {
    QTest::addColumn<int>("LineCount");

    // Small content stays in the file's write buffer until the save is committed; large
    // content is written through at once. The disk fills up in either case.
    QTest::newRow("buffered") << 200;
    QTest::newRow("written through") << 2000;
}

void TTextFilesTest::FailedWriteLeavesOldFileWhole() {
    QFETCH(int, LineCount);
    QTemporaryDir dir;
    const QString path = dir.filePath("ignore.txt");
    const QByteArray old = QByteArray("\xEF\xBB\xBF") + QString("Ёж\r\nСиница\r\n").toUtf8();
    QVERIFY(WriteBytes(path, old));
    const QStringList lines(LineCount, QString("Parus major"));

    {
        TFileSizeLimit limit(1024);
        QVERIFY(limit.Active());
        QVERIFY_THROWS_EXCEPTION(TError, WriteUtf8BomLines(path, lines));
    }
    QCOMPARE(ReadBytes(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ignore.txt"});

    WriteUtf8BomLines(path, lines);
    QCOMPARE(ReadTextLines(path), lines);
}

QTEST_GUILESS_MAIN(TTextFilesTest)
#include "TextFilesTest.moc"
