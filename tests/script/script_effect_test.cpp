// Script effects in the registry: the program's script files and the script folders register the
// five kinds, the program's scripts run, and the script effects take file drops and anchor drags.

#include "effect/anchor_effect.h"
#include "effect/effect_service.h"
#include "script/script_movement.h"
#include "tests/effect/effect_test_support.h"
#include "tests/script/script_fixture.h"

#include <fstream>

namespace {

using namespace ScriptTest;

// Gives each test a scene, an object and a rendering context at frame 15, and a script service to
// run scripts in.
class ScriptRegistry : public EffectTest::HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // Gives scripts a time limit for the tests that run them.
        service().timeLimit = 1000;
        context.scene = &scene;
        context.layer = 0;
        context.frame = 15;
        context.time = 15;
        // The context points at this fixture's scene and object, so filters run here read and
        // write them.
        context.setObject(object);
        // The user trusted the files these tests write.
        Effect::registryHooks().isTrustedScriptFile = [](const std::wstring&, const wchar_t*, const std::string&) {
            // The hook is set before any EffectService is built in a test, so every file written
            // under %Script% gets registered.
            return true;
        };
    }
    // The hook is cleared before the host is torn down, so the next test starts without it.
    void TearDown() override {
        Effect::registryHooks().isTrustedScriptFile = nullptr;
        HostFixture::TearDown();
    }
    // Writes bytes unchanged under the expanded %Script% folder, creating subfolders; it must run
    // before the EffectService is built, because files written later are not seen by it.
    static void write(const std::wstring& relative, const std::string& bytes) {
        std::filesystem::path path(System::toUtf8(System::FileName::expanded(L"%Script%/" + relative)));
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The service belongs to the holder, which keeps it alive for the fixture's lifetime.
    Plugin::ScriptService& service() { return *holder.instance(); }

    System::Singleton<Plugin::ScriptService> holder;
    Edit::Scene scene{0, 0};
    // Shared with the context in SetUp; the scene-change test's progress fits this 29, since 14.5
    // ÷ 29 = 0.5.
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>(nullptr, 0, 0, 29);
    Render::RenderingObject context;
    ::Test::LogCapture log;
};

TEST_F(ScriptRegistry, TheProgramFilesAndTheScriptFoldersRegisterEveryKind) {
    // The label and information directives become the entry's label and its row in the script
    // information list.
    write(L"効果.anm2", "--label:特製\n--information:説明\nmes(1)\n");
    // A file whose name starts with @ holds one script per @ line, and each is registered as
    // "section@name" with the folder name as its label.
    write(L"sub/@組.obj2", "head\n@A\nmes('a')\n@B\nmes('b')\n");
    // Shift JIS "古い" in a legacy file.
    write(L"old.anm", "mes('\x8c\xc3\x82\xa2')\n");
    // Same key as 効果 in another folder: one duplicate-key error is expected, while the label check
    // below shows the root file's script is the one kept.
    write(L"dup/効果.anm2", "mes(2)\n");
    // The same stem as both .anm2 and .anm: the .anm2 code is the one registered.
    write(L"same.anm2", "mes('new')\n");
    write(L"same.anm", "mes('old')\n");
    Effect::EffectService registry;
    auto& own = registry.findEffect(L"効果");
    EXPECT_EQ(own.label, L"特製");
    auto* filter = dynamic_cast<Effect::ScriptFilter*>(own.prototype.get());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->scriptInformation(), L"説明");
    EXPECT_EQ(std::wstring(filter->category), L"アニメーション効果");
    EXPECT_EQ(registry.findEffect(L"A@組").label, L"sub");
    EXPECT_NE(dynamic_cast<Effect::ScriptInput*>(registry.findEffect(L"B@組").prototype.get()), nullptr);
    // A .anm file is loaded as legacy, runs on the "lua" engine, and has its text converted to
    // UTF-8, which is checked at the find below.
    auto* legacy = dynamic_cast<Effect::ScriptEffect*>(registry.findEffect(L"old").prototype.get());
    ASSERT_NE(legacy, nullptr);
    EXPECT_TRUE(legacy->resource->legacy);
    EXPECT_EQ(legacy->resource->engine->engineName, "lua");
    EXPECT_NE(legacy->resource->code().find("\xE5\x8F\xA4\xE3\x81\x84"), std::string::npos);
    auto* same = dynamic_cast<Effect::ScriptEffect*>(registry.findEffect(L"same").prototype.get());
    EXPECT_EQ(same->resource->code(), "mes('new')\n");
    // errors collects what the host reported while the registry was built.
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        L"Failed to register effect. [効果]\n\nDuplicate effects with the same key exist."),
              errors.end());

    // The program's own files.
    struct Kind {
        const wchar_t* name;
        uint8_t kind;
        uint8_t media;
        const wchar_t* category;
    };
    // The program's built-in scripts, one of each kind, with the media and menu category each
    // should get.
    for (const Kind& k : {Kind{L"揺れ", Effect::KindFilter, Effect::MediaVideo, L"アニメーション効果"},
                          Kind{L"カウンター", Effect::KindInput, Effect::MediaVideo, L"カスタムオブジェクト"},
                          Kind{L"手ぶれ", Effect::KindFilter, Effect::MediaCamera, L"カメラ効果"},
                          Kind{L"フェード(スクリプト)", Effect::KindControl, Effect::MediaVideo, L"シーンチェンジ"}}) {
        SCOPED_TRACE(System::toUtf8(k.name));
        auto& define = registry.findEffect(k.name);
        EXPECT_EQ(define.prototype->kind, k.kind);
        EXPECT_EQ(define.prototype->media, k.media);
        EXPECT_EQ(std::wstring(define.prototype->category), k.category);
    }
    EXPECT_EQ(registry.findEffect(L"フェード(スクリプト)").prototype->menuMedia, Effect::MediaTimeControl);
    EXPECT_NE(dynamic_cast<Effect::ScriptMovement*>(registry.findMovement(L"往復").movement.get()), nullptr);
    // Listed for the script information dialog only from the script folders.
    auto rows = registry.getScriptInformationList();
    EXPECT_NE(std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row[0] == L"説明"; }), rows.end());
    EXPECT_EQ(std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row[0] == L"揺れ"; }), rows.end());
}

