/*
 * Exercises how the effect registry registers script files and filter plugins, with the script
 * parser, the per-kind registration and the trust question all replaced by hooks. SetUp writes
 * empty files under %Script% so the registry's folder walk finds them; the fake parser ignores
 * their content and returns the entry list kept for that file name in files. Registration goes to
 * fake filter and movement types that record the code, folder, label target and engine they were
 * given. Each EffectService built in a test registers on construction, and a label changed in one
 * registry is what a later registry finds, since both share the fixture's host.
 */
#include "core/file_name.h"
#include "core/text.h"
#include "effect/effect_service.h"
#include "effect/movement.h"
#include "tests/core/log_capture.h"
#include "tests/effect/effect_test_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using namespace Effect;
using namespace EffectTest;
using Entry = RegistryHooks::ScriptEntry;

// The name text must exist before the base that points at it.
struct NameText {
    std::wstring text;
};

// Takes the effect name from its own NameText copy, so the pointer given to EffectBase stays valid
// as long as the fake lives.
struct FakeScriptFilter : NameText, EffectBase {
    explicit FakeScriptFilter(std::wstring name)
        : NameText{std::move(name)}, EffectBase(text.c_str(), KindFilter, MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return {}; }
    // Records what the registry passed in; a code starting with "--label:" writes the text after
    // those eight characters into the label target, which is how the header can set a group.
    void setScript(const Entry& entry, const std::wstring& directory, std::wstring* labelTarget, const char*) {
        code = entry.code;
        folder = directory;
        hadLabelTarget = labelTarget != nullptr;
        if (labelTarget && entry.code.find("--label:") == 0)
            *labelTarget = System::toWide(entry.code.substr(8));
    }
    void setScriptCode(const std::string& newCode) { code = newCode; }
    std::string code;
    std::wstring folder;
    bool hadLabelTarget = false;
};

// Like the filter fake, it keeps its name in NameText so the base's name pointer stays valid.
struct FakeScriptMovement : NameText, MovementBase {
    explicit FakeScriptMovement(std::wstring name)
        : NameText{std::move(name)}, MovementBase(text.c_str(), -1, {}, {}, -1, -1, 0, true, true, false) {}
    // Reassigning text can move its buffer, so name is pointed at it again right after.
    void setScript(const Entry& entry, const std::wstring& directory) {
        text = entry.name;
        name = text.c_str();
        code = entry.code;
        folder = directory;
    }
    void setScriptCode(const std::string& newCode) { code = newCode; }
    // A null engine is stored as an empty string, so tests can compare it with a literal.
    void makeScriptParams(std::wstring* labelTarget, const char* engineName) {
        hadLabelTarget = labelTarget != nullptr;
        engine = engineName ? engineName : "";
    }
    std::string code;
    std::wstring folder;
    bool hadLabelTarget = false;
    std::string engine;
};

