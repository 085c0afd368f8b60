#pragma once

#include <QDialog>

#include <array>
#include <cstddef>
#include <memory>

class QCheckBox;

namespace Ui {
class TIconicTaxaForm;
}

/// The modal dialog that edits the iconic taxa setting: iNaturalist iconic taxon names joined
/// by single commas, no spaces, in the order of IconicTaxonNames. Created for one call of
/// EditSelection and freed by its owner afterwards.
class TIconicTaxaForm : public QDialog {
    Q_OBJECT
public:
    /// The iconic taxa in the order of the boxes and of the written setting, spelled as the
    /// service expects them ("unknown" in lower case). The box of a name is the control named
    /// by the name followed by "Check", compared without regard to case; the build checks it.
    static constexpr std::array<const char*, 14> IconicTaxonNames{
        "Aves",     "Mammalia", "Reptilia", "Amphibia", "Actinopterygii", "Insecta",  "Arachnida",
        "Mollusca", "Animalia", "Plantae",  "Fungi",    "Chromista",      "Protozoa", "unknown"};
    /// The boxes' captions, row by row as IconicTaxonNames: the groups' Russian names wherever
    /// the program names them.
    static constexpr std::array<const char*, 14> IconicTaxonCaptions{
        "Птицы",     "Млекопитающие", "Пресмыкающиеся", "Земноводные",     "Лучепёрые рыбы",
        "Насекомые", "Паукообразные", "Моллюски",       "Прочие животные", "Растения",
        "Грибы",     "Хромисты",      "Простейшие",     "Не определено"};

    /// A fixed 280 × 468 dialog, centred over Owner when shown, every box unchecked.
    explicit TIconicTaxaForm(QWidget* Owner);
    ~TIconicTaxaForm() override;

    TIconicTaxaForm(const TIconicTaxaForm&) = delete;
    TIconicTaxaForm& operator=(const TIconicTaxaForm&) = delete;

    /// Checks the box of every name that stands whole between commas (or at either end) in
    /// IconicTaxa, spelled exactly as in IconicTaxonNames; anything else is ignored. Shows the
    /// dialog modally. True when the user saved, with IconicTaxa then replaced by the checked
    /// names in table order (never empty); false leaves IconicTaxa unchanged.
    bool EditSelection(QString& IconicTaxa);

    /// The change handler of all 14 boxes: SaveButton is enabled exactly while a box is checked.
    void SelectionChanged();

private:
    /// The setting the checked boxes stand for, in table order; empty when none is checked.
    QString SelectedIconicTaxa() const;
    /// The box of IconicTaxonNames[Row].
    QCheckBox* TaxonCheck(std::size_t Row) const;

    std::unique_ptr<Ui::TIconicTaxaForm> FUi;
};