TEST_F(ScriptRegistry, TheProgramsScriptsRun) {
    Effect::EffectService registry;
    // Makes a fresh instance by name and checks that it is a script effect.
    auto run = [&](const wchar_t* name) {
        auto effect = std::dynamic_pointer_cast<Effect::ScriptEffect>(registry.createEffect(name));
        EXPECT_NE(effect, nullptr) << "no script effect named " << System::toUtf8(name);
        return effect;
    };
    auto sway = run(L"揺れ");
    context.ox() = 0;
    sway->filterVideo(context, {});
    // 20 × sin(2π × 0.5 s ÷ 1 s) is 0 at frame 15 of 30 fps: a quarter later it is 20.
    EXPECT_NEAR(context.ox(), 0, 1e-3);
    // context.time counts frames, so 7.5 is 0.25 s at 30 fps.
    context.frame = 7;
    context.time = 7.5;
    sway->filterVideo(context, {});
    EXPECT_NEAR(context.ox(), 20, 1e-3);
    auto blink = run(L"点滅");
    context.alpha() = 1;
    context.time = 14;
    blink->filterVideo(context, {});
    EXPECT_EQ(context.alpha(), 0);
    auto spin = run(L"自転");
    context.rz() = 0;
    spin->filterVideo(context, {});
    // 90 degrees per second: time 14 is 14/30 s, so rz becomes 42.
    EXPECT_NEAR(context.rz(), 90 * 14 / 30.0, 1e-3);
    // Without a camera control the camera script fails at its parameters, and the counter's text
    // needs the 2-D service this fixture does not start. One line each, and nothing is drawn.
    log.lines.clear();
    auto shake = run(L"手ぶれ");
    shake->preInputVideo(context);
    auto counter = run(L"カウンター");
    EXPECT_EQ(counter->inputVideo(context), nullptr);
    auto warnings = log.ofType("WARN");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].text.find("no camera control"), std::string::npos) << warnings[0].text;
    EXPECT_NE(warnings[1].text.find("Direct2DService not created."), std::string::npos) << warnings[1].text;
}

TEST_F(ScriptRegistry, TheScriptControlIsBuiltInAndRunsItsTextRestricted) {
    Effect::EffectService registry;
    // The built-in script control needs no file and is registered with order 77.
    EXPECT_EQ(registry.findEffect(L"スクリプト制御").order, 77);
    auto control = std::dynamic_pointer_cast<Effect::ScriptEdit>(registry.createEffect(L"スクリプト制御"));
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->resource->engine, nullptr);
    EXPECT_EQ(control->resource->engine->engineName, "luaJIT");
    // Its text is run as the script: 1 + 12 gives 13.
    control->script.text = L"obj.ox = obj.ox + 12";
    context.ox() = 1;
    control->filterVideo(context, {});
    EXPECT_EQ(context.ox(), 13);
    log.lines.clear();
    // io is not available to this text, so the run logs one warning from filterVideo that names
    // 'io', and does not throw.
    control->script.text = L"io.write('x')";
    control->filterVideo(context, {});
    auto warnings = log.ofType("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].tag, "Effect::ScriptEdit::filterVideo");
    EXPECT_NE(warnings[0].text.find("'io'"), std::string::npos) << warnings[0].text;
}

