#include "UFAreaSettings.h"

#include "ErrorBox.h"
#include "Errors.h"

#include "ui_UFAreaSettings.h"

#include <QDir>
#include <QHash>
#include <QKeyEvent>
#include <QListWidgetItem>
#include <QMouseEvent>
#include <QTreeWidgetItem>

Q_DECLARE_METATYPE(const TAdministrativeArea*)
Q_DECLARE_METATYPE(QTreeWidgetItem*)

namespace {

// Where an item keeps its non-owning reference: the territory of a tree item, the tree item
// of a result row.
constexpr int ReferenceRole = Qt::UserRole;
constexpr int ResultRowHeight = 28;

const QString NameSeparator = QStringLiteral(" — ");

QString ShortAreaName(const QString& Name) {
    const qsizetype separator = Name.indexOf(NameSeparator);
    return separator < 0 ? Name : Name.mid(separator + NameSeparator.size());
}

QTreeWidgetItem* NewItem(QTreeWidgetItem& Parent, const QString& Text,
                         const TAdministrativeArea& Area) {
    // The constructor appends the item as Parent's last child; Parent owns it from here on.
    auto* item = new QTreeWidgetItem(&Parent, QStringList{Text});
    item->setData(0, ReferenceRole, QVariant::fromValue(&Area));
    return item;
}

/// Clears the dialog's candidate list whatever way EditSelection ends.
class TSearchNodesReset {
public:
    explicit TSearchNodesReset(std::optional<QList<QTreeWidgetItem*>>& Nodes)
        : FNodes(Nodes) {}
    ~TSearchNodesReset() { FNodes.reset(); }
    TSearchNodesReset(const TSearchNodesReset&) = delete;
    TSearchNodesReset& operator=(const TSearchNodesReset&) = delete;

private:
    std::optional<QList<QTreeWidgetItem*>>& FNodes;
};

} // namespace

TAreaTree BuildAreaTree(const TAdministrativeAreaList& Areas,
                        const TAdministrativeArea* SelectedArea) {
    TAreaTree tree;
    tree.Root = std::make_unique<QTreeWidgetItem>(QStringList{AreaTreeRootText});
    QTreeWidgetItem* root = tree.Root.get();
    tree.SearchNodes.append(root);
    tree.Preselected = root;

    // Areas only, by their exact Name: parents precede their children in the list, so one
    // pass finds every parent already made.
    QHash<QString, QTreeWidgetItem*> itemOfName;
    itemOfName.reserve(static_cast<qsizetype>(Areas.size()));
    auto itemOf = [&itemOfName](const QString& Name) {
        const auto found = itemOfName.constFind(Name);
        if (found == itemOfName.cend())
            throw TError(QStringLiteral("Item not found"));
        return found.value();
    };

    for (const auto& area : Areas) {
        if (!area->PlaceParents().isEmpty())
            continue;
        const bool isRoot = area->ParentName().isEmpty();
        QTreeWidgetItem* parent = isRoot ? root : itemOf(area->ParentName());
        QTreeWidgetItem* item =
            NewItem(*parent, isRoot ? area->Name() : ShortAreaName(area->Name()), *area);
        if (itemOfName.contains(area->Name()))
            throw TError(QStringLiteral("Duplicates not allowed"));
        itemOfName.insert(area->Name(), item);
        tree.SearchNodes.append(item);
        if (area.get() == SelectedArea)
            tree.Preselected = item;
    }

    // Places after all areas, so under each area they follow its sub-areas. A place in several
    // areas is searched only once, at its first item.
    for (const auto& place : Areas) {
        bool first = true;
        for (const QString& parentName : place->PlaceParents()) {
            QTreeWidgetItem* item = NewItem(*itemOf(parentName), place->Name(), *place);
            if (first) {
                tree.SearchNodes.append(item);
                if (place.get() == SelectedArea && tree.Preselected == root)
                    tree.Preselected = item;
                first = false;
            }
        }
    }
    return tree;
}

const TAdministrativeArea* AreaOfItem(const QTreeWidgetItem& Item) {
    return Item.data(0, ReferenceRole).value<const TAdministrativeArea*>();
}

QTreeWidgetItem* TreeItemOfRow(const QListWidgetItem& Row) {
    return Row.data(ReferenceRole).value<QTreeWidgetItem*>();
}

QString NormalizeSearchText(const QString& Text) {
    // QString::toLower is Unicode's default mapping, the same under every locale.
    QString text = Text.toLower();
    for (QChar& ch : text) {
        switch (ch.unicode()) {
        case u'ё':
            ch = u'е';
            break;
        case u'«':
        case u'»':
        case u'"':
        case u'(':
        case u')':
        case u'-':
            ch = u' ';
            break;
        default:
            break;
        }
    }
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    text = text.mid(begin, end - begin);
    const QString doubleSpace = QStringLiteral("  ");
    while (text.contains(doubleSpace))
        text.replace(doubleSpace, QStringLiteral(" "));
    return text;
}

