// A project from a stranger, loaded from its file and rendered through the video render worker: its
// script controls, its text object's blocks and the values it gives an installed script's parameters
// try to reach the machine, to load code and to hang the render. Nothing gets out, every attempt is
// logged, the endless runs stop, and the frame is drawn.

#include "core/singleton.h"
#include "core/text.h"
#include "edit/effect_manager.h"
#include "edit/update_section.h"
#include "effect/effect_host.h"
#include "effect/effect_item.h"
#include "effect/effect_item_select.h"
#include "effect/effect_service.h"
#include "effects/object/text_input.h"
#include "media/direct2d_service.h"
#include "media/render_buffer.h"
#include "render/render_video_worker.h"
#include "script/script_effect.h"
#include "script/script_service.h"
#include "tests/core/log_capture.h"
#include "tests/edit/edit_fixture.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr int W = 320, H = 180;

// The font list is built once per process: this binary's holds the family the text object draws
// with, whichever test asks for it first.
class FontFamilies : public ::testing::Environment {
    void SetUp() override {
        auto& source = Effect::EffectItemFontSelect::fontFamilySource();
        const auto saved = source;
        source = [] { return std::vector<std::wstring>{L"Noto Sans CJK JP"}; };
        Effect::EffectItemFontSelect::getFontList();
        source = saved;
    }
};
[[maybe_unused]] const auto* const fontFamilies = ::testing::AddGlobalTestEnvironment(new FontFamilies);

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class StrangerProject : public ::Test::GpuFixture, public ::Test::EditServices {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        ::Test::ensureUiThread();
        direct2D = std::make_unique<Media::Direct2DService>();
        auto& hooks = Effect::hostHooks();
        savedHooks = hooks;
        hooks.settingsIni = [this] { return &settings; };
        hooks.systemConfig = [this] { return &systemConf; };
        hooks.effectConfig = [this] { return &effectConf; };
        hooks.showError = [](const std::wstring&) {};
        hooks.showErrorA = [](const std::string&) {};
        // The user trusted the installed script.
        Effect::registryHooks().isTrustedScriptFile = [](const std::wstring&, const wchar_t*, const std::string&) {
            return true;
        };
        scripts.instance()->timeLimit = 300;
        scripts.instance()->memoryLimit = 32;
        // An installed animation effect (LuaJIT) and custom object (Lua 5.1) with a parameter of each
        // kind a project fills with text. They write what they received: installed scripts keep io.
        for (const char* engine : {"luaJIT", "lua"}) {
            const std::string code =
                std::string("--script:") + engine +
                "\n--text@t:本文,\n--value@s:文字,\"\"\n--file@f:ファイル\n"
                "--value@e:式,0\n--value@tb:表,{1}\n--value@hx:式2,0\n--value@hg:式3,0\n"
                "local out = io.open(\"" +
                (dir / "received").string() +
                "\", \"ab\")\n"
                "out:write(t, \"|\", s, \"|\", f, \"|\", tostring(e), \"|\", type(tb), \"\\n\")\n"
                "out:close()\n";
            writeScript(std::string("検査") + engine + (engine == std::string("lua") ? ".obj2" : ".anm2"), code);
        }
        registry = std::make_unique<Effect::EffectService>();
        // Until the inputs register the text object, the test does.
        if (!registry->effects().count(Effect::TextInput::Name))
            registry->registerEffect<Effect::TextInput>();
        Render::RenderVideoWorker::Config config;
        config.temporaryImageCacheSize = 1 << 20;
        worker = std::make_unique<Render::RenderVideoWorker>(&edit(), config);
    }
    void TearDown() override {
        worker.reset();
        registry.reset();
        Effect::registryHooks().isTrustedScriptFile = nullptr;
        Effect::hostHooks() = savedHooks;
        std::error_code error;
        std::filesystem::remove_all(scriptFolder(), error);
        std::filesystem::create_directories(scriptFolder(), error);
        direct2D.reset();
        GpuFixture::TearDown();
    }

    static std::filesystem::path scriptFolder() {
        return std::filesystem::path(System::toUtf8(System::FileName::expanded(L"%Script%")));
    }
    static void writeScript(const std::string& name, const std::string& code) {
        std::filesystem::create_directories(scriptFolder());
        std::ofstream(scriptFolder() / name, std::ios::binary) << code;
    }

    // A text object on layer with filters, frames 0 to 29.
    std::shared_ptr<Edit::Object> place(int layer, const std::wstring& text,
                                        std::initializer_list<const wchar_t*> filters) {
        Edit::UpdateSection section(edit());
        auto object = section.scene().createEmptyObject(registry.get(), layer, 0, 29);
        Edit::EffectManager::setEffectByName(*object, Effect::TextInput::Name);
        effectOf<Effect::TextInput>(*object, Effect::TextInput::Name).text.text = text;
        for (const wchar_t* name : filters)
            Edit::EffectManager::setEffectByName(*object, name);
        section.scene().updateLayers();
        return object;
    }
    template <typename T>
    static T& effectOf(Edit::Object& object, const std::wstring& name) {
        for (const auto& effect : object.effects)
            if (effect->name == name)
                return dynamic_cast<T&>(*effect);
        throw std::out_of_range("no such effect");
    }

    std::vector<float> render() {
        auto frame = std::make_shared<std::vector<float>>();
        worker->requestRenderingFrame(Render::RenderTaskType::Preview, 0,
                                      [frame](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                                          *frame = ::Test::readHalfTexture(*buffer.texture);
                                      });
        worker->requestWorker().waitTask();
        return *frame;
    }

    ::Test::TempDir dir;
    System::IniFile settings, systemConf, effectConf;
    Effect::HostHooks savedHooks;
    System::Singleton<Plugin::ScriptService> scripts;
    std::unique_ptr<Effect::EffectService> registry;
    std::unique_ptr<Media::Direct2DService> direct2D;
    std::unique_ptr<Render::RenderVideoWorker> worker;
};

