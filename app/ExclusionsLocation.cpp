/*
 * Decides where the exclusions file is written and which file is read at start. The pure functions
 * take the folders and the writability as arguments, so they can be checked without touching the
 * disk. ExclusionsFilePath and DefaultProgramFolderExclusionsPath fill them in from the running
 * executable and Qt's standard paths. Writability is probed by creating a real temporary file.
 */
#include "ExclusionsLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
const QString ExclusionsFileName = QStringLiteral("ignore.txt");
}

QString ExclusionsFileLocation(const QString& ExecutableFolder, bool ExecutableFolderWritable,
                               const QString& UserDataFolder) {
    if (ExecutableFolderWritable)
        return ProgramFolderExclusionsFile(ExecutableFolder);
    // Example: a user data folder of /home/u/.local/share gives
    // /home/u/.local/share/Quorvale/ignore.txt.
    return QDir(UserDataFolder).filePath(QStringLiteral("Quorvale/") + ExclusionsFileName);
}

QString ExclusionsFileToRead(const QString& Path, const QString& ProgramFolderPath) {
    // A file at Path wins whenever it exists, so once the first save has written there, the
    // program-folder copy is never read again. An empty ProgramFolderPath means there is nothing
    // to fall back to.
    if (QFileInfo(Path).isFile() || ProgramFolderPath.isEmpty() ||
        !QFileInfo(ProgramFolderPath).isFile())
        return Path;
    return ProgramFolderPath;
}

QString ProgramFolderExclusionsFile(const QString& ExecutableFolder) {
    return QDir(ExecutableFolder).filePath(ExclusionsFileName);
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

QString DefaultProgramFolderExclusionsPath() {
    const QString executableFolder = QCoreApplication::applicationDirPath();
    // When the executable folder takes writing, ExclusionsFilePath already points there, so there
    // is no separate program-folder file. The empty result then leaves ExclusionsFileToRead
    // nothing to fall back to.
    return IsFolderWritable(executableFolder) ? QString()
                                              : ProgramFolderExclusionsFile(executableFolder);
}
