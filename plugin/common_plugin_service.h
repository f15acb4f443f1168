#pragma once
// Generic plug-ins (extension kvx2 in "%Plugin%"): shared objects that, while the host calls their
// "RegisterPlugin" at start-up, hand over readers, writers, filters and script modules, add menu
// entries, project and clear-cache handlers, and take edit handles through which they later edit the
// project in edit sections (plugin/common_edit_section.h).
//
// Registration is open only during the service's folder scan: every HOST_APP_TABLE function called
// later logs "not register except initialize" ("not create except initialize") and does nothing.
// No host function lets an exception into plug-in code: each logs what went wrong and returns
// failure (false, null or nothing).
//
// Edit sections: callEditSection and callEditSectionParam run a callback on the UI thread inside one
// Edit::UpdateSection, so everything it changes is one undo step and the windows refresh once. A
// callback that fails is shown in the error box, the changes made before the failure stay as that
// one step, and false is returned. A request is refused (false) at once on a worker thread (render,
// output: the UI thread may be waiting for it), on a thread that holds the edit lock, inside an edit
// callback, and, asked on the UI thread, while a file output runs. From any other thread the request
// is sent to the UI thread (event commands 3 and 4) and the caller waits for its result.
//
// Plug-in windows: registerWindowClient takes an X11 window id; on the xcb platform the window is
// embedded in a dockable client (plugin/common_window_client.h), elsewhere the call is logged and
// makes nothing.
//
// Tables go to the input, output, filter plug-in and script module services, made before this one; a
// table for a service that does not exist is refused with a log line.
//
// Lifetime: made by the entry function after the script module service and released before it. A
// plug-in whose tables went to the input, output, filter or script module services stays loaded to
// the end of the process, as those services, released after this one, still call into it.
// Threads: UI thread, except the EDIT_HANDLE functions (any thread).

#include "core/event_service.h"
#include "plugin/sdk/common_plugin.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Edit {
class UpdateSection;
}

namespace Plugin {

class PluginModule;
class CommonWindowClient;

// One loaded generic plug-in. Its project handlers are listeners owned by it.
class CommonPlugin : public Event::EventInstance {
public:
    // The common load steps (fd: the descriptor the trust check hashed, or -1). Throws the load errors.
    CommonPlugin(const std::wstring& path, int fd);
    ~CommonPlugin() override;
    CommonPlugin(const CommonPlugin&) = delete;
    CommonPlugin& operator=(const CommonPlugin&) = delete;

    // Adds a project load (after a load or reset) or save (before a save) handler.
    void addProjectHandler(bool save, void (*callback)(PROJECT_FILE* project));

    std::wstring path;
    std::wstring name;        // file name without folder and last extension
    std::wstring information; // the file name until setPluginInformation
    struct ConfigMenu* configMenu = nullptr;
    bool handedTables = false; // a table went to another service: never unloaded
    std::unique_ptr<PluginModule> module;
};

// An entry of the import, export, layer, object or edit menu list. name points into the plug-in.
struct MenuEntry {
    CommonPlugin* plugin;
    std::wstring name;
    void (*callback)(EDIT_SECTION* edit);
};

struct ConfigMenu {
    CommonPlugin* plugin;
    std::wstring name;
    bool (*callback)(HWND hwnd, HINSTANCE dll_hinst);
};

struct ClearCacheHandler {
    std::wstring pluginName;
    void (*callback)(EDIT_SECTION* edit);
};

// The EDIT_HANDLE a plug-in receives, followed by the host's part.
struct HostEditHandle {
    EDIT_HANDLE functions;
    CommonPlugin* plugin;
};

// What the host sends to the UI thread for an edit section (lparam of event commands 3 and 4).
struct EditRequest {
    void (*callback)(EDIT_SECTION* edit) = nullptr;
    void* param = nullptr;
    void (*paramCallback)(void* param, EDIT_SECTION* edit) = nullptr;
    bool result = false;
};

class CommonPluginService {
public:
    // Fills the tables, registers every trusted "%Plugin%/*.kvx2", closes registration and rebuilds the
    // input service's extension tables.
    CommonPluginService();
    // For tests: registers exactly these files (no trust check), then closes registration.
    explicit CommonPluginService(const std::vector<std::wstring>& paths);
    ~CommonPluginService();
    CommonPluginService(const CommonPluginService&) = delete;
    CommonPluginService& operator=(const CommonPluginService&) = delete;

    // The live service, or null.
    static CommonPluginService* current();

    // Loads one plug-in and calls its "RegisterPlugin"; a failure is shown in the error box.
    void registerPlugin(const std::wstring& path, int fd = -1);

    // Runs callback in an edit section (see above); false when refused or when the callback failed.
    bool callEditSection(void (*callback)(EDIT_SECTION* edit));
    bool callEditSectionParam(void* param, void (*callback)(void* param, EDIT_SECTION* edit));
    // The same for a request from an EDIT_HANDLE on any thread.
    bool requestEditSection(EditRequest& request);

    // The menus' entries: run the entry at index of its list in an edit section. An index outside the
    // list throws "not found import menu." (export, edit, layer, object likewise).
    bool importMenuCallback(size_t index);
    bool exportMenuCallback(size_t index);
    bool editMenuCallback(size_t index);
    bool layerMenuCallback(size_t index);
    bool objectMenuCallback(size_t index);
    // Calls the configuration entry at index with the parent window and the plug-in's module handle
    // (no edit section); a failure is shown. "not found config menu." for an index outside the list.
    void configMenuCallback(size_t index, HWND parent);

    // Makes the window client of a plug-in's window (registerWindowClient); null, with the reason logged,
    // when the platform cannot embed windows, there is no window service or the name is taken.
    CommonWindowClient* addWindowClient(const std::wstring& name, HWND window);
    // Replaces the client of exactly that name by a new one made from its plug-in, name, section and
    // window (the old one is destroyed, its section saved) at the end of the list. Throws "not found
    // window client" when no client has that name.
    CommonWindowClient* recreateWindowClient(const std::wstring& name);

    // Every clear-cache handler in registration order inside the cache-clear command's section; a
    // failing handler is shown and the next one runs.
    void runClearCacheHandlers(Edit::UpdateSection& section);

    // The file name of the module holding a code address ("unknown" when none).
    static std::wstring moduleNameOf(const void* code);

    HOST_APP_TABLE hostAppTable{};
    std::vector<std::shared_ptr<CommonPlugin>> plugins;
    std::vector<MenuEntry> importMenus;
    std::vector<MenuEntry> exportMenus;
    std::vector<MenuEntry> layerMenus;
    std::vector<MenuEntry> objectMenus;
    std::vector<MenuEntry> editMenus;
    std::vector<std::unique_ptr<ConfigMenu>> configMenus;
    std::vector<ClearCacheHandler> clearCacheHandlers;
    std::vector<std::unique_ptr<HostEditHandle>> editHandles;
    // Plug-in windows, in registration order (a re-made client goes to the end).
    std::vector<std::unique_ptr<CommonWindowClient>> windowClients;

    // Registration state: open during the scan; the plug-in being registered.
    bool registrationOpen = true;
    std::wstring currentPluginPath;
    CommonPlugin* currentPlugin = nullptr;

private:
    void install();
    void finishScan();
    // On the UI thread: the request's callback in an update section.
    bool runRequest(EditRequest& request);
    bool runMenu(const std::vector<MenuEntry>& list, size_t index, const char* place, const char* missing);

    bool inputTables_ = false;
};

} // namespace Plugin
