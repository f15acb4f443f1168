#include "tests/support/read_counter.h"

#include <cstddef>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
thread_local long long* t_readBytes = nullptr;
} // namespace

namespace Test {

ReadCounter::ReadCounter() : previous_(t_readBytes) { t_readBytes = &bytes_; }
ReadCounter::~ReadCounter() { t_readBytes = previous_; }

} // namespace Test

// Stand-ins for the C library's functions of the same names (the executable's definitions win).
extern "C" ssize_t read(int fd, void* buffer, size_t size) {
    const auto n = static_cast<ssize_t>(syscall(SYS_read, fd, buffer, size));
    if (n > 0 && t_readBytes)
        *t_readBytes += n;
    return n;
}

// The checked form a fortified build calls where the buffer's size is known.
extern "C" ssize_t __read_chk(int fd, void* buffer, size_t size, size_t) { return read(fd, buffer, size); }
