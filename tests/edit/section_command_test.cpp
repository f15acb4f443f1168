/*
 * Tests the section, gap, null-frame, length and cursor commands on objects placed through the
 * fixture, checking section points, spans and the undo history after each command. The length
 * dialog is replaced by a hook that records the title and proposed value of each call and then
 * answers a fixed frame count or cancels. For this reason answerLength must run before any command
 * that opens the dialog. The tests undo commands one at a time through undo() and check that each
 * undo restores the state from before that command.
 */
#include "edit/edit_command.h"
#include "edit/layer_object_manager.h"
#include "edit/scene.h"
#include "tests/edit/command_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace EditTest;
namespace Command = Edit::EditCommand;

class SectionCommands : public CommandFixture {
protected:
    // The length dialog answers frames (or cancels) and records its title and proposed value.
    void answerLength(int frames, bool confirm = true) {
        // Each call replaces the hook, so the latest answerLength decides every later dialog.
        // Returning false here is how a cancelled dialog reaches the command, and value is what
        // the command proposed before the answer overwrites it.
        Edit::editHooks().showFrameLengthDialog = [this, frames, confirm](const std::wstring& title,
                                                                          int& value) {
            titles.push_back(title);
            proposed.push_back(value);
            value = frames;
            return confirm;
        };
    }
    // Indices run from 0 to getBoundaryCount()+1, giving the start, every boundary and the end. An
    // object placed from 0 to 100 with no boundary gives {0, 100}.
    static std::vector<int> points(const Edit::Object& object) {
        std::vector<int> result;
        for (int k = 0; k <= object.getBoundaryCount() + 1; ++k)
            result.push_back(object.getSectionPoint(k));
        return result;
    }
    static ImageInput& input(const Edit::Object& object) {
        // The static_cast does no check and relies on the first effect of every placed object
        // being an ImageInput.
        return static_cast<ImageInput&>(*object.effects[0]);
    }
    std::vector<std::wstring> titles;
    std::vector<int> proposed;
};

// The new point takes the value the linear movement had there; a point on the start goes one frame
// after it; a one-frame section passes the point on to the next longer section.
TEST_F(SectionCommands, CreateSectionAtAFrameOfOneObject) {
    auto a = place(0, 0, 100);
    // The track runs from 0 at the start point to 100 at the end point.
    input(*a).value.setValue(0, 0);
    input(*a).value.setValue(100, 1);
    // Frame 50 is halfway along, so the new point's value is 50.
    Command::createSection(edit(), a, 50);
    EXPECT_EQ(points(*a), (std::vector<int>{0, 50, 100}));
    ASSERT_EQ(input(*a).value.values.size(), 3u);
    EXPECT_DOUBLE_EQ(input(*a).value.getUnitValue(1), 50);
    // Frame 0 is the start point itself, so the new point lands one frame later at 1.
    Command::createSection(edit(), a, 0);
    EXPECT_EQ(points(*a), (std::vector<int>{0, 1, 50, 100}));
    Command::createSection(edit(), a, 0); // section 0 is one frame long
    // Section 0 now spans only frames 0 to 1, so the point goes to the following section 1..50 and
    // lands at 2.
    EXPECT_EQ(points(*a), (std::vector<int>{0, 1, 2, 50, 100}));
    // Each createSection was one step, so three undos bring back both the two points and the two
    // values.
    undo().undo();
    undo().undo();
    undo().undo();
    EXPECT_EQ(points(*a), (std::vector<int>{0, 100}));
    EXPECT_EQ(input(*a).value.values.size(), 2u);
}

