/*
 * Tests the undo history kept by each scene. A change is recorded by opening an undo step inside
 * an UpdateSection, pushing items for what is about to change and then changing it, and the step
 * is committed when the section goes out of scope. pushLayerCreate is the exception: it follows
 * the insert it records. At commit an item whose snapshot equals the current state adds nothing, a
 * failing commit drops the step, and undo or redo applies a whole step or none of it. redoPosition
 * counts the undone steps at the end of steps, and a new commit discards them.
 */
#include "effect/effect_base.h"
#include "edit/undo_items.h"
#include "effect/effect_item.h"
#include "edit/edit_hooks.h"
#include "edit/update_section.h"
#include "tests/edit/edit_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

using Edit::UpdateSection;

class UndoTest : public Test::EditFixture {
protected:
    // One command: moves object to start within one update section with one undo step.
    void moveObject(const std::shared_ptr<Edit::Object>& object, int start) {
        // The section commits the step when it is destroyed at the end of this function.
        UpdateSection section(edit());
        section.openUndoStep();
        section.layerRefresh = true;
        // The item is pushed before start and end change, so it holds the old span.
        undo().pushObjectUpdate(object);
        const int length = object->end - object->start;
        object->start = start;
        object->end = start + length;
        // The object's start changed, so its layer is flagged through sortPending.
        section.scene().getLayer(object->layer).sortPending = true;
    }
    Undo::UndoHistory& history() { return scene().undoHistory; }
};

TEST_F(UndoTest, AChangeThatEndsWhereItBeganLeavesNoStep) {
    auto object = createObject(0, 0, 9);
    // Cleared so that only this section could set it.
    undo().modified = false;
    const size_t steps = history().steps.size();
    {
        UpdateSection section(edit());
        section.openUndoStep();
        undo().pushObjectUpdate(object);
        // The object moves and then returns to 0, so at commit the snapshot equals the object and
        // no step, modified flag or open step remains.
        object->start = 5;
        object->start = 0;
    }
    EXPECT_EQ(history().steps.size(), steps);
    EXPECT_FALSE(undo().modified);
    EXPECT_FALSE(undo().stepOpen);
}

TEST_F(UndoTest, NewCommitDropsUndoneSteps) {
    auto object = createObject(0, 0, 9);
    moveObject(object, 10);
    moveObject(object, 20);
    // The three steps are the create made by createObject and the two moves.
    ASSERT_EQ(history().steps.size(), 3u);
    undo().undo();
    undo().undo();
    // Two undone steps sit at the end of the history.
    EXPECT_EQ(history().redoPosition, 2u);
    EXPECT_EQ(object->start, 0);
    // Committing discards both undone moves, leaving the create and the move to 30.
    moveObject(object, 30);
    EXPECT_EQ(history().redoPosition, 0u);
    EXPECT_EQ(history().steps.size(), 2u);
    undo().undo();
    EXPECT_EQ(object->start, 0);
    undo().redo();
    EXPECT_EQ(object->start, 30);
}

// After a save the project on disk no longer matches memory once a step is undone or redone, so the
// save prompt must still ask; an undo with nothing to undo changes nothing.
TEST_F(UndoTest, UndoAndRedoMarkTheProjectModified) {
    auto object = createObject(0, 0, 9);
    moveObject(object, 10);
    const struct {
        bool undo;
        int start;
    } steps[] = {{true, 0}, {false, 10}};
    // One undo, then one redo of the same step. Each must set modified again after it was cleared.
    for (const auto& step : steps) {
        undo().modified = false;
        if (step.undo)
            undo().undo();
        else
            undo().redo();
        EXPECT_EQ(object->start, step.start);
        EXPECT_TRUE(undo().modified) << step.undo;
    }
    undo().modified = false;
    undo().redo(); // nothing undone
    EXPECT_FALSE(undo().modified);
}

TEST_F(UndoTest, UndoMaxLimitsTheHistory) {
    for (int limit : {2, 0}) {
        // The history is emptied so each round counts its steps from zero.
        history().steps.clear();
        history().redoPosition = 0;
        undo().undoMax = limit;
        undo().modified = false;
        // Each round uses its own layer so its object does not meet the previous round's.
        auto object = createObject(limit + 1, 0, 9);
        moveObject(object, 10);
        moveObject(object, 20);
        // With limit 2 only the last two of the three steps (create and two moves) remain. With 0
        // none remain, yet the change still marks the project modified.
        EXPECT_EQ(history().steps.size(), static_cast<size_t>(limit));
        EXPECT_TRUE(undo().modified);
    }
}

