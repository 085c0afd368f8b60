#include "UFMyObservations.h"

#include "ErrorBox.h"
#include "ui_UFMyObservations.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

TMyObservationsForm::TMyObservationsForm(QWidget* Owner)
    : QDialog(Owner)
    , FUi(std::make_unique<Ui::TMyObservationsForm>()) {
    FUi->setupUi(this);
    // A fixed layout: the frame offers neither resizing nor maximising.
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    connect(FUi->ExcludeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(FUi->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(FUi->UserLoginEdit, &QLineEdit::textChanged, this,
            Guarded(this, &TMyObservationsForm::UserLoginChanged));
}

TMyObservationsForm::~TMyObservationsForm() = default;

bool TMyObservationsForm::EditSelection(QString& UserLogin, bool& Everywhere) {
    FUi->UserLoginEdit->setText(UserLogin);
    FUi->UserLoginEdit->selectAll();
    FUi->SearchAreaRadio->setChecked(true);
    // The text may not have changed at all, so ExcludeButton is set here once as well.
    UserLoginChanged();

    if (exec() != QDialog::Accepted)
        return false;
    UserLogin = FUi->UserLoginEdit->text().trimmed();
    Everywhere = FUi->EverywhereRadio->isChecked();
    return true;
}

void TMyObservationsForm::UserLoginChanged() {
    // A disabled default button also keeps Enter from confirming an empty login.
    FUi->ExcludeButton->setEnabled(!FUi->UserLoginEdit->text().trimmed().isEmpty());
}
