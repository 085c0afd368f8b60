#pragma once

#include <QString>
#include <QStringList>

/// "Quorvale.ini" directly in the user's own settings folder: the roaming application data
/// folder on Windows, the XDG configuration folder (~/.config) elsewhere.
QString SettingsFilePath();

/// The program's settings file: every section and key the program keeps there is read and
/// written here alone. Each read opens the file afresh and each save rewrites it whole, keeping
/// every other section and key (TIniFile), so nothing the user or another copy of the program
/// wrote in between is lost. Reads throw TError when the file exists but cannot be read; saves
/// throw TError when it cannot be written, and then change nothing.
class TMainSettings {
public:
    explicit TMainSettings(QString Path);

    /// The iconic taxa setting (section "Observations", key "IconicTaxa"); "Aves" when the key
    /// is missing or empty.
    QString IconicTaxa() const;
    void SaveIconicTaxa(const QString& IconicTaxa) const;

    /// The iNaturalist login last used to import the user's own species (section
    /// "Observations", key "UserLogin"); empty when none was.
    QString UserLogin() const;
    void SaveUserLogin(const QString& UserLogin) const;

    /// Throws the error a save would, where it can be told without writing (the file read
    /// damaged, a file or folder that takes no writing). Nothing is changed.
    void CheckCanSave() const;

    /// The selected territory's path of names in the catalogue (AreaPath; section
    /// "Observations", key "Territory"); empty for the whole territory. Stored as the names
    /// joined by "|", a "|" or "\" inside a name escaped by a "\" before it.
    QStringList Territory() const;
    void SaveTerritory(const QStringList& Path) const;

    /// The window's size and place as QWidget::saveGeometry records them, in base64 (section
    /// "Window", key "Geometry"); empty when none was saved.
    QString WindowGeometry() const;
    void SaveWindowGeometry(const QString& Geometry) const;

private:
    QString Read(const QString& Section, const QString& Key) const;
    void Save(const QString& Section, const QString& Key, const QString& Value) const;

    QString FPath;
};
