#pragma once
// The whole life of the process on the UI thread: creates every service once, in a fixed order, runs
// the message loop, stops the background work, releases the services in exactly the reverse order
// and, when asked, starts the program again with "-restart". A service may use in its constructor any
// service created before it, and in its destructor any service released after it.

#include <atomic>

namespace Core {

// Set when an exception escaped the main loop or a recovery project was saved: no resume save, no
// further automatic backups, the main window is left to the end of the process. Any thread.
extern std::atomic<bool> abnormalEnd;
// Set by the plug-in and script installer: start the program again with "-restart" after every
// service has been released and written.
extern std::atomic<bool> restartRequested;

// The entry function. Creates the QApplication unless one exists (tests make their own), makes the
// calling thread the UI thread and returns when the program has shut down. Returns 0.
int applicationMain(int argc, char** argv);

} // namespace Core
