#include "tests/support/seek_counter.h"

#include <atomic>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> count{0};
} // namespace

namespace Test {

SeekCounter::SeekCounter() {
    count = 0;
    counting = true;
}

SeekCounter::~SeekCounter() { counting = false; }

long SeekCounter::seeks() const { return count; }

} // namespace Test

// Stand-ins for the C library's functions of the same names (the executable's definitions win).
extern "C" off_t lseek(int fd, off_t offset, int whence) noexcept {
    if (counting)
        ++count;
    return static_cast<off_t>(syscall(SYS_lseek, fd, offset, whence));
}

extern "C" off64_t lseek64(int fd, off64_t offset, int whence) noexcept {
    if (counting)
        ++count;
    return static_cast<off64_t>(syscall(SYS_lseek, fd, offset, whence));
}
