/*
 * Wraps a POSIX file descriptor in File, which owns it, closes it on destruction and can only be
 * moved. open maps the mode index to open flags, refuses directories and unlinks temporary files
 * at once. readBlock and write loop until every byte is done, retrying interrupted calls. Every
 * failure becomes an exception from core/exception. The static list functions expand the pattern,
 * read the folder through Platform::listDirectory and filter the names with the wildcard matcher.
 * getSortedList returns pointers into its argument, so that vector must outlive the result and
 * stay unchanged.
 */
#include "core/file.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/ordering.h"
#include "core/text.h"
#include "platform/system/codepage.h"
#include "platform/system/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace System {

namespace {

wchar_t lowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Wildcard match with "*" and "?", ASCII letters compared without case, as the Win32 finder does.
bool matchWildcard(const wchar_t* pattern, const wchar_t* name) {
    // Greedy matching that backtracks to the last "*". For "a*c" against "abc", "a" matches, the
    // star records resume at "bc", "c" fails against "b", then the star absorbs "b" and "c"
    // matches; the pattern ends with the name, so the result is true.
    const wchar_t* star = nullptr;
    const wchar_t* resume = nullptr;
    while (*name) {
        if (*pattern == L'*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == L'?' || (*pattern && lowerAscii(*pattern) == lowerAscii(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            // On a mismatch after a star, the star takes one more character and matching restarts
            // just after it.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == L'*')
        ++pattern;
    return *pattern == L'\0';
}

// Length of the extension (after the last "." that follows the last "/"); npos when there is none.
size_t extensionLength(const std::wstring& name) {
    // For example, "a.txt" gives 3, "a." gives 0, and "dir.d/file" gives npos because its dot lies
    // in the folder part.
    size_t dot = name.find_last_of(L'.');
    size_t slash = name.find_last_of(L'/');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && slash > dot))
        return std::wstring::npos;
    return name.size() - dot - 1;
}

struct Listing {
    std::wstring folder;  // expanded folder of the pattern, empty for the current one
    std::wstring pattern; // the name part
    std::vector<Platform::DirectoryEntry> entries;
};

// "/x*" gives folder "/" and pattern "x*". A pattern with no slash keeps an empty folder and lists
// ".".
Listing listPattern(const std::wstring& pattern) {
    Listing listing;
    std::wstring expanded = FileName::expanded(pattern);
    size_t slash = expanded.find_last_of(L'/');
    if (slash == std::wstring::npos) {
        listing.pattern = expanded;
    } else {
        listing.folder = slash == 0 ? L"/" : expanded.substr(0, slash);
        listing.pattern = expanded.substr(slash + 1);
    }
    listing.entries = Platform::listDirectory(listing.folder.empty() ? "." : toUtf8(listing.folder));
    return listing;
}

} // namespace

File& File::operator=(File&& other) noexcept {
    // The self-check keeps x = std::move(x) from closing its own descriptor.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void File::open(const wchar_t* path, int mode) {
    close();
    // O_CLOEXEC keeps the descriptor out of any child process started with exec.
    int flags = O_CLOEXEC;
    switch (mode) {
    case ModeRead:
        flags |= O_RDONLY;
        break;
    case ModeWrite:
    case ModeWriteShared:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case ModeWriteKeep:
        flags |= O_WRONLY | O_CREAT;
        break;
    case ModeTemporary:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    default:
        // An unknown mode skips ::open but still reaches the failure path below, with EINVAL
        // reported as the system error.
        errno = EINVAL;
        flags = -1;
        break;
    }
    std::string narrow = toUtf8(path ? path : L"");
    int fd = flags == -1 ? -1 : ::open(narrow.c_str(), flags, 0666);
    if (fd >= 0) {
        struct stat info {};
        // Opening a directory read-only succeeds on POSIX, so it is rejected here with EISDIR to
        // make it fail as a file open would.
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(fd);
            fd = -1;
            errno = EISDIR;
        }
    }
    if (fd < 0) {
        // Must run before the second maker so it still sees the errno left by open or fstat.
        makeLastErrorException("CreateFileW", "System::File::open"); // logs the system error
        throw makeExceptionFormat("System::File::open", "failed to open file.", L"%ls", path ? path : L"");
    }
    // Nobody else can open a temporary file, so removing its name now equals deleting it on close.
    if (mode == ModeTemporary)
        ::unlink(narrow.c_str());
    fd_ = fd;
}

