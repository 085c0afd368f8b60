#include "UFMain.h"

#include "ErrorBox.h"
#include "Errors.h"
#include "INatSpeciesCounts.h"
#include "SpeciesListCommands.h"
#include "UFAreaSettings.h"
#include "UFIconicTaxa.h"
#include "UFMyObservations.h"
#include "UserInputDropper.h"
#include "WindowGeometry.h"
#include "ui_UFMain.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMargins>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>

namespace {

// The window opens at the size its layout was drawn for where the screen has room, and goes
// down to a size that fits a 1366 × 768 screen at 125 % (1093 × 614) below its task bar.
constexpr QSize PreferredClientSize(800, 630);
constexpr QSize MinimumClientSize(800, 480);
// A title bar and thin borders: the window system tells the real frame only once the window
// is shown.
constexpr QMargins EstimatedFrame(8, 32, 8, 8);

/// The position of a window of ClientSize, centred in Available with its frame estimated,
/// its title bar never above Available's top.
QPoint CentredPosition(QSize ClientSize, const QRect& Available) {
    const QSize frameSize = ClientSize.grownBy(EstimatedFrame);
    return {Available.x() + (Available.width() - frameSize.width()) / 2,
            Available.y() + std::max(0, (Available.height() - frameSize.height()) / 2)};
}

/// Rows of the species lists: plain text, 17 pixels high, without the focus frame of the
/// current row.
class TPlainRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        size.setHeight(17);
        return size;
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        QStyleOptionViewItem option(Option);
        option.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(Painter, option, Index);
    }
};

/// Replaces every row of List by Rows, painting once at the end.
void ReplaceRows(QListWidget* List, const QStringList& Rows) {
    List->setUpdatesEnabled(false);
    const auto resume = qScopeGuard([List] { List->setUpdatesEnabled(true); });
    List->clear();
    List->addItems(Rows);
}

/// The layout stores the macOS command sign; the modifier the lists test here is Ctrl.
void ShowControlKey(QLabel* Label) {
    QString text = Label->text();
    const qsizetype at = text.indexOf(QChar(0x2318));
    if (at >= 0)
        Label->setText(text.replace(at, 1, QStringLiteral("Ctrl")));
}

/// Gives Label's bold font the size of PixelSize pixels, or the largest smaller size at which
/// its text fits its width where the platform's font runs wider.
void SetHeadingSize(QLabel* Label, int PixelSize) {
    QFont font = Label->font();
    for (int size = PixelSize; size > 8; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(Label->text()) <= Label->contentsRect().width())
            break;
    }
    Label->setFont(font);
}

} // namespace

void ShellOpen(const QString& Url) {
    QUrl target(Url, QUrl::TolerantMode);
    // No scheme, or a one-letter one (a Windows drive), means a path of a local file.
    if (target.scheme().size() <= 1)
        target = QUrl::fromLocalFile(Url);
    if (!target.isValid() || !QDesktopServices::openUrl(target))
        throw TError(QStringLiteral("Не удалось открыть %1").arg(Url));
}

QString ObservationCopiesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

