/*
 * Implements the species-list commands: copying rows or the shown table to the clipboard,
 * exporting CSV records with map links, adding names to the exclusions, and importing with undo.
 * The table commands read the model row by row, in its order and in the given columns. The import
 * works on a copy of the exclusions and saves it before replacing the live list. It keeps the
 * earlier list and the file's raw bytes in a TImportUndo, so that UndoImport can put both back.
 */
#include "SpeciesListCommands.h"

#include "Errors.h"
#include "TextFiles.h"

#include <QDir>
#include <QFile>

#include <utility>

// Separator is the index of a row to skip; a value outside the rows, such as -1, skips nothing.
// Every kept row ends with a newline: rows "a" and "b" with Separator 1 give "a\n".
QString ListClipboardText(const QStringList& Rows, int Separator) {
    QString text;
    for (qsizetype i = 0; i < Rows.size(); ++i) {
        if (i != Separator)
            text += Rows[i] + u'\n';
    }
    return text;
}

TTableCells ShownTableCells(const TSpeciesTableModel& Model, const QList<int>& Columns) {
    TTableCells cells;
    for (const int column : Columns)
        cells.Header.append(TSpeciesTableModel::ColumnTitle(column));
    // Rows are read in the model's order, and Columns fixes both which columns appear and their
    // order, header included.
    const int rows = Model.rowCount();
    cells.Rows.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        QStringList cellsOfRow;
        cellsOfRow.reserve(Columns.size());
        for (const int column : Columns)
            cellsOfRow.append(Model.CellText(row, column));
        cells.Rows.append(cellsOfRow);
    }
    return cells;
}

QStringList ShownSpeciesNames(const TSpeciesTableModel& Model) {
    QStringList names;
    const int rows = Model.rowCount();
    names.reserve(rows);
    for (int row = 0; row < rows; ++row)
        names.append(Model.Species(row).Name);
    return names;
}

QStringList
ShownSpeciesMapLinks(const TSpeciesTableModel& Model, const TTaxonIdIndex& Taxa,
                     const std::function<QString(const QString& TaxonIds)>& MapAddress) {
    QStringList links;
    const int rows = Model.rowCount();
    links.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        // A species whose name gives no taxon ids still gets an entry, an empty string, so the
        // links stay aligned with the rows by index.
        const QString ids = Taxa.TaxonIds(Model.Species(row).Name, TSpeciesListKind::Species);
        links.append(ids.isEmpty() ? QString() : MapAddress(ids));
    }
    return links;
}

