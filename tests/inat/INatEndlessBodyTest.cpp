// A body that never ends, sent as fast as loopback carries it, under an address-space limit:
// the body cap must hold in what the client reads, not only in the message. The server runs in
// a thread of its own, so it writes while the client reads instead of taking turns with it.
//
// Linux only (the limit is RLIMIT_AS, the address space that /proc/self/statm counts); skipped
// under AddressSanitizer, whose shadow memory no address-space limit admits.

#include "Errors.h"
#include "FakeINatServer.h"
#include "INatClient.h"
#include "Json.h"

#include <QFile>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif
#else
constexpr bool UnderAddressSanitizer = false;
#endif

/// The fake server, living in a thread of its own for its whole life.
class TServerThread {
public:
    explicit TServerThread(const TFakeReply& Reply) {
        FThread.start();
        FContext.moveToThread(&FThread);
        QMetaObject::invokeMethod(
            &FContext,
            [this, Reply] {
                FServer = std::make_unique<TFakeINatServer>();
                FServer->ScriptFrom(1, Reply);
                FApiUrl = FServer->ApiUrl();
            },
            Qt::BlockingQueuedConnection);
    }
    ~TServerThread() {
        QMetaObject::invokeMethod(
            &FContext, [this] { FServer.reset(); }, Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
    }
    TServerThread(const TServerThread&) = delete;
    TServerThread& operator=(const TServerThread&) = delete;

    QUrl ApiUrl() const { return FApiUrl; }
    qint64 EndlessBodyBytes() {
        qint64 bytes = 0;
        QMetaObject::invokeMethod(
            &FContext, [this, &bytes] { bytes = FServer->EndlessBodyBytes(); },
            Qt::BlockingQueuedConnection);
        return bytes;
    }

private:
    QThread FThread;
    QObject FContext; // lives in FThread; destroyed after it has stopped
    std::unique_ptr<TFakeINatServer> FServer;
    QUrl FApiUrl;
};

/// The process's address space now, in bytes.
rlim_t AddressSpaceBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        qFatal("no /proc/self/statm");
    return rlim_t(statm.readAll().split(' ').value(0).toULongLong()) *
           rlim_t(sysconf(_SC_PAGESIZE));
}

/// While alive, the process cannot map more than Bytes of address space: an allocation past
/// it fails (std::bad_alloc, which ends the process where no one catches it).
class TAddressSpaceLimit {
public:
    explicit TAddressSpaceLimit(rlim_t Bytes) {
        getrlimit(RLIMIT_AS, &FOld);
        rlimit limit = FOld;
        limit.rlim_cur = Bytes;
        FActive = setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~TAddressSpaceLimit() { setrlimit(RLIMIT_AS, &FOld); }
    TAddressSpaceLimit(const TAddressSpaceLimit&) = delete;
    TAddressSpaceLimit& operator=(const TAddressSpaceLimit&) = delete;

    bool Active() const { return FActive; }

private:
    rlimit FOld{};
    bool FActive = false;
};

QString GetPageError(TINatClient& Client, const QUrl& Url) {
    try {
        Client.GetPage(Url, QStringLiteral("получено наблюдений: 0"));
    } catch (const TError& error) {
        return error.Message();
    }
    return {};
}

} // namespace

class TINatEndlessBodyTest : public QObject {
    Q_OBJECT

private slots:
    void EndlessBodyStopsAtTheCapInMemory();
};

void TINatEndlessBodyTest::EndlessBodyStopsAtTheCapInMemory() {
    if (UnderAddressSanitizer)
        QSKIP("AddressSanitizer's shadow memory admits no address-space limit");
    TServerThread server(TFakeReply::Of(TFakeReply::TKind::EndlessBody));
    TINatSettings settings = TINatSettings::Default();
    settings.ApiUrl = server.ApiUrl();
    settings.RefillInterval = 0ms;

    // A first request with a small cap brings up what every later one shares (Qt's network
    // thread and its allocator arena), so that the limit below measures the body alone.
    {
        TINatSettings small = settings;
        small.MaxBodyBytes = 1024;
        TINatClient client(small);
        QCOMPARE(GetPageError(client, server.ApiUrl()),
                 QString("Ошибка соединения с 127.0.0.1 (получено наблюдений: 0). Response body "
                         "exceeds 1024 bytes"));
    }

    // A crash guard: room for the 64 MiB cap and the rest of a load, far below what an
    // unbounded read reaches at loopback speed.
    const TAddressSpaceLimit limit(AddressSpaceBytes() + rlim_t(1024) * 1024 * 1024);
    QVERIFY(limit.Active());
    // The thread that reads is busy at times, as the window's is with painting: without a
    // bound on what Qt reads ahead, the body then piles up in Qt's buffers past any cap.
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, &busy, [] { QThread::msleep(8); });
    busy.start(10);
    TINatClient client(settings);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const qint64 sentBefore = server.EndlessBodyBytes();
        QCOMPARE(GetPageError(client, server.ApiUrl()),
                 QString("Ошибка соединения с 127.0.0.1 (получено наблюдений: 0). Response body "
                         "exceeds 67108864 bytes"));
        // The client takes the cap and a read buffer; the sockets of both ends hold up to some
        // 40 MB more, and Qt's network thread keeps to the read buffer only roughly (up to
        // 80 MB past the cap seen here with the reading thread busy). Unbounded, it reads on
        // for hundreds of megabytes.
        const qint64 sent = server.EndlessBodyBytes() - sentBefore;
        QVERIFY2(sent < settings.MaxBodyBytes + qint64(128) * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 bytes sent").arg(sent)));
    }
}

QTEST_GUILESS_MAIN(TINatEndlessBodyTest)
#include "INatEndlessBodyTest.moc"
