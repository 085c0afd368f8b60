// The species table of a big selection: 100,000 observations of 5,000 species, 1,000 of them
// excluded. What a Ctrl-click rebuilds, what a keystroke in the find field filters, what a
// header click sorts, with the tables shown in views (offscreen unless QT_QPA_PLATFORM says
// otherwise) and their layout done inside the timing.
#include "SpeciesLists.h"
#include "SpeciesSummary.h"
#include "SpeciesTableModels.h"

#include <QApplication>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QTreeView>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

namespace {

const QLocale Russian(QLocale::Russian, QLocale::Russia);
constexpr int ObservationCount = 100'000;
constexpr int SpeciesCount = 5'000;

/// A made-up word of Syllables syllables drawn from Syllable list.
QString Word(QRandomGenerator& Random, const QStringList& Syllables, int Count) {
    QString word;
    for (int i = 0; i < Count; ++i)
        word += Syllables[int(Random.bounded(int(Syllables.size())))];
    return word;
}

/// ObservationCount observations of SpeciesCount species over a week: Russian two-word names
/// (a tenth of the species only a Latin one), some spelled in other letter case, the species'
/// shares uneven as in real data.
const TObservationArray& BigSelection() {
    static const TObservationArray observations = [] {
        QRandomGenerator random(20261217);
        const QStringList russian{"ка", "ро", "ли", "на", "сви", "ёж", "мо", "ель", "пи", "ща",
                                  "го", "лу", "бь", "со", "вка", "ня", "ты", "зя",  "ре", "дя"};
        const QStringList latin{"pa", "rus", "ma",  "jor", "an", "as",  "cor", "vus", "pi",
                                "ca", "si",  "tta", "fri", "la", "lus", "ter", "ni",  "um"};
        QList<TObservation> species;
        for (int i = 0; i < SpeciesCount; ++i) {
            TObservation observation;
            observation.TaxonId = i + 1;
            QString genus = Word(random, latin, 2 + int(random.bounded(2)));
            genus[0] = genus[0].toUpper();
            observation.ScientificName =
                genus + u' ' + Word(random, latin, 2 + int(random.bounded(2)));
            if (i % 10 != 0)
                observation.PreferredCommonName =
                    Word(random, russian, 2 + int(random.bounded(3))) + u' ' +
                    Word(random, russian, 2 + int(random.bounded(3))) + u' ' + QString::number(i);
            species.append(observation);
        }
        TObservationArray result;
        result.reserve(ObservationCount);
        const QDate monday(2026, 12, 14);
        for (int i = 0; i < ObservationCount; ++i) {
            // Every species at least once, the rest skewed towards the common ones.
            const int index =
                i < SpeciesCount ? i : int(random.bounded(SpeciesCount) * random.generateDouble());
            TObservation observation = species[index];
            if (i % 50 == 0)
                observation.PreferredCommonName = observation.PreferredCommonName.toUpper();
            observation.ObservedOn = monday.addDays(random.bounded(7));
            result.append(observation);
        }
        return result;
    }();
    return observations;
}

/// 1,000 exclusions: every tenth species of the selection and 500 names absent from it.
TExcludedSpecies BigExclusions(const TSpeciesSummary& Summary) {
    TExcludedSpecies excluded(Russian);
    const QStringList names = Summary.Names();
    for (qsizetype i = 0; i < names.size() && i < 5000; i += 10)
        excluded.Add(names[i]);
    for (int i = 0; i < 500; ++i)
        excluded.Add(QStringLiteral("Вид вне выборки %1").arg(i));
    return excluded;
}

/// The two tables as the window shows them.
struct TTables {
    TTables()
        : Species(SpeciesCollator(Russian)) {
        SpeciesView.setModel(&Species);
        SpeciesView.setRootIsDecorated(false);
        SpeciesView.setUniformRowHeights(true);
        SpeciesView.header()->setSectionResizeMode(0, QHeaderView::Stretch);
        SpeciesView.header()->setStretchLastSection(false);
        ExcludedView.setModel(&Excluded);
        ExcludedView.setRootIsDecorated(false);
        ExcludedView.setUniformRowHeights(true);
        SpeciesView.resize(480, 400);
        ExcludedView.resize(364, 400);
        SpeciesView.show();
        ExcludedView.show();
    }
    /// Lets the views lay out what changed, as the event loop does before the next paint.
    void Settle() {
        SpeciesView.doItemsLayout();
        ExcludedView.doItemsLayout();
        QCoreApplication::processEvents();
    }

