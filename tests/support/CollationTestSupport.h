#pragma once
// Expected orders of names in the user's collation (Russian, ignoring case). The order of the
// scripts is the platform's: ICU's Russian collation (Linux) sorts Cyrillic before Latin, Windows'
// (CompareStringEx) sorts Latin before Cyrillic in every locale. Within a script both agree.

#include <QString>
#include <QStringList>

#include <algorithm>

namespace CollationTestSupport {

/// Names listed in ICU's Russian order (no letter first, then Cyrillic, then Latin), put in
/// this platform's order: on Windows the names that begin with a Latin letter move before the
/// Cyrillic ones, keeping their own order.
inline QStringList PlatformOrder(QStringList Names) {
#ifdef Q_OS_WIN
    const auto group = [](const QString& Name) {
        if (Name.isEmpty() || !Name.front().isLetter())
            return 0;
        return Name.front().script() == QChar::Script_Latin ? 1 : 2;
    };
    std::stable_sort(Names.begin(), Names.end(), [&](const QString& Left, const QString& Right) {
        return group(Left) < group(Right);
    });
#endif
    return Names;
}

/// The lines of a text written in that order: each name followed by LineEnd.
inline QString PlatformOrderLines(const QStringList& Names, const QString& LineEnd) {
    QString text;
    for (const QString& name : PlatformOrder(Names))
        text += name + LineEnd;
    return text;
}

} // namespace CollationTestSupport
