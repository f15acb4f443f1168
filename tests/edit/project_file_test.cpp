/*
 * Tests Edit::Project's project and scene files through saveProjectFile, loadProjectFile,
 * loadSceneFile and loadProjectIni. A file read and written again must be byte-identical to the
 * first save. Out-of-range values throw with a named message. An object that fails to load (an
 * unknown effect, an overlap, an item reader that throws) is dropped alone: load returns false and
 * the rest loads. The ProjectFile fixture places objects through ChainFixture's registry and
 * writes files into a temporary directory; many tests write the ini text by hand. Small effect
 * types that throw from their item text conversions provoke the read and write failures.
 */
#include "core/file_name.h"
#include "core/ini_file.h"
#include "core/text.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/object_section.h"
#include "edit/project.h"
#include "edit/scene.h"
#include "tests/core/log_capture.h"
#include "tests/edit/chain_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace EditTest;
using Edit::EffectManager;
using Edit::ObjectSection;

using TestText::wide;

class ProjectFile : public ChainFixture {
protected:
    // The object is created directly in the scene, with no update section. Its effects are added
    // in list order. Callers here run scene->updateLayers() after placing.
    std::shared_ptr<Edit::Object> place(Edit::Scene& scene, int layer, int start, int end,
                                        std::initializer_list<const wchar_t*> effects) {
        auto object = scene.createEmptyObject(registry.get(), layer, start, end);
        for (const wchar_t* name : effects)
            EffectManager::setEffectByName(*object, name);
        return object;
    }
    // A project of two scenes with sections, several layers, settings, a group and plug-in data.
    void build(Edit::Project& project) {
        // The stored path is written into the file and read back from it. Loading first.kvp2
        // therefore still gives this path, not the file's location.
        project.path = L"/projects/golden.kvp2";
        auto root = project.getOrCreateScene(0);
        auto a = place(*root, 0, 0, 99, {ImageInputName, VideoFilterName});
        // Two sections at frames 30 and 60 give the boundary list {30, 60}, which
        // RoundTripIsByteIdentical checks after loading.
        ObjectSection::addSection(*a, 30, nullptr);
        ObjectSection::addSection(*a, 60, nullptr);
        // Sets the value of the first item at point index 1, so the saved file carries a per-point
        // value, not only the default.
        static_cast<EffectItemNumber&>(*a->effects[0]->items[0]).setValue(12.5, 1);
        a->name = L"タイトル";
        auto b = place(*root, 2, 10, 40, {SoundInputName, BothFilterName});
        b->camera = false;
        auto c = place(*root, 2, 50, 80, {MovieInputName});
        c->clipping = true;
        auto group = std::make_shared<Edit::Group>();
        // b and c share one group. After loading they must still share a single non-null group.
        Edit::Group::setGroup(*b, group);
        Edit::Group::setGroup(*c, group);
        // A group control on layer 4 makes 4 the scene's lastUsedLayer and gives layer 4 one
        // control range after load.
        auto control = place(*root, 4, 0, 120, {BuiltinName::GroupControl});
        static_cast<GroupControl&>(*control->effects[0]).layerRange.value = 3;
        root->getLayer(2).layer->name = L"音";
        root->getLayer(2).layer->volume = 80.0f;
        root->getLayer(3).layer->lock = true;
        root->background = {1.0f, 0.5f, 0.0f, 1.0f};
        // The focus object is saved by reference. After load it must be the very object found at
        // layer 2, frame 60.
        root->focusObject = c;
        root->updateLayers();

        auto second = project.getOrCreateScene(1);
        second->name = L"場面";
        second->width = 640;
        second->height = 360;
        // The rate is the fraction rate/scale, here 30000/1001, about 29.97 frames a second.
        second->rate = 30000;
        second->scale = 1001;
        second->cameraView.eye = {1, 2, -500, 1};
        second->cameraView.target = {10, 20, 30, 1};
        place(*second, 1, 5, 25, {ImageInputName});
        second->updateLayers();
        project.currentSceneId = 1;
        project.pluginData["拡張"]["key"] = "value";
    }
    ::Test::TempDir dir;
};

