#pragma once
// What the video and audio render workers share: the recursion guard of their section renders and
// the section render itself (Render::RenderWorkerBase::RenderSection, a scoped object whose
// construction renders one scene at one frame into a target).
//
// The recursion guard holds the keys of the scenes whose sections are open. It belongs to one call
// chain: nested renders run on the thread of the render that asked for them, so the set is kept per
// calling thread and per worker, and a render that starts a chain of its own (a frame render, a
// pre-input render) starts from an empty set (ChainScope). Two threads rendering through one worker
// at once (a scene's audio read for a waveform while the audio worker renders) never share a set.
//
// Threads: RenderSection runs on the thread that asks for it, which holds read access to the edit
// model for its whole length (the frame render's read section, or the one of the render that asked).

#include "core/worker_thread.h"

#include <cstdint>
#include <unordered_set>

namespace Anchor {
class AnchorList;
}
namespace Edit {
class Scene;
}
namespace Media {
class AudioBuffer;
class RenderBuffer;
} // namespace Media

namespace Render {

class RenderAudioWorker;
class RenderVideoWorker;
class ResourceCache;

class RenderWorkerBase {
public:
    using Keys = std::unordered_set<int32_t>;

    class RenderSection {
    public:
        // Video: renders layers 0 .. lastLayer of scene at frame into target, queueing every GPU step
        // on the worker's object worker; returns when the last task is queued. A sub-render renders
        // the scene as the picture of an effect at a fractional time and ignores time controls.
        RenderSection(RenderVideoWorker& worker, Edit::Scene* scene, int32_t frame, Media::RenderBuffer* target,
                      ResourceCache* cache, Anchor::AnchorList* anchors, int32_t lastLayer, bool subRender,
                      double time);
        // Audio: mixes every audible object of scene at frame into target (sized and cleared to the
        // frame's samples first), queueing the object steps on the audio object worker.
        RenderSection(RenderAudioWorker& worker, Edit::Scene* scene, int32_t frame, Media::AudioBuffer* target);
        RenderSection(const RenderSection&) = delete;
        RenderSection& operator=(const RenderSection&) = delete;
    };

    RenderWorkerBase() = default;
    virtual ~RenderWorkerBase() = default;
    RenderWorkerBase(const RenderWorkerBase&) = delete;
    RenderWorkerBase& operator=(const RenderWorkerBase&) = delete;

    // The keys the calling thread's chain is rendering through this worker.
    Keys& renderingKeys() const;

    // While it lives the calling thread's chain starts from an empty set; the previous set comes back
    // afterwards.
    class ChainScope {
    public:
        explicit ChainScope(const RenderWorkerBase& worker);
        ~ChainScope();
        ChainScope(const ChainScope&) = delete;
        ChainScope& operator=(const ChainScope&) = delete;

    private:
        const RenderWorkerBase& worker_;
        Keys saved_;
    };

    // Holds key in the calling thread's set for the life of the scope; false (nothing held) when it
    // is there already: the scene is being rendered by this chain.
    class KeyScope {
    public:
        KeyScope(const RenderWorkerBase& worker, int32_t key);
        ~KeyScope();
        KeyScope(const KeyScope&) = delete;
        KeyScope& operator=(const KeyScope&) = delete;
        bool held() const { return held_; }

    private:
        const RenderWorkerBase& worker_;
        int32_t key_;
        bool held_;
    };

protected:
    // Queues a task on an object worker (key 0), in order; called on that worker itself (an effect
    // asking for a render from inside its task) it runs the task at once instead, so no task ever
    // waits for a place in its own queue. A task of a stopped worker is dropped.
    static void queueObjectTask(Worker::WorkerThread& worker, Worker::WorkerThread::Task task);
};

} // namespace Render
