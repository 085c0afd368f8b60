#include "UFMain.h"

#include "AccentPalette.h"
#include "AreaPaths.h"
#include "DownloadFailures.h"
#include "EmptyViewNote.h"
#include "ErrorBox.h"
#include "Errors.h"
#include "INatSpeciesCounts.h"
#include "MySpeciesImport.h"
#include "SeenSpecies.h"
#include "ShownSelection.h"
#include "SpeciesListCommands.h"
#include "SpeciesTableModels.h"
#include "SpeciesViews.h"
#include "TextFiles.h"
#include "UFAreaSettings.h"
#include "UFIconicTaxa.h"
#include "UFImportPreview.h"
#include "UFMyObservations.h"
#include "UserInputDropper.h"
#include "WindowGeometry.h"
#include "ui_UFMain.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QMargins>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>

namespace {

const QString LoadRetryText = QStringLiteral("нажмите «Загрузить» ещё раз");

// The window opens at the size its layout was drawn for where the screen has room, and goes
// down to a size that fits a 1366 × 768 screen at 125 % (1093 × 614) below its task bar.
constexpr QSize PreferredClientSize(800, 630);
constexpr QSize MinimumClientSize(800, 480);
// A title bar and thin borders: the window system tells the real frame only once the window
// is shown.
constexpr QMargins EstimatedFrame(8, 32, 8, 8);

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

QString DefaultCacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

TFiNat::TFiNat(TFiNatEnvironment Environment, QWidget* Parent)
    : QWidget(Parent)
    , FUi(std::make_unique<Ui::TFiNat>())
    , FEnvironment(std::move(Environment))
    , FSettings(FEnvironment.SettingsPath) {
    FUi->setupUi(this);
    // Every handler is connected through Guarded: its errors end in the error box.
    ConnectCommands();
    CreateListMenus();
    CreateImportUndo();
    SetUpSpeciesViews();
    SetUpLabels();
    SetFirstSizeAndPlace();
    FormCreate();
    RestoreWindowGeometry();
}

TFiNat::~TFiNat() = default;

void TFiNat::ConnectCommands() {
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
    auto* loadShortcut = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(loadShortcut, &QShortcut::activated, this, Guarded(this, &TFiNat::RequestButtonClick));
    // The line above the lists follows the date field: it says when the lists lag behind.
    connect(FUi->StartDatePicker, &QDateEdit::dateChanged, this,
            Guarded(this, &TFiNat::RefreshShownSelection));
    // Enter in a date field loads.
    FUi->StartDatePicker->installEventFilter(this);
    FUi->ReferenceDatePicker->installEventFilter(this);

    // Links: each label keeps its target in its tooltip.
    for (TLinkLabel* link : {FUi->AuthorWebsiteLink, FUi->AuthorEmailLink, FUi->BoundaryCredit})
        connect(link, &TLinkLabel::Clicked, this, Guarded([this, link] { AuthorLinkClick(link); }));
}

void TFiNat::CreateListMenus() {
    // «Копировать список» is also Ctrl+C in a focused list (the layout adds each list's copy
    // action to the list for that). A menu pops up without a modal loop of its own, so the
    // handler that asked for it returns at once.
    FSpeciesListMenu = new QMenu(this);
    FSpeciesListMenu->addAction(FUi->ExcludeMySpeciesAction);
    FSpeciesListMenu->addAction(FUi->CopySpeciesListAction);
    FSpeciesListMenu->addAction(FUi->CopySpeciesTableAction);
    FSpeciesListMenu->addAction(FUi->SaveSpeciesCsvAction);
    FFullSyncAction = new QAction(QStringLiteral("Обновить полностью"), this);
    FFullSyncAction->setObjectName(QStringLiteral("FullSyncAction"));
    // Shift+F5 anywhere in the window, as F5 loads.
    FFullSyncAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    addAction(FFullSyncAction);
    FSpeciesListMenu->addAction(FFullSyncAction);
    connect(FFullSyncAction, &QAction::triggered, this,
            Guarded(this, &TFiNat::FullSyncActionClick));
    FExcludedSpeciesListMenu = new QMenu(this);
    FExcludedSpeciesListMenu->addAction(FUi->ExcludeMySpeciesAction);
    FExcludedSpeciesListMenu->addAction(FUi->CopyExcludedSpeciesListAction);
    for (QTreeView* list : {FUi->SpeciesList, FUi->ExcludedSpeciesList})
        connect(list, &QWidget::customContextMenuRequested, this,
                Guarded([this, list](QPoint Position) { SpeciesListContextMenu(list, Position); }));
    connect(FUi->CopySpeciesListAction, &QAction::triggered, this,
            Guarded([this] { CopyListActionClick(FUi->SpeciesList); }));
    connect(FUi->CopySpeciesTableAction, &QAction::triggered, this,
            Guarded(this, &TFiNat::CopySpeciesTableActionClick));
    connect(FUi->SaveSpeciesCsvAction, &QAction::triggered, this,
            Guarded(this, &TFiNat::SaveSpeciesCsvActionClick));
    connect(FUi->CopyExcludedSpeciesListAction, &QAction::triggered, this,
            Guarded([this] { CopyListActionClick(FUi->ExcludedSpeciesList); }));
    connect(FUi->ExcludeMySpeciesAction, &QAction::triggered, this,
            Guarded(this, &TFiNat::ExcludeMySpeciesActionClick));
}

void TFiNat::CreateImportUndo() {
    // Ctrl+Z anywhere in the window, or the link in the status line.
    FUndoImportAction = new QAction(this);
    FUndoImportAction->setShortcut(QKeySequence::Undo);
    FUndoImportAction->setShortcutContext(Qt::WindowShortcut);
    FUndoImportAction->setEnabled(false);
    addAction(FUndoImportAction);
    connect(FUndoImportAction, &QAction::triggered, this,
            Guarded(this, &TFiNat::UndoImportActionClick));
    FUi->StatusLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(FUi->StatusLabel, &QLabel::linkActivated, this,
            Guarded([this](const QString&) { UndoImportActionClick(); }));
}

void TFiNat::SetUpSpeciesViews() {
    // The find field above the species table; Ctrl+F anywhere in the window leads to it.
    addAction(FUi->FindSpeciesAction);
    connect(FUi->FindSpeciesAction, &QAction::triggered, this,
            Guarded(this, &TFiNat::FindSpeciesActionClick));
    connect(FUi->SpeciesSearchEdit, &QLineEdit::textChanged, this,
            Guarded(this, &TFiNat::SpeciesSearchEditChange));
    FUi->SpeciesSearchEdit->installEventFilter(new TClearOnEscape(FUi->SpeciesSearchEdit));

    // The species table sorts by a header click (names from A, numbers, dates and marks from
    // the most); it starts in the species collation.
    FSpeciesModel = new TSpeciesTableModel(SpeciesCollator(), this);
    FExcludedSpeciesModel = new TExcludedSpeciesModel(this);
    FUi->SpeciesList->setModel(FSpeciesModel);
    FUi->ExcludedSpeciesList->setModel(FExcludedSpeciesModel);
    FUi->SpeciesList->header()->setSortIndicator(TSpeciesTableModel::NameColumn,
                                                 Qt::AscendingOrder);
    FUi->SpeciesList->setSortingEnabled(true);
    for (QTreeView* list : {FUi->SpeciesList, FUi->ExcludedSpeciesList}) {
        list->header()->setStretchLastSection(false);
        list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        // Presses and keys in the lists, seen before the lists handle them.
        list->viewport()->installEventFilter(this);
        list->installEventFilter(this);
        list->setItemDelegate(new TPlainRowDelegate(list));
    }
    FSpeciesListNote = new TEmptyViewNote(FUi->SpeciesList);
    FExcludedSpeciesListNote = new TEmptyViewNote(FUi->ExcludedSpeciesList);
}

void TFiNat::SetUpLabels() {
    // Hidden controls keep their place, so that nothing moves when they appear.
    for (QWidget* widget : std::initializer_list<QWidget*>{
             FUi->RequestProgress, FUi->AuthorWebsiteLink, FUi->AuthorEmailLink}) {
        QSizePolicy policy = widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
    }

    // The load button stands out in the colours of the palette, light or dark.
    FUi->RequestButton->setPalette(AccentButtonPalette(palette()));
    FUi->SelectedAreaLabel->SetFullText(AreaTreeRootText);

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
}

void TFiNat::SetFirstSizeAndPlace() {
    setMinimumSize(MinimumClientSize);
    const QScreen* screen = this->screen();
    const QRect available =
        screen != nullptr ? screen->availableGeometry() : QRect(QPoint(), PreferredClientSize);
    resize(InitialClientSize(PreferredClientSize, MinimumClientSize, available, EstimatedFrame));
    move(CentredPosition(size(), available, EstimatedFrame));
    // The headings measure the widths the layout gives them.
    layout()->activate();
    SetHeadingSize(FUi->TitleLabel, 23);
    SetHeadingSize(FUi->SpeciesLabel, 17);
    SetHeadingSize(FUi->ExcludedSpeciesLabel, 17);
}

void TFiNat::FormCreate() {
    ShowControlKey(FUi->ExcludeHintLabel);
    ShowControlKey(FUi->RestoreHintLabel);

    FObservationSync = std::make_unique<TObservationSync>(
        QDir(FEnvironment.CacheFolder).filePath(QLatin1StringView(ObservationCopiesSubfolder)),
        FEnvironment.INat);

    const QDate today = QDate::currentDate();
    FUi->ReferenceDatePicker->setDate(today);
    FUi->StartDatePicker->setDate(today.addDays(-1));

    // The service's v2 takes the names only in its own letter case.
    FIconicTaxa = CanonicalIconicTaxa(FSettings.IconicTaxa());
    // The territory shows under its saved name at once; the catalogue confirms it once loaded.
    FSavedTerritory = FSettings.Territory();
    if (!FSavedTerritory.isEmpty())
        FUi->SelectedAreaLabel->SetFullText(AreaPathName(FSavedTerritory));
    FSavedWindowGeometry = QByteArray::fromBase64(FSettings.WindowGeometry().toLatin1());

    FExcludedSpecies = std::make_unique<TExcludedSpecies>();
    FExclusionsPath = FEnvironment.ExclusionsPath;
    // Until the first save, the list of a copy whose folder has become read-only.
    const QString exclusionsToRead =
        ExclusionsFileToRead(FExclusionsPath, FEnvironment.ProgramFolderExclusionsPath);
    if (QFileInfo(exclusionsToRead).isFile())
        FExcludedSpecies->LoadFromFile(exclusionsToRead);
    RefreshExcludedSpeciesList();
    RefreshSpeciesList();
    FitSpeciesColumns();
    RefreshShownSelection();
}

void TFiNat::EnsureCatalogue() {
    if (FSearchArea != nullptr)
        return;
    FAreas = LoadAdministrativeAreas();
    FSearchArea = TAdministrativeArea::CombineRegions(FAreas);
    // A saved territory that the catalogue no longer has is forgotten: the whole territory.
    FSelectedArea = FindAreaByPath(FAreas, FSavedTerritory);
    FUi->SelectedAreaLabel->SetFullText(FSelectedArea != nullptr ? FSelectedArea->Name()
                                                                 : AreaTreeRootText);
}

bool TFiNat::event(QEvent* Event) {
    if (Event->type() == QEvent::Paint && !FFirstPaintSeen) {
        FFirstPaintSeen = true;
        // Queued, so that it runs once the painted window has gone to the screen. By name, as
        // close in closeEvent.
        QMetaObject::invokeMethod(this, "FirstPaintDone", Qt::QueuedConnection);
    }
    return QWidget::event(Event);
}

void TFiNat::FirstPaintDone() {
    // The window system shows the first frame before the catalogue's load holds the thread.
    QGuiApplication::sync();
    if (!RunGuarded(&TFiNat::EnsureCatalogue, this))
        emit CatalogueFailed();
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
    EnsureCatalogue();
    const QDate startDate = FUi->StartDatePicker->date();
    TSyncResult synced;
    TObservationArray loaded;
    bool finished = false;
    try {
        finished = RunDownload(
            Full ? QStringLiteral("Полная загрузка наблюдений…")
                 : QStringLiteral("Загрузка наблюдений…"),
            LoadRetryText, [&] {
                FObservationSync->SetThrottleWaitEvent(FEnvironment.INat.OnThrottleWait);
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
    FLoadedIconicTaxa = FIconicTaxa;
    FLoadedAt = QDateTime::currentDateTime();
    FHasLoadedObservations = true;
    ApplySelectedArea();
    ScrollListsToTop();
    RefreshShownSelection();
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
    FSpeciesSummary = TSpeciesSummary(FObservations, FExcludedSpecies->Collator());
    MarkNewSinceLastLook();
    RefreshExcludedSpeciesList();
    RefreshSpeciesList();
    // Another set of rows: from the top, the columns fitted to it.
    FitSpeciesColumns();
    FUi->SpeciesList->scrollToTop();
    FUi->ExcludedSpeciesList->scrollToTop();
    RememberThisLook();
}

void TFiNat::MarkNewSinceLastLook() {
    const QString territory = TerritoryKey(FSelectedArea);
    const std::optional<QStringList> seen = ReadSeenSpecies(
        SeenSpeciesPath(FEnvironment.CacheFolder, territory, FIconicTaxa), territory, FIconicTaxa);
    // The first look at a territory marks nothing.
    if (seen)
        FSpeciesSummary.MarkNew(*seen);
}

void TFiNat::RememberThisLook() {
    const QString territory = TerritoryKey(FSelectedArea);
    WriteSeenSpecies(SeenSpeciesPath(FEnvironment.CacheFolder, territory, FIconicTaxa), territory,
                     FIconicTaxa, FSpeciesSummary.Names());
}

void TFiNat::RefreshExcludedSpeciesList() {
    FExcludedSpeciesSeparator = -1;
    TExcludedRows rows = BuildExcludedRows(FSpeciesSummary, *FExcludedSpecies);
    FExcludedSpeciesInSelectionCount = rows.InSelectionCount;
    FExcludedSpeciesSeparator = rows.Separator;
    const int scrolled = FUi->ExcludedSpeciesList->verticalScrollBar()->value();
    FExcludedSpeciesModel->SetRows(std::move(rows));
    FUi->ExcludedSpeciesList->verticalScrollBar()->setValue(scrolled);
    FExcludedSpeciesListNote->SetText(EmptyExcludedSpeciesListText());
}

void TFiNat::RefreshSpeciesList() {
    if (FHasLoadedObservations) {
        // The table keeps its sort and filter (the model's) and its scroll position.
        const int scrolled = FUi->SpeciesList->verticalScrollBar()->value();
        FSpeciesModel->SetRows(BuildSpeciesTableRows(FSpeciesSummary, *FExcludedSpecies));
        FUi->SpeciesList->verticalScrollBar()->setValue(scrolled);
        FUi->StatusLabel->setText(SpeciesCountsText(
            FObservations.size(), FSpeciesModel->TotalRowCount(), FSpeciesModel->NewRowCount()));
    }
    RefreshSpeciesListNote();
}

void TFiNat::RefreshSpeciesListNote() {
    FSpeciesListNote->SetText(EmptySpeciesListText(FHasLoadedObservations, FObservations.size(),
                                                   FSpeciesModel->TotalRowCount()));
}

void TFiNat::ScrollListsToTop() {
    FUi->SpeciesList->scrollToTop();
    FUi->ExcludedSpeciesList->scrollToTop();
}

void TFiNat::RefreshShownSelection() {
    const bool current = FHasLoadedObservations &&
                         FUi->StartDatePicker->date() == FLoadedStartDate &&
                         FIconicTaxa == FLoadedIconicTaxa;
    QString text;
    if (FHasLoadedObservations)
        text = current ? ShownSelectionText(FLoadedStartDate, FLoadedIconicTaxa,
                                            FUi->SelectedAreaLabel->FullText())
                       : StaleSelectionText(FLoadedStartDate);
    FUi->ShownSelectionLabel->SetFullText(text);
    // Enter's button while the lists lag behind the controls.
    FUi->RequestButton->setDefault(!current);
}

void TFiNat::FitSpeciesColumns() {
    FSpeciesColumnMeasures = MeasureSpeciesColumns(FUi->SpeciesList, *FSpeciesModel);
    ResizeSpeciesColumns(FUi->SpeciesList, FSpeciesColumnMeasures);
    FitExcludedColumns(FUi->ExcludedSpeciesList);
}

QString TFiNat::SpeciesMapAddress(const QString& TaxonIds) const {
    // The map covers the selected territory's box (the search territory's when none is) since
    // the loaded start date.
    const TAdministrativeArea& mapArea = FSelectedArea != nullptr ? *FSelectedArea : *FSearchArea;
    return SpeciesMapUrl(FLoadedStartDate, TaxonIds, mapArea.BoundsQuery(), FEnvironment.INat);
}

void TFiNat::SpeciesListMouseDown(const QAbstractItemView* Sender, Qt::MouseButton Button,
                                  TShiftState Shift, QPointF Position) {
    if (Button != Qt::LeftButton || (!Shift.Ctrl && !Shift.DoubleClick))
        return;
    const QModelIndex index = Sender->indexAt(Position.toPoint());
    if (!index.isValid())
        return;
    if (Shift.Ctrl) {
        // The first press of a Ctrl-double-click has moved the species already.
        if (!Shift.DoubleClick)
            MoveSpecies(Sender, index.row());
        return;
    }
    OpenSpeciesMap(Sender, index.row());
}

void TFiNat::SpeciesListKeyDown(QAbstractItemView* Sender, int Key,
                                Qt::KeyboardModifiers Modifiers) {
    const QModelIndex current = Sender->currentIndex();
    const bool enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
    if ((Key == Qt::Key_Down || Key == Qt::Key_Up) && !Sender->selectionModel()->hasSelection()) {
        SelectNearRow(Sender, FirstSelectableRow(Sender));
    } else if (current.isValid() &&
               (Key == Qt::Key_Delete || (enter && Modifiers.testFlag(Qt::ControlModifier)))) {
        const int row = current.row();
        MoveSpecies(Sender, row);
        // The row now holds the species that followed.
        SelectNearRow(Sender, row);
    } else if (current.isValid() && enter) {
        OpenSpeciesMap(Sender, current.row());
    }
}

bool TFiNat::IsSpeciesListKey(const QAbstractItemView* Sender, int Key,
                              Qt::KeyboardModifiers Modifiers) {
    const Qt::KeyboardModifiers others = Modifiers & ~Qt::KeypadModifier;
    switch (Key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        return others == Qt::NoModifier && !Sender->selectionModel()->hasSelection();
    case Qt::Key_Delete:
        return others == Qt::NoModifier;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return others == Qt::NoModifier || others == Qt::ControlModifier;
    default:
        return false;
    }
}

QString TFiNat::SpeciesAt(const QAbstractItemView* List, int Row) const {
    // The rows are the models' own, in their sort and filter.
    if (List == FUi->ExcludedSpeciesList)
        return Row == FExcludedSpeciesSeparator ? QString()
                                                : FExcludedSpeciesModel->Rows().Rows[Row];
    return FSpeciesModel->Species(Row).Name;
}

void TFiNat::MoveSpecies(const QAbstractItemView* List, int Row) {
    const bool excludedList = List == FUi->ExcludedSpeciesList;
    if (excludedList && Row == FExcludedSpeciesSeparator)
        return;
    const QString text = SpeciesAt(List, Row);
    // The import's undo would take this change back as well.
    ForgetImportUndo();
    if (excludedList)
        FExcludedSpecies->Remove(text);
    else
        FExcludedSpecies->Add(text);
    FExcludedSpecies->SaveToFile(FExclusionsPath);
    RefreshExcludedSpeciesList();
    RefreshSpeciesList();
}

void TFiNat::OpenSpeciesMap(const QAbstractItemView* List, int Row) {
    const bool excludedList = List == FUi->ExcludedSpeciesList;
    if (excludedList && Row == FExcludedSpeciesSeparator)
        return;
    // A species excluded but absent from the selection has no observation to map.
    if (excludedList && Row >= FExcludedSpeciesInSelectionCount)
        return;
    const QString text = SpeciesAt(List, Row);
    const QString taxonIds = CollectTaxonIds(
        FObservations, text, excludedList ? TSpeciesListKind::Excluded : TSpeciesListKind::Species,
        FExcludedSpecies->Collator());
    if (taxonIds.isEmpty())
        return;
    ShellOpen(SpeciesMapAddress(taxonIds));
}

bool TFiNat::eventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type type = Event->type();
    if (type == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(Event);
        if ((Watched == FUi->StartDatePicker || Watched == FUi->ReferenceDatePicker) &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            RunGuarded(&TFiNat::RequestButtonClick, this);
            return true;
        }
        for (QAbstractItemView* list :
             std::initializer_list<QAbstractItemView*>{FUi->SpeciesList, FUi->ExcludedSpeciesList})
            if (Watched == list && IsSpeciesListKey(list, key->key(), key->modifiers())) {
                RunGuarded(&TFiNat::SpeciesListKeyDown, this, list, key->key(), key->modifiers());
                return true;
            }
    }
    // A wider or narrower table shares its width anew.
    if (type == QEvent::Resize && Watched == FUi->SpeciesList->viewport())
        ResizeSpeciesColumns(FUi->SpeciesList, FSpeciesColumnMeasures);
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        const QAbstractItemView* list = nullptr;
        if (Watched == FUi->SpeciesList->viewport())
            list = FUi->SpeciesList;
        else if (Watched == FUi->ExcludedSpeciesList->viewport())
            list = FUi->ExcludedSpeciesList;
        if (list != nullptr) {
            const auto* mouse = static_cast<const QMouseEvent*>(Event);
            // A press whose handling failed goes no further.
            const TShiftState shift{mouse->modifiers().testFlag(Qt::ControlModifier),
                                    type == QEvent::MouseButtonDblClick};
            if (!RunGuarded(&TFiNat::SpeciesListMouseDown, this, list, mouse->button(), shift,
                            mouse->position()))
                return true;
            // A Ctrl-click has moved the species: the list must not select the row that has
            // come under the pointer.
            if (shift.Ctrl && mouse->button() == Qt::LeftButton)
                return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TFiNat::RestoreWindowGeometry() {
    const std::optional<QRect> savedFrame = SavedFrameGeometry(FSavedWindowGeometry);
    if (!savedFrame || !restoreGeometry(FSavedWindowGeometry))
        return;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    // A place on a screen since unplugged: the size stays, the window opens centred.
    if (!IsOnSomeScreen(*savedFrame, screens)) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen != nullptr)
            move(CentredPosition(size(), screen->availableGeometry(), EstimatedFrame));
    }
}

void TFiNat::SaveWindowGeometry() {
    const QByteArray state = saveGeometry();
    if (state == FSavedWindowGeometry)
        return;
    FSettings.SaveWindowGeometry(QString::fromLatin1(state.toBase64()));
    FSavedWindowGeometry = state;
}

void TFiNat::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::ApplicationPaletteChange)
        FUi->RequestButton->setPalette(AccentButtonPalette(palette()));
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
    FSpeciesSummary = TSpeciesSummary();
    FSpeciesModel->SetRows({});
    RefreshExcludedSpeciesList();
    RefreshSpeciesList();
    RefreshShownSelection();
    FUi->StatusLabel->setText(QStringLiteral("Настройки сохранены. Нажмите «Загрузить»."));
}

void TFiNat::AreaSettingsButtonClick() {
    EnsureCatalogue();
    const TAdministrativeArea* selectedArea = FSelectedArea;
    auto dialog = std::make_unique<TAreaSettingsForm>(this);
    const bool confirmed = dialog->EditSelection(FAreas, selectedArea, &ShellOpen);
    dialog.reset();
    if (!confirmed || selectedArea == FSelectedArea)
        return;

    // The file first: if it cannot be written, nothing of the window changes.
    FSavedTerritory = selectedArea != nullptr ? AreaPath(FAreas, *selectedArea) : QStringList();
    FSettings.SaveTerritory(FSavedTerritory);
    FSelectedArea = selectedArea;
    FUi->SelectedAreaLabel->SetFullText(FSelectedArea != nullptr ? FSelectedArea->Name()
                                                                 : AreaTreeRootText);
    if (FHasLoadedObservations) {
        ApplySelectedArea();
        ScrollListsToTop();
    } else {
        FUi->StatusLabel->setText(QStringLiteral("Территория выбрана. Нажмите «Загрузить»."));
    }
    RefreshShownSelection();
}

bool TFiNat::RunDownload(const QString& StatusText, const QString& Retry,
                         const std::function<void()>& Download) {
    FUi->RequestProgress->setValue(0);
    // The bar takes the place of the line above the lists while it runs.
    FUi->ShownSelectionLabel->hide();
    FUi->RequestProgress->show();
    QPushButton* const commands[] = {FUi->RequestButton, FUi->SettingsButton,
                                     FUi->AreaSettingsButton};
    for (QPushButton* button : commands)
        button->setEnabled(false);
    FDownloadCancellation.Reset();
    FDownloading = true;
    // Whatever happens below, the window leaves the loading state.
    const auto restore = qScopeGuard([this, &commands] {
        FEnvironment.INat.OnThrottleWait = nullptr;
        FDownloading = false;
        for (QPushButton* button : commands)
            button->setEnabled(true);
        FUi->RequestProgress->hide();
        FUi->ShownSelectionLabel->show();
    });
    FUi->StatusLabel->setText(StatusText);
    FUi->StatusLabel->repaint();
    // While iNaturalist asks to wait, the status line counts the wait down.
    FEnvironment.INat.OnThrottleWait = [this, StatusText](std::chrono::seconds Left) {
        FUi->StatusLabel->setText(Left > std::chrono::seconds::zero() ? ThrottleWaitStatus(Left)
                                                                      : StatusText);
        FUi->StatusLabel->repaint();
    };

    TUserInputDropper dropper([this] { FDownloadCancellation.Cancel(); });
    try {
        Download();
    } catch (const TDownloadCancelled&) {
        // Stopped by the user: no failure, and nothing changes but the status line.
        dropper.DropQueuedInput();
        FUi->StatusLabel->setText(QStringLiteral("Загрузка прервана."));
        return false;
    } catch (const TDownloadError& Failure) {
        dropper.DropQueuedInput();
        throw TAdvisedError(DownloadFailureAdvice(Failure, Retry), Failure.Message());
    } catch (...) {
        dropper.DropQueuedInput();
        throw;
    }
    dropper.DropQueuedInput();
    return true;
}

void TFiNat::SpeciesListContextMenu(const QAbstractItemView* Sender, QPoint Position) {
    QMenu* menu = Sender == FUi->ExcludedSpeciesList ? FExcludedSpeciesListMenu : FSpeciesListMenu;
    menu->popup(Sender->viewport()->mapToGlobal(Position));
}

void TFiNat::CopyListActionClick(const QAbstractItemView* Sender) {
    const QString text =
        Sender == FUi->ExcludedSpeciesList
            ? ListClipboardText(FExcludedSpeciesModel->Rows().Rows, FExcludedSpeciesSeparator)
            : ListClipboardText(ShownSpeciesNames(*FSpeciesModel));
    QGuiApplication::clipboard()->setText(text);
}

void TFiNat::CopySpeciesTableActionClick() {
    QGuiApplication::clipboard()->setText(
        TableClipboardText(ShownTableCells(*FSpeciesModel, ShownColumns(FUi->SpeciesList))));
}

void TFiNat::SaveSpeciesCsvActionClick() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранить как CSV"),
        QDir(folder).filePath(QStringLiteral("Виды.csv")), QStringLiteral("CSV (*.csv)"));
    if (!path.isEmpty())
        SaveSpeciesCsv(path);
}