TFiNat::TFiNat(TFiNatEnvironment Environment, QWidget* Parent)
    : QWidget(Parent)
    , FUi(std::make_unique<Ui::TFiNat>())
    , FEnvironment(std::move(Environment))
    , FSettings(FEnvironment.SettingsPath) {
    FUi->setupUi(this);

    // Commands. Every handler is connected through Guarded: its errors end in the error box.
    connect(FUi->OneDayButton, &QPushButton::clicked, this,
            Guarded(this, &TFiNat::OneDayButtonClick));
    connect(FUi->ThreeDaysButton, &QPushButton::clicked, this,
            Guarded(this, &TFiNat::ThreeDaysButtonClick));
    connect(FUi->OneWeekButton, &QPushButton::clicked, this,
            Guarded(this, &TFiNat::OneWeekButtonClick));
    connect(FUi->SettingsButton, &QPushButton::clicked, this,
            Guarded(this, &TFiNat::SettingsButtonClick));
    connect(FUi->AreaSettingsButton, &QPushButton::clicked, this,
            Guarded(this, &TFiNat::AreaSettingsButtonClick));
    connect(FUi->RequestButton, &QPushButton::clicked, this,
            Guarded(this, &TFiNat::RequestButtonClick));

    // Links: each label keeps its target in its tooltip.
    for (TLinkLabel* link : {FUi->AuthorWebsiteLink, FUi->AuthorEmailLink, FUi->BoundaryCredit})
        connect(link, &TLinkLabel::Clicked, this, Guarded([this, link] { AuthorLinkClick(link); }));

    // The lists' context menus; «Копировать список» is also Ctrl+C in a focused list (the
    // layout adds each list's copy action to the list for that). A menu pops up without a
    // modal loop of its own, so the handler that asked for it returns at once.
    FSpeciesListMenu = new QMenu(this);
    FSpeciesListMenu->addAction(FUi->CopySpeciesListAction);
    FFullSyncAction = new QAction(QStringLiteral("Обновить полностью"), this);
    FFullSyncAction->setObjectName(QStringLiteral("FullSyncAction"));
    FSpeciesListMenu->addAction(FFullSyncAction);
    connect(FFullSyncAction, &QAction::triggered, this,
            Guarded(this, &TFiNat::FullSyncActionClick));
    FExcludedSpeciesListMenu = new QMenu(this);
    FExcludedSpeciesListMenu->addAction(FUi->ExcludeMySpeciesAction);
    FExcludedSpeciesListMenu->addAction(FUi->CopyExcludedSpeciesListAction);
    for (QListWidget* list : {FUi->SpeciesList, FUi->ExcludedSpeciesList})
        connect(list, &QWidget::customContextMenuRequested, this,
                Guarded([this, list](QPoint Position) { SpeciesListContextMenu(list, Position); }));
    connect(FUi->CopySpeciesListAction, &QAction::triggered, this,
            Guarded([this] { CopyListActionClick(FUi->SpeciesList); }));
    connect(FUi->CopyExcludedSpeciesListAction, &QAction::triggered, this,
            Guarded([this] { CopyListActionClick(FUi->ExcludedSpeciesList); }));
    connect(FUi->ExcludeMySpeciesAction, &QAction::triggered, this,
            Guarded(this, &TFiNat::ExcludeMySpeciesActionClick));

    // Hidden controls keep their place, so that nothing moves when they appear.
    for (QWidget* widget : std::initializer_list<QWidget*>{
             FUi->RequestProgress, FUi->AuthorWebsiteLink, FUi->AuthorEmailLink}) {
        QSizePolicy policy = widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
    }

    // Presses in the lists, seen before the lists handle them.
    for (QListWidget* list : {FUi->SpeciesList, FUi->ExcludedSpeciesList}) {
        list->viewport()->installEventFilter(this);
        list->setItemDelegate(new TPlainRowDelegate(list));
    }

    // The author's credit, as the build configures it; a link without an address is hidden.
    FUi->AuthorLabel->setText(FUi->AuthorLabel->text() + QStringLiteral(QUORVALE_AUTHOR_NAME));
    const QString website = QStringLiteral(QUORVALE_AUTHOR_WEBSITE);
    FUi->AuthorWebsiteLink->setText(QStringLiteral(QUORVALE_AUTHOR_WEBSITE_NAME));
    FUi->AuthorWebsiteLink->setToolTip(website);
    FUi->AuthorWebsiteLink->setVisible(!website.isEmpty());
    const QString email = QStringLiteral(QUORVALE_AUTHOR_EMAIL);
    FUi->AuthorEmailLink->setText(email);
    FUi->AuthorEmailLink->setToolTip(QStringLiteral("mailto:") + email);
    FUi->AuthorEmailLink->setVisible(!email.isEmpty());

    setMinimumSize(MinimumClientSize);
    const QScreen* screen = this->screen();
    const QRect available =
        screen != nullptr ? screen->availableGeometry() : QRect(QPoint(), PreferredClientSize);
    resize(InitialClientSize(PreferredClientSize, MinimumClientSize, available, EstimatedFrame));
    move(CentredPosition(size(), available));
    // The headings measure the widths the layout gives them.
    layout()->activate();
    SetHeadingSize(FUi->TitleLabel, 23);
    SetHeadingSize(FUi->SpeciesLabel, 17);
    SetHeadingSize(FUi->ExcludedSpeciesLabel, 17);

    FormCreate();
    RestoreWindowGeometry();
}

TFiNat::~TFiNat() = default;

