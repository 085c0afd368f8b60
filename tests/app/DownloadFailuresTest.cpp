// The Russian advice above a failed download: a 429 names the wait the service asked for,
// whether the service's answer or the client's own refusal of a long wait carried it.
#include "DownloadFailures.h"

#include <QTest>

#include <chrono>

using std::chrono::milliseconds;

// Lets the data table carry std::chrono::milliseconds: QTest::addColumn and QFETCH accept only
// types registered with Qt's meta-type system.
Q_DECLARE_METATYPE(milliseconds)

class TDownloadFailuresTest : public QObject {
    Q_OBJECT
private slots:
    void ThrottledNamesTheWait_data();
    void ThrottledNamesTheWait();
};

void TDownloadFailuresTest::ThrottledNamesTheWait_data() {
    QTest::addColumn<bool>("Answered");
    QTest::addColumn<milliseconds>("Wait");
    QTest::addColumn<QString>("Words");
    QTest::newRow("an answer's wait") << true << milliseconds(42'000) << "42 с";
    QTest::newRow("a part of a second rounds up") << true << milliseconds(1001) << "2 с";
    // 3,600,000 ms is one hour exactly, so the wait is named in hours ("1 ч"), not as 3600
    // seconds.
    QTest::newRow("a refused long wait") << false << milliseconds(3'600'000) << "1 ч";
}

void TDownloadFailuresTest::ThrottledNamesTheWait() {
    QFETCH(bool, Answered);
    QFETCH(milliseconds, Wait);
    QFETCH(QString, Words);
    const QString retry = QStringLiteral("нажмите «Загрузить» ещё раз");
    const QString expected = QStringLiteral("iNaturalist просит подождать %1: от программы пришло "
                                            "слишком много запросов подряд. Затем %2.")
                                 .arg(Words, retry);
    // Both paths carry the same wait and must give the same advice: the service's 429 answer, or
    // the client's own Throttled error when it refused a long wait.
    if (Answered)
        QCOMPARE(DownloadFailureAdvice(THttpStatusError(429, "Too Many Requests", Wait), retry),
                 expected);
    else
        QCOMPARE(DownloadFailureAdvice(
                     TDownloadError(TDownloadFailure::Throttled, QStringLiteral("…"), Wait), retry),
                 expected);
}

// The tests need no windows, so the main only makes a core application before running the slots.
QTEST_GUILESS_MAIN(TDownloadFailuresTest)
#include "DownloadFailuresTest.moc"
