#include "plugin/plugin_module.h"

#include "core/exception.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"
#include "platform/system/crash_recovery.h"

#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <unistd.h>
#include <unordered_map>

namespace Plugin {

namespace {

// Handles made while no list exists (tests, tools) live to the end of the process.
std::vector<std::unique_ptr<HostLogHandle>>& orphanHandles() {
    static auto* handles = new std::vector<std::unique_ptr<HostLogHandle>>();
    return *handles;
}

// The file names of the loaded plug-in modules by their load address: a module loaded through its
// descriptor is known to the loader as "/proc/self/fd/N", which names nothing for a fault report.
std::mutex moduleNameMutex;
std::unordered_map<uintptr_t, std::string>& moduleNames() {
    static auto* names = new std::unordered_map<uintptr_t, std::string>();
    return *names;
}

std::string narrowFileName(const std::wstring& path) {
    size_t slash = path.find_last_of(L'/');
    return System::toUtf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

void writeLog(const System::Log::Type& type, LOG_HANDLE* handle, const char16_t* message) {
    // Host code never unwinds into the plug-in.
    try {
        if (!handle)
            return;
        auto* host = reinterpret_cast<HostLogHandle*>(handle);
        System::Log::output(type, host->tag, System::fromUtf16(message).c_str());
    } catch (...) {
    }
}

void logPlugin(LOG_HANDLE* h, const char16_t* m) { writeLog(System::Log::Plugin, h, m); }
void logInfo(LOG_HANDLE* h, const char16_t* m) { writeLog(System::Log::Info, h, m); }
void logWarn(LOG_HANDLE* h, const char16_t* m) { writeLog(System::Log::Warn, h, m); }
void logError(LOG_HANDLE* h, const char16_t* m) { writeLog(System::Log::Error, h, m); }
void logVerbose(LOG_HANDLE* h, const char16_t* m) { writeLog(System::Log::Verbose, h, m); }

// Exception codes of the fault report, as the platform's own records spell them.
uint32_t faultCode(int signal) {
    switch (signal) {
    case SIGSEGV:
    case SIGBUS:
        return 0xC0000005u; // access violation
    case SIGFPE:
        return 0xC0000094u; // integer divide by zero
    case SIGILL:
        return 0xC000001Du; // illegal instruction
    default:
        return 0xC0000409u; // abnormal termination
    }
}

} // namespace

static_assert(offsetof(HostLogHandle, functions) == 0, "a plug-in's handle pointer is the host record's");

LogHandleList::LogHandleList() = default;
LogHandleList::~LogHandleList() = default;

LOG_HANDLE* createLogHandle(const std::wstring& path) {
    auto handle = std::make_unique<HostLogHandle>();
    handle->functions = {logPlugin, logInfo, logWarn, logError, logVerbose};
    size_t slash = path.find_last_of(L'/');
    handle->tag = L"Plugin::" + (slash == std::wstring::npos ? path : path.substr(slash + 1));
    LOG_HANDLE* result = &handle->functions;
    if (auto* list = System::Singleton<LogHandleList>::instance())
        list->handles.push_back(std::move(handle));
    else
        orphanHandles().push_back(std::move(handle));
    return result;
}

namespace Detail {

CallNote::CallNote(const char* callText, const char* place, const wchar_t* pluginName)
    : text_(std::string(callText) + '\n' + place + '\n' + System::toUtf8(pluginName ? pluginName : L"")),
      previous_(Platform::setForeignCallNote(text_.c_str())), inProgress_(pluginName) {}

CallNote::~CallNote() { Platform::setForeignCallNote(previous_); }

void throwPluginException(const char* callText, const char* place, const wchar_t* pluginName,
                          const std::exception* error) {
    const std::wstring what = System::toWide(error ? error->what() : "unknown exception");
    std::wstring note = System::formatString(L"%ls\n[Plugin]\n%ls", what.c_str(), pluginName ? pluginName : L"");
    std::string message = std::string(callText) + "() exception";
    throw System::makeException(place, message.c_str(), System::toUtf8(note).c_str());
}

} // namespace Detail

void installPluginFaultReport() {
    Platform::setFatalFaultReport([](int signal, void* address, const char* note) {
        System::FaultRecord fault;
        System::captureFault(address, faultCode(signal), fault);
        Dl_info info{};
        if (address && dladdr(address, &info)) {
            std::lock_guard lock(moduleNameMutex);
            auto found = moduleNames().find(reinterpret_cast<uintptr_t>(info.dli_fbase));
            if (found != moduleNames().end())
                std::snprintf(fault.module, sizeof fault.module, "%s", found->second.c_str());
        }
        if (!note) {
            System::makeStructuredException("unknown", "unknown", fault);
            return;
        }
        // "call\nplace\nplug-in", as the guard wrote it.
        std::string text = note;
        size_t first = text.find('\n');
        size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
        std::string call = text.substr(0, first);
        std::string place = first == std::string::npos ? "" : text.substr(first + 1, second - first - 1);
        std::string plugin = second == std::string::npos ? "" : text.substr(second + 1);
        System::makePluginStructuredException(call.c_str(), place.c_str(), fault, System::toWide(plugin).c_str());
    });
}

PluginModule::PluginModule(const std::wstring& path, int fd, const char* place) : path_(path), place_(place) {
    System::Log::info(place, L"LoadLibrary: %ls", path.c_str());
    // The loader knows a module opened through a descriptor by the name "/proc/self/fd/N" and hands
    // that module out again for the same name. The caller closes its descriptor after the load and the
    // next file opened gets the number back, so the module keeps a copy open while it may be loaded:
    // no other file can come by that name meanwhile.
    if (fd >= 0) {
        fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0)
            throw System::makeLastErrorException("DuplicateHandle", place);
    }
    std::string file = fd_ >= 0 ? "/proc/self/fd/" + std::to_string(fd_) : System::toUtf8(path);
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = dlerror();
        System::Log::error(place, "%s", reason ? reason : "dlopen failed");
        if (fd_ >= 0)
            ::close(fd_);
        errno = ENOEXEC;
        throw System::makeLastErrorException("LoadLibrary", place);
    }
    if (link_map* map = nullptr; dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map) {
        std::lock_guard lock(moduleNameMutex);
        moduleNames()[uintptr_t(map->l_addr)] = narrowFileName(path);
    }
    if (auto initializeLoggerProc = reinterpret_cast<InitializeLoggerProc>(findProc("InitializeLogger"))) {
        LOG_HANDLE* logger = createLogHandle(path);
        invokePluginFunction([&] { initializeLoggerProc(logger); }, "(void (*)(LOG_HANDLE*))initializeLoggerProc",
                             place, path.c_str());
    }
    if (auto initializeProc = reinterpret_cast<InitializePluginProc>(findProc("InitializePlugin"))) {
        bool ok = invokePluginFunction([&] { return initializeProc(KORVEL_HOST_VERSION); },
                                       "(bool (*)(DWORD))initializeProc", place, path.c_str());
        if (!ok)
            throw System::makeExceptionFormat(place, "initialize plugin failed", L"Plugin: %ls", path.c_str());
    }
}