namespace {

QString TabSeparatedLine(const QStringList& Cells) {
    QStringList cells = Cells;
    for (QString& cell : cells) {
        // Tabs and line breaks inside a cell become spaces, since in tab-separated text they would
        // split the cell or the row.
        for (QChar& character : cell)
            if (character == u'\t' || character == u'\n' || character == u'\r')
                character = u' ';
    }
    return cells.join(u'\t') + u'\n';
}

QString CsvField(const QString& Field) {
    // A field is quoted only when it holds a comma, a quote or a line break, and inner quotes are
    // doubled: a"b becomes "a""b".
    if (!Field.contains(u',') && !Field.contains(u'"') && !Field.contains(u'\n') &&
        !Field.contains(u'\r'))
        return Field;
    QString quoted = Field;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

QString TableClipboardText(const TTableCells& Cells) {
    QString text = TabSeparatedLine(Cells.Header);
    for (const QStringList& row : Cells.Rows)
        text += TabSeparatedLine(row);
    return text;
}

QString CsvRecord(const QStringList& Fields) {
    QStringList fields;
    fields.reserve(Fields.size());
    for (const QString& field : Fields)
        fields.append(CsvField(field));
    return fields.join(u',');
}

QStringList CsvRecords(const TTableCells& Cells, const QStringList& Links) {
    QStringList records;
    records.reserve(Cells.Rows.size() + 1);
    // A link column is added to the header and to every row; Links.value(i) gives an empty string
    // for rows beyond the end of Links.
    records.append(CsvRecord(Cells.Header + QStringList{QStringLiteral("Ссылка")}));
    for (qsizetype i = 0; i < Cells.Rows.size(); ++i)
        records.append(CsvRecord(Cells.Rows[i] + QStringList{Links.value(i)}));
    return records;
}

int AddExclusions(TExcludedSpecies& Excluded, const QStringList& Names) {
    int added = 0;
    for (const QString& name : Names) {
        // An empty name would hide nothing: the species list never shows one.
        if (!name.isEmpty() && Excluded.Add(name))
            ++added;
    }
    return added;
}

QStringList NewExclusions(const TExcludedSpecies& Excluded, const QStringList& Names) {
    // The copy leaves the real list untouched, and adding into it also drops later repeats within
    // Names. The names returned pass through ToSingleLine.
    TExcludedSpecies merged = Excluded;
    QStringList added;
    for (const QString& name : Names) {
        if (!name.isEmpty() && merged.Add(name))
            added.append(ToSingleLine(name));
    }
    return added;
}

QString ImportPreviewText(qsizetype Found, qsizetype New) {
    return QStringLiteral("Найдено ваших видов: %1, из них новых для списка исключений: %2")
        .arg(Found)
        .arg(New);
}

QString AddedExclusionsText(int Count, const TUserSpecies& Species) {
    QString text = QStringLiteral("Добавлено исключений: %1.").arg(Count);
    if (Species.Truncated)
        text += QStringLiteral(" Импортированы первые %1 видов: iNaturalist отдаёт не больше.")
                    .arg(Species.Received);
    if (Species.OverlongNames > 0)
        text +=
            QStringLiteral(" Пропущено слишком длинных названий: %1.").arg(Species.OverlongNames);
    return text;
}

TFileSnapshot TakeFileSnapshot(const QString& Path) {
    TFileSnapshot snapshot;
    QFile file(Path);
    // A missing file is recorded as not existing and holding no bytes, so an undo removes any file
    // a later save created.
    if (!file.exists())
        return snapshot;
    if (!file.open(QIODevice::ReadOnly))
        throw TError(QStringLiteral("Не удалось прочитать файл %1: %2")
                         .arg(QDir::toNativeSeparators(Path), file.errorString()));
    snapshot.Bytes = file.readAll();
    // readAll gives no sign of failure by itself, so the device's error is checked after it.
    if (file.error() != QFileDevice::NoError)
        throw TError(QStringLiteral("Не удалось прочитать файл %1: %2")
                         .arg(QDir::toNativeSeparators(Path), file.errorString()));
    snapshot.Existed = true;
    return snapshot;
}

void RestoreFileSnapshot(const QString& Path, const TFileSnapshot& Snapshot) {
    if (Snapshot.Existed) {
        // A file that existed gets its exact earlier bytes back through WriteFileAtomically.
        WriteFileAtomically(Path, Snapshot.Bytes);
        return;
    }
    QFile file(Path);
    // A file that did not exist is removed; if none is there now, nothing needs doing.
    if (file.exists() && !file.remove())
        throw TError(QStringLiteral("Не удалось удалить файл %1: %2")
                         .arg(QDir::toNativeSeparators(Path), file.errorString()));
}

TImportUndo ApplyImport(TExcludedSpecies& Excluded, const QString& Path, const QStringList& Names,
                        int& Added) {
    // The snapshot is taken before anything is saved. It throws if the file exists but cannot be
    // read, and then neither the list nor the file has changed.
    TImportUndo undo{Excluded, TakeFileSnapshot(Path)};
    // Merged into a copy and saved first: if the file cannot be written, nothing changes.
    TExcludedSpecies merged = Excluded;
    Added = AddExclusions(merged, Names);
    // With no new names the file is not written and Excluded stays as it was; the returned undo
    // then restores that same state.
    if (Added > 0) {
        merged.SaveToFile(Path);
        Excluded = std::move(merged);
    }
    return undo;
}

void UndoImport(TExcludedSpecies& Excluded, const QString& Path, const TImportUndo& Undo) {
    // The file is restored first: if that throws, Excluded is left as it is, so the list in memory
    // still matches the file last saved.
    RestoreFileSnapshot(Path, Undo.File);
    Excluded = Undo.Before;
}
