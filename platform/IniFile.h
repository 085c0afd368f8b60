#pragma once

#include "TextFiles.h"

#include <QString>
#include <QStringList>

#include <vector>

/// An INI file held in memory: read whole on construction (a missing file reads as empty),
/// written whole by UpdateFile. Lines are trimmed, lines beginning with ";" are comments,
/// section and key names match case-insensitively, a value is what follows the first "=" with
/// the spaces around it removed. A rewrite keeps every other section and key, ends lines in
/// CR LF, follows each section with one empty line, keeps the file's encoding (by its
/// byte-order mark; none: the system code page) and replaces the file atomically.
///
/// A rewrite also keeps comment lines and lines without "=" where they stood (lines above the
/// first section stay at the top, followed by one empty line); only empty lines are dropped,
/// since the writer puts its own after each section. Where a section or a key appears more
/// than once, the first one counts, and the others are kept as they are. A new file is written
/// in the system code page without a byte-order mark; a missing folder is created.
class TIniFile {
public:
    /// Reads the file at Path. Throws TError when the file exists but cannot be read.
    explicit TIniFile(QString Path);

    /// The value of Key in Section, or Default when either is missing. An empty value is
    /// returned as it is (empty), not replaced by Default.
    QString ReadString(const QString& Section, const QString& Key, const QString& Default) const;
    /// Sets Key in Section in memory, adding the section at the end and the key at the end of
    /// its section when missing. Names are written as given. Throws TError for a name or value
    /// that the file could not hold (a line break anywhere, "=" in Key, "]" in Section), or
    /// spaces around Key or Value, which a reread would lose.
    void WriteString(const QString& Section, const QString& Key, const QString& Value);
    /// Writes the file. Throws TError when it cannot be written, and DamagedFileError when the
    /// file was read with bytes that did not decode; the old file then stays whole.
    void UpdateFile() const;
    /// Throws the error UpdateFile would, where it can be told without writing (a file read
    /// damaged, a file or folder that takes no writing; see CheckWritable). Nothing is changed.
    void CheckCanUpdate() const;

private:
    struct TLine {
        bool IsValue = false; // key=value; otherwise Text is a comment or other line kept as read
        QString Key;
        QString Text; // the value, or the whole line
    };
    struct TSection {
        QString Name;
        std::vector<TLine> Lines;
    };

    const TSection* FindSection(const QString& Name) const;
    TSection* FindSection(const QString& Name);

    QString FPath;
    TTextEncoding FEncoding = TTextEncoding::SystemCodePage;
    bool FDamaged = false;
    QStringList FHeader; // the lines above the first section
    std::vector<TSection> FSections;
};
