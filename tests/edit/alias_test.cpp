/*
 * Checks how object and effect aliases are read, placed, saved and reloaded, both through the
 * scene directly and through the edit commands and host hooks. The Aliases fixture writes alias
 * files under the expanded "%Alias%" folder. It records every path it writes or expects a command
 * to write, and removes them all in TearDown. answerNames scripts the name dialog with a list of
 * answers and records each title it is shown; asked counts the answers given. Placement tests load
 * INI text from memory through loadAlias, while save tests let the commands write the file, then
 * load it back and check spans, points, groups, focus and undo.
 */
#include "core/file_name.h"
#include "core/ini_file.h"
#include "edit/edit_command.h"
#include "edit/file_text.h"
#include "edit/object_copy_buffer.h"
#include "edit/scene.h"
#include "effect/effect_host.h"
#include "tests/edit/command_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace EditTest;
namespace Command = Edit::EditCommand;

// Builds two effect sections named "<base>.0" and "<base>.1", the first naming the test image
// input; an object section needs these, and each object loaded with them has two effects.
std::string imageEffects(const std::string& base) {
    return "[" + base + ".0]\neffect.name=テスト画像入力\n[" + base + ".1]\neffect.name=標準描画\n";
}

class Aliases : public CommandFixture {
protected:
    // std::filesystem::remove returns false for a path that was never written, so a test that
    // fails before saving still tears down.
    void TearDown() override {
        for (const auto& path : written)
            std::filesystem::remove(Edit::fsPath(path));
        CommandFixture::TearDown();
    }
    // An alias file under "%Alias%" removed after the test.
    std::wstring writeAlias(const std::wstring& name, const std::string& text) {
        const std::wstring path = System::FileName::expanded(L"%Alias%/" + name);
        // Binary mode keeps the text byte for byte, so its "\n" line ends reach the parser
        // unchanged.
        std::ofstream(Edit::fsPath(path), std::ios::binary) << text;
        written.push_back(path);
        return path;
    }
    // Loads alias text as the scene does from a file, inside an update section with the layer
    // refresh the fixture's place helper also sets; a failure surfaces as an exception.
    std::shared_ptr<Edit::Object> loadAlias(const std::string& text, int layer, int start, int end, bool findFree) {
        System::IniFile ini;
        ini.loadMemory(text.c_str());
        Edit::UpdateSection section(edit());
        section.layerRefresh = true;
        return section.scene().loadObjectAliasFile(ini, layer, start, end, findFree);
    }
    // The dialog answers the names in turn (cancelling after the last) with folder "F".
    void answerNames(std::vector<std::wstring> names) {
        // names is captured by value and asked is reached through this, so the count carries
        // across calls and a test can reset it; the title is recorded even on the call that
        // cancels.
        Edit::editHooks().showAliasDialog = [this, names](const std::wstring& title, std::wstring& name,
                                                          std::wstring& folder) {
            titles.push_back(title);
            if (asked >= names.size())
                return false;
            name = names[asked++];
            folder = L"F";
            return true;
        };
    }
    // Only records the path for removal; the save command under test writes the file.
    std::wstring aliasPath(const std::wstring& file) {
        const std::wstring path = System::FileName::expanded(L"%Alias%/" + file);
        written.push_back(path);
        return path;
    }
    std::vector<std::wstring> written;
    std::vector<std::wstring> titles;
    size_t asked = 0;
};

