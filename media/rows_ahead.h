#pragma once
// Processor steps of a coming frame made ahead: while the engine's object worker issues the current
// frame's draws and the driver rasterizes them, the next frame's processor work (a movie frame's
// conversion to half-float rows, the blur's walks of those rows) runs on a thread of its own, its
// parts on the row helpers behind any part the current frame asks for (RowWorkers::Behind).
//
// A step is a pure function of its key: what it reads (held by the step, so no other picture can
// take its address while it lives) and the bytes of every parameter its result depends on. The step
// that later needs such a result takes a posted step only when the key equals its own inputs
// exactly; otherwise it computes as it always did and the posted step is dropped, so a result made
// ahead is the very bytes the frame would have made itself.
//
// Who posts a step keeps it (the movie input, the blur: one step for their next frame) and hands it
// to the picture it made (ResourceBuffer::setRowsAhead), where the step that reads that picture's
// rows finds it and posts its own step after it. Memory: each of those keeps the step of its next
// frame only; a step nobody keeps any more is skipped when its turn comes, and the rows a step
// writes are pooled staging textures of the thread that posted it.
//
// Threads: post from the thread that owns the pool the rows come from (the object worker); take
// from any thread. A step whose turn has not come yet when it is taken runs at once on the taking
// thread; one that runs is waited for. Work in flight holds everything it reads and writes, so the
// engine, the reader or the step's owner may go at any time.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Platform::Gpu {
class Texture2D;
}

namespace Media {

class RowsAhead {
public:
    struct Key {
        std::shared_ptr<const void> source;  // what the step reads
        std::vector<uint8_t> parameters;     // every other input, as bytes
        bool matches(const void* from, const std::vector<uint8_t>& with) const {
            return source && source.get() == from && parameters == with;
        }
    };

    class Step {
    public:
        Step(Key key, std::shared_ptr<Platform::Gpu::Texture2D> rows, std::function<bool()> work,
             std::shared_ptr<Step> after);
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

        const Key& key() const { return key_; }
        // The rows the step writes (made when it was posted): a later step may read them.
        const std::shared_ptr<Platform::Gpu::Texture2D>& rows() const { return rows_; }
        // The rows once written: run here when no thread has started the step, else waited for; null
        // when the work failed (or the step it reads from did).
        std::shared_ptr<Platform::Gpu::Texture2D> take();
        // Whether the step has run (written or failed).
        bool finished() const;

    private:
        friend class RowsAhead;
        enum class State { Queued, Running, Written, Failed };
        // Runs the work unless another thread took it first (false then); standsBehind: on the
        // prepare thread.
        bool run(bool standsBehind);
        // take() without counting (a step's wait for the one it reads from).
        std::shared_ptr<Platform::Gpu::Texture2D> result();

        Key key_;
        std::shared_ptr<Platform::Gpu::Texture2D> rows_;
        std::function<bool()> work_;
        std::shared_ptr<Step> after_;
        mutable std::mutex mutex_;
        std::condition_variable changed_;
        State state_ = State::Queued;
    };

    // Posts work that writes `rows` from key.source; it runs after `after` (the step whose rows it
    // reads; may be null) on the prepare thread ("RowsAhead"), or on the thread that takes it first.
    // Null when posting is off.
    static std::shared_ptr<Step> post(Key key, std::shared_ptr<Platform::Gpu::Texture2D> rows,
                                      std::function<bool()> work, std::shared_ptr<Step> after = nullptr);
    // Returns once every step posted so far has run or been skipped (tests, shutdown).
    static void waitIdle();
    // Whether steps are posted at all (on by default; tests and benchmarks turn it off to compare).
    static bool& enabled();

    // Counts for tests and benchmarks: steps posted, results taken, steps run on the prepare thread,
    // steps skipped there because nobody kept them.
    struct Counts {
        uint64_t posted = 0, taken = 0, ranAhead = 0, skipped = 0;
    };
    static Counts counts();
};

} // namespace Media
