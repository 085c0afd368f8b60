/*
 * Fills the preview with the summary and the new names, then runs it modally; ExcludeButton
 * accepts and CancelButton rejects, so Confirm's result is only the dialog's outcome.
 */
#include "UFImportPreview.h"

#include "ui_UFImportPreview.h"

#include <QPushButton>

TImportPreviewForm::TImportPreviewForm(QWidget* Owner)
    : QDialog(Owner)
    , FUi(std::make_unique<Ui::TImportPreviewForm>()) {
    FUi->setupUi(this);
    connect(FUi->ExcludeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(FUi->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TImportPreviewForm::~TImportPreviewForm() = default;

bool TImportPreviewForm::Confirm(const QString& Summary, const QStringList& NewNames) {
    FUi->SummaryLabel->setText(Summary);
    // Clearing first keeps only NewNames in the list.
    FUi->NamesList->clear();
    FUi->NamesList->addItems(NewNames);
    FUi->ExcludeButton->setFocus();
    return exec() == QDialog::Accepted;
}
