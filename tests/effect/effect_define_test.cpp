/*
 * Tests how an effect's define reads and writes its default parameter file under %Default%, takes
 * preset exclusions from the system configuration or the settings, and reports its prototype's
 * names, kinds and object commands. Each test builds its own EffectService registry on the
 * HostFixture, registers test effects, finds the define by name and drives it through save and
 * load calls. Loading is guarded by defaultsLoaded: once a load has run, later loads skip the file
 * until a save or a reset to zero clears the flag. An input's saved file can also carry its output
 * effect in an Effect.1 section, which becomes defaultOutput and outputDefine.
 */
#include "core/file_name.h"
#include "core/text.h"
#include "effect/effect_item_select.h"
#include "effect/effect_service.h"
#include "effects/object/basic_output.h"
#include "tests/effect/effect_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace Effect;
using namespace EffectTest;

using EffectDefines = HostFixture;

using TestText::u8;

// Builds the path the define is expected to use: %Default% expanded, then the effect name and
// ".effect", turned into UTF-8 for std::filesystem.
std::filesystem::path defaultFile(const wchar_t* name) {
    return std::filesystem::path(System::toUtf8(System::FileName::expanded(std::wstring(L"%Default%/") + name +
                                                                            L".effect")));
}

TEST_F(EffectDefines, DefaultParameterFileIsReadOnceAndAgainAfterSaving) {
    EffectService registry;
    registry.registerEffect<TestBlur>();
    auto& define = registry.findEffect(TestBlur::Name);
    // The define's own path must equal the one built here, or the file reads below would look at a
    // different file from the one it writes.
    EXPECT_EQ(define.getDefaultFilePath(), System::toWide(defaultFile(TestBlur::Name).string()));

    define.loadDefaultParameter(); // no file: prototype unchanged
    auto& prototype = static_cast<TestBlur&>(*define.prototype);
    // "5" is TestBlur's built-in amount, left as it was because the first load found no file.
    EXPECT_EQ(prototype.amount.toString(), "5");

    auto edited = std::static_pointer_cast<TestBlur>(define.createEffect());
    edited->amount.setValue(40, 0);
    edited->fixed.value = 1;
    // The expected text puts effect.name first and then the items under Effect.0, with CRLF line
    // ends; with no output passed, no Effect.1 section appears.
    define.saveDefaultParameter(*edited, nullptr);
    EXPECT_EQ(::Test::readFile(defaultFile(TestBlur::Name)),
              u8(u8"[Effect.0]\r\neffect.name=テストぼかし\r\n範囲=40\r\nサイズ固定=1\r\n色=ffffff\r\n詳細=\r\n"
                 u8"メモ=\r\n"));
    // The save resets defaultsLoaded to zero, which is why the next load reads the file just
    // written and the amount becomes 40.
    EXPECT_EQ(define.defaultsLoaded, 0);
    define.loadDefaultParameter();
    EXPECT_EQ(prototype.amount.toString(), "40");
    EXPECT_EQ(prototype.fixed.value, 1);

    // A second load does not read the file again.
    ::Test::writeFile(defaultFile(TestBlur::Name), u8(u8"[Effect.0]\n範囲=7\n"));
    // The rewritten file says 7, yet the amount stays 40 because the define has already loaded.
    define.loadDefaultParameter();
    EXPECT_EQ(prototype.amount.toString(), "40");

    // Another effect's instance writes nothing.
    TestShift other;
    // TestShift is not this define's effect, so nothing is written and the file still holds the
    // hand-written text.
    define.saveDefaultParameter(other, nullptr);
    EXPECT_EQ(::Test::readFile(defaultFile(TestBlur::Name)), u8(u8"[Effect.0]\n範囲=7\n"));
}

inline constexpr wchar_t ChoiceName[] = L"テスト選択";

struct TestChoice : EffectBase {
    TestChoice() : EffectBase(ChoiceName, KindFilter, MediaVideo) {}
    // The list is built per instance by an immediately invoked lambda, with keys 0 and 1; choice
    // starts on key 1, so its text is the second entry.
    std::shared_ptr<SelectSharedList> list = [] {
        auto l = std::make_shared<SelectSharedList>();
        l->add(0, L"一");
        l->add(1, L"二");
        return l;
    }();
    // items is the base class's item list, which this select joins.
    EffectItemSelect choice{items, L"選択", 1, list};
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TestChoice>(); }
};

TEST_F(EffectDefines, AFailedSaveLeavesTheOldDefaultFile) {
    EffectService registry;
    registry.registerEffect<TestChoice>();
    auto& define = registry.findEffect(ChoiceName);
    auto effect = std::static_pointer_cast<TestChoice>(define.createEffect());
    define.saveDefaultParameter(*effect, nullptr);
    std::string saved = ::Test::readFile(defaultFile(ChoiceName));
    EXPECT_NE(saved.find(u8(u8"選択=二")), std::string::npos);
    effect->choice.selected = 7; // not in the list: its text cannot be written
    // Key 7 has no text, so writing it throws before the file is replaced; the saved text is still
    // there afterwards.
    EXPECT_THROW(define.saveDefaultParameter(*effect, nullptr), std::exception);
    EXPECT_EQ(::Test::readFile(defaultFile(ChoiceName)), saved);
    // No temporary file is left behind (the folder also holds the registry's "default" palette).
    for (const auto& entry : std::filesystem::directory_iterator(defaultFile(ChoiceName).parent_path())) {
        auto extension = entry.path().extension().string();
        // Any extension other than these two would be a file left over from the failed save.
        EXPECT_TRUE(extension == ".effect" || extension == ".palette") << entry.path();
    }
}

