/*
 * Tests the view commands through the command fixture: keyboard steps on the focus object's
 * placement with undo, lock and hide toggles on the cursor layer, view flags and cache clearing
 * routed through replaceable edit hooks, layer-range adjustment of a group control, and making a
 * scene from an audio file. SetUp registers a local placement output so objects can carry it, and
 * TearDown resets the file probe hooks before the fixture's own teardown. Each test swaps in
 * lambdas that record calls, hold settings or return fixed media info.
 */
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/layer.h"
#include "edit/scene.h"
#include "effect/anchor_effect.h"
#include "effect/builtin_names.h"
#include "effect/effect_service.h"
#include "effect/movement.h"
#include "effects/object/media_inputs.h"
#include "tests/edit/command_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace EditTest;
namespace Command = Edit::EditCommand;

// An output with a placement: X/Y group, zoom and rotation, each with one value per point.
inline constexpr wchar_t PlacedOutputName[] = L"テスト配置出力";
// Wires the placement: position is the XY group, zoom is the scale, rotation is the angle, and x
// and y name the group as theirs; every item is given the built-in linear movement.
struct PlacedOutput : MoveEffect {
    PlacedOutput() : MoveEffect(PlacedOutputName, KindOutput, MediaVideo) {
        position = &xy;
        zoom = &scale;
        rotation = &angle;
        x.group = y.group = &xy;
        for (auto* item : {&x, &y, &scale, &angle})
            item->setMovement(findBuiltInMovement(LinearMove::Name));
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<PlacedOutput>(); }
    // Anchors are stubbed: nothing is drawn and the anchor position is fixed at the origin with w
    // 1.
    void drawAnchors(Render::RenderingObject&, const std::shared_ptr<EffectBase>&, int, int) override {}
    std::array<float, 4> getAnchorPosition(Render::RenderingObject&, double) override { return {0, 0, 0, 1}; }
    EffectItemNumber x{items, L"X", 0, -1000, 1000, 1};
    EffectItemNumber y{items, L"Y", 0, -1000, 1000, 1};
    EffectItemNumberGroup xy{items, L"XY", {&x, &y}};
    // The maximum of 102 is what the zoom test relies on to see a step clamped.
    EffectItemNumber scale{items, L"拡大率", 100, 0, 102, 0.01};
    EffectItemNumber angle{items, L"Z軸回転", 0, -3600, 3600, 0.01};
};

class ViewCommands : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        // Registering makes PlacedOutputName findable by setEffectByName in placePlaced.
        registry->registerEffect<PlacedOutput>();
    }
    void TearDown() override {
        // Hooks set by one test are reset here so they do not carry into the next.
        fileProbeHooks() = FileProbeHooks();
        CommandFixture::TearDown();
    }
    std::shared_ptr<Edit::Object> placePlaced(int layer, int start, int end) {
        auto object = place(layer, start, end);
        // The section stays open until the function returns, so the effect swap happens inside one
        // update.
        Edit::UpdateSection section(edit());
        Edit::EffectManager::setEffectByName(*object, PlacedOutputName);
        return object;
    }
};

