#pragma once

#include <QString>

/// Where the exclusions file "ignore.txt" lives: beside the executable when the program may
/// write in its folder (a build folder or an unpacked copy), otherwise in the "Quorvale" folder
/// of the user's own data folder (a program installed in /usr/bin or C:\Program Files, where
/// only an administrator writes).
QString ExclusionsFileLocation(const QString& ExecutableFolder, bool ExecutableFolderWritable,
                               const QString& UserDataFolder);

/// The exclusions file to read at start: Path when a file is there; otherwise ProgramFolderPath
/// when a file is there (the list of a copy that was moved where it may no longer write, or of
/// a portable copy that an installed package replaced: read from there, and carried over to
/// Path by the first save, the old file left as it was); otherwise Path.
QString ExclusionsFileToRead(const QString& Path, const QString& ProgramFolderPath);

/// "ignore.txt" in ExecutableFolder: where an older copy of the program, or one whose folder
/// has become read-only, keeps its exclusions.
QString ProgramFolderExclusionsFile(const QString& ExecutableFolder);

/// Whether the running user may create a file in Folder. A file is really created and removed
/// at once: permission bits say nothing of read-only mounts or of Windows access lists.
bool IsFolderWritable(const QString& Folder);

/// "ignore.txt" in the folder of the running executable when the user may write there, else in
/// the user's data folder: ~/.local/share/Quorvale on Linux, %LOCALAPPDATA%\Quorvale on Windows.
QString ExclusionsFilePath();

/// "ignore.txt" beside the running executable when exclusions are kept elsewhere (its folder
/// takes no writing), else empty: the list to read until the first save carries it over.
QString DefaultProgramFolderExclusionsPath();