class ScriptRegistration : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        auto& hooks = registryHooks();
        // Keys files by the file name with extension, records whether a trust callback came along,
        // and returns nothing for unknown files or ones the callback refuses; the callback
        // receives the file name as its bytes.
        hooks.loadScriptFile = [this](const std::wstring& path, bool, bool, const RegistryHooks::ScriptTrust& trust) {
            std::wstring name = System::FileName::getStem(path) + L"." + System::FileName::getExtension(path.c_str());
            asked[name] = bool(trust);
            auto found = files.find(name);
            if (found == files.end() || (trust && !trust(System::toUtf8(name))))
                return std::vector<Entry>();
            return found->second;
        };
        // Sends each kind to the matching template registration with the fake type; any other kind
        // registers nothing.
        hooks.registerScriptFile = [](EffectService& registry, RegistryHooks::ScriptKind kind, const std::wstring& path,
                                      const wchar_t* folder, bool multiScript, bool legacy, const char* engine) {
            if (kind == RegistryHooks::ScriptKind::Filter)
                registry.registerScriptEffect<FakeScriptFilter>(path, folder, multiScript, legacy, engine);
            else if (kind == RegistryHooks::ScriptKind::Movement)
                registry.registerScriptMovement<FakeScriptMovement>(path, folder, multiScript, legacy, engine);
        };
        // The user trusted these files (an unset trust question trusts none).
        hooks.isTrustedScriptFile = [](const std::wstring&, const wchar_t*, const std::string&) { return true; };
        // Files in "sub" get "sub" as their group, while top.anm2 lies directly in the script
        // folder.
        for (const char* name : {"sub/blur.anm2", "sub/move.tra", "top.anm2"})
            ::Test::writeFile(std::filesystem::path(System::toUtf8(System::FileName::expanded(L"%Script%"))) / name, "");
        // The second blur entry sets its own group through the label directive; the second
        // move.tra entry clashes with a built-in movement name.
        files[L"blur.anm2"] = {{L"ぼかし改", "code1"}, {L"ラベル付き", "--label:特製"}};
        files[L"move.tra"] = {{L"揺れ", "m1"}, {L"直線移動", "dup"}};
        files[L"top.anm2"] = {{L"上", "t"}};
    }
    void TearDown() override {
        // Clears every registry hook, including the trust hook some tests replace, before the host
        // is torn down.
        registryHooks() = {};
        HostFixture::TearDown();
    }
    std::map<std::wstring, std::vector<Entry>> files;
    std::map<std::wstring, bool> asked; // file name: the parser was given a trust question
};

TEST_F(ScriptRegistration, FirstRegistrationTakesTheFolderOrTheHeaderAsGroup) {
    {
        EffectService registry;
        auto& blur = registry.findEffect(L"ぼかし改");
        EXPECT_EQ(blur.label, L"sub");
        auto& script = static_cast<FakeScriptFilter&>(*blur.prototype);
        EXPECT_EQ(script.code, "code1");
        EXPECT_TRUE(script.hadLabelTarget);
        EXPECT_EQ(script.folder, System::FileName::expanded(L"%Script%/sub"));
        EXPECT_EQ(registry.findEffect(L"ラベル付き").label, L"特製");
        EXPECT_EQ(registry.findEffect(L"上").label, L""); // top level: no folder
        auto& movement = registry.findMovement(L"揺れ");
        EXPECT_EQ(movement.label, L"sub");
        auto& shake = static_cast<FakeScriptMovement&>(*movement.movement);
        // The legacy .tra file is registered with the "lua" engine.
        EXPECT_EQ(shake.engine, "lua"); // a legacy .tra file
        EXPECT_TRUE(shake.hadLabelTarget);
        // A script movement named like a built-in one is refused; the built-in stays.
        EXPECT_EQ(dynamic_cast<FakeScriptMovement*>(registry.findMovement(L"直線移動").movement.get()), nullptr);
        // The refusal is reported with the movement's name and the reason.
        EXPECT_EQ(errors.back(), L"Failed to register movement. [直線移動]\n\nDuplicate movements with the same key exist.");

        // A refresh changes code only.
        files[L"blur.anm2"] = {{L"ぼかし改", "code2"}, {L"新しい", "x"}};
        size_t before = registry.effects().size();
        // Reloading updates the code of known entries but adds no new ones, so "新しい" stays
        // unregistered.
        registry.loadScriptFiles();
        EXPECT_EQ(script.code, "code2");
        EXPECT_EQ(registry.effects().size(), before);
        registry.findEffect(L"ぼかし改").label = L"移した";
    }
    // Later starts keep the stored group and give no label target.
    EffectService registry;
    auto& blur = registry.findEffect(L"ぼかし改");
    // The label changed in the first registry is what the second one finds.
    EXPECT_EQ(blur.label, L"移した");
    EXPECT_FALSE(static_cast<FakeScriptFilter&>(*blur.prototype).hadLabelTarget);
}

struct FakePlugin {
    std::wstring name;
    uint8_t kind;
};

struct FakePluginEffect : NameText, EffectBase {
    explicit FakePluginEffect(std::shared_ptr<FakePlugin> plugin)
        : NameText{plugin->name}, EffectBase(text.c_str(), plugin->kind, MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return {}; }
};

