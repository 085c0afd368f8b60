// Opening the territory dialog (building its tree) and one keystroke of its name search
// (normalising every candidate and refilling the result list), with the embedded catalogue
// and with a generated catalogue of the shipped size: 202 areas in three levels and 3,623
// places in 3,879 tree items. Goals: opening under 100 ms, a keystroke under 10 ms.

#include "UFAreaSettings.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidgetItem>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray Box(double West, double South) {
    return QStringLiteral("[[[[%1,%2],[%3,%2],[%3,%4],[%1,%4],[%1,%2]]]]")
        .arg(West)
        .arg(South)
        .arg(West + 0.01)
        .arg(South + 0.01)
        .toUtf8();
}

// Names in the style of the shipped catalogue: prefixes with " — ", hyphens, guillemets, ё.
QByteArray ShippedSizeCatalogue() {
    static const char* const Words[] = {"Берёзовый",  "Тверской", "Жулебинский", "Северный",
                                        "Южный",      "Лесной",   "Кузьминки",   "Измайловский",
                                        "Сокольники", "Речной",   "Зелёный",     "Дальний"};
    QByteArray parents;
    QByteArray areas =
        "[\"Москва\"," + Box(37.5, 55.7) + "],[\"Московская область\"," + Box(36, 55) + "]";
    QStringList okrugs;
    QStringList districts;
    auto addArea = [&](const QString& Name, const QString& Parent, int Index) {
        if (!parents.isEmpty())
            parents += ',';
        parents += "\"" + Name.toUtf8() + "\":\"" + Parent.toUtf8() + "\"";
        areas += ",[\"" + Name.toUtf8() + "\"," + Box(37 + Index * 0.001, 55) + "]";
    };
    for (int i = 0; i < 12; ++i) {
        okrugs << QStringLiteral("Москва — %1 административный округ %2").arg(Words[i]).arg(i);
        addArea(okrugs.back(), "Москва", i);
    }
    for (int i = 0; i < 132; ++i) {
        districts << QStringLiteral("Москва — район %1-%2 %3")
                         .arg(Words[i % 12], Words[(i / 12) % 12])
                         .arg(i);
        addArea(districts.back(), okrugs[i % 12], 100 + i);
    }
    for (int i = 0; i < 56; ++i)
        addArea(QStringLiteral("Область — городской округ %1 %2").arg(Words[(i * 5) % 12]).arg(i),
                "Московская область", 300 + i);
    QStringList placeParents = districts;
    for (int i = 0; i < 56; ++i)
        placeParents
            << QStringLiteral("Область — городской округ %1 %2").arg(Words[(i * 5) % 12]).arg(i);

    // 3,623 places; every 14th lies in three areas and every 7th in two: 3,879 items.
    QByteArray places;
    int items = 0;
    for (int i = 0; i < 3623; ++i) {
        const QString name =
            QStringLiteral("Пруд «%1 %2» (%3)").arg(Words[i % 12], Words[(i / 12) % 12]).arg(i);
        QByteArray inAreas = "\"" + placeParents[i % placeParents.size()].toUtf8() + "\"";
        for (int extra = 1; extra <= 2; ++extra) {
            if (i % (7 * extra) == 0 && items < 3879 - 3623) {
                inAreas += ",\"" + placeParents[(i + extra) % placeParents.size()].toUtf8() + "\"";
                ++items;
            }
        }
        if (!places.isEmpty())
            places += ',';
        places += "[\"" + name.toUtf8() + "\"," + Box(37.2, 55.2) + ",[" + inAreas + "]]";
    }
    return "{\"parents\":{" + parents + "},\"areas\":[" + areas + "],\"places\":[" + places + "]}";
}

const TAdministrativeAreaList& Catalogue(int Which) {
    static const TAdministrativeAreaList Embedded = LoadAdministrativeAreas();
    static const TAdministrativeAreaList ShippedSize =
        ParseAdministrativeAreas(ShippedSizeCatalogue());
    return Which == 0 ? Embedded : ShippedSize;
}

qsizetype CountItems(const QTreeWidgetItem& Item) {
    qsizetype count = 1;
    for (int i = 0; i < Item.childCount(); ++i)
        count += CountItems(*Item.child(i));
    return count;
}

const char* CatalogueName(int Which) {
    return Which == 0 ? "embedded" : "shipped size";
}

void BM_BuildAreaTree(benchmark::State& State) {
    const TAdministrativeAreaList& areas = Catalogue(static_cast<int>(State.range(0)));
    State.SetLabel(CatalogueName(static_cast<int>(State.range(0))));
    qsizetype items = 0;
    for (auto _ : State) {
        TAreaTree tree = BuildAreaTree(areas, areas.back().get());
        benchmark::DoNotOptimize(tree.Root.get());
        State.PauseTiming();
        items = CountItems(*tree.Root);
        State.ResumeTiming();
    }
    State.counters["items"] = static_cast<double>(items);
}

// The whole opening as the user waits for it: the dialog is made, its tree built and shown,
// then closed by a zero timer.
void BM_OpenDialog(benchmark::State& State) {
    const TAdministrativeAreaList& areas = Catalogue(static_cast<int>(State.range(0)));
    State.SetLabel(CatalogueName(static_cast<int>(State.range(0))));
    for (auto _ : State) {
        TAreaSettingsForm form(nullptr);
        QTimer::singleShot(0, &form, &QDialog::reject);
        const TAdministrativeArea* selected = areas[3].get();
        benchmark::DoNotOptimize(form.EditSelection(areas, selected, nullptr));
    }
}

// One search without the window: the text and every candidate normalised, both walks.
void BM_SearchAreas(benchmark::State& State) {
    const TAdministrativeAreaList& areas = Catalogue(static_cast<int>(State.range(0)));
    State.SetLabel(CatalogueName(static_cast<int>(State.range(0))));
    const TAreaTree tree = BuildAreaTree(areas, nullptr);
    const QString texts[] = {QStringLiteral("тверской"), QStringLiteral("жул")};
    int i = 0;
    for (auto _ : State) {
        const QList<TAreaSearchMatch> matches =
            SearchAreas(tree.SearchNodes, NormalizeSearchText(texts[i++ % 2]));
        benchmark::DoNotOptimize(matches.size());
    }
}

// One keystroke in the open dialog: the change handler normalises, searches and refills the
// result list.
void BM_SearchKeystroke(benchmark::State& State) {
    const TAdministrativeAreaList& areas = Catalogue(static_cast<int>(State.range(0)));
    State.SetLabel(CatalogueName(static_cast<int>(State.range(0))));
    TAreaSettingsForm form(nullptr);
    QTimer::singleShot(0, &form, [&form, &State] {
        auto* box = form.findChild<QLineEdit*>(QStringLiteral("AreaSearch"));
        const QString texts[] = {QStringLiteral("тверской"), QStringLiteral("жул")};
        int i = 0;
        for (auto _ : State)
            box->setText(texts[i++ % 2]);
        form.reject();
    });
    const TAdministrativeArea* selected = nullptr;
    form.EditSelection(areas, selected, nullptr);
}

BENCHMARK(BM_BuildAreaTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDialog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAreas)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QApplication>(argc, argv);
}
