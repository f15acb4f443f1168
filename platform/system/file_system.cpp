/*
 * Wraps POSIX file calls for listing folders, renaming without replacing and saving files whole.
 * AtomicFile writes into a hidden temporary beside the target, named with the writer's process id
 * and a counter, and commit syncs, closes and renames it over the target, so the name shows either
 * the old contents or the new. Open first removes temporaries left by writers that are gone. A
 * file must be opened before write, writeAt or commit, and discard or the destructor removes
 * anything not committed. replaceFile, copyFile and keepFile build on AtomicFile, and a static
 * hook can inject an error at each step.
 */
#include "platform/system/file_system.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// "a/b" gives "a", "/x" gives "/", "x" gives "."; "a/" gives "a".
std::string parentFolder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// "a/b.txt" gives "b.txt"; a path ending in a slash gives an empty name.
std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Syncing the folder makes a rename's new directory entry durable; errors are ignored.
void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd); // best effort: the rename itself has happened
    ::close(fd);
}

// Stat follows links here, so a link is described by its target. Special means neither a folder
// nor a regular file (device, fifo, socket). A modification time of 2 s and 5 ns becomes
// 2000000005.
void setEntryStat(DirectoryEntry& entry, const struct stat& info) {
    entry.isDirectory = S_ISDIR(info.st_mode);
    entry.isSpecial = !entry.isDirectory && !S_ISREG(info.st_mode);
    entry.size = entry.isDirectory ? 0 : static_cast<uint64_t>(info.st_size);
    entry.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

} // namespace

// An empty folder means the current one, and a folder that cannot be opened gives an empty list.
// The stop check runs before each entry and returns what was gathered so far. An entry whose stat
// fails keeps the defaults, except that its folder flag comes from d_type. Names are sorted
// bytewise whatever order readdir gives.
std::vector<DirectoryEntry> listDirectory(const std::string& folder, const std::function<bool()>& stop) {
    std::vector<DirectoryEntry> entries;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return entries;
    int dirFd = ::dirfd(dir);
    while (dirent* item = ::readdir(dir)) {
        if (stop && stop())
            break;
        std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        DirectoryEntry entry;
        entry.name = std::move(name);
        struct stat info {};
        if (::fstatat(dirFd, entry.name.c_str(), &info, 0) == 0) {
            setEntryStat(entry, info);
        } else if (item->d_type == DT_DIR) {
            entry.isDirectory = true;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
}

// Leaves entry untouched on failure and resets every field on success.
bool readDirectoryEntry(const std::string& path, DirectoryEntry& entry) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    entry = DirectoryEntry{};
    entry.name = baseName(path);
    setEntryStat(entry, info);
    return true;
}

// RENAME_NOREPLACE fails with EEXIST when the target exists. EINVAL, ENOSYS and EOPNOTSUPP mean
// the kernel or file system lacks the flag, so the fallbacks below are tried.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // A link cannot replace an existing name, so linking and then removing the old name moves the
    // file only onto a free name.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    // EEXIST means the target exists, ENOENT that the source is missing, EXDEV that they lie on
    // different file systems; a plain rename cannot do better for any of these.
    if (errno == EEXIST || errno == ENOENT || errno == EXDEV)
        return false;
    // Neither: a file made between the check and the rename would be replaced.
    struct stat info {};
    // lstat, so a dangling link at the target also counts as taken.
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT)
        return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// An uncommitted save is dropped, leaving the target as it was.
AtomicFile::~AtomicFile() { discard(); }

