// zno files of the older editor generation imported as scenes: the header, objects counted from 1,
// chained objects joined as sections, the filter check, older effect names and track texts, and
// what a broken file does.

#include "core/text.h"
#include "edit/project_convert.h"
#include "effect/effect_item_number.h"
#include "platform/system/codepage.h"
#include "tests/edit/command_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace EditTest;
using Edit::ProjectConvert;

const char* const Header = "[zandri]\nwidth=640\nheight=480\nrate=30\nscale=1\n";

// An object section n with one effect section n.0; extra goes into the object section.
std::string object(int n, int layer, int start, int end, const std::string& extra, const std::string& effect) {
    const std::string name = std::to_string(n);
    return "[" + name + "]\nlayer=" + std::to_string(layer) + "\nstart=" + std::to_string(start) +
           "\nend=" + std::to_string(end) + "\n" + extra + "[" + name + ".0]\n" + effect;
}

class Zno : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        effectConf.loadMemory(reinterpret_cast<const char*>(u8"[OldScript.trackmode]\n1=直線移動\nSingleSection=3\n"
                                                            u8"[OldScript.アニメーション効果]\n0=テスト映像フィルタ\n"));
    }
    // Writes text as CP932 to name.zno and imports it.
    bool import(const std::string& text, const std::string& name = "古い場面") {
        const auto path = dir / (name + ".zno");
        ::Test::writeFile(path, Platform::encodeCp932(System::toWide(text)));
        return edit().importZnoScene(System::toWide(path.string()));
    }
    double value(const Edit::Object& object, size_t effect, int point) {
        return static_cast<EffectItemNumber&>(*object.effects[effect]->items[0]).getUnitValue(point);
    }
    ::Test::TempDir dir;
};

TEST_F(Zno, ImportsObjectsAsANewCurrentScene) {
    ::Test::LogRecorder log;
    undo().modified = false;
    const std::string image = "_name=テスト画像入力\n値=";
    const std::string text =
        std::string(Header) + "audio_rate=44100\n" +
        object(0, 1, 1, 30, "group=2\n", image + "0,100,1\n") +
        object(1, 1, 31, 60, "chain=1\n", image + "50,80,1\n") +                  // joined to 0
        object(2, 2, 1, 10, "chain=1\ngroup=2\n", image + "7\n") +                // another layer: stays
        object(3, 2, 12, 20, "chain=1\n", image + "0\n") +                       // a gap: stays
        object(4, 3, 1, 10, "", "_name=テスト映像フィルタ\n") +                   // a filter: refused
        object(5, 4, 1, 10, "overlay=1\n", "_name=テスト映像フィルタ\n") +        // a filter object
        object(6, 5, 1, 10, "camera=0\n", "_name=テストカメラ効果\n") +           // a camera effect first
        object(7, 0, 1, 10, "", image + "0\n") +                                 // layer 0: refused
        object(8, 1, 50, 70, "", image + "0\n") +                                // overlaps the joined one
        object(9, 6, 1, 5, "", "_name=知らない効果\n") +
        object(10, 7, 5, 5, "overlay=1\n", "_name=アニメーション効果\ntype=0\n") +
        "[11]\nlayer=8\nstart=1\nend=5\n" +                                       // no effect section
        object(12, 9, 1, 3, "", image + "0\n") + "[12.1]\n_name=テスト映像フィルタ\n_disable=1\n" +
        object(13, 10, 0, 5, "", image + "0\n");                                // start 0: refused
    ASSERT_TRUE(import(text));

    ASSERT_EQ(edit().project.scenes.size(), 2u);
    const Edit::Scene& imported = scene();
    EXPECT_EQ(imported.id, 1);
    EXPECT_EQ(imported.name, L"古い場面");
    EXPECT_EQ(imported.width, 640);
    EXPECT_EQ(imported.height, 480);
    EXPECT_EQ(imported.rate, 30);
    EXPECT_EQ(imported.scale, 1);
    EXPECT_EQ(imported.audioRate, 44100);
    EXPECT_TRUE(undo().modified);
    EXPECT_FALSE(undo().canUndo()); // the import records no step

    // 0 and 1 are one object with a boundary at 1's start: the boundary value is 0's end, the end 1's.
    ASSERT_EQ(spans(0), (Spans{{0, 59}}));
    const auto& joined = *scene().getLayer(0).objects[0];
    EXPECT_EQ(joined.boundaries, std::vector<int32_t>{30});
    EXPECT_EQ(value(joined, 0, 0), 0);
    EXPECT_EQ(value(joined, 0, 1), 100);
    EXPECT_EQ(value(joined, 0, 2), 80);
    EXPECT_EQ(static_cast<EffectItemNumber&>(*joined.effects[0]->items[0]).movement->name, std::wstring(L"直線移動"));
    EXPECT_EQ(joined.effects.size(), 2u); // the input with its default output
    EXPECT_EQ(spans(1), (Spans{{0, 9}, {11, 19}}));
    EXPECT_EQ(joined.group, scene().getLayer(1).objects[0]->group); // group numbers of the file
    EXPECT_NE(joined.group, nullptr);
    EXPECT_TRUE(spans(2).empty());
    ASSERT_EQ(spans(3), (Spans{{0, 9}}));
    EXPECT_EQ(scene().getLayer(3).objects[0]->effects.size(), 1u);
    ASSERT_EQ(spans(4), (Spans{{0, 9}}));
    EXPECT_FALSE(scene().getLayer(4).objects[0]->camera);
    EXPECT_TRUE(spans(5).empty());
    ASSERT_EQ(spans(6), (Spans{{4, 4}}));
    EXPECT_EQ(scene().getLayer(6).objects[0]->effects[0]->name, std::wstring_view(VideoFilterName));
    EXPECT_TRUE(spans(7).empty());
    ASSERT_EQ(spans(8), (Spans{{0, 2}}));
    ASSERT_EQ(scene().getLayer(8).objects[0]->effects.size(), 3u);
    EXPECT_TRUE(scene().getLayer(8).objects[0]->effects[2]->disabled);
    EXPECT_TRUE(scene().getLayerCount() <= 9 || spans(9).empty());

    // Each failed object is logged once with its reason.
    std::vector<std::pair<std::string, std::string>> failures;
    for (const auto& line : log.withType("ERROR"))
        if (line.text.rfind("object [", 0) == 0) {
            const size_t reason = line.text.find('\n') + 1;
            failures.emplace_back(line.text.substr(0, line.text.find(']') + 1),
                                  line.text.substr(reason, line.text.find('\n', reason) - reason));
        }
    EXPECT_EQ(failures, (std::vector<std::pair<std::string, std::string>>{
                            {"object [4]", "filter object not support"},
                            {"object [7]", "invalid layer number."},
                            {"object [8]", "object overlaps another on its layer."},
                            {"object [9]", "not found effect."},
                            {"object [11]", "no effect defined."},
                            {"object [13]", "invalid frame number list."}}));
}

