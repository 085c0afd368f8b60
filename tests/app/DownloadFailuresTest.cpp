// The Russian words for how long iNaturalist asks the user to wait.
#include "DownloadFailures.h"

#include <QTest>

#include <chrono>

using std::chrono::milliseconds;

Q_DECLARE_METATYPE(milliseconds)

class TDownloadFailuresTest : public QObject {
    Q_OBJECT
private slots:
    void WaitTexts_data();
    void WaitTexts();
};

void TDownloadFailuresTest::WaitTexts_data() {
    QTest::addColumn<milliseconds>("Wait");
    QTest::addColumn<QString>("Text");
    QTest::newRow("none is a second") << milliseconds(0) << "1 секунду";
    QTest::newRow("a part of a second rounds up") << milliseconds(1001) << "2 секунды";
    QTest::newRow("5") << milliseconds(5000) << "5 секунд";
    QTest::newRow("11 to 14 take the many form") << milliseconds(11'000) << "11 секунд";
    QTest::newRow("21") << milliseconds(21'000) << "21 секунду";
    QTest::newRow("22") << milliseconds(22'000) << "22 секунды";
    QTest::newRow("59") << milliseconds(59'000) << "59 секунд";
    QTest::newRow("a minute") << milliseconds(60'000) << "1 минуту";
    QTest::newRow("a minute and a second") << milliseconds(61'000) << "2 минуты";
    QTest::newRow("25 minutes") << milliseconds(25 * 60'000) << "25 минут";
    QTest::newRow("an hour") << milliseconds(3'600'000) << "1 час";
    QTest::newRow("an hour and a second") << milliseconds(3'601'000) << "2 часа";
    QTest::newRow("112 hours") << milliseconds(112LL * 3'600'000) << "112 часов";
}

void TDownloadFailuresTest::WaitTexts() {
    QFETCH(milliseconds, Wait);
    QFETCH(QString, Text);
    QCOMPARE(WaitText(Wait), Text);
}

QTEST_GUILESS_MAIN(TDownloadFailuresTest)
#include "DownloadFailuresTest.moc"
