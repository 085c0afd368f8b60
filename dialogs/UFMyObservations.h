#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TMyObservationsForm;
}

/// The iNaturalist login in Text as the service takes it: spaces around it removed, a profile
/// address (https://www.inaturalist.org/people/<login>) or a leading "@" reduced to the login,
/// in lower case. Throws TError with a Russian message for a text holding a control character
/// (a pasted line break), for a login with a comma or a space inside, and for no login at all.
QString NormalizeUserLogin(const QString& Text);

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
    /// modally and returns true when the user confirmed; then UserLogin is the login typed,
    /// as NormalizeUserLogin gives it, and Everywhere tells the choice. False leaves both as
    /// they were.
    bool EditSelection(QString& UserLogin, bool& Everywhere);

    /// The click handler of ExcludeButton (Enter too): a login NormalizeUserLogin refuses
    /// keeps the dialog open with its error (thrown); otherwise the dialog is confirmed.
    void ExcludeButtonClick();

    /// The change handler of the login field: ExcludeButton is enabled exactly while the
    /// field holds more than spaces.
    void UserLoginChanged();

private:
    std::unique_ptr<Ui::TMyObservationsForm> FUi;
    QString FUserLogin; // the confirmed login
};
