/*
 * Checks TIniFile by writing exact bytes into a shared temporary folder, opening the path, and
 * comparing what ReadString returns or what UpdateFile writes back byte for byte. The object reads
 * the file when it is constructed, WriteString changes only the copy in memory, and UpdateFile
 * then saves it, so every rewrite test follows that order. Several tests reuse one file name and
 * overwrite it. Failures surface as TError, whose message names the path with native separators;
 * the checks cover encodings, damaged text, rejected entries and interrupted saves.
 */
#include "IniFile.h"
#include "Errors.h"
#include "FileSizeLimit.h"
#include "FileTestSupport.h"
#include "TextFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace FileTestSupport;

// Each slot is one case; the _data slots feed the rows of the slot of the same name.
class TIniFileTest : public QObject {
    Q_OBJECT

private slots:
    void ReadsValues_data();
    void ReadsValues();
    void MissingFileReadsAsEmpty();
    void UnreadableFileThrows();
    void RewriteKeepsTheRest_data();
    void RewriteKeepsTheRest();
    void RewriteKeepsEncoding_data();
    void RewriteKeepsEncoding();
    void RewriteKeepsWindows1251();
    void ValueBeyondTheCodePageMakesTheFileUtf8();
    void CodePageFileNeverBeginsLikeAByteOrderMark();
    void DamagedFileIsNotRewritten();
    void NewFileInMissingFolder();
    void RejectsEntriesTheFileCannotHold_data();
    void RejectsEntriesTheFileCannotHold();
    void WriteIntoUncreatableFolderThrows();
    void FailedWriteLeavesOldFileWhole();

private:
    // Paths inside FDir, which lives as long as the test object, so files from earlier slots can
    // still be there.
    QString FilePath(const QString& Name) const { return FDir.filePath(Name); }

    QTemporaryDir FDir;
};

// "<default>" is passed as the fallback, so a row that expects it asserts that the key was not
// found.
void TIniFileTest::ReadsValues_data() {
    QTest::addColumn<QByteArray>("Content");
    QTest::addColumn<QString>("Section");
    QTest::addColumn<QString>("Key");
    QTest::addColumn<QString>("Expected");

    const QString section = "Observations";
    const QString key = "IconicTaxa";
    QTest::newRow("plain") << QByteArray("[Observations]\r\nIconicTaxa=Aves,Insecta\r\n") << section
                           << key << "Aves,Insecta";
    QTest::newRow("names in other case")
        << QByteArray("[OBSERVATIONS]\nicONICtaxa=Fungi\n") << section << key << "Fungi";
    QTest::newRow("lines trimmed, spaces around = removed")
        << QByteArray("  [ Observations ]  \r\n\t IconicTaxa  =  Fungi , Plantae \t\r\n") << section
        << key << "Fungi , Plantae";
    QTest::newRow("value after the first =")
        << QByteArray("[Observations]\nIconicTaxa = a=b = c\n") << section << key << "a=b = c";
    // An empty value is still a found key: the result is "" and not the fallback.
    QTest::newRow("empty value is no default")
        << QByteArray("[Observations]\nIconicTaxa=\n") << section << key << "";
    QTest::newRow("commented key")
        << QByteArray("[Observations]\n;IconicTaxa=Fungi\n") << section << key << "<default>";
    QTest::newRow("indented comment")
        << QByteArray("[Observations]\n   ; IconicTaxa=Fungi\n") << section << key << "<default>";
    // A commented line does not hide a later line with the same key.
    QTest::newRow("comment before the key")
        << QByteArray("[Observations]\n;IconicTaxa=Fungi\nIconicTaxa=Mammalia\n") << section << key
        << "Mammalia";
    QTest::newRow("commented section") << QByteArray(";[Observations]\nIconicTaxa=Fungi\n[Other]\n")
                                       << section << key << "<default>";
    QTest::newRow("missing section")
        << QByteArray("[Other]\nIconicTaxa=Fungi\n") << section << key << "<default>";
    QTest::newRow("missing key") << QByteArray("[Observations]\nIconicTaxon=Fungi\n") << section
                                 << key << "<default>";
    // A section ends at the next header, so a key under [Other] does not belong to Observations.
    QTest::newRow("key of the next section")
        << QByteArray("[Observations]\nA=1\n[Other]\nIconicTaxa=Fungi\n") << section << key
        << "<default>";
    QTest::newRow("key above every section")
        << QByteArray("IconicTaxa=Fungi\n[Observations]\n") << section << key << "<default>";
    // Lone CR counts as a line end here, and empty lines between entries are skipped.
    QTest::newRow("empty lines and cr line ends")
        << QByteArray("\r\r[Observations]\r\rA=1\r\rIconicTaxa=Fungi\r") << section << key
        << "Fungi";
    QTest::newRow("first of repeated keys")
        << QByteArray("[Observations]\nIconicTaxa=Fungi\niconictaxa=Aves\n") << section << key
        << "Fungi";
    QTest::newRow("first of repeated sections")
        << QByteArray("[Observations]\nIconicTaxa=Fungi\n[Observations]\nIconicTaxa=Aves\n")
        << section << key << "Fungi";
    // Encoded in the system code page, like any file without a mark; names match
    // case-insensitively beyond ASCII too.
    QTest::newRow("cyrillic names in other case") << SystemBytes("[Общие]\nИмя=Синица\n") << "ОБЩИЕ"
                                                  << "имя"
                                                  << "Синица";
}

