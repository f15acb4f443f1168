/*
 * Tests for the registry that EffectService builds when it is constructed. The nine built-in
 * movements take orders 0 to 8 and the built-in effect table takes 9 onward. Classes registered
 * later continue from nextOrder, unless the settings already hold an order for them. The
 * HostFixture base routes settingsIni, effectConf and the error boxes through hostHooks, so each
 * test reads its results from the fixture's settings, errors and errorsA. The process-wide
 * registryHooks is set by one test and must be reset to {} before that test ends.
 */
#include "core/text.h"
#include "effect/builtin_registration.h"
#include "effect/effect_service.h"
#include "effect/movement.h"
#include "tests/core/log_capture.h"
#include "tests/effect/effect_test_support.h"
#include "tests/support/temp_dir.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Effect;
using namespace EffectTest;

using Registry = HostFixture;

// Reads the integer "order" key of the named section of a settings document.
int orderOf(System::IniFile& settings, const std::string& section) {
    return settings.getSection(section.c_str()).getValue("order").toInt();
}

// The log capture is opened before the registry so that the INFO lines from construction and from
// the later TestBlur registration are all caught.
TEST_F(Registry, BuiltinMovementsTakeOrdersZeroToEightAndEffectsKeepTheirTableOrders) {
    ::Test::LogCapture log;
    {
        // The registry lives in an inner scope, so its destructor has already run when
        // defaultNoMove and the stored orders are checked below.
        EffectService registry;
        EXPECT_TRUE(registry.initialized());
        ASSERT_EQ(registry.movements().size(), 9u);
        const auto& names = builtinMovementNames();
        for (int i = 0; i < 9; ++i) {
            auto& define = registry.findMovement(names[i]);
            EXPECT_EQ(define.order, i) << System::toUtf8(names[i]);
            EXPECT_EQ(define.getSectionName(), "Movement." + System::toUtf8(names[i]));
        }
        EXPECT_EQ(std::wstring(names[0]), L"移動無し");
        EXPECT_EQ(std::wstring(names[8]), L"移動量指定");
        // Every built-in effect row keeps its value, whether its class is in yet or not.
        const auto& table = builtinEffectTable();
        // 9 movements plus 84 table rows use orders 0 to 92, which makes the next free order 93.
        ASSERT_EQ(table.size(), 84u);
        for (size_t i = 0; i < table.size(); ++i)
            EXPECT_EQ(table[i].order, static_cast<int>(9 + i));
        EXPECT_EQ(std::wstring(table.front().name), L"動画ファイル");
        EXPECT_EQ(std::wstring(table.back().name), L"フィルタオブジェクト");
        // This holds whether or not a row has a registerClass, because every row reserves its
        // order.
        EXPECT_EQ(registry.nextOrder(), 93);
        // The process-wide movement pointers.
        EXPECT_EQ(defaultNoMove, registry.findMovement(L"移動無し").movement.get());
        EXPECT_EQ(defaultLinearSpeed, registry.findMovement(L"直線移動(時間制御)").movement.get());
        EXPECT_EQ(defaultMovieRange, registry.findMovement(L"再生範囲").movement.get());

        // The palettes were loaded last (a first start makes "default"); the curve presets before.
        EXPECT_NE(registry.palettes.findPalette(L"default"), nullptr);

        // Classes registered later continue the count.
        auto blur = registry.registerEffect<TestBlur>();
        ASSERT_TRUE(blur);
        EXPECT_EQ(registry.findEffect(TestBlur::Name).order, 93);
        EXPECT_EQ(registry.findEffect(TestBlur::Name).label, L"ぼかし"); // category as the group
        // The prototype's createCommonResource runs exactly once, when it is registered.
        EXPECT_EQ(blur->commonResources, 1);
    }
    // Destroying the registry clears the process-wide movement pointers.
    EXPECT_EQ(defaultNoMove, nullptr);
    // One log line per registration, in order.
    std::vector<std::string> lines;
    for (const auto& line : log.ofType("INFO")) {
        if (line.tag == "Effect::EffectService::registerEffect" || line.tag == "Effect::EffectService::registerMovement")
            lines.push_back(line.text);
    }
    // Only table rows that carry a registerClass write a registration log line.
    size_t builtinClasses = 0;
    for (const auto& row : builtinEffectTable())
        builtinClasses += row.registerClass ? 1 : 0;
    // 10 is the 9 built-in movements plus the one TestBlur registration.
    ASSERT_EQ(lines.size(), 10u + builtinClasses);
    EXPECT_EQ(lines[0], System::toUtf8(L"register movement [移動無し]"));
    EXPECT_EQ(lines.back(), System::toUtf8(L"register effect [テストぼかし]"));
    // After shutdown the settings hold a section with the order of every entry.
    EXPECT_EQ(orderOf(settings, System::toUtf8(L"Movement.移動無し")), 0);
    EXPECT_EQ(orderOf(settings, System::toUtf8(L"Movement.移動量指定")), 8);
    EXPECT_EQ(orderOf(settings, System::toUtf8(L"Effect.テストぼかし")), 93);
}

