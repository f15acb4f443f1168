#pragma once
// The calling thread's priority from the system configuration.

namespace System::Process {

// Reads the integer under key in section "Config" of system.conf (through the settings service; 0 when
// absent) and, unless it is 0, gives the calling thread that Windows priority number (-15, -2..2, 15).
// Never throws: a value that is not an integer or a refused priority is reported by its exception
// maker's ERROR log line only. Without a settings service nothing changes. Any thread while the
// settings service lives (the UI thread's own priority at the start).
void SetThreadPriority(const char* key);

// The two halves of SetThreadPriority, for a thread made on one thread that starts later on its own:
// the creator reads the number while the settings service surely lives (a thread that starts late
// may find it gone, at the end of the program), the started thread applies it.
// ThreadPriority: the number under key, 0 when absent, unreadable (logged) or without a settings service.
int ThreadPriority(const char* key);
// Gives the calling thread priority unless it is 0; a refused one is logged. Never throws.
void ApplyThreadPriority(int priority);

} // namespace System::Process
