/*
 * Warns once per hook: exchange returns the earlier flag, so only the first caller logs.
 */
#include "core/hook.h"

#include "core/log.h"

namespace System {

void reportMissingHook(const char* name, std::atomic<bool>& reported) noexcept {
    if (reported.exchange(true, std::memory_order_relaxed))
        return;
    Log::warn("System::Hook", "hook %s is not installed", name ? name : "(unnamed)");
}

} // namespace System
