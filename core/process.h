#pragma once
// The calling thread's priority from the system configuration.

namespace System::Process {

// Reads the integer under key in section "Config" of system.conf (through the settings service; 0 when
// absent) and, unless it is 0, gives the calling thread that Windows priority number (-15, -2..2, 15).
// Never throws: a value that is not an integer or a refused priority is reported by its exception
// maker's ERROR log line only. Without a settings service nothing changes. Any thread.
void SetThreadPriority(const char* key);

} // namespace System::Process
