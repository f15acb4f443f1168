/*
 * Tests for the effect registry service: alias files read from the alias folder, menu lists
 * filtered by the caller's kind and media and sorted by order, group and movement lists, the
 * script information rows and the static file probes. Each test builds its own EffectService on
 * top of the host fixture, and anything written into the alias folder must exist before the
 * service is made, because construction is what scans that folder. The file probes go through the
 * process-wide fileProbeHooks, so the test that replaces them puts the saved copy back at its end.
 */
#include "core/file_name.h"
#include "core/text.h"
#include "effect/builtin_registration.h"
#include "effect/effect_service.h"
#include "effect/movement.h"
#include "effect/script_information.h"
#include "tests/effect/effect_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>

namespace {

using namespace Effect;
using namespace EffectTest;

using RegistryLists = HostFixture;

using TestText::u8;

// Arrays with static storage, so their addresses can be given to Simple as template arguments.
inline constexpr wchar_t CameraLightName[] = L"テスト光源";
inline constexpr wchar_t AudioFilterName[] = L"テスト音量";
inline constexpr wchar_t ControlName[] = L"テスト制御";
inline constexpr wchar_t HiddenName[] = L"テスト隠し";

// A camera-media filter: only a request for media 0 or MediaCamera lists it.
struct TestCameraLight : Simple<CameraLightName, KindFilter, MediaCamera> {};
// Marked as a filter-object entry, yet its audio media keeps it out of the filter-object request
// (203), which takes media 1 or 3 only.
struct TestAudioFilter : Simple<AudioFilterName, KindFilter, MediaAudio> {
    TestAudioFilter() { filterObject = 1; }
};
// Its menu media differs from its own media, which lets the menu tests show that listing goes by
// menuMedia.
struct TestControl : Simple<ControlName, KindControl, MediaVideo> {
    TestControl() { menuMedia = MediaTimeControl; }
};
// Hidden through its define rather than through the effect: getDefineList still has it, while no
// menu list does.
struct TestHidden : Simple<HiddenName, KindControl, MediaVideoAudio> {
    void initializeNew(EffectDefine* define) override { define->hiddenFromMenu = 1; }
};

// Whether a name belongs to a class of the built-in table (registered by every registry).
bool isBuiltinClass(const std::wstring& name) {
    // Rows without registerClass are not counted, so only registered built-in classes are filtered
    // out.
    for (const auto& row : builtinEffectTable())
        if (row.registerClass && name == row.name)
            return true;
    return false;
}

// The names of a list without the built-in classes, which these tests do not place.
std::vector<std::wstring> names(const std::vector<EffectMenuDefine*>& list) {
    // Filtering the built-ins out keeps the expected lists independent of whatever the built-in
    // table holds.
    std::vector<std::wstring> out;
    for (auto* define : list)
        if (!isBuiltinClass(define->getName()))
            out.push_back(define->getName());
    return out;
}

// Three alias files (two readable, one with no effect section) plus seven test effects covering
// camera, audio, control and hidden cases.
class RegistryWithEffects : public RegistryLists {
protected:
    void SetUp() override {
        // The base set-up runs first, and the alias files are then written before the service
        // exists, since its constructor reads the alias folder.
        RegistryLists::SetUp();
        ::Test::writeFile(alias(L"影付き.object"), u8(u8"[Object.0]\neffect.name=テスト画像\n"));
        ::Test::writeFile(alias(L"ぼかし二重.effect"), u8(u8"[Effect.0]\neffect.name=テストぼかし\n"));
        ::Test::writeFile(alias(L"壊れた.effect"), "[Other]\nx=1\n");
        registry = std::make_unique<EffectService>();
        // Orders 96 to 102, after the three aliases (93 to 95).
        registry->registerEffect<TestPicture>();
        registry->registerEffect<TestBlur>();
        registry->registerEffect<TestShift>();
        registry->registerEffect<TestCameraLight>();
        registry->registerEffect<TestAudioFilter>();
        registry->registerEffect<TestControl>();
        registry->registerEffect<TestHidden>();
    }
    void TearDown() override {
        // The service is dropped before the host fixture's own tear-down runs.
        registry.reset();
        RegistryLists::TearDown();
    }
    static std::filesystem::path alias(const wchar_t* name) {
        // The expanded %Alias% path is wide; it is turned into UTF-8 for std::filesystem::path.
        return System::toUtf8(System::FileName::expanded(std::wstring(L"%Alias%/") + name));
    }
    std::unique_ptr<EffectService> registry;
};

TEST_F(RegistryWithEffects, AliasesAreRegisteredInNameOrderAndReadTheirFirstEffectOnDemand) {
    ASSERT_EQ(registry->aliases().size(), 3u);
    // Objects first, then effects; each kind sorted by file name.
    EXPECT_EQ(registry->aliases()[0]->name, L"影付き");
    EXPECT_EQ(registry->aliases()[0]->order, 93);
    EXPECT_EQ(registry->aliases()[1]->name, L"ぼかし二重");
    EXPECT_EQ(registry->aliases()[2]->name, L"壊れた");
    EXPECT_EQ(registry->aliases()[2]->order, 95);
    EXPECT_EQ(registry->aliases()[1]->getSectionName(), u8(u8"Effect.effect.ぼかし二重"));
    auto& objectAlias = *registry->aliases()[0];
    // The stored mediaType is still 0 here; getMediaType answers video by reading the alias file's
    // first effect, テスト画像, when asked.
    EXPECT_EQ(objectAlias.mediaType, 0);
    EXPECT_EQ(objectAlias.getMediaType(), MediaVideo);
    EXPECT_FALSE(objectAlias.isFilterObjectEffect());
    // A .effect file gives an effect alias; 影付き, from a .object file, is no filter-object entry.
    EXPECT_EQ(registry->aliases()[1]->getType(), MenuEffectAlias);
    EXPECT_TRUE(registry->aliases()[1]->isFilterObjectEffect());
    EXPECT_EQ(registry->aliases()[2]->getMediaType(), 0); // unreadable: 0, every time
    EXPECT_EQ(registry->aliases()[2]->getMediaType(), 0);

    // A reload keeps stored orders and gives a new alias an order after every other.
    registry->updateAliasDefine(L"影付き", L"私の");
    ::Test::writeFile(alias(L"新しい.object"), u8(u8"[Effect.0]\neffect.name=テスト画像\n"));
    // The reload rescans the folder: 影付き keeps its stored order 93 and its new label, and the new
    // file gets an order after all others.
    registry->reloadAliases();
    ASSERT_EQ(registry->aliases().size(), 4u);
    EXPECT_EQ(registry->aliases()[0]->name, L"影付き");
    EXPECT_EQ(registry->aliases()[0]->order, 93);
    EXPECT_EQ(registry->aliases()[0]->label, L"私の");
    EXPECT_EQ(registry->aliases()[1]->name, L"新しい");
    EXPECT_EQ(registry->aliases()[1]->order, 104); // the reload used 103 for 影付き, which keeps 93
}

TEST_F(RegistryLists, AnAliasOfAnUnknownEffectAnswersNoMedia) {
    // The section name here is neither Object nor Effect, and the named effect is not registered,
    // so the alias has no media to report.
    auto path = std::filesystem::path(System::toUtf8(System::FileName::expanded(L"%Alias%/謎.object")));
    ::Test::writeFile(path, u8(u8"[0.0]\neffect.name=無い効果\n"));
    EffectService registry;
    ASSERT_EQ(registry.aliases().size(), 1u);
    EXPECT_EQ(registry.aliases()[0]->getMediaType(), 0);
    EXPECT_FALSE(registry.aliases()[0]->isFilterObjectEffect());
    // Once the effect exists the same alias answers its media.
    registry.registerEffect<Simple<CameraLightName, KindInput, MediaCamera>>();
    ::Test::writeFile(path, u8(u8"[0.0]\neffect.name=テスト光源\n"));
    // Because the file is rewritten after registration, this answer shows the media is looked up
    // again on each call, not kept from the first 0.
    EXPECT_EQ(registry.aliases()[0]->getMediaType(), MediaCamera);
}

TEST_F(RegistryLists, AnAliasFileNameWithALineFeedDoesNotBreakTheSettingsFile) {
    // Its menu settings could not be written: the settings file would refuse to save at all.
    const auto folder = std::filesystem::path(System::toUtf8(System::FileName::expanded(L"%Alias%")));
    ::Test::writeFile(folder / "a\nb.object", u8(u8"[Object.0]\neffect.name=テスト画像\n"));
    ::Test::writeFile(folder / "plain.object", u8(u8"[Object.0]\neffect.name=テスト画像\n"));
    {
        // The name holding a line feed is refused with one logged error, while the plain alias is
        // still registered.
        EffectService registry;
        ASSERT_FALSE(registry.aliases().empty());
        EXPECT_EQ(registry.aliases().size(), 1u);
        EXPECT_EQ(registry.aliases().back()->name, L"plain");
        EXPECT_EQ(errorsA.size(), 1u);
        for (const auto& error : errorsA)
            EXPECT_NE(error.find("Failed to register alias. ["), std::string::npos);
    }
    // With the refused alias absent, every key is writable, so the settings text is built and
    // holds the plain alias's section.
    EXPECT_NO_THROW(settings.toText());
    EXPECT_TRUE(settings.hasSection("Effect.object.plain"));
}

TEST_F(RegistryWithEffects, EffectMenuListsFilterAndSortByOrder) {
    // Everything but the hidden define, sorted by order (aliases 93 to 95 first).
    auto all = names(registry->getEffectMenuList(0, 0, 0));
    // The aliases come first because their orders 93 to 95 are below those of the registered
    // effects.
    std::vector<std::wstring> expected{L"影付き",    L"ぼかし二重", L"壊れた",     L"テスト画像", L"テストぼかし",
                                       L"テストずらし", L"テスト光源", L"テスト音量", L"テスト制御"};
    // The unreadable alias answers media 0, which only request 0 lets through.
    EXPECT_EQ(all, expected);
    // Even the control, whose menu media is 5, is not listed for a request of media 5.
    EXPECT_TRUE(registry->getEffectMenuList(0, 5, 0).empty());
    auto defines = names(registry->getDefineList()); // the hidden one too
    expected.push_back(L"テスト隠し");
    EXPECT_EQ(defines, expected);
    // The camera light is the only test entry with camera media; the audio filter likewise for
    // audio.
    EXPECT_EQ(names(registry->getEffectMenuList(0, MediaCamera, 0)), std::vector<std::wstring>{L"テスト光源"});
    EXPECT_EQ(names(registry->getEffectMenuList(0, MediaAudio, 0)), std::vector<std::wstring>{L"テスト音量"});
    // Filters and effect aliases of a filter object: only filter-object entries of media 1 or 3.
    EXPECT_EQ(names(registry->getEffectMenuList(203, MediaVideo, 0)),
              (std::vector<std::wstring>{L"ぼかし二重", L"テストぼかし"}));
    // Filters of an object.
    EXPECT_EQ(names(registry->getEffectMenuList(201, MediaVideo, 0)),
              (std::vector<std::wstring>{L"ぼかし二重", L"テストぼかし", L"テストずらし"}));
    // Objects: inputs, controls, object aliases; the control's menu media 5 fails every request but 0.
    EXPECT_EQ(names(registry->getEffectMenuList(200, 0, 0)),
              (std::vector<std::wstring>{L"影付き", L"テスト画像", L"テスト制御"}));
    // A third argument narrows objects by menu media, which drops the control.
    EXPECT_EQ(names(registry->getEffectMenuList(200, 0, MediaVideo)),
              (std::vector<std::wstring>{L"影付き", L"テスト画像"}));
    // Passing KindInput as the first argument lists inputs alone, without aliases or controls.
    EXPECT_EQ(names(registry->getEffectMenuList(KindInput, 0, 0)), std::vector<std::wstring>{L"テスト画像"});
}

TEST_F(RegistryWithEffects, EqualOrdersComeInNameOrderEveryTime) {
    // With equal orders the tie is broken by name: ず sorts before ぼ as wide characters, so ずらし now
    // comes before ぼかし.
    registry->findEffect(TestShift::Name).order = registry->findEffect(TestBlur::Name).order;
    auto first = names(registry->getEffectMenuList(201, MediaVideo, 0));
    EXPECT_EQ(first, (std::vector<std::wstring>{L"ぼかし二重", L"テストずらし", L"テストぼかし"}));
}

TEST_F(RegistryWithEffects, GroupListTakesEachGroupOnceInOrder) {
    // Empty labels are skipped and a repeated label is taken once, at the place of the first
    // effect using it.
    registry->findEffect(TestPicture::Name).label = L"A";
    registry->findEffect(TestBlur::Name).label = L"";
    registry->findEffect(TestShift::Name).label = L"A";
    registry->findEffect(TestCameraLight::NameText).label = L"B";
    registry->findEffect(TestAudioFilter::NameText).label = L"";
    registry->findEffect(TestControl::NameText).label = L"";
    registry->findEffect(TestHidden::NameText).label = L"";
    // Built-in labels are cleared so that only A and B remain as groups.
    for (const auto& row : builtinEffectTable())
        if (row.registerClass)
            registry->findEffect(row.name).label = L"";
    auto groups = registry->getGroupList();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(std::wstring(groups[0]), L"A");
    EXPECT_EQ(std::wstring(groups[1]), L"B");
}

TEST_F(RegistryWithEffects, MovementListLeavesOutThePlaybackRangeUnlessAsked) {
    std::vector<std::wstring> listed;
    // An empty callback gives the default list, which leaves out 再生範囲.
    for (auto* define : registry->getMovementList({}))
        listed.push_back(define->getName());
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"移動無し", L"直線移動", L"直線移動(時間制御)", L"補間移動",
                                                 L"補間移動(時間制御)", L"ランダム移動", L"瞬間移動",
                                                 L"移動量指定"}));
    // The callback may add entries; the list is sorted after it runs, so 再生範囲 lands at index 1 by
    // its order.
    auto withRange = registry->getMovementList([&](std::vector<MovementDefine*>& list) {
        list.push_back(&registry->findMovement(L"再生範囲"));
    });
    ASSERT_EQ(withRange.size(), 9u);
    EXPECT_EQ(std::wstring(withRange[1]->getName()), L"再生範囲"); // sorted back to its order 1
}