TEST_F(ScriptRegistration, ScriptFolderFilesAreRegisteredOnlyWithTrustedContent) {
    std::vector<std::pair<std::wstring, std::string>> questions;
    // Refuses only the file whose bytes are "blur.anm2", so only blur's entries are missing
    // afterwards.
    registryHooks().isTrustedScriptFile = [&](const std::wstring& path, const wchar_t* folder, const std::string& bytes) {
        questions.push_back({System::FileName::getStem(path) + L"|" + (folder ? folder : L"-"), bytes});
        return bytes != "blur.anm2";
    };
    EffectService registry;
    // The question carries what the parser read (here the fake's stand-in bytes), per file.
    EXPECT_EQ(questions, (std::vector<std::pair<std::wstring, std::string>>{
                             {L"top|-", "top.anm2"}, {L"blur|sub", "blur.anm2"}, {L"move|sub", "move.tra"}}));
    EXPECT_FALSE(registry.effects().contains(L"ぼかし改"));
    EXPECT_TRUE(registry.effects().contains(L"上"));
    EXPECT_NE(dynamic_cast<FakeScriptMovement*>(registry.findMovement(L"揺れ").movement.get()), nullptr);
    // The program's own files are not put to the user.
    EXPECT_FALSE(asked[L"script.anm2"]);
    EXPECT_TRUE(asked[L"top.anm2"]);
}

// Without the trust question no script file of the user's folders is trusted, and the missing wiring
// is logged once.
TEST_F(ScriptRegistration, AnUnsetTrustHookTrustsNoScriptFile) {
    registryHooks().isTrustedScriptFile = nullptr;
    ::Test::LogCapture log;
    {
        EffectService registry;
        for (const wchar_t* name : {L"ぼかし改", L"ラベル付き", L"上"})
            EXPECT_FALSE(registry.effects().contains(name)) << System::toUtf8(name);
        EXPECT_FALSE(registry.movements().contains(L"揺れ"));
    }
    int reports = 0;
    for (const auto& line : log.ofType("WARN"))
        reports += line.text == "hook Effect::RegistryHooks::isTrustedScriptFile is not installed";
    EXPECT_EQ(reports, 1);
}

TEST_F(ScriptRegistration, FilterPluginsGetTheirGroupOnFirstRegistration) {
    {
        EffectService registry;
        auto plugin = std::make_shared<FakePlugin>(FakePlugin{L"外部効果", KindFilter});
        auto input = std::make_shared<FakePlugin>(FakePlugin{L"外部入力", KindInput});
        auto labelled = std::make_shared<FakePlugin>(FakePlugin{L"名札付き", KindFilter});
        EXPECT_TRUE(registry.registerFilterPlugin<FakePluginEffect>(plugin, L""));
        EXPECT_TRUE(registry.registerFilterPlugin<FakePluginEffect>(input, L""));
        EXPECT_TRUE(registry.registerFilterPlugin<FakePluginEffect>(labelled, L"私の\\道具"));
        // The same plugin registered again is refused.
        EXPECT_FALSE(registry.registerFilterPlugin<FakePluginEffect>(plugin, L"")); // a duplicate
        // Without a given label, a filter gets one group and an input kind another; a given label
        // is kept as written, backslash included.
        EXPECT_EQ(registry.findEffect(L"外部効果").label, L"加工");
        EXPECT_EQ(registry.findEffect(L"外部入力").label, L"カスタムオブジェクト");
        EXPECT_EQ(registry.findEffect(L"名札付き").label, L"私の\\道具");
        registry.findEffect(L"外部効果").label = L"変えた";
    }
    EffectService registry;
    registry.registerFilterPlugin<FakePluginEffect>(std::make_shared<FakePlugin>(FakePlugin{L"外部効果", KindFilter}),
                                                    L"");
    // The label changed in the first registry wins over the default group on re-registration.
    EXPECT_EQ(registry.findEffect(L"外部効果").label, L"変えた");
}

} // namespace
