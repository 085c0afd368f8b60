/*
 * Builds the Russian texts the main window shows about its lists: the selection line with date,
 * groups and territory, the stale line, and why a list is empty. IconicTaxaText maps the
 * comma-separated setting to captions through TIconicTaxaForm's parallel tables of names and
 * captions. GroupsWord picks the Russian plural form when the groups are counted.
 */
#include "ShownSelection.h"

#include "UFIconicTaxa.h"

#include <QStringList>

namespace {

const QString DateFormat = QStringLiteral("dd.MM.yyyy");

/// «группа», «группы» or «групп», as Russian counts Count of them.
QString GroupsWord(qsizetype Count) {
    // Russian forms follow the last two digits. 11 to 14 always take «групп»; otherwise a last
    // digit of 1 takes «группа», 2 to 4 take «группы», and the rest «групп». Examples: 21 gives
    // «группа», 12 gives «групп», 24 gives «группы».
    const qsizetype lastTwo = Count % 100;
    const qsizetype last = Count % 10;
    if (lastTwo >= 11 && lastTwo <= 14)
        return QStringLiteral("групп");
    if (last == 1)
        return QStringLiteral("группа");
    if (last >= 2 && last <= 4)
        return QStringLiteral("группы");
    return QStringLiteral("групп");
}

} // namespace

QString IconicTaxaText(const QString& IconicTaxa) {
    const auto& names = TIconicTaxaForm::IconicTaxonNames;
    QStringList captions;
    // The outer loop follows the setting's order, so the captions come in that order. A name
    // matching no row adds nothing, and a name given twice in the setting adds its caption twice.
    for (const QString& name : IconicTaxa.split(QLatin1Char(','))) {
        for (std::size_t row = 0; row < names.size(); ++row)
            if (name == QLatin1String(names[row]))
                captions.append(QString::fromUtf8(TIconicTaxaForm::IconicTaxonCaptions[row]));
    }
    // Only known names are counted, so a setting with five known groups and one unknown name gives
    // «5 групп».
    if (captions.size() > 3)
        return QStringLiteral("%1 %2").arg(captions.size()).arg(GroupsWord(captions.size()));
    return captions.join(QStringLiteral(", "));
}

QString ShownSelectionText(const QDate& StartDate, const QString& IconicTaxa,
                           const QString& Territory) {
    return QStringLiteral("С %1 · %2 · %3")
        .arg(StartDate.toString(DateFormat), IconicTaxaText(IconicTaxa), Territory);
}

QString StaleSelectionText(const QDate& LoadedStartDate) {
    return QStringLiteral("Показаны наблюдения с %1 — нажмите «Загрузить», чтобы обновить")
        .arg(LoadedStartDate.toString(DateFormat));
}

QString EmptySpeciesListText(bool HasLoadedObservations, int64_t ObservationCount,
                             int64_t SpeciesCount) {
    // The checks run in order: nothing loaded yet, then a load without observations, then species
    // left but hidden by the find field, and last every species excluded.
    if (!HasLoadedObservations)
        return QStringLiteral("Выберите дату и нажмите «Загрузить».");
    if (ObservationCount == 0)
        return QStringLiteral("Наблюдений нет: попробуйте более раннюю дату или другую территорию");
    if (SpeciesCount > 0)
        return QStringLiteral("Ни один вид не подходит под поиск: Esc в поле поиска покажет все");
    return QStringLiteral("Все виды выборки исключены: Ctrl + клик или Delete в списке "
                          "исключённых вернёт вид");
}

QString EmptyExcludedSpeciesListText() {
    return QStringLiteral("Исключённых видов нет: Ctrl + клик или Delete на виде слева "
                          "исключит его");
}
