// Shortcut keys as the user presses them on the program's main window: keyboard.ini moves a command
// to another key and takes one away, the key with Ctrl and Shift dropped runs when the whole
// combination has no command, and no key runs while an undo step is open.

#include "tests/ui/timeline/timeline_fixture.h"

#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "tests/support/temp_dir.h"
#include "ui/menu/shortcut_service.h"
#include "window/window_hooks.h"
#include "window/window_mouse.h"

#include <QTest>

#include <filesystem>
#include <string>

namespace {

using namespace TimelineTest;

size_t objectCount() { return objectsOn(0).size() + objectsOn(1).size() + objectsOn(2).size(); }

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(mainSurface(), key, modifiers);
    pump();
}

// The Edit commands a key reaches, registered as the menus do (under the same names).
void registerEditCommands() {
    auto& hooks = Window::windowHooks();
    hooks.registerShortcut(L"編集:オブジェクトをコピー", 0x4043, [] { Edit::EditCommand::copyObject(edit()); }, 0, 0);
    hooks.registerShortcut(L"編集:オブジェクトを複製", 0x4044, [] { Edit::EditCommand::duplicateObject(edit()); }, 0, 0);
    hooks.registerShortcut(L"編集:オブジェクトを分割", 0x53,
                           [] { Edit::EditCommand::splitObject(edit(), scene().cursorFrame); }, 0, 0);
    hooks.registerShortcut(L"編集:元に戻す", 0x405A, [] { undo().undo(); }, 0, 0);
}

// The user clicks the object on layer 0 at frame 40 (an undo leaves no focus); the cursor is there.
void focusAt40() {
    advanceClickClock();
    QTest::mouseClick(mainSurface(), Qt::LeftButton, Qt::NoModifier, areaPoint(40, 0));
    pump();
    scene().cursorFrame = 40;
    ASSERT_NE(scene().focusObject, nullptr);
}

TEST(ShortcutKeys, KeyboardIniKeysRunTheirCommandsOnTheMainWindow) {
    const auto file = ::Test::appDataDir() / "keyboard.ini";
    ::Test::writeFile(file, "[shortcut.0]\r\nname=編集:オブジェクトを複製\r\ncode=24644\r\n"
                            "[shortcut.1]\r\nname=編集:オブジェクトをコピー\r\ncode=0\r\n");
    runInProgram([] {
        ASSERT_NE(Window::ShortcutService::current(), nullptr);
        registerEditCommands();
        setZoom(10000);
        auto object = addFigure(0, 0, 99);
        focusAt40();
        ASSERT_EQ(scene().focusObject, object);
        ASSERT_EQ(Window::WindowMouseService::current()->focus, nullptr);
        const size_t steps = undo().getHistory()->steps.size();

        // Ctrl+D no longer duplicates; Ctrl+Shift+D does, in one undo step; Ctrl+Z undoes it.
        press(Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(objectCount(), 1u);
        press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(objectCount(), 2u);
        EXPECT_EQ(undo().getHistory()->steps.size(), steps + 1);
        press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(objectCount(), 1u);

        // Ctrl+C has no command any more: nothing is copied.
        focusAt40();
        press(Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(edit().copyBuffer.objects.empty());

        // S splits at the cursor, Shift+S as well (Shift dropped), Alt+S does not (Alt kept).
        press(Qt::Key_S);
        EXPECT_EQ(objectsOn(0).size(), 2u);
        press(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(objectsOn(0).size(), 1u);
        focusAt40();
        press(Qt::Key_S, Qt::ShiftModifier);
        EXPECT_EQ(objectsOn(0).size(), 2u);
        press(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(objectsOn(0).size(), 1u);
        focusAt40();
        press(Qt::Key_S, Qt::AltModifier);
        EXPECT_EQ(objectsOn(0).size(), 1u);

        // While an edit gesture holds its undo step open no key runs a command.
        focusAt40();
        undo().stepOpen = true;
        press(Qt::Key_S);
        press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        undo().stepOpen = false;
        EXPECT_EQ(objectCount(), 1u);
        focusAt40();
        press(Qt::Key_S);
        EXPECT_EQ(objectsOn(0).size(), 2u);
    });
    std::filesystem::remove(file);
}

} // namespace
