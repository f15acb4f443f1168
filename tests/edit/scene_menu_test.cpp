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
    SceneMenu() { ::Test::ensureUiThread(); }
    // The captions in order ("-" for a separator), each with "(off)" when greyed.
    std::vector<std::wstring> items(const Window::PopupMenu& menu) {
        std::vector<std::wstring> result;
        for (int i = 0; i < Platform::menuItemCount(menu.menu); ++i) {
            std::wstring text;
            Platform::menuItemTextByPosition(menu.menu, i, text);
            const int id = Platform::menuItemId(menu.menu, i);
            if (text.empty()) {
                result.push_back(L"-");
                continue;
            }
            result.push_back(Platform::isMenuItemEnabled(menu.menu, id) ? text : text + L"(off)");
        }
        return result;
    }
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
    Edit::Scene::insertSceneMenu(edit().project.getScene(0), menu, -1);
    EXPECT_EQ(items(menu), (std::vector<std::wstring>{L"シーンを新規作成", L"シーンを削除(off)", L"シーンを複製", L"-",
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
        Edit::Scene::insertSceneMenu(two, menu, 2);
        EXPECT_EQ(items(menu), (std::vector<std::wstring>{L"シーンを新規作成", L"シーンを削除", L"シーンを複製", L"-",
                                                          L"コピー", L"貼り付け(off)", L"-", L"シーン名を変更",
                                                          L"シーンの設定", L"-", L"シーンをファイルから作成",
                                                          L"シーンをファイルに保存"}));
        menu.runCommand(idOf(menu, L"コピー"));
        EXPECT_EQ(edit().project.getCopiedScene(), two);
    }
    Window::PopupMenu menu;
    Edit::Scene::insertSceneMenu(two, menu, 2);
    EXPECT_EQ(items(menu)[5], L"貼り付け");
    menu.runCommand(idOf(menu, L"シーンを削除"));
    EXPECT_FALSE(edit().project.getScene(2));
    Window::PopupMenu after;
    Edit::Scene::insertSceneMenu(edit().project.getScene(0), after, 0);
    EXPECT_EQ(items(after)[5], L"貼り付け(off)"); // the copied scene was deleted since
}

} // namespace