TEST_F(ScriptRegistry, FilesDroppedOnAScriptObjectFillItsFileItem) {
    // Only a script with a file directive takes dropped files; the file item is items[0] of the
    // effect.
    write(L"file.obj2", "--file@f:画像\nmes(f)\n");
    write(L"nofile.obj2", "mes(1)\n");
    Effect::EffectService registry;
    auto taker = registry.createEffect(L"file");
    auto refuser = registry.createEffect(L"nofile");
    Edit::Object target(nullptr, 0, 0, 10);
    EXPECT_TRUE(taker->acceptsFile(target, L"/x/a.png"));
    EXPECT_FALSE(refuser->acceptsFile(target, L"/x/a.png"));
    Effect::EffectEvent event;
    event.kind = Effect::EffectEvent::FileGiven;
    event.path = L"/x/a.png";
    // notifyEvent fails on the effect with no file item, just as acceptsFile did.
    EXPECT_TRUE(taker->notifyEvent(event));
    EXPECT_FALSE(refuser->notifyEvent(event));
    EXPECT_EQ(std::wstring(taker->items[0]->getFilePath()), L"/x/a.png");
}

TEST_F(ScriptRegistry, AnchorDragsMoveTheValuesTheyName) {
    // One track and a four-number value named pos, read as two points: (10,20) and (30,40).
    write(L"anchors.anm2", "--track0:X,-1000,1000,0\n--value@pos:Points,{10,20,30,40};\nmes(1)\n");
    Effect::EffectService registry;
    auto effect = std::static_pointer_cast<Effect::ScriptEffect>(registry.createEffect(L"anchors"));
    Edit::Object target(nullptr, 0, 0, 10);
    Anchor::AnchorEvent drag;
    drag.type = Anchor::AnchorEvent::Drag;
    drag.object = &target;
    // A picture two pixels wide seen through the identity: one pixel is one unit, y up.
    drag.matrix = Effect::Matrix::identity();
    // With the identity matrix and a 2×2 image, a move of (1,1) is one unit on each axis.
    drag.imageRect = {0, 0, 2, 2};
    drag.moveX = 1;
    drag.moveY = 1;
    // "track" moves track0 by the x move, 0 to 1; the file declares no second track.
    drag.scriptTarget = "track";
    EXPECT_TRUE(effect->anchorEvent(drag));
    EXPECT_EQ(effect->getTrackItem(0)->getUnitValue(0), 1);
    EXPECT_EQ(effect->getTrackItem(1), nullptr);
    drag.scriptTarget = "pos";
    // Index 1 of a four-value list is the second point: (30,40) becomes (31,39), written back with
    // two decimals.
    drag.scriptIndex = 1;
    drag.scriptValueCount = 4;
    EXPECT_TRUE(effect->anchorEvent(drag));
    EXPECT_EQ(static_cast<Effect::EffectItemString*>(effect->findItem("@local pos"))->text, L"10.00,20.00,31.00,39.00");
    // Only drags are taken; a click returns false.
    drag.type = Anchor::AnchorEvent::Click;
    EXPECT_FALSE(effect->anchorEvent(drag));
}

TEST_F(ScriptRegistry, SceneChangeScriptsSeeTheirProgress) {
    context.frame = 0;
    context.time = 0;
    // The three checks fit progress = time ÷ 29: 0, 29 and 14.5 give 0, 1 and 0.5.
    EXPECT_EQ(Effect::SceneChangeScript::progressAt(context), 0.0f);
    context.time = 29;
    EXPECT_EQ(Effect::SceneChangeScript::progressAt(context), 1.0f);
    context.time = 14.5;
    EXPECT_EQ(Effect::SceneChangeScript::progressAt(context), 0.5f);
    Effect::EffectService registry;
    auto change = registry.createEffect(L"フェード(スクリプト)");
    log.lines.clear();
    // With no before-frame buffer in the context, the scene change logs one warning and draws
    // nothing.
    change->controlVideo(context);
    ASSERT_EQ(log.ofType("WARN").size(), 1u);
    EXPECT_EQ(log.ofType("WARN")[0].text, "no before frame buffer");
}

} // namespace
