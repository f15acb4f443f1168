#pragma once
// The input service's cache of opened media files: at most `limit` files, least recently used first
// to go. A file dropped from the cache stays open while a caller still holds it.
//
// Threads: any thread. One mutex guards everything and is held for the whole lookup and, on a miss,
// for the whole open, so two threads never open the same name twice.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Plugin {

class InputFile;

class InputFileCache {
public:
    using FilePtr = std::shared_ptr<InputFile>;
    // Runs under the mutex on a miss; it may insert (and so cache) what it opened.
    using Opener = std::function<FilePtr(InputFileCache& cache)>;

    // The cached file of key, moved to the front; on a miss whatever opener returns.
    FilePtr getOrOpen(const std::wstring& key, const Opener& opener);
    // Only from inside an opener (the mutex is held): caches file under key, replacing an entry of
    // the same key, then trims.
    void insertLocked(const std::wstring& key, FilePtr file);
    void setLimit(int32_t limit);
    void clear();

    int32_t getLimit() const;
    int32_t getTotal() const;
    bool contains(const std::wstring& key) const;

private:
    struct Entry {
        std::wstring key;
        FilePtr file;
        int32_t cost = 1;
    };
    void trimLocked();
    void eraseLocked(std::list<Entry>::iterator entry);

    mutable std::mutex mutex_;
    std::list<Entry> entries_; // most recently used first
    std::unordered_map<std::wstring, std::list<Entry>::iterator> index_;
    int32_t limit_ = 0;
    int32_t total_ = 0;
};

} // namespace Plugin
