/*
 * Builds the scene, edit and group popup menus and reads them back as caption lists, a greyed item
 * marked "(off)" and a separator "-", to check which items appear and which are enabled. Scene
 * menus take a scene and an index, where -1 gives the form used by the scenes button. Commands are
 * run through the item ids found by caption, and their effect is checked on the project or the
 * objects.
 */
#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "platform/window/menu.h"
#include "tests/edit/edit_fixture.h"
#include "tests/support/ui_thread.h"
#include "window/window_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SceneMenu : public Test::EditFixture {
protected:
    // Each test builds real platform menus, so the UI thread is set up first.
    SceneMenu() { ::Test::ensureUiThread(); }
    // The captions in order ("-" for a separator), each with "(off)" when greyed.
    std::vector<std::wstring> items(const Window::PopupMenu& menu) {
        std::vector<std::wstring> result;
        for (int i = 0; i < Platform::menuItemCount(menu.menu); ++i) {
            std::wstring text;
            Platform::menuItemTextByPosition(menu.menu, i, text);
            const int id = Platform::menuItemId(menu.menu, i);
            // A separator has no text, so an empty caption stands for it; the enabled state is
            // looked up by the item's id, not its position.
            if (text.empty()) {
                result.push_back(L"-");
                continue;
            }
            result.push_back(Platform::isMenuItemEnabled(menu.menu, id) ? text : text + L"(off)");
        }
        return result;
    }
    // Returns 0 when no item has that caption.
    int idOf(const Window::PopupMenu& menu, const std::wstring& caption) {
        for (int i = 0; i < Platform::menuItemCount(menu.menu); ++i) {
            std::wstring text;
            Platform::menuItemTextByPosition(menu.menu, i, text);
            if (text == caption)
                return Platform::menuItemId(menu.menu, i);
        }
        return 0;
    }
};

TEST_F(SceneMenu, TheScenesButtonHasNoCopyAndPasteAndTheRootCannotBeDeleted) {
    Window::PopupMenu menu;
    // For the root with -1, delete is greyed, and the copy and paste pair with its separator is
    // left out.
    Edit::Scene::insertSceneMenu(edit().project.getScene(0), menu, -1);
    EXPECT_EQ(items(menu),
              (std::vector<std::wstring>{L"シーンを新規作成", L"シーンを削除(off)", L"シーンを複製", L"-",
                                         L"シーン名を変更", L"シーンの設定", L"-",
                                         L"シーンをファイルから作成", L"シーンをファイルに保存"}));
}

TEST_F(SceneMenu, PasteIsGreyedUntilACopiedSceneExists) {
    {
        Edit::UpdateSection section(edit());
        edit().project.getOrCreateScene(2);
    }
    auto two = edit().project.getScene(2);
    {
        Window::PopupMenu menu;
        // With a scene index the copy and paste pair appears, and paste stays greyed while nothing
        // has been copied.
        Edit::Scene::insertSceneMenu(two, menu, 2);
        EXPECT_EQ(items(menu), (std::vector<std::wstring>{
                                   L"シーンを新規作成", L"シーンを削除", L"シーンを複製", L"-", L"コピー",
                                   L"貼り付け(off)", L"-", L"シーン名を変更", L"シーンの設定", L"-",
                                   L"シーンをファイルから作成", L"シーンをファイルに保存"}));
        // Running copy makes scene 2 the copied scene, which enables paste in the next menu.
        menu.runCommand(idOf(menu, L"コピー"));
        EXPECT_EQ(edit().project.getCopiedScene(), two);
    }
    Window::PopupMenu menu;
    Edit::Scene::insertSceneMenu(two, menu, 2);
    EXPECT_EQ(items(menu)[5], L"貼り付け");
    // Deleting the copied scene clears the copy, so a fresh menu greys paste again.
    menu.runCommand(idOf(menu, L"シーンを削除"));
    EXPECT_FALSE(edit().project.getScene(2));
    Window::PopupMenu after;
    Edit::Scene::insertSceneMenu(edit().project.getScene(0), after, 0);
    EXPECT_EQ(items(after)[5], L"貼り付け(off)"); // the copied scene was deleted since
}

// The object menus grey cut, copy, delete and duplicate without targets, paste with an empty copy
// buffer, grouping with one selected object at most and ungrouping when a target has no group.
TEST_F(SceneMenu, EditAndGroupMenusGreyWhatCannotRun) {
    auto a = createObject(0, 0, 9);
    auto b = createObject(1, 0, 9);
    auto c = createObject(2, 0, 9);
    const auto editMenu = [&] {
        Window::PopupMenu menu;
        edit().insertEditMenu(menu);
        return items(menu);
    };
    const auto groupMenu = [&] {
        Window::PopupMenu menu;
        edit().insertGroupMenu(menu);
        return items(menu);
    };
    EXPECT_EQ(editMenu(), (std::vector<std::wstring>{L"切り取り(off)", L"コピー(off)", L"貼り付け(off)",
                                                     L"削除(off)", L"複製(off)"}));
    EXPECT_EQ(groupMenu(), (std::vector<std::wstring>{L"グループ化(off)", L"グループ解除(off)"}));
    for (const auto& object : {a, b, c})
        scene().addToSelection(object);
    Edit::EditCommand::copyObject(edit());
    // With three objects selected and the copy buffer filled, every edit item is enabled.
    EXPECT_EQ(editMenu(), (std::vector<std::wstring>{L"切り取り", L"コピー", L"貼り付け", L"削除", L"複製"}));
    auto group = std::make_shared<Edit::Group>();
    Edit::Group::setGroup(*a, group);
    Edit::Group::setGroup(*b, group);
    // Grouping is enabled for the three targets, while ungrouping stays greyed as long as any
    // target lacks a group.
    EXPECT_EQ(groupMenu(),
              (std::vector<std::wstring>{L"グループ化", L"グループ解除(off)"})); // c has no group
    Edit::EditCommand::clearSelection(scene());
    scene().focusObject = a;
    // With only a focused object there is a single target, so grouping is greyed, and ungrouping
    // follows the focus's group.
    EXPECT_EQ(groupMenu(), (std::vector<std::wstring>{L"グループ化(off)", L"グループ解除"}));

    // Chosen, an item runs its command.
    Window::PopupMenu menu;
    edit().insertGroupMenu(menu);
    menu.runCommand(idOf(menu, L"グループ解除"));
    // Running ungroup takes a out of its group.
    EXPECT_FALSE(a->group);
}

} // namespace
