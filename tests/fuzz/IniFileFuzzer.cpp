// The INI layer on arbitrary files. The input's first line names, separated by tabs, a
// section, a key and a value to write and a second section and key to watch; the rest is the
// file. Writing the value and rewriting the file must give the value back on a fresh read,
// and leave the watched key as it was, unless the write refused the names with TError.
#include "Errors.h"
#include "FuzzSupport.h"
#include "IniFile.h"
#include "TextFiles.h"

#include <QFile>

namespace {

const QString Missing = QStringLiteral("\x01missing");

QString Field(const QList<QByteArray>& Fields, qsizetype Index) {
    return Index < Fields.size() ? QString::fromUtf8(Fields[Index]) : QString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const QDir folder(FuzzFolder());
    const QString path = folder.filePath(QStringLiteral("Quorvale.ini"));

    const TFuzzSplit split = SplitFirstLine(Data, Size);
    const QByteArray& rest = split.Rest.Bytes();
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(rest) == rest.size());
    }
    const QList<QByteArray> fields = split.Head.Bytes().split('\t');
    const QString section = Field(fields, 0);
    const QString key = Field(fields, 1);
    const QString value = Field(fields, 2);
    const QString watchedSection = Field(fields, 3);
    const QString watchedKey = Field(fields, 4);

    TIniFile ini(path);
    const QString watchedBefore = ini.ReadString(watchedSection, watchedKey, Missing);
    try {
        ini.WriteString(section, key, value);
    } catch (const TError&) {
        return 0;
    }
    FUZZ_CHECK(ini.ReadString(section, key, Missing) == value);
    // A file with bytes that could not be decoded is never rewritten: it stays as it was.
    if (ReadTextFileLines(path).Damaged) {
        bool refused = false;
        try {
            ini.UpdateFile();
        } catch (const TError&) {
            refused = true;
        }
        FUZZ_CHECK(refused);
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::ReadOnly) && file.readAll() == rest);
        return 0;
    }
    ini.UpdateFile();

    const TIniFile reread(path);
    FUZZ_CHECK(reread.ReadString(section, key, Missing) == value);
    const bool sameKey = section.compare(watchedSection, Qt::CaseInsensitive) == 0 &&
                         key.compare(watchedKey, Qt::CaseInsensitive) == 0;
    if (!sameKey)
        FUZZ_CHECK(reread.ReadString(watchedSection, watchedKey, Missing) == watchedBefore);
    return 0;
}
