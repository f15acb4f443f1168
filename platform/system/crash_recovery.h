#pragma once
// The stand-in for the system's application recovery callback: when the process dies of a fatal
// signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL), the registered callback runs once on a recovery
// thread started at registration, while the failing thread waits for it (at most 10 seconds) before
// the signal takes its default action (the process still dies of it, with its core dump and exit
// status). The failing thread keeps whatever locks it held: a callback that waits for one of them
// is given up when the wait ends.
//
// The callback runs in a failing process: it must not wait for locks other threads may hold, and what
// it calls may fail in turn (a second fatal signal during it ends the process at once).

#include <functional>

namespace Platform {

// Installs the handlers (once) and replaces the callback. Any thread; normally the UI thread at start.
void registerCrashRecovery(std::function<void()> callback);
// Removes the callback; the handlers stay and only pass the signal on.
void unregisterCrashRecovery();

// What the failing thread was running: callers of foreign code (plug-ins) set a note for the time of
// the call, so that the report can name it. The text must stay valid while it is set; per thread.
// Returns the previous note.
const char* setForeignCallNote(const char* note);
// The report of a fault: runs on the recovery thread before the callback, with the signal, the
// program counter of the fault and the failing thread's note (null when none). Any thread.
using FatalFaultReport = std::function<void(int signal, void* address, const char* note)>;
void setFatalFaultReport(FatalFaultReport report);

} // namespace Platform