// Saving the loaded project must reproduce the first file byte for byte, so the load keeps
// everything the writer emits. The rest of the test checks that links between objects survive.
TEST_F(ProjectFile, RoundTripIsByteIdentical) {
    Edit::Project project;
    build(project);
    const auto first = dir / "first.kvp2";
    project.saveProjectFile(wide(first));
    const std::string written = ::Test::readFile(first);

    Edit::Project loaded;
    ASSERT_TRUE(loaded.loadProjectFile(wide(first)));
    EXPECT_EQ(loaded.path, L"/projects/golden.kvp2");
    EXPECT_EQ(loaded.currentSceneId, 1);
    const auto second = dir / "second.kvp2";
    loaded.saveProjectFile(wide(second));
    EXPECT_EQ(::Test::readFile(second), written);

    auto root = loaded.getScene(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->lastUsedLayer, 4);
    // Frame 20 lies inside b's span 10 to 40, and frame 60 inside c's span 50 to 80.
    const auto& b = root->getLayer(2).findObjectAt(20);
    const auto& c = root->getLayer(2).findObjectAt(60);
    ASSERT_TRUE(b && c);
    EXPECT_EQ(b->group, c->group);
    EXPECT_TRUE(b->group);
    EXPECT_EQ(root->focusObject, c);
    EXPECT_EQ(root->getLayer(0).findObjectAt(0)->boundaries, (std::vector<int32_t>{30, 60}));
    EXPECT_EQ(root->getLayer(4).controlRanges.size(), 1u);
    EXPECT_EQ(loaded.getScene(1)->rate, 30000);
}

// Many objects on many layers and two scenes, each a little different (points, values, flags, names,
// groups, hidden items, long texts): the file read back and written again is the same file, and the
// sections of every object came back.
TEST_F(ProjectFile, ManyObjectsRoundTripByteIdentical) {
    Edit::Project project;
    project.path = L"/projects/many.kvp2";
    std::shared_ptr<Edit::Group> group;
    int objects = 0;
    // Scene ids 0 and 3 leave a gap, so scenes 1 and 2 never exist.
    for (int sceneId : {0, 3}) {
        auto scene = project.getOrCreateScene(sceneId);
        for (int layer = 0; layer < 30; ++layer)
            for (int i = 0; i < 12; ++i, ++objects) {
                // The end is at most start + 44 and the next object starts at start + 50, so no
                // objects overlap. For example, layer 8 with i = 2 spans 101 to 143, and the next
                // object starts at 151.
                const int start = i * 50 + layer % 7;
                auto object = place(*scene, layer, start, start + 40 + i % 5,
                                    {i % 3 ? ImageInputName : MovieInputName, VideoFilterName});
                // Adds i % 4 boundaries at start + 9, + 18 and + 27, all inside the span because
                // the end is at least start + 40.
                for (int point = 1; point <= i % 4; ++point)
                    ObjectSection::addSection(*object, start + point * 9, nullptr);
                auto& value = static_cast<EffectItemNumber&>(*object->effects[0]->items[0]);
                value.setValue(layer * 1.5 - i, 0);
                // With n boundaries an item holds n + 2 values (1999 boundaries give 2001 values
                // in SectionPointsInAnyOrderLoadAlike), so index n + 1 is the last point.
                value.setValue(-0.25 * i, object->getBoundaryCount() + 1);
                object->effects[1]->items[1]->hidden = (layer + i) % 4 == 0;
                object->effects[1]->disabled = i % 5 == 0;
                if (i % 6 == 0)
                    object->name = L"とても長い名前のオブジェクト " + std::to_wstring(objects);
                object->camera = layer % 3 != 0;
                object->clipping = i % 7 == 0;
                // A new group starts whenever i % 4 == 0 and objects with i % 4 == 3 stay
                // ungrouped, so each layer gets groups of three consecutive objects.
                if (i % 4 == 0)
                    group = std::make_shared<Edit::Group>();
                if (i % 4 != 3)
                    Edit::Group::setGroup(*object, group);
                if (layer == 17 && i == 5)
                    scene->focusObject = object;
            }
        scene->updateLayers();
    }
    const auto first = dir / "many.kvp2";
    project.saveProjectFile(wide(first));
    const std::string written = ::Test::readFile(first);

    Edit::Project loaded;
    ASSERT_TRUE(loaded.loadProjectFile(wide(first)));
    int count = 0;
    for (int sceneId : {0, 3})
        for (int layer = 0; layer < 30; ++layer)
            count += static_cast<int>(loaded.getScene(sceneId)->getLayer(layer).objects.size());
    // 2 scenes × 30 layers × 12 objects make 720 objects, and every one must come back.
    EXPECT_EQ(count, objects);
    const auto second = dir / "many-again.kvp2";
    loaded.saveProjectFile(wide(second));
    EXPECT_EQ(::Test::readFile(second), written);
}

// An empty root scene writes only its project and scene sections. On load the default name and
// width fill in.
TEST_F(ProjectFile, AnEmptyRootSceneWritesItsKeysOnly) {
    Edit::Project project;
    project.getOrCreateScene(0);
    const auto path = dir / "empty.kvp2";
    project.saveProjectFile(wide(path));
    System::IniFile ini;
    ini.loadFile(wide(path).c_str());
    EXPECT_EQ(ini.sectionCount(), 2u);
    EXPECT_EQ(ini.getSection("project").section->size(), 3u);
    EXPECT_EQ(ini.getSection("scene", 0).section->size(), 24u);
    Edit::Project loaded;
    ASSERT_TRUE(loaded.loadProjectFile(wide(path)));
    EXPECT_EQ(loaded.getScene(0)->name, L"Root");
    EXPECT_EQ(loaded.getScene(0)->width, 1920);
}

