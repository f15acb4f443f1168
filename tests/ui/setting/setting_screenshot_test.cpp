// The object setting window under a virtual X display, for people to look at: the test runs its
// scene in a child process under scripts/with-display.sh, which saves
// build/screenshots/setting_window.png (a figure's pair panel and two filter panels below the top
// bar) with screenshot_tool.

#include "tests/ui/setting/setting_fixture.h"
#include "tests/support/ui_thread.h"

#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"

#include <QImage>

#include <cstdlib>
#include <filesystem>

#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif

namespace {

using namespace TimelineTest;
using namespace SettingTest;
namespace fs = std::filesystem;

TEST(SettingScreenshotScene, DISABLED_PairPanelAndTwoFilters) {
    const char* folder = std::getenv("KORVEL_SETTING_SHOTS");
    if (!folder)
        GTEST_SKIP() << "run by SettingScreenshot under a virtual display";
    runInProgram([&] {
        auto object = figureWith(0, 0, 99, {L"ぼかし", L"グロー"});
        focus(object);
        auto& w = window();
        w.sectionViewMode = 2;
        w.refreshSettings();
        ASSERT_EQ(w.panels.size(), 3u);
        ASSERT_TRUE(waitForLitPreview()) << "the preview shows the object";
        ::Test::pumpUntil([] { return false; }, 300);
        const fs::path file = fs::path(folder) / "setting_window.png";
        ASSERT_TRUE(saveScreen(file.string()));
        // The screen shows what the window drew where the second filter's panel is.
        QImage picture(QString::fromStdString(file.string()));
        ASSERT_FALSE(picture.isNull());
        const auto& panel = w.panels[2]->fullRect;
        const QPoint at = mainSurface()->mapToGlobal(QPoint(panel.x + panel.w / 2, panel.y + 1));
        EXPECT_TRUE(picture.rect().contains(at));
    });
}

TEST(SettingScreenshot, PairPanelAndTwoFiltersUnderAVirtualDisplay) {
    const fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    fs::remove(shots / "setting_window.png");
    if (!runUnderDisplay("SettingScreenshotScene.*", {{"KORVEL_SETTING_SHOTS", QString::fromStdString(shots.string())}}))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(fs::exists(shots / "setting_window.png"));
}

} // namespace
