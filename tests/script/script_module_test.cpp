// Script modules: the sample module built from the public headers, called from scripts through
// obj.module; the registration of module files through the trust list and of plug-in tables.

#include "core/file_name.h"
#include "effect/effect_host.h"
#include "plugin/module_service.h"
#include "script/script_module_service.h"
#include "tests/script/script_fixture.h"

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using namespace ScriptTest;
namespace fs = std::filesystem;

// Gives the results of a call as one text: tostring of each, joined by commas.
const char* const AllHelper =
    "local function all(...) local r = {} for i = 1, select('#', ...) do r[i] = tostring((select(i, ...))) end "
    "return table.concat(r, ',') end\n"
    "local found, m = pcall(obj.module, 'sample')\n";

class ScriptModules : public ScriptFixture {
protected:
    // Replaces the trust dialog and the error hooks before any service exists, so every question
    // and every error box of the test is recorded.
    void SetUp() override {
        savedDialog = Plugin::ModuleService::dialog();
        // Records each key asked and trusts every key except those in refused.
        Plugin::ModuleService::dialog() = [this](const Plugin::ModuleService::Question& question) {
            asked.push_back(question.key);
            return refused.count(question.key) == 0;
        };
        auto& hooks = Effect::hostHooks();
        savedShowError = hooks.showError;
        savedShowErrorA = hooks.showErrorA;
        hooks.showError = [this](const std::wstring& text) { boxes.push_back(text); };
        hooks.showErrorA = [this](const std::string& text) { boxes.push_back(System::toWide(text)); };
        fs::create_directories(scripts());
    }
    // The services are destroyed first, while the test's dialog and hooks are still set, and only
    // then is the saved state put back.
    void TearDown() override {
        modules.reset();
        trust.reset();
        Plugin::ModuleService::dialog() = savedDialog;
        Effect::hostHooks().showError = savedShowError;
        Effect::hostHooks().showErrorA = savedShowErrorA;
        std::error_code error;
        // Empties the script folder and removes module.ini under %AppData%, so files and answers
        // from one test are gone before the next.
        for (const auto& entry : fs::directory_iterator(scripts(), error))
            fs::remove_all(entry.path(), error);
        fs::remove(fs::path(System::toUtf8(System::FileName::expanded(L"%AppData%/module.ini"))), error);
    }

    static fs::path scripts() { return fs::path(System::toUtf8(System::FileName::expanded(L"%Script%"))); }
    // Copies the built sample module to a path relative to the script folder, creating subfolders
    // as needed.
    static void install(const fs::path& relative) {
        fs::create_directories((scripts() / relative).parent_path());
        fs::copy_file(KORVEL_SAMPLE_SCRIPT_MODULE, scripts() / relative, fs::copy_options::overwrite_existing);
    }
    // The module service is made after the trust service, and only once the test has installed its
    // files.
    void start() {
        trust = std::make_unique<System::Singleton<Plugin::ModuleService>>();
        modules = std::make_unique<System::Singleton<Plugin::ScriptModuleService>>();
    }
    // The helper is prepended, so code can use all() and m, the sample module or the pcall error.
    std::wstring run(const std::string& code) {
        auto effect = makeEffect(std::string(AllHelper) + code);
        return runMessage(*effect);
    }

    std::set<std::wstring> refused;
    std::vector<std::wstring> asked;
    std::vector<std::wstring> boxes;
    Plugin::ModuleService::TrustDialog savedDialog;
    System::Hook<void(const std::wstring&)> savedShowError{"saved"};
    System::Hook<void(const std::string&)> savedShowErrorA{"saved"};
    std::unique_ptr<System::Singleton<Plugin::ModuleService>> trust;
    std::unique_ptr<System::Singleton<Plugin::ScriptModuleService>> modules;
};

