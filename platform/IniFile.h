#pragma once

#include <QString>

/// An INI file held in memory: read whole on construction (a missing file reads as empty),
/// written whole by UpdateFile. Lines are trimmed, lines beginning with ";" are comments,
/// section and key names match case-insensitively, a value is what follows the first "=" with
/// the spaces around it removed. A rewrite keeps every other section and key, ends lines in
/// CR LF, follows each section with one empty line, keeps the file's encoding (by its
/// byte-order mark; none: the system code page) and replaces the file atomically.
class TIniFile {
public:
    explicit TIniFile(QString Path);

    QString ReadString(const QString& Section, const QString& Key, const QString& Default) const;
    void WriteString(const QString& Section, const QString& Key, const QString& Value);
    /// Writes the file. Throws TError when it cannot be written; the old file then stays whole.
    void UpdateFile() const;
    // (implementation-defined private state)
};
