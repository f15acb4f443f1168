#pragma once
// Turns a scene at a frame into a picture. Two workers: the request worker "RenderVideoWorker" walks
// the scene's layers under the shared edit lock and prepares every object; the object worker
// "RenderObjectWorkerVideo" (queue bound 8) runs every GPU step of the objects, the section's
// preparation and end tasks and the clients' frame callbacks, strictly in queue order, on its own GL
// context: all drawing of the render engine happens on that one thread.
//
// Clients: the preview (request type 1; a new one drops the queued ones), the player (type 2;
// skipped once playback passed the frame) and file output and the clipboard copies (type 3, never
// dropped). Besides whole frames the worker renders scenes ahead for other parts (pre-input
// renders): a scene frame for the image cache, for a scene change, scene layers for motion blur.
// Those run on the thread that asks (the request worker, inside an object's pre-input step); the
// tasks they queue stand before the asking object's own task, so their pictures are complete when
// it draws.
//
// Threads and locks: requestRenderingFrame from any thread, never blocking. The edit lock is held
// shared by the request worker for a whole frame render, callback included; nothing here takes a
// read section anywhere else or waits for the UI thread. Frame callbacks run on the object worker
// and must not wait for the UI thread either (post to it instead).
//
// Giving a frame up: a whole-frame render asks frameAbandoned() between its steps (layers, effects,
// tasks) and, once it says so, skips the rest and ends its read section early. It says so when an
// edit waits for the edit lock (the frame is then rendered again once the edit is done, in the same
// request: a client never receives a given-up frame, export included), when the request's kind was
// cancelled (cancelFrames) or when the worker stops (both not rendered again). A given-up frame calls
// no callback and hands nothing to a cache; the pre-input renders it asked for go with it. So an edit
// and the shutdown wait for one step, except for a plug-in call, which cannot be interrupted.
// Multisampled frames are resolved before a callback or a consumer reads them.
//
// Lifetime: the first member of the render service; stop() (the start-up's shutdown step) ends both
// workers, and the destructor saves section "Render.video".

#include "core/config.h"
#include "core/worker_thread.h"
#include "effect/anchor_list.h"
#include "effect/effect_base.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "core/render_task_type.h"
#include "render/render_worker_base.h"
#include "render/resource_cache.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace Edit {
class EditService;
class Object;
class Scene;
} // namespace Edit
namespace Media {
class ImageBuffer;
}
namespace System {
class IniFile;
}

namespace Render {

class RenderingObject;

class RenderVideoWorker : public RenderWorkerBase {
public:
    using FrameCallback = std::function<void(int frame, Media::RenderBuffer& buffer, Anchor::AnchorList& anchors)>;
    using Image = Effect::EffectBase::Image;

    // What the worker reads once at construction.
    struct Config {
        int32_t temporaryImageCacheSize = 0;      // pixels, the budget of each render's buffer cache
        std::array<float, 4> clippingObjectMask{}; // straight RGBA, as in style.conf
        System::IniFile* settingsIni = nullptr;     // binds "Render.video"; null: defaults, not saved

        // "TemporaryImageCacheSize" of system.conf [Config] and "ClippingObjectMask" of style.conf
        // [Color] through the settings service; a missing or unreadable value throws the
        // configuration error ("ini file parameter invalid format(int) or undefined." / "(RGB)").
        static Config load();
    };

    // A scene frame rendered ahead (scene change): a render target in the pixel format with the
    // device's sample count. picture() is what consumers sample: the target itself, or its resolved
    // single-sample copy, complete for every task queued on the object worker after the render.
    class RenderingBuffer : public PreInputBuffer, public Media::RenderBuffer {
    public:
        RenderingBuffer(int32_t format, int32_t sampleCount, int32_t sampleQuality);
        ~RenderingBuffer() override;
        Media::RenderBuffer& picture();
        // Object worker: makes the resolved copy of a multisampled target.
        void resolve();

    private:
        std::unique_ptr<Media::RenderBuffer> resolved_;
    };

    // A picture rendered ahead for motion blur.
    class RenderingResourceBuffer : public PreInputBuffer, public Media::ResourceBuffer {
    public:
        using Media::ResourceBuffer::ResourceBuffer;
    };

    explicit RenderVideoWorker(Edit::EditService* edit, Config config = Config::load());
    ~RenderVideoWorker() override;

    // Queues a render of the current scene at frame; returns at once. The callback runs later on the
    // object worker after every object of the frame; buffer and anchors are valid during the call
    // only. A removed, skipped or cancelled request never calls back; nor does a render that failed.
    // A preview frame given up for an edit is rendered again only while no newer preview was asked.
    void requestRenderingFrame(RenderTaskType type, int frame, FrameCallback callback);
    // Drops the queued requests of the type and gives up the one under way. Any thread.
    void cancelFrames(RenderTaskType type);
    // Between the steps of a render, on this worker's threads: whether the whole frame under way is
    // given up. Once true it stays so until that frame's render ends; false outside one.
    bool frameAbandoned();

