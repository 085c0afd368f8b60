#pragma once

#include <QList>
#include <QObject>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QTreeView;
class QWidget;
class TSpeciesTableModel;

// The pieces of the window's two species views that need a view but no window: their rows'
// delegate, the find field's Esc, the rows the keys select and the columns' measures.

/// Rows of the species lists: plain text, 17 pixels high; the current row of a focused list
/// shows the style's focus frame, for the keyboard.
class TPlainRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};

/// Esc in the find field empties it (installed as the field's event filter).
class TClearOnEscape : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

/// The first row of View that can be selected, or -1.
int FirstSelectableRow(const QAbstractItemView* View);

/// Makes Row of View, or the nearest selectable row after it, else before it, the current
/// and only selected row; nothing when View has no selectable row.
void SelectNearRow(QAbstractItemView* View, int Row);

/// The columns of View's model in the order the view shows them, hidden ones left out.
QList<int> ShownColumns(const QTreeView* View);

/// The widths the species table's columns need for View's font: the texts of Model's rows
/// (ContentWidths, by column; the name column's 0, as it takes the rest) and the header titles
/// (HeaderWidths); SpeciesColumnWidths shares the view's width by them.
struct TSpeciesColumnMeasures {
    QList<int> ContentWidths;
    QList<int> HeaderWidths;
};
TSpeciesColumnMeasures MeasureSpeciesColumns(const QTreeView* View,
                                             const TSpeciesTableModel& Model);

/// Sizes View's columns but the name, which takes the rest, to Measures and the viewport's
/// width (SpeciesColumnWidths); nothing while Measures is empty (before the first measure).
void ResizeSpeciesColumns(QTreeView* View, const TSpeciesColumnMeasures& Measures);

/// Sizes the excluded table's count and date columns to a five-digit count and a date.
void FitExcludedColumns(QTreeView* View);

/// Room around a cell's text in View: the style's margins on both sides.
int CellPadding(const QWidget* View);
