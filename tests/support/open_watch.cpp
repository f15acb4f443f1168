/*
 * Wraps a non-blocking inotify descriptor that watches one folder for opens; take drains the
 * queued events until read finds none left.
 */
#include "tests/support/open_watch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace Test {

OpenWatch::OpenWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << std::strerror(errno);
    if (fd_ >= 0) {
        EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_OPEN), 0) << folder << ": " << std::strerror(errno);
    }
}

OpenWatch::~OpenWatch() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::vector<std::string> OpenWatch::take() {
    std::vector<std::string> opens;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        // A failed watch, or an empty queue (read fails with EAGAIN on the non-blocking
        // descriptor), ends the loop.
        const ssize_t length = fd_ < 0 ? -1 : ::read(fd_, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_OPEN)
                opens.emplace_back(event->len ? event->name : "");
            // Each event is its header plus len bytes of padded name; len 0 means the folder
            // itself was opened.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return opens;
}

} // namespace Test
