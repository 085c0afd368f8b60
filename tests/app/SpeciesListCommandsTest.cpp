// The lists' commands without a window: the clipboard text of a list and the merging of
// imported names into the exclusions.
#include "SpeciesListCommands.h"
#include "CollationTestSupport.h"

#include <QtTest>

using CollationTestSupport::PlatformOrder;

namespace {

const QLocale Russian(QLocale::Russian, QLocale::Russia);

} // namespace

class TSpeciesListCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void ClipboardText_data();
    void ClipboardText();
    void AddExclusions_data();
    void AddExclusions();
};

void TSpeciesListCommandsTest::ClipboardText_data() {
    QTest::addColumn<QStringList>("Rows");
    QTest::addColumn<int>("Separator");
    QTest::addColumn<QString>("Expected");
    QTest::newRow("empty list") << QStringList() << -1 << QString();
    QTest::newRow("species list") << QStringList({"Большая синица", "Anas platyrhynchos"}) << -1
                                  << "Большая синица\nAnas platyrhynchos\n";
    QTest::newRow("separator left out")
        << QStringList({"Большая синица", "--------------------", "Серая ворона"}) << 1
        << "Большая синица\nСерая ворона\n";
    // A species spelled like the separator is still a species when it is not the separator row.
    QTest::newRow("separator text elsewhere")
        << QStringList({"--------------------", "Серая ворона"}) << -1
        << "--------------------\nСерая ворона\n";
    QTest::newRow("empty and blank rows kept") << QStringList({"", " "}) << -1 << "\n \n";
}

void TSpeciesListCommandsTest::ClipboardText() {
    QFETCH(QStringList, Rows);
    QFETCH(int, Separator);
    QFETCH(QString, Expected);
    QCOMPARE(ListClipboardText(Rows, Separator), Expected);
}

void TSpeciesListCommandsTest::AddExclusions_data() {
    QTest::addColumn<QStringList>("Before");
    QTest::addColumn<QStringList>("Names");
    QTest::addColumn<int>("Added");
    QTest::addColumn<QStringList>("After");
    QTest::newRow("into nothing") << QStringList()
                                  << QStringList({"Серая ворона", "Anas platyrhynchos"}) << 2
                                  << PlatformOrder({"Серая ворона", "Anas platyrhynchos"});
    QTest::newRow("present in other letter case")
        << QStringList({"Большая синица", "anas platyrhynchos"})
        << QStringList({"БОЛЬШАЯ СИНИЦА", "Anas Platyrhynchos", "Полевой воробей"}) << 1
        << PlatformOrder({"Большая синица", "Полевой воробей", "anas platyrhynchos"});
    QTest::newRow("repeats among the names")
        << QStringList() << QStringList({"Сизый голубь", "сизый голубь", "Сизый голубь"}) << 1
        << QStringList({"Сизый голубь"});
    QTest::newRow("empty name") << QStringList({"Серая ворона"}) << QStringList({""}) << 0
                                << QStringList({"Серая ворона"});
}

void TSpeciesListCommandsTest::AddExclusions() {
    QFETCH(QStringList, Before);
    QFETCH(QStringList, Names);
    QFETCH(int, Added);
    QFETCH(QStringList, After);
    TExcludedSpecies excluded(Russian);
    for (const QString& name : Before)
        excluded.Add(name);
    QCOMPARE(::AddExclusions(excluded, Names), Added);
    QCOMPARE(excluded.Entries(), After);
}

QTEST_GUILESS_MAIN(TSpeciesListCommandsTest)
#include "SpeciesListCommandsTest.moc"