TEST_F(Aliases, ObjectAliasPlacement) {
    // frame lists the first, middle and last frames relative to one another. For example,
    // "100,130" placed at 500 wants [500, 530], and "0,10,30" placed at 9 spans [9, 39] and keeps
    // its middle point as offset 10.
    const struct {
        const char* frame;
        std::vector<Span> existing;
        int start;
        Span placed;
        std::vector<int> boundaries;
    } cases[] = {
        {"100,130", {{520, 540}}, 500, {500, 519}, {}},   // shortened before the next object
        {"0,10,30", {{5, 8}, {40, 90}}, 0, {9, 39}, {10}}, // moved whole past [5, 8]
        {"0,30", {{20, 25}}, 0, {0, 19}, {}},
        {"7,7", {}, 3, {3, 4}, {}}, // equal first and last: two frames
        {"", {}, 3, {3, 60}, {}},   // no frame list: the caller's end
    };
    // Each case uses a new layer, so earlier placements cannot collide with it.
    int layer = 0;
    for (const auto& c : cases) {
        for (const auto& span : c.existing)
            place(layer, span.first, span.second);
        auto object = loadAlias(std::string("[Object]\nframe=") + c.frame + "\nname=別名\n" + imageEffects("Object"),
                                layer, c.start, 60, true);
        EXPECT_EQ(Span(object->start, object->end), c.placed) << c.frame;
        EXPECT_EQ(object->boundaries, std::vector<int32_t>(c.boundaries.begin(), c.boundaries.end())) << c.frame;
        EXPECT_EQ(object->name, L"別名");
        EXPECT_EQ(object->effects.size(), 2u);
        ++layer;
    }
    // With findFree false, the same alias at 500 would reach 530 over [520, 540], so loading
    // throws instead of shortening.
    place(layer, 520, 540);
    EXPECT_THROW(
        {
            try {
                loadAlias("[Object]\nframe=100,130\n" + imageEffects("Object"), layer, 500, 0, false);
            } catch (const std::exception& e) {
                // rfind from position 0 matches only at the start, so this checks that the message
                // begins with "object overlap" and a line break.
                EXPECT_EQ(std::string(e.what()).rfind("object overlap\n", 0), 0u) << e.what();
                // The exception is rethrown so that EXPECT_THROW still sees it.
                throw;
            }
        },
        std::exception);
    // Failures leave the layer as it was.
    const std::vector<std::string> broken = {
        "[Object]\nframe=0,30\n",                                       // no effect section
        "[Object]\nframe=0,40,30\n" + imageEffects("Object"),          // a mid point past the end
        "[Object]\nframe=0,x\n" + imageEffects("Object"),              // not a number
        "[Object]\nframe=0,5,1073741823\n" + imageEffects("Object"),   // past the last file frame from 600
        "[Object]\nframe=0,30\n[Object.0]\neffect.name=無い効果\n",   // unknown effect
        "[Other]\nframe=0,30\n",                                        // no object section
    };
    // Each text is loaded at 600 to 700 on the layer still holding [520, 540], and that span must
    // be the only one left afterwards.
    for (const auto& text : broken) {
        EXPECT_THROW(loadAlias(text, layer, 600, 700, true), std::exception) << text;
        EXPECT_EQ(spans(layer), (Spans{{520, 540}})) << text;
    }
    // Layer 10000 is refused even though the object text is valid.
    EXPECT_THROW(loadAlias("[Object]\n" + imageEffects("Object"), 10000, 0, 10, true), std::exception);
}

TEST_F(Aliases, EffectAliasObjectFillsTheFirstFreeRoom) {
    place(0, 0, 50);
    place(0, 80, 200);
    System::IniFile ini;
    ini.loadMemory(("[Effect.0]\neffect.name=" + std::string("テスト映像フィルタ") + "\n").c_str());
    Edit::UpdateSection section(edit());
    section.layerRefresh = true;
    // Asked for 10 to 110 on a layer holding [0, 50] and [80, 200], the object takes the room
    // between them, [51, 79].
    auto object = section.scene().loadObjectAliasFileEffect(ini, 0, 10, 110);
    EXPECT_EQ(Span(object->start, object->end), Span(51, 79));
    ASSERT_EQ(object->effects.size(), 1u);
    System::IniFile empty;
    empty.loadMemory("[Effect.1]\neffect.name=テスト映像フィルタ\n");
    // A file whose only section is "Effect.1" throws, and the layer keeps the two placed objects
    // and the one just loaded.
    EXPECT_THROW(section.scene().loadObjectAliasFileEffect(empty, 0, 300, 310), std::exception);
    EXPECT_EQ(section.scene().getLayer(0).objects.size(), 3u);
}

// Saved from the timeline an object keeps its frames; saved whole from the setting window it takes the
// default length when loaded.
TEST_F(Aliases, SaveAndLoadOneObject) {
    // A section point at 20 on [10, 40] is kept as offset 10, so the copy loaded at 100 has
    // boundary 10 and ends at 130.
    auto a = place(0, 10, 40);
    Command::createSection(edit(), a, 20);
    a->name = L"元";
    scene().focusObject = a;
    answerNames({L"a/b", L"一つ"}); // the first name is refused and the dialog comes back
    Command::saveObjectAlias(edit());
    EXPECT_EQ(asked, 2u);
    const std::wstring path = aliasPath(L"一つ.object");
    ASSERT_TRUE(std::filesystem::exists(Edit::fsPath(path)));
    ASSERT_TRUE(Effect::hostHooks().loadObjectAlias);
    // The host hook loads the file onto layer 3 at frame 100 and keeps the saved length of 31
    // frames.
    Effect::hostHooks().loadObjectAlias(path.c_str(), 3, 100);
    const auto& loaded = scene().getLayer(3).findObjectAt(100);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Span(loaded->start, loaded->end), Span(100, 130));
    EXPECT_EQ(loaded->boundaries, std::vector<int32_t>{10});
    EXPECT_EQ(loaded->name, L"元");
    EXPECT_EQ(scene().focusObject, loaded);
    // Loading was one undo step, and undoing it empties layer 3.
    undo().undo();
    EXPECT_TRUE(scene().getLayer(3).objects.empty());

    answer = Platform::IDCANCEL; // the overwrite question: Cancel brings the dialog back
    // asked is reset so the new list is answered from its start.
    asked = 0;
    answerNames({L"一つ", L"全体"});
    Command::saveSingleObjectAlias(edit(), a);
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(boxes.size(), 2u); // the refused name, then the overwrite question
    const std::wstring whole = aliasPath(L"全体.object");
    // With this zoom, a whole-object alias loads at 81 frames, [0, 80], without section points.
    scene().displayZoom.set(10000);
    Command::loadObjectAlias(edit(), whole, 4, 0);
    const auto& plain = scene().getLayer(4).findObjectAt(0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(Span(plain->start, plain->end), Span(0, 80));
    EXPECT_TRUE(plain->boundaries.empty());
}

