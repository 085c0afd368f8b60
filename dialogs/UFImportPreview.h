#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class TImportPreviewForm;
}

/// The second step of «Мои виды»: shows what the download found (Summary) and the names that
/// are new to the exclusions in a scrollable list; only «Исключить» goes on to exclude them.
/// Created for one call of Confirm and freed by its owner afterwards.
class TImportPreviewForm : public QDialog {
    Q_OBJECT
public:
    /// A resizable dialog, 440 × 400 at first, centred over Owner when shown.
    explicit TImportPreviewForm(QWidget* Owner);
    ~TImportPreviewForm() override;

    TImportPreviewForm(const TImportPreviewForm&) = delete;
    TImportPreviewForm& operator=(const TImportPreviewForm&) = delete;

    /// Shows Summary above NewNames, runs the dialog modally and returns true for «Исключить»
    /// (or Enter), false for «Отмена», Esc or the frame's close button.
    bool Confirm(const QString& Summary, const QStringList& NewNames);

private:
    std::unique_ptr<Ui::TImportPreviewForm> FUi;
};
