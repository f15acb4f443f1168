#include "edit/edit_command.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/object_section.h"
#include "effect/effect_host.h"
#include "tests/edit/chain_support.h"
#include "tests/edit/command_fixture.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace EditTest;
namespace Command = Edit::EditCommand;

using EditCommands = CommandFixture;

TEST_F(EditCommands, CreateStartsAfterWhatCoversTheFrameAndEndsBeforeTheNextObject) {
    place(0, 0, 50);
    place(0, 100, 150);
    scene().displayZoom.set(10000); // 80 frames by default
    auto a = Command::createObject(edit(), ImageInputName, 0, 20);
    ASSERT_TRUE(a);
    EXPECT_EQ(std::make_pair(a->start, a->end), Span(51, 99));
    EXPECT_EQ(scene().focusObject, a);
    auto b = Command::createObject(edit(), ImageInputName, 0, 200);
    EXPECT_EQ(std::make_pair(b->start, b->end), Span(200, 280));
    auto c = Command::createObject(edit(), ImageInputName, 7, 0);
    EXPECT_EQ(c->layer, 7);
    EXPECT_GE(scene().getLayerCount(), 8);
    EXPECT_FALSE(Command::createObject(edit(), ImageInputName, 10000, 0));
    EXPECT_THROW(Command::createObject(edit(), L"存在しない効果", 1, 0), std::exception);
    EXPECT_TRUE(scene().getLayer(1).objects.empty());
    undo().undo(); // the last step that made something: c
    EXPECT_EQ(c->layer, -1);
}

// The menu entries of the effect framework create objects through the edit service's command.
TEST_F(EditCommands, TheEffectHostCreatesObjectsThroughTheCommand) {
    ASSERT_TRUE(Effect::hostHooks().createObject);
    Effect::hostHooks().createObject(ImageInputName, 2, 5, [](Edit::Object& object) { object.name = L"made"; });
    const auto& made = scene().getLayer(2).findObjectAt(5);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, L"made");
    EXPECT_EQ(scene().focusObject, made);
}

TEST_F(EditCommands, DeleteActsOnTheSelectionOrTheFocus) {
    auto a = place(0, 0, 10);
    auto b = place(1, 0, 10);
    const size_t steps = scene().undoHistory.steps.size();
    Command::deleteObject(edit());
    EXPECT_EQ(scene().undoHistory.steps.size(), steps);
    scene().focusObject = a;
    Command::deleteObject(edit());
    EXPECT_EQ(a->layer, -1);
    EXPECT_EQ(b->layer, 1);
    EXPECT_EQ(scene().focusObject, nullptr);
    undo().undo();
    EXPECT_EQ(a->layer, 0);
}

// Closing gaps moves the objects after each cut object left by its length; an object between two cut
// objects moves by the first length only.
TEST_F(EditCommands, CutWithClosedGaps) {
    auto a = place(0, 0, 9);
    auto b = place(0, 10, 19);
    auto c = place(0, 30, 39);
    auto d = place(0, 50, 59);
    place(1, 0, 9);
    select({a, c});
    Command::cutObject(edit(), true);
    EXPECT_EQ(spans(0), (Spans{{0, 9}, {30, 39}}));
    EXPECT_EQ(std::make_pair(b->start, d->start), Span(0, 30));
    EXPECT_EQ(buffered(), (Spans{{0, 9}, {30, 39}}));
    EXPECT_TRUE(scene().selection.empty());
    undo().undo();
    EXPECT_EQ(spans(0), (Spans{{0, 9}, {10, 19}, {30, 39}, {50, 59}}));
}

TEST_F(EditCommands, PasteAndDuplicateKeepFocusSelectionAndLeaveNamesOut) {
    auto a = place(3, 0, 9);
    a->name = L"名前";
    auto b = place(5, 5, 14);
    place(6, 0, 20);
    scene().focusObject = a;
    select({a, b});
    Command::duplicateObject(edit());
    // Layers 3 to 5 start trying at an offset of 2 (b's frames on layer 5 are taken), then 3 (layer 6
    // holds [0, 20]); at 4 the copies go to layers 7 and 9.
    ASSERT_EQ(spans(7), (Spans{{0, 9}}));
    EXPECT_EQ(spans(9), (Spans{{5, 14}}));
    EXPECT_EQ(scene().getLayer(7).objects.front()->name, L"");
    EXPECT_EQ(scene().focusObject, a);
    EXPECT_EQ(scene().selection.size(), 2u);
    Command::copyObject(edit());
    scene().cursorLayer = 3;
    scene().cursorFrame = 0;
    Command::pasteObject(edit());
    EXPECT_EQ(spans(3), (Spans{{0, 9}, {10, 19}}));
    EXPECT_EQ(spans(5), (Spans{{5, 14}, {15, 24}}));
    EXPECT_EQ(scene().focusObject, a);
}

