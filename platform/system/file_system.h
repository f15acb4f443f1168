#pragma once
// File-system stand-ins: directory listings in a fixed order and atomic replacement of a file.
// Paths are UTF-8 with "/" separators. Functions report failure by their result and errno; they never
// throw (callers in core/ turn failures into the program's exceptions). Any thread may call them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

struct DirectoryEntry {
    std::string name;         // the name alone, never "." or ".."
    bool isDirectory = false; // symbolic links are followed
    bool isSpecial = false;   // neither a file nor a folder: a FIFO, a socket, a device
    uint64_t size = 0;        // bytes, 0 for folders
    int64_t modified = 0;     // last write time, nanoseconds since the Unix epoch
};

// The entries of a folder sorted by name in byte order (code-point order of UTF-8), so the result does
// not depend on the file system. A folder that cannot be read gives an empty list (errno set). stop,
// when given, is asked before each entry; once it says true the listing ends with what it has read.
// Nothing is opened but the folder.
std::vector<DirectoryEntry> listDirectory(const std::string& folder, const std::function<bool()>& stop = nullptr);

// The entry of one path (its last component as the name), as listDirectory gives it, without opening
// it; false when it does not exist or cannot be reached (errno set).
bool readDirectoryEntry(const std::string& path, DirectoryEntry& entry);

// Moves a file to a new name that must not exist: an existing target is never replaced (errno
// EEXIST). Works on file systems without hard links (FAT and exFAT, as on a portable install's USB
// stick); where the system has no rename that refuses a target (some network and user-space file
// systems) a hard link is made and the old name removed, and where neither exists the target is
// checked just before a plain rename.
bool renameNoReplace(const std::string& from, const std::string& to);

// Makes kept, a name that must not exist (an existing file is never replaced: errno EEXIST), hold
// the file source holds now, so that source can then be replaced through AtomicFile while kept still
// holds the old contents: a hard link (any kind of file, readable or not), or where the file system has
// none a copy, made under a temporary name and moved into place. A source that is a symbolic link
// keeps the file it points to (the one AtomicFile replaces). False with errno set when nothing was
// made.
bool keepFile(const std::string& source, const std::string& kept);

// Replaces one file atomically: the new contents go to a temporary file in the target's folder, which is
// flushed to disk and renamed over the target by commit(). Until commit() succeeds the target keeps its
// old contents; a failure or a destruction without commit() removes the temporary file. An existing
// target's permission bits are kept; a target that is a symbolic link to a file has that file
// replaced and stays a link. One thread uses an object at a time.
//
// Every file the program writes goes through this class (settings, projects, aliases, palettes,
// pictures, movies, copies); only the log, which grows while the program runs, is written in place.
// Nothing is buffered here: each write reaches the system at once and its result is checked, and
// commit() checks the sync, the close and the rename, so a full disk or a failing device is reported
// and never leaves a short file in the target's place.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file beside target (discarding one this object already holds), named
    // ".<target name>.tmp-<process id>-<n>" and locked while it is written. Temporaries of that naming
    // in the folder whose writer is gone (its process ended, its lock free) are removed first. With a
    // mode given the file gets exactly those permission bits (a private file stays private whatever
    // the old one had); otherwise an existing target keeps its bits and a new one gets 0666 less the
    // umask.
    static constexpr int KeepMode = -1;
    bool open(const std::string& target, int mode = KeepMode);
    // Writes all bytes, retrying short writes.
    bool write(const void* data, size_t size);
    // Writes all bytes at offset (rewriting earlier bytes, e.g. a header); the position of write()
    // does not move.
    bool writeAt(int64_t offset, const void* data, size_t size);
    // Syncs, closes and renames over the target; the folder entry is flushed too.
    bool commit();
    // Removes the temporary file without touching the target.
    void discard();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& temporaryPath() const { return temporary_; }

    // The steps a write goes through, for the fault hook.
    enum class Step { Write, Sync, Close, Rename };
    // Tests: asked before each step (each write() and writeAt(), then the sync, the close and the
    // rename of commit()); a non-zero answer fails that step with it as errno, as a full disk or a
    // failing device would. Set while no file is written.
    static std::function<int(const std::string& target, Step step)> fault;

private:
    int fd_ = -1;
    std::string target_;
    std::string temporary_;
};

// Writes the bytes to target through an AtomicFile.
bool replaceFile(const std::string& target, const void* data, size_t size);

// Copies the file source over target through an AtomicFile, in pieces (memory does not grow with the
// file). False with errno set when source cannot be read or target not written; target is then as it
// was.
bool copyFile(const std::string& source, const std::string& target);

} // namespace Platform
