// The parts of the download client that need no server: the pacing bucket, HTTP dates and
// the wait a 429 asks for.

#include "INatClient.h"

#include <QTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::chrono::milliseconds)

class TINatClientTest : public QObject {
    Q_OBJECT

private slots:
    void TokenBucketWaits_data();
    void TokenBucketWaits();
    void HttpDates_data();
    void HttpDates();
    void RetryAfterWaits_data();
    void RetryAfterWaits();
};

namespace {

// A fixed "now" for every date: the two-digit years of the RFC 850 form depend on it.
const QDateTime Now(QDate(2026, 12, 17), QTime(15, 0, 0), Qt::UTC);

QDateTime Utc(int Year, int Month, int Day, int Hour, int Minute, int Second) {
    return QDateTime(QDate(Year, Month, Day), QTime(Hour, Minute, Second), Qt::UTC);
}

} // namespace

void TINatClientTest::TokenBucketWaits_data() {
    QTest::addColumn<int>("burst");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<QList<double>>("times"); // when each request is wanted, ms
    QTest::addColumn<QList<qint64>>("waits"); // what each must wait, ms

    QTest::newRow("the burst goes at once")
        << 3 << 100 << QList<double>{0, 0, 0} << QList<qint64>{0, 0, 0};
    QTest::newRow("after the burst, one per interval")
        << 2 << 100 << QList<double>{0, 0, 0, 0} << QList<qint64>{0, 0, 100, 200};
    QTest::newRow("tokens grow back with time")
        << 2 << 100 << QList<double>{0, 0, 150, 150} << QList<qint64>{0, 0, 0, 50};
    QTest::newRow("a long pause refills no more than the burst")
        << 2 << 100 << QList<double>{0, 10'000, 10'000, 10'000} << QList<qint64>{0, 0, 0, 100};
    QTest::newRow("a part of a millisecond rounds up")
        << 1 << 3 << QList<double>{0, 0.5} << QList<qint64>{0, 3};
    QTest::newRow("a burst below one counts as one")
        << 0 << 100 << QList<double>{0, 0} << QList<qint64>{0, 100};
    QTest::newRow("no interval, no pacing")
        << 1 << 0 << QList<double>{0, 0, 0} << QList<qint64>{0, 0, 0};
}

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

void TINatClientTest::HttpDates_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: not a date

    const QDateTime sample = Utc(1994, 11, 6, 8, 49, 37);
    // The three forms, as RFC 9110 gives them.
    QTest::newRow("IMF-fixdate") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << sample;
    QTest::newRow("RFC 850") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << sample;
    QTest::newRow("asctime") << QByteArray("Sun Nov  6 08:49:37 1994") << sample;
    QTest::newRow("asctime, two-digit day")
        << QByteArray("Wed Dec 16 23:05:09 2026") << Utc(2026, 12, 16, 23, 5, 9);
    QTest::newRow("IMF-fixdate a minute ahead")
        << QByteArray("Thu, 17 Dec 2026 15:01:00 GMT") << Utc(2026, 12, 17, 15, 1, 0);
    QTest::newRow("leap second") << QByteArray("Wed, 31 Dec 2025 23:59:60 GMT")
                                 << Utc(2025, 12, 31, 23, 59, 59);
    // Two-digit years: at most 50 years ahead, otherwise the century before.
    QTest::newRow("RFC 850, 50 years ahead")
        << QByteArray("Friday, 17-Dec-76 00:00:00 GMT") << Utc(2076, 12, 17, 0, 0, 0);
    QTest::newRow("RFC 850, 51 years ahead")
        << QByteArray("Friday, 17-Dec-77 00:00:00 GMT") << Utc(1977, 12, 17, 0, 0, 0);
    QTest::newRow("RFC 850, this year")
        << QByteArray("Thursday, 17-Dec-26 15:00:10 GMT") << Utc(2026, 12, 17, 15, 0, 10);

    const QDateTime none;
    QTest::newRow("not GMT") << QByteArray("Sun, 06 Nov 1994 08:49:37 UTC") << none;
    QTest::newRow("no such day") << QByteArray("Mon, 31 Feb 1994 08:49:37 GMT") << none;
    QTest::newRow("one-digit day in IMF") << QByteArray("Sun, 6 Nov 1994 08:49:37 GMT") << none;
    QTest::newRow("month in lower case") << QByteArray("Sun, 06 nov 1994 08:49:37 GMT") << none;
    QTest::newRow("two-digit year in IMF") << QByteArray("Sun, 06 Nov 94 08:49:37 GMT") << none;
    QTest::newRow("one-digit hour") << QByteArray("Sun, 06 Nov 1994 8:49:37 GMT") << none;
    QTest::newRow("hour 24") << QByteArray("Sun, 06 Nov 1994 24:00:00 GMT") << none;
    QTest::newRow("long day name in IMF") << QByteArray("Sunday, 06 Nov 1994 08:49:37 GMT") << none;
    QTest::newRow("four-digit year in RFC 850")
        << QByteArray("Sunday, 06-Nov-1994 08:49:37 GMT") << none;
    QTest::newRow("asctime without year") << QByteArray("Sun Nov  6 08:49:37") << none;
    QTest::newRow("seconds") << QByteArray("120") << none;
    QTest::newRow("empty") << QByteArray() << none;
}

void TINatClientTest::HttpDates() {
    QFETCH(QByteArray, text);
    QFETCH(QDateTime, expected);
    const std::optional<QDateTime> parsed = ParseHttpDate(text, Now);
    QCOMPARE(parsed.has_value(), expected.isValid());
    if (parsed) {
        QCOMPARE(*parsed, expected);
        QCOMPARE(parsed->timeSpec(), Qt::UTC);
    }
}

void TINatClientTest::RetryAfterWaits_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<std::chrono::milliseconds>("wait");
    const std::chrono::milliseconds fallback = 10s;

    QTest::newRow("absent") << QByteArray() << fallback;
    QTest::newRow("seconds") << QByteArray("120") << std::chrono::milliseconds(120s);
    QTest::newRow("seconds with spaces around")
        << QByteArray(" 5 ") << std::chrono::milliseconds(5s);
    QTest::newRow("zero") << QByteArray("0") << std::chrono::milliseconds(0);
    QTest::newRow("endless") << QByteArray("99999999999999999999")
                             << std::chrono::milliseconds(1'000'000'000'000);
    QTest::newRow("negative") << QByteArray("-5") << fallback;
    QTest::newRow("fraction") << QByteArray("1.5") << fallback;
    QTest::newRow("IMF-fixdate 90 s ahead")
        << QByteArray("Thu, 17 Dec 2026 15:01:30 GMT") << std::chrono::milliseconds(90s);
    QTest::newRow("RFC 850 90 s ahead")
        << QByteArray("Thursday, 17-Dec-26 15:01:30 GMT") << std::chrono::milliseconds(90s);
    QTest::newRow("asctime 90 s ahead")
        << QByteArray("Thu Dec 17 15:01:30 2026") << std::chrono::milliseconds(90s);
    QTest::newRow("a date already past")
        << QByteArray("Thu, 17 Dec 2026 14:00:00 GMT") << std::chrono::milliseconds(0);
    QTest::newRow("unreadable") << QByteArray("soon") << fallback;
}

void TINatClientTest::RetryAfterWaits() {
    QFETCH(QByteArray, header);
    QFETCH(std::chrono::milliseconds, wait);
    QCOMPARE(RetryAfterWait(header, Now, 10s).count(), wait.count());
}

QTEST_GUILESS_MAIN(TINatClientTest)
#include "INatClientTest.moc"
