#include "core/worker_thread.h"

#include "core/log.h"
#include "core/process.h"
#include "platform/system/thread.h"
#include "platform/window/message_loop.h"

#include <atomic>
#include <memory>
#include <system_error>

namespace Worker {

namespace {

// How often a wait that may be given up asks whether to give up.
constexpr int GiveUpSliceMs = 20;

// Signals its event when destroyed, whether the task that holds it ran or was dropped, so a
// waiter is never left behind by a stopped worker.
class FlushMarker {
public:
    explicit FlushMarker(std::shared_ptr<Sync::Event> done) : done_(std::move(done)) {}
    ~FlushMarker() { done_->set(); }
    FlushMarker(const FlushMarker&) = delete;
    FlushMarker& operator=(const FlushMarker&) = delete;

private:
    std::shared_ptr<Sync::Event> done_;
};

} // namespace

WorkerThread::WorkerThread(const char* name)
    : name_(name ? name : ""), priority_(System::Process::ThreadPriority("WorkerThreadPriority")) {}

void WorkerThread::startLocked() {
    // The thread takes lock_ before it looks at the queue, so it sees workerId_ and the first task.
    thread_ = std::thread([this] { threadMain(); });
    workerId_.store(thread_.get_id());
    started_ = true;
}

bool WorkerThread::isStarted() const {
    std::lock_guard lock(lock_);
    return started_;
}

WorkerThread::~WorkerThread() {
    if (isWorkerThread()) {
        // Joining itself is impossible; leave the thread to end on its own.
        System::Log::error("Worker::WorkerThread::~WorkerThread", "[%s] destroyed on its own thread.", name_);
        {
            std::lock_guard lock(lock_);
            running_ = false;
        }
        thread_.detach();
        return;
    }
    stop();
}

void WorkerThread::addTask(int key, Task&& task) {
    {
        std::lock_guard lock(lock_);
        if (!running_)
            return; // task destroyed unrun with the argument's owner
    }
    // Room is taken outside the lock so a waiting producer never blocks the worker.
    if (!bound_.acquire())
        return;
    push({key, std::move(task), true});
}

void WorkerThread::addTaskNow(int key, Task&& task) { push({key, std::move(task), false}); }

void WorkerThread::push(Entry&& entry) {
    Task dropped;
    {
        std::lock_guard lock(lock_);
        if (running_) {
            if (!started_) {
                try {
                    startLocked();
                } catch (const std::system_error&) {
                    if (entry.holdsRoom)
                        bound_.release();
                    throw;
                }
            }
            queue_.push_back(std::move(entry));
            wake_.set();
            return;
        }
        dropped = std::move(entry.task);
    }
    if (entry.holdsRoom)
        bound_.release();
}

void WorkerThread::postTask(int key, const Task& task) {
    Task copy = task;
    addTask(key, std::move(copy));
}

int WorkerThread::removeTask(int key) {
    std::deque<Entry> removed;
    int room = 0;
    {
        std::lock_guard lock(lock_);
        std::deque<Entry> kept;
        for (auto& entry : queue_) {
            if (entry.key == key) {
                room += entry.holdsRoom ? 1 : 0;
                removed.push_back(std::move(entry));
            } else {
                kept.push_back(std::move(entry));
            }
        }
        queue_.swap(kept);
    }
    bound_.release(room);
    // The removed callables are destroyed here, outside the lock: their destructors may queue.
    return static_cast<int>(removed.size());
}

bool WorkerThread::waitTask() { return waitTask(nullptr); }

bool WorkerThread::waitTask(const GiveUp& giveUp) {
    if (isWorkerThread())
        return false;
    {
        std::lock_guard lock(lock_);
        if (!running_)
            return false;
        // Nothing was ever queued (a task starts the thread): nothing to wait for.
        if (!started_)
            return true;
    }
    auto done = std::make_shared<Sync::Event>();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto marker = std::make_shared<FlushMarker>(done);
    addTask(FlushKey, [marker, ran]() mutable {
        *ran = true;
        marker.reset();
    });
    marker.reset();
    // A task that sends to a window while the UI thread waits here gets a failed send, not a hang.
    Platform::UiWaitScope waiting(workerId_.load());
    if (!giveUp) {
        done->wait();
    } else {
        while (!done->wait(GiveUpSliceMs))
            if (giveUp())
                return false;
    }
    return ran->load();
}

bool WorkerThread::askToEnd() {
    bool started;
    {
        std::lock_guard lock(lock_);
        running_ = false;
        // No thread starts once running_ is cleared.
        started = started_;
        wake_.set();
    }
    // Producers waiting for room would otherwise wait for a consumer that is gone.
    bound_.close();
    return started;
}

bool WorkerThread::stop(const GiveUp& giveUp) {
    if (giveUp && !isWorkerThread()) {
        if (askToEnd()) {
            Platform::UiWaitScope waiting(workerId_.load());
            while (!ended_.wait(GiveUpSliceMs))
                if (giveUp())
                    return false;
        }
    }
    stop();
    return true;
}

void WorkerThread::stop() {
    bool self = isWorkerThread();
    const bool started = askToEnd();
    if (self)
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                "Worker::WorkerThread::stop");
    {
        std::lock_guard join(joinLock_);
        if (!started) {
            joined_ = true; // no thread to end
        } else if (!thread_.joinable()) {
            if (joined_)
                return; // joined by an earlier or concurrent stop
            throw std::system_error(std::make_error_code(std::errc::invalid_argument), "Worker::WorkerThread::stop");
        } else {
            Platform::UiWaitScope waiting(workerId_.load());
            thread_.join();
            joined_ = true;
        }
    }
    std::deque<Entry> dropped;
    {
        std::lock_guard lock(lock_);
        dropped.swap(queue_);
    }
}

