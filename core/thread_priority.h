#pragma once
// How a thread takes its priority from the system configuration. The worker threads call
// applyThreadPriority("WorkerThreadPriority") when they start and the entry function calls it with
// "MainThreadPriority" on the UI thread. Reading the key needs the settings service, so the code that
// owns that reading installs it here; until then (and in tests) threads keep their priority.

namespace System::Process {

// Reads the integer under key and sets the calling thread's priority; reports its own failures
// (log lines) and never throws. Runs on the thread whose priority changes, any thread.
using ThreadPriorityHook = void (*)(const char* key);

// Installs the hook for the whole process (null removes it). Set it before starting workers.
void setThreadPriorityHook(ThreadPriorityHook hook);
// Runs the hook for the calling thread; nothing when none is installed.
void applyThreadPriority(const char* key);

} // namespace System::Process
