// The text window under a virtual X display, for people to look at: the test runs its scene in a
// child process under scripts/with-display.sh, which saves build/screenshots/text_window.png (the
// window docked beside the timeline, editing a text object with tags, a word selected).

#include "tests/ui/panels/text/text_fixture.h"
#include "tests/support/ui_thread.h"

#include "ui/panels/text_setting_component.h"

#include <QImage>

#include <cstdlib>
#include <filesystem>

#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif

namespace {

using namespace TimelineTest;
using namespace TextWindowTest;
namespace fs = std::filesystem;

TEST(TextScreenshotScene, DISABLED_TextWindowWithTags) {
    const char* folder = std::getenv("KORVEL_TEXT_SHOTS");
    if (!folder)
        GTEST_SKIP() << "run by TextScreenshot under a virtual display";
    runInProgram([&] {
        auto object = textObject(0, 0, 99, L"<#ffcc00>見出し<#>\n<s48>本文の文字\n");
        auto& w = window();
        editByKey(object, 10, 0);
        key(Qt::Key_End, Qt::ControlModifier);
        SettingTest::typeText("word");
        key(Qt::Key_Left, Qt::ShiftModifier, 4);
        key(Qt::Key_Right, Qt::ControlModifier);
        ASSERT_FALSE(w.isHidden());
        ::Test::pumpUntil([] { return false; }, 300);
        const fs::path file = fs::path(folder) / "text_window.png";
        ASSERT_TRUE(saveScreen(file.string()));
        QImage picture(QString::fromStdString(file.string()));
        ASSERT_FALSE(picture.isNull());
        const QPoint at = mainSurface()->mapToGlobal(fieldPoint());
        EXPECT_TRUE(picture.rect().contains(at));
    });
}

TEST(TextScreenshot, TextWindowUnderAVirtualDisplay) {
    const fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    fs::remove(shots / "text_window.png");
    if (!runUnderDisplay("TextScreenshotScene.*", {{"KORVEL_TEXT_SHOTS", QString::fromStdString(shots.string())}}))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(fs::exists(shots / "text_window.png"));
}

} // namespace
