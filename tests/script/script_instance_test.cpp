// The script instance: parameter values reach Lua exactly (texts as literals, project code only as
// data), the object's fields go in and come back, and errors are reported with the code around them.

#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "script/script_movement.h"
#include "tests/script/script_fixture.h"
#include "tests/support/temp_dir.h"

#include <filesystem>

namespace {

using namespace ScriptTest;

class ScriptInstance : public ScriptFixture {
protected:
    // Finds the item the script's preamble declared under key, written "@local name" for @-named
    // parameters and as the bare name for dialog and track entries, and casts it to T; EXPECT_NE
    // reports the key when the lookup or the cast gives null.
    template <typename T>
    T& item(Effect::ScriptEffect& effect, const std::string& key) {
        auto* found = dynamic_cast<T*>(effect.findItem(key));
        EXPECT_NE(found, nullptr) << key;
        return *found;
    }
};

// Each text goes through three parameter kinds at once, so mes must print it unchanged three times
// between the '|' separators, whatever quoting, escapes, line endings or brackets it holds.
TEST_P(ScriptInstance, TextsReachLuaExactlyAsTheyAre) {
    auto effect = makeEffect("--text@t:Text,x;\n--value@s:String,\"x\";\n--file@f:File\n"
                             "mes(t) mes('|') mes(s) mes('|') mes(f)");
    // The NUL entry gets an explicit length of 10 so the characters after the NUL stay part of the
    // string; the last entry is Lua-looking code that must arrive as plain text.
    const std::wstring texts[] = {
        L"plain", L"quote \" and backslash \\ and \\\" together", L"lines\r\nwin\rmac\nunix",
        std::wstring(L"nul\0inside", 10), L"]] [[ ]=] long brackets", L"日本語のテキスト", L"\x01\x1f\x7f controls",
        L"trailing backslash \\", L"\"); os.execute('touch x') --",
    };
    for (const std::wstring& text : texts) {
        SCOPED_TRACE(System::toUtf8(text));
        item<Effect::EffectItemText>(*effect, "@local t").text = text;
        item<Effect::EffectItemString>(*effect, "@local s").text = text;
        item<Effect::EffectItemFile>(*effect, "@local f").path = text;
        EXPECT_EQ(runMessage(*effect), text + L"|" + text + L"|" + text);
    }
}

// A string default in the preamble is a Lua string body, so its escapes are read: \t becomes a
// tab, \65 becomes 'A' and \" a quote.
TEST_P(ScriptInstance, AStringThatIsAWellFormedBodyKeepsItsEscapes) {
    auto effect = makeEffect("--value@s:S,\"a\\tb\\65\\\"\";\nmes(s)");
    EXPECT_EQ(runMessage(*effect), L"a\tbA\"");
    // A text set on the item that is itself a well-formed body has its escapes read as well, so
    // "\n" arrives as a line break, while "\q" below is no valid escape and the text arrives as
    // typed.
    item<Effect::EffectItemString>(*effect, "@local s").text = L"\\n is a line break";
    EXPECT_EQ(runMessage(*effect), L"\n is a line break");
    item<Effect::EffectItemString>(*effect, "@local s").text = L"\\q is no escape";
    EXPECT_EQ(runMessage(*effect), L"\\q is no escape");
}

// Trace: #v is 3, v[3].x is "y", the empty E gives nil, T,t={} gives an empty table of length 0,
// N,n=3*4 gives 12 and s gives "str".
TEST_P(ScriptInstance, ExpressionAndTableValuesArriveAsData) {
    auto effect = makeEffect("--value@v:V,{1,2,{x=\"y\"}};\n--dialog:E,e=;T,t={};N,n=3*4;S,s=\"str\";\n"
                             "mes(#v .. v[3].x .. tostring(e) .. type(t) .. #t .. n .. s)");
    EXPECT_EQ(runMessage(*effect), L"3ynil" L"table0" L"12str");
}

TEST_P(ScriptInstance, ProjectCodeInValuesNeverRunsOutsideTheRestrictedState) {
    ::Test::TempDir dir("korvel-script");
    // The marker's existence after a run is the sign that a payload reached the file system.
    std::string marker = (dir.path() / "marker").string();
    auto effect = makeEffect("--dialog:E,e=1;\n--value@t:T,{1};\nmes(type(e) .. type(t))");
    const std::string payloads[] = {
        "os.execute('touch " + marker + "')",
        "io.open('" + marker + "', 'w')",
        "require('os').execute('touch " + marker + "')",
        "dofile('" + marker + "')",
        "loadstring('\\27Lua')()",
        "function() os.execute('touch " + marker + "') end",
        "debug.getinfo(1)",
        "(function() while true do end end)()",
    };
    for (const std::string& payload : payloads) {
        SCOPED_TRACE(payload);
        // Cleared per payload so the count of two SCRIPT lines holds for each payload alone.
        log.lines.clear();
        item<Effect::EffectItemString>(*effect, "e").text = System::toWide(payload);
        // t gets code that would delete the marker; its nil result shows it was not run as code.
        item<Effect::EffectItemString>(*effect, "@local t").text = System::toWide("os.remove('" + marker + "')");
        EXPECT_EQ(runMessage(*effect), L"nilnil");
        EXPECT_FALSE(std::filesystem::exists(marker));
        EXPECT_EQ(log.ofType("SCRIPT").size(), 2u);
    }
}

TEST_P(ScriptInstance, NumbersChecksAndColoursInThePreamble) {
    auto effect = makeEffect("--track0:T0,0,100,50,0.0000001\n--track@p:P,0,1,0,0.0000001\n"
                             "--check@b:B,true\n--check@n:N,5\n--check0:C,1\n--color@c:C,nil\n--color@r:R,0xff0000\n"
                             "--select@m:Mode=2,A=1,B=2\n"
                             "mes(obj.track0 .. ' ' .. p .. ' ' .. tostring(b) .. ' ' .. n .. ' ' .. tostring(obj.check0)"
                             " .. ' ' .. tostring(c) .. ' ' .. r .. ' ' .. m)");
    // track0's step is 0.0000001, so 0.0000004 is kept and printed as "4e-07" rather than rounded
    // away.
    item<Effect::EffectItemNumber>(*effect, "track0").setValue(0.0000004, 0);
    item<Effect::EffectItemNumber>(*effect, "@local p").setValue(0.0000004, 0);
    std::wstring message = runMessage(*effect);
    EXPECT_EQ(message.substr(0, 5), L"4e-07") << System::toUtf8(message);
    // The seven tokens after track0 are p, b, n, check0, c, r and m in order: a check default of 5
    // arrives as 1, a nil colour stays nil, 0xff0000 arrives as 16711680 and the select gives 2.
    EXPECT_NE(message.find(L" 0 true 1 true nil 16711680 2"), std::wstring::npos) << System::toUtf8(message);
}

TEST_P(ScriptInstance, ObjectFieldsGoInAndComeBack) {
    scene.rate = 30;
    scene.scale = 1;
    scene.width = 640;
    scene.height = 360;
    context.sx() = 1;
    context.sy() = 0.5f;
    context.sz() = 1;
    context.ox() = 3;
    auto effect = makeEffect("mes(obj.frame..','..obj.totalframe..','..obj.layer..','..obj.index..','..obj.num..','"
                             "..obj.screen_w..','..obj.time..','..obj.framerate..','..obj.sy)"
                             " obj.ox = obj.ox + 1 obj.rz = 45 obj.alpha = 0.5 obj.sx = 2 obj.aspect = 0.5");
    // Non-legacy mode: obj.sx and obj.aspect exist here, while the legacy test below sees obj.sx
    // as nil.
    effect->resource->legacy = 0;
    // Trace: the object spans frames 5..104, so context frame 10 gives obj.frame 5 and totalframe
    // 100; obj.layer is 3 for the stored layer 2; obj.time is 5/30 at rate 30.
    EXPECT_EQ(runMessage(*effect), L"5,100,3,0,1,640,0.16666666666667,30,0.5");
    // Written back from the script: 3 + 1.
    EXPECT_FLOAT_EQ(context.ox(), 4);
    EXPECT_FLOAT_EQ(context.rz(), 45);
    EXPECT_FLOAT_EQ(context.alpha(), 0.5f);
    EXPECT_FLOAT_EQ(context.sx(), 1); // 2, then halved by the aspect
    EXPECT_FLOAT_EQ(context.sy(), 0.5f);
}

TEST_P(ScriptInstance, LegacyScriptsSeeZoomAndAspect) {
    // Legacy handling is only tested on the plain Lua engine.
    if (std::string(GetParam()) != "lua")
        GTEST_SKIP() << "legacy scripts run on Lua 5.1";
    context.sx() = 1;
    context.sy() = 0.5f;
    context.sz() = 1;
    auto effect = makeEffect("mes(obj.zoom .. ' ' .. obj.aspect .. ' ' .. tostring(obj.sx)) obj.zoom = 2");
    // The effect must be marked legacy for this code, or obj.zoom and obj.aspect would not be
    // present.
    ASSERT_TRUE(effect->resource->legacy);
    // From sx 1 and sy 0.5, zoom reads 1 and aspect -0.5; sx is hidden in legacy mode.
    EXPECT_EQ(runMessage(*effect), L"1 -0.5 nil");
    // Writing zoom 2 doubles all three scales and keeps the sy:sx ratio of 0.5.
    EXPECT_FLOAT_EQ(context.sx(), 2);
    EXPECT_FLOAT_EQ(context.sy(), 1);
    EXPECT_FLOAT_EQ(context.sz(), 2);
}

TEST_P(ScriptInstance, ErrorsAreLoggedWithTheLinesAroundThem) {
    struct Case {
        const char* code;
        const char* logged;
    };
    const Case cases[] = {
        {"local a = 1\nlocal b = 2\nlocal c = 3\nlocal d = 4\nerror('five')\nlocal f = 6\nlocal g = 7",
         "five\r\n> local d = 4\r\n> error('five')\r\n> local f = 6"},
        {"error('one')\nlocal b\nlocal c\nlocal d", "one\r\n> error('one')\r\n> local b\r\n> local c"},
        {"x = = 1", "near '='"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        log.lines.clear();
        auto effect = makeEffect(c.code);
        EXPECT_THROW(runMessage(*effect), System::Exception);
        auto lines = log.ofType("SCRIPT");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].tag, System::toUtf8(L"テスト"));
        EXPECT_NE(lines[0].text.find(c.logged), std::string::npos) << "[" << lines[0].text << "]";
    }
}