    TSpeciesTableModel Species;
    TExcludedSpeciesModel Excluded;
    QTreeView SpeciesView;
    QTreeView ExcludedView;
};

/// Counting the selection by species: what a load or a territory change does once.
void BM_SummarizeSelection(benchmark::State& State) {
    const TObservationArray& observations = BigSelection();
    const QCollator collator = SpeciesCollator(Russian);
    qsizetype groups = 0;
    for (auto _ : State) {
        const TSpeciesSummary summary(observations, collator);
        groups = summary.Groups().size();
        benchmark::DoNotOptimize(groups);
    }
    State.counters["species"] = double(groups);
}
BENCHMARK(BM_SummarizeSelection)->Unit(benchmark::kMillisecond);

/// A Ctrl-click: one species in or out of the exclusions, both tables rebuilt and laid out,
/// the species table sorted by count.
void BM_RebuildAfterCtrlClick(benchmark::State& State) {
    const TSpeciesSummary summary(BigSelection(), SpeciesCollator(Russian));
    TExcludedSpecies excluded = BigExclusions(summary);
    TTables tables;
    tables.Species.sort(TSpeciesTableModel::CountColumn, Qt::DescendingOrder);
    const QString toggled = summary.Names()[2501];
    bool add = true;
    for (auto _ : State) {
        if (add)
            excluded.Add(toggled);
        else
            excluded.Remove(toggled);
        add = !add;
        tables.Excluded.SetRows(BuildExcludedRows(summary, excluded));
        tables.Species.SetRows(BuildSpeciesTableRows(summary, excluded));
        tables.Settle();
    }
    State.counters["rows"] = double(tables.Species.TotalRowCount());
}
BENCHMARK(BM_RebuildAfterCtrlClick)->Unit(benchmark::kMillisecond);

/// A keystroke in the find field: "бо" and "бол" in turn over the rows of the selection.
void BM_FilterKeystroke(benchmark::State& State) {
    const TSpeciesSummary summary(BigSelection(), SpeciesCollator(Russian));
    TTables tables;
    tables.Species.SetRows(BuildSpeciesTableRows(summary, TExcludedSpecies(Russian)));
    tables.Species.sort(TSpeciesTableModel::CountColumn, Qt::DescendingOrder);
    bool longer = false;
    for (auto _ : State) {
        tables.Species.SetFilter(longer ? QStringLiteral("рол") : QStringLiteral("ро"));
        longer = !longer;
        tables.Settle();
    }
    State.counters["shown"] = double(tables.Species.rowCount());
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

const char* const ColumnLabels[] = {"name", "scientific name", "count", "last", "new"};

/// A header click: the rows sorted by range(0)'s column, in turn from either end.
void BM_SortColumn(benchmark::State& State) {
    TSpeciesSummary summary(BigSelection(), SpeciesCollator(Russian));
    QStringList seen = summary.Names();
    seen.resize(seen.size() * 9 / 10);
    summary.MarkNew(seen);
    TTables tables;
    tables.Species.SetRows(BuildSpeciesTableRows(summary, TExcludedSpecies(Russian)));
    const int column = int(State.range(0));
    bool descending = false;
    for (auto _ : State) {
        tables.Species.sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        descending = !descending;
        tables.Settle();
    }
    State.SetLabel(ColumnLabels[column]);
}
BENCHMARK(BM_SortColumn)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QApplication>(argc, argv);
}
