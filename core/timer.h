#pragma once
// A callable run periodically on the UI thread by the message loop, without a window of its own
// (a thread timer). Set, cleared, fired and destroyed on the UI thread only.

#include <cstdint>
#include <functional>

namespace System {

class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Starts the timer, or restarts a running one with the new interval; the callable replaces
    // any earlier one. Throws (nothing stored) when the system timer cannot be set.
    void set(uint32_t intervalMs, std::function<void()> callable);
    // Stops the timer; nothing when it is not running. A timer message already queued for it then
    // runs nothing.
    void clear();
    bool isRunning() const { return id_ != 0; }
    // The system's timer id, 0 while not running.
    uintptr_t id() const { return id_; }

    // The one procedure of every thread timer: runs the callable stored for id, if any. The
    // callable stays alive until it returns, even when it clears or sets its own timer.
    static void timerProc(uintptr_t id);

private:
    uintptr_t id_ = 0;
};

} // namespace System