// Every class a subsystem has entered in the built-in table is registered under its row's name and
// order with the header values the row states.
TEST_F(Registry, BuiltinClassesMatchTheirRows) {
    EffectService registry;
    for (const auto& row : builtinEffectTable()) {
        // A row without a class must leave no entry under its name.
        if (!row.registerClass) {
            EXPECT_EQ(registry.effects().count(row.name), 0u) << row.typeName;
            continue;
        }
        auto& define = registry.findEffect(row.name);
        EXPECT_EQ(define.order, row.order) << row.typeName;
        EXPECT_EQ(define.prototype->name, row.name) << row.typeName;
        EXPECT_EQ(define.prototype->kind, row.kind) << row.typeName;
        EXPECT_EQ(define.prototype->media, row.media) << row.typeName;
        EXPECT_EQ(define.prototype->menuMedia, row.menuMedia) << row.typeName;
        EXPECT_EQ(std::wstring(define.prototype->category), row.category) << row.typeName;
        EXPECT_EQ(define.prototype->filterObject != 0, row.filterObject) << row.typeName;
    }
}

// Scripts are written under %Script%, and each file the registry would register is recorded
// through the hook rather than loaded.
TEST_F(Registry, ScriptFilesAreOfferedInPatternOrderAndFolderByFolder) {
    auto script = [](const std::string& name) {
        return std::filesystem::path(System::toUtf8(System::FileName::expanded(L"%Script%"))) / name;
    };
    // ".hidden" and "sub/deeper" are written to show that a hidden folder and a second folder
    // level are not scanned, and x.txt is written to show that an unknown extension is ignored.
    for (const char* name : {"b.obj2", "a.obj2", "c.anm", "d.tra2", "old.obj", "sub/e.cam2", "sub/f.scn",
                             ".hidden/g.obj2", "sub/deeper/h.obj2", "x.txt"})
        ::Test::writeFile(script(name), "--\n");
    struct Call {
        RegistryHooks::ScriptKind kind;
        std::wstring path;
        std::wstring folder;
        bool multiScript;
        bool legacy;
        std::string engine;
    };
    std::vector<Call> calls;
    auto& hooks = registryHooks();
    hooks.registerScriptFile = [&](EffectService& registry, RegistryHooks::ScriptKind kind, const std::wstring& path,
                                   const wchar_t* folder, bool multiScript, bool legacy, const char* engine) {
        // The hook fires during construction, before the registry reports itself initialized.
        EXPECT_FALSE(registry.initialized());
        calls.push_back({kind, path, folder ? folder : L"", multiScript, legacy, engine ? engine : ""});
    };
    {
        EffectService registry;
    }
    // Resets the process-wide hook, so later tests do not write into the destroyed calls vector.
    hooks = {};
    std::vector<std::string> seen;
    for (const auto& call : calls) {
        std::wstring path = call.path;
        std::wstring base = System::FileName::expanded(L"%AppInstall%/");
        std::wstring scripts = System::FileName::expanded(L"%Script%/");
        // rfind with position 0 is a prefix test. Install paths become "app:<rest>" and script
        // paths become relative to %Script%.
        if (path.rfind(base, 0) == 0)
            path = L"app:" + path.substr(base.size());
        else if (path.rfind(scripts, 0) == 0)
            path = path.substr(scripts.size());
        seen.push_back(System::toUtf8(path) + "|" + System::toUtf8(call.folder) + "|" + (call.multiScript ? "m" : "") +
                       (call.legacy ? "l" : "") + call.engine);
    }
    // The five bundled app scripts come first. Root files follow by pattern and by name within a
    // pattern (obj2, tra2, then legacy obj, anm), and then the "sub" folder. Only legacy
    // extensions carry the flag l and the engine lua.
    EXPECT_EQ(seen, (std::vector<std::string>{"app:script.obj2||m", "app:script.anm2||m", "app:script.cam2||m",
                                              "app:script.scn2||m", "app:script.tra2||m", "a.obj2||", "b.obj2||",
                                              "d.tra2||", "old.obj||llua", "c.anm||llua", "sub/e.cam2|sub|",
                                              "sub/f.scn|sub|llua"}));
}

