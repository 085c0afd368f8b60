/*
 * Reads and writes the program's settings through TIniFile, opening the file at FPath anew for
 * each call. Read returns one key's string; Save writes one key and updates the file at once. The
 * typed getters and setters sit on these two. They add a default for the iconic taxa and an
 * escaped encoding for the territory path, so a list of names survives as one string value.
 */
#include "MainSettings.h"

#include "IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace {

const QString ObservationsSection = QStringLiteral("Observations");
const QString IconicTaxaKey = QStringLiteral("IconicTaxa");
const QString UserLoginKey = QStringLiteral("UserLogin");
const QString TerritoryKey = QStringLiteral("Territory");
const QString DefaultIconicTaxa = QStringLiteral("Aves");
const QString WindowSection = QStringLiteral("Window");
const QString GeometryKey = QStringLiteral("Geometry");

} // namespace

QString SettingsFilePath() {
#ifdef Q_OS_WIN
    // The roaming profile itself, so the setting follows the user from machine to machine;
    // Qt's application data location is that folder with the application's name appended.
    const QString folder =
        QFileInfo(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).path();
#else
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#endif
    return QDir(folder).filePath(QStringLiteral("Quorvale.ini"));
}

TMainSettings::TMainSettings(QString Path)
    : FPath(std::move(Path)) {}

QString TMainSettings::IconicTaxa() const {
    const QString iconicTaxa = Read(ObservationsSection, IconicTaxaKey);
    // An empty value counts as missing, so saving an empty string also brings back "Aves".
    return iconicTaxa.isEmpty() ? DefaultIconicTaxa : iconicTaxa;
}

void TMainSettings::SaveIconicTaxa(const QString& IconicTaxa) const {
    Save(ObservationsSection, IconicTaxaKey, IconicTaxa);
}

// A TIniFile is built for FPath only to ask whether it could be updated; nothing is written.
void TMainSettings::CheckCanSave() const {
    TIniFile(FPath).CheckCanUpdate();
}

QString TMainSettings::UserLogin() const {
    return Read(ObservationsSection, UserLoginKey);
}

void TMainSettings::SaveUserLogin(const QString& UserLogin) const {
    Save(ObservationsSection, UserLoginKey, UserLogin);
}

QStringList TMainSettings::Territory() const {
    const QString text = Read(ObservationsSection, TerritoryKey);
    QStringList path;
    // An empty value stands for the whole territory and gives an empty list, not a list holding
    // one empty name.
    if (text.isEmpty())
        return path;
    QString name;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash takes the next character as it is, whether a bar or another backslash. A
        // backslash at the very end has nothing after it, falls to the last branch and is kept as
        // itself.
        if (text[i] == u'\\' && i + 1 < text.size())
            name += text[++i];
        else if (text[i] == u'|')
            path.append(std::exchange(name, QString()));
        else
            name += text[i];
    }
    // The last name has no bar after it, so it is appended here; "a|" thus gives "a" and an empty
    // name.
    path.append(name);
    return path;
}

void TMainSettings::SaveTerritory(const QStringList& Path) const {
    QStringList names;
    names.reserve(Path.size());
    // The name is taken by value so it can be escaped in place. Backslashes are doubled before
    // bars are escaped, because escaping bars first would double their new backslashes too.
    // Example: "a|b" is saved as "a\|b".
    for (QString name : Path)
        names.append(
            name.replace(u'\\', QStringLiteral("\\\\")).replace(u'|', QStringLiteral("\\|")));
    Save(ObservationsSection, TerritoryKey, names.join(u'|'));
}

QString TMainSettings::WindowGeometry() const {
    return Read(WindowSection, GeometryKey);
}

void TMainSettings::SaveWindowGeometry(const QString& Geometry) const {
    Save(WindowSection, GeometryKey, Geometry);
}

QString TMainSettings::Read(const QString& Section, const QString& Key) const {
    return TIniFile(FPath).ReadString(Section, Key, QString());
}

void TMainSettings::Save(const QString& Section, const QString& Key, const QString& Value) const {
    TIniFile settings(FPath);
    settings.WriteString(Section, Key, Value);
    settings.UpdateFile();
}
