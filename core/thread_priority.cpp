/*
 * Holds the process-wide priority hook in an atomic pointer; each apply loads it once and calls it
 * only when set.
 */
#include "core/thread_priority.h"

#include <atomic>

namespace System::Process {

namespace {
std::atomic<ThreadPriorityHook> priorityHook{nullptr};
}

void setThreadPriorityHook(ThreadPriorityHook hook) { priorityHook.store(hook); }

void applyThreadPriority(const char* key) {
    if (auto hook = priorityHook.load())
        hook(key);
}

} // namespace System::Process
