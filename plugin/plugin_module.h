#pragma once
// What every kind of shared-object plug-in shares: the logger handles handed to plug-ins, the guard
// through which every call into plug-in code runs, and the load and unload steps.
//
// The guard: a C++ exception or a failure return of plug-in code is an ordinary error of the call
// (the text names the call, the place and the plug-in). A processor fault inside plug-in code cannot
// be survived safely: it takes the program's crash path, whose log line names the call, the plug-in
// and the module (the guard leaves a note for it while the call runs).
// Threads: loading and unloading run on the UI thread; guarded calls on their caller's thread; the
// logger functions from any thread.

#include "core/foreign_calls.h"
#include "plugin/sdk/plugin_base.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Plugin {

// The logger handle of one plug-in file: the five functions the plug-in sees, then the tag.
struct HostLogHandle {
    LOG_HANDLE functions;
    std::wstring tag; // "Plugin::" + the file name
};

// Owns every logger handle for the rest of the process' life: made at start-up before the plug-in
// services, released after them.
class LogHandleList {
public:
    LogHandleList();
    ~LogHandleList();
    LogHandleList(const LogHandleList&) = delete;
    LogHandleList& operator=(const LogHandleList&) = delete;

    std::vector<std::unique_ptr<HostLogHandle>> handles;
};

// A new handle for the plug-in file at path, kept by the program's LogHandleList (or, without one,
// for the rest of the process).
LOG_HANDLE* createLogHandle(const std::wstring& path);

namespace Detail {
// The crash path's note while plug-in code runs on this thread (the previous note comes back after),
// and the call among those in progress, which a thread that waits for this one may name.
class CallNote {
public:
    CallNote(const char* callText, const char* place, const wchar_t* pluginName);
    ~CallNote();
    CallNote(const CallNote&) = delete;
    CallNote& operator=(const CallNote&) = delete;

private:
    std::string text_;
    const char* previous_;
    System::ForeignCallScope inProgress_;
};
[[noreturn]] void throwPluginException(const char* callText, const char* place, const wchar_t* pluginName,
                                       const std::exception* error);
} // namespace Detail

// Runs call (plug-in code bound to its arguments) and returns its result; an exception that leaves it
// becomes the plug-in error of callText at place naming pluginName.
template <typename Call>
auto invokePluginFunction(Call&& call, const char* callText, const char* place, const wchar_t* pluginName) {
    Detail::CallNote note(callText, place, pluginName);
    try {
        return std::forward<Call>(call)();
    } catch (const std::exception& e) {
        Detail::throwPluginException(callText, place, pluginName, &e);
    } catch (...) {
        Detail::throwPluginException(callText, place, pluginName, nullptr);
    }
}

// Installs the crash path's report of a fault inside plug-in code (the log line naming the call, the
// plug-in and the module). Called once by the entry function.
void installPluginFaultReport();

// One loaded plug-in module: dlopen (of the descriptor the trust check hashed, when given), then the
// optional "InitializeLogger" and "InitializePlugin", then the kind's table getter (getTable).
// Destruction runs "UninitializePlugin" and unloads, unless a load step failed: a module whose
// initialisation failed stays loaded for the rest of the process.
class PluginModule {
public:
    // fd: an open descriptor of the file (-1: the path is opened); the module keeps a copy of it while
    // it may be loaded, so the caller may close its own. Throws the load errors.
    PluginModule(const std::wstring& path, int fd, const char* place);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Looks the export up; missing throws the "GetProcAddress" error at the loader's place.
    void* getTableProc(const char* name) const;
    void* findProc(const char* name) const;
    HINSTANCE handle() const { return handle_; }
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
    std::string place_;
    void* handle_ = nullptr;
    int fd_ = -1; // the copy of the descriptor the module was loaded through
};

} // namespace Plugin
