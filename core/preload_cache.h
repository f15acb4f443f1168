#pragma once
// A keyed cache of shared, read-only buffers (decoded frames and images, audio blocks, models,
// waveforms, the output's frames) that keeps at most a budget of cost, forgets the least recently
// used first and fills its misses on a loader thread of its own ("PreLoadCache").
//
// Two tempos: ahead of time a render asks for what it will need (request: a load is posted, the call
// returns); when the data is needed it asks again (get: the stored value, or a wait for the load
// under way, or a new load and a wait). Any number of threads asking for one key share one load.
// A value made elsewhere (a scene rendered by a render worker) arrives through a Producer, which a
// caller takes with getOrProduce and which wakes the key's waiters when it stores, or, destroyed
// without storing (the render failed or its task was dropped), wakes them with nothing.
//
// No key is ever left waiting without someone producing it: a load posted and then dropped (stop,
// removeTask) or failing wakes its waiters empty; get without a loader of an absent key returns empty
// at once and leaves nothing pending; after cancelAll no new load or wait begins.
//
// Threads: every operation from any thread. The lock guards the tables only; it is never held while a
// load runs, while a load is posted or while a caller waits, so the loader's own store always gets it.

#include "core/lru_cache.h"
#include "core/sync.h"
#include "core/worker_thread.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <unordered_map>

namespace System {

template <class Key, class Buffer, class Hash = std::hash<Key>>
class PreLoadCache {
public:
    // Does its work by calling store on the cache; may be empty.
    using Loader = std::function<void()>;

    struct LoadTask {
        Sync::Event done;              // set once: value stored, or given up
        std::shared_ptr<Buffer> result;
    };

    // The duty to store one pending key, held by whoever makes its value outside the loader thread.
    class Producer {
    public:
        Producer(PreLoadCache* cache, Key key, std::shared_ptr<LoadTask> task)
            : cache_(cache), key_(std::move(key)), task_(std::move(task)) {}
        Producer(Producer&& other) noexcept
            : cache_(std::exchange(other.cache_, nullptr)), key_(std::move(other.key_)), task_(std::move(other.task_)) {}
        Producer(const Producer&) = delete;
        Producer& operator=(const Producer&) = delete;
        Producer& operator=(Producer&&) = delete;
        ~Producer() {
            if (cache_)
                cache_->release(key_, task_);
        }

        // Stores the value (an empty one counts as nothing made) and wakes the key's waiters.
        void store(std::shared_ptr<Buffer> value, uint64_t cost) {
            if (!cache_)
                return;
            PreLoadCache* cache = std::exchange(cache_, nullptr);
            if (value)
                cache->store(key_, std::move(value), cost);
            cache->release(key_, task_);
        }
        const Key& key() const { return key_; }

    private:
        PreLoadCache* cache_;
        Key key_;
        std::shared_ptr<LoadTask> task_;
    };

    PreLoadCache() : loader_("PreLoadCache") {}
    ~PreLoadCache() { cancelAll(); }
    PreLoadCache(const PreLoadCache&) = delete;
    PreLoadCache& operator=(const PreLoadCache&) = delete;

    // The stored value (made the most recently used); else waits for the key's load under way; else,
    // with a loader, posts a load and waits. Empty when nothing could be had, at once for an absent
    // key without a loader.
    std::shared_ptr<Buffer> get(const Key& key, const Loader& loader) {
        std::shared_ptr<LoadTask> task;
        bool post = false;
        {
            std::lock_guard lock(mutex_);
            if (auto value = entries_.get(key))
                return value;
            if (auto it = pending_.find(key); it != pending_.end()) {
                task = it->second;
            } else {
                if (!loader || cancelled_)
                    return {};
                task = std::make_shared<LoadTask>();
                pending_.emplace(key, task);
                post = true;
            }
        }
        if (post)
            postLoadTask(key, loader, task);
        task->done.wait();
        return task->result;
    }

