/*
 * Runs posted steps on one "RowsAhead" thread, while any taker may instead run or await them. A
 * step's state moves from Queued to Running and then to Written or Failed under its mutex, so one
 * thread runs its work and every other caller waits on the condition variable. post queues only a
 * weak reference, and a step its owners released is counted as skipped. Four process-wide counters
 * record steps posted, taken, run ahead and skipped.
 */
#include "media/rows_ahead.h"

#include "core/log.h"
#include "core/worker_thread.h"
#include "media/row_workers.h"

#include <atomic>
#include <exception>

namespace Media {

namespace {

std::atomic<uint64_t> posted{0}, taken{0}, ranAhead{0}, skipped{0};

// The prepare thread, ended with the process after the steps it runs are done; made after the row
// helpers its steps use, so it ends before them.
Worker::WorkerThread& prepareThread() {
    static Worker::WorkerThread& thread = [] () -> Worker::WorkerThread& {
        RowWorkers::shared();
        static Worker::WorkerThread worker("RowsAhead");
        return worker;
    }();
    return thread;
}

} // namespace

RowsAhead::Step::Step(Key key, std::shared_ptr<Platform::Gpu::Texture2D> rows, std::function<bool()> work,
                      std::shared_ptr<Step> after)
    : key_(std::move(key)), rows_(std::move(rows)), work_(std::move(work)), after_(std::move(after)) {}

bool RowsAhead::Step::run(bool standsBehind) {
    {
        std::lock_guard lock(mutex_);
        // A step already Running, Written or Failed returns false, so the prepare thread and a
        // taker never both run the work.
        if (state_ != State::Queued)
            return false;
        state_ = State::Running;
    }
    bool written = false;
    // When the step it reads from failed, the work never runs and this step ends as Failed.
    // result() here may itself run that earlier step on this thread.
    if (!after_ || after_->result()) {
        try {
            if (standsBehind) {
                // Behind lasts only for this call, so the row parts the work posts stand behind
                // other threads' parts only when the prepare thread runs it.
                RowWorkers::Behind behind;
                written = work_();
            } else {
                written = work_();
            }
        } catch (const std::exception& e) {
            System::Log::error("Media::RowsAhead", "step failed.\n%s", e.what());
        } catch (...) {
            System::Log::error("Media::RowsAhead", "step failed.");
        }
    }
    std::lock_guard lock(mutex_);
    // Work that returns false and work that throws both end as Failed, so take() then yields null.
    state_ = written ? State::Written : State::Failed;
    changed_.notify_all();
    return true;
}

std::shared_ptr<Platform::Gpu::Texture2D> RowsAhead::Step::result() {
    // When another thread has already claimed the step, run does nothing and this waits until that
    // thread sets Written or Failed.
    run(false);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return state_ == State::Written || state_ == State::Failed; });
    return state_ == State::Written ? rows_ : nullptr;
}

std::shared_ptr<Platform::Gpu::Texture2D> RowsAhead::Step::take() {
    auto rows = result();
    // Only a written result counts as taken; a failed step still returns null uncounted.
    if (rows)
        ++taken;
    return rows;
}

bool RowsAhead::Step::finished() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Written || state_ == State::Failed;
}

std::shared_ptr<RowsAhead::Step> RowsAhead::post(Key key, std::shared_ptr<Platform::Gpu::Texture2D> rows,
                                                 std::function<bool()> work, std::shared_ptr<Step> after) {
    if (!enabled())
        return nullptr;
    auto step = std::make_shared<Step>(std::move(key), std::move(rows), std::move(work), std::move(after));
    ++posted;
    // The queue holds the step weakly: one its owners dropped is skipped, its rows long pooled again.
    std::weak_ptr<Step> queued = step;
    try {
        // If addTask throws, the step stays Queued and runs on the first thread that takes it.
        prepareThread().addTask(0, [queued] {
            if (auto kept = queued.lock()) {
                // run returns false when a taker got there first, so such a step counts neither as
                // run ahead nor as skipped.
                if (kept->run(true))
                    ++ranAhead;
            } else {
                ++skipped;
            }
        });
    } catch (const std::exception& e) {
        // No thread: the step runs when taken.
        System::Log::warn("Media::RowsAhead", "no prepare thread.\n%s", e.what());
    }
    return step;
}

void RowsAhead::waitIdle() { prepareThread().waitTask(); }

bool& RowsAhead::enabled() {
    static bool on = true;
    return on;
}

RowsAhead::Counts RowsAhead::counts() { return {posted.load(), taken.load(), ranAhead.load(), skipped.load()}; }

} // namespace Media
