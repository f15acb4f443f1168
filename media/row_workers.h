#pragma once
// Helper threads that share a picture's per-row conversions with the thread that asks for them (the
// movie frame's YUY2 rows before an upload, the read-back's table conversion). The helpers are made
// once, on first use, and kept: made anew for each frame they cost the asking thread a thread start
// per helper per frame, and that thread (the object worker) issues every pass of the frame.
//
// A Batch collects posted parts and wait() returns once every one of them has run; the caller may go
// on with its own work (reading the next rows) between the posts. Parts must not post to or wait on
// another batch themselves.
//
// Threads: any thread may post and wait; a batch belongs to the thread that made it. The helpers
// are Worker::WorkerThreads named "PixelRows", ended with the process.

#include "core/worker_thread.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Media {

class RowWorkers {
public:
    // The process's helpers: one fewer than the processor's threads, 1 to 7.
    static RowWorkers& shared();

    explicit RowWorkers(unsigned helpers);
    ~RowWorkers();
    RowWorkers(const RowWorkers&) = delete;
    RowWorkers& operator=(const RowWorkers&) = delete;

    unsigned helpers() const { return static_cast<unsigned>(workers_.size()); }

    class Batch {
    public:
        explicit Batch(RowWorkers& workers) : workers_(workers) {}
        // Waits for the parts still running: a part may refer to the caller's frame.
        ~Batch() { wait(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        // Runs part on the next helper in turn (spread from where the last post of any thread stopped,
        // so two askers at once share the helpers); without helpers, at once on the calling thread.
        void post(std::function<void()> part);
        // Returns once every part posted so far has run.
        void wait();

    private:
        RowWorkers& workers_;
        std::mutex mutex_;
        std::condition_variable done_;
        size_t pending_ = 0;
    };

    // part(i) for i in 0 .. count - 1: part 0 on the calling thread, the others on the helpers;
    // returns once all have run.
    void run(unsigned count, const std::function<void(unsigned)>& part);

private:
    std::vector<std::unique_ptr<Worker::WorkerThread>> workers_;
    std::atomic<unsigned> turn_{0};
};

} // namespace Media
