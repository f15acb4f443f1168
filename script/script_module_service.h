#pragma once
// Script modules: native libraries of functions that scripts call as Lua functions. A module is a
// shared object with the extension mod2 in "%Script%" or one of its sub-folders, loaded only when
// the user trusted its content (the descriptor that was hashed is the one loaded), or a table a
// generic plug-in registers. obj.module(name) gives a script a table of the module's functions;
// each is a closure of the module-call trampoline, which hands the function the host callback table
// of plugin/sdk/script_module.h.
//
// Safety at the boundary: module code is never unwound through. The callbacks raise no Lua error and
// let no C++ exception out: a getter that would need the engine's error path (a table field read
// that runs a metamethod, say) runs inside a protected call, and a failure there gives the neutral
// answer and fails the module call once the function has returned. Results are gathered on the host
// side and pushed after the function returns, with the stack grown first.
//
// Threads: the service is made and registration runs on the UI thread; module calls run inside a
// script run under the global script lock, one at a time (the call state is process-wide).
// Lifetime: made after the filter plug-in registration, released at shutdown, which unloads the
// libraries; the closures of a module must not outlive the service.

#include "plugin/sdk/script_module.h"
#include "script/lua_module.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Plugin {

class PluginModule;

class ScriptModule {
public:
    // Loads the library at path (through fd when it is an open descriptor of the checked content),
    // runs its initialisation and copies its table. Throws the load errors.
    ScriptModule(const std::wstring& path, int fd);
    // A module from a generic plug-in's table; path is the registering plug-in's. Throws when the
    // table is unusable.
    ScriptModule(const SCRIPT_MODULE_TABLE* table, const std::wstring& path);
    ~ScriptModule();
    ScriptModule(const ScriptModule&) = delete;
    ScriptModule& operator=(const ScriptModule&) = delete;

    std::wstring name;
    std::wstring information;
    std::vector<SCRIPT_MODULE_FUNCTION> functions;
    std::vector<std::string> keys; // the functions' names in UTF-8, parallel to functions

private:
    void copyTable(const SCRIPT_MODULE_TABLE* table, const std::wstring& path);

    std::unique_ptr<PluginModule> library_;
};

class ScriptModuleService {
public:
    // Scans the script folders and registers every trusted module.
    ScriptModuleService();
    ~ScriptModuleService();
    ScriptModuleService(const ScriptModuleService&) = delete;
    ScriptModuleService& operator=(const ScriptModuleService&) = delete;

    // Loads and registers one module file (fd: open descriptor of its checked content, or -1). A
    // failure or a duplicate name is shown in an error box; false then.
    bool registerPlugin(const std::wstring& path, int fd = -1);
    // Registers a generic plug-in's table under the name of the plug-in file at path.
    bool registerPlugin(const SCRIPT_MODULE_TABLE* table, const std::wstring& path);
    // Null when no module has this exact name.
    const ScriptModule* find(const std::wstring& name) const;
    // Every registered module, by name.
    std::vector<const ScriptModule*> list() const;

private:
    bool insert(std::shared_ptr<ScriptModule> module);

    std::unordered_map<std::wstring, std::shared_ptr<ScriptModule>> modules_;
};

namespace ScriptLibrary {
// obj.module(name): a new table of the module's functions; "module not found" for an unknown name.
int objModule(lua_State* L);
} // namespace ScriptLibrary

} // namespace Plugin