TEST_F(UndoTest, DeleteAndCreateAreUndoneThroughTheLayers) {
    auto object = createObject(2, 0, 9);
    EXPECT_EQ(scene().getLayer(2).findObjectAt(5), object);
    {
        UpdateSection section(edit());
        section.openUndoStep();
        section.layerRefresh = true;
        undo().pushObjectDelete(object);
        // removeObject takes the object off its layer and sets its layer to -1.
        section.scene().removeObject(*object);
    }
    EXPECT_EQ(object->layer, -1);
    EXPECT_EQ(scene().getLayer(2).findObjectAt(5), nullptr);
    undo().undo();
    EXPECT_EQ(object->layer, 2);
    EXPECT_EQ(scene().getLayer(2).findObjectAt(5), object);
    undo().redo();
    EXPECT_EQ(object->layer, -1);
    EXPECT_TRUE(scene().getLayer(2).objects.empty());
    // The second undo reverses the create step recorded by createObject, so the object ends up on
    // no layer.
    undo().undo(); // the delete
    undo().undo(); // the create
    EXPECT_EQ(object->layer, -1);
    EXPECT_TRUE(scene().getLayer(2).objects.empty());
}

TEST_F(UndoTest, OffsetOnlyChangesAreKeptAndRestored) {
    auto object = createObject(0, 0, 20);
    {
        UpdateSection section(edit());
        // No undo step is opened, so {5} is set with nothing recorded.
        object->boundaries = {5};
    }
    {
        UpdateSection section(edit());
        section.openUndoStep();
        undo().pushObjectUpdate(object);
        object->boundaries = {7};
    }
    // Undo puts back the boundaries the item snapshot held, {5}.
    undo().undo();
    EXPECT_EQ(object->boundaries, (std::vector<int32_t>{5}));
    // A change of the offset count alone is no change of the update item.
    const size_t steps = history().steps.size();
    {
        UpdateSection section(edit());
        section.openUndoStep();
        undo().pushObjectUpdate(object);
        object->boundaries = {5, 10};
    }
    EXPECT_EQ(history().steps.size(), steps); // no new step, so the undone one stays redoable
    EXPECT_EQ(history().redoPosition, 1u);
}

TEST_F(UndoTest, GroupAndFlagChanges) {
    auto object = createObject(0, 0, 9);
    auto group = std::make_shared<Edit::Group>();
    {
        UpdateSection section(edit());
        section.openUndoStep();
        // Both items go into the same step, so one undo reverses the group link and both flags.
        undo().pushObjectGroup(object);
        undo().pushObjectFlag(object);
        Edit::Group::setGroup(*object, group);
        object->clipping = true;
        object->camera = false;
    }
    undo().undo();
    // Undo clears both sides of the link: the object's group and the group's set of objects.
    EXPECT_EQ(object->group, nullptr);
    EXPECT_TRUE(group->objects.empty());
    EXPECT_FALSE(object->clipping);
    EXPECT_TRUE(object->camera);
    undo().redo();
    EXPECT_EQ(object->group, group);
    EXPECT_EQ(group->objects.count(object.get()), 1u);
    EXPECT_TRUE(object->clipping);
}

