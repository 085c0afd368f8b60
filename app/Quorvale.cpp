#include "ErrorBox.h"
#include "UFMain.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <memory>

int main(int argc, char* argv[]) {
    // The program reads no command line: Qt sees the program's own path alone.
    int argumentCount = argc > 0 ? 1 : 0;
    QCoreApplication::setApplicationName(QStringLiteral("Quorvale"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVALE_VERSION));
    QApplication application(argumentCount, argv);
    // The desktop entry's name lets a Wayland desktop match the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvale.Quorvale"));
    QIcon icon;
    for (const QFileInfo& size : QDir(QStringLiteral(":/icons")).entryInfoList())
        icon.addFile(size.filePath());
    QApplication::setWindowIcon(icon);

    // With an unreadable settings or exclusions file, or without its catalogue (loaded once
    // the window has painted), the window cannot work: the error box says why, and the program
    // stops.
    std::unique_ptr<TFiNat> fiNat;
    if (!RunGuarded([&fiNat] { fiNat = std::make_unique<TFiNat>(); }))
        return 1;
    QObject::connect(fiNat.get(), &TFiNat::CatalogueFailed, &application,
                     [] { QCoreApplication::exit(1); });
    fiNat->show();
    return application.exec();
}