void TFiNat::SaveSpeciesCsv(const QString& Path) {
    const TTableCells cells = ShownTableCells(*FSpeciesModel, ShownColumns(FUi->SpeciesList));
    const QStringList links = ShownSpeciesMapLinks(
        *FSpeciesModel, TTaxonIdIndex(FObservations, FExcludedSpecies->Collator()),
        [this](const QString& TaxonIds) { return SpeciesMapAddress(TaxonIds); });
    WriteUtf8BomLines(Path, CsvRecords(cells, links));
}

void TFiNat::SpeciesSearchEditChange(const QString& Text) {
    FSpeciesModel->SetFilter(Text);
    RefreshSpeciesListNote();
}

void TFiNat::FindSpeciesActionClick() {
    FUi->SpeciesSearchEdit->setFocus(Qt::ShortcutFocusReason);
    FUi->SpeciesSearchEdit->selectAll();
}

void TFiNat::ExcludeMySpeciesActionClick() {
    EnsureCatalogue();
    QString userLogin = FSettings.UserLogin();
    const QString storedLogin = userLogin;
    bool everywhere = false;
    auto dialog = std::make_unique<TMyObservationsForm>(this);
    const bool confirmed = dialog->EditSelection(userLogin, everywhere);
    dialog.reset();
    if (!confirmed)
        return;

    // Both files must take the result before anything is asked of the service.
    FExcludedSpecies->CheckCanSave(FExclusionsPath);
    const bool newLogin = userLogin != storedLogin;
    if (newLogin)
        FSettings.CheckCanSave();

    const QString previousStatus = FUi->StatusLabel->text();
    try {
        TUserSpecies species;
        const bool finished = RunDownload(
            QStringLiteral("Загрузка видов пользователя…"),
            ImportRetryText(FUi->ExcludeMySpeciesAction->text()), [&] {
                species = FetchMySpecies(
                    userLogin, FIconicTaxa, *FSearchArea, everywhere,
                    [this](int32_t Received, int32_t Total) { FetchProgress(Received, Total); },
                    FEnvironment.INat, &FDownloadCancellation);
            });
        if (!finished)
            return;

        const QStringList newNames = NewExclusions(*FExcludedSpecies, species.DisplayNames);
        auto preview = std::make_unique<TImportPreviewForm>(this);
        const bool accepted = preview->Confirm(
            ImportPreviewText(species.DisplayNames.size(), newNames.size()), newNames);
        preview.reset();
        if (!accepted) {
            FUi->StatusLabel->setText(previousStatus);
            return;
        }

        // The exclusions first: the login is remembered only for an import that took place.
        int added = 0;
        TImportUndo undo =
            ApplyImport(*FExcludedSpecies, FExclusionsPath, species.DisplayNames, added);
        FImportUndo.reset();
        if (added > 0)
            FImportUndo = std::move(undo);
        if (newLogin)
            FSettings.SaveUserLogin(userLogin);
        RefreshExcludedSpeciesList();
        RefreshSpeciesList();
        FUndoImportAction->setEnabled(FImportUndo.has_value());
        FUi->StatusLabel->setText(ImportStatusText(added, species, FImportUndo.has_value()));
    } catch (...) {
        FUi->StatusLabel->setText(previousStatus);
        throw;
    }
}

void TFiNat::UndoImportActionClick() {
    if (!FImportUndo)
        return;
    UndoImport(*FExcludedSpecies, FExclusionsPath, *FImportUndo);
    ForgetImportUndo();
    RefreshExcludedSpeciesList();
    RefreshSpeciesList();
    FUi->StatusLabel->setText(QStringLiteral("Импорт отменён: исключения снова такие, как были."));
}

void TFiNat::ForgetImportUndo() {
    FImportUndo.reset();
    FUndoImportAction->setEnabled(false);
}