TEST_F(Zno, AFileThatFailsWholeLeavesNoScene) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"[zandri]\nheight=480\nrate=30\nscale=1\n", "ini file parameter undefined."},
        {"[zandri]\nwidth=0\nheight=480\nrate=30\nscale=1\n", "invalid scene parameter."},
        {"[zandri]\nwidth=640\nheight=480\nrate=30\nscale=1\naudio_rate=x\n", "invalid format"},
        {"[0]\nlayer=1\nstart=1\nend=2\n", "zandri section not found"},
    };
    for (const auto& c : cases) {
        ::Test::LogRecorder log;
        EXPECT_FALSE(import(c.text)) << c.text;
        EXPECT_EQ(edit().project.scenes.size(), 1u);
        EXPECT_EQ(scene().id, 0);
        const auto errors = log.withType("ERROR");
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors.back().text.find(c.why), std::string::npos) << errors.back().text;
    }
    EXPECT_FALSE(edit().importZnoScene(System::toWide((dir / "missing.zno").string())));
    EXPECT_EQ(edit().project.scenes.size(), 1u);

    // Without audio_rate 48000; a file named only by its extension gives the default name.
    ASSERT_TRUE(import(Header, ""));
    EXPECT_EQ(scene().audioRate, 48000);
    EXPECT_EQ(scene().name, L"Scene1");
}

TEST_F(Zno, TrackModesAndEffectNames) {
    const struct {
        const char* old;
        const char* now;
    } tracks[] = {
        {"0,100,1", "0,100,直線移動,0"},
        {"0,100,65", "0,100,直線移動,1"},     // bit 6: ease in
        {"0,100,33", "0,100,直線移動,2"},     // bit 5: ease out
        {"0,100,3", "0,100,,4"},             // unmapped without a name; the whole-object mode
        {"0,100,2@往復", "0,100,往復,0"},     // unmapped: the script named after "@"
        {"0,100, 17 @往復,5,9", "0,100,直線移動,0|5"}, // blanks around the mode; later fields dropped
        {"0,100,1\x01x", "0,100,直線移動,0"},
        {"0,100", "0,100"},
        {"12.5", "12.5"},
    };
    for (const auto& t : tracks)
        EXPECT_EQ(ProjectConvert::convertTrackMode(reinterpret_cast<const char*>(t.old)), t.now) << t.old;
    EXPECT_THROW(ProjectConvert::convertTrackMode("0,100,@往復"), std::exception);
    EXPECT_THROW(ProjectConvert::convertTrackMode("0,100,99999999999"), std::exception);

    System::IniFile ini;
    ini.loadMemory(reinterpret_cast<const char*>(u8"[a]\n_name=ぼかし\n[b]\n_name=アニメーション効果\nname=揺れ\n"
                                                 u8"[c]\n_name=アニメーション効果\ntype=0\n[d]\n_name=アニメーション効果\n"
                                                 u8"[e]\n_name=アニメーション効果\ntype=9\n[f]\nname=x\n"));
    EXPECT_EQ(ProjectConvert::convertEffectName(ini.getSection("a")), L"ぼかし");
    EXPECT_EQ(ProjectConvert::convertEffectName(ini.getSection("b")), L"揺れ");
    EXPECT_EQ(ProjectConvert::convertEffectName(ini.getSection("c")), VideoFilterName);
    for (const char* broken : {"d", "e", "f"})
        EXPECT_THROW(ProjectConvert::convertEffectName(ini.getSection(broken)), std::exception) << broken;

    // The conversion reaches number items only while a zno object is read.
    EXPECT_FALSE(EffectItemNumber::znoTrackConverter());
}

} // namespace
