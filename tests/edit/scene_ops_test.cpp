/*
 * Exercises scene operations that depend on effects, using the test registry of the chain fixture.
 * It covers how a scene picks its target objects, how it finds matching effects in the other
 * selected objects, which effect acts as an object's placement, and how copyFrom duplicates a
 * scene. It also covers how a scene file's tempo settings are clamped on load and kept on save.
 * Objects are made with the registry and then given effects by name.
 */
#include "edit/effect_manager.h"
#include "effect/anchor_effect.h"
#include "edit/object.h"
#include "edit/object_section.h"
#include "edit/scene.h"
#include "tests/edit/chain_support.h"
#include "tests/support/temp_dir.h"
#include "core/ini_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace EditTest;
using Edit::EffectManager;

class SceneOps : public ChainFixture {
protected:
    // Effects are attached by name in list order, which fixes their positions in the effects list
    // used by the index checks.
    std::shared_ptr<Edit::Object> place(int layer, int start, int end, std::initializer_list<const wchar_t*> effects) {
        auto object = scene.createEmptyObject(registry.get(), layer, start, end);
        for (const wchar_t* name : effects)
            EffectManager::setEffectByName(*object, name);
        return object;
    }
    Edit::Scene scene{0, 0};
};

TEST_F(SceneOps, TargetObjectsAreTheSelectionOrTheFocus) {
    auto a = place(3, 0, 10, {ImageInputName});
    auto b = place(4, 0, 10, {ImageInputName});
    scene.updateLayers();
    int calls = 0;
    const auto onLayer4 = [&](Edit::Object* o) {
        ++calls;
        return o->layer == 4;
    };
    // With neither focus nor selection the predicate is never called.
    EXPECT_FALSE(scene.anyTargetObject(onLayer4));
    EXPECT_EQ(calls, 0);
    scene.focusObject = a;
    EXPECT_FALSE(scene.anyTargetObject(onLayer4));
    // A focus object on the timeline is the only target and is checked once; once it is removed
    // from the scene it no longer counts and the predicate is skipped.
    EXPECT_EQ(calls, 1);
    scene.removeObject(*a); // a focus object off the timeline is no target
    EXPECT_FALSE(scene.anyTargetObject(onLayer4));
    EXPECT_EQ(calls, 1);
    scene.addToSelection(b);
    EXPECT_TRUE(scene.anyTargetObject(onLayer4));
}

TEST_F(SceneOps, SameEffectsAtTheSamePlaceOfOtherSelectedObjects) {
    auto a = place(0, 0, 10, {ImageInputName, VideoFilterName});
    auto b = place(1, 0, 10, {ImageInputName, VideoFilterName});
    auto c = place(2, 0, 10, {MovieInputName, VideoFilterName});
    auto d = place(3, 0, 10, {ImageInputName, BothFilterName});
    scene.updateLayers();
    // Without a selection there is nothing to match against.
    EXPECT_TRUE(scene.getSameEffects(*a, *a->effects[2]).empty()); // nothing selected
    for (const auto& o : {a, b, c, d})
        scene.addToSelection(o);
    // Matches come from the same index in the other selected objects and must be the same effect
    // there: b and c have the video filter at index 2, d has another filter, and a itself is left
    // out.
    const auto filters = scene.getSameEffects(*a, *a->effects[2]);
    EXPECT_EQ(filters, (std::vector<std::shared_ptr<Effect::EffectBase>>{b->effects[2], c->effects[2]}));
    // For the input at index 0, b and d share a's image input while c has a movie input, giving b
    // then d.
    const auto list = scene.getSameEffectList(*a, *a->effects[0]);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].first, b);
    EXPECT_EQ(list[1].first, d);
    auto stranger = registry->findEffect(VideoFilterName).createEffect();
    // An effect that is not one of a's own finds nothing.
    EXPECT_TRUE(scene.getSameEffects(*a, *stranger).empty());
    const auto tops = scene.getSameTopEffectList(*a);
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_EQ(tops[0].first, b);
    EXPECT_EQ(tops[1].first, d);
    EXPECT_EQ(tops[0].second, nullptr);
    // The index of the first effect matching the predicate is returned, and -1 means no match.
    EXPECT_EQ(EffectManager::findEffectIndex(*a, [](const EffectBase& e) { return e.kind == KindFilter; }), 2);
    EXPECT_EQ(EffectManager::findEffectIndex(*a, [](const EffectBase& e) { return e.kind == KindControl; }), -1);
}

