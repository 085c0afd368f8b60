/*
 * Carries out the download behind the import of the user's own species and words its results. The
 * everywhere case asks the service for species counts with no place query. The territory case
 * downloads observations in the area's bounding box and keeps only those IsInArea accepts.
 */
#include "MySpeciesImport.h"

#include "ObservationSets.h"
#include "SpeciesListCommands.h"

TUserSpecies FetchMySpecies(const QString& UserLogin, const QString& IconicTaxa,
                            const TAdministrativeArea& SearchArea, bool Everywhere,
                            const TFetchProgressEvent& OnProgress, const TINatSettings& Settings,
                            TDownloadCancellation* Cancellation) {
    if (Everywhere)
        return FetchSpeciesCounts({UserLogin, IconicTaxa, QString()}, OnProgress, Settings,
                                  Cancellation);
    return FetchUserObservedSpecies(
        {UserLogin, IconicTaxa, SearchArea.BoundsQuery()},
        [&SearchArea](const TObservation& Observation) {
            return IsInArea(Observation, SearchArea);
        },
        OnProgress, Settings, Cancellation);
}

QString ImportRetryText(QString ActionText) {
    // ActionText is taken by value so that remove can strip the mnemonic marks in place: «&Импорт»
    // becomes «Импорт».
    return QStringLiteral("выберите «%1» ещё раз").arg(ActionText.remove(u'&'));
}

QString ImportStatusText(int Added, const TUserSpecies& Species, bool CanUndo) {
    // The counts text is HTML-escaped because the status line is rich text; the undo link is added
    // unescaped so that it stays a link.
    return AddedExclusionsText(Added, Species).toHtmlEscaped() +
           (CanUndo ? QStringLiteral(" <a href=\"undo\">Отменить</a>") : QString());
}
