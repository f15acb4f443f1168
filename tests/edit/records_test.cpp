/*
 * Checks the plain records of the editor: how a scene answers layer and frame lookups, how an
 * object's boundaries map frames to sections and change, how object ids and groups track their
 * members, and how a project numbers, orders and drops scenes. It also covers the small helpers
 * for zoom steps, integer lists, frame rates and camera text. Objects here are made without an
 * effect registry, so only timing, ordering and bookkeeping are exercised.
 */
#include "edit/frame_zoom.h"
#include "edit/object.h"
#include "edit/project.h"
#include "edit/scene.h"
#include "effect/camera_view.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Edit::LayerObjectList;
using Edit::Object;
using Edit::Scene;

// Creates an object with no registry on the given layer from start to end and returns the scene's
// own reference to it.
std::shared_ptr<Object>& place(Scene& scene, int layer, int start, int end) {
    return scene.createEmptyObject(nullptr, layer, start, end);
}

TEST(EditRecords, OutOfRangeLayersAreTheEmptySlot) {
    Scene scene(0, 0);
    scene.ensureLayer(1);
    // Only layers 0 and 1 exist after ensureLayer(1), so a negative index, the first index past
    // them and a far one all come back as the one shared empty slot, whose layer record reads
    // index -1.
    for (int index : {-1, 2, 1000}) {
        LayerObjectList& slot = scene.getLayer(index);
        EXPECT_EQ(&slot, &LayerObjectList::emptyLayer()) << index;
        EXPECT_EQ(slot.layer->index, -1);
        EXPECT_TRUE(slot.objects.empty());
    }
    EXPECT_EQ(scene.getLayer(1).layer->index, 1);
}

TEST(EditRecords, FindObjectAtCoversBothEdgesAndNotTheGap) {
    Scene scene(0, 0);
    auto a = place(scene, 0, 0, 9);
    auto b = place(scene, 0, 20, 29);
    scene.updateLayers();
    const auto& slot = scene.getLayer(0);
    // Frames 9 and 29 still hit their objects, so an end frame is part of its object; 15 falls in
    // the gap 10..19 and 30 lies past the last end.
    EXPECT_EQ(slot.findObjectAt(0), a);
    EXPECT_EQ(slot.findObjectAt(9), a);
    EXPECT_EQ(slot.findObjectAt(15), nullptr);
    EXPECT_EQ(slot.findObjectAt(20), b);
    EXPECT_EQ(slot.findObjectAt(29), b);
    EXPECT_EQ(slot.findObjectAt(30), nullptr);
}

TEST(EditRecords, FindNearestObjectPrefersTheCloserEdgeAndTheEarlierOnATie) {
    struct Case {
        int firstEnd;
        bool expectSecond;
    };
    // Against the span 10..30, an end of 12 leaves the second object, starting at 25, the nearer
    // one; an end of 15 puts the two edges at 15 and 25, the same distance either side of 20, and
    // the tie goes to the earlier object.
    for (Case c : {Case{12, true}, Case{15, false}}) {
        Scene scene(0, 0);
        auto first = place(scene, 0, 0, c.firstEnd);
        auto second = place(scene, 0, 25, 40);
        scene.updateLayers();
        EXPECT_EQ(scene.getLayer(0).findNearestObject(10, 30), c.expectSecond ? second : first) << c.firstEnd;
    }
    Scene empty(0, 0);
    EXPECT_EQ(empty.getLayer(0).findNearestObject(0, 100), nullptr);
}