// The first registry's shutdown writes a TestShift section, and the second registry then finds it,
// so that registration is no longer the first.
TEST_F(Registry, StoredOrdersWinOverTheCounter) {
    {
        EffectService first;
        first.registerEffect<TestShift>();
        EXPECT_TRUE(EffectService::isFirstRegistration(first.findEffect(TestShift::Name)));
    }
    // Stores order 3 and label 私の for TestBlur before it is registered.
    settings.loadMemory(reinterpret_cast<const char*>(u8"[Effect.テストぼかし]\nlabel=私の\norder=3\nhide=0\n"));
    EffectService registry;
    registry.registerEffect<TestShift>();
    EXPECT_FALSE(EffectService::isFirstRegistration(registry.findEffect(TestShift::Name)));
    registry.registerEffect<TestBlur>();
    // The stored order replaces what the counter would give (nextOrder would be 94 here).
    EXPECT_EQ(registry.findEffect(TestBlur::Name).order, 3);
    EXPECT_EQ(registry.findEffect(TestBlur::Name).label, L"私の");
}

// The constructor throws, so no instance exists to give a name. The failure is reported in narrow
// text under the C++ type name.
struct Throwing : EffectBase {
    Throwing() : EffectBase(L"投げる", KindFilter, MediaVideo) { throw std::runtime_error("broken shader"); }
    std::shared_ptr<EffectBase> create() override { return {}; }
};

// With start = S, the accepted TestBlur takes S and the refused duplicate consumes S+1, so
// nextOrder becomes S+2.
TEST_F(Registry, DuplicatesAndFailuresAreReportedAndOnlyDuplicatesUseAnOrder) {
    EffectService registry;
    int start = registry.nextOrder();
    auto first = registry.registerEffect<TestBlur>();
    auto second = registry.registerEffect<TestBlur>();
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    // The registry keeps the first prototype and does not replace it with the duplicate.
    EXPECT_EQ(registry.findEffect(TestBlur::Name).prototype, first); // the first stays
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], L"Failed to register effect. [テストぼかし]\n\nDuplicate effects with the same key exist.");
    EXPECT_EQ(registry.nextOrder(), start + 2); // the refused one used its value

    EXPECT_FALSE(registry.registerEffect<Throwing>());
    ASSERT_EQ(errorsA.size(), 1u);
    // The error shows the type name in its "(anonymous namespace)::" form, followed by the
    // exception text.
    EXPECT_EQ(errorsA[0], "Failed to register effect. [(anonymous namespace)::Throwing]\n\nbroken shader");
    EXPECT_EQ(registry.nextOrder(), start + 2); // a throwing constructor uses none

    auto shift = registry.registerEffect<TestShift>();
    // The throwing class consumed no order, so TestShift gets S+2.
    EXPECT_EQ(registry.findEffect(TestShift::Name).order, start + 2);

    // A movement named like a built-in one is refused.
    EXPECT_FALSE(registry.registerMovement<LinearMove>());
    EXPECT_EQ(errors.back(), L"Failed to register movement. [直線移動]\n\nDuplicate movements with the same key exist.");
}

