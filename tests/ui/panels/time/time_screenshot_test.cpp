// The time-control window under a virtual X display, for people to look at: the test runs its scene
// in a child process under scripts/with-display.sh, which saves build/screenshots/time_window.png
// (the window bound to a figure's linked X/Y/Z with a three-point curve, the cursor inside the
// object) with screenshot_tool.

#include "tests/ui/panels/time/time_fixture.h"
#include "tests/support/ui_thread.h"

#include <QImage>

#include <cstdlib>
#include <filesystem>

#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif

namespace {

using namespace TimelineTest;
using namespace TimeTest;
namespace fs = std::filesystem;

TEST(TimeScreenshotScene, DISABLED_ThreePointCurve) {
    const char* folder = std::getenv("KORVEL_TIME_SHOTS");
    if (!folder)
        GTEST_SKIP() << "run by TimeScreenshot under a virtual display";
    runInProgram([&] {
        const Xyz xyz = linkedTimeControlled();
        clickTimeIcon(xyz.object, *xyz.x);
        auto& e = editor();
        ASSERT_EQ(e.item, xyz.x);
        chooseEditorMenu(plotPoint(0.4, 0.75), L"制御点を追加");
        const QPoint handle = plotPoint(e.points[1].x + e.points[1].hx, e.points[1].y);
        dragFrom(handle, handle + QPoint(12, 30));
        edit().setCurrentFrame(60);
        // The pointer over the new point: it is drawn highlighted.
        QTest::mouseMove(mainSurface(), plotPoint(e.points[1].x, e.points[1].y));
        ::Test::pumpUntil([] { return false; }, 300);
        const fs::path file = fs::path(folder) / "time_window.png";
        ASSERT_TRUE(saveScreen(file.string()));
        QImage picture(QString::fromStdString(file.string()));
        ASSERT_FALSE(picture.isNull());
        const QPoint at = mainSurface()->mapToGlobal(QPoint(e.fullRect.x + e.fullRect.w / 2, e.fullRect.y + 5));
        EXPECT_TRUE(picture.rect().contains(at));
    });
}

TEST(TimeScreenshot, ThreePointCurveUnderAVirtualDisplay) {
    const fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    fs::remove(shots / "time_window.png");
    if (!runUnderDisplay("TimeScreenshotScene.*", {{"KORVEL_TIME_SHOTS", QString::fromStdString(shots.string())}}))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(fs::exists(shots / "time_window.png"));
}

} // namespace
