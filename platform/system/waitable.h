#pragma once
// Waitable kernel objects for the synchronisation wrappers and the UI thread's message loop:
// an eventfd used as a manual-reset event and a timerfd used as an auto-reset periodic timer.
// Functions return false (or -1) and leave errno set on failure; callers turn that into exceptions.

#include <chrono>
#include <cstdint>

namespace Platform {

// What the message loop needs to watch a handle: the descriptor becomes readable when signalled;
// an auto-reset handle is consumed (read) by whoever is released by it.
struct Waitable {
    int fd = -1;
    bool autoReset = false;
};

// Manual-reset event, unsignalled. -1 on failure.
int createEventFd();
bool setEventFd(int fd);
// Drains the counter so the descriptor is no longer readable.
bool resetEventFd(int fd);

// Auto-reset periodic timer on the monotonic clock, disarmed. -1 on failure.
int createTimerFd();
// First expiry one period after the call, then every period. A period of 0 disarms.
bool setTimerFd(int fd, uint32_t periodMs);
bool cancelTimerFd(int fd);

// The time left of a wait that began at construction: a negative time-out never runs out.
class WaitDeadline {
public:
    explicit WaitDeadline(int timeoutMs)
        : unlimited_(timeoutMs < 0), end_(Clock::now() + std::chrono::milliseconds(unlimited_ ? 0 : timeoutMs)) {}
    // Milliseconds left for the next wait (0 once passed; -1 without limit).
    int remainingMs() const {
        if (unlimited_)
            return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
        return left < 0 ? 0 : static_cast<int>(left);
    }
    bool passed() const { return !unlimited_ && Clock::now() >= end_; }

private:
    using Clock = std::chrono::steady_clock;
    bool unlimited_;
    Clock::time_point end_;
};

// Waits until fd is readable. timeoutMs < 0 waits without limit. Returns 1 when signalled, 0 on
// time-out, -1 on failure. EINTR is retried with the remaining time.
int waitReadable(int fd, int timeoutMs);
// Consumes a timer's expiry count without blocking: true when there was one.
bool consumeTimerFd(int fd);

void closeFd(int fd);

} // namespace Platform