TEST_F(UndoTest, LayerItems) {
    createObject(0, 0, 9);
    createObject(1, 0, 9);
    auto record = scene().getLayer(1).layer;
    {
        UpdateSection section(edit());
        section.openUndoStep();
        undo().pushLayerUpdate(record);
        record->volume = 100.0f; // unchanged value
    }
    const size_t steps = history().steps.size();
    {
        UpdateSection section(edit());
        section.openUndoStep();
        undo().pushLayerUpdate(record);
        record->name = L"voice";
        // name and hide change in one item, so one step covers both.
        record->hide = true;
    }
    EXPECT_EQ(history().steps.size(), steps + 1);
    undo().undo();
    EXPECT_EQ(record->name, L"");
    EXPECT_FALSE(record->hide);

    // Insert a layer at 0 (before -1) and undo it: the inserted layer goes again.
    std::shared_ptr<Edit::Layer> inserted;
    {
        UpdateSection section(edit());
        section.openUndoStep();
        section.layerRefresh = true;
        // Inserting at 0 shifts the existing layers down by one, so record moves from slot 1 to
        // slot 2.
        inserted = section.scene().insertLayer(0, nullptr);
        undo().pushLayerCreate(inserted);
    }
    EXPECT_EQ(scene().getLayer(0).layer, inserted);
    EXPECT_EQ(scene().getLayer(2).layer, record);
    undo().undo();
    EXPECT_EQ(scene().getLayer(1).layer, record);
    // A layer taken out of the scene by undo has index -1.
    EXPECT_EQ(inserted->index, -1);
    undo().redo();
    EXPECT_EQ(scene().getLayer(0).layer, inserted);
    EXPECT_EQ(scene().getLayer(2).layer, record);
}

TEST_F(UndoTest, LayerMovesAndDeletes) {
    auto top = createObject(0, 0, 9);
    auto middle = createObject(1, 0, 9);
    auto bottom = createObject(2, 0, 9);
    auto record = scene().getLayer(2).layer;
    {
        UpdateSection section(edit());
        section.openUndoStep();
        section.layerRefresh = true;
        undo().pushLayerMove(record);
        // Moving layer 2 to the top shifts layers 0 and 1 down, as the objects' layer fields show.
        section.scene().moveLayer(2, 0);
    }
    EXPECT_EQ(bottom->layer, 0);
    EXPECT_EQ(top->layer, 1);
    undo().undo();
    EXPECT_EQ(bottom->layer, 2);
    EXPECT_EQ(top->layer, 0);
    // Undo restores both the objects' layers and the record in slot 2.
    EXPECT_EQ(scene().getLayer(2).layer, record);

    auto middleRecord = scene().getLayer(1).layer;
    middleRecord->name = L"middle";
    {
        UpdateSection section(edit());
        section.openUndoStep();
        section.layerRefresh = true;
        // The layer's objects first: undo runs newest first, so the layer is back before they are.
        for (auto& object : section.scene().getLayer(1).objects)
            undo().pushObjectDelete(object);
        undo().pushLayerDelete(middleRecord);
        // Deleting slot 1 takes its object off every layer and moves the layer below up from 2 to
        // 1.
        section.scene().deleteLayer(1);
    }
    EXPECT_EQ(middle->layer, -1);
    EXPECT_EQ(bottom->layer, 1);
    // One undo brings back the record in slot 1 with index 1 and its object on it.
    undo().undo();
    EXPECT_EQ(scene().getLayer(1).layer, middleRecord);
    EXPECT_EQ(middleRecord->index, 1);
    EXPECT_EQ(middle->layer, 1);
    EXPECT_EQ(bottom->layer, 2);
    EXPECT_EQ(scene().getLayer(1).findObjectAt(5), middle);
}

