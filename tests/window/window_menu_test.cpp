/*
 * Tests the menu layer. Popup menus are numbered from 40000 per root menu, with submenus sharing
 * their root's table. Shortcut text stays after a tab and captions can be replaced around it. The
 * bar runs enable, check and caption handlers when a menu opens, and recent-file lists are
 * numbered or split into folders. Identifier lookups stay within a visit bound, and language
 * rebuilds reuse the same identifiers. setPopupMenuHook and Platform::openAndChooseMenuItem choose
 * items without a user, and the windowHooks registerShortcut hook records shortcut registrations.
 */
#include "core/translate_service.h"
#include "platform/window/menu.h"
#include "tests/window/window_fixture.h"
#include "window/window_hooks.h"
#include "window/window_menu.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

using Window::BaseMenu;
using Window::PopupMenu;
using Window::WindowMenu;

// Uses the shared fixture unchanged; the tests that need the bar call startService themselves.
class WindowMenuTest : public ::Test::WindowTest {};

// A failed lookup leaves the string empty, because the result of menuItemText is ignored.
std::wstring text(Platform::MenuHandle menu, int id) {
    std::wstring value;
    Platform::menuItemText(menu, id, value);
    return value;
}

TEST_F(WindowMenuTest, PopupMenusNumberFromFortyThousandAndRunTheChoiceAfterClosing) {
    std::vector<std::string> order;
    int firstIds[2] = {};
    // Each round makes a fresh root; both rounds start at 40000, so identifiers are per root and
    // not global.
    for (int round = 0; round < 2; ++round) {
        PopupMenu menu;
        auto a = menu.insertItem(L"切り取り", [&] {
            order.push_back("cut");
            EXPECT_TRUE(PopupMenu::active) << "the handler runs with the flag set";
        });
        menu.insertSeparator();
        BaseMenu sub(menu, L"配置");
        auto b = sub.insertItem(L"上に移動", [&] { order.push_back("up"); });
        firstIds[round] = a.id;
        EXPECT_EQ(b.id, a.id + 1) << "a submenu shares its root's table";
        // The hook plays the user: round 0 chooses the submenu item, round 1 returns 0, which
        // dismisses the menu.
        Platform::setPopupMenuHook([&, id = b.id](Platform::MenuHandle shown) {
            EXPECT_EQ(shown, menu.menu);
            EXPECT_TRUE(PopupMenu::active);
            return round == 0 ? id : 0;
        });
        // The close callback runs before the chosen handler, which gives the order closed, up,
        // closed; "cut" is never chosen.
        int chosen = menu.show([&] { order.push_back("closed"); });
        EXPECT_EQ(chosen, round == 0 ? b.id : 0);
        EXPECT_FALSE(PopupMenu::active);
        // Positions are cut 0, separator 1, submenu 2.
        EXPECT_EQ(menu.findSubMenuPosition(sub), 2);
    }
    EXPECT_EQ(firstIds[0], 40000);
    EXPECT_EQ(firstIds[1], 40000);
    EXPECT_EQ(order, (std::vector<std::string>{"closed", "up", "closed"}));
}

TEST_F(WindowMenuTest, ShortcutTextAndCaptionsKeepTheirParts) {
    PopupMenu menu;
    auto item = menu.insertItem(L"プロジェクトを保存", nullptr);
    WindowMenu::setItemShortcutText(item.menu, item.id, L"Ctrl+S");
    // The shortcut follows a tab; setting it again replaces the old one instead of appending.
    EXPECT_EQ(text(item.menu, item.id), L"プロジェクトを保存\tCtrl+S");
    WindowMenu::setItemShortcutText(item.menu, item.id, L"Ctrl+Shift+S");
    EXPECT_EQ(text(item.menu, item.id), L"プロジェクトを保存\tCtrl+Shift+S");
    WindowMenu::replaceItemText(item.menu, item.id, L"保存");
    // Replacing the caption keeps the shortcut part.
    EXPECT_EQ(text(item.menu, item.id), L"保存\tCtrl+Shift+S");
    WindowMenu::setItemShortcutText(item.menu, item.id, L"");
    // An empty shortcut removes the tab as well.
    EXPECT_EQ(text(item.menu, item.id), L"保存");
    item.enable(false);
    item.check(true);
    EXPECT_FALSE(Platform::isMenuItemEnabled(item.menu, item.id));
    EXPECT_TRUE(Platform::isMenuItemChecked(item.menu, item.id));
}

