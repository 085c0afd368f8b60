// The text-file layer on arbitrary files: the lines read, written back in the encoding they
// were read in, must read back the same, in the same encoding; and as UTF-8 with a byte-order
// mark (the exclusions file's form) they must read back the same too. A file with bytes that
// could not be decoded is never written back, so only its reading is checked.
#include "FuzzSupport.h"
#include "TextFiles.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const QDir folder(FuzzFolder());
    const QString path = folder.filePath(QStringLiteral("read.txt"));
    const QString copyPath = folder.filePath(QStringLiteral("written.txt"));

    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(TFuzzBytes(Data, Size).Bytes()) == qint64(Size));
    }
    const TTextFileLines read = ReadTextFileLines(path);
    FUZZ_CHECK(ReadTextLines(path) == read.Lines);
    if (read.Damaged)
        return 0;

    WriteTextLines(copyPath, read.Lines, read.Encoding);
    const TTextFileLines copy = ReadTextFileLines(copyPath);
    FUZZ_CHECK(copy.Encoding == read.Encoding);
    FUZZ_CHECK(copy.Lines == read.Lines);

    WriteUtf8BomLines(copyPath, read.Lines);
    const TTextFileLines utf8 = ReadTextFileLines(copyPath);
    FUZZ_CHECK(utf8.Encoding == TTextEncoding::Utf8Bom);
    FUZZ_CHECK(utf8.Lines == read.Lines);
    return 0;
}
