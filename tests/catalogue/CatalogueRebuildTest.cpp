/*
 * Rebuilds the catalogue document from the shared geodata folder by reading the sources, building
 * the catalogue and writing it out, then compares the result with the committed resource byte for
 * byte. The test is skipped, not failed, when the geodata folder is absent. On a difference, the
 * failure message gives both sizes and the offset of the first unequal byte.
 */
#include "CatalogueBuilder.h"
#include "CatalogueWriter.h"
#include "GeodataSources.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TCatalogueRebuildTest : public QObject {
    Q_OBJECT

private slots:
    // The committed document must be reproducible: rebuilding it from the geodata folder
    // gives the same bytes.
    void CommittedDocumentIsRebuiltByteForByte() {
        const QString sources = QStringLiteral(QUORVALE_SHARED_DIR "/geodata");
        if (!QDir(sources).exists())
            QSKIP("the geodata folder is not present");
        // The builder fills the report, and nothing here reads it.
        TBuildReport report;
        const std::string rebuilt =
            WriteCatalogue(BuildCatalogue(ReadGeodataSources(sources), report));

        QFile committed(
            QStringLiteral(QUORVALE_REPOSITORY_DIR "/resources/AdministrativeAreas.json"));
        QVERIFY(committed.open(QIODevice::ReadOnly));
        const QByteArray expected = committed.readAll();
        // The scan stops at the first unequal byte or at the shorter length. For example, a
        // 100-byte committed file whose bytes all match the first 100 of a 102-byte rebuild leaves
        // firstDifference at 100.
        qsizetype firstDifference = 0;
        const qsizetype common = std::min<qsizetype>(expected.size(), qsizetype(rebuilt.size()));
        while (firstDifference < common &&
               expected[firstDifference] == rebuilt[std::size_t(firstDifference)])
            ++firstDifference;
        // Both sizes are compared as well as the scanned bytes. If one document is a prefix of the
        // other, the scan ends without finding a mismatch, and only the size check catches it.
        if (firstDifference != expected.size() || expected.size() != qsizetype(rebuilt.size()))
            QFAIL(qPrintable(QStringLiteral("the rebuilt document (%1 bytes) differs from the "
                                            "committed one (%2 bytes) at byte %3; run the "
                                            "quorvale_catalogue_update target")
                                 .arg(rebuilt.size())
                                 .arg(expected.size())
                                 .arg(firstDifference)));
    }
};

QTEST_GUILESS_MAIN(TCatalogueRebuildTest)
#include "CatalogueRebuildTest.moc"
