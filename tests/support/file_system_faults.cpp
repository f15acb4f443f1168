/*
 * Holds the shared state and the replacements for link and renameat2. A FileSystemWithout object
 * sets the missing features in process-wide atomics, and the replacements refuse matching calls
 * and count them. FailingDisk swaps the AtomicFile fault hook for its life, and PermissionsApply
 * drops two capabilities from the thread's effective set for its life.
 */
#include "tests/support/file_system_faults.h"

#include <atomic>
#include <string>
#include <utility>
#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
std::atomic<int> missing{0};
std::atomic<int> links{0};
std::atomic<int> renames{0};
} // namespace

namespace Test {

FileSystemWithout::FileSystemWithout(int features) {
    missing = features;
    // Counts restart with each new object; the destructor clears only the features, so the counts
    // stay readable after it ends.
    links = 0;
    renames = 0;
}

FileSystemWithout::~FileSystemWithout() { missing = 0; }

int FileSystemWithout::refusedLinks() { return links; }
int FileSystemWithout::refusedRenames() { return renames; }

FailingDisk::FailingDisk(Step step, int error, std::string suffix, int skip) : saved_(Platform::AtomicFile::fault) {
    Platform::AtomicFile::fault = [this, step, error, suffix = std::move(suffix), skip](const std::string& target,
                                                                                        Step asked) {
        const bool chosen = asked == step && target.size() >= suffix.size() &&
                            target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0;
        // seen_ counts matching steps: with skip 2 the first two pass and the third and later ones
        // fail. An empty suffix matches every target.
        if (!chosen || seen_++ < skip)
            return 0;
        ++failures_;
        return error;
    };
}

FailingDisk::~FailingDisk() { Platform::AtomicFile::fault = std::move(saved_); }

namespace {

// The calling thread's capability sets (capget and capset act on the thread with id 0).
bool threadCapabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool setThreadCapabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

PermissionsApply::PermissionsApply() {
    __user_cap_data_struct data[2] = {};
    // If the sets cannot be read, nothing changes and changed_ stays false, so the destructor
    // leaves them alone.
    if (!threadCapabilities(data))
        return;
    saved_[0] = data[0].effective;
    saved_[1] = data[1].effective;
    const unsigned rights = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    // Both capability numbers are below 32, so they sit in the first of the two words.
    data[0].effective &= ~rights;
    changed_ = setThreadCapabilities(data);
}

PermissionsApply::~PermissionsApply() {
    __user_cap_data_struct data[2] = {};
    if (!changed_ || !threadCapabilities(data))
        return;
    data[0].effective = saved_[0];
    data[1].effective = saved_[1];
    setThreadCapabilities(data);
}

} // namespace Test

// Stand-ins for the C library's functions of the same names (the executable's definitions win).
extern "C" int link(const char* from, const char* to) noexcept {
    if (missing & Test::FileSystemWithout::HardLinks) {
        ++links;
        errno = EPERM;
        return -1;
    }
    // The system call is made directly, so this definition never calls link and so never reaches
    // itself.
    return static_cast<int>(syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) noexcept {
    // Only calls with flags are refused; a plain rename with flags 0 still goes through.
    if (flags != 0 && (missing & Test::FileSystemWithout::RenameNoReplace)) {
        ++renames;
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}