// formatLuaError drops the [string "..."]:N: prefix and adds three code lines around line N;
// without a chunk name or line number the message is unchanged, a "]" inside the name still
// parses, CRLF, CR and LF all split lines, and a line past the end gives the message alone.
TEST(LuaErrorReport, FormsOfTheMessage) {
    EXPECT_EQ(Plugin::formatLuaError("[string \"a\"]:2: bad\nmore", "l1\nl2\nl3\nl4"),
              "bad\nmore\r\n> l1\r\n> l2\r\n> l3");
    EXPECT_EQ(Plugin::formatLuaError("no chunk name", "x"), "no chunk name");
    EXPECT_EQ(Plugin::formatLuaError("[string \"a\"]: no line", "x"), "[string \"a\"]: no line");
    EXPECT_EQ(Plugin::formatLuaError("[string \"[x]\"]:3: nested", "1\r\n2\r3\n4"), "nested\r\n> 2\r\n> 3\r\n> 4");
    EXPECT_EQ(Plugin::formatLuaError("[string \"a\"]:9: past the end", "1\n2"), "past the end");
}

// getValue gives the script's number, or 0 when the script fails or returns a non-number; rand(5,
// 5) is 5 for any seed.
TEST_P(ScriptInstance, MovementScriptsGiveTheirValueOrZero) {
    std::vector<Effect::EffectItem*> items;
    Effect::EffectItemNumber item(items, L"X", 0, -1000, 1000, 1);
    struct Case {
        const char* code;
        double value;
    };
    for (const Case& c : {Case{"return 40 + 2", 42}, Case{"error('no')", 0}, Case{"return 'x'", 0},
                          Case{"return rand(5, 5)", 5}}) {
        SCOPED_TRACE(c.code);
        Effect::ScriptMovement movement(L"動き");
        movement.setScript({L"動き", c.code}, folder);
        movement.makeScriptParams(nullptr, GetParam());
        Render::SectionPosition position;
        EXPECT_EQ(movement.getValue(item, position, context), c.value);
    }
}

TEST_P(ScriptInstance, AFailingScriptGivesNoPictureAndOneLinePerFrame) {
    auto effect = makeEffect<Effect::ScriptInput>("error('broken')");
    log.lines.clear();
    // The same context is rendered three times, each run failing on its own.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(effect->inputVideo(context), nullptr);
    // One WARN line per failed call, not one per effect.
    EXPECT_EQ(log.ofType("WARN").size(), 3u);
    EXPECT_NE(log.ofType("WARN")[0].text.find("script exception: "), std::string::npos);
}

// Each test runs once per engine, named LuaJIT and Lua51.
INSTANTIATE_TEST_SUITE_P(Engines, ScriptInstance, ::testing::ValuesIn(Engines), engineName);

} // namespace