TEST_F(EffectDefines, InputsKeepTheirDefaultOutputAndOutputsReadNoFile) {
    EffectService registry;
    registry.registerEffect<TestPicture>();
    auto& input = registry.findEffect(TestPicture::Name);
    auto picture = std::static_pointer_cast<TestPicture>(input.createEffect());
    // 99 and 25 differ from the defaults, so after the reload they can only have come from the
    // saved file.
    picture->size.value = 99;
    auto videoOutput = std::static_pointer_cast<VideoOutput>(registry.createEffect(BuiltinName::VideoOutput));
    videoOutput->x.setValue(25, 0);
    // Passing the video output writes its values as well, and the next load turns them into
    // defaultOutput and outputDefine.
    input.saveDefaultParameter(*picture, videoOutput.get());
    input.loadDefaultParameter();
    EXPECT_EQ(static_cast<TestPicture&>(*input.prototype).size.value, 99);
    // ASSERT ends the test here if defaultOutput is null, before the cast on the next line would
    // dereference it.
    ASSERT_TRUE(input.defaultOutput);
    EXPECT_EQ(static_cast<VideoOutput&>(*input.defaultOutput).x.getUnitValue(0), 25);
    EXPECT_EQ(input.outputDefine, &registry.findEffect(BuiltinName::VideoOutput));
    // getOutputEffect gives the same define that the load recorded.
    EXPECT_EQ(registry.getOutputEffect(input), input.outputDefine);

    // An output never reads a default file of its own.
    auto& outputDefine = registry.findEffect(BuiltinName::VideoOutput);
    ::Test::writeFile(defaultFile(BuiltinName::VideoOutput), "[Effect.0]\nX=7\n");
    outputDefine.loadDefaultParameter();
    // X=7 in the file is ignored, and the prototype's x stays at 0.
    EXPECT_EQ(static_cast<VideoOutput&>(*outputDefine.prototype).x.getUnitValue(0), 0);

    // An unknown name in Effect.1 leaves the input without a default output; a missing name throws.
    input.defaultsLoaded = 0;
    ::Test::writeFile(defaultFile(TestPicture::Name), u8(u8"[Effect.0]\nサイズ=5\n[Effect.1]\neffect.name=無い\n"));
    input.loadDefaultParameter();
    EXPECT_FALSE(input.defaultOutput);
    EXPECT_EQ(input.outputDefine, nullptr);
    // Reset again so the next load reads the rewritten file instead of being skipped.
    input.defaultsLoaded = 0;
    ::Test::writeFile(defaultFile(TestPicture::Name), "[Effect.0]\n[Effect.1]\nX=1\n");
    // This Effect.1 has no effect.name line at all, which is the missing-name case that throws.
    EXPECT_THROW(input.loadDefaultParameter(), std::exception);
}

TEST_F(EffectDefines, PresetExcludeComesFromSystemConfUnlessTheSettingsHoldIt) {
    systemConf.loadMemory(u8(u8"[PresetExclude]\nテストぼかし=範囲|色\nテストずらし=距離\n").c_str());
    settings.loadMemory(u8(u8"[Effect.テストずらし]\nPresetExclude=\n").c_str());
    {
        EffectService registry;
        registry.registerEffect<TestBlur>();
        registry.registerEffect<TestShift>();
        EXPECT_EQ(registry.findEffect(TestBlur::Name).presetExclude, L"範囲|色");
        // TestShift's settings section holds PresetExclude, even though it is empty, so it
        // overrides the 距離 from the system configuration.
        EXPECT_EQ(registry.findEffect(TestShift::Name).presetExclude, L"");
        // The change reaches settings by the time the registry is destroyed at the end of this
        // block, as the check below shows.
        registry.findEffect(TestBlur::Name).presetExclude = L"色";
    }
    EXPECT_EQ(settings.getSection(u8(u8"Effect.テストぼかし").c_str()).getValue("PresetExclude").text,
              u8(u8"色"));
}

TEST_F(EffectDefines, TheDefineAnswersForItsPrototype) {
    EffectService registry;
    registry.registerEffect<TestBlur>();
    auto& define = registry.findEffect(TestBlur::Name);
    EXPECT_EQ(std::wstring(define.getName()), L"テストぼかし");
    EXPECT_EQ(std::wstring(define.getLabel()), L"テストぼかし");
    EXPECT_EQ(define.getType(), KindFilter);
    EXPECT_EQ(define.getMediaType(), MediaVideo);
    EXPECT_TRUE(define.isFilterObjectEffect());
    EXPECT_FALSE(define.isHiddenFromMenu());
    // Once translateEffect is hooked, getLabel and the prototype's display name both pass through
    // it.
    hostHooks().translateEffect = [](const std::wstring& text) { return text + L"(訳)"; };
    EXPECT_EQ(std::wstring(define.getLabel()), L"テストぼかし(訳)");
    EXPECT_EQ(std::wstring(define.prototype->getDisplayName()), L"テストぼかし(訳)");

    // Object commands go to the edit model.
    std::vector<std::wstring> created;
    hostHooks().createObject = [&](const wchar_t* name, int, int, std::function<void(Edit::Object&)> init) {
        created.push_back(name);
        // Only the second call, the filter-object form, passes an init callback.
        EXPECT_EQ(static_cast<bool>(init), created.size() == 2);
    };
    // With false the object is named after the effect; with true it is created as a filter object,
    // as created[1] shows.
    define.createObject(0, 0, false);
    define.createObject(0, 0, true);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0], L"テストぼかし");
    EXPECT_EQ(created[1], L"フィルタオブジェクト");
}

} // namespace