TEST_F(ProjectFile, BackgroundAlphaAndGridDefaults) {
    Edit::Project project;
    auto scene = project.getOrCreateScene(0);
    // An alpha of 0.5 comes back as 1 and an alpha of 0 comes back as 0. The colour channels come
    // back within 1/255.
    scene->background = {0.2f, 0.4f, 0.6f, 0.5f};
    scene->gridX = {};
    const auto path = dir / "bg.kvp2";
    project.saveProjectFile(wide(path));
    Edit::Project loaded;
    ASSERT_TRUE(loaded.loadProjectFile(wide(path)));
    auto read = loaded.getScene(0);
    EXPECT_FLOAT_EQ(read->background[3], 1.0f);
    EXPECT_NEAR(read->background[0], 0.2f, 1.0f / 255);
    EXPECT_EQ(read->gridX, (std::vector<int32_t>{16, -16})); // an empty list reads as the setting's list
    scene->background[3] = 0.0f;
    project.saveProjectFile(wide(path));
    Edit::Project again;
    ASSERT_TRUE(again.loadProjectFile(wide(path)));
    EXPECT_EQ(again.getScene(0)->background[3], 0.0f);
}

// The orders 0, 7 and 3 are renumbered to 0, 2 and 1, keeping their relative order. A layer
// section naming scene 5 creates that scene.
TEST_F(ProjectFile, DisplayOrdersAreRenumberedAndMissingScenesCreated) {
    ::Test::writeFile(dir / "orders.kvp2",
                    "[project]\nversion=2002500\n"
                    "[scene.0]\nscene=0\nvideo.width=100\nvideo.height=100\nvideo.rate=30\nvideo.scale=1\ndisplay.order=0\n"
                    "[scene.1]\nscene=1\nvideo.width=100\nvideo.height=100\nvideo.rate=30\nvideo.scale=1\ndisplay.order=7\n"
                    "[scene.2]\nscene=2\nvideo.width=100\nvideo.height=100\nvideo.rate=30\nvideo.scale=1\ndisplay.order=3\n"
                    "[layer.0]\nlayer=2\nscene=5\nname=x\n");
    Edit::Project project;
    ASSERT_TRUE(project.loadProjectFile(wide(dir / "orders.kvp2")));
    EXPECT_EQ(project.getScene(0)->displayOrder, 0);
    EXPECT_EQ(project.getScene(1)->displayOrder, 2);
    EXPECT_EQ(project.getScene(2)->displayOrder, 1);
    ASSERT_TRUE(project.getScene(5));
    EXPECT_EQ(project.getScene(5)->getLayer(2).layer->name, L"x");
}

// Orders come from the file unchecked: the next order after the largest must not overflow (a scene
// named only by a layer is placed after the others).
TEST_F(ProjectFile, ALargestDisplayOrderStillPlacesNewScenesLast) {
    ::Test::writeFile(dir / "orders.kvp2",
                    "[scene.0]\nscene=0\nvideo.width=100\nvideo.height=100\nvideo.rate=30\nvideo.scale=1\n"
                    "[scene.1]\nscene=1\nvideo.width=100\nvideo.height=100\nvideo.rate=30\nvideo.scale=1\n"
                    "display.order=2147483647\n"
                    "[layer.0]\nlayer=2\nscene=5\nname=x\n");
    Edit::Project project;
    ASSERT_TRUE(project.loadProjectFile(wide(dir / "orders.kvp2")));
    std::vector<int> ids;
    for (const auto& scene : project.getSceneList())
        ids.push_back(scene->id);
    // Scene 5 exists only through its layer and is placed after scene 1, which has the largest
    // possible order.
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 5}));
}

// Each case must throw with its message. Whatever scenes the partial load made keep at most one
// layer slot.
TEST_F(ProjectFile, BadValuesFailWithAClearError) {
    const std::string scene = "[scene.0]\nscene=0\nvideo.rate=30\nvideo.scale=1\n";
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {scene + "video.width=0\nvideo.height=100\n", "invalid scene parameter."},
        {scene + "video.width=100000\nvideo.height=100\n", "invalid scene parameter."},
        {"[scene.0]\nscene=0\nvideo.width=10\nvideo.height=10\nvideo.rate=0\nvideo.scale=1\n", "invalid scene parameter."},
        {"[scene.0]\nscene=0\nvideo.width=10\nvideo.height=10\nvideo.rate=30\nvideo.scale=-1\n", "invalid scene parameter."},
        {scene + "video.width=10\nvideo.height=10\naudio.rate=-44100\n", "invalid scene parameter."},
        {scene + "video.width=10\n", "ini file parameter undefined."},
        {"[layer.0]\nlayer=-1\n", "invalid layer number."},
        {"[layer.0]\nlayer=2000000000\n", "invalid layer number."},
    };
    for (const auto& c : cases) {
        ::Test::writeFile(dir / "bad.kvp2", c.text);
        Edit::Project project;
        try {
            project.loadProjectFile(wide(dir / "bad.kvp2"));
            // Reaching this line means the load did not throw.
            ADD_FAILURE() << c.text;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.text << e.what();
        }
        for (const auto& [id, s] : project.scenes)
            EXPECT_LE(s->getLayerCount(), 1);
    }
}