TEST_F(SectionCommands, TargetWideSectionCommandsSkipObjectsTheFrameDoesNotFit) {
    auto inside = place(0, 0, 100);
    auto onPoint = place(1, 0, 100);
    auto outside = place(2, 0, 20);
    // onPoint already has a point at 40, so the target-wide call below must not add a second one
    // there.
    Command::createSection(edit(), onPoint, 40);
    select({inside, onPoint, outside});
    // Without an object argument the command acts on the selection. outside ends at 20, so frame
    // 40 does not fit it and it is skipped.
    Command::createSection(edit(), 40);
    EXPECT_EQ(points(*inside), (std::vector<int>{0, 40, 100}));
    EXPECT_EQ(points(*onPoint), (std::vector<int>{0, 40, 100}));
    EXPECT_EQ(points(*outside), (std::vector<int>{0, 20}));

    Command::deleteSection(edit(), 41); // between points
    EXPECT_EQ(points(*inside), (std::vector<int>{0, 40, 100}));
    // Only a frame exactly on a boundary deletes it, and here it does so in both objects that have
    // one.
    Command::deleteSection(edit(), 40);
    EXPECT_EQ(points(*inside), (std::vector<int>{0, 100}));
    EXPECT_EQ(points(*onPoint), (std::vector<int>{0, 100}));
    // A single undo restores both objects, so the target-wide delete was one step.
    undo().undo();
    EXPECT_EQ(points(*inside), (std::vector<int>{0, 40, 100}));
    EXPECT_EQ(points(*onPoint), (std::vector<int>{0, 40, 100}));

    // Indices 0 and 2 are the start and end points, which cannot be deleted, and these failed
    // calls add no step. Only index 1, the boundary, goes.
    const size_t steps = scene().undoHistory.steps.size();
    Command::deleteSection(edit(), inside, 0);
    Command::deleteSection(edit(), inside, 2);
    EXPECT_EQ(points(*inside), (std::vector<int>{0, 40, 100}));
    EXPECT_EQ(scene().undoHistory.steps.size(), steps);
    Command::deleteSection(edit(), inside, 1);
    EXPECT_EQ(points(*inside), (std::vector<int>{0, 100}));

    // The start and the boundary count as section points, but the end frame 100 does not.
    EXPECT_TRUE(Command::isOnSectionPoint(*onPoint, 0));
    EXPECT_TRUE(Command::isOnSectionPoint(*onPoint, 40));
    EXPECT_FALSE(Command::isOnSectionPoint(*onPoint, 41));
    EXPECT_FALSE(Command::isOnSectionPoint(*onPoint, 100));
}

TEST_F(SectionCommands, RemoveLeftGapMovesTheTargetAndTheLaterObjectsOfItsLayer) {
    auto first = place(0, 0, 9);
    // Nothing is selected or focused yet, so the call must change nothing.
    Command::removeObjectLeftGap(edit()); // nothing targeted
    scene().focusObject = first;
    // first already starts at frame 0, so there is no gap on its left.
    Command::removeObjectLeftGap(edit());
    EXPECT_EQ(spans(0), (Spans{{0, 9}}));

    auto a = place(1, 10, 19);
    place(1, 30, 39);
    place(1, 60, 69);
    place(2, 5, 9);
    auto d = place(2, 20, 29);
    select({a, d});
    // a's gap 10..19 closes, and the later objects of layer 1 shift by the same 10 (30 to 20, 60
    // to 50). d's gap 10..19 after {5, 9} closes, moving d to 10..19.
    Command::removeObjectLeftGap(edit());
    EXPECT_EQ(spans(1), (Spans{{0, 9}, {20, 29}, {50, 59}}));
    EXPECT_EQ(spans(2), (Spans{{5, 9}, {10, 19}}));
    EXPECT_TRUE(scene().selection.empty());
    // One undo restores both layers, so the whole multi-target change is one step.
    undo().undo();
    EXPECT_EQ(spans(1), (Spans{{10, 19}, {30, 39}, {60, 69}}));
    EXPECT_EQ(spans(2), (Spans{{5, 9}, {20, 29}}));
}

TEST_F(SectionCommands, InsertNullFrameMovesWhatStartsAtOrAfterTheFrame) {
    place(0, 0, 20);
    place(0, 30, 40);
    place(3, 10, 15);
    // An answer of 0 frames inserts nothing. The cancelled answer of 5 below inserts nothing
    // either, as the spans then show.
    answerLength(0);
    Command::insertNullFrame(edit(), 10);
    answerLength(5, false);
    Command::insertNullFrame(edit(), 10);
    EXPECT_EQ(spans(0), (Spans{{0, 20}, {30, 40}}));
    answerLength(5);
    // The object at 0..20 spans frame 10 and stays. The one at 30 shifts by 5, and the layer 3
    // object starting exactly at 10 moves too.
    Command::insertNullFrame(edit(), 10);
    EXPECT_EQ(titles.back(), L"空のフレームを挿入");
    EXPECT_EQ(proposed.back(), 0);
    EXPECT_EQ(spans(0), (Spans{{0, 20}, {35, 45}}));
    EXPECT_EQ(spans(3), (Spans{{15, 20}}));
    undo().undo();
    EXPECT_EQ(spans(0), (Spans{{0, 20}, {30, 40}}));

    // The dialog accepts two thousand million frames: the objects stop at the last frame a file holds.
    answerLength(2000000000);
    // The object at 30..40 would be pushed far beyond the limit. It keeps its length of 10 and
    // ends at MaxFileFrame.
    Command::insertNullFrame(edit(), 25);
    EXPECT_EQ(spans(0),
              (Spans{{0, 20},
                     {Edit::LayerObjectManager::MaxFileFrame - 10, Edit::LayerObjectManager::MaxFileFrame}}));
}