// Script effects as the script engine will make them: a name given at registration.
struct FakeScript : EffectBase, ScriptInformation {
    // The base effect is always a video filter; the script kind is reported only through
    // scriptKind. create gives an empty pointer, which the registry tests never use.
    FakeScript(const wchar_t* name, Kind kind, std::wstring folder, std::wstring information)
        : EffectBase(name, KindFilter, MediaVideo), kind_(kind), folder_(std::move(folder)),
          information_(std::move(information)) {}
    std::shared_ptr<EffectBase> create() override { return {}; }
    Kind scriptKind() const override { return kind_; }
    const std::wstring& scriptInformation() const override { return information_; }
    const std::wstring& scriptFolder() const override { return folder_; }
    Kind kind_;
    std::wstring folder_;
    std::wstring information_;
};

// A movement in the script folder, so it shows up in the script rows with the movement kind.
struct FakeScriptMovement : MovementBase, ScriptInformation {
    explicit FakeScriptMovement(std::wstring folder)
        : MovementBase(L"テスト移動", -1, {}, {}, -1, -1, 0, true, true, false), folder_(std::move(folder)) {}
    Kind scriptKind() const override { return Kind::Movement; }
    const std::wstring& scriptInformation() const override { return information_; }
    const std::wstring& scriptFolder() const override { return folder_; }
    std::wstring folder_;
    std::wstring information_;
};

