#include "core/process.h"

#include "core/exception.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "platform/system/thread.h"

namespace System::Process {

int ThreadPriority(const char* key) {
    const auto* settings = Singleton<Setting::SettingService>::instance();
    if (!settings)
        return 0;
    try {
        return settings->system.config.findValue(key).toInt(0);
    } catch (const std::exception&) {
        return 0; // already logged by the maker; the thread keeps its priority
    }
}

void ApplyThreadPriority(int priority) {
    if (priority == 0)
        return;
    try {
        if (!Platform::setCurrentThreadPriority(priority))
            throw makeLastErrorException("::SetThreadPriority", "System::Process::SetThreadPriority");
    } catch (const std::exception&) {
        // Already logged by the maker; the thread keeps its priority.
    }
}

void SetThreadPriority(const char* key) { ApplyThreadPriority(ThreadPriority(key)); }

} // namespace System::Process
