/*
 * Loads a set of shared libraries once: load() opens them in order under a once flag and passes
 * their handles to the resolver, preload() runs load() on its own thread, and the destructor joins
 * that thread.
 */
#include "platform/system/runtime_libraries.h"

#include <dlfcn.h>

namespace Platform {

RuntimeLibraries::RuntimeLibraries(std::vector<const char*> soNames, std::function<bool(void* const* handles)> resolve)
    : soNames_(std::move(soNames)), resolve_(std::move(resolve)) {}

RuntimeLibraries::~RuntimeLibraries() {
    if (preloader_.joinable())
        preloader_.join();
}

bool RuntimeLibraries::load() {
    std::call_once(loaded_, [this] {
        std::vector<void*> handles;
        for (const char* name : soNames_) {
            void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            // The once flag still counts as done, so this and every later load() return false;
            // handles already opened stay open.
            if (!handle)
                return;
            handles.push_back(handle);
        }
        ok_ = resolve_(handles.data());
    });
    return ok_;
}

void RuntimeLibraries::preload() {
    // preloader_ is assigned only here, under started_, so one thread at most is started and the
    // destructor joins it.
    std::call_once(started_, [this] { preloader_ = std::thread([this] { load(); }); });
}

bool RuntimeLibraries::mapped() const {
    for (const char* name : soNames_) {
        // RTLD_NOLOAD gives a handle only for a library already in the process and maps nothing
        // new.
        void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            return false;
        dlclose(handle); // gives back the reference the look-up took
    }
    return true;
}

void* RuntimeLibraries::symbol(void* handle, const char* name) { return handle ? dlsym(handle, name) : nullptr; }

} // namespace Platform
