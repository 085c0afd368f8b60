#include "SpeciesListCommands.h"

QString ListClipboardText(const QStringList& Rows, int Separator) {
    QString text;
    for (qsizetype i = 0; i < Rows.size(); ++i) {
        if (i != Separator)
            text += Rows[i] + u'\n';
    }
    return text;
}

int AddExclusions(TExcludedSpecies& Excluded, const QStringList& Names) {
    int added = 0;
    for (const QString& name : Names) {
        // An empty name would hide nothing: the species list never shows one.
        if (!name.isEmpty() && Excluded.Add(name))
            ++added;
    }
    return added;
}

QString AddedExclusionsText(int Count) {
    return QStringLiteral("Добавлено исключений: %1.").arg(Count);
}
