#pragma once
// Small synchronisation objects shared by the worker threads, the player and the UI thread.
// Event and Timer are waitable descriptors, so the UI thread's message loop can watch them
// (Platform::registerWaitable); Semaphore bounds a worker's queue.
// All three may be used from any thread. Failures raise System::Exception in the calling thread.

#include "platform/system/waitable.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Sync {

// Manual-reset event, created unsignalled: stays signalled from set() until reset().
class Event {
public:
    Event();
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    // Waits without time-out until signalled.
    void wait();
    // Waits at most timeoutMs: true when signalled.
    bool wait(int timeoutMs);
    bool isSet() { return wait(0); }
    Platform::Waitable waitable() const { return {fd_, false}; }

private:
    int fd_ = -1;
};

// Auto-reset periodic timer: setInterval(ms) signals one period after the call and then every
// period; a wait that is released by a signal consumes it.
class Timer {
public:
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void setInterval(uint32_t milliseconds);
    void clear();
    // Waits at most timeoutMs (negative: no limit) for a signal and consumes it.
    bool wait(int timeoutMs);
    Platform::Waitable waitable() const { return {fd_, true}; }

private:
    int fd_ = -1;
};

// Counting semaphore. Without a maximum (setMax never called with a non-zero n) it is absent:
// acquire() returns at once and release() does nothing.
class Semaphore {
public:
    Semaphore() = default;
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Creates the semaphore with n counts available out of n. n = 0 or a second call changes nothing.
    void setMax(int n);
    bool bounded() const;
    int maximum() const;
    int available() const;
    // Takes one count, waiting as long as it takes. Returns false, without a count, once close()
    // was called (then every present and later waiter returns at once).
    bool acquire();
    // Like acquire() but gives up after timeoutMs: false then.
    bool tryAcquire(int timeoutMs);
    // Gives counts back; the count never rises above the maximum.
    void release(int count = 1);
    // Releases every waiter for good: the owner is shutting down.
    void close();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int max_ = 0;
    int count_ = 0;
    bool closed_ = false;
};

} // namespace Sync
