// The commands behind the object setting window's top bar and panel headers, run in the program:
// spreading mid-points evenly and the enable, lock, clipping and camera toggles, each one undo step.

#include "edit/edit_command.h"
#include "edit/object.h"
#include "effect/effect_base.h"
#include "tests/ui/setting/setting_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace TimelineTest;
using SettingTest::undoSteps;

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
            {600, 605, {601, 602, 603}, {1, 3, 4}}, // length 6 over four sections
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

// change makes one undo step: one step more, one undo gives before, one redo gives after.
void expectOneStep(const std::function<void()>& change, const std::function<void()>& after,
                   const std::function<void()>& before) {
    const size_t steps = undoSteps();
    change();
    after();
    EXPECT_EQ(undoSteps(), steps + 1);
    undo().undo();
    before();
    undo().redo();
    after();
}

TEST(SettingCommands, PanelTogglesAreOneStepEach) {
    runInProgram([] {
        const auto object = addFigure(0, 0, 99);
        ASSERT_GE(object->effects.size(), 2u);
        const auto input = object->effects[0];
        const auto output = object->effects[1];
        ASSERT_EQ(input->kind, Effect::KindInput);
        ASSERT_EQ(output->kind, Effect::KindOutput);
        const auto locks = [&](int in, int out) {
            return [&, in, out] {
                EXPECT_EQ(input->locked, in);
                EXPECT_EQ(output->locked, out);
            };
        };
        const auto flags = [&](bool camera, bool clipping) {
            return [&, camera, clipping] {
                EXPECT_EQ(object->camera, camera);
                EXPECT_EQ(object->clipping, clipping);
            };
        };

        // Locking the input locks its output in the same step; the output alone leaves the input.
        expectOneStep([&] { Edit::EditCommand::setLockEffect(edit(), object, input, true); }, locks(1, 1), locks(0, 0));
        expectOneStep([&] { Edit::EditCommand::setLockEffect(edit(), object, output, false); }, locks(1, 0), locks(1, 1));
        expectOneStep([&] { Edit::EditCommand::setLockEffect(edit(), object, input, false); }, locks(0, 0), locks(1, 0));

        expectOneStep([&] { Edit::EditCommand::setEnableEffect(edit(), object, input, false); },
                      [&] { EXPECT_EQ(input->disabled, 1); EXPECT_EQ(output->disabled, 0); },
                      [&] { EXPECT_EQ(input->disabled, 0); });

        // Camera and clipping exclude each other: setting one clears the other in the same step.
        ASSERT_TRUE(object->camera);
        expectOneStep([&] { Edit::EditCommand::setEnableClippingObject(edit(), object, true); }, flags(false, true),
                      flags(true, false));
        expectOneStep([&] { Edit::EditCommand::setEnableCameraObject(edit(), object, true); }, flags(true, false),
                      flags(false, true));
        // Turning one off leaves the other.
        expectOneStep([&] { Edit::EditCommand::setEnableCameraObject(edit(), object, false); }, flags(false, false),
                      flags(true, false));
    });
}

} // namespace
