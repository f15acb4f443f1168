// The pictures of the start, the menu bar's overflow icon, the main window's icon and the program's
// own icons, are read by Qt's built-in PNG reader without loading Qt's image-format plug-ins; the
// plug-ins still load for the first picture that asks for them, and every picture is the same as
// one read with them. Checked in a fresh child process of this binary, since an earlier test of the
// same run may have loaded the plug-ins.

#include "platform/imaging/image_codec.h"
#include "platform/window/frame_window.h"
#include "platform/window/menu.h"
#include "tests/support/child_run.h"
#include "tests/support/ui_thread.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QStyle>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool pluginsMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/imageformats/") != std::string::npos)
            return true;
    return false;
}

QImage iconImage(const QIcon& icon) { return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); }

std::vector<uint8_t> decoded(const std::string& path, bool png) {
    Platform::ImageDecoder decoder;
    EXPECT_EQ(png ? decoder.openPng(path) : decoder.open(path), Platform::ImageStatus::Ok) << path;
    uint32_t width = 0, height = 0;
    EXPECT_EQ(decoder.getSize(width, height), Platform::ImageStatus::Ok);
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    EXPECT_EQ(decoder.copyPixels(Platform::PixelLayout::Pbgra, width * 4, pixels.size(), pixels.data()),
              Platform::ImageStatus::Ok);
    return pixels;
}

TEST(BuiltInPngRun, DISABLED_StartPicturesLoadNoPluginAndMatchThePluginsReading) {
    if (!std::getenv("KORVEL_BUILT_IN_PNG_CHILD"))
        GTEST_SKIP() << "run by BuiltInPng in a process of its own";
    ::Test::ensureUiThread();
    ASSERT_FALSE(pluginsMapped());

    const Platform::MenuHandle bar = Platform::createMenu();
    ASSERT_NE(bar, 0u);
    QToolButton* overflow = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->objectName() == QStringLiteral("qt_menubar_ext_button"))
            overflow = qobject_cast<QToolButton*>(widget);
    ASSERT_NE(overflow, nullptr);
    const QImage barIcon = iconImage(overflow->icon());
    EXPECT_FALSE(barIcon.isNull());

    Platform::FrameWindowOptions options;
    const Platform::WindowHandle window = Platform::createFrameWindow(
        [](Platform::WindowHandle w, uint32_t m, Platform::WPARAM wp, Platform::LPARAM lp) {
            return Platform::defWindowProc(w, m, wp, lp);
        },
        options);
    ASSERT_NE(window, 0u);
    Platform::setWindowIcon(window, 107);
    const QMainWindow* frame = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(widget); main && !main->windowIcon().isNull())
            frame = main;
    ASSERT_NE(frame, nullptr) << "the window got its icon";
    const QImage windowIcon = frame->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);

    const std::string icons = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "icons").string();
    const std::vector<uint8_t> own = decoded(icons + "/136.png", true);
    EXPECT_FALSE(pluginsMapped()) << "the bar, the window icon and the program's icon loaded no plug-in";

    // The plug-ins are found: a picture read by its contents loads them, and reads the same pixels.
    EXPECT_EQ(decoded(icons + "/136.png", false), own);
    EXPECT_TRUE(pluginsMapped());
    EXPECT_EQ(iconImage(QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)), barIcon);
    const QImage fileIcon =
        QIcon(QString::fromStdString(icons + "/107.png")).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(fileIcon, windowIcon);

    Platform::destroyFrameWindow(window);
    EXPECT_TRUE(Platform::destroyMenu(bar));
}

TEST(BuiltInPng, StartPicturesLoadNoPluginAndMatchThePluginsReading) {
    ::Test::expectChildRunPasses("KORVEL_BUILT_IN_PNG_CHILD", "BuiltInPngRun.*");
}

} // namespace
