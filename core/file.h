#pragma once
// Exception-raising wrappers over POSIX files (Win32 names kept in the error texts), whole-file text
// reading and directory lists. Paths are wide text with "/" separators; File::open does not expand path
// variables, the list functions do. A File object is used by one thread at a time; the static
// functions may be called from any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace System {

class File {
public:
    // Open modes by index. Sharing has no meaning on POSIX; the access and creation rules hold.
    static constexpr int ModeRead = 0;           // read an existing file
    static constexpr int ModeWrite = 1;          // write, always created new (emptied)
    static constexpr int ModeWriteShared = 2;    // the same; others may read (the log file)
    static constexpr int ModeWriteKeep = 3;      // write, created when missing, contents kept
    static constexpr int ModeTemporary = 4;      // read and write, created new, gone when closed

    // One element of a directory list.
    struct Entry {
        std::wstring path;  // folder, "/" and name, or the name alone (see the list functions)
        uint32_t size = 0;  // low 32 bits of the file size
        int64_t time = 0;   // last write time, nanoseconds since the Unix epoch
    };

    File() = default;
    ~File() { close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    File& operator=(File&& other) noexcept;

    // Closes a held file, then opens path in mode. Failure throws "failed to open file." with the path
    // as note (after logging the system error).
    void open(const wchar_t* path, int mode);
    // Reads exactly count bytes (any size the buffer holds, 2 GiB and more included); a short read
    // throws (error 30), and so does a negative count.
    void readBlock(void* buffer, int64_t count);
    // Writes count bytes; a short write throws (error 29), and so does a negative count.
    void write(const void* buffer, int64_t count);
    // Moves to position bytes from the start.
    void seek(int64_t position);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // Size in bytes of the open file.
    int64_t size() const;

    // Reads a whole text file: UTF-8 when the bytes up to the first NUL are valid UTF-8, else CP932.
    // Never throws for a missing or unreadable file: returns false (the error is logged).
    static bool read(const wchar_t* path, std::wstring& text);

    // Files (not folders) matching the wildcard pattern ("*" and "?", ASCII case-insensitive) whose
    // extension has as many characters as the pattern's; a pattern without an extension or with one
    // beginning with "*" gives nothing. The pattern is expanded. With a folder, a path is the expanded
    // folder, "/" and the name; without, the name alone. Sorted by name; a missing folder gives nothing.
    static std::vector<Entry> getFileList(const std::wstring& pattern, const wchar_t* folder);
    // getFileList with the pattern's own folder, so every path is complete.
    static std::vector<Entry> findFiles(const std::wstring& pattern);
    // Folders matching the pattern whose name does not begin with "."; the path is the name alone.
    static std::vector<Entry> getDirectoryList(const std::wstring& pattern);
    // Pointers into entries, sorted by path in UTF-16 code-unit order (case-sensitive, prefix first).
    static std::vector<const Entry*> getSortedList(const std::vector<Entry>& entries);
    // Removes a file; false when it could not be removed. Never throws.
    static bool deleteFile(const wchar_t* path);

    // Removes the file named by *path when destroyed while it holds a path, ignoring the result. A
    // writer holds it over the writing so an exception removes the partly written file. The path is
    // the caller's; it must outlive the guard or be released first.
    class deleteFileOnExit {
    public:
        explicit deleteFileOnExit(const std::wstring* path) : path_(path) {}
        ~deleteFileOnExit();
        deleteFileOnExit(const deleteFileOnExit&) = delete;
        deleteFileOnExit& operator=(const deleteFileOnExit&) = delete;
        // Keeps the file.
        void release() { path_ = nullptr; }

    private:
        const std::wstring* path_;
    };

private:
    int fd_ = -1;
};

} // namespace System
