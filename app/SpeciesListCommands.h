#pragma once

#include "INatSpeciesCounts.h"
#include "SpeciesLists.h"
#include "SpeciesTableModels.h"

#include <QByteArray>

#include <QString>
#include <QStringList>

#include <functional>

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

/// The observation map link of each shown row of Model, in their order: MapAddress of the
/// species' taxon ids in Taxa, empty for a species that has none.
QStringList ShownSpeciesMapLinks(const TSpeciesTableModel& Model, const TTaxonIdIndex& Taxa,
                                 const std::function<QString(const QString& TaxonIds)>& MapAddress);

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

/// The names of Names that AddExclusions would add to Excluded (as they would be stored), in the
/// order of Names; Excluded does not change.
QStringList NewExclusions(const TExcludedSpecies& Excluded, const QStringList& Names);

/// The import's preview line: "Найдено ваших видов: <Found>, из них новых для списка
/// исключений: <New>".
QString ImportPreviewText(qsizetype Found, qsizetype New);

/// The status line after an import: "Добавлено исключений: <Count>.", then, when the service
/// gave no more than its window, " Импортированы первые <Received> видов: iNaturalist отдаёт
/// не больше.", and when names were too long, " Пропущено слишком длинных названий: <N>.".
QString AddedExclusionsText(int Count, const TUserSpecies& Species = {});

/// A file's bytes as they were, to be put back exactly.
struct TFileSnapshot {
    bool Existed = false;
    QByteArray Bytes;
};

/// The bytes of the file at Path, or a missing file. Throws TError when it exists but cannot
/// be read.
TFileSnapshot TakeFileSnapshot(const QString& Path);

/// Puts the file at Path back as Snapshot holds it, in one atomic save (a file that did not
/// exist is removed). Throws TError when that fails; the file then stays as it is.
void RestoreFileSnapshot(const QString& Path, const TFileSnapshot& Snapshot);

/// How to take back an import: the list and its file as they were before it.
struct TImportUndo {
    TExcludedSpecies Before;
    TFileSnapshot File;
};

/// Adds Names to Excluded (as AddExclusions) and saves the list to Path in one atomic save;
/// Excluded changes only once the save succeeded, and the file is not written when nothing is
/// added. Returns the number added through Added, and what UndoImport needs. Throws TError when
/// the file cannot be read beforehand or written.
TImportUndo ApplyImport(TExcludedSpecies& Excluded, const QString& Path, const QStringList& Names,
                        int& Added);

/// Puts the file at Path back byte for byte as Undo holds it, in one atomic save (a file that
/// did not exist is removed), and then Excluded as it was. Throws TError when the file cannot be
/// put back; nothing changes then.
void UndoImport(TExcludedSpecies& Excluded, const QString& Path, const TImportUndo& Undo);