TEST_F(ViewCommands, ShortcutStepsChangeEveryUsedValueOfThePlacement) {
    auto object = placePlaced(0, 0, 99);
    // Splitting at frame 50 gives three points (start, boundary, end), so each item holds three
    // values, as asserted next.
    Command::createSection(edit(), object, 50);
    auto& placed = static_cast<PlacedOutput&>(*object->effects[1]);
    ASSERT_EQ(placed.scale.values.size(), 3u);
    scene().focusObject = object;
    edit().mediaZoomDelta = 5;
    // With a delta of 5, one step of -1 takes every scale value from 100 to 95.
    Command::zoomMediaObject(edit(), -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(placed.scale.getUnitValue(i), 95) << i;
    // Two steps add 10: 95 + 10 = 105 lies above the item's maximum of 102, so 102 is kept.
    Command::zoomMediaObject(edit(), 2); // clamped to the item's range
    EXPECT_DOUBLE_EQ(placed.scale.getUnitValue(0), 102);
    Command::moveMediaPosition(edit(), 1, -1);
    EXPECT_DOUBLE_EQ(placed.x.getUnitValue(2), 1);
    EXPECT_DOUBLE_EQ(placed.y.getUnitValue(2), -1);
    Command::rotateMediaObject(edit(), 1);
    EXPECT_DOUBLE_EQ(placed.angle.getUnitValue(1), 1);
    // The two undos revert the rotation and then the move, so x and the angle return to 0.
    undo().undo();
    undo().undo();
    EXPECT_DOUBLE_EQ(placed.x.getUnitValue(2), 0);
    EXPECT_DOUBLE_EQ(placed.angle.getUnitValue(1), 0);

    // A filter object has no placement effect: nothing happens and no step is recorded.
    auto filter = place(1, 0, 9);
    {
        Edit::UpdateSection section(edit());
        filter->effects.clear();
        Edit::EffectManager::setEffectByName(*filter, VideoFilterName);
    }
    scene().focusObject = filter;
    // The step count taken here must be unchanged after a command that finds no placement.
    const size_t steps = scene().undoHistory.steps.size();
    Command::moveMediaPosition(edit(), 1, 0);
    EXPECT_EQ(scene().undoHistory.steps.size(), steps);
}

TEST_F(ViewCommands, LayerTogglesActOnTheCursorLayerClampedToTheLastLayer) {
    place(3, 0, 9);
    // Layer 50 lies past the last layer, so both toggles act on the last one.
    scene().cursorLayer = 50;
    const int last = scene().getLayerCount() - 1;
    Command::toggleLayerLock(edit());
    EXPECT_TRUE(scene().getLayer(last).layer->lock);
    Command::toggleLayerHide(edit());
    EXPECT_TRUE(scene().getLayer(last).layer->hide);
    undo().undo();
    EXPECT_FALSE(scene().getLayer(last).layer->hide);
    scene().cursorLayer = 0;
    // Locking layer 0 leaves the earlier lock on the last layer in place.
    Command::toggleLayerLock(edit());
    EXPECT_TRUE(scene().getLayer(0).layer->lock);
    EXPECT_TRUE(scene().getLayer(last).layer->lock);
}

TEST_F(ViewCommands, ViewFlagsAndCacheClearingGoThroughTheirHooks) {
    std::map<std::string, int> settings{
        {"GridXY", 0}, {"CameraGrid", 0}, {"CameraFreeView", 0}, {"VisibleClippingObject", 0}};
    // Known keys map to the ints in the map; any other key gets null.
    Edit::editHooks().renderSetting = [&](const char* key) -> int* {
        auto it = settings.find(key);
        return it == settings.end() ? nullptr : &it->second;
    };
    Command::setGridXY(edit(), true);
    Command::setCameraGrid(edit(), true);
    Command::setCameraFreeView(edit(), true);
    Command::setVisibleClippingObjectView(edit(), true);
    // CameraGrid is turned back off, so it alone ends at 0.
    Command::setCameraGrid(edit(), false);
    EXPECT_EQ(settings,
              (std::map<std::string, int>{
                  {"GridXY", 1}, {"CameraGrid", 0}, {"CameraFreeView", 1}, {"VisibleClippingObject", 1}}));

    // The handlers run inside the command's section, after the caches were cleared, and may change
    // the scene through it.
    auto object = place(0, 0, 9);
    std::vector<std::string> calls;
    Edit::editHooks().clearCaches = [&](bool withModelAndVram) {
        calls.push_back(withModelAndVram ? "caches+model" : "caches");
    };
    // The handler changes the scene through the command's own section, which shows its edits reach
    // the scene.
    Edit::editHooks().runClearCacheHandlers = [&](Edit::UpdateSection& section) {
        calls.push_back("handlers");
        EXPECT_EQ(&section.scene(), &scene());
        section.scene().getLayer(0).objects.front()->name = L"handled";
    };
    Command::clearCache(edit());
    // Caches are cleared with the model flag set before the handlers run.
    EXPECT_EQ(calls, (std::vector<std::string>{"caches+model", "handlers"}));
    EXPECT_EQ(object->name, L"handled");
}

TEST_F(ViewCommands, AdjustLayerRangeReachesDownToTheSelectionsLastLayer) {
    // Group controls sit on layers 2 and 7.
    auto control = placeWith(BuiltinName::GroupControl, 2);
    auto lower = placeWith(BuiltinName::GroupControl, 7);
    auto object = place(5, 0, 9);
    Command::adjustLayerRange(edit()); // nothing selected
    select({control});
    // Only one object selected: the range stays 0.
    Command::adjustLayerRange(edit()); // one object
    EXPECT_EQ(Edit::EffectManager::getLayerRangeCount(*control), 0);
    select({object, lower});
    Command::adjustLayerRange(edit());
    // The selection's last layer is 7, so the control on layer 2 gets 7 - 2 = 5.
    EXPECT_EQ(Edit::EffectManager::getLayerRangeCount(*control), 5);
    EXPECT_EQ(Edit::EffectManager::getLayerRangeCount(*lower), 0);
    undo().undo();
    EXPECT_EQ(Edit::EffectManager::getLayerRangeCount(*control), 0);
}

TEST_F(ViewCommands, SceneFromAnAudioFile) {
    fileProbeHooks().getMediaInputFile = [](const wchar_t*, FileProbeHooks::MediaInfo& info) {
        info.hasAudio = true;
        return true;
    };
    bool readable = true;
    // readable is switched off later to make the same hook report an unreadable file.
    Edit::editHooks().getMediaInfo = [&](const std::wstring&, Edit::MediaInfo& info) {
        info.hasAudio = true;
        info.audioRate = 22050;
        return readable;
    };
    Edit::SceneValues asked;
    Edit::editHooks().showSceneValuesDialog = [&](const std::wstring& title, Edit::SceneValues& values) {
        EXPECT_EQ(title, L"シーンを作成");
        asked = values;
        return true;
    };
    ASSERT_TRUE(edit().createSceneFromFile(L"/tmp/曲/歌.v2.wav", 0));
    // Only the last extension is dropped: "歌.v2.wav" gives "歌.v2".
    EXPECT_EQ(asked.name, L"歌.v2");
    EXPECT_EQ(std::make_tuple(asked.width, asked.height, asked.rate, asked.scale, asked.audioRate),
              std::make_tuple(32, 32, 1, 1, 22050));
    EXPECT_NE(scene().id, 0);
    const auto& made = scene().getLayer(0).findObjectAt(0);
    ASSERT_TRUE(made);
    EXPECT_EQ(static_cast<Effect::AudioLoad&>(*made->effects[0]).file.path, L"/tmp/曲/歌.v2.wav");

    // A file that is no movie leaves the scene settings as they are; an unreadable file makes no scene.
    const auto rate = scene().audioRate;
    edit().updateSceneSetting(L"/tmp/曲/歌.v2.wav"); // an audio file is no movie
    EXPECT_EQ(scene().audioRate, rate);
    readable = false;
    const size_t scenes = edit().project.getSceneList().size();
    // An unreadable file returns false and the scene list keeps its size.
    EXPECT_FALSE(edit().createSceneFromFile(L"/tmp/x.wav", 0));
    EXPECT_EQ(edit().project.getSceneList().size(), scenes);
}

} // namespace