QList<TAreaSearchMatch> SearchAreas(const QList<QTreeWidgetItem*>& Candidates,
                                    const QString& Query) {
    QList<TAreaSearchMatch> matches;
    if (Query.isEmpty())
        return matches;
    QStringList texts;
    texts.reserve(Candidates.size());
    for (const QTreeWidgetItem* candidate : Candidates)
        texts.append(NormalizeSearchText(candidate->text(0)));

    // Names that begin with the text first, then names in which a later word begins with it.
    for (qsizetype i = 0; i < Candidates.size(); ++i)
        if (texts[i].startsWith(Query))
            matches.append({Candidates[i], SearchResultText(*Candidates[i])});
    const QString wordStart = QLatin1Char(' ') + Query;
    for (qsizetype i = 0; i < Candidates.size(); ++i)
        if (!texts[i].startsWith(Query) && texts[i].contains(wordStart))
            matches.append({Candidates[i], SearchResultText(*Candidates[i])});
    return matches;
}

QString SearchResultText(const QTreeWidgetItem& Item) {
    const TAdministrativeArea* area = AreaOfItem(Item);
    if (!area)
        return Item.text(0);
    if (area->PlaceParents().isEmpty())
        return area->Name();
    return Item.text(0) + NameSeparator + Item.parent()->text(0);
}

QString MapsSearchText(const QTreeWidgetItem& Item) {
    QString text = Item.text(0);
    for (const QTreeWidgetItem* walked = Item.parent(); walked && AreaOfItem(*walked);
         walked = walked->parent())
        text += QStringLiteral(", ") + walked->text(0);
    return text;
}

void OpenItemBoundaryPage(const QString& Folder, const QTreeWidgetItem& Item,
                          const QString& MapsUrl, const TAdministrativeAreaList& Areas,
                          TOpenAreaUrl OpenUrl) {
    OpenBoundaryPageIn(Folder, Item.text(0), MapsUrl, AreaOfItem(Item), Areas, OpenUrl);
}