TEST_F(WindowMenuTest, TheMenuBarRunsItsHandlersWhenAMenuOpens) {
    startService();
    auto& svc = *Window::WindowService::current();
    std::vector<std::pair<std::wstring, int>> registered;
    Window::windowHooks().registerShortcut = [&](const std::wstring& name, int code, std::function<void()>,
                                                 Platform::MenuHandle, int) { registered.emplace_back(name, code); };
    WindowMenu& file = svc.subMenu(0);
    bool enabled = false, checked = true;
    int saves = 0;
    auto save = file.insertItem(L"プロジェクトを保存", [&] { ++saves; });
    file.setEnableHandler(save, [&] { return enabled; });
    file.setCheckHandler(save, [&] { return checked; });
    svc.setShortcutKey(save, 0x4000 | 'S');
    // The registered name is the submenu caption and the item caption joined by a colon.
    EXPECT_EQ(registered, (std::vector<std::pair<std::wstring, int>>{{L"ファイル:プロジェクトを保存", 0x4000 | 'S'}}));
    auto recent = file.insertItem(L"最近", nullptr);
    std::wstring caption = L"一";
    file.setCaptionHandler(recent, [&] { return caption; });
    WindowMenu::setItemShortcutText(recent.menu, recent.id, L"F5");

    // Recent files: numbered when a menu opens; the folder form when filled unnumbered.
    WindowMenu history(file, L"履歴", file.caption, -1);
    std::vector<std::wstring> names{L"a.kvp2", L"b.kvp2", L"c.kvp2"};
    std::vector<int> chosen;
    auto* list = WindowMenu::ItemList::create(history, 10, [&](int i) { chosen.push_back(i); }, [&] { return names; });

    // Changed after the handler was set, so the text read below proves the handler runs when the
    // menu opens.
    caption = L"二";
    // Opening the menu runs the handlers (no item chosen).
    EXPECT_FALSE(Platform::openAndChooseMenuItem(svc.mainWindow, 0, -1));
    EXPECT_FALSE(Platform::isMenuItemEnabled(svc.menu, save.id));
    EXPECT_TRUE(Platform::isMenuItemChecked(svc.menu, save.id));
    EXPECT_EQ(text(svc.menu, recent.id), L"二\tF5");
    ASSERT_EQ(Platform::menuItemCount(history.menu), 3);
    // Entries are numbered from 1 with an ampersand mnemonic, in list order.
    EXPECT_EQ(text(history.menu, list->firstId), L"&1 a.kvp2");
    EXPECT_EQ(text(history.menu, list->firstId + 2), L"&3 c.kvp2");

    // Choosing an item posts its command; the main window runs it.
    enabled = true;
    ASSERT_TRUE(Platform::openAndChooseMenuItem(svc.mainWindow, 0, save.id));
    EXPECT_EQ(saves, 0) << "posted, run after the menu closed";
    pump();
    EXPECT_EQ(saves, 1);
    // The third entry passes index 2 to the chosen callback after the pump.
    ASSERT_TRUE(Platform::openAndChooseMenuItem(svc.mainWindow, 0, list->firstId + 2));
    pump();
    EXPECT_EQ(chosen, (std::vector<int>{2}));

    // Folders: names with an inner backslash go into a popup per folder.
    names = {L"fx\\blur", L"\\root", L"fx\\glow", L"plain", L"end\\"};
    list->folders = true;
    list->updateItemList(false);
    ASSERT_EQ(Platform::menuItemCount(history.menu), 4); // fx, \root, plain, end\ .
    // The first folder goes to position 1, past the end of the emptied menu: it comes first.
    Platform::MenuHandle fx = Platform::subMenu(history.menu, 0);
    ASSERT_NE(fx, 0u);
    EXPECT_EQ(Platform::menuItemCount(fx), 2);
    // Identifiers follow name positions: blur firstId, \root firstId+1, glow firstId+2.
    EXPECT_EQ(text(fx, list->firstId + 2), L"glow");
    EXPECT_EQ(text(history.menu, list->firstId + 1), L"\\root");
    // reload freezes the list and registers each entry's shortcut name.
    registered.clear();
    names = {L"x", L"y"};
    list->folders = false;
    // reload registers each entry under the file menu's caption, e.g. "ファイル:x".
    list->reload(file);
    EXPECT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[0].first, L"ファイル:x");
    names = {L"z"};
    svc.initMenuPopup();
    // The list keeps x and y after reload, so the changed names have no effect on opening.
    EXPECT_EQ(Platform::menuItemCount(history.menu), 2);
}

