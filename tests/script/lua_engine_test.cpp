// The Lua host: both engines load, evaluate expressions, keep pooled globals, nest four deep, and the
// restricted and immediate states offer what they should; runaway code stops within its budget or
// memory cap in every kind of state, and the next run goes on.

#include "core/text.h"
#include "effect/effect_item_number.h"
#include "script/script_instance.h"
#include "script/script_movement.h"
#include "tests/script/script_fixture.h"

#include <chrono>

namespace {

using namespace ScriptTest;

// Each test runs once per entry of Engines, named by engineName; engine(), service(), context,
// makeEffect, makeControl and runMessage come from ScriptFixture.
class LuaEngine : public ScriptFixture {};

TEST_P(LuaEngine, EvaluatesExpressionsInTheBareImmediateState) {
    // The usual precedence applies: 2*3 gives 6, plus 1 gives 7, and the result comes back as an
    // integer.
    EXPECT_EQ(engine().executeScript("return 1+2*3"), 7);
    // A result that is not a number reads as 0 instead of failing.
    EXPECT_EQ(engine().executeScript("return 'x'"), 0);
    // No library is open there: the number field falls back to reading a plain number.
    EXPECT_THROW(engine().executeScript("return math.sin(1)"), std::exception);
    EXPECT_THROW(engine().executeScript("return string.len('x')"), std::exception);
    // An unfinished expression is a syntax error, and it reaches the caller as a C++ exception.
    EXPECT_THROW(engine().executeScript("return 1+"), std::exception);
    // Raw bytes of this length are refused as a chunk just like bad text.
    EXPECT_THROW(engine().executeScript(std::string("\x1bLua\x51", 5)), std::exception);
}

TEST_P(LuaEngine, ExpressionsOfNumberFieldsRunOnTheDefaultEngine) {
    // executeCalc takes the expression without a leading return, so the same 1+2*3 gives 7.
    EXPECT_EQ(service().executeCalc("1+2*3"), 7);
    // 2^10 yields 1024 and compares exactly with an integer.
    EXPECT_EQ(service().executeCalc("(2^10)"), 1024);
    // The number fields of the default engine have no math library either.
    EXPECT_THROW(service().executeCalc("math.sin(1)"), std::exception);
}

TEST_P(LuaEngine, RunsAnEffectScriptWithItsLibraries) {
    // Every mes appends to one message: 'a', then the fixture object's layer (3), then the types
    // of io and os.time, which shows that an installed effect state opens io and os.
    auto effect = makeEffect("mes('a') mes(obj.layer) mes(type(io)) mes(type(os.time))");
    EXPECT_EQ(runMessage(*effect), L"a3tablefunction");
}

TEST_P(LuaEngine, PooledGlobalsStayForTheNextRunAtTheSameDepth) {
    // counter is a global, not a local, so it is left in the pooled state after the run.
    auto effect = makeEffect("counter = (counter or 0) + 1 mes(counter)");
    EXPECT_EQ(runMessage(*effect), L"1");
    // The second run at the same depth gets the state the first run left, so counter goes from 1
    // to 2.
    EXPECT_EQ(runMessage(*effect), L"2");
}

TEST_P(LuaEngine, FourInstancesNestAndTheFifthFails) {
    auto effect = makeEffect("mes(obj.layer)");
    auto control = makeControl(L"mes('restricted')");
    // Each live instance holds one depth level until it is destroyed, so the vector keeps them
    // alive while the depth grows.
    std::vector<std::unique_ptr<Plugin::ScriptPluginInstance>> runs;
    // Three pooled instances take the first three levels, and the restricted one takes the fourth.
    for (int depth = 0; depth < 3; ++depth)
        runs.push_back(engine().createEffectInstance(*effect, &context));
    // A restricted instance counts toward the limit like a pooled one.
    runs.push_back(engine().createEffectInstance(*control, &context));
    // The fifth pooled instance must throw, and its text must name the recursion limit.
    try {
        engine().createEffectInstance(*effect, &context);
        ADD_FAILURE() << "a fifth instance was made";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("lua recursive call limit exceeded."), std::string::npos);
    }
    // A restricted instance made at the fifth level is refused as well.
    EXPECT_THROW(engine().createEffectInstance(*control, &context), std::exception);
    // The outer four go on, each once the ones inside it have ended.
    runs.back()->executeEffect(control->runCode());
    EXPECT_EQ(runs.back()->message, L"restricted");
    runs.pop_back();
    // pop_back destroys each instance once it has run, which frees its level before the next outer
    // pooled one runs; every pooled one prints layer 3.
    while (!runs.empty()) {
        runs.back()->executeEffect(effect->runCode());
        EXPECT_EQ(runs.back()->message, L"3");
        runs.pop_back();
    }
}