// Layer operations at or past the end of the used layers move no object, and undo puts every slot,
// record and object back exactly.
TEST_F(UndoTest, LayerOperationsPastTheUsedLayersMoveNothing) {
    const std::vector<std::shared_ptr<Edit::Object>> objects = {createObject(0, 0, 9), createObject(1, 0, 9),
                                                                 createObject(2, 0, 9)};
    {
        UpdateSection section(edit());
        // Slots 0 to 8 exist and each record gets a distinct name. Only slots 0 to 2 hold objects.
        section.scene().ensureLayer(8);
        for (int i = 0; i < 9; ++i)
            section.scene().getLayer(i).layer->name = L"L" + std::to_wstring(i);
    }
    // Every index lies past lastUsedLayer 2.
    for (const int index : {3, 5, 7}) {
        std::vector<std::shared_ptr<Edit::Layer>> records;
        // The records are read afresh each round, so each round compares against the slots as it
        // found them.
        for (int i = 0; i < 9; ++i)
            records.push_back(scene().getLayer(i).layer);
        // Every object where it was, every slot but skip holding the record it held.
        const auto expectUnchanged = [&](const char* when, int skip) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(objects[i]->layer, i) << when << " at " << index;
                EXPECT_EQ(scene().getLayer(i).findObjectAt(5), objects[i]) << when;
            }
            for (int i = 0; i < 9; ++i) {
                if (i == skip)
                    continue;
                EXPECT_EQ(scene().getLayer(i).layer, records[i]) << when << " " << i;
                EXPECT_EQ(records[i]->index, i) << when << " " << i;
            }
        };
        {
            UpdateSection section(edit());
            section.openUndoStep();
            section.layerRefresh = true;
            for (auto& object : section.scene().getLayer(index).objects)
                undo().pushObjectDelete(object);
            undo().pushLayerDelete(records[index]);
            // Deleting an unused slot moves nothing. The slot gets a default record, the deleted
            // record's index becomes -1, and lastUsedLayer stays 2.
            section.scene().deleteLayer(index);
        }
        expectUnchanged("after delete", index);
        EXPECT_EQ(records[index]->index, -1);
        EXPECT_TRUE(scene().getLayer(index).layer->isDefault());
        EXPECT_EQ(scene().lastUsedLayer, 2);
        undo().undo();
        expectUnchanged("after undo", -1);

        std::shared_ptr<Edit::Layer> inserted;
        {
            UpdateSection section(edit());
            section.openUndoStep();
            section.layerRefresh = true;
            // The insert is also past the used layers. Slot index+1 is skipped in both checks
            // below, since it holds the inserted record after the insert.
            inserted = section.scene().insertLayer(index + 1, nullptr);
            undo().pushLayerCreate(inserted);
        }
        expectUnchanged("after insert", index + 1);
        EXPECT_EQ(scene().getLayer(index + 1).layer, inserted);
        undo().undo();
        expectUnchanged("after undoing the insert", index + 1);
        EXPECT_EQ(inserted->index, -1);
    }
}

// Undo and redo from inside an open section (a listener, a plug-in) are refused, not a deadlock, and
// leave the history where it was.
TEST_F(UndoTest, UndoInsideAnOpenSectionIsRefused) {
    auto object = createObject(0, 0, 9);
    moveObject(object, 10);
    const auto position = history().redoPosition;
    {
        UpdateSection section(edit());
        // Inside an update section the undo is refused and redoPosition stays put.
        undo().undo();
        EXPECT_EQ(history().redoPosition, position);
    }
    {
        auto read = edit().beginReadSection();
        // A read section refuses it too.
        undo().undo();
        EXPECT_EQ(history().redoPosition, position);
    }
    EXPECT_EQ(object->start, 10);
    // Once both sections have closed, the same undo goes through.
    undo().undo();
    EXPECT_EQ(object->start, 0);
    {
        UpdateSection section(edit());
        undo().redo();
    }
    EXPECT_EQ(object->start, 0);
}

TEST_F(UndoTest, EachSceneUndoesItsOwnSteps) {
    auto root = createObject(0, 0, 9);
    // Switches to scene 1, so the next object and its move are recorded in that scene's history.
    edit().updateScene(1);
    auto other = createObject(0, 0, 9);
    moveObject(other, 50);
    edit().updateScene(0);
    // Back in scene 0 the undo reverses root's create only, leaving other on its layer at 50.
    undo().undo();
    EXPECT_EQ(root->layer, -1);
    EXPECT_EQ(other->start, 50);
    EXPECT_EQ(other->layer, 0);
}

// A test effect with a given number of integer items.
class CountEffect : public Effect::EffectBase {
public:
    // Each item is built with the base's items list and owned by store, so a test must remove an
    // item from both.
    explicit CountEffect(int count) : EffectBase(L"count", Effect::KindFilter, Effect::MediaVideo) {
        for (int i = 0; i < count; ++i)
            store.push_back(std::make_unique<Effect::EffectItemInteger>(items, L"v" + std::to_wstring(i), 0, -100, 100));
    }
    // Makes a fresh effect with the same number of items.
    std::shared_ptr<EffectBase> create() override { return std::make_shared<CountEffect>(static_cast<int>(items.size())); }
    std::vector<std::unique_ptr<Effect::EffectItemInteger>> store;
};