TEST_F(WindowMenuTest, ALookupByIdentifierFindsItsItemWithoutWalkingTheOthers) {
    startService();
    auto& svc = *Window::WindowService::current();
    WindowMenu& display = svc.subMenu(2);
    WindowMenu zoom(display, L"拡大", display.caption, -1);
    BaseMenu deeper(zoom, L"下");
    constexpr int Count = 3000;
    std::vector<BaseMenu::Item> items;
    for (int i = 0; i < Count; ++i)
        items.push_back((i % 2 ? static_cast<BaseMenu&>(zoom) : deeper).insertItem(std::to_wstring(i).c_str(), nullptr));
    // A popup of its own numbers from 40000 too: its items are not the bar's.
    PopupMenu popup;
    auto other = popup.insertItem(L"別", nullptr);
    ASSERT_EQ(other.id, 40000);
    ASSERT_EQ(items[0].id, 40000);

    const uint64_t before = Platform::menuLookupVisits();
    for (int i = 0; i < Count; ++i) {
        // Through the bar, the item's own menu and a menu above it.
        EXPECT_EQ(text(svc.menu, items[i].id), std::to_wstring(i));
        EXPECT_EQ(text(items[i].menu, items[i].id), std::to_wstring(i));
        EXPECT_EQ(text(zoom.menu, items[i].id), std::to_wstring(i));
    }
    // Three lookups per item over 3000 items: at most 18000 visits, i.e. two per lookup on
    // average.
    EXPECT_LE(Platform::menuLookupVisits() - before, uint64_t{3 * Count} * 2) << "a few items a lookup";

    const struct {
        const char* what;
        Platform::MenuHandle menu;
        int id;
        const wchar_t* expected; // null: not found
    } cases[] = {
        {"the popup's own 40000", popup.menu, other.id, L"別"},
        {"the bar's own 40000", svc.menu, items[0].id, L"0"},
        {"not below the menu asked", deeper.menu, items[1].id, nullptr},
        {"the popup does not hold the bar's items", popup.menu, items[5].id, nullptr},
        {"an identifier no item has", svc.menu, 40000 + 5 * Count, nullptr},
    };
    for (const auto& c : cases) {
        std::wstring value;
        EXPECT_EQ(Platform::menuItemText(c.menu, c.id, value), c.expected != nullptr) << c.what;
        if (c.expected) {
            EXPECT_EQ(value, c.expected) << c.what;
        }
    }

    // Deleted items are gone at once; an item appended again under the same identifier is found.
    const int firstId = Platform::menuItemId(zoom.menu, 0);
    // "下" was made before any item, so it sits at position 0; the second delete then removes item
    // 1, the first odd item.
    ASSERT_TRUE(Platform::deleteMenu(zoom.menu, 0)); // the submenu "下" with its items
    ASSERT_TRUE(Platform::deleteMenu(zoom.menu, 0));
    EXPECT_FALSE(Platform::isMenuItemEnabled(svc.menu, items[0].id));
    EXPECT_FALSE(Platform::isMenuItemEnabled(svc.menu, items[1].id));
    EXPECT_EQ(firstId, -1) << "position 0 held the submenu";
    // An item appended again under a freed identifier is found through the bar.
    ASSERT_TRUE(Platform::appendMenu(zoom.menu, Platform::MF_STRING, items[1].id, L"再"));
    EXPECT_EQ(text(svc.menu, items[1].id), L"再");
    EXPECT_EQ(text(svc.menu, items[3].id), L"3");
    // Emptying "拡大" drops every item in it, while the popup's separate table stays intact.
    WindowMenu::DeleteMenuItem(zoom.menu);
    EXPECT_FALSE(Platform::isMenuItemEnabled(svc.menu, items[3].id));
    EXPECT_FALSE(Platform::isMenuItemEnabled(svc.menu, items[1].id));
    EXPECT_EQ(text(popup.menu, other.id), L"別");
}

TEST_F(WindowMenuTest, LanguageRebuildRunsTheBuildersAgainUnderTheSameIdentifiers) {
    startService();
    auto& svc = *Window::WindowService::current();
    int firstBuild = 0;
    int runs = 0;
    std::vector<int> ids;
    svc.registerBuilder([&] {
        ++firstBuild;
        ids.push_back(svc.subMenu(1).insertItem(L"元に戻す", nullptr).id);
        // The item that changes the language rebuilds the bar from inside its own handler.
        ids.push_back(svc.subMenu(1).insertItem(L"言語の設定", [&] {
            ++runs;
            svc.rebuildMenus();
        }).id);
    });
    // Each rebuild runs the builder again and restarts numbering, so the second build reuses the
    // first build's identifiers.
    svc.rebuildMenus();
    svc.rebuildMenus();
    EXPECT_EQ(firstBuild, 2);
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids[2], ids[0]) << "the table starts again at each rebuild";
    EXPECT_EQ(ids[3], ids[1]);
    // Old commands are dropped, not kept beside the new ones.
    EXPECT_EQ(svc.commands.size(), 2u);
    // The language item rebuilds from inside its own handler: a third build, and still two
    // commands and two items.
    EXPECT_TRUE(svc.runCommand(ids[3]));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(firstBuild, 3);
    EXPECT_EQ(ids.back(), ids[1]);
    EXPECT_EQ(svc.commands.size(), 2u);
    EXPECT_EQ(Platform::menuItemCount(svc.subMenu(1).menu), 2);
    QMainWindow* top = Platform::frameWidget(svc.mainWindow);
    // The bar's fifth top-level menu carries this caption after the rebuilds.
    EXPECT_EQ(top->menuBar()->actions()[4]->text().toStdWString(), L"その他");
}

} // namespace