TEST_P(LuaEngine, AnEngineWithoutItsLibraryFailsAtItsFirstRunOnly) {
    // The library file named here does not exist, yet construction does not throw; only running a
    // script fails.
    Plugin::LuaBase missing(service(), L"none", "none", L"libkorvel-no-such-lua.so.0");
    EXPECT_THROW(missing.executeScript("return 1"), std::exception);
    // A second run fails again in the same way, instead of reusing a half-loaded library.
    EXPECT_THROW(missing.executeScript("return 1"), std::exception);
}

TEST_P(LuaEngine, TheRestrictedStateHasOnlyTheSafeLibraries) {
    // The loop prints the type of each global. string.dump must be gone and a raw-byte chunk gives
    // nil, but a text chunk still loads and runs. string.find from index 4 finds the second c, at
    // 6.
    auto control = makeControl(LR"(
        for _, name in ipairs({"string", "table", "math", "pairs", "pcall", "coroutine", "require", "io", "os",
                               "debug", "package", "jit", "ffi", "dofile", "loadfile", "module"}) do
            mes(name .. "=" .. type(_G[name]) .. " ")
        end
        mes("dump=" .. type(string.dump) .. " ")
        local f, message = loadstring("\27LuaQ")
        mes("bytecode=" .. tostring(f) .. " ")
        mes("text=" .. loadstring("return 5")() .. " ")
        mes("find=" .. string.find("abcabc", "c", 4))
    )");
    auto run = engine().createEffectInstance(*control, &context);
    run->executeEffect(control->runCode());
    // The safe libraries and base functions are present. Loading, file, system, debug and FFI
    // entries are nil.
    EXPECT_EQ(run->message, L"string=table table=table math=table pairs=function pcall=function coroutine=table "
                            L"require=nil io=nil os=nil debug=nil package=nil jit=nil ffi=nil dofile=nil "
                            L"loadfile=nil module=nil dump=nil bytecode=nil text=5 find=6");
}

// ---- runaway code ----

struct Runaway {
    // Used in SCOPED_TRACE, so a failure names its case.
    const char* name;
    const char* code;
    const char* stop; // text of the error that ends it; "|" separates the ones that may
};

// Each entry tries to use up time, memory, string size or the pattern matcher. In the empty
// string.rep case the repetition itself is cheap, so only the loop after it can reach the time
// limit. The finalizer case counts as stopped when newproxy is refused.
const Runaway runaways[] = {
    {"endless loop", "while true do end", "script time limit exceeded"},
    {"loop around pcall", "while true do pcall(function() while true do end end) end",
     "script time limit exceeded"},
    {"loop in a coroutine",
     "local co = coroutine.wrap(function() while true do pcall(function() while true do end end) end end) "
     "co()",
     "script time limit exceeded"},
    {"string.rep", "local s = string.rep('x', 1e12)", "too large"},
    {"empty string.rep", "local s = string.rep('', 1e15) while true do end", "script time limit exceeded"},
    {"table growth", "local t = {} for i = 1, 1e12 do t[i] = i end",
     "not enough memory|script time limit exceeded"},
    {"pattern", "string.find(('a'):rep(40), ('a*'):rep(20) .. 'b')",
     "script time limit exceeded|pattern too complex"},
    {"gsub pattern", "string.gsub(('a'):rep(40), ('a-'):rep(20) .. 'b', 'x')",
     "script time limit exceeded|pattern too complex"},
    // The engines call a message handler and a finalizer with hooks off, where no budget reaches.
    {"message handler that loops",
     "xpcall(function() while true do end end, function() while true do end end)",
     "script time limit exceeded"},
    {"finalizer that loops",
     "local p = newproxy(true) getmetatable(p).__gc = function() while true do end end p = nil "
     "collectgarbage()",
     "newproxy"},
};

