/*
 * Backs the two species tables. TSpeciesTableModel keeps its rows in FRows and never reorders
 * them: SortRows arranges the indexes in FOrder, and FilterRows copies the ones the query matches,
 * still in that order, into FShown. Every view row number is therefore a position in FShown, and
 * FShown holds an index into FRows. TExcludedSpeciesModel only displays a prebuilt TExcludedRows.
 * SpeciesColumnWidths divides the viewport width between the species columns from pixel measures
 * taken elsewhere.
 */
#include "SpeciesTableModels.h"

#include <QFont>

#include <algorithm>

namespace {

// The text CellText returns for a NewColumn cell of a row marked new.
const QString NewMarkText = QStringLiteral("новый");

/// Orders two rows by Column alone: negative, 0 or positive.
int CompareBy(int Column, const TSpeciesGroup& Left, const TSpeciesGroup& Right,
              const QCollator& Collator) {
    switch (Column) {
    case TSpeciesTableModel::ScientificNameColumn:
        return Collator.compare(Left.ScientificName, Right.ScientificName);
    case TSpeciesTableModel::CountColumn:
        // Negative when Left has fewer observations; counts 3 and 5 give -2.
        return Left.Count - Right.Count;
    case TSpeciesTableModel::LastColumn:
        // A row without a date counts as the oldest.
        if (Left.Last == Right.Last)
            return 0;
        return Left.Last < Right.Last ? -1 : 1;
    case TSpeciesTableModel::NewColumn:
        // An unmarked row (0) comes before a marked one (1) when ascending.
        return int(Left.New) - int(Right.New);
    default:
        return 0; // the name: the rows' own order
    }
}

} // namespace

