#include "UFIconicTaxa.h"

#include "ErrorBox.h"
#include "Errors.h"
#include "ui_UFIconicTaxa.h"

#include <QCheckBox>
#include <QPushButton>

#include <string_view>

namespace {

using TTaxonCheck = QCheckBox* Ui::TIconicTaxaForm::*;

/// A taxon's box in the generated form, with the control's name as the layout spells it.
struct TTaxonBox {
    std::string_view ControlName;
    TTaxonCheck Check;
};

// The control's name comes from the member itself, so the build compares it with the taxon's.
#define TAXON_BOX(Control)                                                                         \
    { #Control, &Ui::TIconicTaxaForm::Control }

/// The boxes in the order of IconicTaxonNames; a renamed or missing control breaks the build.
constexpr std::array<TTaxonBox, TIconicTaxaForm::IconicTaxonNames.size()> TaxonBoxes{
    {TAXON_BOX(AvesCheck), TAXON_BOX(MammaliaCheck), TAXON_BOX(ReptiliaCheck),
     TAXON_BOX(AmphibiaCheck), TAXON_BOX(ActinopterygiiCheck), TAXON_BOX(InsectaCheck),
     TAXON_BOX(ArachnidaCheck), TAXON_BOX(MolluscaCheck), TAXON_BOX(AnimaliaCheck),
     TAXON_BOX(PlantaeCheck), TAXON_BOX(FungiCheck), TAXON_BOX(ChromistaCheck),
     TAXON_BOX(ProtozoaCheck), TAXON_BOX(UnknownCheck)}};

#undef TAXON_BOX

constexpr char LowerAscii(char Character) {
    return Character >= 'A' && Character <= 'Z' ? static_cast<char>(Character - 'A' + 'a')
                                                : Character;
}

/// Whether ControlName is TaxonName followed by "Check", without regard to case.
constexpr bool IsBoxOf(std::string_view ControlName, std::string_view TaxonName) {
    constexpr std::string_view suffix = "check";
    if (ControlName.size() != TaxonName.size() + suffix.size())
        return false;
    for (std::size_t i = 0; i < ControlName.size(); ++i) {
        const char expected = i < TaxonName.size() ? TaxonName[i] : suffix[i - TaxonName.size()];
        if (LowerAscii(ControlName[i]) != LowerAscii(expected))
            return false;
    }
    return true;
}

constexpr bool BoxesFollowTaxonNames() {
    for (std::size_t row = 0; row < TaxonBoxes.size(); ++row)
        if (!IsBoxOf(TaxonBoxes[row].ControlName, TIconicTaxaForm::IconicTaxonNames[row]))
            return false;
    return true;
}

static_assert(BoxesFollowTaxonNames(),
              "every iconic taxon has its box, named by the taxon followed by \"Check\"");

} // namespace

TIconicTaxaForm::TIconicTaxaForm(QWidget* Owner)
    : QDialog(Owner)
    , FUi(std::make_unique<Ui::TIconicTaxaForm>()) {
    FUi->setupUi(this);
    // The layout is absolute: the window keeps its size, and its frame offers no maximise or
    // minimise button, only the title and the close button.
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    connect(FUi->SaveButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(FUi->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // toggled also fires for changes made by EditSelection, like a click of the user.
    for (std::size_t row = 0; row < IconicTaxonNames.size(); ++row) {
        TaxonCheck(row)->setText(QString::fromUtf8(IconicTaxonCaptions[row]));
        connect(TaxonCheck(row), &QCheckBox::toggled, this,
                Guarded(this, &TIconicTaxaForm::SelectionChanged));
    }
}

TIconicTaxaForm::~TIconicTaxaForm() = default;

bool TIconicTaxaForm::EditSelection(QString& IconicTaxa) {
    // Commas on both sides: a name counts only whole, never inside a longer word.
    const QString bounded = QLatin1Char(',') + IconicTaxa + QLatin1Char(',');
    for (std::size_t row = 0; row < IconicTaxonNames.size(); ++row) {
        const QString boundedName =
            QLatin1Char(',') + QLatin1String(IconicTaxonNames[row]) + QLatin1Char(',');
        TaxonCheck(row)->setChecked(bounded.contains(boundedName, Qt::CaseSensitive));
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
    FUi->SaveButton->setEnabled(!SelectedIconicTaxa().isEmpty());
}

QString TIconicTaxaForm::SelectedIconicTaxa() const {
    QString result;
    for (std::size_t row = 0; row < IconicTaxonNames.size(); ++row) {
        if (!TaxonCheck(row)->isChecked())
            continue;
        if (!result.isEmpty())
            result += QLatin1Char(',');
        result += QLatin1String(IconicTaxonNames[row]);
    }
    return result;
}

QCheckBox* TIconicTaxaForm::TaxonCheck(std::size_t Row) const {
    return (*FUi).*TaxonBoxes[Row].Check;
}
