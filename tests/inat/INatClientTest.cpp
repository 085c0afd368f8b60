// The parts of the download client that need no server: the pacing bucket and the wait a
// 429 asks for.

#include "INatClient.h"

#include <QTest>

using namespace std::chrono_literals;

// Registers std::chrono::milliseconds as a metatype so it can serve as a QtTest data column.
Q_DECLARE_METATYPE(std::chrono::milliseconds)

class TINatClientTest : public QObject {
    Q_OBJECT

private slots:
    void TokenBucketWaits_data();
    void TokenBucketWaits();
    void TokensGivenBackAfterTenCancels();
    void WaitTexts_data();
    void WaitTexts();
    void RetryAfterWaits_data();
    void RetryAfterWaits();
};

namespace {

// A fixed "now" for the dates Retry-After may hold.
const QDateTime Now(QDate(2026, 12, 17), QTime(15, 0, 0), Qt::UTC);

} // namespace

// Each row names a bucket (burst, refill interval) and calls Reserve at the given times in order,
// expecting the listed wait for each call.
void TINatClientTest::TokenBucketWaits_data() {
    QTest::addColumn<int>("burst");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<QList<double>>("times"); // when each request is wanted, ms
    QTest::addColumn<QList<qint64>>("waits"); // what each must wait, ms

    QTest::newRow("the burst goes at once")
        << 3 << 100 << QList<double>{0, 0, 0} << QList<qint64>{0, 0, 0};
    // Two tokens go at once. The third waits 100 ms for the first refill, and the fourth waits 200
    // ms because that refill is already promised to the third.
    QTest::newRow("after the burst, one per interval")
        << 2 << 100 << QList<double>{0, 0, 0, 0} << QList<qint64>{0, 0, 100, 200};
    // By 150 ms, 1.5 tokens have grown back: the third request goes at once, and the fourth waits
    // the 50 ms the half token still needs.
    QTest::newRow("tokens grow back with time")
        << 2 << 100 << QList<double>{0, 0, 150, 150} << QList<qint64>{0, 0, 0, 50};
    // Ten seconds idle refills only to the burst of 2, not 100 tokens, so the third request at 10
    // 000 ms still waits 100 ms.
    QTest::newRow("a long pause refills no more than the burst")
        << 2 << 100 << QList<double>{0, 10'000, 10'000, 10'000} << QList<qint64>{0, 0, 0, 100};
    // At 0.5 ms the single token is 2.5 ms from refilled. The wait is rounded up to whole
    // milliseconds: 3.
    QTest::newRow("a part of a millisecond rounds up")
        << 1 << 3 << QList<double>{0, 0.5} << QList<qint64>{0, 3};
    QTest::newRow("a burst below one counts as one")
        << 0 << 100 << QList<double>{0, 0} << QList<qint64>{0, 100};
    QTest::newRow("no interval, no pacing")
        << 1 << 0 << QList<double>{0, 0, 0} << QList<qint64>{0, 0, 0};
}

// Reserve takes a token at the given time in ms and returns how long the caller must wait first.
// Rows compare the millisecond counts.
void TINatClientTest::TokenBucketWaits() {
    QFETCH(int, burst);
    QFETCH(int, intervalMs);
    QFETCH(QList<double>, times);
    QFETCH(QList<qint64>, waits);
    TTokenBucket bucket(burst, std::chrono::milliseconds(intervalMs));
    QList<qint64> actual;
    for (const double time : times)
        actual.append(bucket.Reserve(time).count());
    QCOMPARE(actual, waits);
}

void TINatClientTest::TokensGivenBackAfterTenCancels() {
    // The one token is taken; ten requests reserve their turns and are cancelled while they
    // wait, each giving its token back: the next request waits for the first token alone.
    TTokenBucket bucket(1, 1000ms);
    // At 0 the only token is taken. Each later Reserve at 10 ms waits 990 ms for the refill due at
    // 1000 ms.
    QCOMPARE(bucket.Reserve(0).count(), 0);
    for (int cancelled = 0; cancelled < 10; ++cancelled) {
        QCOMPARE(bucket.Reserve(10).count(), 990);
        // GiveBack returns the token the cancelled reservation held. Without it the tenth
        // reservation would wait almost ten seconds.
        bucket.GiveBack();
    }
    // After ten give-backs the queue is as if none had reserved: 1000 − 20 = 980 ms.
    QCOMPARE(bucket.Reserve(20).count(), 980);

    // Giving back never fills the bucket beyond its burst.
    TTokenBucket full(2, 100ms);
    full.GiveBack();
    QList<qint64> waits;
    for (int request = 0; request < 3; ++request)
        waits.append(full.Reserve(0).count());
    QCOMPARE(waits, (QList<qint64>{0, 0, 100}));
}

// Under a minute the text shows seconds. Under an hour it shows minutes and seconds. From an hour
// on, seconds round up into minutes (86 525 s is 24 h 2 min 5 s, shown as "24 ч 3 мин"), and hours
// never turn into days.
void TINatClientTest::WaitTexts_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "0 с";
    QTest::newRow("seconds") << 42 << "42 с";
    QTest::newRow("a minute") << 60 << "1 мин";
    QTest::newRow("minutes and seconds") << 100 << "1 мин 40 с";
    QTest::newRow("just under an hour") << 3599 << "59 мин 59 с";
    QTest::newRow("an hour") << 3600 << "1 ч";
    QTest::newRow("a second past an hour rounds up") << 3601 << "1 ч 1 мин";
    QTest::newRow("a day") << 86400 << "24 ч";
    QTest::newRow("hours and minutes") << 86400 + 125 << "24 ч 3 мин";
}

