// Saves a picture of the whole screen of an X display as PNG: screenshot_tool <file.png>. Run with
// DISPLAY set and QT_QPA_PLATFORM=xcb. Exits 1 when the screen cannot be read.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: screenshot_tool <file.png>\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    QPixmap picture = screen->grabWindow(0);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG"))
        return 1;
    return 0;
}