TEST_P(LuaEngine, RunawayProjectCodeStopsAndTheNextObjectRenders) {
    // A small memory cap, so the cases that grow a table or a string reach it soon.
    service().memoryLimit = 64;
    auto control = makeControl(L"");
    // The same engine runs every case and the check run after it, so a case that broke the state
    // would fail that check.
    auto& restricted = engine();
    for (const Runaway& runaway : runaways) {
        SCOPED_TRACE(runaway.name);
        control->script.text = System::toWide(runaway.code);
        // The clock starts before the instance is created, so the time limit covers creation as
        // well as the run.
        auto start = std::chrono::steady_clock::now();
        try {
            // Creation is inside the try, so a refusal while the instance is made also counts as a
            // stop.
            auto run = restricted.createEffectInstance(*control, &context);
            run->executeEffect(control->runCode());
            ADD_FAILURE() << "the run ended by itself";
        } catch (const std::exception& e) {
            // The run counts as stopped if any of the texts separated by '|' appears in what();
            // for example "not enough memory|script time limit exceeded" splits into two texts,
            // and either one is enough.
            bool expected = false;
            for (const auto& stop : System::split(std::string(runaway.stop), '|'))
                expected |= std::string(e.what()).find(stop) != std::string::npos;
            EXPECT_TRUE(expected) << e.what();
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Twenty seconds bounds the whole case, whatever stopped it.
        EXPECT_LT(seconds, 20.0);
        control->script.text = L"mes('next')";
        // A plain script right after the runaway must print normally in the same state.
        auto next = restricted.createEffectInstance(*control, &context);
        next->executeEffect(control->runCode());
        EXPECT_EQ(next->message, L"next");
    }
}

TEST_P(LuaEngine, EndlessLoopsStopInTheImmediateAndPooledStates) {
    service().jit = 0;
    try {
        // The endless loop sits before the return, so the expression can only end through the time
        // limit.
        engine().executeScript("while true do end return 1");
        ADD_FAILURE() << "the expression ended by itself";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("script time limit exceeded"), std::string::npos) << e.what();
    }
    // The immediate state evaluates again after the stop.
    EXPECT_EQ(engine().executeScript("return 3"), 3);
    // Three pooled runs: a bare loop, a loop that does work on each pass, and a loop around pcall,
    // which must not swallow the time-limit error.
    for (const char* code : {"while true do end", "local x = 0 while true do x = x + 1 end",
                             "while true do pcall(function() while true do end end) end"}) {
        SCOPED_TRACE(code);
        auto effect = makeEffect(code);
        EXPECT_THROW(runMessage(*effect), std::exception);
    }
    auto next = makeEffect("mes('next')");
    // The pooled state runs again after the three stops.
    EXPECT_EQ(runMessage(*next), L"next");
}

TEST_P(LuaEngine, XpcallOfProjectCodeHandsTheErrorToItsHandler) {
    // The handler rewrites the error. On success every result comes back and the handler is not
    // called. A handler that errors returns its own error text, 'again'.
    auto control = makeControl(LR"(
        local ok, message = xpcall(function() error('boom', 0) end, function(e) return 'handled ' .. e end)
        mes(tostring(ok) .. ' ' .. message .. ';')
        local fine, a, b = xpcall(function() return 1, 2 end, error)
        mes(tostring(fine) .. a .. b .. ';')
        local failed, own = xpcall(function() error('x') end, function() error('again', 0) end)
        mes(tostring(failed) .. ' ' .. tostring(own))
    )");
    auto run = engine().createEffectInstance(*control, &context);
    run->executeEffect(control->runCode());
    EXPECT_EQ(run->message, L"false handled boom;true12;false again");
}

