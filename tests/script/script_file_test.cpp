// Script files and headers: splitting a file into scripts, legacy text, the directives and the items
// they become, block comments and shader blocks.

#include "core/singleton.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "media/resource_service.h"
#include "script/script_effect.h"
#include "script/script_file_parser.h"
#include "tests/core/log_capture.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Effect::ScriptFileParser;
using namespace Effect::ScriptHeader;

// Flattens the parsed scripts to (name, code) pairs so that whole results compare with one
// EXPECT_EQ.
std::vector<std::pair<std::wstring, std::string>> scriptsOf(const std::string& bytes, const std::wstring& stem,
                                                            bool ansi = false, bool multi = false) {
    std::vector<std::pair<std::wstring, std::string>> out;
    for (auto& script : ScriptFileParser::splitScripts(bytes, stem, ansi, multi))
        out.emplace_back(script.name, script.code);
    return out;
}

TEST(ScriptFiles, AFileIsOneScriptOrOnePerAtLine) {
    using Scripts = std::vector<std::pair<std::wstring, std::string>>;
    // A plain file is one script named after its stem, with its code unchanged.
    EXPECT_EQ(scriptsOf("mes(1)\n", L"Blink"), (Scripts{{L"Blink", "mes(1)\n"}}));
    // An @ stem splits on @ lines: text before the first one is dropped, names are trimmed and get
    // the stem appended, a blank name drops its section, and CRLF stays in the code.
    EXPECT_EQ(scriptsOf("ignored\n@Blink\r\nA\r\n@ Shake \nB\n@  \nC\n", L"@Effects"),
              (Scripts{{L"Blink@Effects", "A\r\n"}, {L"Shake@Effects", "B\n"}}));
    // With the multi flag a plain stem also splits, names get no suffix, and a lone CR ends a
    // line.
    EXPECT_EQ(scriptsOf("@One\rx\r@Two\ny", L"script", false, true), (Scripts{{L"One", "x\r"}, {L"Two", "y"}}));
    // A leading UTF-8 byte order mark is dropped from the code.
    EXPECT_EQ(scriptsOf("\xEF\xBB\xBF--track0:a,0,1,0\n", L"s"), (Scripts{{L"s", "--track0:a,0,1,0\n"}}));
    // Legacy files are CP932: "テスト" in Shift JIS.
    EXPECT_EQ(scriptsOf("mes('\x83\x65\x83\x58\x83\x67')", L"legacy", true),
              (Scripts{{L"legacy", "mes('\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88')"}}));
}

TEST(ScriptFiles, AnUnreadableFileGivesNothingAndOneWarning) {
    ::Test::LogCapture log;
    // A missing file gives no scripts and one warning; rfind(prefix, 0) == 0 checks that the text
    // starts with the prefix.
    EXPECT_TRUE(ScriptFileParser::loadScriptFile(L"/nonexistent/korvel/a.anm2", false, false).empty());
    ASSERT_EQ(log.ofType("WARN").size(), 1u);
    EXPECT_EQ(log.ofType("WARN")[0].text.rfind("script file load faild.\n", 0), 0u);
    ::Test::TempDir dir("korvel-script");
    // The @ in the file name alone makes it split, with the multi flag false.
    std::ofstream(dir.path() / "@多重.anm2") << "@A\nmes(1)\n@B\nmes(2)\n";
    auto scripts = ScriptFileParser::loadScriptFile(System::toWide((dir.path() / "@多重.anm2").string()), false, false);
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[1].name, L"B@多重");
}

TEST(ScriptFiles, TrustIsAskedAboutTheBytesThatAreParsed) {
    ::Test::TempDir dir("korvel-script");
    std::wstring path = System::toWide((dir.path() / "a.anm2").string());
    std::ofstream(dir.path() / "a.anm2") << "mes(1)\n";
    std::vector<std::string> asked;
    // The callback gets the bytes that were read, and the file is not read again after it returns.
    auto scripts = ScriptFileParser::loadScriptFile(path, false, false, [&](const std::string& bytes) {
        asked.push_back(bytes);
        // Whatever happens to the file now, the scripts come from what was asked about.
        std::ofstream(dir.path() / "a.anm2") << "os.execute('x')\n";
        return true;
    });
    EXPECT_EQ(asked, std::vector<std::string>{"mes(1)\n"});
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].code, "mes(1)\n");
    // A callback that returns false gives no scripts.
    EXPECT_TRUE(ScriptFileParser::loadScriptFile(path, false, false, [](const std::string&) { return false; }).empty());
}

