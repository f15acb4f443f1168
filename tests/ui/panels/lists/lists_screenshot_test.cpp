// The object and scene list windows under a virtual X display, for people to look at: the test runs
// its scene in a child process under scripts/with-display.sh, which saves
// build/screenshots/lists_windows.png (three scenes in the scene list, the second current; four
// objects under the cursor in the object list, the figure focused) with screenshot_tool.

#include "tests/ui/panels/lists/lists_fixture.h"
#include "tests/support/ui_thread.h"

#include "edit/edit_command.h"
#include "edit/edit_hooks.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "ui/panels/object_list_component.h"
#include "ui/panels/scene_list_component.h"

#include <QImage>

#include <cstdlib>
#include <filesystem>

#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif

namespace {

using namespace TimelineTest;
using namespace ListsTest;
namespace fs = std::filesystem;

TEST(ListsScreenshotScene, DISABLED_BothListsShown) {
    const char* folder = std::getenv("KORVEL_LISTS_SHOTS");
    if (!folder)
        GTEST_SKIP() << "run by ListsScreenshot under a virtual display";
    runInProgram([&] {
        auto& ask = Edit::editHooks().showSceneValuesDialog;
        const auto saved = ask;
        ask = [](const std::wstring&, Edit::SceneValues&) { return true; };
        for (const wchar_t* name : {L"オープニング", L"本編"}) {
            Edit::SceneValues values;
            values.name = name;
            edit().createScene(values, -1);
        }
        ask = saved;
        int layer = 0;
        for (const wchar_t* effect : {L"図形", L"テキスト", L"音声ファイル", L"カメラ制御"})
            Edit::EditCommand::createObject(edit(), effect, layer++, 0);
        edit().setCurrentFrame(5);
        pump();
        auto& objects = objectList();
        auto& scenes = sceneList();
        ASSERT_EQ(objects.row(4), nullptr);
        ASSERT_NE(objects.row(3), nullptr);
        clickAt(centreOf(*objects.row(0)));
        ::Test::pumpUntil([] { return false; }, 300);
        const fs::path file = fs::path(folder) / "lists_windows.png";
        ASSERT_TRUE(saveScreen(file.string()));
        QImage picture(QString::fromStdString(file.string()));
        ASSERT_FALSE(picture.isNull());
        for (const Window::WindowControl* row : {static_cast<Window::WindowControl*>(objects.row(3)),
                                                 static_cast<Window::WindowControl*>(scenes.row(2))})
            EXPECT_TRUE(picture.rect().contains(mainSurface()->mapToGlobal(centreOf(*row))));
    });
}

TEST(ListsScreenshot, BothListsUnderAVirtualDisplay) {
    const fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    fs::remove(shots / "lists_windows.png");
    if (!runUnderDisplay("ListsScreenshotScene.*", {{"KORVEL_LISTS_SHOTS", QString::fromStdString(shots.string())}}))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(fs::exists(shots / "lists_windows.png"));
}

} // namespace
