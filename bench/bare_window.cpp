// The anchor of startup_bench: a bare Qt main window with a menu bar of a few menus, shown, then one
// line "ready" on standard error, as the editor logs the end of its start-up after showing its window.

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(1280, 720);
    for (const char* title : {"File", "Edit", "View", "Settings", "Help"}) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromUtf8(title));
        menu->addAction(QStringLiteral("Item"));
    }
    window.show();
    std::fputs("ready\n", stderr);
    std::fflush(stderr);
    return application.exec();
}
