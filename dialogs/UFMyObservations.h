#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TMyObservationsForm;
}

/// The modal dialog of «Исключить мои виды с iNaturalist…»: asks for the user's iNaturalist
/// login and whether his observations count only inside the search territory (the default)
/// or everywhere. Created for one call of EditSelection and freed by its owner afterwards.
class TMyObservationsForm : public QDialog {
    Q_OBJECT
public:
    /// A fixed 400 × 236 dialog, centred over Owner when shown.
    explicit TMyObservationsForm(QWidget* Owner);
    ~TMyObservationsForm() override;

    TMyObservationsForm(const TMyObservationsForm&) = delete;
    TMyObservationsForm& operator=(const TMyObservationsForm&) = delete;

    /// Shows UserLogin in the login field and the search territory chosen, runs the dialog
    /// modally and returns true when the user confirmed; then UserLogin is the login typed
    /// (spaces around it removed, never empty) and Everywhere tells the choice. False leaves
    /// both as they were.
    bool EditSelection(QString& UserLogin, bool& Everywhere);

    /// The change handler of the login field: ExcludeButton is enabled exactly while the
    /// field holds more than spaces.
    void UserLoginChanged();

private:
    std::unique_ptr<Ui::TMyObservationsForm> FUi;
};
