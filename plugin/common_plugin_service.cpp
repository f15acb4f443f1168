/*
 * Loads generic plug-in modules, runs each one's RegisterPlugin against a HOST_APP_TABLE, and
 * later runs the edit callbacks those modules registered. The table functions record menus,
 * windows, handlers and edit handles against currentPlugin, which registerPlugin sets just before
 * the call; they refuse once finishScan clears registrationOpen. Edit requests from menus, edit
 * handles, the service methods and the event hooks all reach requestEditSection. That function
 * refuses re-entry, worker threads and held edit locks, and sends requests from other threads to
 * the UI thread as an event command. There runRequest opens an UpdateSection and brackets the
 * plug-in call with beginEditSection/endEditSection and the thread-local insideEditCallback flag.
 */
#include "plugin/common_plugin_service.h"

#include "core/exception.h"
#include "core/file.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"
#include "core/worker_thread.h"
#include "edit/edit_hooks.h"
#include "edit/edit_service.h"
#include "edit/update_section.h"
#include "platform/window/embedded_window.h"
#include "platform/window/message_loop.h"
#include "plugin/common_edit_section.h"
#include "plugin/common_window_client.h"
#include "plugin/entry_name.h"
#include "plugin/filter_plugin.h"
#include "plugin/input_service.h"
#include "plugin/module_service.h"
#include "plugin/output_service.h"
#include "plugin/plugin_module.h"
#include "script/script_module_service.h"
#include "window/dialog/message_box.h"
#include "window/window_service.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace Plugin {

