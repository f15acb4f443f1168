// The first start at the main window's default size, 1280 x 720, with the object setting window
// showing an object of five effects: every value of its first panel (the figure with its output)
// is readable whole, in the window's own drawing and on the screen of a virtual X display, where
// the test leaves build/screenshots/first_start_1280x720.png for people to look at.

#include "tests/ui/layout/layout_fixture.h"

#include "platform/window/frame_window.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"
#include "window/window_service.h"

#include <QMainWindow>

#include <cstdlib>
#include <filesystem>

#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif

namespace {

using namespace LayoutTest;
namespace fs = std::filesystem;

// The object shown with the widest value of every field; the number of fields checked on picture.
void showFiveEffects(const std::function<QImage()>& picture, QPoint origin) {
    QMainWindow* frame = Platform::frameWidget(Window::WindowService::current()->mainWindow);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->size(), QSize(1280, 720)) << "the main window's default size";
    auto object = fiveEffectObject();
    auto& setting = *Component::SettingComponent::current();
    ASSERT_FALSE(setting.isHidden());
    ASSERT_EQ(setting.panels.size(), 5u);
    ASSERT_NE(setting.panels[0]->pairedEffect, nullptr) << "the first panel pairs the figure with its output";
    widestValues(object);
    EXPECT_GE(checkValueFields(picture, origin), 2 * 12) << "two fields on each moving row";
}

TEST(FirstStart, TheSettingWindowShowsEveryValueOfItsFirstPanelWhole) {
    runFirstStart([] { showFiveEffects(windowImage, QPoint(0, 0)); });
}

TEST(FirstStartScreenshotScene, DISABLED_FiveEffectObjectOnTheScreen) {
    const char* folder = std::getenv("KORVEL_FIRST_START_SHOTS");
    if (!folder)
        GTEST_SKIP() << "run by FirstStartScreenshot under a virtual display";
    runFirstStart([&] {
        const fs::path file = fs::path(folder) / "first_start_1280x720.png";
        const fs::path probe = fs::path(folder) / "first_start_probe.png";
        const QPoint origin = TimelineTest::mainSurface()->mapToGlobal(QPoint(0, 0));
        showFiveEffects(
            [&] {
                TimelineTest::pump();
                EXPECT_TRUE(TimelineTest::saveScreen(probe.string()));
                return QImage(QString::fromStdString(probe.string()));
            },
            origin);
        // The screen as the first start shows the object, its first panel at the top.
        Component::SettingComponent::current()->setScroll(0);
        TimelineTest::pump();
        ASSERT_TRUE(TimelineTest::saveScreen(file.string()));
        fs::remove(probe);
    });
}

TEST(FirstStartScreenshot, FiveEffectObjectUnderAVirtualDisplayOf1280x720) {
    const fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    fs::remove(shots / "first_start_1280x720.png");
    if (!TimelineTest::runUnderDisplay("FirstStartScreenshotScene.*",
                                       {{"KORVEL_FIRST_START_SHOTS", QString::fromStdString(shots.string())},
                                        {"KORVEL_XVFB_SCREEN", "1280x720x24"}}))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(fs::exists(shots / "first_start_1280x720.png"));
}

} // namespace
