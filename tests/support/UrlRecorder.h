#pragma once

// Stands in for the desktop in tests of windows that open addresses: set as the handler of a
// scheme (QDesktopServices::setUrlHandler(Scheme, &Recorder, "Open")), it keeps what it was
// given. A test program that uses it lists this header among its sources, for moc.

#include <QList>
#include <QObject>
#include <QUrl>

class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    void Open(const QUrl& Url) { Urls.append(Url); }
};
