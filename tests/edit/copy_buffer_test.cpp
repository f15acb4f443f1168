/*
 * Checks ObjectCopyBuffer, which holds objects to paste as one block across layers. updateSpan
 * computes the block's layers, frames and per-layer ranges; findFreeFrame and findFreeLayer adjust
 * an offset in place; pasteWithSection places the copies as one undo step. The fixture's pasteAt
 * follows the caller's pattern: refresh the span, turn a target layer and frame into offsets from
 * the block's minima, move right until the block fits, then paste. The tests cover the span,
 * moving past objects, what copies keep, the layer and frame limits, and the project reset.
 */
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/object_copy_buffer.h"
#include "edit/object_section.h"
#include "tests/edit/chain_support.h"
#include "tests/edit/edit_fixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace EditTest;
using Edit::EffectManager;
using Edit::ObjectCopyBuffer;

class CopyBuffer : public ChainFixture, public Test::EditServices {
protected:
    std::shared_ptr<Edit::Object> place(int layer, int start, int end, const wchar_t* effect = ImageInputName) {
        Edit::UpdateSection section(edit());
        section.layerRefresh = true;
        auto object = section.scene().createEmptyObject(registry.get(), layer, start, end);
        EffectManager::setEffectByName(*object, effect);
        return object;
    }
    std::vector<std::pair<int, int>> spans(int layer) {
        std::vector<std::pair<int, int>> result;
        for (const auto& object : scene().getLayer(layer).objects)
            result.emplace_back(object->start, object->end);
        return result;
    }
    // The caller's pattern: the block's first layer and frame at target, moved right until it fits.
    std::shared_ptr<Edit::Object> pasteAt(ObjectCopyBuffer& buffer, int layer, int frame) {
        // Called first because the offsets below are taken from minLayer and minFrame.
        buffer.updateSpan();
        const int layerOffset = layer - buffer.minLayer;
        int frameOffset = frame - buffer.minFrame;
        // findFreeFrame moves frameOffset on each failed try, so the empty loop runs until the
        // block fits.
        while (!buffer.findFreeFrame(scene(), layerOffset, frameOffset)) {
        }
        return buffer.pasteWithSection(edit(), layerOffset, frameOffset, true);
    }
};

TEST_F(CopyBuffer, SpanOfTheBufferedObjects) {
    ObjectCopyBuffer buffer;
    // With nothing buffered, the span reads as zeros.
    buffer.updateSpan();
    EXPECT_EQ(buffer.minLayer, 0);
    EXPECT_EQ(buffer.maxFrame, 0);
    buffer.pushObject(place(5, 30, 40));
    buffer.pushObject(place(3, 10, 20));
    buffer.pushObject(place(5, 50, 55));
    buffer.updateSpan();
    EXPECT_EQ(buffer.minLayer, 3);
    EXPECT_EQ(buffer.maxLayer, 5);
    EXPECT_EQ(buffer.minFrame, 10);
    EXPECT_EQ(buffer.maxFrame, 55);
    // There is one range per buffered layer, 3 and 5; layer 5 runs from 30 to 55 across [30, 40]
    // and [50, 55].
    ASSERT_EQ(buffer.layerRanges.size(), 2u);
    EXPECT_EQ(buffer.layerRanges[5].minStart, 30);
    EXPECT_EQ(buffer.layerRanges[5].maxEnd, 55);
}

// A block that would overlap an object moves right by the overlap and one frame, all layers together,
// and is tested again; layers outside the scene count as free.
TEST_F(CopyBuffer, PastedBlocksMoveRightTogetherUntilTheyFit) {
    ObjectCopyBuffer buffer;
    buffer.pushObject(place(0, 0, 9));
    buffer.pushObject(place(1, 5, 14));
    place(0, 20, 29);
    place(1, 40, 44);
    auto first = pasteAt(buffer, 0, 25);
    ASSERT_TRUE(first);
    // At 25 layer 0 meets [20, 29]: +5 -> 30; then layer 1 ([35, 44]) meets [40, 44]: +10 -> 40.
    EXPECT_EQ(first->start, 40);
    EXPECT_EQ(spans(0), (std::vector<std::pair<int, int>>{{0, 9}, {20, 29}, {40, 49}}));
    EXPECT_EQ(spans(1), (std::vector<std::pair<int, int>>{{5, 14}, {40, 44}, {45, 54}}));
    EXPECT_EQ(scene().focusObject, first);

    // No objects lie on layers -5 and -4 or on 500 and 501, so both offsets are free at frame 0.
    int layerOffset = -5;
    int frameOffset = 0;
    buffer.updateSpan();
    EXPECT_TRUE(buffer.findFreeFrame(scene(), layerOffset, frameOffset));
    layerOffset = 500;
    EXPECT_TRUE(buffer.findFreeFrame(scene(), layerOffset, frameOffset));
    layerOffset = 0;
    // From offset 0, the search reports false and leaves layerOffset at 1.
    EXPECT_FALSE(buffer.findFreeLayer(scene(), layerOffset));
    EXPECT_EQ(layerOffset, 1);
}

