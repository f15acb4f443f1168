// The colour window under a virtual X display, for people to look at: the test runs its scene in a
// child process under scripts/with-display.sh, which saves build/screenshots/color_window.png (the
// main window with the colour window bound to a chroma key's colour after a drag on the wheel).

#include "tests/ui/panels/color/color_fixture.h"
#include "tests/support/ui_thread.h"

#include <QImage>

#include <cstdlib>
#include <filesystem>

#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif

namespace {

using namespace TimelineTest;
using namespace ColorTest;
namespace fs = std::filesystem;

// Runs only as the child that the test below starts; without KORVEL_COLOR_SHOTS, which that test
// sets, it skips.
TEST(ColourScreenshotScene, DISABLED_BoundWindowAfterADrag) {
    const char* folder = std::getenv("KORVEL_COLOR_SHOTS");
    if (!folder)
        GTEST_SKIP() << "run by ColourScreenshot under a virtual display";
    runInProgram([&] {
        const KeyScene scene = keyScene(false);
        auto& key = *scene.key;
        clickColourIcon(scene.row());
        auto& window = colorWindow();
        ASSERT_FALSE(window.isHidden());
        auto& circle = window.circle;
        const auto& g = circle.geometry;
        ASSERT_GT(g.squareSide, 4);
        // The middle of the ring's band, right of the centre at its height: the centre plus
        // (diameter − ring width) / 2; with diameter 160 and ring 20 that is 70 pixels right,
        // inside the band from 60 to 80.
        const QPoint ring(circle.fullRect.x + g.x0 + g.diameter / 2 + (g.diameter - g.ringWidth) / 2,
                          circle.fullRect.y + g.y0 + g.diameter / 2);
        // dragThrough holds the press a moment, so this one-pixel move counts as a drag on the
        // ring.
        dragThrough(ring, {ring + QPoint(0, 1)});
        // Three quarters across and a quarter down the square: towards the full hue and still
        // bright, away from the white and black edges.
        const QPoint square(circle.fullRect.x + g.x0 + g.squareOffset + g.squareSide * 3 / 4,
                            circle.fullRect.y + g.y0 + g.squareOffset + g.squareSide / 4);
        dragThrough(square, {square + QPoint(1, 1)});
        // The key colour starts unset, so this shows the drags reached the item.
        ASSERT_FALSE(key.unset);
        ::Test::pumpUntil([] { return false; }, 300);
        const fs::path file = fs::path(folder) / "color_window.png";
        ASSERT_TRUE(saveScreen(file.string()));
        QImage picture(QString::fromStdString(file.string()));
        ASSERT_FALSE(picture.isNull());
        // The wheel's centre in screen coordinates must lie inside the saved picture.
        const QPoint at = mainSurface()->mapToGlobal(QPoint(circle.fullRect.x + circle.fullRect.w / 2,
                                                            circle.fullRect.y + circle.fullRect.h / 2));
        EXPECT_TRUE(picture.rect().contains(at));
    });
}

TEST(ColourScreenshot, BoundWindowUnderAVirtualDisplay) {
    const fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    // Removed first, so the check after the run shows that this run wrote the picture.
    fs::remove(shots / "color_window.png");
    if (!runUnderDisplay("ColourScreenshotScene.*", {{"KORVEL_COLOR_SHOTS", QString::fromStdString(shots.string())}}))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(fs::exists(shots / "color_window.png"));
}

} // namespace