// A negative cursor frame and layer both read as 0. display.zoom=5 comes back as 20, and a missing
// audio.rate reads as 48000.
TEST_F(ProjectFile, ANegativeCursorIsMovedToTheStart) {
    ::Test::writeFile(dir / "cursor.kvp2", "[scene.0]\nscene=0\nvideo.width=10\nvideo.height=10\nvideo.rate=30\n"
                                           "video.scale=1\ncursor.frame=-5\ncursor.layer=-2\ndisplay.zoom=5\n");
    Edit::Project project;
    ASSERT_TRUE(project.loadProjectFile(wide(dir / "cursor.kvp2")));
    EXPECT_EQ(project.getScene(0)->cursorFrame, 0);
    EXPECT_EQ(project.getScene(0)->cursorLayer, 0);
    EXPECT_EQ(project.getScene(0)->displayZoom.zoom, 20);
    EXPECT_EQ(project.getScene(0)->audioRate, 48000);
}

// A grid list that holds a non-number reads as the setting's list {16, -16}. Saving that result
// and loading it again gives the same file.
TEST_F(ProjectFile, AGridListWithNoNumberReadsAsTheSettingsListAndSavesStable) {
    ::Test::writeFile(dir / "grid.kvp2", "[scene.0]\nscene=0\nvideo.width=10\nvideo.height=10\nvideo.rate=30\n"
                                         "video.scale=1\ndisplay.grid.x=x,1\ndisplay.grid.y=8,-8\n");
    Edit::Project project;
    ASSERT_TRUE(project.loadProjectFile(wide(dir / "grid.kvp2")));
    EXPECT_EQ(project.getScene(0)->gridX, (std::vector<int32_t>{16, -16}));
    EXPECT_EQ(project.getScene(0)->gridY, (std::vector<int32_t>{8, -8}));
    project.saveProjectFile(wide(dir / "first.kvp2"));
    Edit::Project again;
    ASSERT_TRUE(again.loadProjectFile(wide(dir / "first.kvp2")));
    again.saveProjectFile(wide(dir / "second.kvp2"));
    EXPECT_EQ(::Test::readFile(dir / "first.kvp2"), ::Test::readFile(dir / "second.kvp2"));
}

// Object 1 names an unknown effect, so the load returns false. Objects 0 and 2 still load.
TEST_F(ProjectFile, ABadObjectIsSkippedAndTheRestLoads) {
    const std::string image = System::toUtf8(ImageInputName);
    ::Test::writeFile(dir / "partial.kvp2",
                    "[0]\nlayer=0\nframe=0,10\n[0.0]\neffect.name=" + image +
                        "\n[1]\nlayer=0\nframe=20,30\n[1.0]\neffect.name=存在しない\n"
                        "[2]\nlayer=1\nframe=0,10\n[2.0]\neffect.name=" + image + "\n");
    Edit::Project project;
    EXPECT_FALSE(project.loadProjectFile(wide(dir / "partial.kvp2")));
    auto root = project.getScene(0);
    EXPECT_EQ(root->getLayer(0).objects.size(), 1u);
    EXPECT_EQ(root->getLayer(1).objects.size(), 1u);
}

// An item whose reader throws something that is not a std::exception, as an effect of a plug-in may.
struct OddThrowItem : EffectItemInteger {
    using EffectItemInteger::EffectItemInteger;
    // Throws an int, which is outside the std::exception hierarchy.
    void fromString(const std::string&) override { throw 42; }
};
inline constexpr wchar_t OddThrowName[] = L"テスト奇妙な例外";
struct OddThrow : EffectBase {
    OddThrow() : EffectBase(OddThrowName, KindInput, MediaVideo) {}
    OddThrowItem item{items, L"値", 0, 0, 10};
    std::shared_ptr<EffectBase> create() override { return std::make_shared<OddThrow>(); }
};