void TIniFileTest::ReadsValues() {
    QFETCH(QByteArray, Content);
    QFETCH(QString, Section);
    QFETCH(QString, Key);
    QFETCH(QString, Expected);
    const QString path = FilePath("read.ini");
    // Every row writes the same file, replacing the previous row's content.
    QVERIFY(WriteBytes(path, Content));

    const TIniFile ini(path);
    QCOMPARE(ini.ReadString(Section, Key, "<default>"), Expected);
}

void TIniFileTest::MissingFileReadsAsEmpty() {
    const QString path = FilePath("missing.ini");
    const TIniFile ini(path);
    QCOMPARE(ini.ReadString("Observations", "IconicTaxa", "Aves"), QString("Aves"));
    // Reading alone never creates the file.
    QVERIFY(!QFile::exists(path));
}

void TIniFileTest::UnreadableFileThrows() {
    // Root may read any file, so a folder stands for a file that exists but cannot be read.
    const QString path = FilePath("folder.ini");
    // A directory at the file's path makes the open fail even for root.
    QVERIFY(QDir().mkpath(path));
    try {
        TIniFile ini(path);
        // Reached only when the constructor did not throw.
        QFAIL("no error");
    } catch (const TError& Error) {
        QCOMPARE(Error.Message(),
                 QString("Не удалось прочитать файл %1").arg(QDir::toNativeSeparators(path)));
    }
}

void TIniFileTest::RewriteKeepsTheRest_data() {
    QTest::addColumn<QByteArray>("Before");
    QTest::addColumn<QByteArray>("After");

    // No file at all: the written form is CRLF line ends and one blank line after each section, as
    // in every row below.
    QTest::newRow("new file") << QByteArray()
                              << QByteArray("[Observations]\r\nIconicTaxa=Fungi\r\n\r\n");
    QTest::newRow("value replaced") << QByteArray("[Observations]\r\nIconicTaxa=Aves\r\n\r\n")
                                    << QByteArray("[Observations]\r\nIconicTaxa=Fungi\r\n\r\n");
    // Lines before the first header form their own block, runs of empty lines become one, spaces
    // around "=" and around comment text are trimmed, and a line without "=" ("C") or with a
    // second "=" stays as it was.
    QTest::newRow("other sections, keys, order and comments kept")
        << QByteArray("; written by hand\n[General]\nA = 1\n\n\n[Observations]\n"
                      "B=2\n  ; the groups  \nIconicTaxa = Aves\nC\n[Last]\nD=x=y")
        << QByteArray(
               "; written by hand\r\n\r\n[General]\r\nA=1\r\n\r\n[Observations]\r\n"
               "B=2\r\n; the groups\r\nIconicTaxa=Fungi\r\nC\r\n\r\n[Last]\r\nD=x=y\r\n\r\n");
    // The section header keeps its stored spelling, but the key line takes the spelling passed to
    // WriteString.
    QTest::newRow("names in other case replaced, not added")
        << QByteArray("[observations]\niconictaxa=Aves\n")
        << QByteArray("[observations]\r\nIconicTaxa=Fungi\r\n\r\n");
    // The added key goes after the section's last entry and before its blank separator line.
    QTest::newRow("missing key added at the end of its section")
        << QByteArray("[Observations]\nB=2\n[Last]\nD=4\n")
        << QByteArray("[Observations]\r\nB=2\r\nIconicTaxa=Fungi\r\n\r\n[Last]\r\nD=4\r\n\r\n");
    QTest::newRow("missing section added at the end")
        << QByteArray("[General]\nIconicTaxa=Aves\n")
        << QByteArray(
               "[General]\r\nIconicTaxa=Aves\r\n\r\n[Observations]\r\nIconicTaxa=Fungi\r\n\r\n");
    // Only the first [Observations] is read, so only it is changed.
    QTest::newRow("first of repeated sections changed, the other kept")
        << QByteArray("[Observations]\nIconicTaxa=Aves\n[Observations]\nIconicTaxa=Insecta\n")
        << QByteArray("[Observations]\r\nIconicTaxa=Fungi\r\n\r\n"
                      "[Observations]\r\nIconicTaxa=Insecta\r\n\r\n");
}