bool WorkerThread::isRunning() const {
    std::lock_guard lock(lock_);
    return running_;
}

bool WorkerThread::isBusy() const {
    std::lock_guard lock(lock_);
    return busy_;
}

size_t WorkerThread::queuedCount() const {
    std::lock_guard lock(lock_);
    return queue_.size();
}

namespace {
thread_local WorkerThread* currentWorker = nullptr;
}

WorkerThread* WorkerThread::current() { return currentWorker; }

void WorkerThread::threadMain() {
    struct Ended {
        Sync::Event& event;
        ~Ended() {
            try {
                event.set();
            } catch (const std::exception& e) {
                System::Log::error("Worker::WorkerThread::threadMain", "%s", e.what());
            }
        }
    } ended{ended_};
    currentWorker = this;
    Platform::setCurrentThreadName(name_);
    System::Process::ApplyThreadPriority(priority_);
    try {
        for (;;) {
            bool empty;
            {
                std::lock_guard lock(lock_);
                if (!running_)
                    break;
                empty = queue_.empty();
                // Reset only under the lock and only when empty, so a task queued after the check
                // sets the event again and the wait below sees it.
                if (empty)
                    wake_.reset();
            }
            if (empty)
                wake_.wait();
            for (;;) {
                {
                    std::lock_guard lock(lock_);
                    if (!running_)
                        return;
                }
                if (!processTask())
                    break;
            }
        }
    } catch (const std::exception& e) {
        // A failed wait leaves nothing to wake the thread again: end it and say why.
        System::Log::error("Worker::WorkerThread::threadMain", "[%s] thread ended.\n%s", name_, e.what());
        std::lock_guard lock(lock_);
        running_ = false;
    }
}

bool WorkerThread::processTask() {
    Entry entry;
    {
        std::lock_guard lock(lock_);
        busy_ = true;
        if (queue_.empty()) {
            busy_ = false;
            return false;
        }
        entry = std::move(queue_.front());
        queue_.pop_front();
    }
    if (entry.holdsRoom)
        bound_.release();
    try {
        entry.task();
    } catch (const std::exception& e) {
        System::Log::error("Worker::WorkerThread::processTask", "[%s] exception.\n%s", name_, e.what());
    } catch (...) {
        System::Log::error("Worker::WorkerThread::processTask", "[%s] exception.\n%s", name_, "unknown exception");
    }
    {
        std::lock_guard lock(lock_);
        busy_ = false;
    }
    entry.task = nullptr;
    return true;
}

} // namespace Worker
