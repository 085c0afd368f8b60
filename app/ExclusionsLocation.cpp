#include "ExclusionsLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
const QString ExclusionsFileName = QStringLiteral("ignore.txt");
}

QString ExclusionsFileLocation(const QString& ExecutableFolder, bool ExecutableFolderWritable,
                               const QString& UserDataFolder) {
    if (ExecutableFolderWritable)
        return QDir(ExecutableFolder).filePath(ExclusionsFileName);
    return QDir(UserDataFolder).filePath(QStringLiteral("Quorvale/") + ExclusionsFileName);
}

bool IsFolderWritable(const QString& Folder) {
    // Removed when it goes out of scope; fails in a missing folder too.
    QTemporaryFile probe(QDir(Folder).filePath(QStringLiteral(".quorvale-probe-XXXXXX")));
    return probe.open();
}

QString ExclusionsFilePath() {
    const QString executableFolder = QCoreApplication::applicationDirPath();
    return ExclusionsFileLocation(
        executableFolder, IsFolderWritable(executableFolder),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}
