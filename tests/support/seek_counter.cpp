/*
 * Defines lseek, lseek64, open and open64 in the executable so the process's calls reach these
 * functions, which count while a SeekCounter lives and then go straight to the kernel through
 * syscall. The counters are process-wide atomics that the constructor resets and switches on and
 * the destructor switches off, so a second object resets the counts the first one reads.
 */
#include "tests/support/seek_counter.h"

#include <atomic>
#include <cstdarg>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> count{0};
std::atomic<long> openCount{0};

// The mode argument exists only for a call that may create the file.
int openFile(const char* path, int flags, va_list args) {
    mode_t mode = 0;
    // O_TMPFILE shares a bit with O_DIRECTORY, so the whole mask is compared; reading mode
    // otherwise would take an argument the caller never passed.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        mode = va_arg(args, mode_t);
    if (counting)
        ++openCount;
    // openat with AT_FDCWD resolves a relative path as open does.
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}
} // namespace

namespace Test {

SeekCounter::SeekCounter() {
    count = 0;
    openCount = 0;
    counting = true;
}

SeekCounter::~SeekCounter() { counting = false; }

long SeekCounter::seeks() const { return count; }

long SeekCounter::opens() const { return openCount; }

} // namespace Test

// Stand-ins for the C library's functions of the same names (the executable's definitions win).
extern "C" off_t lseek(int fd, off_t offset, int whence) noexcept {
    if (counting)
        ++count;
    // Goes to the kernel directly, since calling lseek here would reach this function again.
    return static_cast<off_t>(syscall(SYS_lseek, fd, offset, whence));
}

extern "C" off64_t lseek64(int fd, off64_t offset, int whence) noexcept {
    if (counting)
        ++count;
    return static_cast<off64_t>(syscall(SYS_lseek, fd, offset, whence));
}

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = openFile(path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = openFile(path, flags, args);
    va_end(args);
    return fd;
}
