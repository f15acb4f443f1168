// The Edit menu opened from the menu bar, then the shortcut key dialog with a key just captured,
// under a virtual X display: the test runs its own scene step in a child process under
// scripts/with-display.sh and saves build/screenshots/edit_menu.png and shortcut_dialog.png with
// screenshot_tool, for people to look at.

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
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <cstdlib>
#include <filesystem>

#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif

namespace {

using namespace TimelineTest;

// The row of the command with that name, -1 when none.
int commandRow(Dialog::ShortcutKeyDialog& dialog, const std::wstring& name) {
    for (int row = 0, n = Platform::listViewItemCount(dialog.list->control); row < n; ++row)
        if (dialog.list->getItem(row)->getText(0) == name)
            return row;
    return -1;
}

// The user clicks "編集" in the bar; the menu is saved open, then closed with Escape.
void shootEditMenu(const char* file) {
    auto* window = qobject_cast<QMainWindow*>(mainSurface()->window());
    ASSERT_NE(window, nullptr);
    QMenuBar* bar = window->menuBar();
    QAction* title = nullptr;
    for (QAction* action : bar->actions())
        if (action->text() == QStringLiteral("編集"))
            title = action;
    ASSERT_TRUE(title && title->menu());
    window->activateWindow();
    ASSERT_TRUE(::Test::pumpUntil([&] { return window->isActiveWindow(); }));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(title).center());
    QMenu* menu = title->menu();
    ASSERT_TRUE(::Test::pumpUntil([&] { return menu->isVisible(); }));
    pump();
    EXPECT_TRUE(saveScreen(file));
    // Where the menu is open, the screen shows what the menu drew.
    QImage picture(QString::fromLocal8Bit(file));
    ASSERT_FALSE(picture.isNull());
    const QImage drawn = menu->grab().toImage();
    const QPoint inside(menu->width() / 2, 3);
    EXPECT_EQ(QColor(picture.pixel(menu->mapToGlobal(inside))).rgb(), QColor(drawn.pixel(inside)).rgb());
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(::Test::pumpUntil([&] { return !menu->isVisible(); }));
}

TEST(ShortcutScreenshotScene, DISABLED_TheEditMenuAndTheDialogWithACapturedKey) {
    const char* file = std::getenv("KORVEL_SHORTCUT_SHOT");
    const char* menuFile = std::getenv("KORVEL_EDIT_MENU_SHOT");
    if (!file || !menuFile)
        GTEST_SKIP() << "run by ShortcutScreenshot under a virtual display";
    runInProgram([&] {
        shootEditMenu(menuFile);
        Dialog::ShortcutKeyDialog dialog;
        Platform::setDialogHook([&](Platform::WindowHandle) {
            auto* list = dialog.list;
            auto* editor = list->columns[1].editor.get();
            auto* field = qobject_cast<QLineEdit*>(Platform::windowWidget(editor->control));
            ASSERT_NE(field, nullptr);
            Platform::Rect cell;
            const int split = commandRow(dialog, L"編集:オブジェクトを分割");
            ASSERT_GE(split, 0);
            // The list scrolled to the row, as the user would.
            auto* rows = qobject_cast<QAbstractItemView*>(Platform::windowWidget(list->control));
            ASSERT_NE(rows, nullptr);
            rows->scrollTo(rows->model()->index(split, 0));
            pump();
            ASSERT_TRUE(Platform::listViewItemLabelRect(list->control, split, 1, cell));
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

TEST(ShortcutScreenshot, TheEditMenuAndTheShortcutDialogUnderAVirtualDisplay) {
    namespace fs = std::filesystem;
    const fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    const fs::path file = shots / "shortcut_dialog.png";
    const fs::path menuFile = shots / "edit_menu.png";
    fs::remove(file);
    fs::remove(menuFile);
    if (!runUnderDisplay("ShortcutScreenshotScene.*", {{"KORVEL_SHORTCUT_SHOT", QString::fromStdString(file.string())},
                                                       {"KORVEL_EDIT_MENU_SHOT", QString::fromStdString(menuFile.string())}}))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(fs::exists(menuFile)) << menuFile;
    EXPECT_TRUE(fs::exists(file)) << file;
}

} // namespace
