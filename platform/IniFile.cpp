/*
 * Reads an INI file into header lines and an ordered list of sections, answers lookups and takes
 * edits in memory, and rewrites the whole file on request. The constructor sorts each trimmed line
 * into the header, before any section, or into the latest section. ReadString and WriteString both
 * find the section through FindSection and use the first match. Edits reach the disk only when
 * UpdateFile runs, and UpdateFile and CheckCanUpdate both throw for a file that was read damaged.
 */
#include "IniFile.h"

#include "Errors.h"

#include <algorithm>
#include <utility>

namespace {

bool SameName(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

bool HasLineBreak(const QString& Text) {
    return Text.contains(u'\r') || Text.contains(u'\n');
}

} // namespace

TIniFile::TIniFile(QString Path)
    : FPath(std::move(Path)) {
    TTextFileLines file = ReadTextFileLines(FPath);
    FEncoding = file.Encoding;
    FDamaged = file.Damaged;
    for (const QString& rawLine : std::as_const(file.Lines)) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        // Comments above the first section join the header, so a rewrite keeps them at the top;
        // later comments keep their place among their section's lines.
        if (line.startsWith(u';')) {
            if (FSections.empty())
                FHeader.append(line);
            else
                FSections.back().Lines.push_back({false, {}, line});
            continue;
        }
        // The size check is needed for a lone "[": it starts and ends with a bracket yet has size
        // 1, so it is kept as a plain line rather than taken as a section.
        if (line.startsWith(u'[') && line.endsWith(u']') && line.size() >= 2) {
            FSections.push_back({line.mid(1, line.size() - 2).trimmed(), {}});
            continue;
        }
        TLine entry;
        // Only the first "=" splits the line: "a = b=c" gives key "a" and value "b=c".
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0) {
            entry.IsValue = true;
            entry.Key = line.left(equals).trimmed();
            entry.Text = line.mid(equals + 1).trimmed();
        } else {
            entry.Text = line;
        }
        // Header entries keep only their text, rebuilt as key=value, so the spaces around "=" drop
        // out there.
        if (FSections.empty())
            FHeader.append(entry.IsValue ? entry.Key + u'=' + entry.Text : entry.Text);
        else
            FSections.back().Lines.push_back(std::move(entry));
    }
}

const TIniFile::TSection* TIniFile::FindSection(const QString& Name) const {
    const auto found = std::find_if(FSections.begin(), FSections.end(),
                                    [&](const TSection& S) { return SameName(S.Name, Name); });
    return found == FSections.end() ? nullptr : &*found;
}

TIniFile::TSection* TIniFile::FindSection(const QString& Name) {
    // Reuses the const search; the cast only removes a const that this non-const object never had.
    return const_cast<TSection*>(std::as_const(*this).FindSection(Name));
}

QString TIniFile::ReadString(const QString& Section, const QString& Key,
                             const QString& Default) const {
    if (const TSection* section = FindSection(Section)) {
        for (const TLine& line : section->Lines) {
            if (line.IsValue && SameName(line.Key, Key))
                return line.Text;
        }
    }
    return Default;
}

void TIniFile::WriteString(const QString& Section, const QString& Key, const QString& Value) {
    // Every check runs before anything changes, so a refused entry leaves memory as it was.
    if (HasLineBreak(Section) || Section.contains(u']') || Section.trimmed() != Section ||
        HasLineBreak(Key) || Key.contains(u'=') || Key.trimmed() != Key || Key.isEmpty() ||
        Key.startsWith(u';') || Key.startsWith(u'[') || HasLineBreak(Value) ||
        Value.trimmed() != Value)
        throw TError(QStringLiteral("Invalid INI entry [%1] %2=%3").arg(Section, Key, Value));

    TSection* section = FindSection(Section);
    if (section == nullptr) {
        FSections.push_back({Section, {}});
        section = &FSections.back();
    }
    for (TLine& line : section->Lines) {
        if (line.IsValue && SameName(line.Key, Key)) {
            // Only the first matching key is updated, and the stored spelling becomes the
            // caller's: "NAME" written as "Name" is kept as "Name".
            line.Key = Key;
            line.Text = Value;
            return;
        }
    }
    section->Lines.push_back({true, Key, Value});
}

void TIniFile::CheckCanUpdate() const {
    if (FDamaged)
        throw DamagedFileError(FPath);
    CheckWritable(FPath);
}

void TIniFile::UpdateFile() const {
    if (FDamaged)
        throw DamagedFileError(FPath);
    QStringList lines = FHeader;
    // An empty line divides the header from the first section, and only when there is a header.
    if (!lines.isEmpty())
        lines.append(QString());
    for (const TSection& section : FSections) {
        lines.append(u'[' + section.Name + u']');
        for (const TLine& line : section.Lines)
            lines.append(line.IsValue ? line.Key + u'=' + line.Text : line.Text);
        lines.append(QString());
    }
    // A file in a code page keeps it, unless a new value has a character the code page cannot
    // hold: then the whole file becomes UTF-8 with its mark, and no text is lost.
    WriteTextLines(FPath, lines, CanEncode(lines, FEncoding) ? FEncoding : TTextEncoding::Utf8Bom);
}