void TIniFileTest::RewriteKeepsTheRest() {
    QFETCH(QByteArray, Before);
    QFETCH(QByteArray, After);
    const QString path = FilePath("rewrite.ini");
    // Clears the previous row's file; an empty Before then means that no file exists.
    QFile::remove(path);
    if (!Before.isEmpty())
        QVERIFY(WriteBytes(path, Before));

    TIniFile ini(path);
    ini.WriteString("Observations", "IconicTaxa", "Fungi");
    // The pending value is visible before anything is saved.
    QCOMPARE(ini.ReadString("Observations", "IconicTaxa", "<default>"), QString("Fungi"));
    ini.UpdateFile();
    QCOMPARE(ReadBytes(path), After);
    // A fresh object rereads the saved file from disk.
    QCOMPARE(TIniFile(path).ReadString("Observations", "IconicTaxa", "<default>"),
             QString("Fungi"));
}

void TIniFileTest::RewriteKeepsEncoding_data() {
    QTest::addColumn<QByteArray>("Bom");
    QTest::addColumn<int>("Encoding");

    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF") << int(QStringConverter::Utf8);
    QTest::newRow("utf-16 le bom") << QByteArray("\xFF\xFE") << int(QStringConverter::Utf16LE);
    QTest::newRow("utf-16 be bom") << QByteArray("\xFE\xFF") << int(QStringConverter::Utf16BE);
    QTest::newRow("no bom: system code page") << QByteArray() << int(QStringConverter::System);
}

void TIniFileTest::RewriteKeepsEncoding() {
    QFETCH(QByteArray, Bom);
    QFETCH(int, Encoding);
    // Prepends the row's mark to the text in the row's encoding, so input and expected output
    // share one encoding; the int column is cast back to the enum here.
    const auto encode = [&](const QString& Text) {
        QStringEncoder encoder(static_cast<QStringConverter::Encoding>(Encoding));
        return Bom + QByteArray(encoder(Text));
    };
    const QString path = FilePath("encoding.ini");
    QVERIFY(WriteBytes(path, encode("[Общие]\r\nИмя = Большая синица\r\n")));

    TIniFile ini(path);
    QCOMPARE(ini.ReadString("общие", "ИМЯ", ""), QString("Большая синица"));
    ini.WriteString("Observations", "IconicTaxa", "Aves,Fungi");
    ini.UpdateFile();

    // The rewrite keeps the mark and the encoding it read and appends the new section in them.
    QCOMPARE(ReadBytes(path),
             encode("[Общие]\r\nИмя=Большая "
                    "синица\r\n\r\n[Observations]\r\nIconicTaxa=Aves,Fungi\r\n\r\n"));
    const TIniFile reread(path);
    QCOMPARE(reread.ReadString("Общие", "Имя", ""), QString("Большая синица"));
    QCOMPARE(reread.ReadString("Observations", "IconicTaxa", ""), QString("Aves,Fungi"));
}

void TIniFileTest::RewriteKeepsWindows1251() {
    // Written by hand on a Russian Windows: "; Настройки", "[Общие]", "Имя=Ёж" in Windows-1251,
    // the ANSI code page there, and no UTF-8 where that is the code page. Either way the
    // rewrite keeps the bytes it did not change.
    const QByteArray comment("; \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8\r\n");
    const QByteArray general("[\xCE\xE1\xF9\xE8\xE5]\r\n\xC8\xEC\xFF=\xA8\xE6\r\n");
    const QString path = FilePath("1251.ini");
    QVERIFY(WriteBytes(path, comment + general + "[Observations]\r\nIconicTaxa=Aves\r\n"));

    TIniFile ini(path);
    QCOMPARE(ini.ReadString("Общие", "Имя", ""), QString("Ёж"));
    ini.WriteString("Observations", "IconicTaxa", "Fungi");
    ini.UpdateFile();
    // Only the changed value line differs; the other bytes come back unchanged, with blank
    // separator lines after the leading comment and after the section.
    QCOMPARE(ReadBytes(path),
             comment + "\r\n" + general + "\r\n[Observations]\r\nIconicTaxa=Fungi\r\n\r\n");
}

