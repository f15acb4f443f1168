#include "core/process.h"

#include "core/exception.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "platform/system/thread.h"

namespace System::Process {

void SetThreadPriority(const char* key) {
    const auto* settings = Singleton<Setting::SettingService>::instance();
    if (!settings)
        return;
    try {
        const int priority = settings->system.config.findValue(key).toInt(0);
        if (priority == 0)
            return;
        if (!Platform::setCurrentThreadPriority(priority))
            throw makeLastErrorException("::SetThreadPriority", "System::Process::SetThreadPriority");
    } catch (const std::exception&) {
        // Already logged by the maker; the thread keeps its priority.
    }
}

} // namespace System::Process
