/*
 * Fills the menu bar's settings submenu with a fixed list of dialog items, then a submenu of
 * plug-in settings. Some items build their dialog here through run; the others call the openers
 * that other parts of the interface store in the static table. Each item keeps the opener it was
 * given when the menu was built, so an opener installed later shows only after createMenu runs
 * again. The plug-in submenu takes entries from the common plug-in service and from the input
 * plug-ins that carry the setting flag.
 */
#include "ui/menu/setting_menu.h"

#include "core/singleton.h"
#include "plugin/common_plugin_service.h"
#include "plugin/input_service.h"
#include "plugin/plugin_module.h"
#include "ui/dialogs/setting_dialogs.h"
#include "ui/dialogs/shortcut_key_dialog.h"
#include "window/dialog/message_box.h"
#include "window/window_menu.h"
#include "platform/window/message_loop.h"

namespace Menu {

namespace {

constexpr int SettingPosition = 3;

// Each instantiation is a plain function that can serve as a menu command, so every choice builds
// a fresh dialog of that type.
template <class Dialog>
void run() {
    Dialog dialog;
    dialog.show();
}

} // namespace

SettingMenu::Openers& SettingMenu::openers() {
    // As a function-local static, the table is built on its first use, whichever file reaches it
    // first.
    static Openers table;
    return table;
}

void SettingMenu::createMenu() {
    Window::WindowMenu& menu = bar_.subMenu(SettingPosition);
    const Openers& others = openers();
    const auto add = [&menu](const wchar_t* caption, std::function<void()> command) {
        // Read before the move below, since a moved-from std::function is left in an unspecified
        // state.
        const bool available = static_cast<bool>(command);
        auto item = menu.insertItem(caption, std::move(command));
        // Code 0 registers the item with no default key.
        menu.setShortcutKey(item, 0);
        if (!available)
            item.enable(false);
    };
    add(L"ショートカットキーの設定", run<Dialog::ShortcutKeyDialog>);
    add(L"オブジェクト追加メニューの設定", others.effectMenu);
    add(L"トラックバー移動メニューの設定", others.movementMenu);
    add(L"時間制御メニューの設定", others.movementParamsMenu);
    add(L"プリセット色メニューの設定", others.presetColorMenu);
    add(L"フォントメニューの設定", others.fontMenu);
    add(L"入力プラグインの設定", others.inputPlugin);
    add(L"バックアップ履歴の設定", run<Dialog::BackupDialog>);
    add(L"キャッシュサイズの設定", run<Dialog::CacheSizeDialog>);
    add(L"ファイル出力の設定", run<Dialog::OutputFileSettingDialog>);
    add(L"共通操作の設定", run<Dialog::GeneralSettingDialog>);
    add(L"画面の設定", run<Dialog::DislpaySettingDialog>);
    add(L"ログの設定", run<Dialog::LogSettingDialog>);
    add(L"言語の設定", others.language);
    menu.insertSeparator();

    Window::WindowMenu plugins(menu, L"プラグイン設定", menu.caption, -1);
    // Counts items from both services and stays 0 when neither service exists.
    int added = 0;
    if (auto* common = System::Singleton<Plugin::CommonPluginService>::instance()) {
        for (size_t i = 0; i < common->configMenus.size(); ++i, ++added)
            plugins.BaseMenu::insertItem(common->configMenus[i]->name.c_str(), [common, i] {
                common->configMenuCallback(i, Platform::mainWindow());
            });
    }
    if (auto* input = System::Singleton<Plugin::InputService>::instance()) {
        for (const auto& plugin : input->plugins) {
            if (!(plugin->flags & Plugin::InputPlugin::FlagSetting))
                continue;
            ++added;
            plugins.BaseMenu::insertItem(plugin->name.c_str(), [reader = plugin.get()] {
                try {
                    // An exception thrown by the plug-in becomes an error box instead of leaving
                    // the menu command.
                    Plugin::invokePluginFunction([&] { reader->showSetting(Platform::mainWindow()); }, "showSetting",
                                                 "Menu::SettingMenu::createMenu", reader->name.c_str());
                } catch (const std::exception& e) {
                    Dialog::showException(e);
                }
            });
        }
    }
    // Only the submenu's own entry in the parent is disabled, so it stays listed but greyed.
    if (added == 0)
        Platform::enableMenuItemByPosition(menu.menu, menu.findSubMenuPosition(plugins), false);
}

} // namespace Menu