void TIniFileTest::ValueBeyondTheCodePageMakesTheFileUtf8() {
    // "[Общие]" "Имя=Ёж" in Windows-1251; the new value has a character Windows-1251 lacks, so
    // the rewrite goes to UTF-8 with its mark rather than turning it into "?".
    const QString path = FilePath("1251.ini");
    QVERIFY(WriteBytes(path, "[\xCE\xE1\xF9\xE8\xE5]\r\n\xC8\xEC\xFF=\xA8\xE6\r\n"));

    TIniFile ini(path);
    // The value holds a CJK character that the code page has no byte for.
    ini.WriteString("Observations", "UserLogin", "Ёж 鳥");
    ini.UpdateFile();
    // The whole file, the old Cyrillic lines included, becomes UTF-8 with the EF BB BF mark.
    QCOMPARE(
        ReadBytes(path),
        "\xEF\xBB\xBF" +
            QString("[Общие]\r\nИмя=Ёж\r\n\r\n[Observations]\r\nUserLogin=Ёж 鳥\r\n\r\n").toUtf8());
}

void TIniFileTest::CodePageFileNeverBeginsLikeAByteOrderMark() {
    // A Windows-1251 line "юя А" (FE FF …) after a tab, which the rewrite trims: written back
    // as it is, the file would begin like a UTF-16 byte-order mark.
    const QString path = FilePath("1251.ini");
    // The tab is trimmed on rewrite, so the first line would start with the bytes FE FF.
    QVERIFY(WriteBytes(path, "\t\xFE\xFF \xC0\r\n[Observations]\r\nIconicTaxa=Aves\r\n"));

    TIniFile ini(path);
    ini.WriteString("Observations", "IconicTaxa", "Fungi");
    ini.UpdateFile();
    const TIniFile reread(path);
    QCOMPARE(reread.ReadString("Observations", "IconicTaxa", ""), QString("Fungi"));
    // Whatever the rewrite puts at the start, a reread must not take it for a mark and must give
    // back the original first line.
    QCOMPARE(ReadTextLines(path).value(0), QString("юя А"));
}

void TIniFileTest::DamagedFileIsNotRewritten() {
    // A byte-order mark says UTF-8, but the comment is in Windows-1251: a rewrite would put
    // replacement characters in its place.
    const QString path = FilePath("damaged.ini");
    const QByteArray old("\xEF\xBB\xBF; \xCD\xE0\r\n[Observations]\r\nIconicTaxa=Aves\r\n");
    QVERIFY(WriteBytes(path, old));

    TIniFile ini(path);
    // Reading succeeds despite the undecodable comment; only the save refuses.
    QCOMPARE(ini.ReadString("Observations", "IconicTaxa", ""), QString("Aves"));
    ini.WriteString("Observations", "IconicTaxa", "Fungi");
    try {
        ini.UpdateFile();
        QFAIL("no error");
    } catch (const TError& Error) {
        QCOMPARE(Error.Message(),
                 QString("Файл %1 не перезаписан: часть его текста не удалось прочитать")
                     .arg(QDir::toNativeSeparators(path)));
    }
    // The refused save leaves the old bytes untouched.
    QCOMPARE(ReadBytes(path), old);
}

void TIniFileTest::NewFileInMissingFolder() {
    // The settings folder does not exist yet on a new machine.
    const QString path = FilePath("config/Quorvale/Quorvale.ini");
    TIniFile ini(path);
    ini.WriteString("Observations", "IconicTaxa", "Aves");
    // UpdateFile creates the missing folders on its way.
    ini.UpdateFile();
    QCOMPARE(ReadBytes(path), QByteArray("[Observations]\r\nIconicTaxa=Aves\r\n\r\n"));
}

