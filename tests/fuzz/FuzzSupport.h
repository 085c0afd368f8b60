#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

/// Bytes in a heap block of exactly their size, seen through a QByteArray that does not own
/// them: unlike a QByteArray's own buffer, with its terminating NUL, the block ends where the
/// bytes do, so AddressSanitizer reports a read even one byte past the end.
class TFuzzBytes {
public:
    TFuzzBytes(const void* Data, std::size_t Size)
        : FBlock(std::make_unique<char[]>(Size))
        , FBytes(QByteArray::fromRawData(FBlock.get(), qsizetype(Size))) {
        if (Size > 0)
            std::memcpy(FBlock.get(), Data, Size);
    }

    /// Valid while this object lives; writing to it detaches a copy with a NUL of its own.
    const QByteArray& Bytes() const { return FBytes; }

private:
    std::unique_ptr<char[]> FBlock;
    QByteArray FBytes;
};

/// Input split at its first line feed: the line before it and the bytes after it, each in a
/// block of its own. Input without one is all Rest.
struct TFuzzSplit {
    TFuzzBytes Head;
    TFuzzBytes Rest;
};
inline TFuzzSplit SplitFirstLine(const uint8_t* Data, std::size_t Size) {
    const auto* const end = static_cast<const uint8_t*>(std::memchr(Data, '\n', Size));
    if (end == nullptr)
        return {TFuzzBytes(Data, 0), TFuzzBytes(Data, Size)};
    const auto headSize = std::size_t(end - Data);
    return {TFuzzBytes(Data, headSize), TFuzzBytes(end + 1, Size - headSize - 1)};
}

/// A broken property: libFuzzer keeps the input that broke it as a crash reproducer.
[[noreturn]] inline void FuzzFailure(const char* Condition, const char* File, int Line) {
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", File, Line, Condition);
    std::abort();
}

#define FUZZ_CHECK(Condition) ((Condition) ? void() : FuzzFailure(#Condition, __FILE__, __LINE__))

/// A folder for the files of one run, removed at its end. In memory where the system has
/// /dev/shm: the layers replace files atomically and flush them to disk, which on a disk
/// would cost most of each run.
inline QString FuzzFolder() {
    static const QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                          ? QStringLiteral("/dev/shm/quorvale-fuzz-XXXXXX")
                                          : QDir::tempPath() +
                                                QStringLiteral("/quorvale-fuzz-XXXXXX"));
    FUZZ_CHECK(folder.isValid());
    return folder.path();
}
