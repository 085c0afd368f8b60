#pragma once

#include "AdministrativeAreas.h"
#include "ExclusionsLocation.h"
#include "INatObservations.h"
#include "MainSettings.h"
#include "ObservationSets.h"
#include "ObservationSync.h"
#include "SpeciesLists.h"

#include <QDate>
#include <QDateTime>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QCloseEvent;
class QLabel;
class QListWidget;
class QMenu;
namespace Ui {
class TFiNat;
}

/// Opens Url with the desktop's "open" action: a web or "mailto:" address in the program the
/// user chose for it, a local file (a path or a "file:" address) in the program for its type.
/// Throws TError "Не удалось открыть <Url>" when the desktop refuses.
void ShellOpen(const QString& Url);

/// The folder of the stored copies of the observations: the user's cache folder
/// (~/.cache/Quorvale, %LOCALAPPDATA%\Quorvale\cache). Deleting it is always safe: the next
/// load downloads in full.
QString ObservationCopiesFolder();

/// What the main window reads, writes and talks to. The defaults are the program's own.
struct TFiNatEnvironment {
    TINatSettings INat = TINatSettings::Default();
    QString SettingsPath = SettingsFilePath();
    QString ExclusionsPath = ExclusionsFilePath();
    QString CacheFolder = ObservationCopiesFolder();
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
    /// it was last closed, a place off every screen excepted.
    /// Throws TError when the catalogue, or a settings or exclusions file that exists, cannot
    /// be read.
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
    /// coordinates): a Ctrl-click moves the row's species between the lists and saves the
    /// exclusions; a double click opens the species' observation map.
    void SpeciesListMouseDown(QListWidget* Sender, Qt::MouseButton Button, TShiftState Shift,
                              QPointF Position);
    /// Runs the iconic taxa dialog; a changed setting is saved first, then nothing is loaded.
    void SettingsButtonClick();
    /// Runs the territory dialog; a changed territory narrows the loaded set without a download.
    void AreaSettingsButtonClick();
    /// A right click in SpeciesList or ExcludedSpeciesList (Sender) at Position (viewport
    /// coordinates): shows the list's context menu there.
    void SpeciesListContextMenu(const QListWidget* Sender, QPoint Position);
    /// «Копировать список» (context menu or Ctrl+C) of SpeciesList or ExcludedSpeciesList
    /// (Sender): puts the list's rows, without the separator, on the clipboard as text lines.
    void CopyListActionClick(const QListWidget* Sender);
    /// «Исключить мои виды с iNaturalist…»: asks for the user's iNaturalist login and where his
    /// observations count, downloads the species he has observed and adds their display names
    /// to the exclusions in one save; the login is remembered in the settings file. On a
    /// failure (an unknown login included) nothing changes and the error is rethrown. During
    /// the download input is dropped as during a load; Esc stops it, leaving everything as it
    /// was under the status «Загрузка прервана.».
    void ExcludeMySpeciesActionClick();

protected:
    /// Hands presses in the two species lists to SpeciesListMouseDown.
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    /// During a download a close request (the title bar, Alt+F4) stops the download and closes
    /// the window once it has stopped; otherwise the window's size and place are saved in the
    /// settings file and the window closes.
    void closeEvent(QCloseEvent* Event) override;

private:
    void FormCreate();
    void LoadObservations(bool Full);
    void RestoreWindowGeometry();
    void SaveWindowGeometry();
    void FetchProgress(int32_t Received, int32_t Total);
    void ApplySelectedArea();
    void RefreshExcludedSpeciesList();
    void RefreshSpeciesList();
    void SetStartDateBeforeReference(int Days);
    /// Runs Download (which passes FDownloadCancellation to the client) in the loading state:
    /// StatusText in the status line, the progress bar shown, the command buttons disabled,
    /// user input dropped and Esc or a close request taken as a cancel. False when the user
    /// stopped it: the status line then says «Загрузка прервана.». Errors pass on unchanged.
    bool RunDownload(const QString& StatusText, const std::function<void()>& Download);

    std::unique_ptr<Ui::TFiNat> FUi;
    TFiNatEnvironment FEnvironment;
    TMainSettings FSettings;
    QMenu* FSpeciesListMenu = nullptr;         // owned by the window
    QMenu* FExcludedSpeciesListMenu = nullptr; // owned by the window
    QAction* FFullSyncAction = nullptr;        // owned by the window

    // Declared so that destruction frees the exclusions, the copies, the search territory and
    // the catalogue, in this order; FSelectedArea belongs to FAreas.
    TAdministrativeAreaList FAreas;
    std::unique_ptr<TAdministrativeArea> FSearchArea;
    const TAdministrativeArea* FSelectedArea = nullptr;
    std::unique_ptr<TObservationSync> FObservationSync;
    TObservationArray FLoadedObservations;
    TObservationArray FObservations;
    QString FIconicTaxa;
    QString FSavedWindowGeometry; // as the settings file holds it: QWidget::saveGeometry, base64
    QDate FLoadedStartDate;
    QDateTime FLoadedAt; // when the lists shown were brought up to date
    bool FHasLoadedObservations = false;
    std::unique_ptr<TExcludedSpecies> FExcludedSpecies;
    QString FExclusionsPath;
    int32_t FExcludedSpeciesSeparator = -1;
    int32_t FExcludedSpeciesInSelectionCount = 0;
    // Esc and a close request stop the download in progress through it.
    TDownloadCancellation FDownloadCancellation;
    bool FDownloading = false;
};