TEST_F(EditCommands, SplitAtAFrame) {
    auto a = place(0, 0, 10);
    a->name = L"名前";
    Edit::ObjectSection::addSection(*a, 4, nullptr);
    auto b = place(1, 0, 20);
    auto other = place(2, 0, 20);
    auto group = std::make_shared<Edit::Group>();
    Edit::Group::setGroup(*a, group);
    Edit::Group::setGroup(*b, group);
    scene().focusObject = a;
    select({a, b});
    Command::splitObject(edit(), 10);
    EXPECT_EQ(spans(0), (Spans{{0, 9}, {10, 10}}));
    EXPECT_EQ(spans(1), (Spans{{0, 9}, {10, 20}}));
    const auto l0 = scene().getLayer(0).objects[0];
    const auto r0 = scene().getLayer(0).objects[1];
    const auto l1 = scene().getLayer(1).objects[0];
    const auto r1 = scene().getLayer(1).objects[1];
    EXPECT_EQ(l0->boundaries, (std::vector<int32_t>{4}));
    EXPECT_EQ(l0->name, L"");
    EXPECT_EQ(l0->group, l1->group);
    EXPECT_EQ(r0->group, r1->group);
    EXPECT_NE(l0->group, r0->group);
    EXPECT_NE(l0->group, group);
    EXPECT_EQ(scene().focusObject, r0);
    for (Edit::Object* member : group->objects)
        EXPECT_EQ(member->layer, -1);
    EXPECT_EQ(spans(2), (Spans{{0, 20}}));
    // The first frame of an object does not split it.
    Command::clearSelection(scene());
    scene().focusObject = r1;
    Command::splitObject(edit(), 10);
    EXPECT_EQ(spans(1), (Spans{{0, 9}, {10, 20}}));
    undo().undo();
    undo().undo();
    EXPECT_EQ(spans(0), (Spans{{0, 10}}));
    EXPECT_EQ(a->layer, 0);
}

// The range cut: what lies in the range goes to the copy buffer, parts outside stay.
TEST_F(EditCommands, RangeCutTakesTheRangeOutOfEveryTarget) {
    const struct {
        Span object;
        Spans stays;
        Spans buffered;
    } cases[] = {
        {{10, 15}, {}, {{10, 15}}},          // starts at the range start, ends inside
        {{12, 20}, {}, {{12, 20}}},          // starts inside, ends at the range end
        {{5, 20}, {{5, 9}}, {{10, 20}}},     // ends at the range end
        {{5, 30}, {{5, 9}, {21, 30}}, {{10, 20}}},
        {{15, 30}, {{21, 30}}, {{15, 20}}},
        {{30, 40}, {{30, 40}}, {}},
    };
    for (const auto& c : cases) {
        restart();
        auto object = place(0, c.object.first, c.object.second);
        scene().focusObject = object;
        setRange(10, 20);
        Command::cutObject(edit(), false);
        EXPECT_EQ(spans(0), c.stays) << c.object.first << "," << c.object.second;
        EXPECT_EQ(buffered(), c.buffered) << c.object.first << "," << c.object.second;
    }
}

// With closed gaps only the removed lengths close on each layer; the cursor moves back by the whole
// range; the range selection ends.
TEST_F(EditCommands, RangeCutWithClosedGapsMovesTheCursorByTheRange) {
    auto a = place(0, 15, 30);
    auto b = place(0, 40, 50);
    place(1, 0, 100);
    select({a});
    setRange(10, 20);
    scene().cursorFrame = 60;
    int rangeEvents = 0;
    events->addListener(events->rangeSelectEvent, this, [&](int& s, int& e) {
        rangeEvents += s == -1 && e == -1;
    });
    Command::cutObject(edit(), true);
    EXPECT_EQ(spans(0), (Spans{{15, 24}, {34, 44}})); // six frames [15, 20] were cut
    EXPECT_EQ(scene().cursorFrame, 49);
    EXPECT_EQ(scene().rangeStart, -1);
    EXPECT_EQ(rangeEvents, 1);
    EXPECT_EQ(b->layer, 0);
    events->removeListener(this);
}

TEST_F(EditCommands, RangeCutOfTheObjectsInTheRange) {
    place(0, 0, 30);
    auto locked = place(1, 0, 30);
    scene().getLayer(1).layer->lock = true;
    place(2, 25, 40);
    setRange(10, 20);
    Command::cutRangeObject(edit(), false);
    EXPECT_EQ(spans(0), (Spans{{0, 9}, {21, 30}}));
    EXPECT_EQ(spans(1), (Spans{{0, 30}}));
    EXPECT_EQ(spans(2), (Spans{{25, 40}}));
    EXPECT_EQ(buffered(), (Spans{{10, 20}}));
}

TEST_F(EditCommands, TrimKeepsTheRangeAtTheTargetsStart) {
    auto a = place(0, 5, 30);  // covers the range: its middle moves back to 5
    auto b = place(1, 15, 30); // starts inside: keeps its start, ends at the range end
    auto c = place(2, 12, 18); // inside: stays
    auto d = place(3, 40, 50); // outside: stays
    edit().copyBuffer.pushObject(d);
    select({d});
    setRange(10, 20);
    Command::trimObject(edit());
    EXPECT_TRUE(edit().copyBuffer.objects.empty()); // emptied although nothing overlapped
    scene().selection.clear();
    select({a, b, c, d});
    setRange(10, 20);
    Command::trimObject(edit());
    EXPECT_EQ(spans(0), (Spans{{5, 15}}));
    EXPECT_EQ(spans(1), (Spans{{15, 20}}));
    EXPECT_EQ(spans(2), (Spans{{12, 18}}));
    EXPECT_EQ(spans(3), (Spans{{40, 50}}));
    EXPECT_EQ(buffered(), (Spans{{5, 9}, {21, 30}, {21, 30}}));
}

} // namespace
