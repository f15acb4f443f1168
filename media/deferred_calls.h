#pragma once
// Calls kept until a moment comes (the device is up, its thread starts), each with an id that
// cancels it before then; once the moment has come, a call runs at once.
//
// Threads: any; the kept calls run on the thread that calls runAll, one at a time and outside the
// lock, so a call may add or cancel others. Cancelling a call another thread is running waits for
// it to end: the caller may free what the call uses as soon as cancel returns.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Media {

class DeferredCalls {
public:
    // Keeps `call` and gives its id (never 0); runs it now and gives 0 once the moment has come or
    // when `keep` is false.
    uint64_t add(std::function<void()> call, bool keep = true) {
        {
            std::lock_guard lock(mutex_);
            if (keep && !run_) {
                calls_.emplace_back(next_, std::move(call));
                return next_++;
            }
        }
        call();
        return 0;
    }

    // A kept call that has not run yet never will; one running on another thread is waited for.
    // Nothing for 0 or a call already run.
    void cancel(uint64_t id) {
        std::unique_lock lock(mutex_);
        std::erase_if(calls_, [id](const auto& entry) { return entry.first == id; });
        if (id != 0 && running_ == id && runner_ != std::this_thread::get_id())
            ended_.wait(lock, [&] { return running_ != id; });
    }

    // The moment: runs the kept calls in their order, and every later one at once.
    void runAll() {
        std::unique_lock lock(mutex_);
        run_ = true;
        while (!calls_.empty()) {
            running_ = calls_.front().first;
            runner_ = std::this_thread::get_id();
            std::function<void()> call = std::move(calls_.front().second);
            calls_.erase(calls_.begin());
            lock.unlock();
            // Marked ended (lock taken again) even when the call throws, after the call and what it
            // holds are gone.
            struct Ended {
                DeferredCalls& calls;
                std::unique_lock<std::mutex>& lock;
                ~Ended() {
                    lock.lock();
                    calls.running_ = 0;
                    calls.ended_.notify_all();
                }
            } ended{*this, lock};
            std::function<void()> running = std::move(call);
            running();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool run_ = false;
    uint64_t next_ = 1;
    uint64_t running_ = 0;  // the id of the call runAll is in, 0 between calls
    std::thread::id runner_;
    std::vector<std::pair<uint64_t, std::function<void()>>> calls_;
};

} // namespace Media