TEST_F(Registry, Lookups) {
    EffectService registry;
    registry.registerEffect<TestBlur>();
    // createEffect returns an empty pointer for an unknown name, whereas findEffect throws.
    EXPECT_FALSE(registry.createEffect(L"無い効果"));
    try {
        registry.findEffect(L"無い効果");
        FAIL();
    } catch (const std::exception& e) {
        std::string text = e.what();
        EXPECT_NE(text.find("not found effect."), std::string::npos);
        EXPECT_NE(text.find(System::toUtf8(L"無い効果")), std::string::npos);
    }
    EXPECT_THROW(registry.findMovement(L"無い"), std::exception);

    auto made = std::dynamic_pointer_cast<TestBlur>(registry.createEffect(TestBlur::Name));
    ASSERT_TRUE(made);
    auto& define = registry.findEffect(TestBlur::Name);
    // A created instance shares resources from the registered prototype and gets a larger id than
    // the prototype.
    EXPECT_EQ(made->sharedFrom, define.prototype.get());
    EXPECT_GT(made->id, define.prototype->id);
    EXPECT_TRUE(define.equals(*made));
    // Same text at another address is another effect.
    static const std::wstring copy = TestBlur::Name;
    Simple<BlurName, KindFilter, MediaVideo> same;
    // equals compares the name pointer, not the text. Simple<BlurName,…> points at the same
    // BlurName array, but Other uses a copy of the text at a different address.
    EXPECT_TRUE(define.equals(same)); // same pointer
    struct Other : EffectBase {
        Other() : EffectBase(copy.c_str(), KindFilter, MediaVideo) {}
        std::shared_ptr<EffectBase> create() override { return {}; }
    } other;
    EXPECT_FALSE(define.equals(other));

    EXPECT_EQ(registry.getDefaultEffect<TestBlur>(), define.prototype.get());
    // TestShift was never registered in this registry, so there is no default for it.
    EXPECT_THROW(registry.getDefaultEffect<TestShift>(), std::exception);

    // Old names map through effect.conf "OldScript".
    effectConf.loadMemory(reinterpret_cast<const char*>(u8"[OldScript]\n古いぼかし=テストぼかし\n空=\n"));
    EXPECT_EQ(&registry.findEffectLegacy(L"古いぼかし"), &define);
    // A current name is found directly, without any mapping.
    EXPECT_EQ(&registry.findEffectLegacy(TestBlur::Name), &define);
    EXPECT_THROW(registry.findEffectLegacy(L"知らない"), std::exception);
    // A mapping to an empty name fails just as an unknown name does.
    EXPECT_THROW(registry.findEffectLegacy(L"空"), std::exception);
}

TEST_F(Registry, DefaultOutputFollowsTheInputsMedia) {
    EffectService registry;
    registry.registerEffect<TestPicture>();
    registry.registerEffect<TestFrameInput>();
    // A second class under テスト画像 is refused, so TestPicture stays the registered prototype.
    registry.registerEffect<Simple<PictureName, KindInput, MediaVideo>>(); // duplicate: refused
    // The output follows the input's media. Video goes to VideoOutput, and the FrameLoad input
    // goes to SimpleOutput.
    EXPECT_EQ(registry.getOutputEffect(registry.findEffect(TestPicture::Name))->getName(), BuiltinName::VideoOutput);
    EXPECT_EQ(registry.getOutputEffect(registry.findEffect(BuiltinName::FrameLoad))->getName(),
              BuiltinName::SimpleOutput);
    struct Sound : EffectBase {
        Sound() : EffectBase(L"テスト音", KindInput, MediaAudio) {}
        std::shared_ptr<EffectBase> create() override { return {}; }
    };
    struct Both : EffectBase {
        Both() : EffectBase(L"テスト動画", KindInput, MediaVideoAudio) {}
        std::shared_ptr<EffectBase> create() override { return {}; }
    };
    struct Light : EffectBase {
        Light() : EffectBase(L"テスト光", KindInput, MediaCamera) {}
        std::shared_ptr<EffectBase> create() override { return {}; }
    };
    registry.registerEffect<Sound>();
    registry.registerEffect<Both>();
    registry.registerEffect<Light>();
    // Audio-only input goes to AudioOutput, and video with audio goes to MovieOutput.
    EXPECT_EQ(registry.getOutputEffect(registry.findEffect(L"テスト音"))->getName(), BuiltinName::AudioOutput);
    EXPECT_EQ(registry.getOutputEffect(registry.findEffect(L"テスト動画"))->getName(), BuiltinName::MovieOutput);
    // Camera media has no default output, so the lookup throws.
    EXPECT_THROW(registry.getOutputEffect(registry.findEffect(L"テスト光")), std::exception);
}

} // namespace