// Object 1's item reader throws 42. The loader drops only that object, and objects 0 and 2 remain.
TEST_F(ProjectFile, AnyExceptionOfOneObjectFailsThatObjectAlone) {
    registry->registerEffect<OddThrow>();
    const std::string image = System::toUtf8(ImageInputName);
    ::Test::writeFile(dir / "odd.kvp2",
                      "[0]\nlayer=0\nframe=0,10\n[0.0]\neffect.name=" + image +
                          "\n[1]\nlayer=0\nframe=20,30\n[1.0]\neffect.name=" + System::toUtf8(OddThrowName) +
                          "\n値=3\n[2]\nlayer=1\nframe=0,10\n[2.0]\neffect.name=" + image + "\n");
    Edit::Project project;
    EXPECT_FALSE(project.loadProjectFile(wide(dir / "odd.kvp2")));
    auto root = project.getScene(0);
    EXPECT_EQ(root->getLayer(0).objects.size(), 1u);
    EXPECT_EQ(root->getLayer(1).objects.size(), 1u);
}

// Commands assume layers without overlaps: an object a file puts over another on its layer fails
// alone, in project and scene files; touching objects and other layers or scenes are fine.
TEST_F(ProjectFile, AnObjectOverlappingAnotherOnItsLayerFails) {
    const std::string image = System::toUtf8(ImageInputName);
    std::string text;
    const struct {
        // Traced against layer 0 of scene 0: 10–20 and 21–30 load. 5–10 shares frame 10 and fails,
        // 30–40 shares frame 30 and fails, and 0–100 covers both and fails. 0–9 ends before 10 and
        // loads. The entries on layer 1 and in scene 1 have no rival.
        int scene, layer, start, end;
    } objects[] = {{0, 0, 10, 20}, {0, 0, 21, 30}, {0, 0, 5, 10}, {0, 0, 30, 40}, {0, 0, 0, 100}, {0, 1, 15, 25},
                   {1, 0, 15, 25}, {0, 0, 0, 9}};
    for (int k = 0; k < 8; ++k)
        text += "[" + std::to_string(k) + "]\nscene=" + std::to_string(objects[k].scene) + "\nlayer=" +
                std::to_string(objects[k].layer) + "\nframe=" + std::to_string(objects[k].start) + "," +
                std::to_string(objects[k].end) + "\n[" + std::to_string(k) + ".0]\neffect.name=" + image + "\n";
    ::Test::writeFile(dir / "overlap.kvp2", text);
    Edit::Project project;
    EXPECT_FALSE(project.loadProjectFile(wide(dir / "overlap.kvp2")));
    std::vector<std::pair<int, int>> spans;
    for (const auto& object : project.getScene(0)->getLayer(0).objects)
        spans.emplace_back(object->start, object->end);
    // The spans come back sorted by start, even though 0–9 was the last section in the file.
    EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{0, 9}, {10, 20}, {21, 30}}));
    EXPECT_EQ(project.getScene(0)->getLayer(1).objects.size(), 1u);
    EXPECT_EQ(project.getScene(1)->getLayer(0).objects.size(), 1u);

    ::Test::writeFile(dir / "overlap.scene", "[scene]\nscene=0\nvideo.width=10\nvideo.height=10\nvideo.rate=30\n"
                                             "video.scale=1\n" + text);
    auto target = project.getOrCreateScene(7);
    // Without the per-object scene keys, all eight objects land in the target. The scene-1 object
    // 15–25 now overlaps 10–20 on layer 0 and fails, which leaves three objects there.
    EXPECT_FALSE(project.loadSceneFile(wide(dir / "overlap.scene"), *target));
    EXPECT_EQ(target->getLayer(0).objects.size(), 3u); // the "scene" keys are not read there
}

// Section points in any order load to the same object; the order costs nothing (see the load
// benchmark for a long descending list).
TEST_F(ProjectFile, SectionPointsInAnyOrderLoadAlike) {
    const std::string image = System::toUtf8(ImageInputName);
    std::string ascending = "0", descending = "0";
    // The first and last numbers of the frame list are the object's start and end; the 1999
    // numbers in between are boundaries, written once ascending and once descending.
    for (int frame = 1; frame < 2000; ++frame) {
        ascending += "," + std::to_string(frame);
        descending += "," + std::to_string(2000 - frame);
    }
    std::vector<int32_t> expected;
    for (int frame = 1; frame < 2000; ++frame)
        expected.push_back(frame);
    for (const std::string* frames : {&ascending, &descending}) {
        ::Test::writeFile(dir / "points.kvp2", "[0]\nlayer=0\nframe=" + *frames + ",2000\n[0.0]\neffect.name=" +
                                                   image + "\n");
        Edit::Project project;
        ASSERT_TRUE(project.loadProjectFile(wide(dir / "points.kvp2")));
        const auto& object = project.getScene(0)->getLayer(0).findObjectAt(0);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->boundaries, expected);
        // 1999 boundaries give 2001 values, two more than the boundaries.
        EXPECT_EQ(static_cast<EffectItemNumber&>(*object->effects[0]->items[0]).values.size(), 2001u);
    }
}