TEST_F(UndoTest, AStepThatCannotBeAppliedWholeIsNotAppliedAtAll) {
    auto object = createObject(0, 0, 9);
    auto effect = std::make_shared<CountEffect>(2);
    {
        UpdateSection section(edit());
        section.openUndoStep();
        undo().pushObjectUpdate(object);
        // One step holds both an object item and an effect item.
        undo().pushEffectUpdate(effect);
        object->start = 3;
        effect->store[1]->value = 7;
    }
    const auto position = history().redoPosition;
    // The effect's item list changes behind the history's back.
    effect->store.pop_back();
    effect->items.pop_back();
    // The undo throws, and the object item is not applied either: redoPosition and start stay as
    // they were.
    EXPECT_THROW(undo().undo(), System::Exception);
    EXPECT_EQ(history().redoPosition, position);
    EXPECT_EQ(object->start, 3);
}

TEST_F(UndoTest, AnEffectWhoseFlagsAloneChangedKeepsOnlyTheFlags) {
    auto effect = std::make_shared<CountEffect>(2);
    {
        UpdateSection section(edit());
        section.openUndoStep();
        undo().pushEffectUpdate(effect);
        // Only locked differs from the snapshot, so the committed step keeps just the flags.
        effect->locked = 1;
    }
    ASSERT_FALSE(history().steps.empty());
    effect->store[0]->value = 9; // changed later, outside the step
    // The undo restores locked but leaves the item value that changed outside the step.
    undo().undo();
    EXPECT_EQ(effect->locked, 0);
    EXPECT_EQ(effect->store[0]->value, 9);
}

TEST_F(UndoTest, AFailingCommitDropsTheStepInsteadOfEndingTheProgram) {
    auto effect = std::make_shared<CountEffect>(2);
    const size_t steps = history().steps.size();
    undo().modified = false;
    {
        UpdateSection section(edit());
        section.openUndoStep();
        undo().pushEffectUpdate(effect);
        // The item list shrinks while the step is open, so the commit fails.
        effect->store.pop_back();
        effect->items.pop_back();
    }
    // No step is kept and no exception leaves the section, but the project is still marked
    // modified.
    EXPECT_EQ(history().steps.size(), steps);
    EXPECT_TRUE(undo().modified);
}

TEST_F(UndoTest, TextStepsOnlyUndoTheirOwnItem) {
    auto effect = std::make_shared<CountEffect>(2);
    {
        UpdateSection section(edit());
        section.openUndoStep();
        undo().pushEffectUpdate(effect);
        effect->store[0]->value = 5;
    }
    // store[1] is not in the step, so undoing its text does nothing. undoText with store[0] then
    // undoes the step.
    undo().undoText(*effect->store[1]);
    EXPECT_EQ(effect->store[0]->value, 5);
    undo().undoText(*effect->store[0]);
    EXPECT_EQ(effect->store[0]->value, 0);
    // Redoing with the unchanged item leaves the undone step in place, and redoPosition stays 1.
    undo().redoText(*effect->store[1]);
    EXPECT_EQ(history().redoPosition, 1u);
    undo().redoText(*effect->store[0]);
    EXPECT_EQ(effect->store[0]->value, 5);
}

} // namespace

namespace {

// A text change keeps only the changed middle in the history, and restoring from it rebuilds the whole
// text on either side.
TEST(EffectUndoText, ReducedCopiesRestoreTheWholeText) {
    std::vector<Effect::EffectItem*> beforeOwner;
    std::vector<Effect::EffectItem*> afterOwner;
    Effect::EffectItemText beforeItem(beforeOwner, L"テキスト", L"Hello world, again");
    Effect::EffectItemText afterItem(afterOwner, L"テキスト", L"Hello brave world, again");
    Effect::EffectUndoUpdate before;
    Effect::EffectUndoUpdate after;
    before.items.push_back(beforeItem.clone());
    after.items.push_back(afterItem.clone());

    // Both copies shrink to the differing middle. The shared head "Hello " is 6 characters and the
    // shared tail "world, again" is 12, which leaves "" before and "brave " after.
    ASSERT_TRUE(Effect::EffectUndoUpdate::changed(before, after));
    auto& reducedBefore = dynamic_cast<Effect::EffectItemText&>(*before.items[0]);
    auto& reducedAfter = dynamic_cast<Effect::EffectItemText&>(*after.items[0]);
    EXPECT_EQ(reducedBefore.text, L"");
    EXPECT_EQ(reducedAfter.text, L"brave ");
    EXPECT_EQ(reducedAfter.prefix, 6);
    EXPECT_EQ(reducedAfter.suffix, 12);

    // Undo: the live item holds the new text and gets the old one back, and redo the other way.
    Effect::EffectItemText live(beforeOwner, L"テキスト", L"Hello brave world, again");
    // The reduced copy replaces only the middle between the 6-character head and the 12-character
    // tail, so the live text comes back whole.
    live.copyValue(reducedBefore);
    EXPECT_EQ(live.text, L"Hello world, again");
    live.copyValue(reducedAfter);
    EXPECT_EQ(live.text, L"Hello brave world, again");
}

} // namespace