// A move effect of the output kind with no drawing and a fixed anchor, so getMoveEffect has a
// candidate to find.
struct Placement : MoveEffect {
    Placement() : MoveEffect(L"テスト配置", KindOutput, MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Placement>(); }
    void drawAnchors(Render::RenderingObject&, const std::shared_ptr<EffectBase>&, int, int) override {}
    std::array<float, 4> getAnchorPosition(Render::RenderingObject&, double) override { return {0, 0, 0, 1}; }
};

// The placement effect is the output behind an input, else the top effect, when it is a MoveEffect.
TEST_F(SceneOps, ThePlacementEffectOfAnObject) {
    Edit::Object object(registry.get(), 0, 0, 10);
    EXPECT_FALSE(EffectManager::getMoveEffect(object));
    auto input = registry->findEffect(ImageInputName).createEffect();
    auto placement = std::make_shared<Placement>();
    object.effects = {input, placement};
    EXPECT_EQ(EffectManager::getMoveEffect(object), placement);
    object.effects = {placement, input};
    // The placement is found both behind the input and as the top effect.
    EXPECT_EQ(EffectManager::getMoveEffect(object), placement);
    object.effects = {input};
    EXPECT_FALSE(EffectManager::getMoveEffect(object));
    object.effects = {input, registry->findEffect(VideoFilterName).createEffect()};
    // A filter behind the input is not a move effect, so nothing is found.
    EXPECT_FALSE(EffectManager::getMoveEffect(object));
    object.effects.clear();
}

TEST_F(SceneOps, CopyFromMakesAnEqualSceneWithNewObjectsAndGroups) {
    auto a = place(0, 0, 99, {ImageInputName, VideoFilterName});
    Edit::ObjectSection::addSection(*a, 30, nullptr);
    static_cast<EffectItemNumber&>(*a->effects[0]->items[0]).setValue(12.5, 1);
    a->name = L"名前";
    a->clipping = true;
    auto b = place(2, 10, 40, {SoundInputName});
    b->camera = false;
    auto c = place(2, 50, 80, {MovieInputName});
    auto group = std::make_shared<Edit::Group>();
    Edit::Group::setGroup(*b, group);
    Edit::Group::setGroup(*c, group);
    scene.getLayer(2).layer->name = L"音";
    scene.getLayer(2).layer->volume = 80;
    scene.getLayer(1).layer->lock = true;
    scene.getLayer(1).layer->hide = true;
    scene.ensureLayer(6);
    scene.getLayer(6).layer->name = L"past the used layers";
    scene.width = 640;
    scene.rate = 30000;
    scene.scale = 1001;
    scene.audioRate = 48000;
    scene.gridX = {4, 8};
    scene.tempoBpm = 90;
    scene.cameraView.fromString(L"1,2,-500,10,20,30");
    scene.displayZoom.set(500);
    scene.cursorFrame = 12;
    scene.focusObject = a;
    scene.name = L"source";
    scene.updateLayers();

    // The copy keeps its own id 5, its order 3 and a name other than the source's.
    Edit::Scene copy(5, 3);
    copy.copyFrom(scene);
    EXPECT_EQ(copy.id, 5);
    EXPECT_EQ(copy.displayOrder, 3);
    EXPECT_NE(copy.name, L"source");
    EXPECT_EQ(copy.width, 640);
    EXPECT_EQ(copy.rate, 30000);
    EXPECT_EQ(copy.scale, 1001);
    EXPECT_EQ(copy.audioRate, 48000);
    EXPECT_EQ(copy.gridX, (std::vector<int32_t>{4, 8}));
    EXPECT_EQ(copy.tempoBpm, 90);
    EXPECT_EQ(copy.cameraView.toString(), scene.cameraView.toString());
    EXPECT_EQ(copy.cameraView.eye[2], -500);
    EXPECT_EQ(copy.displayZoom.zoom, 500);
    EXPECT_EQ(copy.cursorFrame, 12);
    // The focus is not carried over, so the copy holds no pointer to the source's objects.
    EXPECT_EQ(copy.focusObject, nullptr);
    EXPECT_EQ(copy.lastUsedLayer, 2);
    EXPECT_EQ(copy.getLayer(2).layer->name, L"音");
    EXPECT_EQ(copy.getLayer(2).layer->volume, 80);
    EXPECT_TRUE(copy.getLayer(1).layer->lock);
    EXPECT_TRUE(copy.getLayer(1).layer->hide);
    EXPECT_NE(copy.getLayer(2).layer, scene.getLayer(2).layer);
    // Layer 6 lies past the last used layer, 2, and its name is not carried over, while copied
    // layers are new records.
    EXPECT_EQ(copy.getLayer(6).layer->name, L"");

    const auto& a2 = copy.getLayer(0).findObjectAt(0);
    ASSERT_TRUE(a2);
    // Each object is rebuilt with new effects: boundaries, clipping and effect values match, while
    // the name is not copied.
    EXPECT_NE(a2, a);
    EXPECT_EQ(a2->boundaries, a->boundaries);
    EXPECT_TRUE(a2->clipping);
    EXPECT_EQ(a2->name, L"");
    EXPECT_EQ(a2->layer, 0);
    EXPECT_DOUBLE_EQ(static_cast<EffectItemNumber&>(*a2->effects[0]->items[0]).getUnitValue(1), 12.5);
    EXPECT_NE(a2->effects[0], a->effects[0]);
    const auto& b2 = copy.getLayer(2).findObjectAt(20);
    const auto& c2 = copy.getLayer(2).findObjectAt(60);
    ASSERT_TRUE(b2 && c2);
    EXPECT_FALSE(b2->camera);
    EXPECT_TRUE(b2->group);
    EXPECT_EQ(b2->group, c2->group);
    // Members of one group share a new group in the copy, and the source group keeps its two
    // members.
    EXPECT_NE(b2->group, group);
    EXPECT_EQ(group->objects.size(), 2u);
}