TEST(ScriptHeaders, DirectivesBecomeDefinitions) {
    // --filter, --label, --information and --script set fields of the header rather than adding
    // params.
    Header header = parse("--track0:Size,0,500,100\n"
                          "--track@size:Size,0,500,100,1\n"
                          "--check@flag:Flag,true\n"
                          "--check@n:N,5\n"
                          "--color:0xff0000\n"
                          "--color@c:Colour,nil\n"
                          "--select@mode:Mode=2,A=1,B=2,C=3\n"
                          "--select@bad:Mode=9,A=3,B=1\n"
                          "--dialog:Size,local size=100;Tick/chk,t=1;Col/col,k=\"00ff00\";\n"
                          "--value@v:Values,{1,2,3};\n"
                          "--value@s:Text,\"abc\";\n"
                          "--text@t:Body,a\\nb;\n"
                          "--param:p1=10;p2=\"x\";\n"
                          "--data@buf:16\n"
                          "--data@empty:0\n"
                          "--group:Look,false\n"
                          "--file@f:\n"
                          "--filter\n"
                          "--label:Menu\n"
                          "--information:About\n"
                          "--script:lua\n");
    EXPECT_TRUE(header.error.empty()) << header.error;
    ASSERT_EQ(header.params.size(), 19u);
    // A missing key adds a failure and returns one static empty Param, so the checks after it
    // still run.
    auto find = [&](const std::string& key) -> const Param& {
        for (const Param& param : header.params)
            if (param.key == key)
                return param;
        static Param none;
        ADD_FAILURE() << "no " << key;
        return none;
    };
    const Param& track = find("track0");
    EXPECT_EQ(track.label, L"Size");
    EXPECT_EQ(track.maximum, 500);
    EXPECT_EQ(track.defaultValue, 100);
    // 0.1 kept as a float: this is that float widened to double.
    EXPECT_EQ(track.step, 0.10000000149011612);
    // Named directives get the key "@local name"; the fifth number of --track is the step.
    EXPECT_EQ(find("@local size").step, 1);
    EXPECT_EQ(find("@local flag").kind, ParamKind::Check);
    // true becomes 1; a number instead makes the kind CheckInteger.
    EXPECT_EQ(find("@local flag").integer, 1);
    EXPECT_EQ(find("@local n").kind, ParamKind::CheckInteger);
    // An unnamed color gets the default label 色 and the key "@local color".
    EXPECT_EQ(find("@local color").label, L"色");
    EXPECT_EQ(find("@local color").rgb, 0xff0000u);
    EXPECT_EQ(find("@local c").kind, ParamKind::ColorOrNone);
    EXPECT_EQ(find("@local mode").integer, 2);
    EXPECT_EQ(find("@local mode").choices.size(), 3u);
    // A default that matches none of the choices is not kept: here the value is 1.
    EXPECT_EQ(find("@local bad").integer, 1);
    // A dialog entry written with local keeps its plain name and becomes an expression holding its
    // text.
    EXPECT_EQ(find("size").kind, ParamKind::Expression);
    EXPECT_EQ(find("size").text, L"100");
    // A /chk or /col suffix sets the item kind, and entries without local are keyed "@name"; k's
    // quoted hex gives 0x00ff00.
    EXPECT_EQ(find("@t").kind, ParamKind::CheckInteger);
    EXPECT_EQ(find("@t").label, L"Tick");
    EXPECT_EQ(find("@k").rgb, 0x00ff00u);
    EXPECT_EQ(find("@local v").kind, ParamKind::Table);
    EXPECT_EQ(find("@local v").text, L"1,2,3");
    EXPECT_EQ(find("@local s").kind, ParamKind::String);
    EXPECT_EQ(find("@local s").text, L"abc");
    // \n in a --text value becomes a real newline.
    EXPECT_EQ(find("@local t").text, L"a\nb");
    EXPECT_EQ(find("p2").kind, ParamKind::String);
    EXPECT_EQ(find("data.buf").integer, 16);
    // A false in --group gives closed true.
    EXPECT_EQ(find("group.17Look").closed, true);
    EXPECT_EQ(find("@local f").label, L"ファイル");
    EXPECT_TRUE(header.filter);
    EXPECT_EQ(header.label, L"Menu");
    EXPECT_EQ(header.information, L"About");
    EXPECT_EQ(header.engine, "lua");
}