TEST_F(SectionCommands, LengthCommands) {
    auto a = place(0, 0, 99);
    place(0, 150, 160);
    auto b = place(1, 0, 99);
    Command::createSection(edit(), b, 50);
    select({a, b});
    answerLength(0);
    // The proposal 100 is the length of a's inclusive span 0..99. Answering 0 leaves a one frame
    // long, while b needs three frames to keep its boundary strictly inside.
    Command::changeObjectLength(edit());
    EXPECT_EQ(proposed.back(), 100);
    EXPECT_EQ(titles.back(), L"オブジェクトの長さを変更");
    EXPECT_EQ(spans(0).front(), Span(0, 0));
    EXPECT_EQ(spans(1), (Spans{{0, 2}}));
    EXPECT_EQ(points(*b), (std::vector<int>{0, 1, 2})); // the mid point stays strictly inside
    undo().undo();
    answerLength(200);
    // a would reach 199 but stops at 149, one frame before the object at 150. b has no neighbour,
    // so it ends at 199 and its boundary scales from 50 to 100.
    Command::changeObjectLength(edit());
    EXPECT_EQ(spans(0).front(), Span(0, 149)); // ends before the next object
    EXPECT_EQ(points(*b), (std::vector<int>{0, 100, 199}));
    answerLength(2000000000);
    // This runs on the state left by the previous call, so the two undos below go back to the
    // original spans.
    Command::changeObjectLength(edit());
    EXPECT_EQ(spans(1), (Spans{{0, Edit::LayerObjectManager::MaxFileFrame}}));
    undo().undo();
    undo().undo();

    answerLength(20);
    // Section 0 runs from 0 to 50, so 50 is proposed. Setting it to 20 moves the boundary and
    // shifts the end by the same -30, from 99 to 69.
    Command::changeSectionLength(edit(), b, 0);
    EXPECT_EQ(proposed.back(), 50);
    EXPECT_EQ(titles.back(), L"区間の長さを変更");
    EXPECT_EQ(points(*b), (std::vector<int>{0, 20, 69}));
    Command::changeSectionLength(edit(), b, 2); // past the last section
    EXPECT_EQ(points(*b), (std::vector<int>{0, 20, 69}));
    answerLength(2000000000);
    // The huge answer stretches the last section only as far as MaxFileFrame.
    Command::changeSectionLength(edit(), b, 1);
    EXPECT_EQ(points(*b), (std::vector<int>{0, 20, Edit::LayerObjectManager::MaxFileFrame}));
    undo().undo();
    undo().undo();
    EXPECT_EQ(points(*b), (std::vector<int>{0, 50, 99}));
}

TEST_F(SectionCommands, CursorMovesBetweenSectionPoints) {
    auto a = place(0, 10, 100);
    place(1, 0, 500); // keeps the cursor range wide
    Command::createSection(edit(), a, 40);
    Command::createSection(edit(), a, 70);
    // The cursor commands step through the section points of the focus object, here 10, 40, 70 and
    // 100.
    scene().focusObject = a;
    const struct {
        int cursor, next, previous;
    } cases[] = {{0, 10, 10},   {10, 40, 10},  {20, 40, 10},   {40, 70, 10},   {55, 70, 40},
                 {70, 100, 40}, {99, 100, 70}, {100, 100, 70}, {300, 100, 100}};
    for (const auto& c : cases) {
        scene().cursorFrame = c.cursor;
        Command::moveFrameNextSection(edit());
        EXPECT_EQ(scene().cursorFrame, c.next) << c.cursor;
        scene().cursorFrame = c.cursor;
        Command::moveFramePrevSection(edit());
        EXPECT_EQ(scene().cursorFrame, c.previous) << c.cursor;
    }
    answerLength(123);
    // The dialog's answer is taken as the absolute target frame.
    Command::moveFrameByDialog(edit());
    EXPECT_EQ(scene().cursorFrame, 123);
    EXPECT_EQ(titles.back(), L"指定時間に移動");
}

} // namespace