// Text that names many scenes, each at the highest layer, may not make the program allocate beyond a
// bound proportional to the text: the load fails with a clear error instead.
TEST_F(ProjectFile, WhatAFileMakesTheModelAllocateIsBoundedByItsSize) {
    // Returns the exception text, or an empty string when the load does not throw. After a throw
    // it sums the layer slots of every scene made and checks that the sum stays within the stated
    // bound.
    const auto load = [&](const std::string& text) -> std::string {
        ::Test::writeFile(dir / "many.kvp2", text);
        Edit::Project project;
        try {
            project.loadProjectFile(wide(dir / "many.kvp2"));
        } catch (const std::exception& e) {
            size_t slots = 0;
            for (const auto& [id, scene] : project.scenes)
                slots += static_cast<size_t>(scene->getLayerCount());
            // A few full scenes, one slot per byte, and what the section that went past made.
            EXPECT_LE(slots, 4 * 10000 + text.size() + 10000);
            return e.what();
        }
        return "";
    };
    std::string layers, objects;
    const std::string image = System::toUtf8(ImageInputName);
    // Each of the 1600 sections names a new scene at layer 9999. That would need 10000 slots per
    // scene, 16 million in all, far past the bound for this text.
    for (int k = 0; k < 1600; ++k) {
        layers += "[layer." + std::to_string(k) + "]\nscene=" + std::to_string(k + 1) + "\nlayer=9999\nname=a\n";
        objects += "[" + std::to_string(k) + "]\nscene=" + std::to_string(k + 1) + "\nlayer=9999\nframe=0,1\n";
    }
    EXPECT_NE(load(layers).find("file makes too many scenes or layers."), std::string::npos);
    // Failed objects count as much as loaded ones: their slots were made.
    EXPECT_NE(load(objects).find("file makes too many scenes or layers."), std::string::npos);
    // A few full scenes and many small ones are fine.
    std::string fine;
    // Four scenes reach layer 9999, using 40000 slots, and 996 scenes reach only layer 3, which
    // keeps the total inside the bound.
    for (int k = 0; k < 4; ++k)
        fine += "[" + std::to_string(k) + "]\nscene=" + std::to_string(k) + "\nlayer=9999\nframe=0,1\n[" +
                std::to_string(k) + ".0]\neffect.name=" + image + "\n";
    for (int k = 4; k < 1000; ++k)
        fine += "[layer." + std::to_string(k - 4) + "]\nscene=" + std::to_string(k) + "\nlayer=3\nname=a\n";
    EXPECT_EQ(load(fine), "");
    // Scene ids are never negative.
    EXPECT_NE(load("[scene.0]\nscene=-3\nvideo.width=10\nvideo.height=10\nvideo.rate=30\nvideo.scale=1\n")
                  .find("invalid scene number."),
              std::string::npos);
}

// An item whose text form fails, as a write that fails part-way through the file.
struct FailingItem : EffectItemInteger {
    using EffectItemInteger::EffectItemInteger;
    // Throws while the file is being written, so the save stops part-way.
    std::string toString() const override { throw std::runtime_error("write failed"); }
};
inline constexpr wchar_t FailingName[] = L"テスト失敗";
struct Failing : EffectBase {
    Failing() : EffectBase(FailingName, KindFilter, MediaVideo) {}
    FailingItem item{items, L"値", 0, 0, 10};
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Failing>(); }
};

// The failing effect goes on the only object of scene 1, layer 1, so the write fails late in the
// file. The earlier file must stay byte for byte, and no extra file may remain in the directory.
TEST_F(ProjectFile, AFailedSaveLeavesThePreviousFile) {
    registry->registerEffect<Failing>();
    Edit::Project project;
    build(project);
    const auto path = dir / "kept.kvp2";
    project.saveProjectFile(wide(path));
    const std::string before = ::Test::readFile(path);
    auto late = project.getScene(1)->getLayer(1).objects.front();
    EffectManager::setEffectByName(*late, FailingName);
    EXPECT_THROW(project.saveProjectFile(wide(path)), std::exception);
    EXPECT_EQ(::Test::readFile(path), before);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u); // no temporary file left behind
}

// Line breaks in names and plugin values come back as spaces. A plugin key containing '=' is
// dropped, and section q, whose only key holds a CR, is not written at all.
TEST_F(ProjectFile, NamesWithLineBreaksAndOddPluginKeysStillSave) {
    Edit::Project project;
    build(project);
    project.getScene(0)->getLayer(2).layer->name = L"a\r";
    project.getScene(1)->getLayer(1).objects.front()->name = L"two\nlines";
    project.pluginData["p"]["bad=key"] = "x";
    project.pluginData["p"]["good"] = "multi\nline";
    project.pluginData["q"]["bad\rkey"] = "y"; // nothing of it can be written: no section at all
    const auto path = dir / "odd.kvp2";
    project.saveProjectFile(wide(path));
    Edit::Project loaded;
    ASSERT_TRUE(loaded.loadProjectFile(wide(path)));
    EXPECT_EQ(loaded.getScene(1)->getLayer(1).objects.front()->name, L"two lines");
    EXPECT_EQ(loaded.getScene(0)->getLayer(2).layer->name, L"a ");
    EXPECT_EQ(loaded.pluginData["p"].count("bad=key"), 0u);
    EXPECT_EQ(loaded.pluginData["p"]["good"], "multi line");
    EXPECT_EQ(loaded.pluginData.count("q"), 0u);
}