void TFiNat::FormCreate() {
    ShowControlKey(FUi->ExcludeHintLabel);
    ShowControlKey(FUi->RestoreHintLabel);

    FAreas = LoadAdministrativeAreas();
    FSearchArea = TAdministrativeArea::CombineRegions(FAreas);
    FObservationSync =
        std::make_unique<TObservationSync>(FEnvironment.CacheFolder, FEnvironment.INat);

    const QDate today = QDate::currentDate();
    FUi->ReferenceDatePicker->setDate(today);
    FUi->StartDatePicker->setDate(today.addDays(-1));

    // The service's v2 takes the names only in its own letter case.
    FIconicTaxa = CanonicalIconicTaxa(FSettings.IconicTaxa());
    FSavedWindowGeometry = FSettings.WindowGeometry();

    FExcludedSpecies = std::make_unique<TExcludedSpecies>();
    FExclusionsPath = FEnvironment.ExclusionsPath;
    if (QFileInfo(FExclusionsPath).isFile())
        FExcludedSpecies->LoadFromFile(FExclusionsPath);
    RefreshExcludedSpeciesList();
}

void TFiNat::SetStartDateBeforeReference(int Days) {
    FUi->StartDatePicker->setDate(FUi->ReferenceDatePicker->date().addDays(-Days));
}

void TFiNat::OneDayButtonClick() {
    SetStartDateBeforeReference(1);
}

void TFiNat::ThreeDaysButtonClick() {
    SetStartDateBeforeReference(3);
}

void TFiNat::OneWeekButtonClick() {
    SetStartDateBeforeReference(7);
}

void TFiNat::AuthorLinkClick(const QLabel* Sender) {
    ShellOpen(Sender->toolTip());
}

void TFiNat::RequestButtonClick() {
    LoadObservations(QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
}

void TFiNat::FullSyncActionClick() {
    LoadObservations(true);
}

void TFiNat::LoadObservations(bool Full) {
    const QDate startDate = FUi->StartDatePicker->date();
    TSyncResult synced;
    TObservationArray loaded;
    bool finished = false;
    try {
        finished = RunDownload(
            Full ? QStringLiteral("Полная загрузка наблюдений…")
                 : QStringLiteral("Загрузка наблюдений…"),
            [&] {
                synced = FObservationSync->Sync(
                    startDate, FIconicTaxa, FSearchArea->BoundsQuery(), Full,
                    [this](int32_t Received, int32_t Total) { FetchProgress(Received, Total); },
                    &FDownloadCancellation);
                loaded = FilterObservationsToArea(synced.Observations, *FSearchArea);
            });
    } catch (...) {
        FUi->StatusLabel->setText(
            StatusWithListsTime(QStringLiteral("Не удалось загрузить наблюдения."),
                                FHasLoadedObservations ? FLoadedAt : QDateTime()));
        throw;
    }
    if (!finished) {
        FUi->StatusLabel->setText(StatusWithListsTime(
            FUi->StatusLabel->text(), FHasLoadedObservations ? FLoadedAt : QDateTime()));
        return;
    }

    FLoadedObservations = loaded;
    FLoadedStartDate = startDate;
    FLoadedAt = QDateTime::currentDateTime();
    FHasLoadedObservations = true;
    ApplySelectedArea();
    if (const QString notes = SyncNotesText(synced); !notes.isEmpty())
        FUi->StatusLabel->setText(FUi->StatusLabel->text() + QStringLiteral("   ") + notes);
}

void TFiNat::FetchProgress(int32_t Received, int32_t Total) {
    FUi->RequestProgress->setMaximum(Total);
    // The service's total may fall behind what arrives; a progress bar ignores a value above
    // its maximum, so such a value shows as full.
    FUi->RequestProgress->setValue(std::min(Received, Total));
    FUi->RequestProgress->repaint();
}

void TFiNat::ApplySelectedArea() {
    FObservations = FSelectedArea != nullptr
                        ? FilterObservationsToArea(FLoadedObservations, *FSelectedArea)
                        : FLoadedObservations;
    RefreshExcludedSpeciesList();
    RefreshSpeciesList();
}

void TFiNat::RefreshExcludedSpeciesList() {
    FExcludedSpeciesSeparator = -1;
    const TExcludedRows rows = BuildExcludedRows(FObservations, *FExcludedSpecies);
    ReplaceRows(FUi->ExcludedSpeciesList, rows.Rows);
    FExcludedSpeciesInSelectionCount = rows.InSelectionCount;
    FExcludedSpeciesSeparator = rows.Separator;
    // The separator is no species: it takes no selection either.
    if (FExcludedSpeciesSeparator >= 0)
        FUi->ExcludedSpeciesList->item(FExcludedSpeciesSeparator)->setFlags(Qt::ItemIsEnabled);
}

void TFiNat::RefreshSpeciesList() {
    if (!FHasLoadedObservations)
        return;
    ReplaceRows(FUi->SpeciesList, BuildSpeciesRows(FObservations, *FExcludedSpecies));
    FUi->StatusLabel->setText(SpeciesCountsText(FObservations.size(), FUi->SpeciesList->count()));
}

void TFiNat::SpeciesListMouseDown(QListWidget* Sender, Qt::MouseButton Button, TShiftState Shift,
                                  QPointF Position) {
    if (Button != Qt::LeftButton || (!Shift.Ctrl && !Shift.DoubleClick))
        return;
    const QListWidgetItem* item = Sender->itemAt(Position.toPoint());
    if (item == nullptr)
        return;
    const int row = Sender->row(item);
    const bool excludedList = Sender == FUi->ExcludedSpeciesList;
    if (excludedList && row == FExcludedSpeciesSeparator)
        return;
    const QString text = item->text();

    if (Shift.Ctrl) {
        // The first press of a Ctrl-double-click has moved the species already.
        if (Shift.DoubleClick)
            return;
        if (excludedList)
            FExcludedSpecies->Remove(text);
        else
            FExcludedSpecies->Add(text);
        FExcludedSpecies->SaveToFile(FExclusionsPath);
        RefreshExcludedSpeciesList();
        RefreshSpeciesList();
        return;
    }

    // A species excluded but absent from the selection has no observation to map.
    if (excludedList && row >= FExcludedSpeciesInSelectionCount)
        return;
    const QString taxonIds = CollectTaxonIds(
        FObservations, text, excludedList ? TSpeciesListKind::Excluded : TSpeciesListKind::Species,
        FExcludedSpecies->Collator());
    if (taxonIds.isEmpty())
        return;
    // The map covers the whole search territory since the loaded start date, whatever
    // territory is selected.
    ShellOpen(
        SpeciesMapUrl(FLoadedStartDate, taxonIds, FSearchArea->BoundsQuery(), FEnvironment.INat));
}

bool TFiNat::eventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type type = Event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        QListWidget* list = nullptr;
        if (Watched == FUi->SpeciesList->viewport())
            list = FUi->SpeciesList;
        else if (Watched == FUi->ExcludedSpeciesList->viewport())
            list = FUi->ExcludedSpeciesList;
        if (list != nullptr) {
            const auto* mouse = static_cast<const QMouseEvent*>(Event);
            // A press whose handling failed goes no further.
            if (!RunGuarded(&TFiNat::SpeciesListMouseDown, this, list, mouse->button(),
                            TShiftState{mouse->modifiers().testFlag(Qt::ControlModifier),
                                        type == QEvent::MouseButtonDblClick},
                            mouse->position()))
                return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TFiNat::RestoreWindowGeometry() {
    const QByteArray state = QByteArray::fromBase64(FSavedWindowGeometry.toLatin1());
    const std::optional<QRect> savedFrame = SavedFrameGeometry(state);
    if (!savedFrame || !restoreGeometry(state))
        return;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    // A place on a screen since unplugged: the size stays, the window opens centred.
    if (!IsOnSomeScreen(*savedFrame, screens)) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen != nullptr)
            move(CentredPosition(size(), screen->availableGeometry()));
    }
}