QString SpeciesDateText(const QDate& Date) {
    return Date.isValid() ? Date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QList<int> SpeciesColumnWidths(int Available, const QList<int>& Content, const QList<int>& Header) {
    using TColumn = TSpeciesTableModel::TColumn;
    // Content and Header are read by TColumn value, so each needs at least ColumnCount entries;
    // Content's NameColumn entry is never read.
    QList<int> widths(TSpeciesTableModel::ColumnCount, 0);
    const TColumn narrow[] = {TSpeciesTableModel::CountColumn, TSpeciesTableModel::LastColumn,
                              TSpeciesTableModel::NewColumn};
    int byHeader = 0;
    for (const TColumn column : narrow)
        byHeader += std::max(Content[column], Header[column]);
    // The headers fit when the three narrow columns leave at least half of Available. With
    // Available 800 and header-or-content widths 90, 100 and 70, 800 - 260 = 540 is at least 400,
    // so the headers fit.
    const bool headersFit = Available - byHeader >= Available / 2;
    int used = 0;
    for (const TColumn column : narrow) {
        widths[column] = headersFit ? std::max(Content[column], Header[column]) : Content[column];
        used += widths[column];
    }
    // Clamped so that narrow columns wider than the viewport leave 0 rather than a negative
    // remainder.
    const int left = std::max(0, Available - used);
    // With 540 left and a scientific content of 300, this gives min(300, 216) = 216, and the name
    // column then takes 324.
    widths[TSpeciesTableModel::ScientificNameColumn] =
        std::min(Content[TSpeciesTableModel::ScientificNameColumn], left * 2 / 5);
    widths[TSpeciesTableModel::NameColumn] =
        std::max(0, left - widths[TSpeciesTableModel::ScientificNameColumn]);
    return widths;
}

// ---- The species table -----------------------------------------------------------------------

TSpeciesTableModel::TSpeciesTableModel(const QCollator& Collator, QObject* Parent)
    : QAbstractTableModel(Parent)
    , FCollator(Collator) {}

void TSpeciesTableModel::SetRows(QList<TSpeciesGroup> Rows) {
    // The reset makes views re-read everything, so the old row numbers in FShown are never used
    // against the new FRows.
    beginResetModel();
    FRows = std::move(Rows);
    // Starts from the identity order before SortRows applies the current column and direction.
    FOrder.resize(FRows.size());
    for (int i = 0; i < FOrder.size(); ++i)
        FOrder[i] = i;
    SortRows();
    // Must follow SortRows, because FShown is copied from FOrder in its order.
    FilterRows();
    endResetModel();
}

void TSpeciesTableModel::SetFilter(const QString& Text) {
    beginResetModel();
    // FOrder is left as it is: only the set of shown rows changes.
    FQuery = TSpeciesQuery(Text);
    FilterRows();
    endResetModel();
}

qsizetype TSpeciesTableModel::NewRowCount() const {
    return std::count_if(FRows.cbegin(), FRows.cend(),
                         [](const TSpeciesGroup& Row) { return Row.New; });
}

void TSpeciesTableModel::SortRows() {
    const bool descending = FSortOrder == Qt::DescendingOrder;
    if (FSortColumn == NameColumn) {
        // The name column's order is FRows' own, so sorting the indexes numerically restores it,
        // and reversing gives descending.
        std::sort(FOrder.begin(), FOrder.end());
        if (descending)
            std::reverse(FOrder.begin(), FOrder.end());
        return;
    }
    // Rows equal in the column keep the species collation, whichever the direction.
    std::sort(FOrder.begin(), FOrder.end(), [this, descending](int Left, int Right) {
        // The comparator is a strict total order because ties fall back to the index, so std::sort
        // gives a reproducible result. Counts 3, 5, 3 at indexes 0, 1, 2 sort descending to 1, 0,
        // 2.
        const int order = CompareBy(FSortColumn, FRows[Left], FRows[Right], FCollator);
        if (order != 0)
            return descending ? order > 0 : order < 0;
        return Left < Right;
    });
}

void TSpeciesTableModel::FilterRows() {
    if (FQuery.IsEmpty()) {
        // With no query, every row in FOrder is shown.
        FShown = FOrder;
        return;
    }
    FShown.clear();
    for (const int row : FOrder)
        if (FQuery.Matches(FRows[row].SearchText))
            FShown.append(row);
}

void TSpeciesTableModel::sort(int Column, Qt::SortOrder Order) {
    // An out-of-range column leaves the sort and the layout unchanged.
    if (Column < 0 || Column >= ColumnCount)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The view's selection and current row follow their species.
    const QModelIndexList before = persistentIndexList();
    QList<int> species;
    species.reserve(before.size());
    for (const QModelIndex& index : before)
        species.append(FShown[index.row()]);

    FSortColumn = Column;
    FSortOrder = Order;
    SortRows();
    FilterRows();

    // The query is unchanged, so every species shown before is still shown and gets a real row
    // here.
    QList<int> rowOf(FRows.size(), -1);
    for (int i = 0; i < FShown.size(); ++i)
        rowOf[FShown[i]] = i;
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(rowOf[species[i]], before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString TSpeciesTableModel::CellText(int Row, int Column) const {
    // Row is a shown row, mapped through FShown.
    const TSpeciesGroup& species = Species(Row);
    switch (Column) {
    case NameColumn:
        return species.Name;
    case ScientificNameColumn:
        return species.ScientificName;
    case CountColumn:
        return QString::number(species.Count);
    case LastColumn:
        return SpeciesDateText(species.Last);
    case NewColumn:
        // Unmarked rows show an empty cell, not a mark.
        return species.New ? NewMarkText : QString();
    default:
        return {};
    }
}

// Static, so TExcludedSpeciesModel can reuse the same titles for its columns.
QString TSpeciesTableModel::ColumnTitle(int Column) {
    switch (Column) {
    case NameColumn:
        return QStringLiteral("Вид");
    case ScientificNameColumn:
        return QStringLiteral("Латинское название");
    case CountColumn:
        return QStringLiteral("Наблюдений");
    case LastColumn:
        return QStringLiteral("Последнее");
    case NewColumn:
        return QStringLiteral("Новый");
    default:
        return {};
    }
}

int TSpeciesTableModel::rowCount(const QModelIndex& Parent) const {
    // A flat table: a valid parent has no children.
    return Parent.isValid() ? 0 : int(FShown.size());
}

int TSpeciesTableModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : ColumnCount;
}

QVariant TSpeciesTableModel::data(const QModelIndex& Index, int Role) const {
    // Guards against row numbers from a view that has not yet caught up with a reset.
    if (!Index.isValid() || Index.row() >= FShown.size())
        return {};
    switch (Role) {
    case Qt::DisplayRole:
        return CellText(Index.row(), Index.column());
    case Qt::FontRole:
        // New rows are bold; MeasureSpeciesColumns uses bold metrics for the same rows so their
        // text fits.
        if (Species(Index.row()).New) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::ToolTipRole:
        // Several taxa share the display name: every one of their scientific names.
        if (Index.column() == ScientificNameColumn &&
            !Species(Index.row()).OtherScientificNames.isEmpty())
            return (QStringList{Species(Index.row()).ScientificName} +
                    Species(Index.row()).OtherScientificNames)
                .join(u'\n');
        return {};
    case Qt::TextAlignmentRole:
        // Right alignment for counts, so their digits line up.
        if (Index.column() == CountColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TSpeciesTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal)
        return {};
    if (Role == Qt::DisplayRole)
        return ColumnTitle(Section);
    // A narrow column elides its title.
    if (Role == Qt::ToolTipRole)
        return ColumnTitle(Section);
    // The first click on the count, date or mark header sorts descending, for example the most
    // observations first.
    if (Role == Qt::InitialSortOrderRole)
        return Section == NameColumn || Section == ScientificNameColumn ? Qt::AscendingOrder
                                                                        : Qt::DescendingOrder;
    return {};
}

// ---- The excluded species ----------------------------------------------------------------------

void TExcludedSpeciesModel::SetRows(TExcludedRows Rows) {
    beginResetModel();
    // The rows are displayed in the order given, with no sorting or filtering here.
    FRows = std::move(Rows);
    endResetModel();
}

QString TExcludedSpeciesModel::CellText(int Row, int Column) const {
    if (Column == NameColumn)
        return FRows.Rows[Row];
    // The separator and the rows after it have no count or date. Counts and LastDates are read
    // only for rows below InSelectionCount.
    if (Row >= FRows.InSelectionCount)
        return {};
    return Column == CountColumn ? QString::number(FRows.Counts[Row])
                                 : SpeciesDateText(FRows.LastDates[Row]);
}

QString TExcludedSpeciesModel::ColumnTitle(int Column) {
    // Maps its own column numbers onto the species model's, so both tables share the same titles.
    return TSpeciesTableModel::ColumnTitle(Column == NameColumn ? TSpeciesTableModel::NameColumn
                                           : Column == CountColumn
                                               ? TSpeciesTableModel::CountColumn
                                               : TSpeciesTableModel::LastColumn);
}

int TExcludedSpeciesModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : int(FRows.Rows.size());
}

int TExcludedSpeciesModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : ColumnCount;
}

QVariant TExcludedSpeciesModel::data(const QModelIndex& Index, int Role) const {
    // Only display text and the count's right alignment are provided.
    if (!Index.isValid() || Index.row() >= FRows.Rows.size())
        return {};
    if (Role == Qt::DisplayRole)
        return CellText(Index.row(), Index.column());
    if (Role == Qt::TextAlignmentRole && Index.column() == CountColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TExcludedSpeciesModel::headerData(int Section, Qt::Orientation Orientation,
                                           int Role) const {
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole)
        return ColumnTitle(Section);
    return {};
}

Qt::ItemFlags TExcludedSpeciesModel::flags(const QModelIndex& Index) const {
    // The separator is no species: it takes no selection.
    if (Index.isValid() && Index.row() == FRows.Separator)
        return Qt::ItemIsEnabled;
    return QAbstractTableModel::flags(Index);
}
