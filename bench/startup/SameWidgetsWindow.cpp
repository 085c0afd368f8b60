// The reference for the start-up benchmark: the main window's own layout (every widget of
// UFMain.ui) under its title and size, with nothing loaded and nothing read.
#include "ui_UFMain.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    Ui::TFiNat form;
    form.setupUi(&window);
    window.setFixedSize(window.size());
    window.show();
    return application.exec();
}
