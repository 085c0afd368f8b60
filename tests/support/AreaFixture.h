#pragma once

// A small catalogue in the form of the shipped one: two roots, okrugs, districts with
// hyphenated names, a regional unit, and places that show every search rule (a name with
// guillemets, ё and е, a place in two districts, names sharing a word start).

#include "AdministrativeAreas.h"

#include <QByteArray>
#include <QString>
#include <QTreeWidgetItem>

inline const QByteArray AreaFixtureJson = R"json({
"parents": {
  "Москва — Центральный административный округ": "Москва",
  "Москва — Юго-Восточный административный округ": "Москва",
  "Москва — Тверской район": "Москва — Центральный административный округ",
  "Москва — район Якиманка": "Москва — Центральный административный округ",
  "Москва — район Выхино-Жулебино": "Москва — Юго-Восточный административный округ",
  "Область — городской округ Химки": "Московская область"
},
"areas": [
  ["Москва", [[[[37.3,55.5],[37.9,55.5],[37.9,55.9],[37.3,55.9],[37.3,55.5]]]]],
  ["Московская область", [[[[35.1,54.2],[40.2,54.2],[40.2,56.9],[35.1,56.9],[35.1,54.2]],
                           [[37.3,55.5],[37.3,55.9],[37.9,55.9],[37.9,55.5],[37.3,55.5]]]]],
  ["Москва — Центральный административный округ", [[[[37.55,55.72],[37.7,55.72],[37.7,55.79],[37.55,55.79],[37.55,55.72]]]]],
  ["Москва — Юго-Восточный административный округ", [[[[37.7,55.65],[37.9,55.65],[37.9,55.75],[37.7,55.75],[37.7,55.65]]]]],
  ["Москва — Тверской район", [[[[37.58,55.75],[37.63,55.75],[37.63,55.79],[37.58,55.79],[37.58,55.75]]]]],
  ["Москва — район Якиманка", [[[[37.6,55.72],[37.64,55.72],[37.64,55.75],[37.6,55.75],[37.6,55.72]]]]],
  ["Москва — район Выхино-Жулебино", [[[[37.78,55.68],[37.85,55.68],[37.85,55.72],[37.78,55.72],[37.78,55.68]]]]],
  ["Область — городской округ Химки", [[[[37.3,55.9],[37.5,55.9],[37.5,56.05],[37.3,56.05],[37.3,55.9]]]]]
],
"places": [
  ["Жулебинские отстойники", [[[[37.8,55.69],[37.81,55.69],[37.81,55.7],[37.8,55.69]]]], ["Москва — район Выхино-Жулебино"]],
  ["Парк «Жулебино»", [[[[37.82,55.69],[37.83,55.69],[37.83,55.7],[37.82,55.69]]]], ["Москва — район Выхино-Жулебино"]],
  ["Парк Горького", [[[[37.6,55.73],[37.61,55.73],[37.61,55.75],[37.6,55.73]]]], ["Москва — район Якиманка", "Москва — Тверской район"]],
  ["Ёлочный пруд", [[[[37.59,55.76],[37.6,55.76],[37.6,55.77],[37.59,55.76]]]], ["Москва — Тверской район"]],
  ["Елисеевский сквер", [[[[37.6,55.76],[37.61,55.76],[37.61,55.77],[37.6,55.76]]]], ["Москва — Тверской район"]],
  ["Сад «Эрмитаж»", [[[[37.608,55.77],[37.612,55.77],[37.612,55.772],[37.608,55.77]]]], ["Москва — Тверской район"]],
  ["Берёзовая роща", [[[[37.4,55.95],[37.41,55.95],[37.41,55.96],[37.4,55.95]]]], ["Область — городской округ Химки"]]
]
})json";

/// The fixture's object called Name (the first, in list order); nullptr when there is none.
inline const TAdministrativeArea* FindArea(const TAdministrativeAreaList& Areas,
                                           const QString& Name) {
    for (const auto& area : Areas)
        if (area->Name() == Name)
            return area.get();
    return nullptr;
}

/// The item's path of tree texts from the top item down, joined by "/".
inline QString ItemPath(const QTreeWidgetItem* Item) {
    QString path;
    for (; Item; Item = Item->parent())
        path = path.isEmpty() ? Item->text(0) : Item->text(0) + QLatin1Char('/') + path;
    return path;
}

/// The item reached from Top by following the texts of Path ("a/b/c", Top's text first);
/// nullptr when a step is missing.
inline QTreeWidgetItem* ItemAtPath(QTreeWidgetItem* Top, const QString& Path) {
    const QStringList steps = Path.split(QLatin1Char('/'));
    if (!Top || steps.value(0) != Top->text(0))
        return nullptr;
    QTreeWidgetItem* item = Top;
    for (qsizetype i = 1; i < steps.size() && item; ++i) {
        QTreeWidgetItem* next = nullptr;
        for (int child = 0; child < item->childCount() && !next; ++child)
            if (item->child(child)->text(0) == steps[i])
                next = item->child(child);
        item = next;
    }
    return item;
}