// The BPM grid of a scene file keeps to the ranges of its dialog (tempo 1 .. 1000, beat 0 .. 100, offset
// -3600 .. 3600 seconds; a value that is not a number takes the default), so the saved file reads back
// to the same finite values.
TEST(SceneTempo, TempoBeatAndOffsetFromAFileStayWithinTheDialogsRangeAndSaveFinite) {
    struct Row {
        const char* bpm;
        const char* beat;
        const char* offset;
        float bpmWanted; // -1: the scene's default
        int beatWanted;
        float offsetWanted; // 1e9: the scene's default
    } rows[] = {{"nan", "4", "0", -1, 4, 0},      {"1e30", "-5", "1e30", 1000, 0, 3600},
                {"0.5", "101", "-1e30", 1, 100, -3600}, {"90", "3", "inf", 90, 3, 1e9},
                {"-inf", "7", "-12.5", -1, 7, -12.5f}};
    // A fresh scene supplies the default tempo and offset that the marked rows expect.
    const Edit::Scene defaults{1, 1};
    ::Test::TempDir dir;
    // Finite values past a range are clamped to its nearer end, as 1e30 to 1000 and 0.5 to 1, and
    // beat -5 and 101 become 0 and 100, while nan and either infinity fall back to the default.
    for (const auto& row : rows) {
        const std::string text = std::string("[scene.0]\nvideo.width=64\nvideo.height=48\nvideo.rate=30\n"
                                             "video.scale=1\ndisplay.tempo.bpm=") +
                                 row.bpm + "\ndisplay.tempo.beat=" + row.beat + "\ndisplay.tempo.offset=" + row.offset +
                                 "\n";
        System::IniFile ini;
        ini.loadMemory(text.c_str(), text.size());
        Edit::Scene scene{0, 0};
        scene.loadIniSection(ini.getSection("scene.0"));
        EXPECT_FLOAT_EQ(scene.tempoBpm, row.bpmWanted < 0 ? defaults.tempoBpm : row.bpmWanted) << row.bpm;
        EXPECT_EQ(scene.tempoBeat, row.beatWanted) << row.beat;
        EXPECT_FLOAT_EQ(scene.tempoOffset, row.offsetWanted > 1e8f ? defaults.tempoOffset : row.offsetWanted)
            << row.offset;
        // Saved and read again: the same values.
        const auto path = (dir / "scene.ini").wstring();
        {
            // The writer lives in its own block and is closed before the file is read back.
            System::IniFile::Save writer(path.c_str());
            writer.writeSection("scene.0");
            scene.saveIniSection(writer, 0);
            writer.close();
        }
        System::IniFile saved;
        saved.loadFile(path.c_str(), false, false);
        Edit::Scene again{0, 0};
        again.loadIniSection(saved.getSection("scene.0"));
        // Reading the written section back gives the same values, so clamped values survive the
        // round trip.
        EXPECT_FLOAT_EQ(again.tempoBpm, scene.tempoBpm) << row.bpm;
        EXPECT_EQ(again.tempoBeat, scene.tempoBeat) << row.beat;
        EXPECT_FLOAT_EQ(again.tempoOffset, scene.tempoOffset) << row.offset;
    }
}

} // namespace