TAreaSettingsForm::TAreaSettingsForm(QWidget* Owner)
    : QDialog(Owner)
    , FUi(std::make_unique<Ui::TAreaSettingsForm>()) {
    FUi->setupUi(this);
    // The layout is absolute; the window keeps its size on every platform.
    setFixedSize(size());
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    FUi->SearchResults->setAttribute(Qt::WA_MacShowFocusRect, false);

    connect(FUi->ApplyButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(FUi->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(FUi->AreaSearch, &QLineEdit::textChanged, this,
            Guarded(this, &TAreaSettingsForm::AreaSearchChangeTracking));
    connect(FUi->AreaTree, &QTreeWidget::itemSelectionChanged, this,
            Guarded(this, &TAreaSettingsForm::AreaTreeChange));
    connect(FUi->SearchResults, &QListWidget::itemSelectionChanged, this,
            Guarded(this, &TAreaSettingsForm::AreaTreeChange));

    // Keys reach the search box's filter before the box and the default button see them;
    // mouse buttons arrive at the views' viewports, in viewport coordinates.
    FUi->AreaSearch->installEventFilter(this);
    FUi->AreaTree->viewport()->installEventFilter(this);
    FUi->SearchResults->viewport()->installEventFilter(this);
}

TAreaSettingsForm::~TAreaSettingsForm() = default;

bool TAreaSettingsForm::EditSelection(const TAdministrativeAreaList& Areas,
                                      const TAdministrativeArea*& SelectedArea,
                                      TOpenAreaUrl OpenUrl) {
    FOpenUrl = OpenUrl;
    FAreas = &Areas;
    const TSearchNodesReset reset(FSearchNodes);

    // Built apart from the view: a broken catalogue fails here, before anything is shown.
    TAreaTree tree = BuildAreaTree(Areas, SelectedArea);
    FSearchNodes = std::move(tree.SearchNodes);
    QTreeWidgetItem* preselected = tree.Preselected;

    // The tree is made whole here: it holds this catalogue alone and starts at its top, from
    // where the preselected item is scrolled into view.
    FUi->AreaTree->setUpdatesEnabled(false);
    FUi->AreaTree->clear();
    FUi->AreaTree->scrollToTop();
    FUi->AreaTree->addTopLevelItem(tree.Root.release());
    FUi->AreaTree->topLevelItem(0)->setExpanded(true);
    for (QTreeWidgetItem* ancestor = preselected->parent(); ancestor; ancestor = ancestor->parent())
        ancestor->setExpanded(true);
    FUi->AreaTree->setUpdatesEnabled(true);
    FUi->AreaTree->setCurrentItem(preselected);
    FUi->AreaTree->scrollToItem(preselected);
    AreaTreeChange();

    if (exec() != QDialog::Accepted)
        return false;

    QTreeWidgetItem* chosen = nullptr;
    if (!FUi->AreaTree->isHidden()) {
        chosen = FUi->AreaTree->selectedItems().value(0);
    } else if (const QListWidgetItem* row = FUi->SearchResults->selectedItems().value(0)) {
        chosen = TreeItemOfRow(*row);
    }
    if (!chosen)
        return false;
    SelectedArea = AreaOfItem(*chosen);
    return true;
}

void TAreaSettingsForm::AreaTreeChange() {
    // isHidden, not isVisible: the state must be right before the dialog is first shown.
    if (!FUi->AreaTree->isHidden())
        FUi->ApplyButton->setEnabled(!FUi->AreaTree->selectedItems().isEmpty());
    else
        FUi->ApplyButton->setEnabled(!FUi->SearchResults->selectedItems().isEmpty());
}

void TAreaSettingsForm::AreaSearchChangeTracking() {
    if (!FSearchNodes)
        return;
    const QString query = NormalizeSearchText(FUi->AreaSearch->text());
    FUi->AreaTree->setVisible(query.isEmpty());

    FUi->SearchResults->setUpdatesEnabled(false);
    FUi->SearchResults->clear();
    for (const TAreaSearchMatch& match : SearchAreas(*FSearchNodes, query)) {
        auto* row = new QListWidgetItem(match.Text, FUi->SearchResults);
        row->setData(ReferenceRole, QVariant::fromValue(match.Item));
        row->setSizeHint(QSize(0, ResultRowHeight));
        // A long row is cut with «…», and the cut part tells namesakes apart.
        row->setToolTip(match.Text);
    }
    // The list keeps its scroll position through clear(): a new search starts at its best
    // match, the first row, which Enter confirms.
    FUi->SearchResults->scrollToTop();
    FUi->SearchResults->setUpdatesEnabled(true);

    FUi->SearchResults->setVisible(FUi->AreaTree->isHidden() && FUi->SearchResults->count() > 0);
    FUi->NoResultsLabel->setVisible(FUi->AreaTree->isHidden() && FUi->SearchResults->isHidden());
    AreaTreeChange();
}

void TAreaSettingsForm::AreaSearchKeyDown(QObject* /*Sender*/, int& Key,
                                          Qt::KeyboardModifiers /*Shift*/) {
    if (FUi->SearchResults->isHidden())
        return;
    const bool enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
    if (!enter && Key != Qt::Key_Down)
        return;
    if (FUi->SearchResults->selectedItems().isEmpty())
        FUi->SearchResults->setCurrentRow(0);
    if (enter)
        accept();
    else
        FUi->SearchResults->setFocus(Qt::TabFocusReason);
    Key = 0;
}

void TAreaSettingsForm::AreaMouseUp(QObject* Sender, Qt::MouseButton Button,
                                    Qt::KeyboardModifiers Shift, QPoint Position) {
    // Qt reports the Command key of macOS as ControlModifier.
    if (Button != Qt::LeftButton || !Shift.testFlag(Qt::ControlModifier))
        return;
    QTreeWidgetItem* subject = nullptr;
    if (Sender == FUi->AreaTree) {
        // The instance under the mouse: a place under several areas keeps the clicked branch.
        subject = FUi->AreaTree->itemAt(Position);
    } else if (Sender == FUi->SearchResults) {
        if (const QListWidgetItem* row = FUi->SearchResults->itemAt(Position))
            subject = TreeItemOfRow(*row);
    }
    if (!subject)
        return;
    OpenBoundaryPage(*subject, MapsSearchUrl(MapsSearchText(*subject)));
}

bool TAreaSettingsForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FUi->AreaSearch && Event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(Event);
        int key = keyEvent->key();
        // A key whose handling failed goes no further.
        if (!RunGuarded([&] { AreaSearchKeyDown(FUi->AreaSearch, key, keyEvent->modifiers()); }))
            return true;
        return key == 0;
    }

    QAbstractItemView* view = nullptr;
    if (Watched == FUi->AreaTree->viewport())
        view = FUi->AreaTree;
    else if (Watched == FUi->SearchResults->viewport())
        view = FUi->SearchResults;
    if (!view ||
        (Event->type() != QEvent::MouseButtonPress && Event->type() != QEvent::MouseButtonRelease))
        return QDialog::eventFilter(Watched, Event);

    auto* mouseEvent = static_cast<QMouseEvent*>(Event);
    const QPoint position = mouseEvent->position().toPoint();
    const bool boundaryGesture = mouseEvent->button() == Qt::LeftButton &&
                                 mouseEvent->modifiers().testFlag(Qt::ControlModifier);
    if (Event->type() == QEvent::MouseButtonPress) {
        if (!boundaryGesture)
            return false;
        // The gesture selects the entry like a plain click; left to the view, Ctrl would
        // toggle the selection and could leave nothing selected.
        const QModelIndex index = view->indexAt(position);
        if (index.isValid())
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        view->setFocus(Qt::MouseFocusReason);
        return true;
    }
    if (!RunGuarded(
            [&] { AreaMouseUp(view, mouseEvent->button(), mouseEvent->modifiers(), position); }))
        return true;
    return boundaryGesture;
}

void TAreaSettingsForm::OpenBoundaryPage(const QTreeWidgetItem& Item, const QString& MapsUrl) {
    OpenItemBoundaryPage(QDir::tempPath(), Item, MapsUrl, *FAreas, FOpenUrl);
}
