/*
 * Tests how a scene keeps its numbered layers and the objects on them: adding, moving, deleting
 * and re-inserting layer slots, moving objects between layers, and resizing objects. Each test
 * places objects directly on a scene and calls updateLayers before checking layer contents,
 * because objects moved with insertObject reach their new layer only at that refresh. The refresh
 * also derives lastUsedLayer and lastFrame, which the delete and clear operations depend on.
 */
#include "edit/layer_object_manager.h"
#include "edit/object.h"
#include "edit/scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace {

using Edit::Object;
using Edit::Scene;

// Creates an empty object with no registry on the given layer, spanning frames start to end.
std::shared_ptr<Object> place(Scene& scene, int layer, int start, int end) {
    return scene.createEmptyObject(nullptr, layer, start, end);
}

// Four layers A0 B1 C2 D3 with one object each; returns the records and the objects in that order.
struct FourLayers {
    Scene scene{0, 0};
    std::vector<std::shared_ptr<Edit::Layer>> records;
    std::vector<std::shared_ptr<Object>> objects;
    FourLayers() {
        for (int i = 0; i < 4; ++i) {
            objects.push_back(place(scene, i, 0, 10));
            records.push_back(scene.getLayer(i).layer);
        }
        // Refreshes once after all four objects are placed, so each layer's object list and
        // lastUsedLayer (3) are set before any test acts on them.
        scene.updateLayers();
    }
};

TEST(LayerOperations, EnsureLayerNumbersNewSlots) {
    Scene scene(0, 0);
    // ensureLayer(5) grows the count to 6, one more than the highest index asked for, and each
    // slot's record is numbered by its position.
    scene.ensureLayer(1);
    scene.ensureLayer(5);
    ASSERT_EQ(scene.getLayerCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(scene.getLayer(i).layer->index, i);
    // A negative index adds no slot and leaves the count unchanged.
    scene.ensureLayer(-3);
    EXPECT_EQ(scene.getLayerCount(), 6);
}

TEST(LayerOperations, MoveLayerRenumbersRecordsAndObjects) {
    FourLayers f;
    ASSERT_TRUE(f.scene.moveLayer(3, 1));
    // Moving layer 3 to 1 shifts B and C down one place, and each object's layer field follows its
    // record to the new index.
    const int expectedRecord[] = {0, 3, 1, 2}; // A D B C
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.scene.getLayer(i).layer, f.records[expectedRecord[i]]) << i;
        EXPECT_EQ(f.scene.getLayer(i).layer->index, i);
        EXPECT_EQ(f.scene.getLayer(i).objects.front(), f.objects[expectedRecord[i]]);
        EXPECT_EQ(f.objects[expectedRecord[i]]->layer, i);
    }
    // A move onto the same layer, or from or to an index outside 0..count-1, returns false.
    EXPECT_FALSE(f.scene.moveLayer(2, 2));
    EXPECT_FALSE(f.scene.moveLayer(0, f.scene.getLayerCount()));
    EXPECT_FALSE(f.scene.moveLayer(-1, 0));
}

TEST(LayerOperations, DeleteLayerMovesTheEmptySlotToTheLastUsedLayer) {
    FourLayers f;
    // The deleted record gets index -1 and its object layer -1. Later records shift up one, and a
    // fresh default record fills slot 3, the last used layer before the delete.
    auto fresh = f.scene.deleteLayer(1);
    EXPECT_EQ(f.objects[1]->layer, -1);
    const int expectedRecord[] = {0, 2, 3}; // A C D
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.scene.getLayer(i).layer, f.records[expectedRecord[i]]) << i;
    EXPECT_EQ(f.scene.getLayer(3).layer, fresh);
    EXPECT_EQ(fresh->index, 3);
    EXPECT_TRUE(fresh->isDefault());
    EXPECT_EQ(f.records[1]->index, -1);
    EXPECT_TRUE(f.scene.getLayer(3).objects.empty());
}

TEST(LayerOperations, InsertLayerPutsARecordBackAtItsPlace) {
    FourLayers f;
    f.records[1]->name = L"B";
    f.scene.deleteLayer(1);
    f.scene.updateLayers();
    // The detached record still holds index -1, so it is given its slot number before it goes back
    // in; C and D then return to 2 and 3.
    f.records[1]->index = 1;
    f.scene.insertLayer(1, f.records[1]);
    EXPECT_EQ(f.scene.getLayer(1).layer, f.records[1]);
    EXPECT_EQ(f.scene.getLayer(2).layer, f.records[2]);
    EXPECT_EQ(f.objects[2]->layer, 2);
    EXPECT_EQ(f.objects[3]->layer, 3);
}

TEST(LayerOperations, InsertObjectMovesBetweenLayersAtTheRefresh) {
    Scene scene(0, 0);
    auto o = place(scene, 2, 50, 60);
    auto other = place(scene, 5, 0, 10);
    scene.updateLayers();
    scene.insertObject(o, 5);
    EXPECT_EQ(scene.getLayer(2).objects.size(), 1u); // still there until the refresh
    scene.updateLayers();
    EXPECT_TRUE(scene.getLayer(2).objects.empty());
    ASSERT_EQ(scene.getLayer(5).objects.size(), 2u);
    // Objects on a layer are ordered by start, so other (frame 0) comes before o (frame 50).
    EXPECT_EQ(scene.getLayer(5).objects[0], other);
    EXPECT_EQ(scene.getLayer(5).objects[1], o);
    EXPECT_EQ(scene.lastUsedLayer, 5);
}