    // Pre-input renders, on the calling thread (which holds read access to the edit model):
    // the scene's frame is read back on the object worker and handed to callback there.
    void renderingSceneForCache(Edit::Scene* scene, int frame,
                                std::function<void(std::shared_ptr<Media::ImageBuffer>)> callback);
    // Layers 0 .. lastLayer into a new buffer, returned at once.
    std::shared_ptr<RenderingBuffer> renderingSceneFrame(Edit::Scene* scene, int frame, double time, int lastLayer);
    // Layers 0 .. lastLayer at a fractional time; callback(buffer) runs on the object worker.
    void renderingSceneLayers(Edit::Scene* scene, double time, int lastLayer, Anchor::AnchorList* anchors,
                              std::function<void(Media::RenderBuffer*)> callback);

    // Prepare one object on the request worker and queue its task (section render).
    void renderingObject(RenderingObject& context, const std::shared_ptr<Edit::Object>& object);
    void renderingControlObject(RenderingObject& context, const std::shared_ptr<Edit::Object>& object);

    // Queues a task on the object worker (key 0); run at once when called on the object worker.
    void queueObjectTask(Worker::WorkerThread::Task task);

    // Frees the object worker's idle GPU textures and buffers after the tasks queued before (when a
    // run of many frames ended: playback stopped). Any thread; returns at once.
    void releaseIdleResources();

    // Ends both workers (queued tasks are dropped, the frame under way is given up). Not from either
    // worker.
    void stop();
    // The same, given up when giveUp says so before the workers' running tasks have ended (see
    // Worker::WorkerThread::stop): false then, the workers left running.
    bool stop(const Worker::WorkerThread::GiveUp& giveUp);

    Worker::WorkerThread& requestWorker() { return *requestWorker_; }
    Worker::WorkerThread& objectWorker() { return *objectWorker_; }
    int32_t temporaryImageCacheSize() const { return temporaryImageCacheSize_; }
    // (r·a, g·a, b·a, a) of "ClippingObjectMask".
    const std::array<float, 4>& clippingObjectMaskColor() const { return clippingObjectMaskColor_; }

    // The frame playback has reached: 0 when it starts (UI thread), then each frame the player's
    // callback publishes (object worker); type-2 requests below it are skipped.
    std::atomic<int32_t> playPosition{0};
    // The picture the object worker output last (object worker only).
    Image lastObjectImage;
    // Handles collected during a type-1 render (object worker during the render).
    Anchor::AnchorList anchorList;

    // Diagnostics: called on the object worker with the name of each section task as it starts
    // ("prepare", "object <scene>:<layer>", "control <scene>:<layer>", "clip begin", "clip end",
    // "end", "callback", "read back", "hold", "layers"). Set while no render runs.
    std::function<void(const std::string& task)> taskTrace;
    void trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Section "Render.video"; the edit commands write them inside update sections.
    System::Config::ParameterList renderSettings{"Render.video"};
    int gridXY = 0;
    int cameraGrid = 1;
    int visibleClippingObject = 1;
    int cameraFreeView = 0;

private:
    // One render of the frame; false when it was given up.
    bool renderingFrame(RenderTaskType type, int frame, const FrameCallback& callback, uint32_t asked);
    // Marks the frame under way as one that may be given up, for the scope's life.
    class FrameScope;

    Edit::EditService* edit_;
    std::unique_ptr<Worker::WorkerThread> requestWorker_;
    int32_t temporaryImageCacheSize_ = 0;
    std::array<float, 4> clippingObjectMaskColor_{};
    System::Config::Int gridXYParameter_{renderSettings, "GridXY", gridXY, 0};
    System::Config::Int cameraGridParameter_{renderSettings, "CameraGrid", cameraGrid, 1};
    System::Config::Int visibleClippingObjectParameter_{renderSettings, "VisibleClippingObject", visibleClippingObject, 1};
    System::Config::Int cameraFreeViewParameter_{renderSettings, "CameraFreeView", cameraFreeView, 0};
    std::unique_ptr<System::Config::Binding> binding_;
    std::unique_ptr<Worker::WorkerThread> objectWorker_;
    // The frame target of whole-frame renders and its resolved copy, kept between frames (request
    // worker creates, object worker draws; one frame render at a time).
    std::unique_ptr<Media::RenderBuffer> frameBuffer_;
    std::unique_ptr<Media::RenderBuffer> resolvedFrame_;

    std::atomic<bool> stopping_{false};
    // Raised by cancelFrames, per request type; a request remembers the count it was queued under.
    std::array<std::atomic<uint32_t>, 4> cancelled_{};
    std::atomic<uint32_t> previewRequests_{0};
    // The whole frame under way (type 0: none), the cancel count it was queued under, and whether
    // it has been given up. Set by the request worker around the render, read by both workers.
    std::atomic<int> frameType_{0};
    std::atomic<uint32_t> frameAsked_{0};
    std::atomic<bool> abandoned_{false};
};

} // namespace Render