void File::readBlock(void* buffer, int64_t count) {
    if (count < 0)
        throw makeErrorCodeException("System::File::readBlock", ErrorReadFault);
    char* p = static_cast<char*>(buffer);
    auto left = static_cast<size_t>(count);
    while (left > 0) {
        ssize_t n = ::read(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw makeLastErrorException("ReadFile", "System::File::readBlock");
        }
        // A zero return means end of file before count bytes arrived, which is reported as a read
        // fault and not retried.
        if (n == 0)
            throw makeErrorCodeException("System::File::readBlock", ErrorReadFault);
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void File::write(const void* buffer, int64_t count) {
    if (count < 0)
        throw makeErrorCodeException("System::File::write", ErrorWriteFault);
    const char* p = static_cast<const char*>(buffer);
    auto left = static_cast<size_t>(count);
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw makeLastErrorException("WriteFile", "System::File::write");
        }
        if (n == 0)
            throw makeErrorCodeException("System::File::write", ErrorWriteFault);
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void File::seek(int64_t position) {
    if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0)
        throw makeLastErrorException("SetFilePointerEx", "System::File::seek");
}

void File::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int64_t File::size() const {
    struct stat info {};
    // A closed file or a failing fstat both report size 0.
    if (fd_ < 0 || ::fstat(fd_, &info) != 0)
        return 0;
    return static_cast<int64_t>(info.st_size);
}

bool File::read(const wchar_t* path, std::wstring& text) {
    try {
        File file;
        file.open(path, ModeRead);
        auto size = static_cast<uint32_t>(file.size());
        std::string bytes(size, '\0');
        char* p = bytes.data();
        size_t left = size;
        while (left > 0) {
            // Reads the descriptor directly instead of calling readBlock, because a file that
            // shrank while being read is accepted here rather than thrown.
            ssize_t n = ::read(file.fd_, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw makeLastErrorException("ReadFile", "System::File::read");
            if (n == 0)
                break; // the file shrank meanwhile: keep what was read
            p += n;
            left -= static_cast<size_t>(n);
        }
        bytes.resize(size - left);
        // Text stops at the first NUL, so the UTF-8 check sees only the bytes before it.
        size_t end = bytes.find('\0');
        if (end != std::string::npos)
            bytes.resize(end);
        text = isValidUtf8(bytes.data(), bytes.size()) ? toWide(bytes)
                                                       : Platform::decodeCp932(bytes.data(), bytes.size());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<File::Entry> File::getFileList(const std::wstring& pattern, const wchar_t* folder) {
    std::vector<Entry> out;
    Listing listing = listPattern(pattern);
    size_t wanted = extensionLength(listing.pattern);
    // The character at size minus wanted is the first of the pattern's extension; wanted 0 reads
    // the terminating null there. "*.*" gives nothing, while "*.t?t" still needs a three-character
    // extension, because "?" counts as one.
    if (wanted == std::wstring::npos || listing.pattern[listing.pattern.size() - wanted] == L'*')
        return out;
    std::wstring prefix;
    if (folder)
        prefix = FileName::expanded(folder) + L"/";
    for (const auto& item : listing.entries) {
        if (item.isDirectory)
            continue;
        std::wstring name = toWide(item.name);
        // The length test comes first, so "readme.text" is dropped for "*.txt" without running the
        // matcher.
        if (extensionLength(name) != wanted || !matchWildcard(listing.pattern.c_str(), name.c_str()))
            continue;
        Entry entry;
        entry.path = folder ? FileName::expanded(prefix + name) : name;
        entry.size = static_cast<uint32_t>(item.size);
        entry.time = item.modified;
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<File::Entry> File::findFiles(const std::wstring& pattern) {
    std::wstring folder = FileName::getDirectory(pattern);
    return getFileList(pattern, folder.c_str());
}

std::vector<File::Entry> File::getDirectoryList(const std::wstring& pattern) {
    std::vector<Entry> out;
    Listing listing = listPattern(pattern);
    for (const auto& item : listing.entries) {
        std::wstring name = toWide(item.name);
        // A leading "." drops ".", ".." and hidden folders alike.
        if (!item.isDirectory || name.empty() || name[0] == L'.' ||
            !matchWildcard(listing.pattern.c_str(), name.c_str()))
            continue;
        Entry entry;
        entry.path = FileName::expanded(name);
        entry.time = item.modified;
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<const File::Entry*> File::getSortedList(const std::vector<Entry>& entries) {
    std::vector<const Entry*> sorted;
    // The result holds addresses of the elements of entries, so it is valid only while that vector
    // is alive and not reallocated. stable_sort keeps equal paths in their input order.
    sorted.reserve(entries.size());
    for (const Entry& entry : entries)
        sorted.push_back(&entry);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) {
        return lessUtf16(a->path, b->path);
    });
    return sorted;
}

bool File::deleteFile(const wchar_t* path) { return path && ::unlink(toUtf8(path).c_str()) == 0; }

File::deleteFileOnExit::~deleteFileOnExit() {
    if (path_)
        deleteFile(path_->c_str());
}

} // namespace System
