// The budgeted pattern matcher of the restricted states against the engine's own library: the same
// table of calls runs in a pooled state (the library's find, match, gmatch and gsub) and in a
// restricted state (ours), and every result must be the same.

#include "tests/script/script_fixture.h"

namespace {

using namespace ScriptTest;

// Runs every case and writes one line per case: the results with their types, or "E" for an error.
const char* const PatternCases = R"LUA(
local function pack(...) return {n = select('#', ...), ...} end
local function ser(r, first)
    local t = {}
    for i = first, r.n do
        local v = r[i]
        t[#t + 1] = type(v) .. ":" .. (type(v) == "table" and "{}" or tostring(v))
    end
    return "(" .. table.concat(t, ",") .. ")"
end
local function try(f, ...)
    local r = pack(pcall(f, ...))
    if not r[1] then return "E" end
    return ser(r, 2)
end
local function all(s, p)
    local out = {}
    for a, b, c in string.gmatch(s, p) do
        out[#out + 1] = ser(pack(a, b, c), 1)
        if #out > 50 then break end
    end
    return table.concat(out, ";")
end
local finds = {
    {"hello world", "o w"}, {"hello world", "l+"}, {"hello", "^h"}, {"hello", "^e"}, {"hello", "o$"},
    {"hello$", "$"}, {"a$b", "a$b"}, {"hello world", "%a+"}, {"x = 123", "%d+"}, {"a b", "%s"},
    {"_id9 x", "[%a_][%w_]*"}, {"  word  ", "[^%s]+"}, {"xxabcx", "[a-c]+"}, {"a]b", "[%]]"}, {"a]b", "[]]"},
    {"a-b", "[a-]"}, {"a-b", "[-a]+"}, {"a-b", "[^-]"}, {"caaab", "a*"}, {"caaab", "a-b"}, {"ab", "a?b"},
    {"xaab", ".-b"}, {"aXb c", "(a*(.)%w(%s*))"}, {"xaay", "()aa()"}, {"(a(b)c)d", "%b()"}, {"xyxxyy", "%bxy"},
    {"THE (quick) fox", "%f[%a]%a+"}, {"hello", "%f[%l]"}, {"hehe", "(h)(e)%1%2"}, {"k=v", "(%w+)=(%w+)"},
    {"abc", "b", -1}, {"abc", "", 10}, {"abc", "", 4}, {"", ""}, {"abc", "c", -10}, {"a.b", ".", 1, true},
    {"a.b", "%.", 2}, {"a\0b", "%z"}, {"a\0b", "[%z]"}, {"a\0b", "b"}, {"日本語", "[\128-\255]+"},
    {"HEX ff 0A", "%x+", 4}, {"P!q?", "%p"}, {"A\tB", "%c"}, {"aBc", "%u"}, {"AbC", "%l"}, {"12ab", "%A+"},
    {"abc", "%"}, {"abc", "[a"}, {"abc", "(()"}, {"abc", "%1"}, {"abc", "(a)%2"}, {"abc", "%b"},
    {"abc", "%f"}, {"abc", "a)"}, {"aaa", ("(a)"):rep(33)}, {"abc", "[%"},
}
for i, c in ipairs(finds) do
    mes(i .. " find " .. try(string.find, c[1], c[2], c[3], c[4]) .. "\n")
    mes(i .. " match " .. try(string.match, c[1], c[2], c[3]) .. "\n")
end
local subs = {
    {"hello world", "o", "0"}, {"hello", "", "-"}, {"abc", "%w", "%0%0"}, {"abc", "%w", "%1"},
    {"abc", "(%w)", "%2"}, {"hello world", "(%w+)", "<%1>"}, {"abc", "b", "%"}, {"abc", "b", "%%"},
    {"abc", "b", "%x"}, {"hello world", "%w+", {hello = "HI"}}, {"hello world", "%w+", string.upper},
    {"hello world", "o", "0", 1}, {"abc", "^a", "x"}, {"aaa", "a*", "-"}, {"abc", "b", function() return false end},
    {"abc", "b", function() return {} end}, {"abc", "b", 5}, {"abc", "()b", "%1"}, {"abc", "b", true},
    {"x = 1, y = 2", "(%w+) = (%w+)", "%2 = %1"}, {"abc", "", "", 2},
}
for i, c in ipairs(subs) do
    mes(i .. " gsub " .. try(string.gsub, c[1], c[2], c[3], c[4]) .. "\n")
end
local iterations = {
    {"one two three", "%a+"}, {"k=v, a=b", "(%w+)=(%w+)"}, {"abc", ""}, {"^a^b", "^a"}, {"aXbXc", "()X"},
    {"THE (quick) fox", "%f[%a]%a+"}, {"a,b,,c", "([^,]*)"},
}
for i, c in ipairs(iterations) do
    mes(i .. " gmatch " .. (pcall(all, c[1], c[2]) and all(c[1], c[2]) or "E") .. "\n")
end
mes("method " .. ("abc"):gsub("b", "B") .. ("a1b2"):match("%d") .. "\n")
)LUA";

// The parameter selects the engine, as in the other script suites.
class LuaPatterns : public ScriptFixture {};

TEST_P(LuaPatterns, OurMatcherGivesTheLibrarysResults) {
    // Run as an installed effect, the cases use the engine's own string library, and this output
    // is the expected one.
    auto library = makeEffect(PatternCases);
    std::wstring expected = runMessage(*library);
    // The same source run as project code goes through the restricted state's budgeted matcher.
    auto control = makeControl(System::toWide(PatternCases));
    auto run = engine().createEffectInstance(*control, &context);
    run->executeEffect(control->runCode());
    // A sample of the table, so a broken comparison cannot pass on two empty outputs.
    ASSERT_NE(expected.find(L"1 find (number:5,number:7)"), std::wstring::npos) << expected;
    ASSERT_NE(expected.find(L"gsub (string:hell0 w0rld,number:2)"), std::wstring::npos);
    // Every case writes one line ending in a newline, so the line counts match only if both states
    // ran every case.
    auto lines = System::split(run->message, L'\n');
    auto wanted = System::split(expected, L'\n');
    ASSERT_EQ(lines.size(), wanted.size());
    // Comparing line by line makes a mismatch show the case's number and the call it made, which
    // begin each line.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], wanted[i]);
}

// Creates one instantiation per engine, like the main Lua suite.
INSTANTIATE_TEST_SUITE_P(Engines, LuaPatterns, ::testing::ValuesIn(Engines), engineName);

} // namespace
