#pragma once

#include <QString>

/// Where the exclusions file "ignore.txt" lives: beside the executable when the program may
/// write in its folder (a build folder or an unpacked copy), otherwise in the "Quorvale" folder
/// of the user's own data folder (a program installed in /usr/bin or C:\Program Files, where
/// only an administrator writes).
QString ExclusionsFileLocation(const QString& ExecutableFolder, bool ExecutableFolderWritable,
                               const QString& UserDataFolder);

/// Whether the running user may create a file in Folder. A file is really created and removed
/// at once: permission bits say nothing of read-only mounts or of Windows access lists.
bool IsFolderWritable(const QString& Folder);

/// "ignore.txt" in the folder of the running executable when the user may write there, else in
/// the user's data folder: ~/.local/share/Quorvale on Linux, %LOCALAPPDATA%\Quorvale on Windows.
QString ExclusionsFilePath();