void TFiNat::SaveWindowGeometry() {
    const QString state = QString::fromLatin1(saveGeometry().toBase64());
    if (state == FSavedWindowGeometry)
        return;
    FSettings.SaveWindowGeometry(state);
    FSavedWindowGeometry = state;
}

void TFiNat::closeEvent(QCloseEvent* Event) {
    if (!FDownloading) {
        RunGuarded(&TFiNat::SaveWindowGeometry, this);
        QWidget::closeEvent(Event);
        return;
    }
    // The download runs in a handler further down the stack: stop it now, and close once it
    // has unwound and the window has left the loading state.
    FDownloadCancellation.Cancel();
    Event->ignore();
    // By name: the functor forms allocate in Qt's headers, which the static analyser takes
    // for a leak; close is QWidget's own slot.
    QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
}

void TFiNat::SettingsButtonClick() {
    QString iconicTaxa = FIconicTaxa;
    auto dialog = std::make_unique<TIconicTaxaForm>(this);
    const bool saved = dialog->EditSelection(iconicTaxa);
    dialog.reset();
    if (!saved || iconicTaxa == FIconicTaxa)
        return;

    // The file first: if it cannot be written, nothing of the window changes.
    FSettings.SaveIconicTaxa(iconicTaxa);
    FIconicTaxa = iconicTaxa;
    FLoadedObservations = {};
    FObservations = {};
    FHasLoadedObservations = false;
    FUi->SpeciesList->clear();
    RefreshExcludedSpeciesList();
    FUi->StatusLabel->setText(QStringLiteral("Настройки сохранены. Нажмите «Загрузить»."));
}