TEST(EditRecords, SectionGeometry) {
    Object o(nullptr, 0, 100, 150);
    // Boundaries are offsets from the start frame, so with start 100 the points are 100, 110, 120
    // and the end 150.
    o.boundaries = {10, 20};
    // A frame before the start, such as 99, still maps to section 0, and a boundary frame belongs
    // to the section it opens.
    const std::pair<int, int> frames[] = {{99, 0}, {100, 0}, {109, 0}, {110, 1}, {119, 1}, {120, 2}, {150, 2}};
    for (auto [frame, section] : frames)
        EXPECT_EQ(o.getSectionIndex(frame), section) << frame;
    EXPECT_EQ(o.getSectionPoint(0), 100);
    EXPECT_EQ(o.getSectionPoint(1), 110);
    // Point 3 is the end itself and section start 3 is one past it; lengths run point to point, 10
    // + 10 + 30 = 50, which is end minus start.
    EXPECT_EQ(o.getSectionPoint(3), 150);
    EXPECT_EQ(o.getSectionStart(3), 151);
    EXPECT_EQ(o.getSectionLength(0) + o.getSectionLength(1) + o.getSectionLength(2), 50);
    Object single(nullptr, 0, 5, 5);
    EXPECT_EQ(single.getSectionLength(0), 0);
}

TEST(EditRecords, SectionCreationTests) {
    Object o(nullptr, 0, 0, 10);
    // The first and last frames are the outer points, so no boundary may go there, while every
    // frame strictly inside may take one.
    EXPECT_FALSE(o.canCreateSectionAt(0));
    EXPECT_FALSE(o.canCreateSectionAt(10));
    for (int f = 1; f <= 9; ++f)
        EXPECT_TRUE(o.canCreateSectionAt(f)) << f;
    EXPECT_EQ(o.insertBoundary(5), 0);
    EXPECT_EQ(o.boundaries, (std::vector<int32_t>{5}));

    Object p(nullptr, 0, 0, 10);
    p.boundaries = {5, 6};
    EXPECT_FALSE(p.canCreateSectionAt(5));
    // Frame 5 is already a point and 6 is taken too, so the new boundary goes to 7 and comes back
    // as its list index, 2.
    EXPECT_EQ(p.insertBoundary(5), 2);
    EXPECT_EQ(p.boundaries, (std::vector<int32_t>{5, 6, 7}));

    Object q(nullptr, 0, 0, 1);
    // Frames 0 and 1 leave no inner frame, so insertion fails with -1 and the list stays empty.
    EXPECT_FALSE(q.canCreateSection(0));
    EXPECT_EQ(q.insertBoundary(0), -1);
    EXPECT_TRUE(q.boundaries.empty());

    Object r(nullptr, 0, 0, 11);
    EXPECT_EQ(r.insertBoundary(11), 0); // a point cannot lie on the last frame
    EXPECT_EQ(r.boundaries, (std::vector<int32_t>{10}));

    Object s(nullptr, 0, 0, 20);
    s.boundaries = {5, 8};
    // Points are counted with the start as 0 and the end as 3 here; those two cannot be erased,
    // while erasing point 1 removes boundary 5.
    EXPECT_FALSE(s.eraseBoundary(0));
    EXPECT_FALSE(s.eraseBoundary(3));
    EXPECT_TRUE(s.eraseBoundary(1));
    EXPECT_EQ(s.boundaries, (std::vector<int32_t>{8}));
}

TEST(EditRecords, ObjectIdsCountUpAndDestructionLeavesTheGroup) {
    auto group = std::make_shared<Edit::Group>();
    const uint64_t before = Object::lastId();
    {
        Object a(nullptr, 0, 0, 1);
        EXPECT_EQ(a.id, before + 1);
        Edit::Group::setGroup(a, group);
        EXPECT_EQ(group->objects.count(&a), 1u);
    }
    EXPECT_TRUE(group->objects.empty());
    EXPECT_EQ(group.use_count(), 1);
}

TEST(EditRecords, GroupObjectListSkipsMembersOffTheTimeline) {
    Scene scene(0, 0);
    auto group = std::make_shared<Edit::Group>();
    auto a = place(scene, 0, 0, 9);
    auto b = place(scene, 2, 5, 9);
    auto c = place(scene, 3, 0, 4);
    for (auto* o : {a.get(), b.get(), c.get()})
        Edit::Group::setGroup(*o, group);
    // c is taken off the timeline but keeps its group, yet the list leaves it out; the other two
    // may come back in either order.
    scene.removeObject(*c);
    scene.updateLayers();
    auto list = Edit::Group::getObjectList(group, scene);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE((list[0] == a && list[1] == b) || (list[0] == b && list[1] == a));
    EXPECT_TRUE(Edit::Group::getObjectList(nullptr, scene).empty());
}

