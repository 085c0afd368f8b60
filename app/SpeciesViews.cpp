/*
 * Provides view-side helpers for the two species tree views: a delegate with a fixed row height, a
 * filter that clears a line edit on Esc, keyboard selection that skips rows not flagged
 * selectable, and the measuring and sizing of columns. MeasureSpeciesColumns takes pixel widths
 * from the model's shown rows and the header hints. ResizeSpeciesColumns passes those widths and
 * the viewport width to SpeciesColumnWidths, so the same measures can be applied again when only
 * the viewport's width changes.
 */
#include "SpeciesViews.h"

#include "SpeciesTableModels.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

QSize TPlainRowDelegate::sizeHint(const QStyleOptionViewItem& Option,
                                  const QModelIndex& Index) const {
    // The base class's width is kept; only the height is fixed.
    QSize size = QStyledItemDelegate::sizeHint(Option, Index);
    size.setHeight(17);
    return size;
}

bool TClearOnEscape::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress &&
        static_cast<const QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
        if (auto* edit = qobject_cast<QLineEdit*>(Watched); edit && !edit->text().isEmpty()) {
            // The key is consumed only when there was text to clear; otherwise Esc goes on to the
            // base handler.
            edit->clear();
            return true;
        }
    }
    return QObject::eventFilter(Watched, Event);
}

int FirstSelectableRow(const QAbstractItemView* View) {
    const QAbstractItemModel* model = View->model();
    for (int row = 0; row < model->rowCount(View->rootIndex()); ++row)
        if (model->flags(model->index(row, 0, View->rootIndex())).testFlag(Qt::ItemIsSelectable))
            return row;
    return -1;
}

void SelectNearRow(QAbstractItemView* View, int Row) {
    const QAbstractItemModel* model = View->model();
    const int count = model->rowCount(View->rootIndex());
    const auto selectable = [&](int At) {
        return At >= 0 && At < count &&
               model->flags(model->index(At, 0, View->rootIndex())).testFlag(Qt::ItemIsSelectable);
    };
    // The row is clamped to the last one. With count 0 it becomes -1, which selectable rejects, so
    // nothing is selected.
    int row = std::min(Row, count - 1);
    if (!selectable(row))
        row = selectable(row + 1) ? row + 1 : row - 1;
    if (!selectable(row))
        return;
    View->selectionModel()->setCurrentIndex(model->index(row, 0, View->rootIndex()),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
}

QList<int> ShownColumns(const QTreeView* View) {
    const QHeaderView* header = View->header();
    QList<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        // The header's visual positions are turned into logical columns, so a column the user has
        // dragged appears where it is shown.
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column))
            columns.append(column);
    }
    return columns;
}

TSpeciesColumnMeasures MeasureSpeciesColumns(const QTreeView* View,
                                             const TSpeciesTableModel& Model) {
    const QFontMetrics metrics(View->font());
    QFont bold = View->font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    const int padding = CellPadding(View);
    int countWidth = 0;
    int scientificWidth = 0;
    // Model.rowCount is the number of shown rows, so the measure follows the filter.
    for (int row = 0; row < Model.rowCount(); ++row) {
        const TSpeciesGroup& species = Model.Species(row);
        // New rows are painted bold, so their text is measured bold.
        const QFontMetrics& rowMetrics = species.New ? boldMetrics : metrics;
        countWidth =
            std::max(countWidth, rowMetrics.horizontalAdvance(QString::number(species.Count)));
        scientificWidth =
            std::max(scientificWidth, rowMetrics.horizontalAdvance(species.ScientificName));
    }
    // An empty table (before a load, or nothing observed) is laid out as for a short list: the
    // scientific names as wide as their title, counts of up to three digits.
    if (Model.rowCount() == 0) {
        countWidth = metrics.horizontalAdvance(QStringLiteral("000"));
        scientificWidth =
            View->header()->sectionSizeHint(TSpeciesTableModel::ScientificNameColumn) - padding;
    }
    TSpeciesColumnMeasures measures;
    // The name's 0 is never used, as SpeciesColumnWidths gives that column the remainder. The date
    // and mark widths come from fixed sample strings in bold.
    measures.ContentWidths = {0, scientificWidth + padding, countWidth + padding,
                              boldMetrics.horizontalAdvance(QStringLiteral("00.00.0000")) + padding,
                              boldMetrics.horizontalAdvance(QStringLiteral("новый")) + padding};
    for (int column = 0; column < TSpeciesTableModel::ColumnCount; ++column)
        measures.HeaderWidths.append(View->header()->sectionSizeHint(column));
    return measures;
}

void ResizeSpeciesColumns(QTreeView* View, const TSpeciesColumnMeasures& Measures) {
    if (Measures.ContentWidths.isEmpty())
        return;
    const QList<int> widths = SpeciesColumnWidths(View->viewport()->width(), Measures.ContentWidths,
                                                  Measures.HeaderWidths);
    QHeaderView* header = View->header();
    // Column 0 is skipped; the header stretches it into the remaining width.
    for (int column = 1; column < TSpeciesTableModel::ColumnCount; ++column)
        header->resizeSection(column, widths[column]);
}

void FitExcludedColumns(QTreeView* View) {
    const QFontMetrics metrics(View->font());
    const int padding = CellPadding(View);
    // Each column gets the wider of its header hint and a five-digit count or a date sample.
    for (int column = 1; column < TExcludedSpeciesModel::ColumnCount; ++column)
        View->header()->resizeSection(
            column,
            std::max(View->header()->sectionSizeHint(column),
                     column == TExcludedSpeciesModel::CountColumn
                         ? metrics.horizontalAdvance(QStringLiteral("00000")) + padding
                         : metrics.horizontalAdvance(QStringLiteral("00.00.0000")) + padding));
}

int CellPadding(const QWidget* View) {
    // Room around a cell's text: the style's margins on both sides.
    return 2 * View->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View) + 8;
}