TEST(ScriptHeaders, AnUnreadableNumberStopsTheScan) {
    // The check0 line is refused, so the error is set, only track0 is kept, and the later label is
    // never read.
    Header header = parse("--track0:A,0,1,0\n--check0:Show,true\n--track1:B,0,1,0\n--label:late\n");
    EXPECT_FALSE(header.error.empty());
    ASSERT_EQ(header.params.size(), 1u);
    EXPECT_FALSE(header.hasLabel);
    // A refused engine stops it too.
    Header engine = parse("--script:nothing\n--track0:A,0,1,0\n", {}, [](const std::string& name) {
        if (name == "nothing")
            throw std::runtime_error("not found script plugin.");
    });
    EXPECT_EQ(engine.error, "not found script plugin.");
    EXPECT_TRUE(engine.params.empty());
}

TEST(ScriptHeaders, BlockCommentsHideDirectives) {
    // Everything from --[[ to ]] is skipped, including the rest of the ]] line; the block left
    // open at the end does not hide track4.
    Header header = parse("--track0:A,0,1,0\n--[[ comment\n--track1:B,0,1,0\n]] --track2:C\n--track3:D,0,1,0\n"
                          "--[[ never closed\n--track4:E,0,1,0\n");
    std::vector<std::string> keys;
    for (const Param& param : header.params)
        keys.push_back(param.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"track0", "track3", "track4"}));
}

TEST(ScriptHeaders, ShaderBlocksAreFoundInOrder) {
    // Names are trimmed and computeshader sets compute; a repeated name is still listed; the empty
    // block ends the search, so "late" is never found.
    auto blocks = findShaderBlocks("--[[pixelshader@glow:\nfloat4 glow() { return 1; }\n]]\n"
                                   "--[[computeshader@  work :\n[numthreads(1,1,1)] void work() {}]]\n"
                                   "--[[pixelshader@glow:\nsecond\n]]\n"
                                   "--[[pixelshader@empty:]]\n"
                                   "--[[pixelshader@late:\nnot reached\n]]\n");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].name, "glow");
    EXPECT_FALSE(blocks[0].compute);
    EXPECT_EQ(blocks[0].source, "\nfloat4 glow() { return 1; }\n");
    EXPECT_EQ(blocks[1].name, "work");
    EXPECT_TRUE(blocks[1].compute);
    EXPECT_EQ(blocks[2].source, "\nsecond\n");
}

// The items a header makes on an effect, what instances copy, and the shaders of a script; the
// figure items and the shaders need the GPU services.
class ScriptItems : public ::Test::GpuFixture {
protected:
    // The font family source is fixed to two names, so font items do not depend on the fonts this
    // machine has.
    void SetUp() override {
        GpuFixture::SetUp();
        Effect::EffectItemFontSelect::fontFamilySource() = [] {
            return std::vector<std::wstring>{L"Alpha", L"Beta"};
        };
        lists.reset(); // the resource service holds the program's lists itself
        // Built after the GPU services and reset before them in TearDown, the reverse of setup.
        resources = std::make_unique<System::Singleton<Resource::ResourceService>>();
    }
    void TearDown() override {
        resources.reset();
        GpuFixture::TearDown();
    }
    std::unique_ptr<System::Singleton<Resource::ResourceService>> resources;
};