TEST(EditRecords, ProjectSceneMap) {
    Edit::Project project;
    for (int id : {0, 1, 2})
        project.getOrCreateScene(id);
    project.getScene(2)->displayOrder = 5;
    // A new scene's display order is one past the highest in use, 5 + 1 = 6, while getFreeSceneId
    // reports the lowest unused id, 3.
    EXPECT_EQ(project.getOrCreateScene(4)->displayOrder, 6);
    EXPECT_EQ(project.getFreeSceneId(), 3);
    EXPECT_EQ(project.getScene(7), nullptr);

    project.currentSceneId = 1;
    // Neither the root nor the current scene 1 is removed, and the unknown id 9 is ignored, so
    // scenes 0, 1, 2 and 4 remain.
    project.removeScene(0);
    project.removeScene(1);
    project.removeScene(9);
    EXPECT_EQ(project.scenes.size(), 4u);
    auto doomed = project.getScene(4);
    auto object = place(*doomed, 0, 0, 5);
    // Removing a scene detaches its objects, which then report layer -1.
    project.removeScene(4);
    EXPECT_EQ(project.getScene(4), nullptr);
    EXPECT_EQ(object->layer, -1);
}

TEST(EditRecords, PlaceSceneBeforeTheRootActsAsAfter) {
    Edit::Project project;
    auto root = project.getOrCreateScene(0);
    auto one = project.getOrCreateScene(1);
    auto two = project.getOrCreateScene(2);
    auto three = project.getOrCreateScene(3);
    // Placing before the root puts the scene right after it, and the scenes that followed move up
    // by one.
    project.placeSceneBefore(*three, root.get());
    EXPECT_EQ(root->displayOrder, 0);
    EXPECT_EQ(three->displayOrder, 1);
    EXPECT_EQ(one->displayOrder, 2);
    EXPECT_EQ(two->displayOrder, 3);
    auto list = project.getSceneList();
    EXPECT_EQ(list[1], three);

    // one takes two's order, 3, and two moves up to 4.
    project.placeSceneBefore(*one, two.get());
    EXPECT_EQ(one->displayOrder, 3);
    EXPECT_EQ(two->displayOrder, 4);
    project.placeSceneAfter(*root, nullptr);
    EXPECT_EQ(root->displayOrder, 0);

    // Without a reference a new scene goes right after the others: no gap, as a load would number it.
    auto four = project.getOrCreateScene(4);
    EXPECT_EQ(four->displayOrder, 5);
    // With no reference, placing before or after sends the scene to the end, so four stays at 5
    // and five stays at 6.
    project.placeSceneBefore(*four, nullptr);
    EXPECT_EQ(four->displayOrder, 5);
    auto five = project.getOrCreateScene(5);
    project.placeSceneAfter(*five, nullptr);
    EXPECT_EQ(five->displayOrder, 6);
}

TEST(EditRecords, CopiedSceneAndClear) {
    Edit::Project project;
    project.getOrCreateScene(0);
    auto copy = project.getOrCreateScene(2);
    project.sceneClipboard = copy;
    EXPECT_EQ(project.getCopiedScene(), copy);
    project.removeScene(2);
    // getCopiedScene gives null once the clipboard's scene is no longer in the project.
    EXPECT_EQ(project.getCopiedScene(), nullptr);
    project.pluginData["p"]["k"] = "v";
    project.path = L"/x.kvp2";
    project.currentSceneId = 3;
    project.clear();
    EXPECT_TRUE(project.scenes.empty());
    EXPECT_TRUE(project.pluginData.empty());
    EXPECT_EQ(project.sceneClipboard, nullptr);
    EXPECT_EQ(project.currentSceneId, 0);
    EXPECT_TRUE(project.path.empty());
}

