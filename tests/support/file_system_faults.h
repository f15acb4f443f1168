#pragma once
// Makes this process's file system behave like one that lacks a feature, for the life of the object:
// no hard links (FAT, exFAT: link fails with EPERM), or in addition no rename that refuses to replace
// (some network and user-space file systems: renameat2 with flags fails with EINVAL). The suites that
// use it compile file_system_faults.cpp into their executable, whose link and renameat2 then stand in
// for the C library's and pass every call through while no object is alive.

namespace Test {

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
