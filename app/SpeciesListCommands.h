#pragma once

#include "SpeciesLists.h"
#include "SpeciesTableModels.h"

#include <QString>
#include <QStringList>

/// The text «Копировать список» puts on the clipboard: every row of a list but the separator
/// row (Separator, -1 for none), each followed by a line break; empty for an empty list.
QString ListClipboardText(const QStringList& Rows, int Separator = -1);

/// The cells of a table as it is shown: a header row and the rows, each with the cells of the
/// given columns in the given order.
struct TTableCells {
    QStringList Header;
    QList<QStringList> Rows;
};

/// The shown rows of Model, sorted and filtered as shown, with the cells of Columns (the
/// model's columns in the order the view shows them).
TTableCells ShownTableCells(const TSpeciesTableModel& Model, const QList<int>& Columns);

/// The names of the shown rows of Model, in their order.
QStringList ShownSpeciesNames(const TSpeciesTableModel& Model);

/// The text «Копировать таблицу» puts on the clipboard: the header row, then every row, the
/// cells separated by tabs, each row followed by a line break. A tab or line break inside a
/// cell becomes a space.
QString TableClipboardText(const TTableCells& Cells);

/// One record of a CSV file (RFC 4180): the fields separated by commas, a field that holds a
/// comma, a quote or a line break enclosed in quotes with its quotes doubled.
QString CsvRecord(const QStringList& Fields);

/// The records of the file «Сохранить как CSV…» writes: the header and the rows of Cells, each
/// with Links' entry (the species' iNaturalist link, one per row) as a last column «Ссылка».
QStringList CsvRecords(const TTableCells& Cells, const QStringList& Links);

/// Adds every one of Names to Excluded by the list's own comparison (a name equal to an entry,
/// or to a name added before it, is skipped; an empty name too) and returns how many were added.
int AddExclusions(TExcludedSpecies& Excluded, const QStringList& Names);

/// The status line after an import: "Добавлено исключений: <Count>."
QString AddedExclusionsText(int Count);