// Only scripts in the script folder or below it are listed; the match ignores case. 外 is outside
// it, and the scene-change script is left out although its folder matches. A row's first cell is
// the information text when one is given, otherwise the name.
TEST_F(RegistryLists, ScriptInformationListsScriptsOfTheScriptFolderByKind) {
    EffectService registry;
    std::wstring scripts = System::FileName::expanded(L"%Script%");
    std::wstring upper = scripts;
    for (auto& c : upper)
        c = std::towupper(c);
    registry.registerEffect<FakeScript>(L"入力", ScriptInformation::Kind::Input, scripts + L"/sub", L"");
    registry.registerEffect<FakeScript>(L"効果", ScriptInformation::Kind::Filter, upper, L"説明つき");
    registry.registerEffect<FakeScript>(L"外", ScriptInformation::Kind::Filter, L"/elsewhere", L"");
    registry.registerEffect<FakeScript>(L"場面", ScriptInformation::Kind::SceneChange, scripts, L"");
    registry.registerMovement<FakeScriptMovement>(scripts);
    auto rows = registry.getScriptInformationList();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], L"説明つき");
    EXPECT_EQ(rows[0][1], L"フィルタ効果");
    EXPECT_EQ(rows[1][0], L"入力");
    EXPECT_EQ(rows[1][1], L"オブジェクト");
    EXPECT_EQ(rows[2][0], L"テスト移動");
    EXPECT_EQ(rows[2][1], L"トラックバー");
}

