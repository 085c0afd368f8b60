#pragma once

#include "INatSpeciesCounts.h"
#include "SpeciesLists.h"

#include <QByteArray>

#include <QString>
#include <QStringList>

/// The text «Копировать список» puts on the clipboard: every row of a list but the separator
/// row (Separator, -1 for none), each followed by a line break; empty for an empty list.
QString ListClipboardText(const QStringList& Rows, int Separator = -1);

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
