// Shortcut keys as the user presses them on the program's main window: keyboard.ini moves a command
// to another key and takes one away, the key with Ctrl and Shift dropped runs when the whole
// combination has no command, and no key runs while an undo step is open.

#include "tests/ui/timeline/timeline_fixture.h"
#include "tests/support/ui_thread.h"
#include "tests/ui/menu/list_view_mouse.h"

#include "core/logger.h"
#include "core/singleton.h"
#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "platform/window/dialog_window.h"
#include "platform/window/list_view.h"
#include "tests/support/temp_dir.h"
#include "ui/dialogs/shortcut_key_dialog.h"
#include "ui/menu/shortcut_service.h"
#include "window/window_hooks.h"
#include "window/window_mouse.h"
#include "window/window_service.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

using namespace TimelineTest;

size_t objectCount() { return objectsOn(0).size() + objectsOn(1).size() + objectsOn(2).size(); }

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(mainSurface(), key, modifiers);
    pump();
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

// Codes in keyboard.ini that are no key (Ctrl alone, a bit no modifier has, a key without a name):
// each is skipped with a WARN line naming the file, the section, the command and the code, and the
// File menu keeps its keys.
TEST(ShortcutKeys, KeyboardIniCodesThatAreNoKeyLeaveTheFileMenuItsKeys) {
    const auto file = ::Test::appDataDir() / "keyboard.ini";
    ::Test::writeFile(file, "[shortcut.0]\r\nname=ファイル:プロジェクトを新規作成\r\ncode=16384\r\n"
                            "[shortcut.1]\r\nname=ファイル:プロジェクトを開く\r\ncode=81999\r\n"
                            "[shortcut.2]\r\nname=ファイル:プロジェクトを保存\r\ncode=16639\r\n");
    std::vector<std::string> warnings;
    WholeLogAtStart wholeLog;
    runInProgram([&] {
        const Platform::MenuHandle fileMenu =
            Platform::subMenu(Platform::windowMenu(Window::WindowService::current()->mainWindow), 0);
        for (const wchar_t* caption : {L"プロジェクトを新規作成\tCtrl+N", L"プロジェクトを開く\tCtrl+O",
                                       L"プロジェクトを保存\tCtrl+S"})
            EXPECT_GT(itemId(fileMenu, caption), 0) << ::testing::PrintToString(std::wstring(caption));
        for (int code : {0x404E, 0x404F, 0x4053}) {
            Window::Shortcut* entry = Window::ShortcutService::current()->findByCode(code);
            ASSERT_NE(entry, nullptr) << std::hex << code;
            EXPECT_EQ(entry->defaultCode, code);
        }
        // The log window's lines, newest first.
        for (const auto& line : System::Singleton<System::Logger>::get().copyView())
            if (line.text.find("Window::ShortcutService::loadFile") != std::string::npos)
                warnings.insert(warnings.begin(), line.text);
    });
    std::filesystem::remove(file);
    ASSERT_EQ(warnings.size(), 3u);
    const char* expected[][3] = {{"shortcut.0", "プロジェクトを新規作成", "16384"},
                                 {"shortcut.1", "プロジェクトを開く", "81999"},
                                 {"shortcut.2", "プロジェクトを保存", "16639"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(warnings[i].find("WARN"), std::string::npos) << warnings[i];
        EXPECT_NE(warnings[i].find("keyboard.ini"), std::string::npos) << warnings[i];
        for (const char* part : expected[i])
            EXPECT_NE(warnings[i].find(part), std::string::npos) << warnings[i];
    }
}

using ListViewMouse::clickCell;

// The row of the command with that name, -1 when none.
int rowOf(Dialog::ShortcutKeyDialog& dialog, const std::wstring& name) {
    const int count = Platform::listViewItemCount(dialog.list->control);
    for (int row = 0; row < count; ++row)
        if (dialog.list->getItem(row)->getText(0) == name)
            return row;
    return -1;
}

TEST(ShortcutKeys, TheDialogCapturesKeysWritesKeyboardIniAndTheNewKeysWorkAfterARestart) {
    const auto file = ::Test::appDataDir() / "keyboard.ini";
    std::filesystem::remove(file);
    runInProgram([] {
        Dialog::ShortcutKeyDialog dialog;
        bool inspected = false;
        Platform::setDialogHook([&](Platform::WindowHandle window) {
            inspected = true;
            auto* list = dialog.list;
            auto* editor = static_cast<Dialog::DialogItemKeyCode*>(list->columns[1].editor.get());
            auto* field = qobject_cast<QLineEdit*>(Platform::windowWidget(editor->control));
            ASSERT_NE(field, nullptr);
            // The dialog is the active window, as a shown modal one is for the user (the offscreen
            // platform activates a window only when asked).
            field->window()->activateWindow();
            ASSERT_TRUE(::Test::pumpUntil([&] { return field->window()->isActiveWindow(); }));
            // Split: Ctrl, then Shift, then Z.
            const int split = rowOf(dialog, L"編集:オブジェクトを分割");
            ASSERT_GE(split, 0);
            EXPECT_EQ(list->getItem(split)->getText(1), L"S");
            clickCell(list->control, split, 1);
            ASSERT_EQ(list->editRow, split);
            ASSERT_TRUE(::Test::pumpUntil([&] { return field->hasFocus(); }));
            EXPECT_EQ(field->text(), QString()) << "emptied so the cue shows";
            EXPECT_EQ(field->placeholderText(), QStringLiteral("キーを入力してください"));
            QTest::keyPress(field, Qt::Key_Control);
            EXPECT_EQ(field->text(), QString()) << "a modifier alone is no key";
            QTest::keyPress(field, Qt::Key_Shift, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QTest::keyRelease(field, Qt::Key_Shift, Qt::ControlModifier);
            QTest::keyRelease(field, Qt::Key_Control);
            EXPECT_EQ(editor->code, 0x605A);
            EXPECT_EQ(field->text(), QStringLiteral("Ctrl+Shift+Z"));
            // Duplicate: Enter is taken as the key, the dialog stays open.
            const int duplicate = rowOf(dialog, L"編集:オブジェクトを複製");
            clickCell(list->control, duplicate, 1);
            ASSERT_EQ(list->editRow, duplicate);
            EXPECT_EQ(list->getItem(split)->getText(1), L"Ctrl+Shift+Z");
            QTest::keyClick(field, Qt::Key_Return);
            EXPECT_TRUE(Platform::isDialog(window));
            EXPECT_EQ(field->text(), QStringLiteral("Enter"));
            Platform::clickControl(Platform::dialogControl(window, Dialog::DialogTemplate::OkId));
        });
        const bool ok = dialog.show();
        Platform::setDialogHook(nullptr);
        EXPECT_TRUE(inspected);
        EXPECT_TRUE(ok);
    });
    EXPECT_EQ(::Test::readFile(file), ::Test::readFile(KORVEL_SOURCE_DIR "/tests/ui/menu/dialog_keyboard.ini"));
    // The next start: Ctrl+Shift+Z splits, S no longer does, Enter duplicates.
    runInProgram([] {
        setZoom(10000);
        addFigure(0, 0, 99);
        focusAt40();
        press(Qt::Key_S);
        EXPECT_EQ(objectCount(), 1u);
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(objectsOn(0).size(), 2u);
        focusAt40();
        press(Qt::Key_Return);
        EXPECT_EQ(objectCount(), 3u);
    });
    std::filesystem::remove(file);
}

// The dialog's right-click items, opened from the Setting menu: one row back to its default key,
// then every row; OK then gives the defaults to the keys, the captions and keyboard.ini.
TEST(ShortcutKeys, TheDialogsResetItemsGiveTheDefaultKeysBack) {
    const auto file = ::Test::appDataDir() / "keyboard.ini";
    ::Test::writeFile(file, "[shortcut.0]\r\nname=編集:オブジェクトを複製\r\ncode=13\r\n"
                            "[shortcut.1]\r\nname=編集:オブジェクトを分割\r\ncode=24666\r\n");
    runInProgram([] {
        auto& windows = *Window::WindowService::current();
        const int item = itemId(windows.subMenu(3).menu, L"ショートカットキーの設定");
        ASSERT_GT(item, 0);
        bool inspected = false;
        Platform::setDialogHook([&](Platform::WindowHandle window) {
            inspected = true;
            auto* list = Platform::windowWidget(window)->findChild<QAbstractItemView*>();
            ASSERT_NE(list, nullptr);
            auto* model = list->model();
            auto rowNamed = [&](const QString& name) {
                for (int row = 0; row < model->rowCount(); ++row)
                    if (model->data(model->index(row, 0)).toString() == name)
                        return row;
                return -1;
            };
            auto keyOf = [&](int row) { return model->data(model->index(row, 1)).toString(); };
            const int split = rowNamed(QStringLiteral("編集:オブジェクトを分割"));
            const int duplicate = rowNamed(QStringLiteral("編集:オブジェクトを複製"));
            ASSERT_GE(split, 0);
            ASSERT_GE(duplicate, 0);
            EXPECT_EQ(keyOf(split), QStringLiteral("Ctrl+Shift+Z"));
            EXPECT_EQ(keyOf(duplicate), QStringLiteral("Enter"));
            auto choose = [&](int row, const wchar_t* caption) {
                bool shown = false;
                Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
                    shown = true;
                    return std::max(itemId(menu, caption), 0);
                });
                ListViewMouse::clickViewCell(list, row, 0, Qt::RightButton);
                Platform::setPopupMenuHook(nullptr);
                EXPECT_TRUE(shown);
            };
            choose(split, L"ショートカットキーを標準に戻す");
            EXPECT_EQ(keyOf(split), QStringLiteral("S"));
            EXPECT_EQ(keyOf(duplicate), QStringLiteral("Enter")) << "only the row under the mouse";
            choose(split, L"全てのショートカットキーを標準に戻す");
            EXPECT_EQ(keyOf(duplicate), QStringLiteral("Ctrl+D"));
            Platform::clickControl(Platform::dialogControl(window, Dialog::DialogTemplate::OkId));
        });
        ASSERT_TRUE(Platform::openAndChooseMenuItem(windows.mainWindow, 3, item));
        EXPECT_TRUE(::Test::pumpUntil([&] { return inspected; }));
        Platform::setDialogHook(nullptr);
        EXPECT_GE(itemId(windows.subMenu(1).menu, L"オブジェクトを複製\tCtrl+D"), 0);
        setZoom(10000);
        addFigure(0, 0, 99);
        focusAt40();
        press(Qt::Key_S);
        EXPECT_EQ(objectsOn(0).size(), 2u);
        focusAt40();
        press(Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(objectCount(), 3u);
    });
    const std::string written = ::Test::readFile(file);
    EXPECT_EQ(written.find("オブジェクトを分割"), std::string::npos) << written;
    EXPECT_EQ(written.find("オブジェクトを複製"), std::string::npos) << written;
    std::filesystem::remove(file);
}

} // namespace
