#pragma once

#include "AdministrativeAreas.h"
#include "ExclusionsLocation.h"
#include "INatObservations.h"
#include "MainSettings.h"
#include "ObservationSets.h"
#include "ObservationSync.h"
#include "SpeciesListCommands.h"
#include "SpeciesLists.h"
#include "SpeciesSummary.h"
#include "SpeciesViews.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAbstractItemView;
class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class TEmptyViewNote;
class TExcludedSpeciesModel;
class TSpeciesTableModel;
namespace Ui {
class TFiNat;
}

/// Opens Url with the desktop's "open" action: a web or "mailto:" address in the program the
/// user chose for it, a local file (a path or a "file:" address) in the program for its type.
/// Throws TError "Не удалось открыть <Url>" when the desktop refuses.
void ShellOpen(const QString& Url);

/// The program's cache folder: the user's cache folder (~/.cache/Quorvale,
/// %LOCALAPPDATA%\Quorvale\cache). Deleting it is always safe: the next load downloads in full
/// and marks no species new.
QString DefaultCacheFolder();

/// The folder under the cache folder that holds the stored copies of the observations, apart
/// from the last looks, so that one failing to be written leaves the other be.
inline constexpr char ObservationCopiesSubfolder[] = "observations";

/// What the main window reads, writes and talks to. The defaults are the program's own.
struct TFiNatEnvironment {
    TINatSettings INat = TINatSettings::Default();
    QString SettingsPath = SettingsFilePath();
    QString ExclusionsPath = ExclusionsFilePath();
    /// Read at start when ExclusionsPath has no file yet: the file beside a program whose folder
    /// takes no writing (ExclusionsFileToRead); empty: none.
    QString ProgramFolderExclusionsPath = DefaultProgramFolderExclusionsPath();
    /// Where the species of the last look at each territory are remembered (SeenSpecies); the
    /// stored copies of the observations are in its ObservationCopiesSubfolder.
    QString CacheFolder = DefaultCacheFolder();
};

/// The modifier state of a press in a species list.
struct TShiftState {
    bool Ctrl = false;        // the Control key (Command on macOS) is held
    bool DoubleClick = false; // the press completes a double click
};

/// The main window: the date and the commands at the top, the status line, the species of the
/// current selection and the excluded species side by side, the credits at the foot.
///
/// It owns the territory catalogue, the search territory (the catalogue's roots merged), the
/// stored copies of the observations and the exclusions for its whole life. Handlers throw
/// their errors; the wiring (Guarded, RunGuarded) shows them in the error box.
class TFiNat : public QWidget {
    Q_OBJECT
public:
    /// Lays the window out (800 × 630 where the screen has room, else smaller, centred on the
    /// screen), runs FormCreate and then returns the window to the size and place it had when
    /// it was last closed, a place off every screen excepted. The catalogue waits for the first
    /// paint (EnsureCatalogue). Throws TError when a settings or exclusions file that exists
    /// cannot be read.
    explicit TFiNat(TFiNatEnvironment Environment = {}, QWidget* Parent = nullptr);
    ~TFiNat() override;
    TFiNat(const TFiNat&) = delete;
    TFiNat& operator=(const TFiNat&) = delete;

