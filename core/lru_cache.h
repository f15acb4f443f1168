#pragma once
// A table of shared values by key that keeps at most a budget of cost and forgets the least recently
// used entries first. The entry table of the pre-load caches and of the VRAM cache.
//
// The table holds shared pointers only: a value handed out stays valid for its holder after the
// table dropped it (eviction only drops the table's reference and its cost).
// Threads: none of its own; the owner locks around every call.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>

namespace System {

template <class Key, class Value, class Hash = std::hash<Key>>
class LruCache {
public:
    struct Entry {
        uint64_t cost;
        std::shared_ptr<Value> value;
        Key key;
    };

    LruCache() : index_(8) { index_.max_load_factor(1.0f); }

    // Replaces the key's entry, puts the new one in front, adds its cost and trims. The entry just
    // put goes last, so a value dearer than the budget is dropped after every other one.
    void put(const Key& key, std::shared_ptr<Value> value, uint64_t cost) {
        if (auto it = index_.find(key); it != index_.end()) {
            used_ -= it->second->cost;
            list_.erase(it->second);
            index_.erase(it);
        }
        list_.push_front({cost, std::move(value), key});
        index_.emplace(key, list_.begin());
        used_ += cost;
        trim();
    }

    // The key's value, made the most recently used; empty when absent.
    std::shared_ptr<Value> get(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end())
            return {};
        list_.splice(list_.begin(), list_, it->second);
        return it->second->value;
    }

    // Whether the key is listed; the order does not change.
    bool contains(const Key& key) const { return index_.find(key) != index_.end(); }

    void trim() {
        while (used_ > budget_ && !list_.empty()) {
            used_ -= list_.back().cost;
            index_.erase(list_.back().key);
            list_.pop_back();
        }
    }

    // Drops every entry whose key the predicate accepts; no trim.
    template <class Predicate>
    void eraseIf(Predicate predicate) {
        for (auto it = list_.begin(); it != list_.end();) {
            if (predicate(static_cast<const Key&>(it->key))) {
                used_ -= it->cost;
                index_.erase(it->key);
                it = list_.erase(it);
            } else {
                ++it;
            }
        }
    }

    void clear() {
        index_.clear();
        list_.clear();
        used_ = 0;
    }

    void setBudget(uint64_t budget) {
        budget_ = budget;
        trim();
    }
    uint64_t budget() const { return budget_; }
    uint64_t used() const { return used_; }
    size_t size() const { return list_.size(); }
    // Entries from the most recently used on.
    const std::list<Entry>& entries() const { return list_; }

private:
    std::list<Entry> list_;
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
    uint64_t budget_ = 0;
    uint64_t used_ = 0;
};

} // namespace System
