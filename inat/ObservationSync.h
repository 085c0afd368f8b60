#pragma once

#include "INatClient.h"
#include "INatObservations.h"
#include "ObservationStore.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

/// How a sync brought the stored copy up to date.
enum class TSyncKind {
    Full,      // every observation since the start date downloaded anew
    Unchanged, // one request: the service's search matched what the copy holds
    Delta,     // the changes since the last sync, and a reconciliation of ids when needed
};

/// The answer of a sync: the observations since the start date, and what the status line may
/// need to say about how they came.
struct TSyncResult {
    TObservationArray Observations; // observed on or after the start date, by ascending id
    TSyncKind Kind = TSyncKind::Full;
    bool FellBackToV1 = false; // v2 refused the search; v1 answered it
    /// The copy could not be written (read-only folder, full disk): the next start downloads
    /// everything again. Reported by the first sync that meets it, not by later ones.
    bool CopyNotSaved = false;
    int Requests = 0; // requests sent, 429 repeats not counted
};

/// Keeps, for each search (iconic taxa, bounding box, API host), every observation the service
/// returned since a horizon date, in memory and in a versioned file in Folder, and brings it up
/// to date with as few requests as the service allows.
///
/// A sync is full (every page since the start date, by ascending id) when there is no usable
/// copy, the start date lies before the copy's horizon, its last full sync is over a week old,
/// or the caller asks for one. Otherwise one request compares the service's count and newest
/// update with those the copy holds; when they differ, the observations updated since the
/// last sync's server time (less an hour, for late indexing) replace the stored ones, and when
/// the count still differs, the live ids are listed to drop the deleted and fetch the missing.
///
/// The copy changes only when every step succeeded: a failure or cancel leaves it, its
/// watermark and its file as they were. Requests go to API v2 with ObservationFields; when v2
/// refuses (CallsForV1) the whole sync runs once more on v1. Ids are always listed on v1.
class TObservationSync {
public:
    /// Now is the program's clock for the weekly full sync (tests move it); empty: the
    /// system's.
    TObservationSync(QString Folder, TINatSettings Settings, std::function<QDateTime()> Now = {});

    /// What the syncs from now on tell while iNaturalist asks to wait (TINatSettings).
    void SetThrottleWaitEvent(std::function<void(std::chrono::seconds Left)> OnThrottleWait);

    /// Brings the copy for the search up to date and answers it for StartDate. Full forces a
    /// full sync. Throws the errors of TINatClient::GetPage, and those of the page steps
    /// (TakeObservationsPage, CheckTrimmedPage) as BrokenAnswer (ReadAnswer); TDownloadCancelled
    /// when cancelled.
    TSyncResult Sync(const QDate& StartDate, const QString& IconicTaxa, const QString& BoundsQuery,
                     bool Full, const TFetchProgressEvent& OnProgress,
                     TDownloadCancellation* Cancellation = nullptr);

    /// The copy held in memory for the search; null before its first sync in this run.
    std::shared_ptr<const TObservationStore> Copy(const QString& IconicTaxa,
                                                  const QString& BoundsQuery) const;
    /// The file of the copy for the search.
    QString CopyPath(const QString& IconicTaxa, const QString& BoundsQuery) const;

private:
    QString KeyOf(const QString& IconicTaxa, const QString& BoundsQuery) const;

    QString FFolder;
    TINatSettings FSettings;
    std::function<QDateTime()> FNow;
    QHash<QString, std::shared_ptr<const TObservationStore>> FCopies;
    bool FSaveFailureReported = false;
};
