#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

/// The fuzzer's input as a byte array of its own: the code under test takes QByteArray, and
/// some of it parses in place.
inline QByteArray FuzzBytes(const uint8_t* Data, size_t Size) {
    return QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size));
}

/// Splits Input at its first line feed: the line before it and the bytes after it. Input
/// without one is all Rest.
struct TFuzzSplit {
    QByteArray Head;
    QByteArray Rest;
};
inline TFuzzSplit SplitFirstLine(const QByteArray& Input) {
    const qsizetype end = Input.indexOf('\n');
    if (end < 0)
        return {QByteArray(), Input};
    return {Input.left(end), Input.mid(end + 1)};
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