TEST_P(LuaEngine, MesTakesAtMostItsLimitInARun) {
    // The text mes keeps lives outside the memory cap.
    struct Case {
        const char* code;
        size_t kept; // 0: the run fails
    };
    // The limit is 2^20 = 1048576 bytes. Exactly 2^20 bytes are kept, and 2^20-1 bytes plus 'y'
    // also make 2^20. With 'yz' the text is one byte over, and so it fails. 2^20 bytes followed by
    // 'y' fails too, and 2^24 bytes fails at once.
    const Case cases[] = {
        {"mes(('x'):rep(2^20))", size_t(1) << 20},
        {"mes(('x'):rep(2^20 - 1)) obj.mes('y')", size_t(1) << 20},
        {"mes(('x'):rep(2^20 - 1)) obj.mes('yz')", 0},
        {"mes(('x'):rep(2^20)) mes('y')", 0},
        {"mes(('x'):rep(2^24))", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each case runs as an installed effect and as project code, so both kinds of state must
        // keep the same limit.
        for (auto effect : std::initializer_list<std::shared_ptr<Effect::ScriptEffect>>{
                 makeEffect(c.code), makeControl(System::toWide(c.code))}) {
            auto run = engine().createEffectInstance(*effect, &context);
            try {
                run->executeEffect(effect->runCode());
                // A run that succeeds must keep exactly c.kept bytes, and each of those cases
                // expects a nonzero count.
                EXPECT_EQ(run->message.size(), c.kept);
            } catch (const std::exception& e) {
                // A failure is only allowed where kept is 0, and its text must name the limit in
                // bytes.
                EXPECT_EQ(c.kept, 0u);
                EXPECT_NE(std::string(e.what()).find("mes output limit exceeded (1048576 bytes per run)"),
                          std::string::npos)
                    << e.what();
            }
        }
    }
    // The limit is per run.
    auto twice = makeEffect("mes(('x'):rep(2^20))");
    // The run that follows keeps the full limit again, so the count starts fresh for each run.
    EXPECT_EQ(runMessage(*twice).size(), size_t(1) << 20);
    EXPECT_EQ(runMessage(*twice).size(), size_t(1) << 20);
}

TEST_P(LuaEngine, OnlyTheMemoryCapStopsARestrictedStateThatGrows) {
    // 50 MB in 50000 steps: far past the cap, far below the machine and the time limit, so a run
    // that the cap does not stop ends by itself.
    service().memoryLimit = 16;
    // A large time limit, so the time budget cannot stop the run before the memory cap does.
    service().timeLimit = 120000;
    // Appending i makes every string distinct, so equal strings cannot be shared and each one
    // takes its own memory.
    auto control =
        makeControl(L"local t = {} for i = 1, 50000 do t[i] = ('x'):rep(1000) .. i end mes('grew')");
    try {
        auto run = engine().createEffectInstance(*control, &context);
        run->executeEffect(control->runCode());
        ADD_FAILURE() << "the run ended by itself: " << System::toUtf8(run->message);
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("not enough memory"), std::string::npos) << e.what();
    }
    control->script.text = L"mes('next')";
    // The control runs again after the memory stop.
    EXPECT_EQ(runMessage(*control), L"next");
}

