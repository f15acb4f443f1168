/*
 * Keeps a list of opened files, most recently used first, with a key-to-iterator index. getOrOpen
 * moves a hit to the front; on a miss it runs the opener with the mutex still held, so the opener
 * may call insertLocked. Each entry costs 1, and trimLocked drops entries from the back while
 * total_ exceeds limit_.
 */
#include "plugin/input_file_cache.h"

namespace Plugin {

InputFileCache::FilePtr InputFileCache::getOrOpen(const std::wstring& key, const Opener& opener) {
    std::lock_guard lock(mutex_);
    auto found = index_.find(key);
    if (found != index_.end()) {
        // splice relinks the node in place, so the iterator stored in index_ stays valid.
        entries_.splice(entries_.begin(), entries_, found->second);
        return found->second->file;
    }
    return opener(*this);
}

void InputFileCache::insertLocked(const std::wstring& key, FilePtr file) {
    auto found = index_.find(key);
    if (found != index_.end())
        eraseLocked(found->second);
    entries_.push_front(Entry{key, std::move(file), 1});
    index_[key] = entries_.begin();
    total_ += 1;
    trimLocked();
}

void InputFileCache::setLimit(int32_t limit) {
    std::lock_guard lock(mutex_);
    limit_ = limit;
    trimLocked();
}

void InputFileCache::clear() {
    std::list<Entry> dropped;
    {
        std::lock_guard lock(mutex_);
        index_.clear();
        dropped.swap(entries_);
        total_ = 0;
    }
    // Files close outside the lock: a reader's close may take its own time.
}

int32_t InputFileCache::getLimit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

int32_t InputFileCache::getTotal() const {
    std::lock_guard lock(mutex_);
    return total_;
}

bool InputFileCache::contains(const std::wstring& key) const {
    std::lock_guard lock(mutex_);
    return index_.count(key) != 0;
}

void InputFileCache::trimLocked() {
    // With a limit of 0 or below, every trim empties the cache, so an inserted entry is dropped at
    // once while the opener still returns the file.
    while (limit_ < total_ && !entries_.empty())
        eraseLocked(std::prev(entries_.end()));
}

void InputFileCache::eraseLocked(std::list<Entry>::iterator entry) {
    total_ -= entry->cost;
    index_.erase(entry->key);
    entries_.erase(entry);
}

} // namespace Plugin
