/*
 * Event and Timer each wrap a platform descriptor that the constructor creates and the destructor
 * closes, and Semaphore is built only from a mutex and a condition variable. Every failing
 * platform call raises the exception that makeLastErrorException builds from an operation label
 * and the method's name, so the caller's thread sees the error. A Semaphore stays unbounded until
 * setMax gives it a maximum, and close() is the one way to make blocked waiters give up.
 * Timer::wait loops, because a readable descriptor does not promise that this caller is the one
 * that consumes the signal.
 */
#include "core/sync.h"

#include "core/exception.h"
#include "platform/system/thread_sanitizer.h"

#include <chrono>

namespace Sync {

Event::Event() : fd_(Platform::createEventFd()) {
    if (fd_ < 0)
        throw System::makeLastErrorException("CreateEvent", "Sync::Event::Event");
}

Event::~Event() { Platform::closeFd(fd_); }

// The event is a descriptor, which the thread sanitizer does not see through: tell it that what a
// thread did before set() happens before what a released waiter does.
void Event::set() {
    // The release is marked before the descriptor is signalled, so a waiter's acquire in wait()
    // always pairs with a release that has already happened.
    Platform::sanitizerRelease(this);
    if (!Platform::setEventFd(fd_))
        throw System::makeLastErrorException("SetEvent", "Sync::Event::set");
}

void Event::reset() {
    if (!Platform::resetEventFd(fd_))
        throw System::makeLastErrorException("ResetEvent", "Sync::Event::reset");
}

// -1 means no time-out, so the result can only be true and is dropped.
void Event::wait() { wait(-1); }

bool Event::wait(int timeoutMs) {
    int result = Platform::waitReadable(fd_, timeoutMs);
    if (result < 0)
        throw System::makeLastErrorException("WaitForSingleObject", "Sync::Event::wait");
    // Only a real signal (result 1) is paired with set(); a time-out returns false without an
    // acquire.
    if (result == 1)
        Platform::sanitizerAcquire(this);
    return result == 1;
}

Timer::Timer() : fd_(Platform::createTimerFd()) {
    if (fd_ < 0)
        throw System::makeLastErrorException("CreateWaitableTimer", "Sync::Timer::Timer");
}

Timer::~Timer() { Platform::closeFd(fd_); }

void Timer::setInterval(uint32_t milliseconds) {
    // A period of 0 would disarm the timer; the shortest real period is 1 ms.
    if (!Platform::setTimerFd(fd_, milliseconds == 0 ? 1 : milliseconds))
        throw System::makeLastErrorException("SetWaitableTimer", "Sync::Timer::setInterval");
}

void Timer::clear() {
    if (!Platform::cancelTimerFd(fd_))
        throw System::makeLastErrorException("CancelWaitableTimer", "Sync::Timer::clear");
}

bool Timer::wait(int timeoutMs) {
    // The deadline is fixed once, so a lost race does not restart the time-out: with 100 ms and a
    // lost signal at 30 ms, the next wait gets about 70 ms.
    const Platform::WaitDeadline deadline(timeoutMs);
    for (;;) {
        int result = Platform::waitReadable(fd_, deadline.remainingMs());
        if (result < 0)
            throw System::makeLastErrorException("WaitForSingleObject", "Sync::Timer::wait");
        if (result == 0)
            return false;
        // Another waiter may have taken the signal first; then keep waiting.
        if (Platform::consumeTimerFd(fd_))
            return true;
        if (deadline.passed())
            return false;
    }
}

void Semaphore::setMax(int n) {
    std::lock_guard lock(mutex_);
    // A negative n is ignored as well, so once set, the maximum never changes.
    if (max_ != 0 || n <= 0)
        return;
    max_ = n;
    count_ = n;
}

bool Semaphore::bounded() const {
    std::lock_guard lock(mutex_);
    return max_ != 0;
}

int Semaphore::maximum() const {
    std::lock_guard lock(mutex_);
    return max_;
}

int Semaphore::available() const {
    std::lock_guard lock(mutex_);
    return count_;
}

bool Semaphore::acquire() {
    std::unique_lock lock(mutex_);
    // An unbounded semaphore never blocks and hands out no count; only close() turns the answer to
    // false.
    if (max_ == 0)
        return !closed_;
    changed_.wait(lock, [this] { return closed_ || count_ > 0; });
    if (closed_)
        return false;
    --count_;
    return true;
}

bool Semaphore::tryAcquire(int timeoutMs) {
    std::unique_lock lock(mutex_);
    if (max_ == 0)
        return !closed_;
    if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return closed_ || count_ > 0; }))
        return false;
    if (closed_)
        return false;
    --count_;
    return true;
}

void Semaphore::release(int count) {
    {
        std::lock_guard lock(mutex_);
        if (max_ == 0 || count <= 0)
            return;
        // The count is clamped to the maximum: with maximum 4 and count 3, release(2) gives 4, not
        // 5.
        count_ = count_ + count > max_ ? max_ : count_ + count;
    }
    // Waiters are woken after the lock is dropped, and all of them, because several counts may
    // have come back at once.
    changed_.notify_all();
}

void Semaphore::close() {
    {
        std::lock_guard lock(mutex_);
        // closed_ is written under the mutex so that a waiter's predicate cannot miss it between
        // its check and its sleep.
        closed_ = true;
    }
    changed_.notify_all();
}

} // namespace Sync