    /// Set the start date 1, 3 or 7 days before the reference date; nothing is loaded.
    void OneDayButtonClick();
    void ThreeDaysButtonClick();
    void OneWeekButtonClick();
    /// Opens the address that the clicked link label (Sender) holds in its tooltip.
    void AuthorLinkClick(const QLabel* Sender);
    /// Shows the observations since the start date for the iconic taxa setting, brought up to
    /// date for the whole search territory (the stored copy and what changed since; with Shift
    /// held, everything anew) and filtered to it. On a failure the status line says so and
    /// when the lists shown were last brought up to date, the earlier data stays and the error
    /// is rethrown. During the download user input is dropped, not queued for later; Esc stops
    /// the download, which then leaves everything as it was under the status «Загрузка
    /// прервана.» (with the time of the lists shown).
    void RequestButtonClick();
    /// «Обновить полностью» (the species list's context menu, Shift+click on «Загрузить»):
    /// the load above, downloading every observation anew, which repairs what the changes since
    /// the last load cannot show (coordinates hidden later, renamed taxa).
    void FullSyncActionClick();
    /// A press in SpeciesList or ExcludedSpeciesList (Sender) at Position (viewport
    /// coordinates), in any column of the row under it, however the table is sorted or
    /// filtered: a Ctrl-click moves the row's species between the lists and saves the
    /// exclusions, keeping the tables' sort and scroll position; a double click opens the
    /// species' observation map.
    void SpeciesListMouseDown(const QAbstractItemView* Sender, Qt::MouseButton Button,
                              TShiftState Shift, QPointF Position);
    /// A key in SpeciesList or ExcludedSpeciesList (Sender), one IsSpeciesListKey takes: Down
    /// or Up with no row selected selects the first row; Enter opens the current species' map
    /// as a double click does; Delete or Ctrl+Enter moves it to the other list as a Ctrl-click
    /// does, the species that followed it in the table's order becoming the current row.
    void SpeciesListKeyDown(QAbstractItemView* Sender, int Key, Qt::KeyboardModifiers Modifiers);
    /// Whether SpeciesListKeyDown acts on Key in Sender; other keys are the list's own.
    static bool IsSpeciesListKey(const QAbstractItemView* Sender, int Key,
                                 Qt::KeyboardModifiers Modifiers);
    /// Runs the iconic taxa dialog; a changed setting is saved first, then nothing is loaded.
    void SettingsButtonClick();
    /// Runs the territory dialog; a changed territory narrows the loaded set without a download.
    void AreaSettingsButtonClick();
    /// A right click in SpeciesList or ExcludedSpeciesList (Sender) at Position (viewport
    /// coordinates): shows the list's context menu there.
    void SpeciesListContextMenu(const QAbstractItemView* Sender, QPoint Position);
    /// «Копировать список» (context menu or Ctrl+C) of SpeciesList or ExcludedSpeciesList
    /// (Sender): puts the names of the rows shown, without the separator, on the clipboard as
    /// text lines.
    void CopyListActionClick(const QAbstractItemView* Sender);
    /// «Копировать таблицу»: the species table as shown (its visible columns in their order,
    /// the rows the find field leaves, sorted as shown), tab-separated with a header row.
    void CopySpeciesTableActionClick();
    /// «Сохранить как CSV…»: asks for a file and saves the table there (SaveSpeciesCsv).
    void SaveSpeciesCsvActionClick();
    /// Writes the species table as shown to Path as CSV: UTF-8 with a byte-order mark, RFC 4180
    /// quoting, each species' observation map link as a last column. Throws TError when the
    /// file cannot be written.
    void SaveSpeciesCsv(const QString& Path);
    /// The find field's text changed: the species table shows only the rows it matches.
    void SpeciesSearchEditChange(const QString& Text);
    /// Ctrl+F: to the find field, its text selected.
    void FindSpeciesActionClick();
    /// «Исключить мои виды с iNaturalist…» (in both lists' menus): asks for the user's
    /// iNaturalist login and where his observations count, checks that the exclusions and
    /// settings files can take the result, downloads the species he has observed (in the search
    /// territory: his observations in its box that the territory contains; everywhere: the
    /// service's species counts), shows what it found and the names new to the exclusions, and
    /// on «Исключить» adds them in one save, then remembers the login. The status line then
    /// offers «Отменить» (also Ctrl+Z). On a failure (an unknown login included) nothing
    /// changes and the error is rethrown. During the download input is dropped as during a
    /// load; Esc stops it, leaving everything as it was under the status «Загрузка прервана.».
    void ExcludeMySpeciesActionClick();
    /// «Отменить» after an import (Ctrl+Z): puts ignore.txt back byte for byte as it was before
    /// the import, and the exclusions with it. Offered until the exclusions change otherwise.
    void UndoImportActionClick();

