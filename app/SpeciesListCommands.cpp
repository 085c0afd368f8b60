#include "SpeciesListCommands.h"

#include "Errors.h"
#include "TextFiles.h"

#include <QDir>
#include <QFile>

#include <utility>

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

QStringList NewExclusions(const TExcludedSpecies& Excluded, const QStringList& Names) {
    TExcludedSpecies merged = Excluded;
    QStringList added;
    for (const QString& name : Names) {
        if (!name.isEmpty() && merged.Add(name))
            added.append(ToSingleLine(name));
    }
    return added;
}

QString ImportPreviewText(qsizetype Found, qsizetype New) {
    return QStringLiteral("Найдено ваших видов: %1, из них новых для списка исключений: %2")
        .arg(Found)
        .arg(New);
}

QString AddedExclusionsText(int Count, const TUserSpecies& Species) {
    QString text = QStringLiteral("Добавлено исключений: %1.").arg(Count);
    if (Species.Truncated)
        text += QStringLiteral(" Импортированы первые %1 видов: iNaturalist отдаёт не больше.")
                    .arg(Species.Received);
    if (Species.OverlongNames > 0)
        text +=
            QStringLiteral(" Пропущено слишком длинных названий: %1.").arg(Species.OverlongNames);
    return text;
}

TFileSnapshot TakeFileSnapshot(const QString& Path) {
    TFileSnapshot snapshot;
    QFile file(Path);
    if (!file.exists())
        return snapshot;
    if (!file.open(QIODevice::ReadOnly))
        throw TError(QStringLiteral("Не удалось прочитать файл %1: %2")
                         .arg(QDir::toNativeSeparators(Path), file.errorString()));
    snapshot.Bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TError(QStringLiteral("Не удалось прочитать файл %1: %2")
                         .arg(QDir::toNativeSeparators(Path), file.errorString()));
    snapshot.Existed = true;
    return snapshot;
}

void RestoreFileSnapshot(const QString& Path, const TFileSnapshot& Snapshot) {
    if (Snapshot.Existed) {
        WriteFileAtomically(Path, Snapshot.Bytes);
        return;
    }
    QFile file(Path);
    if (file.exists() && !file.remove())
        throw TError(QStringLiteral("Не удалось удалить файл %1: %2")
                         .arg(QDir::toNativeSeparators(Path), file.errorString()));
}

TImportUndo ApplyImport(TExcludedSpecies& Excluded, const QString& Path, const QStringList& Names,
                        int& Added) {
    TImportUndo undo{Excluded, TakeFileSnapshot(Path)};
    // Merged into a copy and saved first: if the file cannot be written, nothing changes.
    TExcludedSpecies merged = Excluded;
    Added = AddExclusions(merged, Names);
    if (Added > 0) {
        merged.SaveToFile(Path);
        Excluded = std::move(merged);
    }
    return undo;
}

void UndoImport(TExcludedSpecies& Excluded, const QString& Path, const TImportUndo& Undo) {
    RestoreFileSnapshot(Path, Undo.File);
    Excluded = Undo.Before;
}
