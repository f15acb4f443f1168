#include "core/process.h"

#include "core/exception.h"
#include "core/setting_service.h"
#include "core/singleton.h"

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace System::Process {

namespace {

// Windows priority numbers as the nice value of the calling thread (each Linux thread has its own).
bool setCurrentThreadNice(int priority) {
    int nice = 0;
    switch (priority) {
    case -15:
        nice = 19;
        break; // idle
    case -2:
        nice = 10;
        break; // lowest
    case -1:
        nice = 5;
        break; // below normal
    case 1:
        nice = -5;
        break; // above normal
    case 2:
        nice = -10;
        break; // highest
    case 15:
        nice = -20;
        break; // time critical
    default:
        errno = EINVAL;
        return false;
    }
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0;
}

} // namespace

void SetThreadPriority(const char* key) {
    const auto* settings = Singleton<Setting::SettingService>::instance();
    if (!settings)
        return;
    try {
        const int priority = settings->system.config.findValue(key).toInt(0);
        if (priority == 0)
            return;
        if (!setCurrentThreadNice(priority))
            throw makeLastErrorException("::SetThreadPriority", "System::Process::SetThreadPriority");
    } catch (const std::exception&) {
        // Already logged by the maker; the thread keeps its priority.
    }
}

} // namespace System::Process
