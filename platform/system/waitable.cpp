/*
 * Thin Linux wrappers that build manual-reset events on eventfd and periodic timers on timerfd,
 * and wait on either with poll. Every descriptor is made non-blocking, so reads and writes report
 * EAGAIN instead of stalling, and each call retries on EINTR.
 */
#include "platform/system/waitable.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace Platform {

int createEventFd() { return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

bool setEventFd(int fd) {
    uint64_t one = 1;
    for (;;) {
        if (write(fd, &one, sizeof(one)) == sizeof(one))
            return true;
        // A counter at its maximum is still signalled, which is all a set must achieve.
        if (errno == EAGAIN)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// A non-blocking read of an eventfd returns the whole counter and sets it to zero; EAGAIN means it
// was already zero, which is the state a reset wants.
bool resetEventFd(int fd) {
    uint64_t value = 0;
    for (;;) {
        if (read(fd, &value, sizeof(value)) == sizeof(value))
            return true;
        if (errno == EAGAIN)
            return true;
        if (errno != EINTR)
            return false;
    }
}

int createTimerFd() { return timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC); }

// Example: 1500 ms gives 1 s and 500000000 ns. Using the interval as the first value puts the
// first expiry one period away; 0 leaves both zero, which disarms.
bool setTimerFd(int fd, uint32_t periodMs) {
    itimerspec setting{};
    setting.it_interval.tv_sec = periodMs / 1000;
    setting.it_interval.tv_nsec = static_cast<long>(periodMs % 1000) * 1000000L;
    setting.it_value = setting.it_interval;
    return timerfd_settime(fd, 0, &setting, nullptr) == 0;
}

bool cancelTimerFd(int fd) {
    itimerspec setting{};
    if (timerfd_settime(fd, 0, &setting, nullptr) != 0)
        return false;
    // Drains any expiry already counted, so the descriptor stops being readable once cancelled.
    consumeTimerFd(fd);
    return true;
}

int waitReadable(int fd, int timeoutMs) {
    // The deadline is fixed once, so a retry after EINTR polls only for the time still left.
    const WaitDeadline deadline(timeoutMs);
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        int n = poll(&entry, 1, deadline.remainingMs());
        if (n > 0) {
            if (entry.revents & (POLLERR | POLLNVAL)) {
                errno = EBADF;
                return -1;
            }
            return 1;
        }
        if (n == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

bool consumeTimerFd(int fd) {
    uint64_t expirations = 0;
    for (;;) {
        if (read(fd, &expirations, sizeof(expirations)) == sizeof(expirations))
            return expirations > 0;
        if (errno != EINTR)
            return false;
    }
}

void closeFd(int fd) {
    if (fd >= 0)
        close(fd);
}

} // namespace Platform
