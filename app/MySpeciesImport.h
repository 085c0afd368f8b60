#pragma once

#include "AdministrativeAreas.h"
#include "INatObservations.h"
#include "INatSpeciesCounts.h"

#include <QString>

// What «Исключить мои виды с iNaturalist…» asks of iNaturalist and what the status line says
// after it; the window keeps the dialogs, the loading state and the lists.

/// Downloads the species UserLogin has observed of IconicTaxa. Everywhere: the service's
/// species counts (FetchSpeciesCounts). Otherwise his observations in SearchArea's box, of which
/// those SearchArea contains count, by the rule of a load (IsInArea; FetchUserObservedSpecies):
/// the box holds much that is not the territory. OnProgress, Settings, Cancellation and the
/// errors are those of the two downloads.
TUserSpecies FetchMySpecies(const QString& UserLogin, const QString& IconicTaxa,
                            const TAdministrativeArea& SearchArea, bool Everywhere,
                            const TFetchProgressEvent& OnProgress, const TINatSettings& Settings,
                            TDownloadCancellation* Cancellation);

/// How to try the import again, for the advice over a failed download: «выберите «<ActionText>»
/// ещё раз», the action's text without its mnemonic marks (&).
QString ImportRetryText(QString ActionText);

/// The status line after an import, as rich text: AddedExclusionsText(Added, Species), and when
/// the import can be taken back (CanUndo), the link «Отменить» (href "undo") after it.
QString ImportStatusText(int Added, const TUserSpecies& Species, bool CanUndo);