namespace {

// The colour window as its undo item sees it; counts the colour window refreshes the restores ask for.
class FakeColorWindow : public Component::ColorSettingTarget {
public:
    Color getCurrentColor() const override { return current; }
    Color getPreviousColor() const override { return previous; }
    void setColors(const Color& c, const Color& p) override {
        current = c;
        previous = p;
    }
    Color current{0.1f, 0.2f, 0.3f, 1.0f};
    Color previous{0.4f, 0.5f, 0.6f, 1.0f};
};

// A swatch swap as the colour window records it: the window's colours in one step with nothing else.
void swapColours(Edit::EditService& edit, Undo::UndoService& undo, FakeColorWindow& window) {
    // The item is pushed before the swap, so it holds the colours as they were.
    Edit::UpdateSection section(edit);
    section.openUndoStep();
    undo.pushColorSettingUpdate(window);
    std::swap(window.current, window.previous);
}

TEST_F(UndoTest, ColourWindowItemsRestoreBothColoursAndAskForTheWindowRefresh) {
    FakeColorWindow window;
    int refreshes = 0;
    int valueRefreshes = 0;
    // These hooks capture locals, so they are cleared at the end of this test.
    Edit::editHooks().refreshColorWindow = [&] { ++refreshes; };
    Edit::editHooks().updateSettingValues = [&] { ++valueRefreshes; };
    const auto first = window.current;
    const auto second = window.previous;
    const size_t steps = history().steps.size();
    swapColours(edit(), undo(), window);
    ASSERT_EQ(history().steps.size(), steps + 1);
    refreshes = valueRefreshes = 0;
    // Undo restores both colours and calls each refresh hook once.
    undo().undo();
    EXPECT_EQ(window.current, first);
    EXPECT_EQ(window.previous, second);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(valueRefreshes, 1);
    undo().redo();
    EXPECT_EQ(window.current, second);
    EXPECT_EQ(window.previous, first);
    EXPECT_EQ(refreshes, 2);

    // A change of one channel of one colour is a change; none is no step. A colour that is not a
    // number never equals itself, so such a step is kept.
    const struct {
        int colour; // 0 current, 1 previous, -1 none
        size_t channel;
        float value;
        bool kept;
    } cases[] = {{-1, 0, 0, false}, {0, 2, 0.75f, true}, {1, 3, 0.5f, true}, {1, 0, std::nanf(""), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour * 10 + static_cast<int>(c.channel));
        const size_t before = history().steps.size();
        {
            Edit::UpdateSection section(edit());
            section.openUndoStep();
            undo().pushColorSettingUpdate(window);
            if (c.colour == 0)
                window.current[c.channel] = c.value;
            else if (c.colour == 1)
                window.previous[c.channel] = c.value;
        }
        EXPECT_EQ(history().steps.size(), before + (c.kept ? 1 : 0));
    }
    Edit::editHooks().refreshColorWindow = nullptr;
    Edit::editHooks().updateSettingValues = nullptr;
}

// The window may be made again while its items are in the history: the old items then leave the new
// window alone instead of reaching a destroyed one.
TEST_F(UndoTest, ColourItemsOfAGoneWindowRestoreNothing) {
    auto window = std::make_unique<FakeColorWindow>();
    swapColours(edit(), undo(), *window);
    const size_t position = history().redoPosition;
    // The window is destroyed while its item is still in the history.
    window.reset();
    FakeColorWindow other;
    const auto current = other.current;
    // The undo still consumes the step, moving redoPosition by one, but leaves the new window's
    // colour unchanged.
    undo().undo();
    EXPECT_EQ(history().redoPosition, position + 1);
    EXPECT_EQ(other.current, current);
}

} // namespace
