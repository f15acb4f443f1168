// The media explorer under a virtual X display, for people to look at: the test runs its scene in a
// child process under scripts/with-display.sh, which saves build/screenshots/explorer_window.png (the
// explorer docked at the left, showing a folder of a temporary tree named by its bookmark).

#include "tests/ui/timeline/timeline_fixture.h"

#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "ui/panels/explorer_component.h"

#include <QImage>

#include <cstdlib>
#include <filesystem>

#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif

namespace {

using namespace TimelineTest;
namespace fs = std::filesystem;

// The DISABLED_ prefix keeps ordinary runs from choosing this scene, and it also skips unless
// KORVEL_EXPLORER_SHOTS names the picture folder, as the test below sets it for its child process.
TEST(ExplorerScreenshotScene, DISABLED_ABookmarkedFolder) {
    const char* folder = std::getenv("KORVEL_EXPLORER_SHOTS");
    if (!folder)
        GTEST_SKIP() << "run by ExplorerScreenshot under a virtual display";
    ShownExplorers shown;
    ::Test::TempDir tree("korvel-explorer-shot");
    for (const char* name : {"footage", "footage/day 2", "footage/day 10", "footage/day 1", "footage/titles"})
        fs::create_directories(tree / name);
    ::Test::writeFile(tree / "footage/take.1.txt", "note");
    ::Test::writeFile(::Test::appDataDir() / "explorer.ini",
                      "[bookmark.0]\r\nname=素材\r\npath=" + (tree / "footage").string() + "\r\n");
    runInProgram([&] {
        auto* window = Component::ExplorerComponent::instance(0);
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->browseTo((tree / "footage").wstring()));
        ::Test::pumpUntil([] { return false; }, 500);
        EXPECT_EQ(window->pathBox.text, L"素材");
        const fs::path file = fs::path(folder) / "explorer_window.png";
        ASSERT_TRUE(saveScreen(file.string()));
        QImage picture(QString::fromStdString(file.string()));
        ASSERT_FALSE(picture.isNull());
        const auto& box = window->pathBox.fullRect;
        // The path box's bottom-right corner, mapped to screen coordinates, has to fall inside the
        // saved picture.
        EXPECT_TRUE(picture.rect().contains(mainSurface()->mapToGlobal(QPoint(box.x + box.w, box.y + box.h))));
    });
    // The bookmark file is removed once the program has run, so later tests start without the
    // bookmark.
    fs::remove(::Test::appDataDir() / "explorer.ini");
}

TEST(ExplorerScreenshot, ABookmarkedFolderUnderAVirtualDisplay) {
    const fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    // A picture left from an earlier run is removed first, so the check at the end shows that this
    // run wrote it.
    fs::remove(shots / "explorer_window.png");
    if (!runUnderDisplay("ExplorerScreenshotScene.*",
                         {{"KORVEL_EXPLORER_SHOTS", QString::fromStdString(shots.string())}}))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(fs::exists(shots / "explorer_window.png"));
}

} // namespace
