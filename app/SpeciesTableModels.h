#pragma once

#include "SpeciesLists.h"
#include "SpeciesSummary.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QList>

/// The species table: one row per species of the selection that is not excluded, with its
/// scientific name, observation count, newest date and «новый» mark. Sorts by any column (the
/// rows keep that sort when replaced) and shows only the rows the find field's text matches.
class TSpeciesTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn : int { NameColumn, ScientificNameColumn, CountColumn, LastColumn, NewColumn };
    static constexpr int ColumnCount = 5;

    /// Names and scientific names sort by Collator (the species collation).
    explicit TSpeciesTableModel(const QCollator& Collator, QObject* Parent = nullptr);

    /// Replaces every row by Rows (in the species collation, as BuildSpeciesTableRows gives
    /// them), sorted and filtered as before.
    void SetRows(QList<TSpeciesGroup> Rows);
    /// Shows only the rows that Text matches (TSpeciesQuery); an empty Text shows all.
    void SetFilter(const QString& Text);

    /// The species of a shown row.
    const TSpeciesGroup& Species(int Row) const { return FRows[FShown[Row]]; }
    /// All rows, shown or not.
    qsizetype TotalRowCount() const { return FRows.size(); }
    /// The rows marked new, shown or not.
    qsizetype NewRowCount() const;
    int SortColumn() const { return FSortColumn; }
    Qt::SortOrder SortOrder() const { return FSortOrder; }

    /// What a cell shows: the count in decimal, the date as dd.MM.yyyy, «новый» or nothing.
    QString CellText(int Row, int Column) const;
    /// A column's header: «Вид», «Латинское название», «Наблюдений», «Последнее», «Новый».
    static QString ColumnTitle(int Column);

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    /// Besides the titles, the first order of a header click (Qt::InitialSortOrderRole): names
    /// from A, counts, dates and marks from the most, the newest, the new.
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;
    /// Sorts by Column in Order; rows equal there stay in the species collation.
    void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

private:
    /// Sorts FOrder by the sort column and order.
    void SortRows();
    /// FShown from FOrder and the filter.
    void FilterRows();

    QCollator FCollator;
    QList<TSpeciesGroup> FRows; // in the species collation
    QList<int> FOrder;          // FRows' indexes in the sort order
    QList<int> FShown;          // those of FOrder that the filter shows
    TSpeciesQuery FQuery;
    int FSortColumn = NameColumn;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};

/// The excluded species: the rows of BuildExcludedRows, those in the selection with their
/// observation count and newest date, then the separator row (which takes no selection), then
/// the others. Their order is fixed.
class TExcludedSpeciesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn : int { NameColumn, CountColumn, LastColumn };
    static constexpr int ColumnCount = 3;

    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(TExcludedRows Rows);
    const TExcludedRows& Rows() const { return FRows; }
    /// What a cell shows; the count and date only for the rows above the separator.
    QString CellText(int Row, int Column) const;
    /// «Вид», «Наблюдений», «Последнее».
    static QString ColumnTitle(int Column);

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
    TExcludedRows FRows;
};

/// The widths of the species table's columns for a viewport Available pixels wide. Content[c]
/// is the widest text of column c with the cell's margins, Header[c] its header's. The count,
/// the date and the mark take their header's width where the name and the scientific name keep
/// half of Available, their content's otherwise (the header then elides its title); the
/// scientific name takes its content, at most two fifths of what is left; the name the rest.
QList<int> SpeciesColumnWidths(int Available, const QList<int>& Content, const QList<int>& Header);

/// A day as the tables show it: dd.MM.yyyy; empty for a null date.
QString SpeciesDateText(const QDate& Date);