TEST_F(RegistryLists, FileProbes) {
    // The hooks are process-wide, so they are copied here and restored at the end.
    auto& hooks = fileProbeHooks();
    auto saved = hooks;
    // Neither file exists: the probes go by the name.
    EXPECT_TRUE(EffectService::isSupportedMediaFile(L"/x/a.TXT"));
    EXPECT_TRUE(EffectService::isSupportedMediaFile(L"/x/a.obj"));
    EXPECT_FALSE(EffectService::isSupportedMediaFile(L"/x/a.PNG"));
    // A .obj that cannot be read holds no model, so no effect name is given.
    EXPECT_EQ(EffectService::getEffectNameForFile(L"/x/a.obj"), nullptr); // no model in it
    // The hook receives the extension in lower case: "PNG" passes as "png".
    hooks.isInputExtension = [](const std::wstring& extension) { return extension == L"png"; };
    EXPECT_TRUE(EffectService::isSupportedMediaFile(L"/x/a.obj"));
    EXPECT_TRUE(EffectService::isSupportedMediaFile(L"/x/a.PNG"));
    EXPECT_FALSE(EffectService::isSupportedMediaFile(L"/x/a.zip"));

    // A .txt name gives the text effect without the file having to exist.
    EXPECT_EQ(std::wstring(EffectService::getEffectNameForFile(L"a.txt")), L"テキスト");
    ::Test::TempDir dir;
    auto svg = dir / "star.svg";
    ::Test::writeFile(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                           "<rect width=\"10\" height=\"10\"/></svg>");
    std::wstring svgPath = System::toWide(svg.string());
    EXPECT_TRUE(EffectService::isSupportedMediaFile(svgPath.c_str()));
    const wchar_t* svgName = EffectService::getEffectNameForFile(svgPath.c_str());
    ASSERT_NE(svgName, nullptr);
    EXPECT_EQ(std::wstring(svgName), L"図形");
    auto model = dir / "tri.obj";
    ::Test::writeFile(model, "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
    const wchar_t* modelName = EffectService::getEffectNameForFile(System::toWide(model.string()).c_str());
    ASSERT_NE(modelName, nullptr);
    EXPECT_EQ(std::wstring(modelName), L"モデルファイル");
    // With no media-info hook yet, a .png name gives no effect.
    EXPECT_EQ(EffectService::getEffectNameForFile(L"a.png"), nullptr);
    FileProbeHooks::MediaInfo next;
    // Each case below feeds its stream description through this hook.
    hooks.getMediaInputFile = [&](const wchar_t*, FileProbeHooks::MediaInfo& info) {
        info = next;
        return true;
    };
    struct Case {
        bool video;
        int frames;
        bool audio;
        const wchar_t* expected;
    };
    // A single video frame with no audio is an image, a single frame with audio is taken as audio,
    // 30 frames with audio are a video, audio alone is audio, and nothing gives no effect.
    for (const Case& c : {Case{true, 1, false, L"画像ファイル"}, Case{true, 1, true, L"音声ファイル"},
                          Case{true, 30, true, L"動画ファイル"}, Case{false, 0, true, L"音声ファイル"},
                          Case{false, 0, false, nullptr}}) {
        next = {c.video, c.frames, c.audio};
        const wchar_t* name = EffectService::getEffectNameForFile(L"a.bin");
        if (!c.expected)
            EXPECT_EQ(name, nullptr);
        else
            EXPECT_EQ(std::wstring(name ? name : L"(null)"), c.expected);
    }
    // Restores the hooks replaced above for the tests that follow.
    hooks = saved;
}

} // namespace