TEST_P(LuaEngine, ParameterValuesRunNoCodeWithHooksOff) {
    // An installed script's expression values are the project's code, run in the value state.
    struct Case {
        const char* value;
        const char* refusal;
    };
    // One case loops in an xpcall handler and the other loops in a finalizer. refusal is the text
    // the logged line must contain.
    const Case cases[] = {
        // Not a tail call, so an instruction of the value's own follows the handler.
        {"xpcall(function() while true do end end, function() while true do end end) and 1",
         "script time limit exceeded"},
        {"(function() local p = newproxy(true) getmetatable(p).__gc = function() while true do end end "
         "return 1 end)()",
         "newproxy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ::Test::LogCapture values;
        Plugin::LuaData out;
        // A refused value leaves out as Nil and writes its reason to the log instead of throwing.
        engine().evaluateData(c.value, false, L"値", out);
        EXPECT_EQ(out.kind, Plugin::LuaData::Kind::Nil);
        const auto lines = values.ofType("SCRIPT");
        // Exactly one SCRIPT line per value, so the refusal is reported once.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].text.find(c.refusal), std::string::npos) << lines[0].text;
        // The value state collects (which runs finalizers) and goes on.
        engine().evaluateData("collectgarbage('collect') and 5", false, L"値", out);
        // collectgarbage returns a value that is true in Lua, so the and gives 5. This shows that
        // the collection ended and the state still evaluates.
        EXPECT_EQ(out.kind, Plugin::LuaData::Kind::Number);
        EXPECT_EQ(out.number, 5);
    }
}

// ---- binary chunks ----

// A complete chunk of this engine (a function returning 42), dumped by a state with every library.
std::string dumpedChunk(Plugin::LuaBase& engine) {
    engine.executeScript("return 1"); // loads the library
    // module() gives the functions of the library that the previous line loaded.
    Plugin::LuaModule& lua = engine.module();
    // A fresh state of its own, apart from the engine's states, with every library open so that
    // string.dump exists.
    lua_State* L = lua.luaL_newstate();
    lua.luaL_openlibs(L);
    std::string bytes;
    // The result is read only if both the load and the call succeed; otherwise bytes stays empty.
    if (lua.luaL_loadstring(L, "return string.dump(function() return 42 end)") == Plugin::Lua::Ok &&
        lua.lua_pcall(L, 0, 1, 0) == Plugin::Lua::Ok) {
        size_t size = 0;
        // Reading with the size keeps embedded zero bytes, which assign by size also keeps.
        const char* text = lua.lua_tolstring(L, -1, &size);
        bytes.assign(text, size);
        // The stack is emptied before the chunk is loaded again.
        lua.lua_settop(L, 0);
        // It is whole: the same state loads and runs it.
        if (lua.luaL_loadbuffer(L, bytes.data(), bytes.size(), "=dumped") != Plugin::Lua::Ok ||
            lua.lua_pcall(L, 0, 1, 0) != Plugin::Lua::Ok || lua.lua_tonumber(L, -1) != 42)
            bytes.clear();
    }
    // The state is closed on every path; empty bytes mean the dump failed.
    lua.lua_close(L);
    return bytes;
}

// The bytes as a Lua string literal of decimal escapes.
std::string byteLiteral(const std::string& bytes) {
    // Decimal escapes keep every byte, including zero and high bytes, inside a plain line of
    // source; byte 27, for example, becomes \27.
    std::string literal = "\"";
    for (unsigned char c : bytes)
        literal += "\\" + std::to_string(c);
    return literal + "\"";
}

TEST_P(LuaEngine, CompleteBytecodeIsRefusedWhereProjectCodeLoads) {
    // dumpedChunk returns an empty string on failure, and the size check below catches that.
    const std::string bytes = dumpedChunk(engine());
    ASSERT_GT(bytes.size(), 8u);
    // This confirms the bytes are a binary chunk rather than text before refusal is tested.
    ASSERT_EQ(bytes[0], '\x1b');
    const std::string literal = byteLiteral(bytes);
    // An installed script loads it.
    auto installed = makeEffect("mes(loadstring(" + literal + ")())");
    EXPECT_EQ(runMessage(*installed), L"42");
    // Project code does not, whole or from a reader's pieces.
    auto control = makeControl(System::toWide("local b = " + literal + R"(
        local f, message = loadstring(b)
        mes(tostring(f) .. '|' .. tostring(message) .. ';')
        local i = 0
        f, message = load(function() i = i + 1 if i == 1 then return b:sub(1, 5) elseif i == 2 then return b:sub(6) end end)
        mes(tostring(f) .. '|' .. tostring(message))
    )"));
    auto run = engine().createEffectInstance(*control, &context);
    run->executeEffect(control->runCode());
    EXPECT_EQ(run->message, L"nil|binary chunks are not allowed;nil|binary chunks are not allowed");
    // Nor does a number field.
    try {
        // Raw bytes given to a number field are refused with the same text.
        engine().executeScript(bytes);
        ADD_FAILURE() << "the number field ran bytecode";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("binary chunks are not allowed"), std::string::npos) << e.what();
    }
}

// ---- C++ exceptions at the boundary ----

TEST_P(LuaEngine, AnExceptionOfALibraryFunctionFailsTheRunWithItsOwnText) {
    Effect::ScriptMovement movement(L"動き");
    movement.setScript({L"動き", "return obj.data('x')"}, folder);
    // GetParam() is the engine of this instantiation.
    movement.makeScriptParams(nullptr, GetParam());
    std::vector<Effect::EffectItem*> items;
    Effect::EffectItemNumber item(items, L"X", 0, -100, 100, 1);
    Render::SectionPosition position;
    auto run = engine().createMovementInstance(movement, item, position, context);
    try {
        // obj.data throws a System::Exception in a movement, and that exception must reach this
        // caller with its own text.
        run->executeMovement("return obj.data('x')");
        ADD_FAILURE() << "the movement ran";
    } catch (const System::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("not effect script."), std::string::npos);
    }
    // Caught inside the script, it is gone.
    EXPECT_EQ(run->executeMovement("local ok = pcall(obj.data, 'x') return ok and 1 or 5"), 5);
}

