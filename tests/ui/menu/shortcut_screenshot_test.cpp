// The shortcut key dialog under a virtual X display, a key just captured: the test runs its own
// scene step in a child process under scripts/with-display.sh and saves
// build/screenshots/shortcut_dialog.png with screenshot_tool, for people to look at.

#include "tests/ui/timeline/timeline_fixture.h"
#include "tests/support/ui_thread.h"

#include "edit/edit_command.h"
#include "platform/window/dialog_window.h"
#include "platform/window/list_view.h"
#include "ui/dialogs/shortcut_key_dialog.h"
#include "window/window_hooks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>
#include <filesystem>

#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif

namespace {

using namespace TimelineTest;

TEST(ShortcutScreenshotScene, DISABLED_TheDialogWithACapturedKey) {
    const char* file = std::getenv("KORVEL_SHORTCUT_SHOT");
    if (!file)
        GTEST_SKIP() << "run by ShortcutScreenshot under a virtual display";
    runInProgram([&] {
        auto& hooks = Window::windowHooks();
        hooks.registerShortcut(L"編集:オブジェクトをコピー", 0x4043, [] { Edit::EditCommand::copyObject(edit()); }, 0, 0);
        hooks.registerShortcut(L"編集:オブジェクトを分割", 0x53, [] {}, 0, 0);
        hooks.registerShortcut(L"表示:ズームイン", 0x6B, [] {}, 0, 0);
        Dialog::ShortcutKeyDialog dialog;
        Platform::setDialogHook([&](Platform::WindowHandle) {
            auto* list = dialog.list;
            auto* editor = list->columns[1].editor.get();
            auto* field = qobject_cast<QLineEdit*>(Platform::windowWidget(editor->control));
            ASSERT_NE(field, nullptr);
            Platform::Rect cell;
            ASSERT_TRUE(Platform::listViewItemLabelRect(list->control, 1, 1, cell));
            // The split row's key cell clicked and Ctrl+Shift+Z pressed in it.
            auto* view = qobject_cast<QAbstractItemView*>(Platform::windowWidget(list->control));
            ASSERT_NE(view, nullptr);
            QWidget* viewport = view->viewport();
            field->window()->activateWindow();
            ASSERT_TRUE(::Test::pumpUntil([&] { return field->window()->isActiveWindow(); }));
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(cell.left + 5, cell.top + 3));
            // The focus comes with the display's own events; the key goes after it.
            ASSERT_TRUE(::Test::pumpUntil([&] { return field->hasFocus(); }));
            QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            pump();
            EXPECT_EQ(field->text(), QStringLiteral("Ctrl+Shift+Z"));
            EXPECT_TRUE(saveScreen(file));
            // Where the dialog shows the captured key, the screen shows what the dialog drew.
            QImage picture(QString::fromLocal8Bit(file));
            ASSERT_FALSE(picture.isNull());
            const QImage drawn = field->grab().toImage();
            const QPoint inside(2, field->height() / 2);
            EXPECT_EQ(QColor(picture.pixel(field->mapToGlobal(inside))).rgb(), QColor(drawn.pixel(inside)).rgb());
        });
        dialog.show();
        Platform::setDialogHook(nullptr);
    });
}

TEST(ShortcutScreenshot, TheShortcutDialogUnderAVirtualDisplay) {
    namespace fs = std::filesystem;
    const fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    const fs::path file = shots / "shortcut_dialog.png";
    fs::remove(file);
    if (!runUnderDisplay("ShortcutScreenshotScene.*", {{"KORVEL_SHORTCUT_SHOT", QString::fromStdString(file.string())}}))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(fs::exists(file)) << file;
}

} // namespace
