// The reference for the start-up benchmark: an empty Qt Widgets window of the main window's
// size and title, with nothing loaded.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Наблюдения в Москве и области"));
    window.resize(800, 630);
    window.show();
    return application.exec();
}
