// The object setting window's top bar under a virtual X display, for people to look at: the test
// runs its scene in a child process under scripts/with-display.sh, which saves
// build/screenshots/setting_gauge.png: an object of three sections shown in section view mode 2
// (the cursor's section marked, triangles at its two points), with a pair panel (locked) and two
// filters.

#include "edit/edit_command.h"
#include "edit/object.h"
#include "media/render_target_window.h"
#include "tests/support/ui_thread.h"
#include "tests/ui/setting/setting_fixture.h"
#include "ui/setting/setting_component.h"
#include "ui/setting/setting_header.h"
#include "window/window_service.h"

#include <QColor>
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

TEST(SettingGaugeScreenshotScene, DISABLED_ThreeSectionsInViewMode2) {
    const char* file = std::getenv("KORVEL_SETTING_GAUGE_SHOT");
    if (!file)
        GTEST_SKIP() << "run by SettingGaugeScreenshot under a virtual display";
    runInProgram([&] {
        auto object = figureWith(0, 0, 149, {L"ぼかし", L"グロー"});
        Edit::EditCommand::createSection(edit(), object, 40);
        Edit::EditCommand::createSection(edit(), object, 100);
        // The pair panel's lock on (and its output's), the filters' off: both pictures of the toggle.
        Edit::EditCommand::setLockEffect(edit(), object, object->effects[0], true);
        focus(object);
        auto& w = window();
        w.sectionViewMode = 2;
        w.refreshSettings();
        edit().setCurrentFrame(70);
        pump();
        ASSERT_EQ(w.shownPoint, 1);
        ASSERT_EQ(w.sectionCount, 3);
        ASSERT_TRUE(waitForLitPreview()) << "the preview shows the object";
        ::Test::pumpUntil([] { return false; }, 300);
        ASSERT_TRUE(saveScreen(file));
        // The screen shows what the window drew at the marked section of the gauge.
        QImage picture(QString::fromLocal8Bit(file));
        ASSERT_FALSE(picture.isNull());
        auto& gauge = dynamic_cast<Component::SettingHeader&>(*w.header).gauge;
        const int x = gauge.fullRect.x + gauge.margin + gauge.px(85);
        const int y = gauge.fullRect.y + gauge.topMargin + (gauge.bandHeight + gauge.trackHeight) / 2;
        const QImage drawn = Window::WindowService::current()->windowTarget->image();
        const QPoint onScreen = mainSurface()->mapToGlobal(QPoint(x, y));
        EXPECT_EQ(QColor(picture.pixel(onScreen)).rgb(), QColor(drawn.pixel(QPoint(x, y))).rgb());
    });
}

TEST(SettingGaugeScreenshot, ThreeSectionsInViewMode2UnderAVirtualDisplay) {
    const fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    const fs::path file = shots / "setting_gauge.png";
    fs::remove(file);
    if (!runUnderDisplay("SettingGaugeScreenshotScene.*",
                         {{"KORVEL_SETTING_GAUGE_SHOT", QString::fromStdString(file.string())}}))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(fs::exists(file)) << file;
}

} // namespace
