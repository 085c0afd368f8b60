#pragma once

#include "SpeciesLists.h"

#include <QString>
#include <QStringList>

/// The text «Копировать список» puts on the clipboard: every row of a list but the separator
/// row (Separator, -1 for none), each followed by a line break; empty for an empty list.
QString ListClipboardText(const QStringList& Rows, int Separator = -1);

/// Adds every one of Names to Excluded by the list's own comparison (a name equal to an entry,
/// or to a name added before it, is skipped; an empty name too) and returns how many were added.
int AddExclusions(TExcludedSpecies& Excluded, const QStringList& Names);

/// The status line after an import: "Добавлено исключений: <Count>."
QString AddedExclusionsText(int Count);
