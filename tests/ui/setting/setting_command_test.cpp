// The commands behind the object setting window's top bar and panel headers, run in the program:
// spreading mid-points evenly and the enable, lock, clipping and camera toggles, each one undo step.

#include "edit/edit_command.h"
#include "edit/object.h"
#include "effect/effect_base.h"
#include "tests/ui/timeline/timeline_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace TimelineTest;

size_t undoSteps() { return undo().getHistory() ? undo().getHistory()->steps.size() : 0; }

struct SpreadCase {
    int start, end;
    std::vector<int> points; // absolute frames of the mid-points made first
    std::vector<int> spread; // offsets after spreading
};

TEST(SettingCommands, SpreadEvenlyIsOneStepAndUndoes) {
    runInProgram([] {
        const std::vector<SpreadCase> cases = {
            {100, 199, {110, 120, 190}, {25, 50, 75}},
            {300, 399, {301, 302}, {33, 66}},
            {500, 506, {501}, {3}},       // length 7: 7 / 2
            {600, 605, {603, 604, 605}, {1, 3, 4}}, // length 6 over four sections
        };
        int layer = 0;
        for (const auto& c : cases) {
            const auto object = addFigure(layer++, c.start, c.end);
            for (int frame : c.points)
                Edit::EditCommand::createSection(edit(), object, frame);
            const auto before = object->boundaries;
            ASSERT_EQ(before.size(), c.spread.size()) << "start " << c.start;
            const size_t steps = undoSteps();
            Edit::EditCommand::changeSectionSpaceEvenly(edit(), object);
            EXPECT_EQ(object->boundaries, std::vector<int32_t>(c.spread.begin(), c.spread.end())) << "start " << c.start;
            EXPECT_EQ(undoSteps(), steps + 1);
            undo().undo();
            EXPECT_EQ(object->boundaries, before) << "start " << c.start;
        }
        // Without mid-points nothing changes and no step is kept.
        const auto plain = addFigure(layer, 700, 799);
        const size_t steps = undoSteps();
        Edit::EditCommand::changeSectionSpaceEvenly(edit(), plain);
        EXPECT_TRUE(plain->boundaries.empty());
        EXPECT_EQ(undoSteps(), steps);
    });
}

TEST(SettingCommands, PanelTogglesAreOneStepEach) {
    runInProgram([] {
        const auto object = addFigure(0, 0, 99);
        ASSERT_GE(object->effects.size(), 2u);
        const auto input = object->effects[0];
        const auto output = object->effects[1];
        ASSERT_EQ(input->kind, Effect::KindInput);
        ASSERT_EQ(output->kind, Effect::KindOutput);

        // Locking the input locks its output in the same step; one undo unlocks both.
        size_t steps = undoSteps();
        Edit::EditCommand::setLockEffect(edit(), object, input, true);
        EXPECT_EQ(input->locked, 1);
        EXPECT_EQ(output->locked, 1);
        EXPECT_EQ(undoSteps(), steps + 1);
        undo().undo();
        EXPECT_EQ(input->locked, 0);
        EXPECT_EQ(output->locked, 0);
        // Locking the output alone leaves the input.
        Edit::EditCommand::setLockEffect(edit(), object, output, true);
        EXPECT_EQ(input->locked, 0);
        EXPECT_EQ(output->locked, 1);
        undo().undo();

        steps = undoSteps();
        Edit::EditCommand::setEnableEffect(edit(), object, input, false);
        EXPECT_EQ(input->disabled, 1);
        EXPECT_EQ(output->disabled, 0);
        EXPECT_EQ(undoSteps(), steps + 1);
        undo().undo();
        EXPECT_EQ(input->disabled, 0);

        // Camera on while clipping is on clears clipping in the same step, and back.
        object->camera = false;
        Edit::EditCommand::setEnableClippingObject(edit(), object, true);
        EXPECT_TRUE(object->clipping);
        steps = undoSteps();
        Edit::EditCommand::setEnableCameraObject(edit(), object, true);
        EXPECT_TRUE(object->camera);
        EXPECT_FALSE(object->clipping);
        EXPECT_EQ(undoSteps(), steps + 1);
        undo().undo();
        EXPECT_FALSE(object->camera);
        EXPECT_TRUE(object->clipping);
        // Clipping on clears camera; turning one off leaves the other.
        Edit::EditCommand::setEnableCameraObject(edit(), object, true);
        Edit::EditCommand::setEnableClippingObject(edit(), object, true);
        EXPECT_TRUE(object->clipping);
        EXPECT_FALSE(object->camera);
        Edit::EditCommand::setEnableClippingObject(edit(), object, false);
        EXPECT_FALSE(object->clipping);
        EXPECT_FALSE(object->camera);
    });
}

} // namespace