// ThrottleWaitStatus must embed exactly the text WaitText gives for the same duration.
void TINatClientTest::WaitTexts() {
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(WaitText(std::chrono::seconds(seconds)), text);
    QCOMPARE(ThrottleWaitStatus(std::chrono::seconds(seconds)),
             QStringLiteral("iNaturalist просит подождать: %1…").arg(text));
}

void TINatClientTest::RetryAfterWaits_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<std::chrono::milliseconds>("wait");
    // The wait RetryAfterWaits is given for a missing or unreadable header, passed in as its third
    // argument.
    const std::chrono::milliseconds fallback = 10s;

    QTest::newRow("absent") << QByteArray() << fallback;
    QTest::newRow("seconds") << QByteArray("120") << std::chrono::milliseconds(120s);
    QTest::newRow("seconds with spaces around")
        << QByteArray(" 5 ") << std::chrono::milliseconds(5s);
    QTest::newRow("zero") << QByteArray("0") << std::chrono::milliseconds(0);
    // A number of seconds too large for any duration is capped at 10¹² ms, not treated as
    // unreadable.
    QTest::newRow("endless") << QByteArray("99999999999999999999")
                             << std::chrono::milliseconds(1'000'000'000'000);
    // Only non-negative whole seconds count. "-5" and "1.5" fall back to the default wait.
    QTest::newRow("negative") << QByteArray("-5") << fallback;
    QTest::newRow("fraction") << QByteArray("1.5") << fallback;
    // Now is 15:00:00 UTC, so 15:01:30 in any of the three date forms gives 90 s.
    QTest::newRow("IMF-fixdate 90 s ahead")
        << QByteArray("Thu, 17 Dec 2026 15:01:30 GMT") << std::chrono::milliseconds(90s);
    QTest::newRow("RFC 850 90 s ahead")
        << QByteArray("Thursday, 17-Dec-26 15:01:30 GMT") << std::chrono::milliseconds(90s);
    QTest::newRow("asctime 90 s ahead")
        << QByteArray("Thu Dec 17 15:01:30 2026") << std::chrono::milliseconds(90s);
    // A date before Now gives a wait of zero, never a negative one.
    QTest::newRow("a date already past")
        << QByteArray("Thu, 17 Dec 2026 14:00:00 GMT") << std::chrono::milliseconds(0);
    QTest::newRow("unreadable") << QByteArray("soon") << fallback;
}

void TINatClientTest::RetryAfterWaits() {
    QFETCH(QByteArray, header);
    QFETCH(std::chrono::milliseconds, wait);
    // Counts are compared so that QCOMPARE reports plain numbers on a mismatch.
    QCOMPARE(RetryAfterWait(header, Now, 10s).count(), wait.count());
}

QTEST_GUILESS_MAIN(TINatClientTest)
#include "INatClientTest.moc"