// A scene file saved from scene 1 loads into scene 7. The target keeps id 7 but takes the file's
// width and objects. A file with no scene section throws System::Exception.
TEST_F(ProjectFile, SceneFiles) {
    Edit::Project project;
    build(project);
    const auto path = dir / "one.scene";
    project.saveSceneFile(wide(path), *project.getScene(1));
    auto target = project.getOrCreateScene(7);
    ASSERT_TRUE(project.loadSceneFile(wide(path), *target));
    EXPECT_EQ(target->id, 7);
    EXPECT_EQ(target->width, 640);
    EXPECT_EQ(target->getLayer(1).objects.size(), 1u);
    ::Test::writeFile(dir / "none.scene", "[other]\na=1\n");
    EXPECT_THROW(project.loadSceneFile(wide(dir / "none.scene"), *target), System::Exception);
}

} // namespace

namespace {

struct LoadOutcome {
    // The text of the exception, when one was thrown.
    std::string result; // "ok", "failed objects" or the exception's text
    // Each captured log line, as type, tag and text joined by spaces.
    std::vector<std::string> log;
    // The text of the project saved after the load.
    std::string saved;
};

// Loads into a fresh project with the log captured and catches std::exception into the result. It
// then saves the project whatever the outcome, so the saved text shows what the load built even
// after a throw.
LoadOutcome outcome(const std::function<bool(Edit::Project&)>& load, const std::filesystem::path& savedPath) {
    LoadOutcome out;
    Edit::Project project;
    {
        ::Test::LogCapture log;
        try {
            out.result = load(project) ? "ok" : "failed objects";
        } catch (const std::exception& e) {
            out.result = e.what();
        }
        for (const auto& line : log.lines)
            out.log.push_back(line.type + " " + line.tag + " " + line.text);
    }
    project.saveProjectFile(wide(savedPath));
    out.saved = ::Test::readFile(savedPath);
    return out;
}

} // namespace

// A project file is read a few sections at a time from its index; that must load what the document
// read whole loads, with the same warnings and errors in the same order, for good and bad files alike.
TEST_F(ProjectFile, ReadingByIndexLoadsWhatTheWholeDocumentLoads) {
    Edit::Project project;
    build(project);
    project.saveProjectFile(wide(dir / "good.kvp2"));
    const std::string image = System::toUtf8(ImageInputName);
    const std::string filter = System::toUtf8(VideoFilterName);
    // A hand-written file that puts sections out of order, repeats keys, contains illegal lines
    // and holds failing objects, so that both readers meet every path.
    const std::string bad =
        "[1.0]\neffect.name=" + image + "\n"            // an effect section before its object
        "[0]\nlayer=0\nframe=0,10,20\nframe=0,5\n"      // a key twice: the first stands
        "[0.0]\neffect.name=" + image + "\nnoequals\n"  // an illegal line
        "[0.1]\neffect.name=" + filter + "\n"
        "[1]\nlayer=1\n;comment\n\n"
        "[2]\nlayer=0\nframe=5,15\n[2.0]\neffect.name=" + image + "\n"  // overlaps object 0
        "[3]\nlayer=-1\nframe=0,1\n[3.0]\neffect.name=" + image + "\n"  // a bad layer
        "[4]\nlayer=2\nframe=0,10\n[4.0]\neffect.name=存在しない\n"     // an unknown effect
        "[5]\nlayer=3\nframe=0,10\n"                                     // no effect section
        "[layer.0]\nlayer=1\nname=後\n"                                  // a layer after the objects
        "[1]\nframe=0,30\nlayer=7\n"                                     // object 1 met again
        "[0.0]\n" + System::toUtf8(L"値") + "=nonsense\n"              // and an effect section
        "[plugin.0]\nplugin.name=拡張\nk=v\nk=w\n"
        "[scene.0]\nscene=0\nvideo.width=640\nvideo.height=480\nvideo.rate=30\nvideo.scale=1\n"
        "[6]\nlayer=4\nframe=0,10\n[6.0]\neffect.name=" + image + "\n";
    ::Test::writeFile(dir / "bad.kvp2", bad);
    ::Test::writeFile(dir / "bad-scene.kvp2", "[scene.0]\nscene=-1\n[0]\nlayer=0\nframe=0,1\n");
    // Each file is loaded by index and loaded whole. The results, logs and saved files must be
    // equal for all three files.
    for (const char* name : {"good.kvp2", "bad.kvp2", "bad-scene.kvp2"}) {
        const std::wstring path = wide(dir / name);
        const LoadOutcome indexed =
            outcome([&](Edit::Project& p) { return p.loadProjectFile(path); }, dir / "indexed.kvp2");
        const LoadOutcome whole = outcome(
            [&](Edit::Project& p) {
                System::IniFile ini;
                ini.loadFile(path.c_str());
                return p.loadProjectIni(ini);
            },
            dir / "whole.kvp2");
        EXPECT_EQ(indexed.result, whole.result) << name;
        EXPECT_EQ(indexed.log, whole.log) << name;
        EXPECT_EQ(indexed.saved, whole.saved) << name;
    }
    // The bad file did make something of each kind: warnings, failed objects, a kept object.
    const LoadOutcome check = outcome([&](Edit::Project& p) { return p.loadProjectFile(wide(dir / "bad.kvp2")); },
                                      dir / "check.kvp2");
    EXPECT_EQ(check.result, "failed objects");
    // Six or more log lines show that the bad file produced warnings and errors.
    EXPECT_GE(check.log.size(), 6u);
    EXPECT_NE(check.saved.find("name=後"), std::string::npos);
    EXPECT_NE(check.saved.find("frame=0,30"), std::string::npos) << check.saved; // object 1's frames, read late
}

