#pragma once
// The state of one video section render (Render::RenderWorkerBase::RenderSection, video form) and the
// list of objects that wait for a camera pass. Local to the call that renders; the request worker's.

#include "render/rendering_object.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Media {
class RenderBuffer;
class ResourceBuffer;
} // namespace Media

namespace Render {

class RenderVideoWorker;

// Objects deferred until the camera pass: a copy of the context as it stood at their layer, the
// object and its depth (set by the pass).
class CameraList {
public:
    struct Entry {
        RenderingObject context;
        std::shared_ptr<Edit::Object> object;
        float depth = 0;
    };
    std::vector<Entry> entries;
};

class VideoSection {
public:
    VideoSection(RenderVideoWorker& worker, Edit::Scene* scene, int32_t frame, Media::RenderBuffer* target,
                 ResourceCache* cache, Anchor::AnchorList* anchors, int32_t lastLayer, bool subRender, double time);
    // Queues the target preparation, every layer's steps and the end task.
    void run();

private:
    struct GroupEntry {
        std::shared_ptr<Edit::Object> object;
        int32_t endLayer;
    };
    // The clipping group in force: the mask the clipping objects draw into and the frame as it stood
    // when the group began; endLayer 0 until the first other object fixes it.
    struct ClipState {
        std::shared_ptr<Media::RenderBuffer> mask;
        std::shared_ptr<Media::ResourceBuffer> saved;
        int32_t endLayer = 0;
        bool open() const { return mask != nullptr; }
    };

    void prepareTarget();
    void renderLayer(int32_t layer);
    void resetTime();
    void fixClipEnd(const Edit::Object& object);
    void flushCameraObjects();
    void renderingClippingObject(const std::shared_ptr<Edit::Object>& object);
    void finishClipping();
    // Whether an object after layer may take the picture the worker keeps from the object before
    // it ("直前オブジェクト", a script), as far as the section can tell.
    bool laterObjectMayTakePicture(int32_t layer);

    RenderVideoWorker& worker_;
    Edit::Scene* scene_;
    Media::RenderBuffer* target_;
    int32_t lastLayer_;
    bool subRender_;
    double time_;
    RenderingObject context_;
    std::vector<GroupEntry> groups_;
    CameraList cameras_;
    ClipState clip_;
    int32_t timeControlEnd_ = 0;
    // The last scan of laterObjectMayTakePicture: from layer `from` at `frame`, the first later
    // object that decides is on layer `decidedAt` (past the last layer when none), with `verdict`.
    struct TakenScan {
        int32_t from = 0;
        int32_t decidedAt = -1;
        int32_t frame = 0;
        bool verdict = false;
    } takenScan_;
};

} // namespace Render
