/*
 * Builds the File menu: project commands with shortcut codes, two history submenus read from the
 * edit service's path lists, submenus for the output plug-ins and for generic plug-in import and
 * export, and exit commands that post WM_CLOSE to the main window. Every handler fetches the edit
 * or plug-in service when it runs and does nothing if it is absent. Commands that replace the
 * project first pass confirmSaveModified and stop when it returns false. installFileMenu also
 * lends the edit hooks a save dialog and pushes its removal on the service stack.
 */
#include "ui/menu/file_menu.h"

#include "core/service_stack.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/translate_service.h"
#include "edit/edit_hooks.h"
#include "edit/edit_service.h"
#include "edit/scene.h"
#include "platform/window/message_loop.h"
#include "plugin/common_plugin_service.h"
#include "plugin/output_service.h"
#include "window/dialog/file_dialog.h"
#include "window/window_service.h"

#include <memory>
#include <vector>

namespace Menu {

// The explicit length keeps the embedded NULs that a C-string constructor would stop at: 20 + 1 +
// 6 + 1 + 13 + 1 + 3 + 1 = 46 characters, ending with the NUL after "*.*", and c_str's terminator
// adds the second NUL that closes the list.
const std::wstring ProjectFileFilter(L"ProjectFile (*.kvp2)\0*.kvp2\0AllFile (*.*)\0*.*\0\0", 46);

namespace {

Edit::EditService* editService() { return System::Singleton<Edit::EditService>::instance(); }

// Both histories keep at most this many paths.
constexpr int HistoryItems = 100;

// Posting rather than sending lets the current menu handler return before the window's own close
// handling runs.
void postClose() {
    if (auto* windows = Window::WindowService::current())
        Platform::postMessage(windows->mainWindow, Platform::WM_CLOSE, 0, 0);
}

void newProject() {
    auto* edit = editService();
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    if (!edit || !settings || !edit->confirmSaveModified())
        return;
    // On failure the stored defaults stay unchanged.
    if (!edit->createProject(settings->projectWidth, settings->projectHeight, settings->projectVideoRate,
                             settings->projectVideoScale, settings->projectAudioRate, {0, 0, 0, 0}))
        return;
    // The next new project starts from this one's values.
    const Edit::Scene& scene = edit->currentScene();
    settings->projectWidth = scene.width;
    settings->projectHeight = scene.height;
    settings->projectVideoRate = scene.rate;
    settings->projectVideoScale = scene.scale;
    settings->projectAudioRate = scene.audioRate;
}

void openProject() {
    auto* edit = editService();
    if (!edit || !edit->confirmSaveModified())
        return;
    // The dialog starts from the current project's path and writes the chosen one back into path.
    std::wstring path = edit->project.path;
    if (Dialog::showOpenFileDialog(path, ProjectFileFilter))
        edit->loadProject(path, false, true, false);
}

// The path at index of a history, empty past its end.
std::wstring historyPath(const std::vector<std::wstring>& paths, int index) {
    // A negative index or one past a list that has shrunk since the menu was shown gives an empty
    // path, which the callers ignore.
    return index >= 0 && static_cast<size_t>(index) < paths.size() ? paths[index] : std::wstring();
}

} // namespace

void FileMenu::createMenu() {
    // Every item gets a shortcut code, with 0 passed for items that have none.
    auto add = [this](const wchar_t* caption, int code, std::function<void()> handler) {
        menu.setShortcutKey(menu.insertItem(caption, std::move(handler)), code);
    };
    add(L"プロジェクトを新規作成", 0x404E, newProject);
    add(L"プロジェクトを開く", 0x404F, openProject);
    add(L"プロジェクトを閉じる", 0, [] {
        if (auto* edit = editService(); edit && edit->confirmSaveModified())
            edit->resetProject();
    });

    Window::WindowMenu recent(menu, L"最近使ったプロジェクト", menu.caption, -1);
    // Up to HistoryItems entries; the click handler re-reads the list when it runs instead of
    // trusting the shown captions.
    Window::WindowMenu::ItemList::create(
        recent, HistoryItems,
        [](int i) {
            auto* edit = editService();
            // With no edit service the path stays empty, so the check below also keeps edit from
            // being dereferenced.
            const std::wstring path = edit ? historyPath(edit->projectHistory.getPathList(), i) : L"";
            if (!path.empty())
                edit->loadProject(path, true, true, false);
        },
        [] {
            auto* edit = editService();
            return edit ? edit->projectHistory.getPathList() : std::vector<std::wstring>();
        });
    Window::WindowMenu backups(menu, L"バックアップしたプロジェクト", menu.caption, -1);
    Window::WindowMenu::ItemList::create(
        backups, HistoryItems,
        [](int i) {
            auto* edit = editService();
            // The same lookup as the recent list, but loadProject gets different flags for a
            // backup.
            const std::wstring path = edit ? historyPath(edit->backupHistory.getPathList(), i) : L"";
            if (!path.empty())
                edit->loadProject(path, true, false, true);
        },
        [] {
            auto* edit = editService();
            return edit ? edit->backupHistory.getPathList() : std::vector<std::wstring>();
        });
    menu.insertSeparator();

    add(L"プロジェクトを保存", 0x4053, [] {
        if (auto* edit = editService())
            edit->saveCurrentProject();
    });
    add(L"プロジェクトを別名で保存", 0x6053, [] {
        if (auto* edit = editService())
            edit->saveProjectAs();
    });
    menu.insertSeparator();

    // The plug-in lists are filled once: plug-ins register only at start-up.
    std::vector<std::wstring> outputNames;
    if (auto* output = Plugin::OutputService::current())
        for (const auto& plugin : output->plugins)
            outputNames.push_back(Translate::menuText(plugin->name));
    Window::WindowMenu output(menu, L"ファイル出力", L"ファイル出力", -1);
    // Names are captured by value and the count is fixed at build time; the index passed to
    // outputFile matches the names only because both follow the plugins order.
    Window::WindowMenu::ItemList::create(
        output, static_cast<int>(outputNames.size()),
        [](int i) {
            if (auto* service = Plugin::OutputService::current())
                service->outputFile(i);
        },
        [outputNames] { return outputNames; })
        ->reload(output);

    auto* plugins = Plugin::CommonPluginService::current();
    // The callback is a member-function pointer applied to whichever service is current at click
    // time; an empty entry list adds no submenu at all.
    auto addPluginList = [&](const std::vector<Plugin::MenuEntry>& entries, const wchar_t* caption,
                             bool (Plugin::CommonPluginService::*callback)(size_t)) {
        if (entries.empty())
            return;
        std::vector<std::wstring> names;
        for (const auto& entry : entries)
            names.push_back(entry.name);
        Window::WindowMenu sub(menu, caption, caption, -1);
        Window::WindowMenu::ItemList::create(
            sub, static_cast<int>(names.size()),
            [callback](int i) {
                if (auto* service = Plugin::CommonPluginService::current())
                    (service->*callback)(static_cast<size_t>(i));
            },
            [names] { return names; })
            ->reload(sub);
    };
    // Without a generic plug-in service neither the import nor the export submenu is created.
    if (plugins) {
        addPluginList(plugins->importMenus, L"インポート", &Plugin::CommonPluginService::importMenuCallback);
        addPluginList(plugins->exportMenus, L"エクスポート", &Plugin::CommonPluginService::exportMenuCallback);
    }
    menu.insertSeparator();

    add(L"プロジェクトを保存して終了", 0, [] {
        if (auto* edit = editService())
            edit->saveCurrentProject();
        postClose(); // the close asks again when the save failed or was cancelled
    });
    add(L"終了", 0, postClose);
}

// An existing save-dialog hook is kept as is; only one installed here gets the cleanup that resets
// it to null when the service stack unwinds.
void installFileMenu(Core::ServiceStack& services, Window::WindowService& windows) {
    auto& hooks = Edit::editHooks();
    if (!hooks.showSaveFileDialog) {
        // OFN_OVERWRITEPROMPT makes the dialog ask before an existing file is chosen for
        // overwriting.
        hooks.showSaveFileDialog = [](std::wstring& path) {
            return Dialog::showSaveFileDialog(path, ProjectFileFilter, nullptr, nullptr, true,
                                              Platform::OFN_OVERWRITEPROMPT);
        };
        services.push([] { Edit::editHooks().showSaveFileDialog = nullptr; });
    }
    // windows is captured by reference and must outlive the registered builder.
    auto build = [&windows] { FileMenu(windows.subMenu(0)).createMenu(); };
    windows.registerBuilder(build);
    build();
}

} // namespace Menu
