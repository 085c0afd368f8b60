#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringEncoder>
#include <QTest>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/resource.h>
#endif

/// Helpers shared by the file-layer tests.
namespace FileTestSupport {

inline QByteArray ReadBytes(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

inline bool WriteBytes(const QString& Path, const QByteArray& Bytes) {
    QFile file(Path);
    return file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size();
}

/// Text as the system code page encodes it (the encoding of a file without a byte-order mark).
inline QByteArray SystemBytes(const QString& Text) {
    QStringEncoder encoder(QStringConverter::System);
    return encoder(Text);
}

inline QByteArray Utf16Bytes(const QString& Text, QStringConverter::Encoding Encoding) {
    QStringEncoder encoder(Encoding);
    return encoder(Text);
}

#ifndef Q_OS_WIN
/// While alive, this process may not make any file larger than Bytes: a write past it fails
/// (EFBIG), also for root. This stands for a disk that fills up in the middle of a save.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Bytes) {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = Bytes;
        FActive = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

    bool Active() const { return FActive; }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
    bool FActive = false;
};
#endif

} // namespace FileTestSupport