void TFiNat::AreaSettingsButtonClick() {
    const TAdministrativeArea* selectedArea = FSelectedArea;
    auto dialog = std::make_unique<TAreaSettingsForm>(this);
    const bool confirmed = dialog->EditSelection(FAreas, selectedArea, &ShellOpen);
    dialog.reset();
    if (!confirmed || selectedArea == FSelectedArea)
        return;

    FSelectedArea = selectedArea;
    FUi->SelectedAreaLabel->setText(FSelectedArea != nullptr ? FSelectedArea->Name()
                                                             : AreaTreeRootText);
    if (FHasLoadedObservations)
        ApplySelectedArea();
    else
        FUi->StatusLabel->setText(QStringLiteral("Территория выбрана. Нажмите «Загрузить»."));
}

bool TFiNat::RunDownload(const QString& StatusText, const std::function<void()>& Download) {
    FUi->RequestProgress->setValue(0);
    FUi->RequestProgress->show();
    QPushButton* const commands[] = {FUi->RequestButton, FUi->SettingsButton,
                                     FUi->AreaSettingsButton};
    for (QPushButton* button : commands)
        button->setEnabled(false);
    FDownloadCancellation.Reset();
    FDownloading = true;
    // Whatever happens below, the window leaves the loading state.
    const auto restore = qScopeGuard([this, &commands] {
        FDownloading = false;
        for (QPushButton* button : commands)
            button->setEnabled(true);
        FUi->RequestProgress->hide();
    });
    FUi->StatusLabel->setText(StatusText);
    FUi->StatusLabel->repaint();

    TUserInputDropper dropper([this] { FDownloadCancellation.Cancel(); });
    try {
        Download();
    } catch (const TDownloadCancelled&) {
        // Stopped by the user: no failure, and nothing changes but the status line.
        dropper.DropQueuedInput();
        FUi->StatusLabel->setText(QStringLiteral("Загрузка прервана."));
        return false;
    } catch (...) {
        dropper.DropQueuedInput();
        throw;
    }
    dropper.DropQueuedInput();
    return true;
}

void TFiNat::SpeciesListContextMenu(const QListWidget* Sender, QPoint Position) {
    QMenu* menu = Sender == FUi->ExcludedSpeciesList ? FExcludedSpeciesListMenu : FSpeciesListMenu;
    menu->popup(Sender->viewport()->mapToGlobal(Position));
}

void TFiNat::CopyListActionClick(const QListWidget* Sender) {
    QStringList rows;
    rows.reserve(Sender->count());
    for (int i = 0; i < Sender->count(); ++i)
        rows.append(Sender->item(i)->text());
    const int separator = Sender == FUi->ExcludedSpeciesList ? FExcludedSpeciesSeparator : -1;
    QGuiApplication::clipboard()->setText(ListClipboardText(rows, separator));
}

void TFiNat::ExcludeMySpeciesActionClick() {
    QString userLogin = FSettings.UserLogin();
    const QString storedLogin = userLogin;
    bool everywhere = false;
    auto dialog = std::make_unique<TMyObservationsForm>(this);
    const bool confirmed = dialog->EditSelection(userLogin, everywhere);
    dialog.reset();
    if (!confirmed)
        return;

    const QString previousStatus = FUi->StatusLabel->text();
    try {
        const TSpeciesCountsQuery query{userLogin, FIconicTaxa,
                                        everywhere ? QString() : FSearchArea->BoundsQuery()};
        QStringList names;
        const bool finished =
            RunDownload(QStringLiteral("Загрузка видов пользователя…"), [this, &query, &names] {
                names = FetchSpeciesCounts(
                    query,
                    [this](int32_t Received, int32_t Total) { FetchProgress(Received, Total); },
                    FEnvironment.INat, &FDownloadCancellation);
            });
        if (!finished)
            return;

        // Merged into a copy and saved first: if the file cannot be written, nothing changes.
        TExcludedSpecies merged = *FExcludedSpecies;
        const int added = AddExclusions(merged, names);
        if (userLogin != storedLogin)
            FSettings.SaveUserLogin(userLogin);
        if (added > 0) {
            merged.SaveToFile(FExclusionsPath);
            *FExcludedSpecies = std::move(merged);
        }
        RefreshExcludedSpeciesList();
        RefreshSpeciesList();
        FUi->StatusLabel->setText(AddedExclusionsText(added));
    } catch (...) {
        FUi->StatusLabel->setText(previousStatus);
        throw;
    }
}
