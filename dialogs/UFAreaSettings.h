#pragma once

#include "AdministrativeAreas.h"
#include "BoundaryPage.h"

#include <QDialog>
#include <QList>

#include <memory>
#include <optional>

class QListWidgetItem;
class QTreeWidgetItem;

namespace Ui {
class TAreaSettingsForm;
}

/// The text of the synthetic top item, which stands for the whole catalogue.
inline const QString AreaTreeRootText = QStringLiteral("Москва и Московская область");

/// The catalogue as tree items, not yet in any view.
struct TAreaTree {
    /// The synthetic top item; owns every other item through its children.
    std::unique_ptr<QTreeWidgetItem> Root;
    /// The search candidates in search order: the root, every area in list order, then the
    /// first item of every place in list order. Not owning.
    QList<QTreeWidgetItem*> SearchNodes;
    /// The item to select on opening: the selected area's item, a selected place's first item,
    /// or the root.
    QTreeWidgetItem* Preselected = nullptr;
};

/// Builds the tree of Areas (areas first, each after its parent, then places) under the root
/// AreaTreeRootText. A root area shows its Name, an area with a parent the part of its Name
/// after the first " — " (the whole Name when there is none), a place its Name under each of
/// the areas in its PlaceParents, in order, after their sub-areas. Every item but the root
/// carries its territory (AreaOfItem). Throws TError "Item not found" when a ParentName is not
/// the Name of an earlier area or a PlaceParents entry not the Name of an area, and
/// "Duplicates not allowed" when two areas share a Name; nothing is kept then.
TAreaTree BuildAreaTree(const TAdministrativeAreaList& Areas,
                        const TAdministrativeArea* SelectedArea);

/// The territory an item of the tree carries; nullptr for the root.
const TAdministrativeArea* AreaOfItem(const QTreeWidgetItem& Item);

/// The tree item a search result row stands for; nullptr when the row carries none.
QTreeWidgetItem* TreeItemOfRow(const QListWidgetItem& Row);

/// The search form of a text: lower case (locale-independent), "ё" as "е", « » " ( ) - as
/// spaces, no characters of code 32 or less at either end, no two spaces in a row.
QString NormalizeSearchText(const QString& Text);

/// One search result: the tree item and the text of its row.
struct TAreaSearchMatch {
    QTreeWidgetItem* Item = nullptr;
    QString Text;
};

/// The candidates whose normalised tree text begins with Query, then those in which a later
/// word begins with it (" " + Query), each group in candidate order. Query must already be
/// normalised (NormalizeSearchText); an empty Query matches nothing.
QList<TAreaSearchMatch> SearchAreas(const QList<QTreeWidgetItem*>& Candidates,
                                    const QString& Query);

/// A result row's text: the root's text; an area's full Name; a place's text, " — " and the
/// text of the item it hangs under.
QString SearchResultText(const QTreeWidgetItem& Item);

/// The text the Google Maps link of Item's boundary page searches for: the item's text, then
/// ", " and the text of every ancestor that carries a territory, walking up; the synthetic root
/// (which carries none) is never added, so the root item gives its own text alone.
QString MapsSearchText(const QTreeWidgetItem& Item);

/// The boundary page of a tree item (OpenBoundaryPageIn): titled with the item's text, drawing
/// the territory the item carries, or the whole catalogue for the root.
void OpenItemBoundaryPage(const QString& Folder, const QTreeWidgetItem& Item,
                          const QString& MapsUrl, const TAdministrativeAreaList& Areas,
                          TOpenAreaUrl OpenUrl);

/// The modal territory selection dialog: the catalogue as a tree, a name search, and a
/// Ctrl-click (Command on macOS) that opens a territory's boundary page in the browser.
/// Created for one call of EditSelection and freed by its owner afterwards.
class TAreaSettingsForm : public QDialog {
    Q_OBJECT
public:
    /// A fixed 540 × 500 dialog, centred over Owner when shown.
    explicit TAreaSettingsForm(QWidget* Owner);
    ~TAreaSettingsForm() override;

    TAreaSettingsForm(const TAreaSettingsForm&) = delete;
    TAreaSettingsForm& operator=(const TAreaSettingsForm&) = delete;

    /// Builds the tree from Areas, preselects SelectedArea (nullptr: the whole territory; an
    /// object not in Areas also gives the root) and shows the dialog. True when the user
    /// confirmed; SelectedArea is then the chosen entry of Areas or nullptr for the root. False
    /// leaves SelectedArea unchanged. Throws TError "Item not found" / "Duplicates not allowed"
    /// for a broken catalogue before showing. OpenUrl opens boundary pages while it is shown.
    /// Areas is borrowed, never changed.
    bool EditSelection(const TAdministrativeAreaList& Areas,
                       const TAdministrativeArea*& SelectedArea, TOpenAreaUrl OpenUrl);

    /// Selection change of the tree and of the result list: ApplyButton is enabled exactly
    /// when the view on show has a selected entry.
    void AreaTreeChange();
    /// Every change of the search text: chooses tree, results or no-results mode and refills
    /// the result list.
    void AreaSearchChangeTracking();
    /// A key pressed in the search box. While results show, Enter selects the first row if none
    /// is selected and confirms; Down does the same selection and moves the focus to the list;
    /// both set Key to 0 (consumed). Any other case leaves Key alone.
    void AreaSearchKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    /// A mouse release in AreaTree or SearchResults (Sender), Position in the view's viewport.
    /// With the left button and Ctrl, writes and opens the boundary page of the tree item (or of
    /// the tree item of the result row) under the point; nothing when there is none. Errors
    /// propagate, the dialog stays as it was.
    void AreaMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                     QPoint Position);

protected:
    /// Routes the search box's keys and the two views' mouse buttons to the handlers above.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    /// Writes the boundary page of Item in the temporary folder and opens it with FOpenUrl.
    void OpenBoundaryPage(const QTreeWidgetItem& Item, const QString& MapsUrl);

    std::unique_ptr<Ui::TAreaSettingsForm> FUi;
    /// The search candidates; present only while EditSelection runs.
    std::optional<QList<QTreeWidgetItem*>> FSearchNodes;
    TOpenAreaUrl FOpenUrl = nullptr;
    /// The catalogue given to EditSelection; borrowed.
    const TAdministrativeAreaList* FAreas = nullptr;
};
