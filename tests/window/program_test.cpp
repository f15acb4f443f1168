// The program as ./scripts/run.sh starts it on a machine without a display: under a virtual X display
// of its own. The main window appears with its menu bar and footer; a screenshot is saved for people
// to look at (build/screenshots/main_window.png); SIGTERM to the runner ends the program through
// its own shutdown, with its settings written, before the display goes.

#include "tests/support/temp_dir.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#ifndef KORVEL_SOURCE_DIR
#error "KORVEL_SOURCE_DIR must name the source folder"
#endif
#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string logText(const fs::path& appData) {
    std::string all;
    std::error_code ec;
    if (fs::is_directory(appData / "Log", ec))
        for (const auto& entry : fs::directory_iterator(appData / "Log"))
            all += readAll(entry.path());
    return all;
}

bool waitFor(const std::function<bool()>& condition, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        QThread::msleep(100);
    }
    return condition();
}

TEST(Program, ShowsItsMainWindowUnderAVirtualDisplayAndEndsCleanlyOnSigterm) {
    if (QProcess::execute("sh", {"-c", "command -v Xvfb >/dev/null"}) != 0)
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    int argc = 1;
    char name[] = "program_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    ::Test::TempDir appData("korvel-program");
    ::Test::writeFile(appData / "korvel2.ini", "[Logger]\nFileLogLevel=1\n");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("KORVEL2_APPDATA", QString::fromStdString(appData.path().string()));
    environment.insert("KORVEL_XVFB_SCREEN", "1600x1000x24");
    QProcess runner;
    runner.setProcessEnvironment(environment);
    runner.start(KORVEL_SOURCE_DIR "/scripts/with-display.sh", {KORVEL_BINARY_DIR "/bin/korvel2"});
    ASSERT_TRUE(runner.waitForStarted(10000));

    // The runner names its display; the program logs the end of its start-up.
    QString display, errors;
    ASSERT_TRUE(waitFor(
        [&] {
            runner.waitForReadyRead(100);
            errors += QString::fromUtf8(runner.readAllStandardError());
            int at = errors.indexOf("DISPLAY=");
            if (at >= 0 && display.isEmpty())
                display = errors.mid(at + 8).section('\n', 0, 0).trimmed();
            return !display.isEmpty();
        },
        30));
    ASSERT_TRUE(waitFor([&] { return logText(appData.path()).find("start-up completed.") != std::string::npos; }, 60))
        << logText(appData.path());

    // The screenshot, taken again until the window has been painted.
    fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    fs::path file = shots / "main_window.png";
    QProcessEnvironment shotEnvironment = environment;
    shotEnvironment.insert("DISPLAY", display);
    shotEnvironment.insert("QT_QPA_PLATFORM", "xcb");
    QImage picture;
    // The preview fills the top of the dock area (its empty frame is black at (640, 400)) and the
    // timeline the bottom (an empty row past the end of the scene at (640, 600)).
    QColor footer(0x18, 0x18, 0x18), frame(0, 0, 0), emptyRow(0x1c, 0x1c, 0x1c);
    // The main window's default placement: 1280 × 720 at the top-left corner of the screen.
    auto painted = [&] {
        QProcess shot;
        shot.setProcessEnvironment(shotEnvironment);
        shot.start(KORVEL_BINARY_DIR "/bin/screenshot_tool", {QString::fromStdString(file.string())});
        if (!shot.waitForFinished(20000) || shot.exitCode() != 0)
            return false;
        picture = QImage(QString::fromStdString(file.string()));
        return !picture.isNull() && QColor(picture.pixel(640, 710)) == footer &&
               QColor(picture.pixel(640, 400)) == frame && QColor(picture.pixel(640, 600)) == emptyRow;
    };
    EXPECT_TRUE(waitFor(painted, 30)) << "screenshot: " << file;
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(1600, 1000));
    // The menu bar: a light bar across the top with dark caption text in its first part.
    QColor bar(picture.pixel(1000, 8));
    EXPECT_GT(bar.lightness(), 160);
    int dark = 0;
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 18; ++y)
            dark += QColor(picture.pixel(x, y)).lightness() < 100;
    EXPECT_GT(dark, 20) << "the menu captions";
    // Outside the window the screen stays black.
    EXPECT_EQ(QColor(picture.pixel(1500, 900)), QColor(0, 0, 0));

    // SIGTERM to the runner: the program shuts down through its own steps, then the display goes.
    ::kill(static_cast<pid_t>(runner.processId()), SIGTERM);
    ASSERT_TRUE(runner.waitForFinished(60000));
    EXPECT_EQ(runner.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(runner.exitCode(), 0);
    std::string log = logText(appData.path());
    EXPECT_NE(log.find("message loop ended."), std::string::npos) << log;
    std::string ini = readAll(appData / "korvel2.ini");
    std::erase(ini, '\r');
    EXPECT_NE(ini.find("[Window]\nx=0\ny=0\nw=1280\nh=720\nzoom=0\n"), std::string::npos) << ini;
}

} // namespace
