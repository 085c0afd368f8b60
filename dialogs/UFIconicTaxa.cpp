#include "UFIconicTaxa.h"

#include "ErrorBox.h"
#include "Errors.h"

#include <QCheckBox>
#include <QPushButton>

TIconicTaxaForm::TIconicTaxaForm(QWidget* Owner)
    : QDialog(Owner) {
    FUi.setupUi(this);
    // The layout is absolute: the window keeps its size, and its frame offers no maximise or
    // minimise button, only the title and the close button.
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    connect(FUi.SaveButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(FUi.CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // toggled also fires for changes made by EditSelection, like a click of the user.
    for (const char* Name : IconicTaxonNames)
        connect(TaxonCheck(QString::fromLatin1(Name)), &QCheckBox::toggled, this,
                Guarded(this, &TIconicTaxaForm::SelectionChanged));
}

bool TIconicTaxaForm::EditSelection(QString& IconicTaxa) {
    // Commas on both sides: a name counts only whole, never inside a longer word.
    const QString Bounded = QLatin1Char(',') + IconicTaxa + QLatin1Char(',');
    for (const char* Name : IconicTaxonNames) {
        const QString BoundedName = QLatin1Char(',') + QString::fromLatin1(Name) + QLatin1Char(',');
        TaxonCheck(QString::fromLatin1(Name))
            ->setChecked(Bounded.contains(BoundedName, Qt::CaseSensitive));
    }
    // The boxes may not have changed at all, so SaveButton is set here once as well.
    SelectionChanged();

    if (exec() != QDialog::Accepted)
        return false;
    IconicTaxa = SelectedIconicTaxa();
    return true;
}

void TIconicTaxaForm::SelectionChanged() {
    // A disabled default button also keeps Enter from closing the dialog: QDialog only
    // ever clicks an enabled default button.
    FUi.SaveButton->setEnabled(!SelectedIconicTaxa().isEmpty());
}

QString TIconicTaxaForm::SelectedIconicTaxa() const {
    QString Result;
    for (const char* Name : IconicTaxonNames) {
        if (!TaxonCheck(QString::fromLatin1(Name))->isChecked())
            continue;
        if (!Result.isEmpty())
            Result += QLatin1Char(',');
        Result += QString::fromLatin1(Name);
    }
    return Result;
}

QCheckBox* TIconicTaxaForm::TaxonCheck(const QString& TaxonName) const {
    const QString CheckName = TaxonName + QStringLiteral("Check");
    for (QCheckBox* Check : findChildren<QCheckBox*>())
        if (Check->objectName().compare(CheckName, Qt::CaseInsensitive) == 0)
            return Check;
    throw TError(QStringLiteral("Check box not found: ") + CheckName);
}
