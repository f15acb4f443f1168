#pragma once
// Makes this process's file system behave like one that lacks a feature, for the life of the object:
// no hard links (FAT, exFAT: link fails with EPERM), or in addition no rename that refuses to replace
// (some network and user-space file systems: renameat2 with flags fails with EINVAL). The suites that
// use it compile file_system_faults.cpp into their executable, whose link and renameat2 then stand in
// for the C library's and pass every call through while no object is alive.
//
// FailingDisk makes the program's file writes fail at one step, as a full disk or a failing device
// does: every file the program writes goes through Platform::AtomicFile, whose fault hook it sets.

#include "platform/system/file_system.h"

#include <atomic>
#include <functional>
#include <string>

namespace Test {

// For its life, fails the chosen step of the writes whose target ends with suffix (all with an empty
// one) with error, from the skip + 1-th such step on; puts the hook it found back when it ends. Set
// and ended while no file is written.
class FailingDisk {
public:
    using Step = Platform::AtomicFile::Step;
    FailingDisk(Step step, int error, std::string suffix = {}, int skip = 0);
    ~FailingDisk();
    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;

    // Steps that were made to fail.
    int failures() const { return failures_; }

private:
    std::function<int(const std::string&, Step)> saved_;
    std::atomic<int> seen_{0};
    std::atomic<int> failures_{0};
};

// For its life, the calling thread meets file permissions as an ordinary user does: the rights to
// pass over them, which root has, leave its effective set and come back at the end. A file of mode 0
// then cannot be opened by this thread, also when the tests run as root. Other threads keep theirs.
class PermissionsApply {
public:
    PermissionsApply();
    ~PermissionsApply();
    PermissionsApply(const PermissionsApply&) = delete;
    PermissionsApply& operator=(const PermissionsApply&) = delete;

private:
    unsigned saved_[2] = {0, 0}; // the effective sets' two words
    bool changed_ = false;
};

class FileSystemWithout {
public:
    enum Feature { HardLinks = 1, RenameNoReplace = 2 };
    explicit FileSystemWithout(int features);
    ~FileSystemWithout();
    FileSystemWithout(const FileSystemWithout&) = delete;
    FileSystemWithout& operator=(const FileSystemWithout&) = delete;

    // Calls of the missing features that were refused.
    static int refusedLinks();
    static int refusedRenames();
};

} // namespace Test
