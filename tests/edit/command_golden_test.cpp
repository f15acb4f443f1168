// A project built only through the edit commands, the scene commands and the zno import, saved and
// compared with a file written by hand from the placement, split, gap and paste arithmetic. A fresh
// edit service loads and saves it byte for byte; undoing every step of every scene leaves what the
// scene commands and the import made (they record no step); redoing every step gives the file again.

#include "core/file_name.h"
#include "core/text.h"
#include "edit/edit_command.h"
#include "edit/file_text.h"
#include "edit/scene.h"
#include "platform/system/codepage.h"
#include "tests/edit/command_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace EditTest;
namespace Command = Edit::EditCommand;

// A movie input with two sound tracks and no items of its own.
inline constexpr wchar_t TwoTrackMovieName[] = L"テスト二音声動画";
struct TwoTrackMovie : EffectBase {
    TwoTrackMovie() : EffectBase(TwoTrackMovieName, KindInput, MediaVideoAudio) {}
    int getTrackCount(int kind) override { return kind == 0 ? 1 : 2; }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TwoTrackMovie>(); }
};

// Two objects on layer 1 (counted from 1), the second chained to the first, and a grouped one on layer 2.
const char* const ZnoText = "[zandri]\nwidth=320\nheight=240\nrate=24\nscale=1\n"
                            "[0]\nlayer=1\nstart=1\nend=30\ngroup=1\n[0.0]\n_name=テスト音声入力\n値=0,100,1\n"
                            "[1]\nlayer=1\nstart=31\nend=60\nchain=1\n[1.0]\n_name=テスト音声入力\n値=50,80,1\n"
                            "[2]\nlayer=2\nstart=5\nend=9\ngroup=1\n[2.0]\n_name=テスト音声入力\n値=10,20,1\n";

using TestText::wide;

class CommandGolden : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        registry->registerEffect<TwoTrackMovie>();
        effectConf.loadMemory(reinterpret_cast<const char*>(u8"[OldScript.trackmode]\n1=直線移動\n"));
        auto& hooks = Edit::editHooks();
        hooks.showSceneValuesDialog = [](const std::wstring&, Edit::SceneValues&) { return true; };
        hooks.showTextDialog = [](const std::wstring&, std::wstring& text) {
            text = L"複製";
            return true;
        };
        hooks.showFrameLengthDialog = [](const std::wstring&, int& frames) {
            frames = 5;
            return true;
        };
        hooks.showAliasDialog = [](const std::wstring&, std::wstring& name, std::wstring& folder) {
            name = L"golden-commands";
            folder.clear();
            return true;
        };
        aliasPath = System::FileName::expanded(L"%Alias%/golden-commands.object");
    }
    void TearDown() override {
        std::filesystem::remove(Edit::fsPath(aliasPath));
        CommandFixture::TearDown();
    }

    // The root scene: placement, a section point, a filter, a group split in two, a paste moved past
    // what it meets, a range cut with closed gaps, a trim, a sound separation, empty frames and an alias.
    void buildRoot() {
        auto a = Command::createObject(edit(), SoundInputName, 0, 0);   // [0,80]
        auto b = Command::createObject(edit(), SoundInputName, 0, 30);  // after a: [81,161]
        auto c = Command::createObject(edit(), SoundInputName, 1, 200); // [200,280]
        auto d = Command::createObject(edit(), SoundInputName, 1, 150); // ends before c: [150,199]
        Command::createSection(edit(), a, 40);
        Command::setEffect(edit(), a, SoundFilterName, nullptr, false);
        select({b, d});
        Command::setGroup(edit());
        Command::splitObject(edit(), 160); // b: [81,159] [160,161]; d: [150,159] [160,199]
        Command::clearSelection(scene());
        scene().focusObject = a;
        Command::copyObject(edit());
        Command::pasteObject(edit(), 0, 100); // past [81,159] and [160,161]: [162,242], point 202
        setRange(170, 189);
        Command::cutRangeObject(edit(), true); // [170,189] out of the paste and of d's right part
        select({c});                           // moved to [180,260]
        setRange(200, 219);
        Command::trimObject(edit()); // [200,219] back to 180
        Command::createObject(edit(), TwoTrackMovieName, 3, 0);
        Command::separateAudioObject(edit()); // the focus: the movie
        Command::insertNullFrame(edit(), 165);
        scene().focusObject = a;
        Command::saveObjectAlias(edit());
        Command::loadObjectAlias(edit(), aliasPath, 1, 100); // its point keeps it whole: past every object
    }
    // A second scene with a group, duplicated, then an imported zno file.
    void buildScenes() {
        ASSERT_TRUE(edit().createScene(Edit::SceneValues{L"場面", 640, 360, 30000, 1001, 48000, {0, 0, 1, 1}}, -1));
        auto g = Command::createObject(edit(), SoundInputName, 0, 10);
        auto h = Command::createObject(edit(), SoundInputName, 2, 0);
        select({g, h});
        Command::setGroup(edit());
        Command::clearSelection(scene());
        edit().duplicateScene(1);
        const auto zno = dir / "古い場面.zno";
        ::Test::writeFile(zno, Platform::encodeCp932(System::toWide(ZnoText)));
        ASSERT_TRUE(edit().importZnoScene(wide(zno)));
    }
    // The focus is written and undo does not restore it: every save starts without one.
    std::string save(const std::string& name) {
        for (const auto& [id, each] : edit().project.scenes)
            each->focusObject = nullptr;
        const auto path = dir / name;
        EXPECT_TRUE(edit().saveProject(wide(path), true));
        return ::Test::readFile(path);
    }
    void eachScene(void (Undo::UndoService::*step)(), bool (Undo::UndoService::*can)() const) {
        for (int id : {3, 2, 1, 0}) {
            edit().updateScene(id);
            while ((undo().*can)())
                (undo().*step)();
        }
        edit().updateScene(3);
    }
    static std::string golden(const char* name) {
        return ::Test::readFile(std::filesystem::path(KORVEL_EDIT_TEST_DATA) / name);
    }

    ::Test::TempDir dir;
    std::wstring aliasPath;
};

TEST_F(CommandGolden, BuildSaveLoadUndoRedo) {
    buildRoot();
    buildScenes();
    ASSERT_EQ(scene().id, 3);
    const std::string written = save("built.kvp2");
    EXPECT_EQ(written, golden("commands.kvp2"));

    eachScene(&Undo::UndoService::undo, &Undo::UndoService::canUndo);
    EXPECT_EQ(save("undone.kvp2"), golden("commands_undone.kvp2"));
    eachScene(&Undo::UndoService::redo, &Undo::UndoService::canRedo);
    EXPECT_EQ(save("redone.kvp2"), written);

    restart();
    ASSERT_TRUE(edit().loadProject(wide(dir / "built.kvp2"), false, false, false));
    EXPECT_EQ(save("again.kvp2"), written);
}

} // namespace
