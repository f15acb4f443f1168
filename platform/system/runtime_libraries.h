#pragma once
// Shared libraries opened at run time instead of at program load. Each of the media libraries
// (FFmpeg, SDL's audio, the SVG renderer) brings dozens of dependencies that the loader would map
// and relocate before main on every start, though none is used until a file is opened or a sound
// plays. The entry function starts their loads on threads once the window is up (preload); the
// first call that needs one waits for that load, or makes it itself when nobody started one.
//
// Threads: any. A set is loaded once per process; its handles are never closed.

#include <functional>
#include <thread>
#include <mutex>
#include <vector>

namespace Platform {

class RuntimeLibraries {
public:
    // soNames in dependency order; resolve fills the caller's function table from the handles (in
    // soNames order) and returns false when a function is missing.
    RuntimeLibraries(std::vector<const char*> soNames, std::function<bool(void* const* handles)> resolve);
    // Waits for a preload still running.
    ~RuntimeLibraries();
    RuntimeLibraries(const RuntimeLibraries&) = delete;
    RuntimeLibraries& operator=(const RuntimeLibraries&) = delete;

    // Opens the libraries and resolves them once (waiting for a load under way); false when one
    // cannot be opened or resolved.
    bool load();
    // Starts load() on a thread of its own and returns at once (once).
    void preload();
    // Whether every one of the libraries is mapped into the process (by load() or otherwise).
    bool mapped() const;

    // The address of name in handle; null when it has none.
    static void* symbol(void* handle, const char* name);

private:
    std::vector<const char*> soNames_;
    std::function<bool(void* const* handles)> resolve_;
    std::once_flag loaded_;
    bool ok_ = false;
    std::once_flag started_;
    std::thread preloader_;
};

// Fills table.name from handles[library] with the type of the declared function ::name; leaves ok
// false when it is missing.
#define KORVEL_RUNTIME_RESOLVE(table, handles, ok, library, name)                                                    \
    table.name = reinterpret_cast<decltype(&::name)>(::Platform::RuntimeLibraries::symbol(handles[library], #name)); \
    ok = ok && table.name != nullptr;

} // namespace Platform