TEST_P(ScriptModules, CallsFollowTheCallbackProtocol) {
    install("sample.mod2");
    start();
    const struct {
        const char* code;
        const wchar_t* expected;
    } cases[] = {
        {"local k = {} for n in pairs(m) do k[#k + 1] = n end table.sort(k) mes(table.concat(k, ','))", L"a,b"},
        {"local i, t = m.a('pair', 42, 1.5, 2.5, 3.5) mes(type(i) .. i .. ':' .. type(t) .. #t .. ':' .. "
         "t[1] .. ',' .. t[2] .. ',' .. t[3])",
         L"number42:table3:1.5,2.5,3.5"},
        // get_param_int at the argument count and below 0 give 0; a string there is null.
        {"mes(all(m.a('count', 5)))", L"2,0,0,true"},
        {"local ok, e = pcall(m.a, 'fail', 'bad input') mes(tostring(ok) .. ':' .. e)", L"false:bad input"},
        {"mes(all(m.a('field', {k = 12.5}, 'k')))", L"12,12.5,12.5,true"},
        {"mes(all(m.a('field', {k = '7'}, 'k')))", L"7,7,7,true"},
        {"mes(all(m.a('field', {}, 'k')))", L"0,0,(null),false"},
        // A table getter on an argument that is not a table.
        {"mes(all(m.a('field', 5, 'k')))", L"0,0,(null),false"},
        {"mes(all(m.a('field', nil, 'k')))", L"0,0,(null),false"},
        {"mes(all(m.a('array', {3, 4.25, 'x'})))", L"3,3,4.25,x,0,0"},
        {"mes(all(m.a('array', 'text')))", L"0,0,0,(null),0,0"},
        // A field read that fails in the engine: the module runs to its end, then the call fails.
        {"local ok, e = pcall(m.a, 'guard', setmetatable({}, {__index = function() error('boom') end})) "
         "mes(tostring(ok) .. ':' .. tostring(tostring(e):match('boom')) .. ':' .. m.a('finished'))",
         L"false:boom:1"},
        {"mes(select('#', m.a('many', 50)))", L"50"},
        {"local ok, e = pcall(m.a, 'many', 100000) mes(tostring(ok) .. ':' .. tostring(e))",
         L"false:too many results: 100000 (the stack holds at most 8000)"},
        // Null keys and values are left out; a negative count and a null array push nothing.
        {"local a, b, c, d = m.a('tables') mes(all(select('#', m.a('tables')), a.x, a.z, b.x, b.z, c[1], c[2], c[3], "
         "d))",
         L"4,1,3,p,r,p,nil,r,7"},
        {"mes(m.a('version'))", L"2002500"},
        {"mes(all(m.b(1.5, 'x', true)))", L"1.5,x,nil,false"},
        {"mes(all(m.b(io.stdout)))", L"nil,true"},
        {"local ok, e = pcall(obj.module, 'nothing') mes(tostring(ok) .. ':' .. e)", L"false:module not found"},
        {"mes(tostring(pcall(obj.module)))", L"false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(run(c.code), c.expected);
    }
    // No case may open an error box; failures must reach the script as Lua errors.
    EXPECT_TRUE(boxes.empty());
}

TEST_P(ScriptModules, RegistrationGoesThroughTheTrustListAndRefusesDuplicates) {
    install("sample.mod2");
    install("sub/sample.mod2");
    install("other.mod2");
    std::ofstream(scripts() / "broken.mod2", std::ios::binary) << "not a library";
    refused = {L"other.mod2"};
    start();
    // Every module file is asked about, the broken one too, in this order, the one in the
    // subfolder last.
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"broken.mod2", L"other.mod2", L"sample.mod2", L"sub/sample.mod2"}));
    // The broken file fails to load; sub/sample.mod2 has the same key, sample, as the first, so it
    // is refused as a duplicate.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rfind(L"Failed to register script module.\n\n", 0), 0u) << boxes[0];
    EXPECT_EQ(boxes[1], L"Failed to register script module. [sample]\n\nDuplicate effects with the same key exist.");
    // The first one stays; the untrusted one is not loaded.
    EXPECT_EQ(run("mes(m.a('version'))"), L"2002500");
    // Refused in the dialog, other.mod2 is never registered.
    EXPECT_EQ(run("mes(select(2, pcall(obj.module, 'other')))"), L"module not found");
}

// A list holding only the terminating entry; static, so the pointer stays valid after the return.
SCRIPT_MODULE_FUNCTION* noFunctions() {
    static SCRIPT_MODULE_FUNCTION list[] = {{nullptr, nullptr}};
    return list;
}

// Pushes one string, which the script sees as the function's single result.
void tableFunction(SCRIPT_MODULE_PARAM* p) { p->push_result_string("from table"); }

// registerPlugin refuses a null table, a table without information, an entry with a null function
// and a null list, one error box each.
TEST_P(ScriptModules, PluginTablesWithNullEntriesAreRefused) {
    start();
    auto& service = modules->get();
    // Static, so these lists live for the rest of the program.
    static SCRIPT_MODULE_FUNCTION nullFunction[] = {{u"f", nullptr}, {nullptr, nullptr}};
    static SCRIPT_MODULE_FUNCTION good[] = {{u"f", tableFunction}, {nullptr, nullptr}};
    SCRIPT_MODULE_TABLE noInformation{nullptr, good};
    SCRIPT_MODULE_TABLE badEntry{u"bad", nullFunction};
    SCRIPT_MODULE_TABLE noList{u"none", nullptr};
    SCRIPT_MODULE_TABLE fine{u"fine", good};
    EXPECT_FALSE(service.registerPlugin(nullptr, L"/p/null.kvx2"));
    EXPECT_FALSE(service.registerPlugin(&noInformation, L"/p/noinfo.kvx2"));
    EXPECT_FALSE(service.registerPlugin(&badEntry, L"/p/bad.kvx2"));
    EXPECT_FALSE(service.registerPlugin(&noList, L"/p/nolist.kvx2"));
    EXPECT_EQ(boxes.size(), 4u);
    for (const auto& box : boxes)
        EXPECT_EQ(box.rfind(L"Failed to register script module.\n\n", 0), 0u) << box;
    EXPECT_TRUE(service.registerPlugin(&fine, L"/p/plug.kvx2"));
    // The module is found under the file's stem, "plug", while the table's own text is kept as its
    // information.
    ASSERT_NE(service.find(L"plug"), nullptr);
    EXPECT_EQ(service.find(L"plug")->information, L"fine");
    EXPECT_EQ(run("mes(obj.module('plug').f())"), L"from table");
    SCRIPT_MODULE_TABLE empty{u"empty", noFunctions()};
    // A list with only the terminator is accepted and gives the script an empty table.
    EXPECT_TRUE(service.registerPlugin(&empty, L"/p/empty.kvx2"));
    EXPECT_EQ(run("mes(tostring(next(obj.module('empty')) == nil))"), L"true");
}

INSTANTIATE_TEST_SUITE_P(Engines, ScriptModules, ::testing::ValuesIn(Engines), engineName);

} // namespace
