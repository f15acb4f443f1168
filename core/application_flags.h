#pragma once
// The two process-wide flags that steer the end of a run. The entry function (app/entry.h) reads them
// after the main loop; the edit service, the window service and the plug-in installer set them.

#include <atomic>

namespace Core {

// Set when an exception escaped the main loop or a recovery project was saved: no resume save, no
// further automatic backups, the main window is left to the end of the process. Any thread.
extern std::atomic<bool> abnormalEnd;
// Set by the plug-in and script installer: start the program again with "-restart" after every
// service has been released and written.
extern std::atomic<bool> restartRequested;

} // namespace Core
