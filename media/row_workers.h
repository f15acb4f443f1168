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
#include <deque>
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
        explicit Batch(RowWorkers& workers) : workers_(workers), state_(std::make_shared<State>()) {}
        // Waits for the parts still running: a part may refer to the caller's frame.
        ~Batch() { wait(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        // Queues part in the batch and asks the next helper in turn (spread from where the last post
        // of any thread stopped, so two askers at once share the helpers) to take the oldest part
        // still queued; without helpers, runs it at once on the calling thread.
        void post(std::function<void()> part);
        // Runs the parts no helper has taken yet on the calling thread (a helper without a core
        // holds none of them), then returns once every part posted so far has run. A part's
        // exception is logged and the others go on.
        void wait();

    private:
        // Shared with the helpers' turns, which may come after the batch is gone: a turn that finds
        // no part left does nothing.
        struct State {
            std::mutex mutex;
            std::condition_variable done;
            std::deque<std::function<void()>> queued;
            size_t running = 0;
        };
        // Takes and runs the oldest queued part; false when none was left.
        static bool runOne(State& state);

        RowWorkers& workers_;
        std::shared_ptr<State> state_;
    };

    // part(i) for i in 0 .. count - 1, each once, taken in turn by the calling thread and the
    // helpers as each is free (a helper without a core takes none); returns once all have run. A
    // part's exception comes back to the caller after every part has run.
    void run(unsigned count, const std::function<void(unsigned)>& part);

    // While one lives on a thread, the runs that thread asks for stand behind everybody else's: a
    // helper between two of such a run's parts lets whatever was queued to it since go first (work
    // prepared ahead for a coming frame never holds up the current frame's parts).
    class Behind {
    public:
        Behind();
        ~Behind();
        Behind(const Behind&) = delete;
        Behind& operator=(const Behind&) = delete;

    private:
        bool was_;
    };

private:
    struct Shared;
    // A helper's turn at a run's parts (helper: its index, or -1 for the caller).
    static void takeParts(const std::shared_ptr<Shared>& shared, int helper);
    // Queues a turn that does not stand behind others to a helper, counted while it waits.
    void postAhead(unsigned index, std::function<void()> turn);

    std::vector<std::unique_ptr<Worker::WorkerThread>> workers_;
    // Per helper: the turns queued to it that do not stand behind others and have not started.
    std::unique_ptr<std::atomic<unsigned>[]> ahead_;
    std::atomic<unsigned> turn_{0};
};

} // namespace Media
