#include "media/row_workers.h"

#include "core/log.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace Media {

RowWorkers& RowWorkers::shared() {
    static RowWorkers workers(std::clamp(std::thread::hardware_concurrency(), 2u, 8u) - 1);
    return workers;
}

RowWorkers::RowWorkers(unsigned helpers) : ahead_(std::make_unique<std::atomic<unsigned>[]>(std::max(helpers, 1u))) {
    workers_.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i)
        workers_.push_back(std::make_unique<Worker::WorkerThread>("PixelRows"));
}

RowWorkers::~RowWorkers() {
    for (auto& worker : workers_)
        worker->stop();
}

bool RowWorkers::Batch::runOne(State& state) {
    std::function<void()> part;
    {
        std::lock_guard lock(state.mutex);
        if (state.queued.empty())
            return false;
        part = std::move(state.queued.front());
        state.queued.pop_front();
        ++state.running;
    }
    try {
        part();
    } catch (const std::exception& e) {
        System::Log::error("Media::RowWorkers::Batch", "row part failed.\n%s", e.what());
    } catch (...) {
        System::Log::error("Media::RowWorkers::Batch", "row part failed.");
    }
    part = nullptr; // what the part holds goes before the batch may end
    std::lock_guard lock(state.mutex);
    // Notified under the lock: the batch may be gone as soon as wait() sees nothing left.
    if (--state.running == 0 && state.queued.empty())
        state.done.notify_all();
    return true;
}

void RowWorkers::Batch::post(std::function<void()> part) {
    // Without helpers, or with the process ending (a stopped helper would drop its turn).
    const unsigned index =
        workers_.helpers() == 0 ? 0 : workers_.turn_.fetch_add(1, std::memory_order_relaxed) % workers_.helpers();
    if (workers_.workers_.empty() || !workers_.workers_[index]->isRunning()) {
        part();
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->queued.push_back(std::move(part));
    }
    // The helper's turn takes whichever part is oldest then; a turn dropped unrun leaves its part to
    // the other turns or to wait().
    workers_.postAhead(index, [state = state_] { runOne(*state); });
}

void RowWorkers::Batch::wait() {
    while (runOne(*state_)) {
    }
    std::unique_lock lock(state_->mutex);
    state_->done.wait(lock, [this] { return state_->running == 0 && state_->queued.empty(); });
}

namespace {
thread_local bool behindOthers = false;
}

RowWorkers::Behind::Behind() : was_(behindOthers) { behindOthers = true; }

RowWorkers::Behind::~Behind() { behindOthers = was_; }

struct RowWorkers::Shared {
    RowWorkers* workers = nullptr;
    const std::function<void(unsigned)>* body = nullptr;
    unsigned count = 0;
    bool behind = false;
    std::atomic<unsigned> next{0};
    unsigned done = 0;
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable finished;
};

void RowWorkers::takeParts(const std::shared_ptr<Shared>& shared, int helper) {
    for (;;) {
        if (shared->next.load(std::memory_order_relaxed) >= shared->count)
            return;
        if (helper >= 0 && shared->behind) {
            // Something queued to this helper since (the current frame's parts) goes first; the
            // turn comes back after it. A stopped helper drops it: the others and the caller go on.
            RowWorkers& workers = *shared->workers;
            if (workers.ahead_[static_cast<size_t>(helper)].load(std::memory_order_acquire) > 0) {
                workers.workers_[static_cast<size_t>(helper)]->addTask(0, [shared, helper] { takeParts(shared, helper); });
                return;
            }
        }
        const unsigned i = shared->next.fetch_add(1, std::memory_order_relaxed);
        if (i >= shared->count)
            return;
        std::exception_ptr failure;
        try {
            (*shared->body)(i);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(shared->mutex);
        if (failure && !shared->failure)
            shared->failure = failure;
        if (++shared->done == shared->count)
            shared->finished.notify_all();
    }
}

void RowWorkers::postAhead(unsigned index, std::function<void()> turn) {
    std::atomic<unsigned>& waiting = ahead_[index];
    waiting.fetch_add(1, std::memory_order_release);
    workers_[index]->addTask(0, [&waiting, turn = std::move(turn)] {
        waiting.fetch_sub(1, std::memory_order_release);
        turn();
    });
}

void RowWorkers::run(unsigned count, const std::function<void(unsigned)>& part) {
    if (count == 0)
        return;
    if (count == 1 || workers_.empty()) {
        for (unsigned i = 0; i < count; ++i)
            part(i);
        return;
    }
    // The parts are taken in turn by whichever thread is free, the caller too: on a machine with
    // fewer free cores than helpers a helper may start long after the others, and a part fixed to
    // it would hold the whole run. A helper that starts after the last part was taken leaves at
    // once without touching the caller's part: every part is taken before the caller stops waiting.
    auto shared = std::make_shared<Shared>();
    shared->workers = this;
    shared->body = &part;
    shared->count = count;
    shared->behind = behindOthers;
    const unsigned helpers = std::min<unsigned>(count - 1, this->helpers());
    for (unsigned h = 0; h < helpers; ++h) {
        const unsigned index = turn_.fetch_add(1, std::memory_order_relaxed) % this->helpers();
        // A stopped helper drops the task unrun: the caller then takes its parts.
        if (!workers_[index]->isRunning())
            continue;
        if (shared->behind)
            workers_[index]->addTask(0, [shared, index] { takeParts(shared, static_cast<int>(index)); });
        else
            postAhead(index, [shared, index] { takeParts(shared, static_cast<int>(index)); });
    }
    takeParts(shared, -1);
    std::unique_lock lock(shared->mutex);
    shared->finished.wait(lock, [&] { return shared->done == shared->count; });
    if (shared->failure)
        std::rethrow_exception(shared->failure);
}

} // namespace Media
