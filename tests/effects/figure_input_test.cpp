// "図形": picture sizes from "サイズ" and "縦横比", colours, SVG files given to it and refused.

#include "core/text.h"
#include "effect/movement.h"
#include "effects/object/figure_load.h"
#include "media/figure_list.h"
#include "tests/effects/input_fixture.h"
#include "tests/effects/input_gpu.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using InputTest::readPicture;
using InputTest::Timeline;

// Each test gets a figure list loaded from the built-in paths and a folder under its temporary
// directory. figure() makes FigureLoad effects from a name, size and aspect.
class FigureInputTest : public InputTest::GpuInputTest {
protected:
    void SetUp() override {
        GpuInputTest::SetUp();
        paths = Resource::createBuiltinPaths();
        figures.load(paths, System::toWide((dir / "Figure").string()));
    }
    std::shared_ptr<Effect::FigureLoad> figure(const wchar_t* name, double size, double aspect = 0) {
        auto effect = std::make_shared<Effect::FigureLoad>(&figures);
        effect->figure.index = figures.find(name);
        effect->size.setValue(size, 0);
        effect->aspect.setValue(aspect, 0);
        return effect;
    }
    std::vector<Resource::PathData> paths;
    Resource::FigureList figures;
    ::Test::TempDir dir;
    Timeline timeline{30, 1, 0, 99};
};

TEST_F(FigureInputTest, SizeAndAspectGiveThePictureSize) {
    // Each row pairs a size and aspect with the expected picture size. A positive aspect shrinks
    // the width by that percentage (50 turns 100 into 50), and a negative one shrinks the height.
    // An aspect of -99 leaves 1 pixel, while -99.5 or 100 leave under a pixel, so there is no
    // picture. A size of 99.5 rounds up to 100.
    struct Row {
        double size, aspect;
        uint32_t width, height; // 0: no picture
    } rows[] = {
        {100, 0, 100, 100}, {100, 50, 50, 100}, {100, -50, 100, 50}, {99.5, 0, 100, 100},
        {100, 100, 0, 0},   {3, 0, 3, 3},       {100, -99, 100, 1},  {100, -99.5, 0, 0},
    };
    for (const auto& row : rows) {
        auto effect = figure(L"円", row.size, row.aspect);
        auto context = timeline.at(0);
        auto picture = effect->inputVideo(context);
        // A zero width in a row means the effect must hand out no picture at all.
        if (row.width == 0) {
            EXPECT_FALSE(picture) << row.size << " " << row.aspect;
            continue;
        }
        ASSERT_TRUE(picture) << row.size << " " << row.aspect;
        EXPECT_EQ(picture->width, row.width) << row.size << " " << row.aspect;
        EXPECT_EQ(picture->height, row.height) << row.size << " " << row.aspect;
    }
}

TEST_F(FigureInputTest, ASizeBelowOnePixelGivesNoPicture) {
    // "サイズ" counts whole pixels; half a pixel comes from a movement half-way from 0 to 1.
    auto effect = figure(L"円", 0);
    // A linear movement from 0 to 1 gives a fractional size between its ends.
    effect->size.setMovement(Effect::findBuiltInMovement(Effect::LinearMove::Name));
    effect->size.values = {0, 1};
    // Frame 50 lies half-way through 0..100, where the size is below one pixel; frame 100 reaches
    // a whole pixel.
    Timeline span(30, 1, 0, 100);
    auto half = span.at(50);
    EXPECT_DOUBLE_EQ(effect->size.getValue(half), 0.5);
    EXPECT_FALSE(effect->inputVideo(half));
    auto whole = span.at(100);
    ASSERT_TRUE(effect->inputVideo(whole));
}

TEST_F(FigureInputTest, ASquareFillsItsPictureInTheItemOrOverrideColour) {
    auto effect = figure(L"四角形", 100);
    effect->color.red = 255;
    effect->color.green = effect->color.blue = 0;
    auto context = timeline.at(0);
    auto picture = effect->inputVideo(context);
    ASSERT_TRUE(picture);
    const auto red = readPicture(*picture);
    InputTest::dumpPicture(red, "figure_square_red");
    // Every pixel is expected to be opaque item red: red 1, green 0, alpha 1.
    for (const auto& p : red.data) {
        ASSERT_NEAR(p[0], 1, 1e-3);
        ASSERT_NEAR(p[1], 0, 1e-3);
        ASSERT_NEAR(p[3], 1, 1e-3);
    }
    // A script's colour replaces the item's.
    context.hasOverrideColor = true;
    // The override is opaque blue, checked at the centre pixel.
    context.overrideColor = {0, 0, 1, 1};
    const auto blue = readPicture(*effect->inputVideo(context));
    EXPECT_NEAR(blue.at(50, 50)[2], 1, 1e-3);
    EXPECT_NEAR(blue.at(50, 50)[0], 0, 1e-3);
}