TEST_F(CopyBuffer, PastesKeepValuesButNotNamesAndMakeNewGroups) {
    auto a = place(0, 0, 99);
    // a gets a section point at 30, a value of 7.5, a name and non-default flags, to show which of
    // these survive a paste.
    Edit::ObjectSection::addSection(*a, 30, nullptr);
    static_cast<EffectItemNumber&>(*a->effects[0]->items[0]).setValue(7.5, 1);
    a->name = L"名前";
    a->clipping = true;
    a->camera = false;
    auto b = place(1, 0, 10);
    auto group = std::make_shared<Edit::Group>();
    Edit::Group::setGroup(*a, group);
    Edit::Group::setGroup(*b, group);
    ObjectCopyBuffer buffer;
    buffer.pushObject(a);
    buffer.pushObject(b);
    // Pushing copies does not add them to the group.
    EXPECT_EQ(group->objects.size(), 2u); // the copies are no members
    auto p1 = pasteAt(buffer, 0, 200);
    auto p2 = pasteAt(buffer, 0, 400);
    ASSERT_TRUE(p1 && p2);
    EXPECT_EQ(p1->boundaries, a->boundaries);
    EXPECT_TRUE(p1->clipping);
    EXPECT_FALSE(p1->camera);
    EXPECT_EQ(p1->name, L"");
    EXPECT_DOUBLE_EQ(static_cast<EffectItemNumber&>(*p1->effects[0]->items[0]).getUnitValue(1), 7.5);
    const auto q1 = scene().getLayer(1).findObjectAt(200);
    const auto q2 = scene().getLayer(1).findObjectAt(400);
    ASSERT_TRUE(q1 && q2);
    EXPECT_EQ(p1->group, q1->group);
    EXPECT_EQ(p2->group, q2->group);
    // Each paste makes its own group, separate from the source's group.
    EXPECT_NE(p1->group, p2->group);
    EXPECT_NE(p1->group, group);
    // One paste is one undo step.
    undo().undo();
    EXPECT_EQ(p2->layer, -1);
    EXPECT_EQ(q2->layer, -1);
    EXPECT_EQ(q1->layer, 1);
    EXPECT_FALSE(scene().getLayer(1).findObjectAt(400));
}

// An empty buffer, or a block that would leave the layers and frames a file may hold, pastes nothing.
TEST_F(CopyBuffer, NothingIsPastedOutsideTheLimits) {
    ObjectCopyBuffer buffer;
    EXPECT_FALSE(buffer.pasteWithSection(edit(), 0, 0, false));
    buffer.pushObject(place(2, 0, 10));
    buffer.pushObject(place(4, 0, 10));
    buffer.updateSpan();
    const size_t steps = scene().undoHistory.steps.size();
    // The block covers layers 2 to 4. Offset 9996 reaches layer 10000, MaxFileFrame - 5 plus the
    // block's 10 frames runs past the last frame, and -3 reaches layer -1. Each is refused without
    // an undo step or a change to lastUsedLayer.
    EXPECT_FALSE(buffer.pasteWithSection(edit(), 9996, 100, false));
    EXPECT_FALSE(buffer.pasteWithSection(edit(), 0, Edit::LayerObjectManager::MaxFileFrame - 5, false));
    EXPECT_FALSE(buffer.pasteWithSection(edit(), -3, 100, false));
    EXPECT_EQ(scene().undoHistory.steps.size(), steps);
    EXPECT_EQ(scene().lastUsedLayer, 4);
    // Offset 9995 puts the last object on layer 9999, which is accepted and becomes lastUsedLayer.
    EXPECT_TRUE(buffer.pasteWithSection(edit(), 9995, 100, false));
    EXPECT_EQ(scene().lastUsedLayer, 9999);
}

TEST_F(CopyBuffer, ResettingTheProjectEmptiesTheClipboard) {
    edit().copyBuffer.pushObject(place(0, 0, 10));
    // resetProject also empties the copy buffer.
    edit().resetProject();
    EXPECT_TRUE(edit().copyBuffer.objects.empty());
}

} // namespace
