#pragma once
// Turns a scene at a frame into the block of stereo samples that belongs to that frame, mixed from
// every audible object. The request worker "RenderAudioWorker" walks the layers under the shared edit
// lock; the object worker "RenderObjectWorkerAudio" (queue bound 10) sizes and clears the targets and
// runs each object's input, filters and output, in queue order.
//
// Clients: the preview (type 1, a new one drops the queued ones), playback (type 2), file output
// (type 3); the audio cache asks for one-second blocks of scenes used as sound (createSceneAudioBlock)
// and effects for the sound of a scene at a frame (requestPreInputAudio). Both of the latter render on
// the calling thread, which holds read access to the edit model already: a render thread never
// queues behind a request that still has to take the edit lock.
//
// Threads: requestRenderingAudio from any thread, never blocking; callbacks on the request worker
// after its read section closed. Lifetime: a member of the render service after the video worker.

#include "core/sync.h"
#include "core/worker_thread.h"
#include "media/audio_buffer.h"
#include "core/render_task_type.h"
#include "render/render_worker_base.h"
#include "render/resource_cache.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace Edit {
class EditService;
class Object;
class Scene;
} // namespace Edit

namespace Render {

class RenderingObject;

class RenderAudioWorker : public RenderWorkerBase {
public:
    using AudioCallback = std::function<void(int frame, Media::AudioBuffer& buffer)>;
    using BlockCallback = std::function<void(std::shared_ptr<Media::AudioBlockBuffer> block)>;

    // The sound of one scene frame rendered on request: readable once its event is set. A render
    // that failed leaves it silent; the event is set in any case.
    class RenderingBuffer : public PreInputBuffer, public Media::AudioBuffer, public Sync::Event {
    public:
        RenderingBuffer() = default;
        // The requester stopped waiting: the steps of the request not begun yet are skipped, so the
        // object worker no longer reads the scene the requester had read access to.
        void abandon() { abandoned_.store(true, std::memory_order_release); }
        bool abandoned() const { return abandoned_.load(std::memory_order_acquire); }
        // Once the event is set: whether the object worker finished the render (false: the work was
        // dropped by a stopping worker and the buffer holds nothing).
        bool completed() const { return completed_.load(std::memory_order_acquire); }

    private:
        friend class RenderAudioWorker;
        std::atomic<bool> abandoned_{false};
        std::atomic<bool> completed_{false};
    };

    explicit RenderAudioWorker(Edit::EditService* edit);
    ~RenderAudioWorker() override;

    void requestRenderingAudio(RenderTaskType type, int frame, AudioCallback callback);
    // Renders the scene's frame on the calling thread into a new buffer and returns it at once; its
    // event is set when the object worker has mixed it, or has dropped the work (a stopped worker),
    // and then finished is called on the thread that set it. The object steps are queued without
    // waiting for room: the caller may hold a lock that a queued step of another render needs. The
    // caller holds read access until it has waited for the event or abandoned the buffer.
    std::shared_ptr<RenderingBuffer> requestPreInputAudio(Edit::Scene* scene, int frame,
                                                          std::function<void()> finished = {});
    // One second of the scene's sound (block k: samples k x rate ..) rendered on the calling thread
    // (which holds read access); the block reaches callback on the object worker. A callback that is
    // dropped undelivered (a failed render, a stopped worker) is destroyed without a call.
    void createSceneAudioBlock(Edit::Scene* scene, int block, BlockCallback callback);

    void renderingObject(RenderingObject& context, const std::shared_ptr<Edit::Object>& object);
    void renderingControlObject(RenderingObject& context, const std::shared_ptr<Edit::Object>& object);
    void queueObjectTask(Worker::WorkerThread::Task task);

    // Ends both workers (queued tasks are dropped). Not from either worker.
    void stop();
    // The same, given up when giveUp says so (see Worker::WorkerThread::stop): false then.
    bool stop(const Worker::WorkerThread::GiveUp& giveUp);
    Worker::WorkerThread& requestWorker() { return *requestWorker_; }
    Worker::WorkerThread& objectWorker() { return *objectWorker_; }

private:
    void renderingAudio(int frame, const AudioCallback& callback);

    Edit::EditService* edit_;
    std::unique_ptr<Worker::WorkerThread> requestWorker_;
    std::unique_ptr<Worker::WorkerThread> objectWorker_;
};

} // namespace Render
