// The palette grid inside the real colour window, bound to an item through the setting window's
// colour icon: a cell clicked with the mouse is the item's colour, one undo step.

#include "tests/ui/panels/color/color_fixture.h"

#include "effect/palette.h"

namespace {

using namespace ColorTest;

TEST(PaletteInColourWindow, AClickOnACellPutsItsColourIntoBothItemsAsOneUndoStep) {
    runInProgram([] {
        widenMainWindow();
        const KeyScene scene = keyScene(true);
        auto& key = *scene.key;
        auto& peer = *scene.peerKey;
        const Rgb initial = rgbOf(key);
        auto& window = colorWindow();
        clickColourIcon(scene.row());
        ASSERT_EQ(window.target.item, &key);
        auto& grid = window.palette;
        ASSERT_NE(grid.palette(), nullptr) << "the window shows a palette";
        EXPECT_EQ(window.selectPalette, grid.palette()->name);
        ASSERT_GT(grid.fullRect.w, 15);
        ASSERT_GT(grid.fullRect.h, 15);

        // Row 2, column 5: off the first row and column, its colour not the item's.
        const int cell = 21;
        const auto& colour = grid.palette()->entries[cell].color;
        const auto bytes = System::Color::toRGB8(colour[0], colour[1], colour[2]);
        const Rgb expected{bytes.r, bytes.g, bytes.b, false};
        ASSERT_NE(expected, initial);
        const auto r = Component::EffectColorPaletteControl::cellRect(cell, grid.fullRect.w, grid.fullRect.h);
        const QPoint at(grid.fullRect.x + (r[0] + r[2]) / 2 + 1, grid.fullRect.y + (r[1] + r[3]) / 2 + 1);
        const size_t steps = SettingTest::undoSteps();
        SettingTest::clickAt(at);
        EXPECT_EQ(grid.hoverIndex(), cell);
        EXPECT_EQ(rgbOf(key), expected) << "the cell's colour, unset cleared";
        EXPECT_EQ(rgbOf(peer), expected) << "the selected object follows";
        EXPECT_EQ(SettingTest::undoSteps(), steps + 1) << "one click, one step";
        EXPECT_EQ(window.currentColor, colour) << "the window holds the cell's colour";

        SettingTest::undoKey();
        EXPECT_EQ(rgbOf(key), initial);
        EXPECT_EQ(rgbOf(peer), initial);
    });
}

} // namespace