TEST(LayerOperations, AnObjectMovedAwayAndBackStandsOnceOnItsLayer) {
    Scene scene(0, 0);
    auto o = place(scene, 2, 50, 60);
    place(scene, 2, 0, 10);
    scene.updateLayers();
    scene.insertObject(o, 5);
    // Moving away and back before one refresh must not leave a second copy on layer 2; nor must
    // remove then insert.
    scene.insertObject(o, 2);
    scene.updateLayers();
    EXPECT_EQ(scene.getLayer(2).objects.size(), 2u);
    EXPECT_TRUE(scene.getLayer(5).objects.empty());
    scene.removeObject(*o);
    scene.insertObject(o, 2);
    scene.updateLayers();
    EXPECT_EQ(scene.getLayer(2).objects.size(), 2u);
}

TEST(LayerOperations, RefreshComputesLastLayerAndFrame) {
    Scene scene(0, 0);
    // An empty scene refreshes to layer 0 and frame 0.
    scene.updateLayers();
    EXPECT_EQ(scene.lastUsedLayer, 0);
    EXPECT_EQ(scene.lastFrame, 0);
    place(scene, 0, 0, 100);
    place(scene, 4, 200, 250);
    place(scene, 4, 0, 10);
    scene.updateLayers();
    EXPECT_EQ(scene.lastUsedLayer, 4);
    // lastFrame is the largest end over all objects: 250 here, although that object was placed
    // before the one ending at 10.
    EXPECT_EQ(scene.lastFrame, 250);
    EXPECT_EQ(scene.getLayer(4).objects.front()->start, 0);
}

TEST(LayerOperations, ClearLayersTakesEveryObjectOff) {
    FourLayers f;
    f.scene.clearLayers();
    // One empty layer remains after the clear.
    EXPECT_EQ(f.scene.getLayerCount(), 1);
    for (auto& o : f.objects)
        EXPECT_EQ(o->layer, -1);
    EXPECT_EQ(f.scene.lastFrame, 0);
}

TEST(LayerOperations, FitObjectLength) {
    struct Case {
        int start, end, length;
        bool keepEnd;
        int expectedStart, expectedEnd;
    };
    // Neighbours occupy 0-5 and 35-50. Without keepEnd, end = start + length - 1, so length 11
    // gives 10..20; length 30 stops at 34, just before 35. With keepEnd, length 5 gives start 16,
    // and length 30 stops at 6, just after 5.
    const Case cases[] = {
        {10, 20, 1, false, 10, 10},  {10, 20, 30, false, 10, 34}, {10, 20, 5, true, 16, 20},
        {10, 20, 30, true, 6, 20},   {10, 20, 11, false, 10, 20},
    };
    for (const Case& c : cases) {
        Scene scene(0, 0);
        place(scene, 0, 0, 5);
        auto o = place(scene, 0, c.start, c.end);
        place(scene, 0, 35, 50);
        scene.updateLayers();
        scene.fitObjectLength(*o, c.length, c.keepEnd);
        EXPECT_EQ(std::tie(o->start, o->end), std::tie(c.expectedStart, c.expectedEnd)) << c.length << c.keepEnd;
    }
    Scene scene(0, 0);
    auto sectioned = place(scene, 0, 10, 20);
    sectioned->boundaries = {5};
    scene.updateLayers();
    // With a boundary at offset 5, a length of 3 leaves the end at 20.
    scene.fitObjectLength(*sectioned, 3, false);
    EXPECT_EQ(sectioned->end, 20);
}

TEST(LayerOperations, ScaleObjectLengthStretchesBoundaries) {
    const struct {
        int length;
        std::vector<int32_t> offsets;
        int end;
    } cases[] = {{21, {10, 12}, 20}, {3, {1, 2}, 3}};
    for (const auto& c : cases) {
        Scene scene(0, 0);
        auto o = place(scene, 0, 0, 10);
        o->boundaries = {5, 6};
        scene.updateLayers();
        scene.scaleObjectLength(*o, c.length);
        EXPECT_EQ(o->boundaries, c.offsets) << c.length;
        EXPECT_EQ(o->end, c.end) << c.length;
    }
}

TEST(LayerOperations, SetSectionLengthMovesLaterPoints) {
    Scene scene(0, 0);
    auto o = place(scene, 0, 0, 20);
    o->boundaries = {5, 10};
    scene.updateLayers();
    // Section 0 grows from 5 to 8 frames, so the later boundary and the end both move by 3: 10 to
    // 13 and 20 to 23.
    scene.setSectionLength(*o, 0, 8);
    EXPECT_EQ(o->boundaries, (std::vector<int32_t>{8, 13}));
    EXPECT_EQ(o->end, 23);
}

} // namespace
