// The timeline's style metrics: a bad one ends start-up with the settings reader's error; a bad entry
// of the row-height list ends the list.

#include "tests/ui/timeline/timeline_fixture.h"

#include "app/entry.h"
#include "core/ini_file.h"
#include "core/text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "tests/support/child_run.h"


#include <cstdlib>
#include <filesystem>

namespace {

// Run in a process of its own (below): a start-up that fails part-way leaves the process's window
// system state unlike a fresh one, which the other tests of this binary must not inherit.
TEST(TimelineStyleRun, DISABLED_AMetricMissingNotAnIntegerOrBelowOneStopsTheWindowWithTheReadersError) {
    // The parent test passes this variable's name to the child run, so a plain run skips and never
    // starts the whole program inside the shared test process.
    if (!std::getenv("KORVEL_TIMELINE_STYLE_CHILD"))
        GTEST_SKIP() << "run by TimelineStyle in a process of its own";
    struct Row {
        const char* line;
        const char* message;
    } rows[] = {{"LayerHeight=0", "ini file parameter invalid format(int)."},
                {"TimeGaugeHeight=tall", "ini file parameter invalid format(int) or undefined."},
                {"LayerHeaderWidth=", "ini file parameter invalid format(int) or undefined."}};
    // The style file holds one bad line per row and is removed right after each start-up, so no
    // row, and no later test, reads another's settings.
    const auto style = ::Test::appDataDir() / "style.conf";
    for (const auto& row : rows) {
        ::Test::ensureUiThread();
        ::Test::BoxAnswerer boxes;
        ::Test::writeFile(style, std::string("[Layout]\n") + row.line + "\n");
        // applicationMain takes a writable argv ending in nullptr, with the program name as its
        // only entry.
        char name[] = "korvel2";
        char* argv[] = {name, nullptr};
        // A start-up stopped by a bad metric still returns 0. The failure shows instead as no
        // current EditComponent and a message box with the reader's text.
        EXPECT_EQ(App::applicationMain(1, argv), 0);
        std::filesystem::remove(style);
        EXPECT_EQ(Component::EditComponent::current(), nullptr);
        bool shown = false;
        // A row passes if any shown box contains the widened message as a substring.
        for (const auto& box : boxes.shown())
            shown = shown || box.request.text.find(System::toWide(row.message)) != std::wstring::npos;
        EXPECT_TRUE(shown) << row.line;
    }
}

// Runs the disabled test above as a child process, with a time limit, and fails if that run fails.
TEST(TimelineStyle, AMetricMissingNotAnIntegerOrBelowOneStopsTheWindowWithTheReadersError) {
    ::Test::expectChildRunPasses("KORVEL_TIMELINE_STYLE_CHILD", "TimelineStyleRun.*", 120000);
}

// The second row stops at "b,x", so 40 is never read. In the third, a third field ends the list.
// In the fourth, index 1 is missing, so Menu2 is ignored.
TEST(TimelineStyle, TheRowHeightListEndsAtItsFirstBadEntry) {
    struct Row {
        const char* text;
        std::vector<int> heights;
    } rows[] = {{"LayerHeightMenu0=a,20\nLayerHeightMenu1=b,30\n", {20, 30}},
                {"LayerHeightMenu0=a,20\nLayerHeightMenu1=b,x\nLayerHeightMenu2=c,40\n", {20}},
                {"LayerHeightMenu0=a,20\nLayerHeightMenu1=b,30,4\n", {20}},
                {"LayerHeightMenu0=a,20\nLayerHeightMenu2=c,40\n", {20}},
                {"LayerHeightMenu0=no comma\n", {}},
                {"", {}}};
    for (const auto& row : rows) {
        System::IniFile ini;
        const std::string text = std::string("[Layout]\n") + row.text;
        ini.loadMemory(text.c_str(), text.size());
        std::vector<int> heights;
        for (const auto& entry : Component::EditComponent::readLayerHeightList(ini.getSection("Layout")))
            heights.push_back(entry.height);
        EXPECT_EQ(heights, row.heights) << row.text;
    }
    // A non-ASCII label must come back as the same wide text.
    System::IniFile ini;
    const std::string text = "[Layout]\nLayerHeightMenu0=小さい,18\n";
    ini.loadMemory(text.c_str(), text.size());
    const auto list = Component::EditComponent::readLayerHeightList(ini.getSection("Layout"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].label, L"小さい");
}

} // namespace