PluginModule::~PluginModule() {
    if (!handle_)
        return;
    std::string place = place_;
    size_t colon = place.rfind("::");
    if (colon != std::string::npos)
        place.insert(colon + 2, "~");
    if (auto uninitializeProc = reinterpret_cast<UninitializePluginProc>(findProc("UninitializePlugin"))) {
        try {
            invokePluginFunction([&] { uninitializeProc(); }, "(void (*)())uninitializeProc", place.c_str(),
                                 path_.c_str());
        } catch (const std::exception&) {
            // Logged when it was made; it cannot leave a destructor.
        }
    }
    {
        std::lock_guard lock(moduleNameMutex);
        link_map* map = nullptr;
        if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map)
            moduleNames().erase(uintptr_t(map->l_addr));
    }
    if (dlclose(handle_) != 0) {
        errno = EINVAL;
        System::makeLastErrorException("FreeLibrary", place.c_str());
    }
    handle_ = nullptr;
    if (fd_ >= 0) {
        // A module the loader keeps (another load of the same file, or one it will not unload) keeps
        // its name, and so its descriptor.
        const std::string name = "/proc/self/fd/" + std::to_string(fd_);
        if (void* kept = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD))
            dlclose(kept);
        else
            ::close(fd_);
        fd_ = -1;
    }
}

void* PluginModule::findProc(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

void* PluginModule::getTableProc(const char* name) const {
    void* proc = findProc(name);
    if (!proc) {
        errno = ENOENT;
        throw System::makeLastErrorException("GetProcAddress", place_.c_str());
    }
    return proc;
}

} // namespace Plugin