    /// Loads the catalogue unless it is loaded: the search territory, and the saved territory
    /// when the catalogue still has it. The window loads it right after its first paint; a
    /// handler that needs it calls this first. Throws TError when the catalogue cannot be read.
    void EnsureCatalogue();
    bool HasCatalogue() const { return FSearchArea != nullptr; }

signals:
    /// The catalogue's load after the first paint failed; the error box has shown why. Without
    /// its catalogue the window cannot work: the program ends.
    void CatalogueFailed();

protected:
    /// Notes the first paint, after which the catalogue is loaded.
    bool event(QEvent* Event) override;
    /// Hands presses in the two species lists to SpeciesListMouseDown and their keys to
    /// SpeciesListKeyDown; Enter in a date field loads.
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    /// A new palette (a dark theme) gives the load button its tint anew.
    void changeEvent(QEvent* Event) override;
    /// During a download a close request (the title bar, Alt+F4) stops the download and closes
    /// the window once it has stopped; otherwise the window's size and place are saved in the
    /// settings file and the window closes.
    void closeEvent(QCloseEvent* Event) override;

private:
    // The constructor's steps, in order, after setupUi; then FormCreate and the saved geometry.
    /// The command buttons, F5, the date fields' Enter and the links at the foot.
    void ConnectCommands();
    /// The two lists' context menus and their actions, «Обновить полностью» (Shift+F5) included.
    void CreateListMenus();
    /// The last import's undo: Ctrl+Z and the «Отменить» link in the status line.
    void CreateImportUndo();
    /// The find field, the two tables' models, headers, delegates and empty-list notes, and the
    /// event filters that hand the lists' presses and keys to the window.
    void SetUpSpeciesViews();
    /// The load button's tint, the territory label, the author's credit; hidden controls keep
    /// their place.
    void SetUpLabels();
    /// The minimum size, the first size and place on the window's screen, the headings' sizes.
    void SetFirstSizeAndPlace();
    /// The initial state: the hints' Ctrl, the dates, the saved settings and territory, the
    /// exclusions and the lists.
    void FormCreate();
    void LoadObservations(bool Full);
    /// Loads the catalogue once the first paint is on the screen; on a failure the error box
    /// says why and CatalogueFailed follows.
    Q_INVOKABLE void FirstPaintDone();
    void RestoreWindowGeometry();
    void SaveWindowGeometry();
    void FetchProgress(int32_t Received, int32_t Total);
    void ApplySelectedArea();
    void RefreshExcludedSpeciesList();
    void RefreshSpeciesList();
    /// The species table's note for when it shows no row.
    void RefreshSpeciesListNote();
    void ScrollListsToTop();
    /// The line above the lists: what they show, or that the date or the groups now differ from
    /// it (the load button is then the default).
    void RefreshShownSelection();
    /// Moves the species of Row of List (either species list) to the other list and saves the
    /// exclusions; the separator row does nothing.
    void MoveSpecies(const QAbstractItemView* List, int Row);
    /// Opens the observation map of the species of Row of List, when it has observations.
    void OpenSpeciesMap(const QAbstractItemView* List, int Row);
    /// The name of the species of Row of List as the model shows it, however sorted or
    /// filtered; empty for the separator row.
    QString SpeciesAt(const QAbstractItemView* List, int Row) const;
    /// After a load or a territory change: marks the species absent from the last look at this
    /// territory and groups, then remembers the species shown now for the next look.
    void MarkNewSinceLastLook();
    void RememberThisLook();
    /// Measures the species table's texts (after a load or a territory change) and sizes its
    /// columns to them; the name takes the rest.
    void FitSpeciesColumns();
    /// The address of the observation map of TaxonIds (SpeciesMapUrl for the loaded set).
    QString SpeciesMapAddress(const QString& TaxonIds) const;
    void SetStartDateBeforeReference(int Days);
    void ForgetImportUndo();
    /// Runs Download (which passes FDownloadCancellation to the client) in the loading state:
    /// StatusText in the status line, the progress bar shown, the command buttons disabled,
    /// user input dropped and Esc or a close request taken as a cancel; while iNaturalist asks
    /// to wait, the status line counts the wait down instead. False when the user stopped it:
    /// the status line then says «Загрузка прервана.». A failed download passes on as a
    /// TAdvisedError with DownloadFailureAdvice (Retry: how to try again) over its message;
    /// other errors pass on unchanged.
    bool RunDownload(const QString& StatusText, const QString& Retry,
                     const std::function<void()>& Download);

    std::unique_ptr<Ui::TFiNat> FUi;
    TFiNatEnvironment FEnvironment;
    TMainSettings FSettings;
    QMenu* FSpeciesListMenu = nullptr;                      // owned by the window
    QMenu* FExcludedSpeciesListMenu = nullptr;              // owned by the window
    QAction* FFullSyncAction = nullptr;                     // owned by the window
    TSpeciesTableModel* FSpeciesModel = nullptr;            // owned by the window
    TExcludedSpeciesModel* FExcludedSpeciesModel = nullptr; // owned by the window
    TEmptyViewNote* FSpeciesListNote = nullptr;             // owned by SpeciesList
    TEmptyViewNote* FExcludedSpeciesListNote = nullptr;     // owned by ExcludedSpeciesList

    // Declared so that destruction frees the exclusions, the copies, the search territory and
    // the catalogue, in this order; FSelectedArea belongs to FAreas.
    TAdministrativeAreaList FAreas;
    std::unique_ptr<TAdministrativeArea> FSearchArea;
    const TAdministrativeArea* FSelectedArea = nullptr;
    // The selected territory's path of names as saved; restored once the catalogue is loaded.
    QStringList FSavedTerritory;
    bool FFirstPaintSeen = false;
    std::unique_ptr<TObservationSync> FObservationSync;
    TObservationArray FLoadedObservations;
    TObservationArray FObservations;
    // FObservations counted by species; rebuilt whenever FObservations changes.
    TSpeciesSummary FSpeciesSummary;
    // The widest text of each species table column with its margins, and each header's; the
    // columns share a new width of the table by them.
    TSpeciesColumnMeasures FSpeciesColumnMeasures;
    QString FIconicTaxa;
    QByteArray FSavedWindowGeometry; // QWidget::saveGeometry's state, as last read or saved
    QDate FLoadedStartDate;
    QString FLoadedIconicTaxa; // the iconic taxa setting of FLoadedObservations
    QDateTime FLoadedAt;       // when the lists shown were brought up to date
    bool FHasLoadedObservations = false;
    std::unique_ptr<TExcludedSpecies> FExcludedSpecies;
    QString FExclusionsPath;
    int32_t FExcludedSpeciesSeparator = -1;
    int32_t FExcludedSpeciesInSelectionCount = 0;
    // Esc and a close request stop the download in progress through it.
    TDownloadCancellation FDownloadCancellation;
    // The last import's undo, while no other change of the exclusions came after it.
    std::optional<TImportUndo> FImportUndo;
    QAction* FUndoImportAction = nullptr; // owned by the window
    bool FDownloading = false;
};