namespace {

// An image input of the same name as the fixture's, with items of its own.
struct OtherImageInput : EffectBase {
    // Uses ImageInputName but is a different class with its own items, so the class that builds a
    // loaded effect can be told apart.
    OtherImageInput() : EffectBase(ImageInputName, KindInput, MediaVideo) {}
    EffectItemNumber value{items, L"値", 0, -10000, 10000, 0.1};
    EffectItemInteger other{items, L"別", 7, 0, 100};
    std::shared_ptr<EffectBase> create() override { return std::make_shared<OtherImageInput>(); }
};

} // namespace

// The loader keeps the define it found for the name at each place of an object's chain; a registry
// ended since, even one made again at the same address, is not asked through it: each registry's own
// classes make the effects.
TEST_F(ProjectFile, ARegistryMadeAgainAtTheSameAddressMakesItsOwnEffects) {
    // Saved with the fixture's registry, then loaded once so the loader has found defines from
    // that registry.
    const auto path = dir / "objects.kvp2";
    {
        Edit::Project project;
        auto scene = project.getOrCreateScene(0);
        for (int i = 0; i < 3; ++i)
            place(*scene, 0, i * 100, i * 100 + 50, {ImageInputName, VideoFilterName});
        scene->updateLayers();
        project.saveProjectFile(wide(path));
        Edit::Project loaded; // the loader's kept defines from the fixture's registry
        ASSERT_TRUE(loaded.loadProjectFile(wide(path)));
        ASSERT_TRUE(dynamic_cast<ImageInput*>(loaded.getScene(0)->getLayer(0).findObjectAt(0)->effects[0].get()));
    }
    // The fixture's registry is ended before new registries are built in the raw storage below.
    registry.reset();
    // Raw storage sized and aligned for EffectService, so each round's registry is built at the
    // same address.
    alignas(EffectService) unsigned char room[sizeof(EffectService)];
    for (int round = 0; round < 3; ++round) {
        auto* made = new (room) EffectService(); // the same address each round
        if (round == 1)
            made->registerEffect<OtherImageInput>();
        else
            made->registerEffect<ImageInput>();
        made->registerEffect<VideoFilter>();
        {
            Edit::Project loaded;
            ASSERT_TRUE(loaded.loadProjectFile(wide(path))) << round;
            for (int i = 0; i < 3; ++i) {
                const auto& object = loaded.getScene(0)->getLayer(0).findObjectAt(i * 100);
                ASSERT_TRUE(object) << round;
                ASSERT_EQ(object->effects.size(), 3u) << round;
                // Only round 1 registers OtherImageInput. Rounds 0 and 2 must make ImageInput,
                // which shows that no define from an earlier registry at this address was used.
                EXPECT_EQ(dynamic_cast<OtherImageInput*>(object->effects[0].get()) != nullptr, round == 1) << round;
                EXPECT_EQ(dynamic_cast<ImageInput*>(object->effects[0].get()) != nullptr, round != 1) << round;
                EXPECT_TRUE(dynamic_cast<VideoFilter*>(object->effects[2].get())) << round;
            }
        }
        // Storage filled by placement new needs an explicit destructor call before the next round
        // reuses it.
        made->~EffectService();
    }
    // A fresh registry is put back so the fixture has one again after the test.
    registry = std::make_unique<EffectService>();
}