// Each row is an entry that would not read back as written: a line break splits the line, "="
// splits the key, "]" ends the header, a leading ";" makes a comment, an empty key cannot be
// found, and the spaces around a value are trimmed on read.
void TIniFileTest::RejectsEntriesTheFileCannotHold_data() {
    QTest::addColumn<QString>("Section");
    QTest::addColumn<QString>("Key");
    QTest::addColumn<QString>("Value");

    QTest::newRow("line break in value") << "Observations"
                                         << "IconicTaxa"
                                         << "Aves\r\n[Other]";
    QTest::newRow("line break in key") << "Observations"
                                       << "Iconic\nTaxa"
                                       << "Aves";
    QTest::newRow("line break in section") << "Obser\rvations"
                                           << "IconicTaxa"
                                           << "Aves";
    QTest::newRow("= in key") << "Observations"
                              << "Iconic=Taxa"
                              << "Aves";
    QTest::newRow("] in section") << "Obser]vations"
                                  << "IconicTaxa"
                                  << "Aves";
    QTest::newRow("key read as a comment") << "Observations"
                                           << ";IconicTaxa"
                                           << "Aves";
    QTest::newRow("empty key") << "Observations"
                               << ""
                               << "Aves";
    QTest::newRow("spaces around value") << "Observations"
                                         << "IconicTaxa"
                                         << " Aves ";
}

void TIniFileTest::RejectsEntriesTheFileCannotHold() {
    QFETCH(QString, Section);
    QFETCH(QString, Key);
    QFETCH(QString, Value);
    const QString path = FilePath("reject.ini");
    // Already in the form a rewrite produces, so the compare below holds whether or not UpdateFile
    // writes.
    const QByteArray old("[Observations]\r\nIconicTaxa=Aves\r\n\r\n");
    QVERIFY(WriteBytes(path, old));

    TIniFile ini(path);
    // The rejected entry must leave nothing pending for UpdateFile.
    QVERIFY_THROWS_EXCEPTION(TError, ini.WriteString(Section, Key, Value));
    ini.UpdateFile();
    QCOMPARE(ReadBytes(path), old);
}

void TIniFileTest::WriteIntoUncreatableFolderThrows() {
    const QString parent = FilePath("plain-file");
    // A plain file where a folder is needed, so the folder for the path cannot be created.
    QVERIFY(WriteBytes(parent, "x"));
    const QString path = parent + "/Quorvale.ini";
    TIniFile ini(path);
    ini.WriteString("Observations", "IconicTaxa", "Aves");
    try {
        ini.UpdateFile();
        QFAIL("no error");
    } catch (const TError& Error) {
        const QString prefix =
            QString("Не удалось записать файл %1: ").arg(QDir::toNativeSeparators(path));
        // The fixed prefix must be followed by some reason text.
        QVERIFY2(Error.Message().startsWith(prefix) && Error.Message().size() > prefix.size(),
                 qPrintable(Error.Message()));
    }
    // The check before a save tells the same without writing.
    QVERIFY_THROWS_EXCEPTION(TError, ini.CheckCanUpdate());
    // Neither the failed save nor the check touched the file in the way.
    QCOMPARE(ReadBytes(parent), QByteArray("x"));
}

void TIniFileTest::FailedWriteLeavesOldFileWhole() {
#ifdef Q_OS_WIN
    QSKIP("Windows has no per-process file size limit to stand for a full disk");
#else
    // A folder of its own, so the listing below sees only this test's files.
    QTemporaryDir dir;
    const QString path = dir.filePath("Quorvale.ini");
    const QByteArray old("[Observations]\r\nIconicTaxa=Aves\r\n\r\n");
    QVERIFY(WriteBytes(path, old));

    TIniFile ini(path);
    // 4096 characters make the file far larger than the 1024-byte limit set below.
    ini.WriteString("Observations", "IconicTaxa", QString(4096, u'a'));
    {
        // Scoped so the old limit and the SIGXFSZ handler are back before the checks run.
        TFileSizeLimit limit(1024);
        // If setrlimit failed, the save could succeed and the test would prove nothing.
        QVERIFY(limit.Active());
        QVERIFY_THROWS_EXCEPTION(TError, ini.UpdateFile());
    }
    QCOMPARE(ReadBytes(path), old);
    // No partial file or other leftover stays beside the old one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Quorvale.ini"});
#endif
}

// Generates main() with a QCoreApplication and runs every slot.
QTEST_GUILESS_MAIN(TIniFileTest)
#include "IniFileTest.moc"