TEST_F(FigureInputTest, AnOutlineLeavesTheMiddleEmptyAndACircleItsCorners) {
    auto outline = figure(L"四角形", 100);
    // With a line width of 10, the pixel at (2, 50) is expected on the outline and the centre is
    // expected to be empty.
    outline->lineWidth.setValue(10, 0);
    auto context = timeline.at(0);
    const auto frame = readPicture(*outline->inputVideo(context));
    EXPECT_NEAR(frame.at(2, 50)[3], 1, 1e-3);
    EXPECT_NEAR(frame.at(50, 50)[3], 0, 1e-3);
    const auto circle = readPicture(*figure(L"円", 100)->inputVideo(context));
    InputTest::dumpPicture(circle, "figure_circle");
    EXPECT_NEAR(circle.at(50, 50)[3], 1, 1e-3);
    EXPECT_NEAR(circle.at(1, 1)[3], 0, 1e-3);
    // About pi / 4 of the square is covered.
    const double covered = circle.covered() / 10000.0;
    EXPECT_NEAR(covered, 3.14159265 / 4, 0.02);
}

// The black rectangle fills the upper half of a 10 × 10 view box, so at size 40, row 5 falls
// inside it and row 35 falls below it.
TEST_F(FigureInputTest, GivenSvgFilesAreDrawnAndUnreadableOnesFallBackToTheCircle) {
    const auto svg = dir / "mark.svg";
    ::Test::writeFile(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" "
                           "viewBox=\"0 0 10 10\">"
                           "<rect x=\"0\" y=\"0\" width=\"10\" height=\"5\" fill=\"#000000\"/></svg>");
    auto effect = figure(L"四角形", 40);
    Edit::Object object(nullptr, 0, 0, 10);
    // Acceptance goes by extension regardless of case.
    EXPECT_TRUE(effect->acceptsFile(object, L"a/b.SVG"));
    EXPECT_FALSE(effect->acceptsFile(object, L"a/b.png"));
    Effect::EffectEvent given;
    given.kind = Effect::EffectEvent::FileGiven;
    given.path = System::toWide(svg.string());
    // A given file takes the place of the listed figure: the index becomes -1 and the display name
    // becomes the file name.
    EXPECT_TRUE(effect->notifyEvent(given));
    EXPECT_EQ(effect->figure.index, -1);
    EXPECT_EQ(std::wstring(effect->getDisplayName()), L"mark.svg");
    auto context = timeline.at(0);
    const auto drawn = readPicture(*effect->inputVideo(context));
    InputTest::dumpPicture(drawn, "figure_svg");
    ASSERT_EQ(drawn.width, 40u);
    EXPECT_GT(drawn.at(20, 5)[3], 0.9f);  // the upper half is the rectangle
    EXPECT_LT(drawn.at(20, 35)[3], 0.1f); // the lower half is empty

    ::Test::writeFile(dir / "broken.svg", "not an svg");
    effect->figure.path = System::toWide((dir / "broken.svg").string());
    Effect::EffectEvent changed;
    changed.kind = Effect::EffectEvent::ItemChanged;
    changed.item = &effect->figure;
    // An unreadable path set through the item is refused: notifyEvent returns false, the index
    // returns to 1 and the path is emptied.
    EXPECT_FALSE(effect->notifyEvent(changed));
    EXPECT_EQ(effect->figure.index, 1);
    EXPECT_TRUE(effect->figure.path.empty());
}

TEST_F(FigureInputTest, AFigureIsDrawnAgainOnlyWhenItsValuesChange) {
    auto effect = figure(L"円", 100);
    effect->color.red = 200;
    effect->color.green = 40;
    effect->color.blue = 10;
    auto first = timeline.at(0);
    // picturesDrawn is read through the class, so each check uses its difference from a count
    // taken just before.
    const uint64_t before = Effect::FigureLoad::picturesDrawn();
    auto drawn = effect->inputVideo(first);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(Effect::FigureLoad::picturesDrawn() - before, 1u);
    const InputTest::Pixels original = InputTest::readPicture(*drawn);
    // Whoever takes the picture may draw into it: the next frame's copy is not touched by that.
    const float black[4] = {0, 0, 0, 1};
    // Draws into the handed-out picture, as a caller may, to show the cached drawing is not that
    // same buffer.
    drawn->clear(black);
    auto second = timeline.at(1);
    auto again = effect->inputVideo(second);
    ASSERT_TRUE(again);
    EXPECT_EQ(Effect::FigureLoad::picturesDrawn() - before, 1u) << "unchanged values drew again";
    // Each frame gets its own buffer, holding the pixels read before the clear.
    EXPECT_NE(again.get(), drawn.get());
    EXPECT_TRUE(InputTest::readPicture(*again).data == original.data);

    // Each value the picture is drawn from, changed alone, draws it again.
    const struct {
        const char* name;
        void (*change)(Effect::FigureLoad&);
    } changes[] = {
        {"size", [](Effect::FigureLoad& f) { f.size.setValue(120, 0); }},
        {"aspect", [](Effect::FigureLoad& f) { f.aspect.setValue(30, 0); }},
        {"colour", [](Effect::FigureLoad& f) { f.color.green = 41; }},
        {"line width", [](Effect::FigureLoad& f) { f.lineWidth.setValue(12, 0); }},
        {"figure", [](Effect::FigureLoad& f) { f.figure.index = 2; }},
    };
    for (const auto& c : changes) {
        c.change(*effect);
        // Frame 2 is reused for every row, so only the changed value separates one drawing from
        // the next.
        auto context = timeline.at(2);
        const uint64_t count = Effect::FigureLoad::picturesDrawn();
        ASSERT_TRUE(effect->inputVideo(context)) << c.name;
        EXPECT_EQ(Effect::FigureLoad::picturesDrawn() - count, 1u) << c.name;
    }
}

} // namespace
