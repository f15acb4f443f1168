// Palettes: the default palette, reading and writing palette files, colour names, preset colours,
// lists, and renaming and naming without losing or misplacing palette files.

#include "core/file_name.h"
#include "core/text.h"
#include "effect/effect_host.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effect/movement.h"
#include "effect/movement_params.h"
#include "effect/palette.h"
#include "tests/effect/effect_test_support.h"
#include "tests/support/file_system_faults.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace Effect;

// Each test runs against a real, emptied palette folder with error reports and update sections
// captured, so a test can count what one manager call reported and grouped.
class Palettes : public testing::Test {
protected:
    void SetUp() override {
        // The folder comes from expanding the same %Default% placeholder the manager uses, so the
        // helpers below read and write the files the manager sees.
        folder = System::toUtf8(System::FileName::expanded(L"%Default%"));
        // Start from an empty folder also when every test of the binary runs in one process.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Errors are collected as UTF-8 from both the wide and the narrow hook, so tests compare
        // them with narrow literals and can count them.
        hostHooks().showError = [this](const std::wstring& text) { errors.push_back(System::toUtf8(text)); };
        hostHooks().showErrorA = [this](const std::string& text) { errors.push_back(text); };
        PaletteManager::updateSection() = [this](const std::function<void()>& change) {
            ++sections;
            change();
        };
    }
    // All three hooks capture this fixture, so they are reset before it is destroyed.
    void TearDown() override {
        hostHooks().showError = nullptr;
        hostHooks().showErrorA = nullptr;
        PaletteManager::updateSection() = nullptr;
    }
    void write(const std::string& name, const std::string& text) { ::Test::writeFile(folder + "/" + name, text); }
    std::string read(const std::string& name) const { return ::Test::readFile(folder + "/" + name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(folder + "/" + name); }
    // Sorted so comparisons do not depend on the order in which the file system lists entries.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string folder;
    std::vector<std::string> errors;
    int sections = 0;
    // Built before SetUp runs, so the folder and hooks are only in place for its later calls.
    PaletteManager manager;
};

TEST_F(Palettes, EmptyFolderGetsTheDefaultPalette) {
    // Finding no palette file, loading creates and saves a default palette of 64 entries.
    manager.loadPalettes();
    ASSERT_EQ(manager.paletteCount(), 1u);
    const Palette* palette = manager.findPalette(L"default");
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(palette->entries.size(), 64u);
    const std::string text = read("default.palette");
    // rfind with start 0 can only match at position 0, so this checks a prefix; the greys step
    // down by 0x20 from ff to 20 before red starts entry 8.
    EXPECT_EQ(text.rfind("0=ffffff|white\r\n1=dfdfdf\r\n2=bfbfbf\r\n3=9f9f9f\r\n4=808080\r\n5=606060\r\n6=404040\r\n"
                         "7=202020\r\n8=ff0000|red\r\n9=df0000\r\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("56=000000|black\r\n"), std::string::npos);
    EXPECT_NE(text.find("63=000000\r\n"), std::string::npos);
    // Eight named base colours become preset colours, white first.
    const auto colors = manager.getPresetColorList();
    ASSERT_EQ(colors.size(), 8u);
    EXPECT_EQ(colors[0]->name, L"white");
    EXPECT_EQ(colors[1]->name, L"red");
    EXPECT_EQ(colors[7]->name, L"black");
    // ff becomes 1, and alpha is always 1 since the file stores only six hex digits.
    EXPECT_EQ(colors[1]->color, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(colors[1]->getSectionName(), "Color.red");
}

TEST_F(Palettes, ReadingSkipsBadLinesAndLaterLinesWin) {
    // Skipped: the comment line, index 64 and -1 outside 0 to 63, a line without "=", a line with
    // two "=", a non-numeric index, five hex digits and non-hex digits; entry 2 keeps its opaque
    // black.
    write("p.palette",
          "; comment\r\n64=ff0000\r\n-1=ff0000\r\n3\r\n3=ff0000=x\r\na=ff0000\r\n2=12345\r\n2=zz0000\r\n"
          "5= 0a0b0c \r\n3=ff0000|old\r\n3=ff0000\r\n4=00ff00|green|x\r\n"
          "6=0000ff|blue\r|x\r\n7=0000ff|a\tb\r\n");
    manager.loadPalettes();
    // Bad lines are skipped without any error report.
    EXPECT_TRUE(errors.empty());
    const Palette* palette = manager.findPalette(L"p");
    ASSERT_NE(palette, nullptr);
    // With a palette file present, no default palette is created.
    EXPECT_EQ(manager.findPalette(L"default"), nullptr);
    const auto& e = palette->entries;
    EXPECT_EQ(e[2].color, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(e[3].color, (std::array<float, 4>{1, 0, 0, 1}));
    // The second line for entry 3 has no name, and as the later line it clears "old".
    EXPECT_TRUE(e[3].name.empty());
    EXPECT_EQ(e[4].color, (std::array<float, 4>{0, 1, 0, 1}));
    // Text after a second "|" is dropped, so the name is just "green".
    EXPECT_EQ(e[4].name, L"green");
    // Spaces around the hex digits are trimmed: 0a = 10 and 0c = 12.
    EXPECT_FLOAT_EQ(e[5].color[0], 10 / 255.0f);
    EXPECT_FLOAT_EQ(e[5].color[2], 12 / 255.0f);
    // An entry no line mentions stays opaque black.
    EXPECT_EQ(e[63].color, (std::array<float, 4>{0, 0, 0, 1}));
    ASSERT_NE(manager.findPresetColor(L"green"), nullptr);
    // A name with a control character would not read back after a save: the colour stays unnamed.
    for (size_t k : {6u, 7u}) {
        EXPECT_EQ(e[k].color, (std::array<float, 4>{0, 0, 1, 1})) << k;
        EXPECT_TRUE(e[k].name.empty()) << k;
    }
}

TEST_F(Palettes, SavedPaletteReadsBackTheSame) {
    Palette palette;
    palette.name = L"暖色.明るい";
    palette.entries[0] = {{1, 0.5f, 0.25f, 1}, L"オレンジ"};
    palette.entries[63] = {{0.2f, 0.4f, 0.6f, 1}, L""};
    // A dot and non-ASCII characters in the name must survive as a file name and read back
    // unchanged.
    ASSERT_TRUE(manager.savePalette(palette));
    manager.loadPalettes();
    const Palette* loaded = manager.findPalette(L"暖色.明るい");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->entries[0].name, L"オレンジ");
    // 0.5 · 255 = 127.5 is stored as 80, which reads back as 128 / 255, not 0.5; 0.6 · 255 = 153
    // reads back exactly.
    EXPECT_FLOAT_EQ(loaded->entries[0].color[1], 128 / 255.0f);
    EXPECT_FLOAT_EQ(loaded->entries[63].color[2], 153 / 255.0f);
    const auto list = manager.getPaletteList();
    ASSERT_EQ(list.size(), 1u);
    // The single dot splits the name into group and label.
    EXPECT_EQ(list[0].group, L"暖色");
    EXPECT_EQ(list[0].label, L"明るい");
}

TEST_F(Palettes, GroupsAndLabelsOfNames) {
    for (const char* name : {"x.y", "a.b.c", "warm.light", "plain", "warm.dark", ".z", "q."})
        write(std::string(name) + ".palette", "0=ffffff\r\n");
    manager.loadPalettes();
    struct Row {
        std::wstring name, group, label;
    };
    std::vector<Row> rows;
    for (const auto& item : manager.getPaletteList())
        rows.push_back({item.palette->name, item.group, item.label});
    // Code-unit order puts "." (0x2E) before the letters, so ".z" comes first; rows[5] is
    // "warm.light".
    ASSERT_EQ(rows.size(), 7u);
    // Sorted by name in code-unit order.
    EXPECT_EQ(rows[0].name, L".z");
    EXPECT_EQ(rows[1].name, L"a.b.c");
    // A name with more than one dot gets no group and keeps the whole name as its label; "q." has
    // an empty label part and also gets no group.
    EXPECT_EQ(rows[1].group, L"");
    EXPECT_EQ(rows[1].label, L"a.b.c");
    EXPECT_EQ(rows[2].name, L"plain");
    EXPECT_EQ(rows[3].name, L"q.");
    EXPECT_EQ(rows[3].group, L"");
    EXPECT_EQ(rows[4].name, L"warm.dark");
    EXPECT_EQ(rows[4].group, L"warm");
    EXPECT_EQ(rows[4].label, L"dark");
    EXPECT_EQ(rows[6].name, L"x.y");
    EXPECT_EQ(rows[6].label, L"y");
    // Group names are listed once each and sorted: "warm" comes from two palettes, and ".z" and
    // "q." contribute none.
    EXPECT_EQ(manager.getPaletteGroupNames(), (std::vector<std::wstring>{L"warm", L"x"}));
}

TEST_F(Palettes, NamingAColourTakesTheNameFromOtherPalettes) {
    write("a.palette", "0=ff0000\r\n1=00ff00|lime\r\n");
    write("b.palette", "0=ff0000|red\r\n");
    manager.loadPalettes();
    ASSERT_NE(manager.findPresetColor(L"red"), nullptr);
    // The name is taken from b entry 0 and given to a entry 0; both files are rewritten within a
    // single update section.
    manager.setColorName(L"a", 0, L"red");
    EXPECT_EQ(sections, 1);
    EXPECT_EQ(manager.findPalette(L"a")->entries[0].name, L"red");
    EXPECT_TRUE(manager.findPalette(L"b")->entries[0].name.empty());
    EXPECT_EQ(read("b.palette").substr(0, 10), "0=ff0000\r\n");
    EXPECT_EQ(read("a.palette").substr(0, 14), "0=ff0000|red\r\n");
    // Preset colours follow, numbered over palettes in name order.
    const auto colors = manager.getPresetColorList();
    // Palette a sorts before b, so its entries 0 and 1 give the preset order red, lime.
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[0]->name, L"red");
    EXPECT_EQ(colors[1]->name, L"lime");
    // Clearing a name removes its preset colour and opens its own update section.
    manager.setColorName(L"a", 1, std::nullopt);
    EXPECT_EQ(manager.findPresetColor(L"lime"), nullptr);
    EXPECT_EQ(sections, 2);
}

TEST_F(Palettes, ColourNamesTheFileCannotHoldAreRefused) {
    // A line break would start a line of its own (here: entry 5), "|" would cut the name short and
    // "=" would make a line of three fields, which the reader skips with its colour.
    write("a.palette", "0=ff0000|red\r\n");
    manager.loadPalettes();
    const std::string before = read("a.palette");
    for (const wchar_t* name : {L"x\n5=000000", L"x\r", L"a|b", L"tab\there", L"a=b"}) {
        // Each refused name leaves the entry, the file, the preset colour and the section count
        // untouched.
        manager.setColorName(L"a", 0, std::wstring(name));
        EXPECT_EQ(manager.findPalette(L"a")->entries[0].name, L"red") << System::toUtf8(name);
        EXPECT_EQ(read("a.palette"), before) << System::toUtf8(name);
    }
    EXPECT_NE(manager.findPresetColor(L"red"), nullptr);
    EXPECT_EQ(sections, 0);
}

TEST_F(Palettes, TheFirstColourOfANameWins) {
    write("a.palette", "0=ff0000|same\r\n");
    write("b.palette", "0=0000ff|same\r\n");
    manager.loadPalettes();
    ASSERT_NE(manager.findPresetColor(L"same"), nullptr);
    // Palette a is read before b, so its red keeps the name and b's blue gives no second preset
    // colour.
    EXPECT_EQ(manager.findPresetColor(L"same")->color, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(manager.getPresetColorList().size(), 1u);
}

TEST_F(Palettes, ColoursAreFoundByTheirNames) {
    write("a.palette", "0=ff8000|orange\r\n1=123456\r\n");
    manager.loadPalettes();
    std::array<float, 4> color{};
    ASSERT_TRUE(manager.findColor(L"orange", color));
    // 80 hex is 128, so the green channel is 128 / 255.
    EXPECT_EQ(color, (std::array<float, 4>{1, 128 / 255.0f, 0, 1}));
    // Matching is exact: a different case, an empty name and the hex text of an unnamed entry all
    // fail.
    EXPECT_FALSE(manager.findColor(L"Orange", color)); // names are exact
    EXPECT_FALSE(manager.findColor(L"", color));
    EXPECT_FALSE(manager.findColor(L"123456", color));
}

TEST_F(Palettes, RenameMovesTheFile) {
    write("old.palette", "0=ff0000|red\r\n");
    manager.loadPalettes();
    EXPECT_TRUE(manager.renamePalette(L"old", L"new"));
    EXPECT_EQ(sections, 1);
    EXPECT_TRUE(errors.empty());
    // The old file is gone rather than copied, and the palette keeps its entries under the new
    // name.
    EXPECT_EQ(files(), std::vector<std::string>{"new.palette"});
    ASSERT_NE(manager.findPalette(L"new"), nullptr);
    EXPECT_EQ(manager.findPalette(L"old"), nullptr);
    EXPECT_EQ(manager.findPalette(L"new")->entries[0].name, L"red");
}

TEST_F(Palettes, RenameWorksWithoutHardLinks) {
    // A portable install on a USB stick: FAT and exFAT have no hard links.
    ::Test::FileSystemWithout fat(::Test::FileSystemWithout::HardLinks);
    write("old.palette", "0=ff0000|red\r\n");
    write("kept.palette", "0=00ff00\r\n");
    manager.loadPalettes();
    EXPECT_TRUE(manager.renamePalette(L"old", L"new"));
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(files(), (std::vector<std::string>{"kept.palette", "new.palette"}));
    // Without the overwrite flag a rename onto an existing palette is refused, and both files keep
    // their bytes.
    EXPECT_FALSE(manager.renamePalette(L"new", L"kept"));
    EXPECT_EQ(read("kept.palette"), "0=00ff00\r\n");
    EXPECT_EQ(read("new.palette"), "0=ff0000|red\r\n");
}

TEST_F(Palettes, RenameOntoAnExistingNameKeepsBothPalettes) {
    write("one.palette", "0=ff0000\r\n");
    write("two.palette", "0=00ff00\r\n");
    manager.loadPalettes();
    EXPECT_FALSE(manager.renamePalette(L"one", L"two"));
    // The refusal is reported exactly once, and nothing on disk or in memory changes.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(files(), (std::vector<std::string>{"one.palette", "two.palette"}));
    EXPECT_EQ(read("two.palette"), "0=00ff00\r\n");
    EXPECT_EQ(manager.paletteCount(), 2u);
    // A file without a registered palette is not replaced either.
    write("three.palette", "");
    EXPECT_FALSE(manager.renamePalette(L"one", L"three"));
    EXPECT_TRUE(exists("one.palette"));
}

// Once the user agreed to overwrite, the move replaces the other palette in one step; a move that
// fails leaves the other palette and its file as they were.
TEST_F(Palettes, RenameReplacingTheOtherMovesOverItAndAFailedMoveKeepsIt) {
    write("one.palette", "0=ff0000|rot\r\n");
    write("two.palette", "0=00ff00|gruen\r\n");
    write("three.palette", "0=0000ff\r\n");
    manager.loadPalettes();
    ::unlink((folder + "/three.palette").c_str());  // gone under the manager: its move fails
    EXPECT_FALSE(manager.renamePalette(L"three", L"two", true));
    // The failed move is reported; two's file, its palette and its preset colour "gruen" all
    // remain.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(read("two.palette"), "0=00ff00|gruen\r\n");
    ASSERT_NE(manager.findPalette(L"two"), nullptr);
    EXPECT_NE(manager.findPresetColor(L"gruen"), nullptr);

    // With the overwrite flag, one's file replaces two's, and two's preset colour goes with it; no
    // new error is added.
    EXPECT_TRUE(manager.renamePalette(L"one", L"two", true));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(files(), std::vector<std::string>{"two.palette"});
    EXPECT_EQ(read("two.palette"), "0=ff0000|rot\r\n");
    EXPECT_EQ(manager.findPalette(L"one"), nullptr);
    EXPECT_EQ(manager.paletteCount(), 1u);
    EXPECT_EQ(manager.findPresetColor(L"gruen"), nullptr);
    EXPECT_NE(manager.findPresetColor(L"rot"), nullptr);
}

TEST_F(Palettes, RemoveTakesThePaletteItsFileAndItsPresetColoursAway) {
    write("one.palette", "0=ff0000|rot\r\n");
    write("two.palette", "0=00ff00|gruen\r\n");
    manager.loadPalettes();
    // The first palette follows name order, so "one" comes before "two".
    ASSERT_EQ(manager.getFirstPalette()->name, L"one");
    const auto held = manager.getPalette(L"one");
    // Reset so only the removal's update sections are counted.
    sections = 0;
    EXPECT_TRUE(manager.removePalette(L"one"));
    EXPECT_EQ(sections, 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(files(), std::vector<std::string>{"two.palette"});
    EXPECT_EQ(manager.findPalette(L"one"), nullptr);
    EXPECT_EQ(manager.findPresetColor(L"rot"), nullptr);
    EXPECT_NE(manager.findPresetColor(L"gruen"), nullptr);
    EXPECT_EQ(manager.getFirstPalette()->name, L"two");
    // A holder of the removed palette keeps its entries.
    EXPECT_EQ(held->entries[0].name, L"rot");
    // With the other palette gone, a rename onto its name goes through.
    write("three.palette", "0=0000ff\r\n");
    // Loading again registers three.palette, which was written after the first load.
    manager.loadPalettes();
    EXPECT_TRUE(manager.removePalette(L"two"));
    // With "two" removed, nothing blocks the rename even without the overwrite flag.
    EXPECT_TRUE(manager.renamePalette(L"three", L"two"));
    EXPECT_EQ(read("two.palette"), "0=0000ff\r\n");
    // A file without a registered palette is deleted; a name with neither is refused silently.
    write("stray.palette", "");
    // Only a file exists for "stray"; removal deletes it and reports success.
    EXPECT_TRUE(manager.removePalette(L"stray"));
    EXPECT_FALSE(exists("stray.palette"));
    // With neither a palette nor a file, removal fails without an error report.
    EXPECT_FALSE(manager.removePalette(L"none"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(Palettes, RemoveThatCannotDeleteTheFileKeepsThePalette) {
    write("kept.palette", "0=ff0000|rot\r\n");
    manager.loadPalettes();
    // Something that is not a file stands in its place now: the deletion fails, as a busy or
    // protected file does.
    std::filesystem::remove(folder + "/kept.palette");
    std::filesystem::create_directories(folder + "/kept.palette/inside");
    const bool removed = manager.removePalette(L"kept");
    // The failed deletion is reported once, and the palette and its preset colour stay registered.
    EXPECT_FALSE(removed);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(exists("kept.palette/inside"));
    EXPECT_NE(manager.findPalette(L"kept"), nullptr);
    EXPECT_NE(manager.findPresetColor(L"rot"), nullptr);
}

TEST_F(Palettes, TypedNamesStayInTheFolderAndInTheLists) {
    const std::wstring names[] = {L"../escape", L"a/b", L"c\\d", L"e:f", L".hidden", L"tab\there", L"50%",
                                  L"%2F", L"..", L"."};
    for (const auto& name : names) {
        Palette palette;
        palette.name = name;
        // &name - names is the index, so each palette names a different colour, c0 to c9, and no
        // preset name collides.
        palette.entries[1].name = L"c" + std::to_wstring(&name - names);
        ASSERT_TRUE(manager.savePalette(palette)) << System::toUtf8(name);
    }
    // Every file is directly inside the folder, none hidden, and each reads back under its name.
    for (const auto& file : files())
        EXPECT_NE(file[0], '.') << file;
    // A name with "../" must not climb out of the folder.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder).parent_path() / "escape.palette"));
    // As many files as names means no two names were mapped onto the same file.
    EXPECT_EQ(files().size(), std::size(names));
    manager.loadPalettes();
    EXPECT_TRUE(errors.empty());
    // Reloading finds each palette under its typed name, so the file name gives back the original
    // name.
    EXPECT_EQ(manager.paletteCount(), std::size(names));
    for (const auto& name : names)
        EXPECT_NE(manager.findPalette(name), nullptr) << System::toUtf8(name);
    // An empty name has no file path and throws.
    EXPECT_THROW(PaletteManager::getPalettePath(L""), std::exception);
}

TEST_F(Palettes, DuplicateNamesAreReportedAndTheFirstStays) {
    write("dup.palette", "0=ff0000\r\n");
    manager.loadPalettes();
    // The file is already registered by loadPalettes, so registering it again is a duplicate.
    manager.registerPalette(System::toWide(folder + "/dup.palette"));
    ASSERT_EQ(errors.size(), 1u);
    // The report names the palette and gives the reason.
    EXPECT_NE(errors[0].find("Failed to register palette. [dup]"), std::string::npos);
    EXPECT_NE(errors[0].find("Duplicate params with the same key exist."), std::string::npos);
    // A file that cannot be read registers nothing and says nothing.
    manager.registerPalette(System::toWide(folder + "/missing.palette"));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(manager.paletteCount(), 1u);
}

TEST_F(Palettes, SaveFailureIsReportedAndKeepsThePaletteInMemory) {
    write("keep.palette", "0=ff0000\r\n");
    manager.loadPalettes();
    Palette* palette = manager.findPalette(L"keep");
    palette->entries[0].color = {0, 0, 1, 1};
    // Removing the folder makes the write fail.
    std::filesystem::remove_all(folder);
    EXPECT_FALSE(manager.savePalette(*palette));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "パレットの保存に失敗しました");
    // The change made in memory is kept, so the user can retry the save.
    EXPECT_EQ(palette->entries[0].color, (std::array<float, 4>{0, 0, 1, 1}));
}

} // namespace

namespace {

using namespace Effect;

// Uses the shared host fixture, whose settings document and error list outlive the managers
// created in each test.
class PaletteSettings : public EffectTest::HostFixture {};

// Preset colours and curve presets keep their menu settings in the settings document, and the
// number items use the registry's movements once there is one.
TEST_F(PaletteSettings, MenuSettingsOfPresetColoursAndCurvePresetsAreKept) {
    std::filesystem::remove_all(System::toUtf8(System::FileName::expanded(L"%Default%")));
    std::filesystem::create_directories(System::toUtf8(System::FileName::expanded(L"%Default%")));
    {
        PaletteManager palettes;
        palettes.loadPalettes();
        palettes.findPresetColor(L"red")->label = L"基本";
        palettes.findPresetColor(L"red")->order = 40;
        // Writes a user preset file before loading, so the preset manager registers it and it can
        // be hidden.
        MovementParamsDefine::saveMovementParamsFile(MovementParamsManager::getUserPresetPath(L"ふわり"), {0.5, 0, 0.5, 1});
        MovementParamsManager presets;
        presets.loadMovementParams();
        presets.find(L"ふわり")->hide = 1;
    }
    EXPECT_EQ(settings.getSection("Color.red").getValue("label").toString(), L"基本");
    EXPECT_EQ(settings.getSection("Color.red").getValue("order").toInt(), 40);
    EXPECT_EQ(settings.getSection("Params.ふわり").getValue("hide").toInt(), 1);
    // Read back: the stored order wins over the registration number.
    PaletteManager palettes;
    palettes.loadPalettes();
    // The stored order 40 puts red after all other preset colours of the default palette.
    EXPECT_EQ(palettes.getPresetColorList().back()->name, L"red");
    // Only red has a stored label, so it is the only label listed.
    EXPECT_EQ(palettes.getPresetColorLabels(), std::vector<std::wstring>{L"基本"});
    EXPECT_TRUE(errors.empty());
}

TEST_F(PaletteSettings, NumberItemsUseTheRegistryMovements) {
    std::vector<EffectItem*> items;
    EffectService registry;
    EffectItemNumber item(items, L"X", 1, -10, 10, 0.1);
    // While a registry exists, a new number item starts with that registry's no-move movement.
    EXPECT_EQ(item.movement, registry.findMovement(NoMove::Name).movement.get());
    item.fromString("1.0,2.0,直線移動,0");
    // The third field names the movement, which is looked up in the registry; toString writes the
    // same text back.
    EXPECT_EQ(item.movement, registry.findMovement(LinearMove::Name).movement.get());
    EXPECT_EQ(item.toString(), "1.0,2.0,直線移動,0");
    item.fromString("3.5");
    // A bare number has no movement field and falls back to defaultNoMove, and it is written back
    // as the bare number.
    EXPECT_EQ(item.movement, defaultNoMove);
    EXPECT_EQ(item.toString(), "3.5");
}

} // namespace