TEST_P(LuaEngine, ArgumentErrorsNameTheFunctionWhereverItIsCalledFrom) {
    // Called from C (pcall) the engine cannot see a name at the call site; every function of the
    // library gets a table for each argument, which each check refuses.
    const char* code = R"(
        local names = {}
        for name, f in pairs(obj) do if type(f) == 'function' then names[#names + 1] = 'obj.' .. name end end
        for name in ('OR AND XOR SHIFT RGB HSV mes rand rand1 rotation debug_print setfont'):gmatch('%S+') do
            names[#names + 1] = name
        end
        local named = 0
        for _, name in ipairs(names) do
            local ok, message = pcall(loadstring('return ' .. name)(), {}, {}, {}, {}, {}, {}, {}, {}, {}, {})
            local own = name:gsub('^obj%.', '')
            if message:find('bad argument', 1, true) then
                if message:find("to '" .. own .. "'", 1, true) then named = named + 1 else mes(message .. ';') end
            end
        end
        mes(named > 30 and 'named' or 'named only ' .. named)
    )";
    // An installed effect and project code must both name their functions in more than 30 cases.
    // Any bad-argument message without the name is printed, so it breaks the expected 'named'.
    auto installed = makeEffect(code);
    EXPECT_EQ(runMessage(*installed), L"named");
    auto control = makeControl(System::toWide(code));
    EXPECT_EQ(runMessage(*control), L"named");
    // A tail call leaves no call site either.
    for (auto effect : std::initializer_list<std::shared_ptr<Effect::ScriptEffect>>{
             makeEffect("return obj.getpixel({})"), makeControl(L"return obj.getpixel({})")}) {
        // return obj.getpixel({}) is a tail call, and the message must still name getpixel and
        // argument #1.
        try {
            runMessage(*effect);
            ADD_FAILURE() << "the call went through";
        } catch (const std::exception& e) {
            EXPECT_NE(
                std::string(e.what()).find("bad argument #1 to 'getpixel' (number expected, got table)"),
                std::string::npos)
                << e.what();
        }
    }
}

// Creates one instantiation per entry of Engines.
INSTANTIATE_TEST_SUITE_P(Engines, LuaEngine, ::testing::ValuesIn(Engines), engineName);

} // namespace
