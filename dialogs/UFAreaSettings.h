#pragma once

#include "AdministrativeAreas.h"

#include <QDialog>

/// How the dialog opens an address (the main window passes ShellOpen). May throw.
using TOpenAreaUrl = void (*)(const QString& Url);

/// The modal territory selection dialog: the catalogue as a tree, a name search, and a
/// Ctrl-click that opens a territory's boundary page.
class TAreaSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TAreaSettingsForm(QWidget* Owner);
    /// Builds the tree from Areas, preselects SelectedArea (nullptr: the whole territory) and
    /// shows the dialog. True when the user confirmed; SelectedArea is then the chosen entry of
    /// Areas or nullptr for the root. False leaves SelectedArea unchanged. Throws TError
    /// "Item not found" / "Duplicates not allowed" for a broken catalogue before showing.
    bool EditSelection(const TAdministrativeAreaList& Areas, const TAdministrativeArea*& SelectedArea,
                       TOpenAreaUrl OpenUrl);
};
