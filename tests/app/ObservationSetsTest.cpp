// The filter of observations to a territory.
#include "ObservationSets.h"
#include "Observations.h"

#include <QtTest>

// Data-driven QtTest cases check that FilterObservationsToArea keeps only observations inside one
// polygon with a hole, in their input order. Filter_data builds rows of observations plus the
// taxon ids expected to survive, and Filter runs once per row, comparing TaxonIds of the filtered
// result with that list.
Q_DECLARE_METATYPE(TObservation)

namespace {} // namespace

class TObservationSetsTest : public QObject {
    Q_OBJECT
private slots:
    void Filter_data();
    void Filter();
};

void TObservationSetsTest::Filter_data() {
    QTest::addColumn<TObservationArray>("observations");
    QTest::addColumn<QList<int32_t>>("kept");

    // The territory: the square 0..10 × 0..10 with the hole 4..6 × 4..6.
    QTest::newRow("inside kept in input order")
        << TObservationArray{ObservationAt(3, 1, 1), ObservationAt(1, 9, 9), ObservationAt(2, 2, 8)}
        << QList<int32_t>{3, 1, 2};
    // Each point misses the filled region: (11,5) lies right of the square, (5,5) in the hole,
    // (5,-0.5) below it.
    QTest::newRow("outside and in the hole dropped")
        << TObservationArray{ObservationAt(1, 11, 5), ObservationAt(2, 5, 5),
                             ObservationAt(3, 5, -0.5), ObservationAt(4, 3, 3)}
        << QList<int32_t>{4};
    // Boundary rule: outer edges and corners count as inside, but hole edges count as outside.
    QTest::newRow("outer edge kept, hole edge dropped")
        << TObservationArray{ObservationAt(1, 0, 5), ObservationAt(2, 10, 10),
                             ObservationAt(3, 4, 5)}
        << QList<int32_t>{1, 2};
    QTest::newRow("no public coordinates never kept")
        << TObservationArray{ObservationAt(1, 1, 1, false), ObservationAt(2, 0, 0, false),
                             ObservationAt(3, 1, 1)}
        << QList<int32_t>{3};
    QTest::newRow("empty") << TObservationArray{} << QList<int32_t>{};
}

void TObservationSetsTest::Filter() {
    QFETCH(TObservationArray, observations);
    QFETCH(QList<int32_t>, kept);
    // One area whose polygon has an outer ring and a hole ring, each closed by repeating its first
    // point.
    const TAdministrativeAreaList areas = ParseAdministrativeAreas(
        R"({"parents":{},"areas":[["Square",[[[[0,0],[10,0],[10,10],[0,10],[0,0]],)"
        R"([[4,4],[6,4],[6,6],[4,6],[4,4]]]]]]})");
    QCOMPARE(TaxonIds(FilterObservationsToArea(observations, *areas.front())), kept);
}

QTEST_GUILESS_MAIN(TObservationSetsTest)
#include "ObservationSetsTest.moc"