namespace {

// Log places shared by several functions. EditPlace and EditParamPlace also tell plain and param
// edit requests apart in the logs.
constexpr const char* RegisterPlace = "Plugin::CommonPluginService::registerPlugin";
constexpr const char* EditPlace = "Plugin::CommonPluginService::callEditSection";
constexpr const char* EditParamPlace = "Plugin::CommonPluginService::callEditSectionParam";

// The one service that the plain-function table entries and hooks can reach. install sets it, and
// the destructor clears it only while it still names that instance.
CommonPluginService* commonService = nullptr;
// Set on the UI thread while an edit callback (or a clear-cache handler) runs.
thread_local bool insideEditCallback = false;

// RAII setter, so insideEditCallback drops back to false whether the plug-in call returns or
// throws.
struct CallbackScope {
    CallbackScope() { insideEditCallback = true; }
    ~CallbackScope() { insideEditCallback = false; }
};

// A null text from a plug-in becomes an empty string instead of being converted.
std::wstring hostText(const char16_t* text) { return text ? System::fromUtf16(text) : std::wstring(); }

// Cuts at the last / or \, so both separator styles work; e.g. "a/b\c.kvx2" gives "c.kvx2". A path
// without a separator comes back whole.
std::wstring pathFileName(const std::wstring& path) {
    size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The service while registration is open, else null with the refusal logged.
CommonPluginService* openService(const char* place, const char* refusal = "not register except initialize") {
    // Refuses when there is no service, when the scan is over (registrationOpen cleared by
    // finishScan), or when no plug-in is being registered. A plug-in calling the table after its
    // RegisterPlugin returns therefore records nothing.
    if (!commonService || !commonService->registrationOpen || !commonService->currentPlugin) {
        (void)System::makeException(place, refusal); // logged by the maker
        return nullptr;
    }
    return commonService;
}

// A HOST_APP_TABLE or EDIT_HANDLE function body: no exception reaches the plug-in.
template <typename Body, typename Result>
Result hostCall(const char* place, Result failure, Body&& body) noexcept {
    // Errors here are logged as errors, not as warnings as in the edit-section functions, and the
    // given failure value is returned.
    try {
        return body();
    } catch (const std::exception& e) {
        System::Log::error(place, "%s", e.what());
    } catch (...) {
        System::Log::error(place, "unknown exception");
    }
    return failure;
}

// Shared by the five menu registrations. The member pointer list selects which of the service's
// menu vectors receives the entry. The name must pass entryNameRefusal, and the entry keeps
// currentPlugin as its owner. runMenu later finds the entry by its position in this same vector.
void addMenu(std::vector<MenuEntry> CommonPluginService::*list, const char* place, const char16_t* name,
             void (*callback)(EDIT_SECTION*), const wchar_t* kind) {
    hostCall(place, 0, [&] {
        auto* service = openService(place);
        if (!service)
            return 0;
        if (!name || !callback) {
            System::Log::warn(place, "null name or callback");
            return 0;
        }
        const std::wstring text = hostText(name);
        if (const char* refusal = entryNameRefusal(text)) {
            System::Log::warn(place, "%s", refusal);
            return 0;
        }
        (service->*list).push_back({service->currentPlugin, text, callback});
        System::Log::info(place, L"register %ls menu [%ls]", kind, (service->*list).back().name.c_str());
        return 0;
    });
}

// ---- HOST_APP_TABLE ----

void setPluginInformation(const char16_t* information) {
    constexpr const char* place = "Plugin::CommonPluginService::setPluginInformation";
    hostCall(place, 0, [&] {
        // A null text keeps the information the CommonPlugin constructor took from the file name.
        if (auto* service = openService(place); service && information)
            service->currentPlugin->information = hostText(information);
        return 0;
    });
}

// Hands a table over to the service that takes it (target: null when there is none, which is logged).
template <typename Target, typename Take>
void handTable(const char* place, Target* target, const char* missing, Take&& take) {
    hostCall(place, 0, [&] {
        auto* service = openService(place);
        if (!service)
            return 0;
        if (!target) {
            System::Log::warn(place, "%s", missing);
            return 0;
        }
        // The flag is set before take runs, so the module stays loaded at destruction even when
        // the receiving service throws.
        service->currentPlugin->handedTables = true;
        take(*target, *service);
        return 0;
    });
}

void registerInputPlugin(INPUT_PLUGIN_TABLE* table) {
    handTable("Plugin::CommonPluginService::registerInputPlugin", System::Singleton<InputService>::instance(),
              "no input service", [&](InputService& input, CommonPluginService&) { input.registerPlugin(table); });
}

void registerOutputPlugin(OUTPUT_PLUGIN_TABLE* table) {
    handTable("Plugin::CommonPluginService::registerOutputPlugin", OutputService::current(), "no output service",
              [&](OutputService& output, CommonPluginService&) { output.registerPlugin(table); });
}

void registerFilterPlugin(FILTER_PLUGIN_TABLE* table) {
    handTable("Plugin::CommonPluginService::registerFilterPlugin", System::Singleton<FilterPluginService>::instance(),
              "no filter plug-in service",
              [&](FilterPluginService& filters, CommonPluginService&) { filters.registerPlugin(table); });
}

void registerScriptModule(SCRIPT_MODULE_TABLE* table) {
    handTable("Plugin::CommonPluginService::registerScriptModule",
              System::Singleton<ScriptModuleService>::instance(), "no script module service",
              [&](ScriptModuleService& modules, CommonPluginService& service) {
                  // Unlike the other three services, the script module service also receives the
                  // plug-in's path.
                  modules.registerPlugin(table, service.currentPluginPath);
              });
}

void registerImportMenu(const char16_t* name, void (*callback)(EDIT_SECTION*)) {
    addMenu(&CommonPluginService::importMenus, "Plugin::CommonPluginService::registerImportMenu", name, callback,
            L"import");
}

void registerExportMenu(const char16_t* name, void (*callback)(EDIT_SECTION*)) {
    addMenu(&CommonPluginService::exportMenus, "Plugin::CommonPluginService::registerExportMenu", name, callback,
            L"export");
}

void registerLayerMenu(const char16_t* name, void (*callback)(EDIT_SECTION*)) {
    addMenu(&CommonPluginService::layerMenus, "Plugin::CommonPluginService::registerLayerMenu", name, callback,
            L"layer");
}

void registerObjectMenu(const char16_t* name, void (*callback)(EDIT_SECTION*)) {
    addMenu(&CommonPluginService::objectMenus, "Plugin::CommonPluginService::registerObjectMenu", name, callback,
            L"object");
}

void registerEditMenu(const char16_t* name, void (*callback)(EDIT_SECTION*)) {
    addMenu(&CommonPluginService::editMenus, "Plugin::CommonPluginService::registerEditMenu", name, callback,
            L"edit");
}

void registerWindowClient(const char16_t* name, HWND window) {
    constexpr const char* place = "Plugin::CommonPluginService::registerWindowClient";
    hostCall(place, 0, [&] {
        auto* service = openService(place);
        if (!service)
            return 0;
        // The checks mirror addMenu; addWindowClient can still refuse the window for its own
        // reasons, which only logs.
        if (!name || !window) {
            System::Log::warn(place, "null name or window");
            return 0;
        }
        const std::wstring text = hostText(name);
        if (const char* refusal = entryNameRefusal(text)) {
            System::Log::warn(place, "%s", refusal);
            return 0;
        }
        service->addWindowClient(text, window);
        return 0;
    });
}

void registerConfigMenu(const char16_t* name, bool (*callback)(HWND, HINSTANCE)) {
    constexpr const char* place = "Plugin::CommonPluginService::registerConfigMenu";
    hostCall(place, 0, [&] {
        auto* service = openService(place);
        if (!service)
            return 0;
        if (!name || !callback) {
            System::Log::warn(place, "null name or callback");
            return 0;
        }
        // Each ConfigMenu is owned through a unique_ptr, so the plug-in's configMenu pointer stays
        // valid while configMenus grows. A second registration by the same plug-in points
        // configMenu at the newer entry and leaves the older one in the list.
        auto entry = std::make_unique<ConfigMenu>(ConfigMenu{service->currentPlugin, hostText(name), callback});
        service->currentPlugin->configMenu = entry.get();
        service->configMenus.push_back(std::move(entry));
        // A window registered before its configuration entry gets "設定" now.
        for (const auto& client : service->windowClients)
            if (client->plugin == service->currentPlugin)
                client->addConfigItem();
        System::Log::info(place, L"register config menu [%ls]", service->configMenus.back()->name.c_str());
        return 0;
    });
}

void registerProjectHandler(bool save, void (*callback)(PROJECT_FILE*)) {
    // The save flag picks both the log place and which project event the handler joins.
    const char* place = save ? "Plugin::CommonPluginService::registerProjectSaveHandler"
                             : "Plugin::CommonPluginService::registerProjectLoadHandler";
    hostCall(place, 0, [&] {
        auto* service = openService(place);
        if (!service)
            return 0;
        if (!callback) {
            System::Log::warn(place, "null callback");
            return 0;
        }
        service->currentPlugin->addProjectHandler(save, callback);
        if (save)
            System::Log::info(place, L"register project save handler [%ls]", service->currentPlugin->name.c_str());
        else
            System::Log::info(place, L"register project load handler [%ls]", service->currentPlugin->name.c_str());
        return 0;
    });
}

void registerProjectLoadHandler(void (*callback)(PROJECT_FILE*)) { registerProjectHandler(false, callback); }
void registerProjectSaveHandler(void (*callback)(PROJECT_FILE*)) { registerProjectHandler(true, callback); }

void registerClearCacheHandler(void (*callback)(EDIT_SECTION*)) {
    constexpr const char* place = "Plugin::CommonPluginService::registerClearCacheHandler";
    hostCall(place, 0, [&] {
        auto* service = openService(place);
        if (!service)
            return 0;
        if (!callback) {
            System::Log::warn(place, "null callback");
            return 0;
        }
        // Handlers are stored with the plug-in's name and run in registration order by
        // runClearCacheHandlers.
        service->clearCacheHandlers.push_back({service->currentPlugin->name, callback});
        System::Log::info(place, L"register cache clear handler [%ls]", service->currentPlugin->name.c_str());
        return 0;
    });
}

// ---- EDIT_HANDLE ----

bool handleCallEditSection(void (*callback)(EDIT_SECTION*)) {
    // The EDIT_HANDLE entries build a request and take the same requestEditSection path as the
    // service methods. A null callback or a missing service answers false without logging.
    return hostCall(EditPlace, false, [&] {
        EditRequest request;
        request.callback = callback;
        return callback && commonService && commonService->requestEditSection(request);
    });
}

bool handleCallEditSectionParam(void* param, void (*callback)(void*, EDIT_SECTION*)) {
    return hostCall(EditParamPlace, false, [&] {
        EditRequest request;
        request.param = param;
        request.paramCallback = callback;
        return callback && commonService && commonService->requestEditSection(request);
    });
}

// Inside an edit callback, the values come from the record beginEditSection filled. Otherwise a
// read section is opened just long enough to fill them. At most size bytes are copied, so a size
// above sizeof(EDIT_INFO) is cut to it and a smaller one fills only the leading fields.
void handleGetEditInfo(EDIT_INFO* info, int size) {
    constexpr const char* place = "Plugin::CommonPluginService::getEditInfo";
    hostCall(place, 0, [&] {
        if (!info || size <= 0)
            return 0;
        EDIT_INFO values{};
        if (insideEditCallback && CommonEditSection::state().section) {
            // The open section is this thread's: a read section here would wait for itself.
            values = CommonEditSection::editInfo();
        } else {
            auto* edit = System::Singleton<Edit::EditService>::instance();
            // A read section requested while this thread holds the lock exclusively could not be
            // granted, so the call refuses instead of waiting.
            if (!edit || edit->editLock.heldExclusiveByThisThread()) {
                System::Log::warn(place, "edit lock held by this thread");
                return 0;
            }
            auto section = edit->beginReadSection();
            CommonEditSection::fillInfo(section.scene(), values);
        }
        const size_t count = std::min(static_cast<size_t>(size), sizeof values);
        std::memcpy(info, &values, count);
        return 0;
    });
}

// The service owns each handle in editHandles, so the returned address of its functions stays
// fixed for the service's life. handleOwnerName identifies the owner by comparing against exactly
// this address.
EDIT_HANDLE* createEditHandle() {
    constexpr const char* place = "Plugin::CommonPluginService::createEditHandle";
    return hostCall(place, static_cast<EDIT_HANDLE*>(nullptr), [&]() -> EDIT_HANDLE* {
        auto* service = openService(place, "not create except initialize");
        if (!service)
            return nullptr;
        auto handle = std::make_unique<HostEditHandle>();
        handle->functions = {handleCallEditSection, handleCallEditSectionParam, handleGetEditInfo};
        handle->plugin = service->currentPlugin;
        service->editHandles.push_back(std::move(handle));
        System::Log::info(place, L"create edit handle [%ls]", service->currentPluginPath.c_str());
        return &service->editHandles.back()->functions;
    });
}

// A failure of the dialog itself is only logged, so reporting a callback error never throws out of
// runRequest or the other callers.
void showCallbackError(const std::string& text) {
    try {
        Dialog::showExceptionTextA(text.c_str());
    } catch (const std::exception& e) {
        System::Log::error(EditPlace, "%s", e.what());
    }
}

} // namespace

// Linear search over every handle made. Pointers from anywhere else, or a handle with no plug-in,
// give an empty name.
std::string CommonEditSection::handleOwnerName(const EDIT_HANDLE* handle) {
    if (!commonService || !handle)
        return {};
    for (const auto& owned : commonService->editHandles)
        if (&owned->functions == handle && owned->plugin)
            return System::toUtf8(owned->plugin->name);
    return {};
}

// ---- CommonPlugin ----

CommonPlugin::CommonPlugin(const std::wstring& file, int fd)
    : path(file), module(std::make_unique<PluginModule>(file, fd, "Plugin::CommonPlugin::CommonPlugin")) {
    // information defaults to the file name, and name is that with its last extension cut; e.g.
    // "/p/foo.bar.kvx2" gives information "foo.bar.kvx2" and name "foo.bar".
    information = pathFileName(file);
    name = information;
    if (size_t dot = name.find_last_of(L'.'); dot != std::wstring::npos)
        name.erase(dot);
}

// Releasing without deleting means the PluginModule is never destroyed, so this destructor does
// not unload a module whose tables went to other services.
CommonPlugin::~CommonPlugin() {
    if (handedTables) {
        // Readers, writers or modules of other services still point into this module.
        System::Log::info("Plugin::CommonPlugin::~CommonPlugin", L"kept loaded [%ls]", path.c_str());
        (void)module.release();
    }
}

void CommonPlugin::addProjectHandler(bool save, void (*callback)(PROJECT_FILE* project)) {
    // Without an event service the handler is silently dropped.
    auto* events = eventService();
    if (!events)
        return;
    const char* place = save ? "Plugin::CommonPlugin::registerProjectSaveHandler"
                             : "Plugin::CommonPlugin::registerProjectLoadHandler";
    const char* callText = save ? "funcProjectSave" : "funcProjectLoad";
    // Each run first makes this plug-in the project data owner, so the PROJECT_FILE calls inside
    // the callback act on its own data. The lambda captures this, so the plug-in must outlive the
    // listener.
    auto handler = [this, callback, place, callText] {
        CommonEditSection::state().projectDataOwner = System::toUtf8(name);
        invokePluginFunction([&] { callback(&CommonEditSection::projectFile()); }, callText, place, name.c_str());
    };
    addListener(save ? events->projectSaveEvent : events->projectLoadEvent, handler);
}

// ---- CommonPluginService ----

CommonPluginService::CommonPluginService() {
    // install runs first so commonService and the tables exist before any RegisterPlugin runs.
    // Only files the module service trusts are loaded, each through the descriptor its check
    // opened; finishScan then closes registration.
    install();
    if (auto* trust = System::Singleton<ModuleService>::instance()) {
        for (const auto& entry : System::File::findFiles(L"%Plugin%/*.kvx2")) {
            ModuleFile file;
            if (trust->isTrustedModule(entry.path, &file))
                registerPlugin(entry.path, file.fd());
        }
    }
    finishScan();
}

CommonPluginService::CommonPluginService(const std::vector<std::wstring>& paths) {
    install();
    // Loads exactly the given paths in order, with no trust check.
    for (const auto& path : paths)
        registerPlugin(path);
    finishScan();
}

CommonPluginService::~CommonPluginService() {
    // The hooks are cleared first, so no event command or clear-cache request reaches this service
    // while it is being torn down.
    if (auto* events = Event::EventService::current()) {
        events->commandHooks.callEditSection = nullptr;
        events->commandHooks.callEditSectionParam = nullptr;
    }
    Edit::editHooks().runClearCacheHandlers = nullptr;
    // The windows go back to their plug-ins before those are unloaded.
    while (!windowClients.empty())
        windowClients.pop_back();
    // Unloaded in reverse order of loading.
    while (!plugins.empty())
        plugins.pop_back();
    // A service installed later keeps its place in the global; only a pointer to this instance is
    // cleared.
    if (commonService == this)
        commonService = nullptr;
}

CommonPluginService* CommonPluginService::current() { return commonService; }

void CommonPluginService::install() {
    commonService = this;
    // Assigned in HOST_APP_TABLE's field order, which the braces depend on.
    hostAppTable = {setPluginInformation, registerInputPlugin,   registerOutputPlugin,       registerFilterPlugin,
                    registerScriptModule, registerImportMenu,    registerExportMenu,         registerWindowClient,
                    createEditHandle,     registerProjectLoadHandler, registerProjectSaveHandler, registerLayerMenu,
                    registerObjectMenu,   registerConfigMenu,    registerEditMenu,           registerClearCacheHandler};
    // Builds the EDIT_SECTION table now, so it exists before any module calls in.
    CommonEditSection::editSection();
    if (auto* events = Event::EventService::current()) {
        // lparam is the request address that requestEditSection sent. The hook runs the request on
        // this thread and writes the result back, where the sender reads it after sendEventCommand
        // returns.
        events->commandHooks.callEditSection = [](intptr_t lparam) {
            auto* request = reinterpret_cast<EditRequest*>(lparam);
            if (request && commonService)
                request->result = commonService->requestEditSection(*request);
        };
        events->commandHooks.callEditSectionParam = [](void* record) {
            auto* request = static_cast<EditRequest*>(record);
            if (request && commonService)
                request->result = commonService->requestEditSection(*request);
        };
    }
    Edit::editHooks().runClearCacheHandlers = [this](Edit::UpdateSection& section) { runClearCacheHandlers(section); };
}

void CommonPluginService::finishScan() {
    // After this, every registration function is refused by openService.
    registrationOpen = false;
    // Readers handed over during the scan open files only from here on.
    if (auto* input = System::Singleton<InputService>::instance())
        input->updateExtTypeList();
}

void CommonPluginService::registerPlugin(const std::wstring& path, int fd) {
    try {
        // A load failure throws before the plug-in is listed. Once listed, it stays in plugins
        // even if RegisterPlugin fails. Any failure shows a dialog naming the file, and the scan
        // goes on with the next path.
        auto plugin = std::make_shared<CommonPlugin>(path, fd);
        System::Log::info(RegisterPlace, L"register common plugin [%ls]", path.c_str());
        plugins.push_back(plugin);
        // Set before RegisterPlugin runs, because every registration function attributes its
        // entries to currentPlugin.
        currentPluginPath = path;
        currentPlugin = plugin.get();
        auto proc = reinterpret_cast<RegisterPluginProc>(plugin->module->getTableProc("RegisterPlugin"));
        invokePluginFunction([&] { proc(&hostAppTable); }, "(void(*)(HOST_APP_TABLE*))proc", RegisterPlace,
                             path.c_str());
    } catch (const std::exception& e) {
        Dialog::showErrorA("failed to register common plugin. [%s]\n\n%s", System::toUtf8(pathFileName(path)).c_str(),
                           e.what());
    }
}

// Refuses on platforms that cannot embed windows, without a window service, or when a live client
// already holds the title, each time answering null. The placement section is "Window." plus the
// UTF-8 name; e.g. name "Mixer" gives "Window.Mixer".
CommonWindowClient* CommonPluginService::addWindowClient(const std::wstring& name, HWND window) {
    constexpr const char* place = "Plugin::CommonPluginService::registerWindowClient";
    if (!Platform::canEmbedWindows()) {
        System::Log::warn(place, L"plug-in windows are not embedded on this platform (%ls) [%ls]",
                          Platform::windowPlatformName().c_str(), name.c_str());
        return nullptr;
    }
    auto* windows = Window::WindowService::current();
    if (!windows) {
        System::Log::warn(place, L"no window service [%ls]", name.c_str());
        return nullptr;
    }
    // Clients are told apart by their titles (and placement sections).
    auto taken = windows->clientsByTitle.find(name);
    if (taken != windows->clientsByTitle.end() && taken->second.client) {
        System::Log::warn(place, L"window client name already used [%ls]", name.c_str());
        return nullptr;
    }
    windowClients.push_back(
        std::make_unique<CommonWindowClient>(currentPlugin, name, "Window." + System::toUtf8(name), window));
    System::Log::info(place, L"register window client [%ls]", name.c_str());
    return windowClients.back().get();
}

CommonWindowClient* CommonPluginService::recreateWindowClient(const std::wstring& name) {
    constexpr const char* place = "Plugin::CommonPluginService::recreateWindowClient";
    // Throws when no client has the name. Plug-in, name, section and window are copied out before
    // erase destroys the old client. The replacement goes to the end of the list, so the order of
    // windowClients changes.
    auto at = std::find_if(windowClients.begin(), windowClients.end(),
                           [&](const auto& client) { return client->name() == name; });
    if (at == windowClients.end())
        throw System::makeException(place, "not found window client");
    CommonPlugin* plugin = (*at)->plugin;
    const std::wstring keptName = (*at)->name();
    const std::string section = (*at)->section();
    const HWND window = (*at)->pluginWindow;
    windowClients.erase(at);
    windowClients.push_back(std::make_unique<CommonWindowClient>(plugin, keptName, section, window));
    return windowClients.back().get();
}

std::wstring CommonPluginService::moduleNameOf(const void* code) {
    Dl_info info{};
    // Null code, or code that belongs to no loaded module, gives "unknown".
    if (!code || !dladdr(code, &info) || !info.dli_fname)
        return L"unknown";
    // A module loaded through its descriptor is known to the loader by "/proc/self/fd/N".
    if (commonService) {
        // Each plug-in is matched by comparing the load base of its RegisterPlugin symbol with
        // that of code. A match answers the plug-in's own path instead of the loader's name.
        for (const auto& plugin : commonService->plugins) {
            void* handle = plugin->module ? plugin->module->handle() : nullptr;
            Dl_info own{};
            if (handle && dladdr(dlsym(handle, "RegisterPlugin"), &own) && own.dli_fbase == info.dli_fbase)
                return pathFileName(plugin->path);
        }
    }
    return pathFileName(System::toWide(info.dli_fname));
}

bool CommonPluginService::callEditSection(void (*callback)(EDIT_SECTION* edit)) {
    EditRequest request;
    request.callback = callback;
    // A null callback answers false without logging; otherwise the request takes the same path as
    // the EDIT_HANDLE entries.
    return callback && requestEditSection(request);
}

bool CommonPluginService::callEditSectionParam(void* param, void (*callback)(void* param, EDIT_SECTION* edit)) {
    EditRequest request;
    request.param = param;
    request.paramCallback = callback;
    return callback && requestEditSection(request);
}

bool CommonPluginService::requestEditSection(EditRequest& request) {
    const char* place = request.callback ? EditPlace : EditParamPlace;
    // Refusals come in this order: inside a callback, on a worker thread, no edit service, then
    // this thread holding the edit lock in either mode. Each answers false.
    if (insideEditCallback) {
        System::Log::warn(place, "edit section requested inside an edit callback");
        return false;
    }
    if (auto* worker = Worker::WorkerThread::current()) {
        // The UI thread may be waiting for this worker: the request could never run.
        System::Log::warn(place, "edit section requested on worker [%s]", worker->name());
        return false;
    }
    auto* edit = System::Singleton<Edit::EditService>::instance();
    if (!edit)
        return false;
    if (edit->editLock.heldSharedByThisThread() || edit->editLock.heldExclusiveByThisThread()) {
        System::Log::warn(place, "edit section requested while this thread holds the edit lock");
        return false;
    }
    // On the UI thread the request runs directly. From any other thread it goes over as an event
    // command, and the hook runs it on the UI thread.
    if (Platform::isUiThread())
        return runRequest(request);
    const auto type = request.callback ? Event::EditSection : Event::EditSectionParam;
    // Reset first, so a command that is delivered but never reaches the hook answers false.
    request.result = false;
    if (!Event::sendEventCommand(type, reinterpret_cast<intptr_t>(&request)))
        return false;
    return request.result;
}

bool CommonPluginService::runRequest(EditRequest& request) {
    const bool plain = request.callback != nullptr;
    const char* place = plain ? EditPlace : EditParamPlace;
    // Refused while a file output runs.
    if (auto* output = OutputService::current(); output && output->isOutputting()) {
        System::Log::warn(place, "edit section refused while a file output runs");
        return false;
    }
    auto* edit = System::Singleton<Edit::EditService>::instance();
    if (!edit)
        return false;
    auto& state = CommonEditSection::state();
    // The caller's module name is resolved from its callback address before the section opens, so
    // invokePluginFunction can name the caller.
    state.callerModuleName =
        moduleNameOf(plain ? reinterpret_cast<const void*>(request.callback)
                           : reinterpret_cast<const void*>(request.paramCallback));
    std::optional<Edit::UpdateSection> section;
    try {
        // Opening the section may throw; the callback then never runs and the request answers
        // false.
        section.emplace(*edit);
    } catch (const std::exception& e) {
        System::Log::warn(place, "%s", e.what());
        return false;
    }
    // beginEditSection fills the shared EDIT_INFO from this section's scene; that is the record
    // handleGetEditInfo returns inside callbacks.
    CommonEditSection::beginEditSection(*section, CommonEditSection::editInfo());
    std::string error;
    {
        // The flag covers only the plug-in call and is cleared before endEditSection and before
        // the section closes.
        CallbackScope scope;
        try {
            EDIT_SECTION* table = &CommonEditSection::editSection();
            if (plain)
                invokePluginFunction([&] { request.callback(table); }, "callback", place,
                                     state.callerModuleName.c_str());
            else
                invokePluginFunction([&] { request.paramCallback(request.param, table); }, "params->callback", place,
                                     state.callerModuleName.c_str());
        } catch (const std::exception& e) {
            error = e.what();
            // Failure is detected by a non-empty error, so an exception with an empty message gets
            // this text instead of passing as success.
            if (error.empty())
                error = "edit callback failed";
        }
    }
    // The state forgets the section before the section object is destroyed.
    CommonEditSection::endEditSection();
    // The changes made before a failure stay: they close as one undo step.
    section.reset();
    if (!error.empty()) {
        showCallbackError(error);
        return false;
    }
    return true;
}

bool CommonPluginService::runMenu(const std::vector<MenuEntry>& list, size_t index, const char* place,
                                  const char* missing) {
    // An out-of-range index throws with missing as its text; otherwise the entry runs through
    // callEditSection.
    if (index >= list.size())
        throw System::makeException(place, missing);
    return callEditSection(list[index].callback);
}

bool CommonPluginService::importMenuCallback(size_t index) {
    return runMenu(importMenus, index, "Plugin::CommonPluginService::importMenuCallback", "not found import menu.");
}

bool CommonPluginService::exportMenuCallback(size_t index) {
    return runMenu(exportMenus, index, "Plugin::CommonPluginService::exportMenuCallback", "not found export menu.");
}

bool CommonPluginService::editMenuCallback(size_t index) {
    return runMenu(editMenus, index, "Plugin::CommonPluginService::editMenuCallback", "not found edit menu.");
}

bool CommonPluginService::layerMenuCallback(size_t index) {
    return runMenu(layerMenus, index, "Plugin::CommonPluginService::layerMenuCallback", "not found layer menu.");
}

bool CommonPluginService::objectMenuCallback(size_t index) {
    return runMenu(objectMenus, index, "Plugin::CommonPluginService::objectMenuCallback", "not found object menu.");
}

void CommonPluginService::configMenuCallback(size_t index, HWND parent) {
    constexpr const char* place = "Plugin::CommonPluginService::configMenuCallback";
    if (index >= configMenus.size())
        throw System::makeException(place, "not found config menu.");
    const ConfigMenu& entry = *configMenus[index];
    try {
        // The callback receives its own plug-in's module handle, or null when the module is gone.
        // Exceptions are shown as a dialog rather than passed on, and the result of the call is
        // not used.
        HINSTANCE module = entry.plugin && entry.plugin->module ? entry.plugin->module->handle() : nullptr;
        invokePluginFunction([&] { return entry.callback(parent, module); }, "callback", place,
                             entry.plugin ? entry.plugin->name.c_str() : L"");
    } catch (const std::exception& e) {
        showCallbackError(e.what());
    }
}

// Runs inside a section its caller already opened, reached through the edit hook set in install.
// Each handler gets its own begin/end cycle on that same section, starting from freshly prepared
// state. An error is shown per handler, and the loop goes on to the next one.
void CommonPluginService::runClearCacheHandlers(Edit::UpdateSection& section) {
    auto& state = CommonEditSection::state();
    for (const auto& handler : clearCacheHandlers) {
        // Set per handler, so the log and the state name the module of the handler that is
        // running.
        state.callerModuleName = moduleNameOf(reinterpret_cast<const void*>(handler.callback));
        CommonEditSection::beginEditSection(section, CommonEditSection::editInfo());
        std::string error;
        {
            CallbackScope scope;
            try {
                EDIT_SECTION* table = &CommonEditSection::editSection();
                invokePluginFunction([&] { handler.callback(table); }, "callback", EditPlace,
                                     state.callerModuleName.c_str());
            } catch (const std::exception& e) {
                error = e.what();
            }
        }
        CommonEditSection::endEditSection();
        if (!error.empty())
            showCallbackError(error);
    }
}

} // namespace Plugin