// The setting window saves a whole object without its frames; one without a name and with the default
// flags has a section with no keys, and still loads as one object at the default length.
TEST_F(Aliases, AWholeObjectWithoutNameOrFlagsLoadsAtTheDefaultLength) {
    auto a = place(0, 10, 40);
    ASSERT_TRUE(a->name.empty());
    answerNames({L"素"});
    Command::saveSingleObjectAlias(edit(), a);
    const std::wstring path = aliasPath(L"素.object");
    const std::string text = ::Test::readFile(Edit::fsPath(path));
    // The file uses "\r\n" line ends, and its first two lines are the empty "[Object]" header and
    // the first effect section header.
    EXPECT_EQ(text.rfind("[Object]\r\n[Object.0]\r\n", 0), 0u) << text;

    scene().displayZoom.set(10000);
    // Loaded onto layer 2 at frame 7, it spans 81 frames to 87, as in the previous test.
    Command::loadObjectAlias(edit(), path, 2, 7);
    ASSERT_EQ(spans(2), (Spans{{7, 87}}));
    const auto& loaded = *scene().getLayer(2).objects[0];
    EXPECT_EQ(loaded.effects.size(), a->effects.size());
    // The default flags come back: camera on, clipping off.
    EXPECT_TRUE(loaded.camera);
    EXPECT_FALSE(loaded.clipping);
    EXPECT_EQ(scene().focusObject, scene().getLayer(2).objects[0]);
}

// Objects of one alias that share a frame on a layer are refused before any is placed; touching
// objects and objects on other layers load.
TEST_F(Aliases, ASeveralObjectAliasWhoseObjectsOverlapIsRefusedWhole) {
    // Each case writes two object sections, "0" and "1", each with its own layer and frame list;
    // loads says whether both objects appear.
    const struct {
        const char* what;
        int layer0, layer1;
        const char *frame0, *frame1;
        bool loads;
    } cases[] = {
        {"inside", 0, 0, "0,30", "10,20", false},
        {"inside, listed first", 0, 0, "10,20", "0,30", false},
        {"one shared frame", 1, 1, "0,9", "9,20", false},
        {"touching", 1, 1, "0,9", "10,20", true},
        {"other layers", 0, 1, "0,30", "10,20", true},
    };
    int k = 0;
    for (const auto& c : cases) {
        const std::string text = "[0]\nlayer=" + std::to_string(c.layer0) + "\nframe=" + c.frame0 + "\n" +
                                 imageEffects("0") + "[1]\nlayer=" + std::to_string(c.layer1) + "\nframe=" + c.frame1 +
                                 "\n" + imageEffects("1");
        const std::wstring path = writeAlias(L"重なり" + std::to_wstring(k) + L".object", text);
        // Cases sit three layers apart from layer 3, so alias layers 0 and 1 land on fresh layers
        // each time.
        const int layer = 3 * k + 3;
        Command::loadObjectAlias(edit(), path, layer, 100);
        size_t placed = 0;
        // Counts both target layers, stopping at the scene's layer count; a refused load must
        // leave both empty.
        for (int l = layer; l < std::min(layer + 2, scene().getLayerCount()); ++l)
            placed += scene().getLayer(l).objects.size();
        // "one shared frame" is refused because 0..9 and 9..20 both hold frame 9, while 0..9 and
        // 10..20 only touch.
        EXPECT_EQ(placed, c.loads ? 2u : 0u) << c.what;
        ++k;
    }
}

