// HTTP dates in the three forms of RFC 9110, as Retry-After carries them.

#include "HttpDates.h"

#include <QTest>

// THttpDatesTest is data-driven: QtTest calls HttpDates once for each row that HttpDates_data
// adds, and QFETCH hands that row's text and expected value to it.
class THttpDatesTest : public QObject {
    Q_OBJECT

private slots:
    void HttpDates_data();
    void HttpDates();
};

namespace {

// A fixed "now" for every date: the two-digit years of the RFC 850 form depend on it.
const QDateTime Now(QDate(2026, 12, 17), QTime(15, 0, 0), Qt::UTC);

// Expected values are built in Qt::UTC, the time spec HttpDates also requires of every parsed
// result.
QDateTime Utc(int Year, int Month, int Day, int Hour, int Minute, int Second) {
    return QDateTime(QDate(Year, Month, Day), QTime(Hour, Minute, Second), Qt::UTC);
}

} // namespace

void THttpDatesTest::HttpDates_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: not a date

    // The three standard forms all share this one instant, so each of their rows must parse to an
    // identical value.
    const QDateTime sample = Utc(1994, 11, 6, 8, 49, 37);
    // The three forms, as RFC 9110 gives them.
    QTest::newRow("IMF-fixdate") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << sample;
    QTest::newRow("RFC 850") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << sample;
    QTest::newRow("asctime") << QByteArray("Sun Nov  6 08:49:37 1994") << sample;
    // asctime pads a one-digit day with a space ("Nov  6"). This row checks that a two-digit day
    // fills those two places with no space.
    QTest::newRow("asctime, two-digit day")
        << QByteArray("Wed Dec 16 23:05:09 2026") << Utc(2026, 12, 16, 23, 5, 9);
    QTest::newRow("IMF-fixdate a minute ahead")
        << QByteArray("Thu, 17 Dec 2026 15:01:00 GMT") << Utc(2026, 12, 17, 15, 1, 0);
    // Second 60 is accepted, but the result is one second earlier (23:59:59), so the date stays on
    // 31 December instead of rolling into the next year.
    QTest::newRow("leap second") << QByteArray("Wed, 31 Dec 2025 23:59:60 GMT")
                                 << Utc(2025, 12, 31, 23, 59, 59);
    // Two-digit years: at most 50 years ahead, otherwise the century before.
    QTest::newRow("RFC 850, 50 years ahead")
        << QByteArray("Friday, 17-Dec-76 00:00:00 GMT") << Utc(2076, 12, 17, 0, 0, 0);
    // With Now in 2026, "76" reads as 2076, exactly 50 years ahead. "77" would be 2077, 51 years
    // ahead, so it falls back to 1977.
    QTest::newRow("RFC 850, 51 years ahead")
        << QByteArray("Friday, 17-Dec-77 00:00:00 GMT") << Utc(1977, 12, 17, 0, 0, 0);
    // A two-digit year equal to Now's own year, ten seconds after Now, resolves to the current
    // century.
    QTest::newRow("RFC 850, this year")
        << QByteArray("Thursday, 17-Dec-26 15:00:10 GMT") << Utc(2026, 12, 17, 15, 0, 10);

    // A default-constructed QDateTime is invalid. HttpDates reads that as "no value may be
    // parsed".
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
    // Delta-seconds, the other form Retry-After takes, is not a date: the date parser must refuse
    // it.
    QTest::newRow("seconds") << QByteArray("120") << none;
    QTest::newRow("empty") << QByteArray() << none;
}

// Presence is compared first, so a row expecting nothing fails on any parsed value. Only then are
// the value and its time spec compared.
void THttpDatesTest::HttpDates() {
    QFETCH(QByteArray, text);
    QFETCH(QDateTime, expected);
    const std::optional<QDateTime> parsed = ParseHttpDate(text, Now);
    QCOMPARE(parsed.has_value(), expected.isValid());
    if (parsed) {
        QCOMPARE(*parsed, expected);
        // QDateTime equality compares instants, so the time spec needs its own check.
        QCOMPARE(parsed->timeSpec(), Qt::UTC);
    }
}

QTEST_GUILESS_MAIN(THttpDatesTest)
#include "HttpDatesTest.moc"
