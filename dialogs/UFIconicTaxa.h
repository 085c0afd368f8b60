#pragma once

#include <QDialog>

/// The modal dialog that edits the iconic taxa setting (names joined by commas).
class TIconicTaxaForm : public QDialog {
    Q_OBJECT
public:
    explicit TIconicTaxaForm(QWidget* Owner);
    /// Shows the dialog with the boxes set from IconicTaxa; true when the user saved, with
    /// IconicTaxa then replaced by the new setting; false leaves it unchanged.
    bool EditSelection(QString& IconicTaxa);
};
