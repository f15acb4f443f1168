/*
 * Names and prioritizes the calling thread through pthreads and setpriority, and provides Library,
 * which owns one dlopen handle plus the text of its last error and closes the handle on
 * destruction, move-assignment and reopening.
 */
#include "platform/system/thread.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {

void setCurrentThreadName(const char* name) {
    char shortName[16] = {};
    // Cut to 15 bytes plus the NUL that the zeroed buffer supplies, since Linux refuses longer
    // thread names; a null name becomes empty.
    std::strncpy(shortName, name ? name : "", sizeof(shortName) - 1);
    pthread_setname_np(pthread_self(), shortName);
}

bool niceForPriority(int priority, int& nice) {
    // Only these seven numbers map to a nice value; any other, such as 3, returns false.
    switch (priority) {
    case -15: nice = 19; return true;
    case -2: nice = 10; return true;
    case -1: nice = 5; return true;
    case 0: nice = 0; return true;
    case 1: nice = -5; return true;
    case 2: nice = -10; return true;
    case 15: nice = -20; return true;
    default: return false;
    }
}

bool setCurrentThreadPriority(int priority) {
    int nice = 0;
    if (!niceForPriority(priority, nice)) {
        errno = EINVAL;
        return false;
    }
    // On Linux a nice value set for a thread id applies to that thread only.
    auto tid = static_cast<id_t>(syscall(SYS_gettid));
    // A negative nice value usually needs privilege; on refusal setpriority leaves errno set and
    // the nice value unchanged.
    return setpriority(PRIO_PROCESS, tid, nice) == 0;
}

Library::~Library() { close(); }

// The source's handle is nulled so its destructor does not close the handle this object now owns.
Library::Library(Library&& other) noexcept : handle_(other.handle_), error_(std::move(other.error_)) {
    other.handle_ = nullptr;
}

Library& Library::operator=(Library&& other) noexcept {
    // Without this check a self-move would close the handle and then copy it back already closed.
    if (this != &other) {
        close();
        handle_ = other.handle_;
        error_ = std::move(other.error_);
        other.handle_ = nullptr;
    }
    return *this;
}

bool Library::open(const std::string& path) {
    close();
    // Clears any stale error so the text read after a failed dlopen belongs to this call.
    dlerror();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* text = dlerror();
        error_ = text ? text : "dlopen failed";
        return false;
    }
    error_.clear();
    return true;
}

void Library::close() {
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

void* Library::symbol(const char* name) {
    if (!handle_) {
        error_ = "library not open";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle_, name);
    const char* text = dlerror();
    // The error is judged by dlerror, not by a null address, since a symbol can resolve to null;
    // that case still returns null, with its own error text.
    if (text) {
        error_ = text;
        return nullptr;
    }
    if (!address)
        error_ = std::string("symbol has a null address: ") + name;
    return address;
}

} // namespace Platform