    // The stored value; else waits for the key's load or production under way; else the caller
    // becomes the key's producer (producer is set, the result empty) and must make the value.
    std::shared_ptr<Buffer> getOrProduce(const Key& key, std::optional<Producer>& producer) {
        std::shared_ptr<LoadTask> task;
        {
            std::lock_guard lock(mutex_);
            if (auto value = entries_.get(key))
                return value;
            if (auto it = pending_.find(key); it != pending_.end()) {
                task = it->second;
            } else {
                if (cancelled_)
                    return {};
                task = std::make_shared<LoadTask>();
                pending_.emplace(key, task);
                producer.emplace(this, key, task);
                return {};
            }
        }
        task->done.wait();
        return task->result;
    }

    // Posts a load unless the key is stored (its order is kept) or pending. Waits only for room in a
    // bounded queue of the loader thread.
    void request(const Key& key, const Loader& loader) {
        std::shared_ptr<LoadTask> task;
        {
            std::lock_guard lock(mutex_);
            if (!loader || cancelled_ || entries_.contains(key) || pending_.count(key))
                return;
            task = std::make_shared<LoadTask>();
            pending_.emplace(key, task);
        }
        postLoadTask(key, loader, task);
    }

    // Puts the value into the table (replacing the key's) and hands it to the key's waiters, who get
    // it even when the trim dropped it again at once. An empty value does nothing.
    void store(const Key& key, std::shared_ptr<Buffer> value, uint64_t cost) {
        if (!value)
            return;
        std::lock_guard lock(mutex_);
        entries_.put(key, value, cost);
        if (auto it = pending_.find(key); it != pending_.end()) {
            it->second->result = std::move(value);
            it->second->done.set();
            pending_.erase(it);
        }
    }

    // The stored value, made the most recently used; never waits or loads.
    std::shared_ptr<Buffer> find(const Key& key) {
        std::lock_guard lock(mutex_);
        return entries_.get(key);
    }

    // Drops the stored entries whose key the predicate accepts; loads under way still store.
    template <class Predicate>
    void eraseIf(Predicate predicate) {
        std::lock_guard lock(mutex_);
        entries_.eraseIf(predicate);
    }

    void setBudget(uint64_t budget) {
        std::lock_guard lock(mutex_);
        entries_.setBudget(budget);
    }

    // Waits until every queued load has run, then empties the table.
    void clear() {
        loader_.waitTask();
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

    // Ends the loader thread (queued loads are dropped) and wakes every waiter empty. Stored entries
    // stay readable and store still works; nothing loads or waits any more.
    void cancelAll() {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        loader_.stop();
        std::lock_guard lock(mutex_);
        for (auto& [key, task] : pending_)
            task->done.set();
        pending_.clear();
    }

    Worker::WorkerThread& loaderThread() { return loader_; }
    bool isCancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    uint64_t budget() const {
        std::lock_guard lock(mutex_);
        return entries_.budget();
    }
    uint64_t used() const {
        std::lock_guard lock(mutex_);
        return entries_.used();
    }
    size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    bool isPending(const Key& key) const {
        std::lock_guard lock(mutex_);
        return pending_.count(key) != 0;
    }

private:
    // Wakes the waiters of task with what it holds when it is still the key's pending task.
    void release(const Key& key, const std::shared_ptr<LoadTask>& task) {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(key);
        if (it == pending_.end() || it->second != task)
            return;
        task->done.set();
        pending_.erase(it);
    }

    // The posted load: runs the loader (a standard exception out of it is swallowed) and then, as
    // when the task is dropped unrun, releases the key's waiters if the loader stored nothing.
    void postLoadTask(const Key& key, const Loader& loader, const std::shared_ptr<LoadTask>& task) {
        struct Guard {
            PreLoadCache* cache;
            Key key;
            std::shared_ptr<LoadTask> task;
            ~Guard() { cache->release(key, task); }
        };
        auto guard = std::shared_ptr<Guard>(new Guard{this, key, task}); // no temporary: its end would release
        loader_.addTask(0, [guard, loader] {
            try {
                loader();
            } catch (const std::exception&) {
            }
        });
    }

    Worker::WorkerThread loader_;
    mutable std::mutex mutex_;
    std::unordered_map<Key, std::shared_ptr<LoadTask>, Hash> pending_;
    LruCache<Key, Buffer, Hash> entries_;
    bool cancelled_ = false;
};

} // namespace System