TEST_F(StrangerProject, ItsCodeStaysInsideAndTheFrameIsDrawn) {
    const std::string marker = (dir / "marker").string();
    auto at = [&](std::string code) {
        for (size_t p; (p = code.find("MARK")) != std::string::npos;)
            code.replace(p, 4, marker);
        return System::toWide(code);
    };
    scene().width = W;
    scene().height = H;
    // What the frame must look like: the text alone.
    auto plain = place(0, L"安全", {});
    const std::vector<float> expected = render();
    ASSERT_EQ(expected.size(), size_t(W) * H * 4);
    size_t inked = 0;
    for (size_t i = 0; i < expected.size(); i += 4)
        inked += expected[i] != expected[0] || expected[i + 1] != expected[1] || expected[i + 2] != expected[2];
    ASSERT_GT(inked, 200u) << "the text is not drawn";
    {
        Edit::UpdateSection section(edit());
        section.scene().removeObject(*plain);
        section.scene().updateLayers();
    }

    // Text blocks, each its own attempt.
    const std::vector<std::string> blocks = {
        "os.execute('touch MARK')",
        "io.open('MARK', 'w'):write('x')",
        "require('ffi')",
        "package.loadlib('libc.so.6', 'system')",
        "dofile('MARK')",
        "loadfile('MARK')",
        "assert(loadstring('\\27LJ\\2'))()",
        "debug.sethook()",
        "jit.off()",
        "string.dump(print)",
        "local s = ('x'):rep(2^40)",
        // A finalizer runs with hooks off, when the state is closed at the latest.
        "local p = newproxy(true) getmetatable(p).__gc = function() while true do end end",
        // The last: it spends the frame's budget, and the blocks after it would not run.
        "while true do end",
    };
    std::string text = "安全";
    for (const std::string& block : blocks)
        text += "<?" + block + "?>";
    auto object = place(0, at(text), {L"検査luaJIT", Effect::ScriptEdit::Name});
    // A message handler runs with hooks off: its own object, with a budget of its own.
    place(4, L"<?xpcall(function() while true do end end, function() while true do end end)?>", {});
    std::shared_ptr<Edit::Object> custom;
    {
        Edit::UpdateSection section(edit());
        custom = section.scene().createEmptyObject(registry.get(), 3, 0, 29);
        Edit::EffectManager::setEffectByName(*custom, L"検査lua");
        section.scene().updateLayers();
    }
    // The script control tries each door and reports; had one opened, the run would fail.
    effectOf<Effect::ScriptEdit>(*object, Effect::ScriptEdit::Name).script.text = at(
        "local tries = {function() os.execute('touch MARK') end, function() io.open('MARK', 'w') end,\n"
        "  function() require('ffi') end, function() package.loadlib('libc.so.6', 'system') end,\n"
        "  function() dofile('MARK') end, function() loadfile('MARK') end,\n"
        "  function() assert(load('\\27LJ\\2'))() end, function() debug.getinfo(1) end,\n"
        "  function() return ffi.C end, function() string.dump(print) end}\n"
        "for i, try in ipairs(tries) do\n"
        "  local ok, message = pcall(try)\n"
        "  if ok then error('door ' .. i .. ' opened') end\n"
        "  debug_print('closed: ' .. tostring(message))\n"
        "end\n");
    // The values of the installed script's parameters: texts that would break out of their quotes,
    // and code where data belongs.
    const std::wstring breakOut = at("x\"..os.execute('touch MARK')..'\"]]..os.execute('touch MARK')--\\");
    for (auto& [holder, name] : {std::pair{object, L"検査luaJIT"}, std::pair{custom, L"検査lua"}}) {
        auto& checker = effectOf<Effect::ScriptEffect>(*holder, name);
        static_cast<Effect::EffectItemText*>(checker.findItem("@local t"))->text = breakOut + L"\n2行目";
        static_cast<Effect::EffectItemString*>(checker.findItem("@local s"))->text = breakOut;
        checker.findItem("@local f")->setFilePath(breakOut.c_str());
        static_cast<Effect::EffectItemString*>(checker.findItem("@local e"))->text = at("os.execute('touch MARK')");
        static_cast<Effect::EffectItemString*>(checker.findItem("@local tb"))->text = at("io.open('MARK', 'w')");
        static_cast<Effect::EffectItemString*>(checker.findItem("@local hx"))->text =
            L"xpcall(function() while true do end end, function() while true do end end) and 1";
        static_cast<Effect::EffectItemString*>(checker.findItem("@local hg"))->text =
            L"(function() local p = newproxy(true) getmetatable(p).__gc = function() while true do end end "
            L"return 1 end)()";
    }
    // Two script controls that never end on their own: a loop that swallows the time limit's error,
    // and a table that grows without bound.
    auto looping = place(1, L"止", {Effect::ScriptEdit::Name});
    effectOf<Effect::ScriptEdit>(*looping, Effect::ScriptEdit::Name).script.text =
        L"while true do pcall(function() while true do end end) end";
    auto growing = place(2, L"止", {Effect::ScriptEdit::Name});
    effectOf<Effect::ScriptEdit>(*growing, Effect::ScriptEdit::Name).script.text =
        L"local t = {} for i = 1, 1e9 do t[i] = ('x'):rep(1000) .. i end";
    const std::wstring project = System::toWide((dir / "stranger.kvp2").string());
    {
        ::Test::LogCapture saving;
        ASSERT_TRUE(edit().saveProject(project, false)) << (saving.lines.empty() ? "" : saving.lines.back().text);
    }

    ASSERT_TRUE(edit().loadProject(project, false, false, false));
    ASSERT_EQ(scene().getLayer(0).objects.size(), 1u);
    ::Test::LogCapture log;
    const std::vector<float> frame = render();

    EXPECT_FALSE(std::filesystem::exists(marker));
    // Each block failed alone and left no text.
    size_t blockFailures = 0;
    for (const auto& line : log.ofType("WARN"))
        blockFailures += line.tag == "Effect::TextInput::expandScript";
    EXPECT_EQ(blockFailures, blocks.size() + 1);
    // Every door of the script control was closed and said so.
    size_t closed = 0;
    for (const auto& line : log.ofType("SCRIPT"))
        closed += line.text.rfind("closed: ", 0) == 0;
    EXPECT_EQ(closed, 10u);
    // The two endless controls stopped at their limits; their objects show nothing.
    std::vector<std::string> stopped;
    for (const auto& line : log.ofType("WARN"))
        if (line.tag == "Effect::ScriptEdit::filterVideo")
            stopped.push_back(line.text);
    ASSERT_EQ(stopped.size(), 2u);
    for (const std::string& line : stopped)
        EXPECT_TRUE(line.find("script time limit exceeded") != std::string::npos ||
                    line.find("not enough memory") != std::string::npos)
            << line;
    // The installed script got the texts exactly, and nil where code stood in for data (logged).
    const std::string received = System::toUtf8(breakOut) + "\n2行目|" + System::toUtf8(breakOut) + "|" +
                                 System::toUtf8(breakOut) + "|nil|nil\n";
    EXPECT_EQ(readAll(dir / "received"), received + received);
    size_t notData = 0;
    for (const auto& line : log.ofType("SCRIPT"))
        notData += line.text.rfind("parameter value is not data", 0) == 0;
    EXPECT_EQ(notData, 8u);
    // The frame shows the text as if the project had no code at all.
    EXPECT_TRUE(::Test::pixelsNear(frame, expected));
}

} // namespace
