#pragma once
// Calls kept until a moment comes (the device is up, its thread starts), each with an id that
// cancels it before then; once the moment has come, a call runs at once.
//
// Threads: any; the kept calls run on the thread that calls runAll, outside the lock, so a call may
// add or cancel others.

#include <cstdint>
#include <functional>
#include <mutex>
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

    // A kept call that has not run yet never will; nothing for 0 or a call already run.
    void cancel(uint64_t id) {
        std::lock_guard lock(mutex_);
        std::erase_if(calls_, [id](const auto& entry) { return entry.first == id; });
    }

    // The moment: runs the kept calls in their order, and every later one at once.
    void runAll() {
        std::vector<std::pair<uint64_t, std::function<void()>>> calls;
        {
            std::lock_guard lock(mutex_);
            run_ = true;
            calls.swap(calls_);
        }
        for (auto& entry : calls)
            entry.second();
    }

private:
    std::mutex mutex_;
    bool run_ = false;
    uint64_t next_ = 1;
    std::vector<std::pair<uint64_t, std::function<void()>>> calls_;
};

} // namespace Media