TEST(EditRecords, DefaultSceneNames) {
    // Scene 0 has a name of its own, any other id is appended to a fixed prefix, and the Scene
    // constructor names itself from its id.
    EXPECT_EQ(Edit::Project::getDefaultSceneName(0), L"Root");
    EXPECT_EQ(Edit::Project::getDefaultSceneName(12), L"Scene12");
    Scene scene(3, 0);
    EXPECT_EQ(scene.name, L"Scene3");
}

TEST(FrameZoom, Steps) {
    const struct {
        int current, delta, expected;
    } cases[] = {{10000, 1, 15000}, {12000, 1, 15000}, {12000, -1, 7500}, {20, -1, 20},
                 {100000, 5, 100000}, {10, 1, 20}};
    // 12000 is not a step, so it moves to the nearest step on each side, 15000 up and 7500 down;
    // 20 and 100000 are the ends, so steps past them stay put, and 10, below the smallest, steps
    // up to 20.
    for (auto c : cases)
        EXPECT_EQ(Edit::FrameZoom::step(c.current, c.delta).zoom, c.expected) << c.current << " " << c.delta;
    EXPECT_EQ(Edit::FrameZoom::findZoomIndex(200000), 27);
    Edit::FrameZoom low(5);
    // The clamp limiter holds zoom within 20..100000, raising 5 and lowering 500000.
    low.setLimiter(Edit::FrameZoom::clampLimiter());
    EXPECT_EQ(low.zoom, 20);
    low.set(500000);
    EXPECT_EQ(low.zoom, 100000);
}

TEST(FrameZoom, IntLists) {
    // Items are read as numbers until one fails, so "x" ends the list after 8; a leading space and
    // a trailing unit are accepted.
    EXPECT_EQ(Edit::parseIntList(L"16,-16"), (std::vector<int32_t>{16, -16}));
    EXPECT_EQ(Edit::parseIntList(L"8,x,9"), (std::vector<int32_t>{8}));
    EXPECT_TRUE(Edit::parseIntList(L"").empty());
    EXPECT_EQ(Edit::parseIntList(L" 3,4px"), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(Edit::formatIntList({16, -16, 0}), L"16,-16,0");
    EXPECT_EQ(Edit::formatIntList({}), L"");
}

TEST(FrameRate, WithoutPresets) {
    int32_t rate = 0, scale = 0;
    // The scale is the smallest power of ten that makes the rate whole: 29.97 gives 2997/100, 30
    // gives 30/1 and 23.976 gives 23976/1000.
    Scene::doubleToFrameRate(rate, scale, 29.97);
    EXPECT_EQ(rate, 2997);
    EXPECT_EQ(scale, 100);
    Scene::doubleToFrameRate(rate, scale, 30.0);
    EXPECT_EQ(rate, 30);
    EXPECT_EQ(scale, 1);
    Scene::doubleToFrameRate(rate, scale, 23.976);
    EXPECT_EQ(rate, 23976);
    EXPECT_EQ(scale, 1000);
    EXPECT_NEAR(Scene::frameRateToDouble(30000, 1001), 29.97002997, 1e-8);
}

TEST(CameraView, TextForm) {
    Effect::CameraView view;
    EXPECT_EQ(view.toString(), L"");
    view.fromString(L"1,2,3,4,5,6");
    EXPECT_EQ(view.toString(), L"1.000000,2.000000,3.000000,4.000000,5.000000,6.000000");
    // Too few or too many values, a non-number or an empty text are rejected whole, so eye[0]
    // keeps the 1 parsed above.
    for (const wchar_t* bad : {L"1,2,3", L"1,2,3,4,5,6,7", L"1,2,x,4,5,6", L""}) {
        view.fromString(bad);
        EXPECT_EQ(view.eye[0], 1.0f) << bad;
    }
}

} // namespace