namespace {

// A link to an existing file stands for that file: replacing the link itself would cut it.
std::string resolvedTarget(const std::string& target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return target;
    // realpath follows the whole chain, so the temporary is made in the final file's folder and
    // the rename replaces that file, keeping the link.
    char* real = ::realpath(target.c_str(), nullptr);
    if (!real)
        return target; // a dangling link is replaced like a missing file
    std::string resolved = real;
    std::free(real);
    return resolved;
}

// The writer's process id of a temporary of ours (".<name>.tmp-<pid>-<n>"); 0 for any other name.
long temporaryWriter(const std::string& name) {
    if (name.size() < 2 || name[0] != '.')
        return 0;
    const size_t dash = name.rfind('-');
    if (dash == std::string::npos || dash + 1 == name.size())
        return 0;
    for (size_t i = dash + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return 0;
    const size_t mark = name.rfind(".tmp-", dash);
    // A mark at 0 leaves no base name, and one that reaches the dash leaves no digits for the id.
    if (mark == std::string::npos || mark == 0 || mark + 5 >= dash)
        return 0;
    long pid = 0;
    for (size_t i = mark + 5; i < dash; ++i) {
        // Stopping above 100000000 keeps pid * 10 + 9 within a long.
        if (name[i] < '0' || name[i] > '9' || pid > 100000000)
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

// Removes the temporaries of earlier writers in folder that are gone (a save interrupted by a kill or
// a power cut). A writer is gone when no process has its id and nobody holds the file's lock; a
// writer of this process or a live one keeps its file. Best effort, errno kept.
void removeStaleTemporaries(const std::string& folder) {
    // errno is kept so that callers report their own error, not one from this cleaning.
    const int saved = errno;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        errno = saved;
        return;
    }
    const int dirFd = ::dirfd(dir);
    const long self = static_cast<long>(::getpid());
    while (dirent* item = ::readdir(dir)) {
        const long pid = temporaryWriter(item->d_name);
        // kill with signal 0 only tests for the process; any error other than ESRCH, such as
        // EPERM, means it exists, so the file stays.
        if (pid <= 0 || pid == self || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        // O_NOFOLLOW keeps a link bearing a temporary's name from being followed, and O_NONBLOCK
        // keeps a fifo from blocking the open.
        int fd = ::openat(dirFd, item->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        // A non-blocking exclusive lock succeeds only when no live writer holds the file's lock.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, item->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
    errno = saved;
}

} // namespace

// Discards any earlier temporary first. With KeepMode, an existing regular target's permission
// bits are copied, for example 0644; otherwise the new file keeps open's 0666 less the umask. An
// explicit mode is set again with fchmod, since open's mode is cut by the umask.
bool AtomicFile::open(const std::string& givenTarget, int mode) {
    discard();
    static std::atomic<unsigned> counter{0};
    const std::string target = resolvedTarget(givenTarget);
    std::string folder = parentFolder(target);
    // The bits the file is given explicitly: the asked ones, else an existing target's own.
    bool setMode = mode != KeepMode;
    mode_t fileMode = static_cast<mode_t>(setMode ? mode & 07777 : 0666);
    struct stat info {};
    if (!setMode && ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        setMode = true;
        fileMode = info.st_mode & 07777;
    }
    removeStaleTemporaries(folder);
    // The atomic counter is shared by every instance and thread, so names within one process
    // differ. O_EXCL never reuses an existing file, and after 100 taken names open fails with
    // EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The temporary stays in the target's folder because rename is atomic only within one file
        // system. Its name matches what temporaryWriter parses.
        std::string candidate = folder + "/." + baseName(target) + ".tmp-" + std::to_string(::getpid()) + "-" +
                                std::to_string(counter.fetch_add(1));
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode != KeepMode ? fileMode : 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // Held while the file is written, so a cleaner that sees no process of this id (another pid
        // namespace sharing the folder) still leaves the file alone.
        ::flock(fd, LOCK_EX | LOCK_NB);
        if (setMode)
            ::fchmod(fd, fileMode);
        fd_ = fd;
        target_ = target;
        temporary_ = std::move(candidate);
        return true;
    }
    errno = EEXIST;
    return false;
}

// Test hook: returns an errno value to fail a step or 0 to let it run.
std::function<int(const std::string& target, AtomicFile::Step step)> AtomicFile::fault;

namespace {

// The error the test hook puts on a step; 0 without a hook.
int injected(const std::string& target, AtomicFile::Step step) {
    return AtomicFile::fault ? AtomicFile::fault(target, step) : 0;
}

} // namespace

// Loops over short writes and retries EINTR. A write of zero bytes becomes EIO, so the loop cannot
// spin.
bool AtomicFile::write(const void* data, size_t size) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (int error = injected(target_, Step::Write)) {
        errno = error;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// pwrite leaves the file offset alone, so the offset moves only in this loop, and a later write
// still starts where the last write ended.
bool AtomicFile::writeAt(int64_t offset, const void* data, size_t size) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (int error = injected(target_, Step::Write)) {
        errno = error;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        offset += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// fsync comes before close and rename so that the data is on disk before the name points at it.
// The first error wins, close runs even after a failed sync, and on any error the temporary is
// removed, the target is left as it was and errno holds that error. For example, EIO injected at
// Sync skips fsync and the rename, closes the file, unlinks the temporary and returns false with
// errno EIO. fd_ is cleared either way, so a second commit fails with EBADF.
bool AtomicFile::commit() {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    int error = injected(target_, Step::Sync);
    if (error == 0 && ::fsync(fd_) != 0)
        error = errno;
    const int closeError = injected(target_, Step::Close);
    if (::close(fd_) != 0 && error == 0)
        error = errno;
    if (error == 0)
        error = closeError;
    fd_ = -1;
    if (error == 0)
        error = injected(target_, Step::Rename);
    if (error == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        errno = error;
        return false;
    }
    temporary_.clear();
    syncFolder(parentFolder(target_));
    return true;
}

// errno is kept, so callers can discard on an error path without changing the error they report;
// calling it twice does nothing the second time.
void AtomicFile::discard() {
    int saved = errno;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    errno = saved;
}

// A hard link keeps the source's current file under kept. Since AtomicFile saves by renaming a new
// file over the name, a later save of source leaves kept with the old contents.
bool keepFile(const std::string& source, const std::string& kept) {
    const std::string from = resolvedTarget(source);
    if (::link(from.c_str(), kept.c_str()) == 0)
        return true;
    // An existing kept or a missing source would make the copy fail as well.
    if (errno == EEXIST || errno == ENOENT)
        return false;
    // No hard links here (FAT, exFAT): a copy beside kept, which then takes kept's name if it is free.
    const std::string copy = parentFolder(kept) + "/." + baseName(kept) + ".keep-" + std::to_string(::getpid());
    // copyFile writes through AtomicFile, so the copy appears whole or not at all, and
    // renameNoReplace never overwrites an existing kept.
    if (!copyFile(from, copy)) {
        const int error = errno;
        ::unlink(copy.c_str());
        errno = error;
        return false;
    }
    if (renameNoReplace(copy, kept))
        return true;
    const int error = errno;
    ::unlink(copy.c_str());
    errno = error;
    return false;
}

bool replaceFile(const std::string& target, const void* data, size_t size) {
    AtomicFile file;
    // Short-circuits at the first failure; the AtomicFile destructor then removes the temporary.
    return file.open(target) && file.write(data, size) && file.commit();
}

bool copyFile(const std::string& source, const std::string& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info {};
    // info is zeroed first, so after a failed fstat S_ISDIR is false and fstat's errno is
    // reported.
    if (::fstat(in, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(in);
        errno = error;
        return false;
    }
    AtomicFile file;
    bool ok = file.open(target);
    // The 64 KiB buffer is allocated only when the target opened; otherwise the loop is skipped
    // and ok stays false.
    std::vector<char> buffer(ok ? 1 << 16 : 0);
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = file.write(buffer.data(), static_cast<size_t>(n));
    }
    ok = ok && file.commit();
    // errno from a failed read, write or commit is kept across closing the source.
    const int error = errno;
    ::close(in);
    errno = error;
    return ok;
}

} // namespace Platform
