#include "SpeciesListCommands.h"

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

namespace {

QString TabSeparatedLine(const QStringList& Cells) {
    QStringList cells = Cells;
    for (QString& cell : cells) {
        for (QChar& character : cell)
            if (character == u'\t' || character == u'\n' || character == u'\r')
                character = u' ';
    }
    return cells.join(u'\t') + u'\n';
}

QString CsvField(const QString& Field) {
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

QString AddedExclusionsText(int Count) {
    return QStringLiteral("Добавлено исключений: %1.").arg(Count);
}