TEST_F(Aliases, SeveralObjectsKeepTheirGroupsApartAndMoveRightAsOneBlock) {
    // a and c share one group, and b has another; each sits on its own layer.
    auto a = place(0, 0, 9);
    auto b = place(1, 5, 14);
    auto c = place(2, 0, 9);
    auto first = std::make_shared<Edit::Group>();
    auto second = std::make_shared<Edit::Group>();
    Edit::Group::setGroup(*a, first);
    Edit::Group::setGroup(*c, first);
    Edit::Group::setGroup(*b, second);
    select({a, b, c});
    answerNames({L"三つ"});
    Command::saveObjectAlias(edit());
    const std::wstring path = aliasPath(L"三つ.object");
    System::IniFile ini;
    ini.loadFile(path.c_str());
    // The file gives a and c one group number and b another.
    EXPECT_EQ(ini.getSection("0").getValue("group").toInt(), 1);
    EXPECT_EQ(ini.getSection("1").getValue("group").toInt(), 2);
    EXPECT_EQ(ini.getSection("2").getValue("group").toInt(), 1);

    place(6, 100, 104); // collides with the middle object at frame 100
    // Loaded at layer 5 from frame 95, the block would put b's copy on layer 6 at [100, 109] over
    // [100, 104]. It moves right as a whole by 104 - 100 + 1 = 5 frames, giving [100, 109] on
    // layer 5 and [105, 114] on layer 6.
    Command::loadObjectAlias(edit(), path, 5, 95);
    const auto& x = scene().getLayer(5).findObjectAt(100);
    const auto& y = scene().getLayer(6).findObjectAt(110);
    const auto& z = scene().getLayer(7).findObjectAt(100);
    ASSERT_TRUE(x && y && z);
    EXPECT_EQ(Span(x->start, x->end), Span(100, 109));
    EXPECT_EQ(Span(y->start, y->end), Span(105, 114));
    // The copies get new groups: the copies of a and c share one, and it is not the saved one.
    EXPECT_TRUE(x->group && x->group == z->group && x->group != first);
    EXPECT_TRUE(y->group && y->group != x->group && y->group != second);

    // A broken section loads nothing.
    const std::wstring broken = writeAlias(L"壊れ.object", "[0]\nlayer=0\nframe=0,9\n" + imageEffects("0") +
                                                               "[1]\nlayer=1\nframe=9,0\n" + imageEffects("1"));
    // The second section's frame list "9,0" ends before it starts, so even the valid first object
    // is not placed on layer 0.
    const auto count = scene().getLayer(0).objects.size();
    Command::loadObjectAlias(edit(), broken, 0, 500);
    EXPECT_EQ(scene().getLayer(0).objects.size(), count);
}

TEST_F(Aliases, EffectAliasReplacesTheReferenceInEveryMatchingObject) {
    std::vector<std::shared_ptr<Edit::Object>> objects;
    for (int layer = 0; layer < 3; ++layer) {
        // Each object gets the video filter on top of its image input, and the filter ends up at
        // effects[2].
        objects.push_back(place(layer, 0, 9));
        Edit::UpdateSection section(edit());
        Edit::EffectManager::setEffectByName(*objects.back(), VideoFilterName);
    }
    select({objects[0], objects[1], objects[2]});
    const std::wstring path = writeAlias(L"置換.effect", "[Effect.0]\neffect.name=テスト両用フィルタ\n");
    // Replacing the focused object's filter also replaces it in the two other selected objects, as
    // the loop below checks.
    Command::loadEffectAlias(edit(), objects[0], path, objects[0]->effects[2], true);
    for (const auto& object : objects) {
        ASSERT_EQ(object->effects.size(), 3u);
        EXPECT_EQ(std::wstring(object->effects[2]->name), BothFilterName);
    }
    // One undo restores the filter on objects[1] too, so the three replacements were one step.
    undo().undo();
    EXPECT_EQ(std::wstring(objects[1]->effects[2]->name), VideoFilterName);

    // An unknown effect in the second section changes no object.
    const std::wstring bad =
        writeAlias(L"不良.effect", "[Effect.0]\neffect.name=テスト両用フィルタ\n[Effect.1]\neffect.name=無い効果\n");
    ASSERT_TRUE(Effect::hostHooks().loadEffectAlias);
    // Called through the host hook with no reference effect; the second section names an unknown
    // effect, so no object gains an effect.
    Effect::hostHooks().loadEffectAlias(*objects[0], bad.c_str(), nullptr, false);
    for (const auto& object : objects)
        EXPECT_EQ(object->effects.size(), 3u);
    // A name with a space and digits passes, while names with path separators, a drive colon, ".."
    // or a tab are refused.
    EXPECT_TRUE(Command::isValidAliasName(L"名前 1"));
    for (const wchar_t* name : {L"", L"a/b", L"a\\b", L"c:", L"..", L"x\ty"})
        EXPECT_FALSE(Command::isValidAliasName(name)) << name;
}

} // namespace
