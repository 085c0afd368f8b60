#pragma once

// Stand-ins for the procedure through which the territory dialog opens addresses: one that
// records them, one that fails as the desktop's "open" does.

#include "Errors.h"

#include <QString>
#include <QStringList>

inline QStringList GOpenedUrls;

inline void RecordUrl(const QString& Url) {
    GOpenedUrls << Url;
}

inline void RefuseUrl(const QString& Url) {
    throw TError(QStringLiteral("Не удалось открыть ") + Url);
}

/// How the file:// address of a file in Folder begins: a drive-letter path (Windows) gets the
/// "/" that starts a Unix path.
inline QString FileAddressOf(const QString& Folder) {
    return QStringLiteral("file://") +
           (Folder.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + Folder;
}