TEST_F(ScriptItems, TheHeaderBuildsItemsAndInstancesCopyThem) {
    auto prototype = std::make_shared<Effect::ScriptFilter>(L"効果");
    // Nine directives with track0 twice: the second is kept as an item but gets no key of its own.
    prototype->setScript({L"効果", "--track0:Size,0,500,100\n--check@flag:Flag,true\n--font@f:Font,Unknown Family\n"
                                   "--figure@g:Figure,円\n--select@m:Mode=2,A=1,B=2\n--track0:Again,0,1,0\n"
                                   "--color@c:Colour,nil\n--data@d:8\n--group:Look,true\n"},
                         L"/s", nullptr, nullptr);
    ASSERT_EQ(prototype->items.size(), 9u);
    EXPECT_EQ(prototype->keyedItems().size(), 8u); // the second track0 is listed but not passed
    auto* size = dynamic_cast<Effect::EffectItemNumber*>(prototype->findItem("track0"));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->label, L"Size");
    auto* font = dynamic_cast<Effect::EffectItemFontSelect*>(prototype->findItem("@local f"));
    ASSERT_NE(font, nullptr); // a family this machine lacks: the default one
    // Items keep header order: 3 is the figure and 4 is the select.
    EXPECT_EQ(prototype->items[3]->type, 17);
    EXPECT_EQ(prototype->items[4]->type, 8);
    // create then shareResource gives the instance its own copies of the items, with the same
    // types and labels but different objects.
    auto instance = std::static_pointer_cast<Effect::ScriptFilter>(prototype->create());
    instance->shareResource(prototype.get());
    ASSERT_EQ(instance->items.size(), 9u);
    for (size_t i = 0; i < instance->items.size(); ++i) {
        EXPECT_EQ(instance->items[i]->type, prototype->items[i]->type);
        EXPECT_EQ(instance->items[i]->label, prototype->items[i]->label);
        EXPECT_NE(instance->items[i], prototype->items[i]);
    }
    EXPECT_EQ(instance->name, prototype->name);
    // Setting the instance's track leaves the prototype's default of 100.
    static_cast<Effect::EffectItemNumber*>(instance->findItem("track0"))->setValue(7, 0);
    EXPECT_EQ(size->getUnitValue(0), 100);
}

TEST_F(ScriptItems, ShaderBlocksCompileOnFirstUseAndTheFirstOfANameWins) {
    ::Test::LogCapture log;
    Effect::ScriptResource resource;
    resource.name = L"光";
    resource.folder = L"/tmp";
    // The shaders compile on first get, not here; the compute block named glow comes after a pixel
    // block of that name, and the broken one fails to compile.
    resource.setCode("--[[pixelshader@glow:\nfloat4 glow(float4 pos : SV_Position) : SV_Target { return 1; }\n]]\n"
                     "--[[computeshader@work:\nRWTexture2D<float4> t : register(u0);\n"
                     "[numthreads(1, 1, 1)] void work(uint3 id : SV_DispatchThreadID) { t[id.xy] = 1; }\n]]\n"
                     "--[[computeshader@glow:\n[numthreads(1, 1, 1)] void glow() {}\n]]\n"
                     "--[[pixelshader@broken:\nfloat4 broken() : SV_Target { return undefined; }\n]]\n"
                     "--[[pixelshader@late:\nfloat4 late(float4 pos : SV_Position) : SV_Target { return 0; }\n]]\n");
    EXPECT_NE(resource.getPixelShader("glow"), nullptr);
    EXPECT_NE(resource.getComputeShader("work"), nullptr);
    // The first block with a name wins, so no compute shader is made for glow.
    EXPECT_EQ(resource.getComputeShader("glow"), nullptr);
    // The shader list ends where a compile fails, so late is not found.
    EXPECT_EQ(resource.getPixelShader("late"), nullptr); // the compile error ended the list
    auto warnings = log.ofType("WARN");
    ASSERT_GE(warnings.size(), 1u);
    // The warning starts with the resource name, converted to UTF-8.
    EXPECT_EQ(warnings.back().text.rfind("script shader load faild [" + System::toUtf8(L"光") + "]", 0), 0u);
    // New code drops the list.
    resource.setCode("--[[pixelshader@late:\nfloat4 late(float4 pos : SV_Position) : SV_Target { return 0; }\n]]\n");
    EXPECT_NE(resource.getPixelShader("late"), nullptr);
    EXPECT_EQ(resource.getPixelShader("glow"), nullptr);
}

} // namespace
