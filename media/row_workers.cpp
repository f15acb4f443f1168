#include "media/row_workers.h"

#include <algorithm>
#include <thread>

namespace Media {

RowWorkers& RowWorkers::shared() {
    static RowWorkers workers(std::clamp(std::thread::hardware_concurrency(), 2u, 8u) - 1);
    return workers;
}

RowWorkers::RowWorkers(unsigned helpers) {
    workers_.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i)
        workers_.push_back(std::make_unique<Worker::WorkerThread>("PixelRows"));
}

RowWorkers::~RowWorkers() {
    for (auto& worker : workers_)
        worker->stop();
}

void RowWorkers::Batch::post(std::function<void()> part) {
    // Without helpers, or with the process ending (a stopped helper would drop the part unrun).
    const unsigned index =
        workers_.helpers() == 0 ? 0 : workers_.turn_.fetch_add(1, std::memory_order_relaxed) % workers_.helpers();
    if (workers_.workers_.empty() || !workers_.workers_[index]->isRunning()) {
        part();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        ++pending_;
    }
    // Counted off when the part's task goes, run or not: a part that throws (the helper logs it) or a
    // task a stopping helper drops must not leave wait() hanging. Notified under the lock: the batch
    // may be gone as soon as wait() sees none pending.
    std::shared_ptr<void> done(nullptr, [this](void*) {
        std::lock_guard lock(mutex_);
        if (--pending_ == 0)
            done_.notify_all();
    });
    workers_.workers_[index]->addTask(0, [done = std::move(done), part = std::move(part)] { part(); });
}

void RowWorkers::Batch::wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
}

void RowWorkers::run(unsigned count, const std::function<void(unsigned)>& part) {
    if (count == 0)
        return;
    Batch batch(*this);
    for (unsigned i = 1; i < count; ++i)
        batch.post([&part, i] { part(i); });
    part(0);
    batch.wait();
}

} // namespace Media
