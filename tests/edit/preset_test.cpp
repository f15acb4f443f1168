// Presets and palette changes of the effect framework run as edits of the edit model.

#include "core/text.h"
#include "edit/effect_manager.h"
#include "effect/effect_preset.h"
#include "effect/palette.h"
#include "tests/edit/chain_support.h"
#include "tests/edit/edit_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace EditTest;
using Edit::UpdateSection;

// Fixture that adds edit and undo services on top of the chain fixture. The services are made
// after ChainFixture::SetUp and released before ChainFixture::TearDown, so they exist only while
// the chain fixture's state does.
class PresetApply : public ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        services = std::make_unique<::Test::EditServices>();
    }
    void TearDown() override {
        services.reset();
        ChainFixture::TearDown();
    }
    Edit::EditService& edit() { return services->edit(); }
    Undo::UndoService& undo() { return services->undo(); }

    // Opens an UpdateSection with layerRefresh set, then places an empty object on the layer over
    // frames 0 to 10. Each named effect is added in the given order, and the section closes when
    // the function returns.
    std::shared_ptr<Edit::Object> create(int layer, std::initializer_list<const wchar_t*> effects) {
        UpdateSection section(edit());
        section.layerRefresh = true;
        auto object = section.scene().createEmptyObject(registry.get(), layer, 0, 10);
        for (const wchar_t* name : effects)
            Edit::EffectManager::setEffectByName(*object, name);
        return object;
    }
    // A preset of the both-media filter followed by a second filter.
    std::wstring writePreset(const wchar_t* second) {
        // The file sits in the test's temporary directory. Its path is returned in wide form for
        // the preset loader.
        const auto path = dir / "preset.preset";
        ::Test::writeFile(path, "[Preset]\ntarget=all\n[Effect.0]\neffect.name=" + System::toUtf8(BothFilterName) +
                                    "\nサイズ=42\n[Effect.1]\neffect.name=" + System::toUtf8(second) + "\nサイズ=7\n");
        return System::toWide(path.string());
    }
    // Reads item 1 of effect e as an integer. The cast holds only for effects whose second item is
    // an EffectItemInteger, as with the filters used here.
    static int size(const Edit::Object& object, size_t e) {
        return static_cast<EffectItemInteger&>(*object.effects[e]->items[1]).value;
    }

    std::unique_ptr<::Test::EditServices> services;
    ::Test::TempDir dir;
};

// The preset is applied at a's third effect while a and b are both selected. Both objects must
// take the new size and gain the second filter at index 3. All of this must land in a single
// history step, so one undo returns both objects to three effects and size 10.
TEST_F(PresetApply, TheObjectAndTheSelectedObjectsChangeInOneStep) {
    auto a = create(0, {MovieInputName, BothFilterName});
    auto b = create(1, {ImageInputName, BothFilterName});
    edit().selectObject(a, false);
    edit().selectObject(b, false);
    const size_t steps = edit().currentScene().undoHistory.steps.size();
    Effect::EffectPresetManager::loadMultiEffectPresetFile(writePreset(VideoFilterName), *a, *a->effects[2]);
    EXPECT_TRUE(errors.empty());
    for (auto* object : {a.get(), b.get()}) {
        ASSERT_EQ(object->effects.size(), 4u);
        EXPECT_EQ(size(*object, 2), 42);
        EXPECT_EQ(object->effects[3]->name, std::wstring(VideoFilterName));
        EXPECT_EQ(size(*object, 3), 7);
    }
    EXPECT_EQ(edit().currentScene().undoHistory.steps.size(), steps + 1);
    undo().undo();
    for (auto* object : {a.get(), b.get()}) {
        EXPECT_EQ(object->effects.size(), 3u);
        EXPECT_EQ(size(*object, 2), 10);
    }
}

// The image input b cannot take the sound filter, so the apply fails for the whole selection. The
// showError hook records the message and probes the edit lock while the error is shown.
TEST_F(PresetApply, AFailedApplyLeavesEveryObjectAsItWasAndAsksNothingUnderTheLock) {
    auto a = create(0, {MovieInputName, BothFilterName});
    auto b = create(1, {ImageInputName, BothFilterName}); // takes no audio filter
    edit().selectObject(a, false);
    edit().selectObject(b, false);
    bool lockFree = false;
    Effect::hostHooks().showError = [&](const std::wstring& text) {
        errors.push_back(text);
        // try_lock succeeds only if nobody holds the edit lock, so lockFree is true only when the
        // error is shown after the lock is released.
        lockFree = edit().editLock.try_lock();
        if (lockFree)
            edit().editLock.unlock();
    };
    const auto before = a->effects;
    const size_t steps = edit().currentScene().undoHistory.steps.size();
    undo().modified = false;
    Effect::EffectPresetManager::loadMultiEffectPresetFile(writePreset(SoundFilterName), *a, *a->effects[2]);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], L"プリセットの読み込みに失敗しました");
    EXPECT_TRUE(lockFree);
    // Comparing the effect vectors checks that a still holds the very same effect instances, not
    // equal copies.
    EXPECT_EQ(a->effects, before);
    EXPECT_EQ(size(*a, 2), 10);
    EXPECT_EQ(b->effects.size(), 3u);
    EXPECT_EQ(size(*b, 2), 10);
    EXPECT_EQ(edit().currentScene().undoHistory.steps.size(), steps);
    // The failed apply must leave no open undo step behind.
    EXPECT_FALSE(undo().stepOpen);
}

TEST_F(PresetApply, PaletteChangesRunInAnUpdateSection) {
    int objectEvents = 0;
    bool heldDuringChange = false;
    services->events->addListener(services->events->objectEvent, this,
                                  [&](std::shared_ptr<Edit::Object>& target) { objectEvents += target ? 100 : 1; });
    ASSERT_TRUE(Effect::PaletteManager::updateSection());
    // updateSection() returns a callable that runs the given change. try_lock_shared fails only
    // while the edit lock is held exclusively, which shows the change ran inside the section.
    Effect::PaletteManager::updateSection()([&] { heldDuringChange = !edit().editLock.try_lock_shared(); });
    EXPECT_TRUE(heldDuringChange);
    EXPECT_EQ(objectEvents, 1);
    // The listener captures locals by reference, so it is removed before they go out of scope.
    services->events->removeListener(this);
}

} // namespace
