/*
 * Builds the Etc menu: two information lists shown in a two-column list dialog, one item per data
 * folder, a web-site item and a version box. installEtcMenu registers a builder with the window
 * service so the menu can be rebuilt later, then runs it once. The information and site handlers
 * look up their services and settings only when clicked, so a missing service gives an empty list
 * or no action instead of a failure. Folder and address failures end in an error box that shows a
 * translated reason and the untranslated target.
 */
#include "ui/menu/etc_menu.h"

#include "core/file_name.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/translate_service.h"
#include "effect/effect_service.h"
#include "platform/window/message_box.h"
#include "platform/window/shell_open.h"
#include "plugin/common_plugin_service.h"
#include "plugin/filter_plugin.h"
#include "plugin/input_service.h"
#include "plugin/output_service.h"
#include "script/script_module_service.h"
#include "window/dialog/list_view_item.h"
#include "window/dialog/message_box.h"
#include "window/window_service.h"

namespace Menu {

// Each folder is a path variable that System::FileName::expanded resolves only when the item is
// clicked; the bound must stay equal to the extern declaration's.
const FolderItem FolderItems[11] = {
    {L"アプリケーションデータフォルダ", L"%AppData%"},
    {L"スクリプトフォルダ", L"%Script%"},
    {L"プラグインフォルダ", L"%Plugin%"},
    {L"図形ファイルフォルダ", L"%Figure%"},
    {L"遷移画像ファイルフォルダ", L"%Transition%"},
    {L"エイリアスファイルフォルダ", L"%Alias%"},
    {L"オブジェクトプリセットフォルダ", L"%Preset%"},
    {L"初期値・プリセットフォルダ", L"%Default%"},
    {L"バックアップファイルフォルダ", L"%Backup%"},
    {L"ログファイルフォルダ", L"%Log%"},
    {L"言語ファイルフォルダ", L"%Language%"},
};

namespace {

// Both lists: the text column, then the kind column.
constexpr int InformationWidth = 550;
constexpr int KindWidth = 150;

// rows is taken by value so each row can be moved into the dialog; a row whose cell count differs
// from the column count (two) is dropped rather than shown misaligned, so a three-cell row never
// appears.
void showInformation(const wchar_t* title, const wchar_t* firstColumn, InformationRows rows) {
    Dialog::ListViewDialog dialog;
    dialog.title = title;
    dialog.addColumn(firstColumn, InformationWidth);
    dialog.addColumn(L"種別", KindWidth);
    for (auto& row : rows)
        if (row.size() == dialog.columns.size())
            dialog.rows.push_back(std::move(row));
    dialog.show();
}

// The web-site item opens only web addresses (system.conf may name anything).
constexpr const wchar_t* RefusedAddress = L"http または https のアドレスではないため開けません";
// Longer addresses are cut to this many characters; substr clamps, so a shorter address is shown
// whole.
constexpr size_t AddressShown = 256; // characters of the address in the box
// Without a file manager or a browser the desktop opens nothing and shows nothing itself.
constexpr const wchar_t* FolderNotOpened = L"フォルダを開けませんでした";
constexpr const wchar_t* AddressNotOpened = L"ウェブサイトを開けませんでした";

// The translated reason, then what it is about on a line of its own (a path or an address is never
// translated).
void showNotOpened(const wchar_t* reason, const std::wstring& target) {
    Dialog::showErrorText(Translate::messageText(reason) + L"\n" + target);
}

// With no setting service the result is empty, which the site handler treats as nothing to open.
std::wstring configText(const char* key) {
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    return settings ? settings->system.config.findValue(key).toString(L"") : std::wstring();
}

} // namespace

// The add helper translates each kind per row and skips empty information; a service that is not
// present contributes no rows.
InformationRows pluginInformationRows() {
    InformationRows rows;
    auto add = [&rows](const std::wstring& information, const wchar_t* kind) {
        if (!information.empty())
            rows.push_back({information, Translate::dialogText(kind)});
    };
    if (auto* input = System::Singleton<Plugin::InputService>::instance())
        for (const auto& plugin : input->plugins)
            add(plugin->information, L"入力プラグイン");
    if (auto* output = Plugin::OutputService::current())
        for (const auto& plugin : output->plugins)
            add(plugin->information, L"出力プラグイン");
    if (auto* filters = System::Singleton<Plugin::FilterPluginService>::instance())
        for (const auto& plugin : filters->plugins)
            add(plugin->information, L"フィルタプラグイン");
    if (auto* modules = System::Singleton<Plugin::ScriptModuleService>::instance())
        for (const auto* module : modules->list())
            add(module->information, L"スクリプトモジュール");
    if (auto* common = Plugin::CommonPluginService::current())
        for (const auto& plugin : common->plugins)
            add(plugin->information, L"汎用プラグイン");
    return rows;
}

void showPluginInformation() { showInformation(L"プラグイン情報", L"プラグイン", pluginInformationRows()); }

// Each script entry contributes its first two strings, matching the two columns that
// showInformation keeps.
void showScriptInformation() {
    InformationRows rows;
    if (auto* effects = System::Singleton<Effect::EffectService>::instance())
        for (const auto& row : effects->getScriptInformationList())
            rows.push_back({row[0], row[1]});
    showInformation(L"スクリプト情報", L"スクリプト情報", std::move(rows));
}

void EtcMenu::createMenu() {
    menu.insertItem(L"プラグイン情報", showPluginInformation);
    menu.insertItem(L"スクリプト情報", showScriptInformation);
    menu.insertSeparator();
    Window::WindowMenu folders(menu, L"アプリケーションデータ", menu.caption, -1);
    for (const FolderItem& item : FolderItems) {
        // Copied into a string the closure owns; the expansion, with '/' appended, runs on every
        // click.
        const std::wstring folder = item.folder;
        folders.insertItem(item.caption, [folder] {
            const std::wstring path = System::FileName::expanded(folder + L"/");
            if (!Platform::openLocalPath(path))
                showNotOpened(FolderNotOpened, path);
        });
    }
    Window::WindowMenu site(menu, L"ウェブサイト", menu.caption, -1);
    // The caption is read once per build, while the address below is re-read on each click, so a
    // changed address applies at once but a changed caption only after a rebuild.
    const std::wstring siteCaption = configText("WebSiteCaption");
    site.insertItem(siteCaption.c_str(), [] {
        const std::wstring address = configText("WebSiteAddress");
        // An empty address does nothing and shows no message.
        if (address.empty())
            return;
        // Anything that is not an http or https address is refused before the desktop is asked to
        // open it.
        if (!Platform::isWebAddress(address)) {
            showNotOpened(RefusedAddress, address.substr(0, AddressShown));
            return;
        }
        if (!Platform::openAddress(address))
            showNotOpened(AddressNotOpened, address.substr(0, AddressShown));
    });
    menu.insertSeparator();
    menu.insertItem(L"バージョン情報", [] {
        Dialog::showMessageBox(L"Korvel Zandri2 [2.0beta25]\n\nKorvel Zandri2 developers", Dialog::Caption,
                               Platform::MB_ICONINFORMATION);
    });
}

// The builder holds windows by reference, so the window service must outlive its registered
// builders; each run wraps subMenu(4) in a temporary EtcMenu.
void installEtcMenu(Window::WindowService& windows) {
    auto build = [&windows] { EtcMenu(windows.subMenu(4)).createMenu(); };
    windows.registerBuilder(build);
    build();
}

} // namespace Menu
