// The video section render: one scene at one frame, layer by layer, with the state the layers pass
// down (group controls, camera control, time control, clipping, layer offsets), and the object and
// control steps of the video worker.

#include "render/render_video_section.h"

#include "core/log.h"
#include "edit/effect_manager.h"
#include "edit/layer.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "media/direct3d_service.h"
#include "media/shader_resource.h"
#include "render/control_state.h"
#include "render/render_video_worker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Render {

namespace Name = Effect::BuiltinName;

namespace {

constexpr int32_t SubRenderKeyOffset = 1000000000;

// The layers a control acts on below itself; 0 stands for all of them.
int32_t layerCount(const Edit::Object& object) {
    const int count = Edit::EffectManager::getLayerRangeCount(object);
    return count == 0 ? Edit::LayerObjectList::AllLayers : count;
}

// The last layer a control's range covers.
int32_t layerRangeEnd(const Edit::Object& object) { return object.layer + layerCount(object); }

} // namespace

VideoSection::VideoSection(RenderVideoWorker& worker, Edit::Scene* scene, int32_t frame, Media::RenderBuffer* target,
                           ResourceCache* cache, Anchor::AnchorList* anchors, int32_t lastLayer, bool subRender,
                           double time)
    : worker_(worker), scene_(scene), target_(target), lastLayer_(lastLayer), subRender_(subRender), time_(time) {
    context_.scene = scene;
    context_.layer = 0;
    context_.frame = context_.sectionFrame = context_.renderSequence = frame;
    context_.time = frame;
    context_.outputView.target = target;
    context_.outputView.targetWidth = scene->width;
    context_.outputView.targetHeight = scene->height;
    context_.anchors = anchors;
    context_.resourceCache = cache;
    context_.cameraObjects = &cameras_;
    context_.videoWorker = &worker;
    context_.lastObjectImage = &worker.lastObjectImage;
}

void VideoSection::run() {
    prepareTarget();
    const int32_t key = scene_->id + (subRender_ ? SubRenderKeyOffset : 0);
    RenderWorkerBase::KeyScope keyScope(worker_, key);
    if (!keyScope.held()) {
        System::Log::warn("Render::RenderWorkerBase::RenderSection::RenderSection", "recursive scene. index=%d num=%d", key,
                          static_cast<int>(worker_.renderingKeys().size()));
        return;
    }
    const int32_t last = std::min(scene_->lastUsedLayer, lastLayer_);
    for (int32_t layer = 0; layer <= last && !worker_.frameAbandoned(); ++layer)
        renderLayer(layer);
    // A frame given up draws nothing more: the end task still tidies up.
    if (!worker_.frameAbandoned())
        flushCameraObjects();
    finishClipping();
    worker_.queueObjectTask([&worker = worker_] {
        worker.trace("end");
        worker.lastObjectImage.reset();
        Media::Direct3DService::Get().context()->flush();
    });
}

void VideoSection::prepareTarget() {
    const auto& bg = scene_->background;
    const std::array<float, 4> colour = {bg[0] * bg[3], bg[1] * bg[3], bg[2] * bg[3], bg[3]};
    worker_.queueObjectTask([&worker = worker_, target = target_, width = scene_->width, height = scene_->height,
                             colour] {
        worker.trace("prepare");
        // Cleared below: no need for the pool to clear it first.
        target->createTexture2D(width, height, Platform::Gpu::TextureContents::Undefined);
        // A target kept between frames starts each frame as a new one would: no lights, no
        // per-pixel buffers of the last frame.
        target->lights.clear();
        target->shadowMaps.clear();
        target->depthBuffer.reset();
        target->transparentBuffer.reset();
        target->transparentDepthBuffer.reset();
        target->normalBuffer.reset();
        target->normalTransparentBuffer.reset();
        target->stopKeeping(); // a clipping group of a frame that ended early keeps nothing further
        // A transparent clear is made on the frame's first use: left unmade where the first
        // picture's copy replaces every pixel.
        target->clearWhenUsed(colour.data());
    });
}

void VideoSection::resetTime() {
    context_.frame = context_.sectionFrame;
    context_.time = context_.sectionFrame;
}

void VideoSection::renderLayer(int32_t layer) {
    // Time control end.
    if (timeControlEnd_ != 0 && timeControlEnd_ < layer && context_.timeControl) {
        context_.timeControl.reset();
        timeControlEnd_ = 0;
        resetTime();
    }
    if (subRender_)
        resetTime();

    const std::shared_ptr<Edit::Object> object = scene_->findLayerObject(layer, context_.frame, Effect::MediaVideo);
    if (!object)
        return;

    if (subRender_) {
        const double t = std::min(static_cast<double>(object->end), time_);
        context_.time = t;
        context_.frame = static_cast<int32_t>(t);
        context_.timeOverrun = static_cast<int32_t>(std::llround(time_ - t));
    }
    context_.layer = layer;
    context_.outputView.layerMatrix.reset();

    while (!groups_.empty() && groups_.back().endLayer < layer)
        groups_.pop_back();
    context_.outputView.groupObject = groups_.empty() ? nullptr : groups_.back().object;

    if (context_.outputView.cameraObject && layerRangeEnd(*context_.outputView.cameraObject) < layer)
        flushCameraObjects();
    if (clip_.open() && clip_.endLayer != 0 && clip_.endLayer < layer)
        finishClipping();

    const Effect::EffectBase& top = *object->effects.front();
    if (top.kind == Effect::KindControl) {
        fixClipEnd(*object);
        if (isEffectNamed(top, Name::GroupControl)) {
            if (auto* state = GroupControlState::find(object.get())) {
                const auto& enclosing = context_.outputView.groupObject;
                state->parentGroupLayer.store(enclosing ? enclosing->layer : -1, std::memory_order_relaxed);
            }
            worker_.renderingControlObject(context_, object);
            context_.outputView.groupObject = object;
            groups_.push_back({object, layerRangeEnd(*object)});
        } else if (isEffectNamed(top, Name::CameraControl)) {
            flushCameraObjects();
            worker_.renderingControlObject(context_, object);
            context_.outputView.cameraObject = object;
        } else if (isEffectNamed(top, Name::TimeControl)) {
            if (subRender_)
                return;
            if (context_.timeControl) {
                context_.timeControl.reset();
                resetTime();
            }
            context_.setObject(object);
            object->effects.front()->preInputVideo(context_);
            context_.timeControl = object;
            timeControlEnd_ = object->layerRange ? layerRangeEnd(*object) : object->layer;
        } else {
            worker_.renderingControlObject(context_, object);
        }
        return;
    }
    if (top.kind != Effect::KindInput || object->effects.size() < 2)
        return;
    const uint8_t outputMedia = object->effects[1]->media;
    if (outputMedia != Effect::MediaVideo && outputMedia != Effect::MediaVideoAudio)
        return;
    // Objects in a camera's range are drawn in depth order at its end.
    context_.pictureMayBeTaken = context_.outputView.cameraObject || laterObjectMayTakePicture(layer);
    if (object->clipping) {
        renderingClippingObject(object);
        return;
    }
    fixClipEnd(*object);
    if (context_.outputView.cameraObject) {
        cameras_.entries.push_back({context_, object, 1e9f});
        return;
    }
    const Edit::Layer& record = *scene_->getLayer(layer).layer;
    if (record.x != 0 || record.y != 0)
        context_.outputView.layerMatrix = Media::LayerMatrix::create(record.x, record.y, scene_->width, scene_->height);
    worker_.renderingObject(context_, object);
}

bool VideoSection::laterObjectMayTakePicture(int32_t layer) {
    // Another time, other objects: a time control moves the frames of the layers after it.
    if (subRender_ || context_.timeControl || timeControlEnd_ != 0)
        return true;
    // The first later object that decides decides for every layer before it: the layers of a frame
    // come in order, so one scan serves all of them up to that object.
    TakenScan& scan = takenScan_;
    if (scan.frame == context_.frame && scan.from <= layer && layer < scan.decidedAt)
        return scan.verdict;
    const int32_t last = std::min(scene_->lastUsedLayer, lastLayer_);
    scan = {layer, last + 1, context_.frame, false};
    for (int32_t l = layer + 1; l <= last; ++l) {
        const auto& object = scene_->findLayerObject(l, context_.frame, Effect::MediaVideo);
        if (!object || object->effects.empty())
            continue;
        const Effect::EffectBase& top = *object->effects.front();
        // Every other control's task drops the kept picture.
        if (top.kind == Effect::KindControl) {
            scan.decidedAt = l;
            scan.verdict = isEffectNamed(top, Name::TimeControl);
            return scan.verdict;
        }
        if (top.kind != Effect::KindInput || object->effects.size() < 2)
            continue;
        // The inputs that never read it; one that makes no picture leaves it to the next object.
        if (!isEffectNamed(top, Name::MovieLoad) && !isEffectNamed(top, Name::ImageLoad) &&
            !isEffectNamed(top, Name::FigureLoad) && !isEffectNamed(top, Name::FrameLoad) &&
            !isEffectNamed(top, Name::WaveImageInput)) {
            scan.decidedAt = l;
            scan.verdict = true;
            return true;
        }
    }
    return false;
}

void VideoSection::fixClipEnd(const Edit::Object& object) {
    if (clip_.open() && clip_.endLayer == 0)
        clip_.endLayer = object.layerRange ? layerRangeEnd(object) : object.layer;
}

void VideoSection::flushCameraObjects() {
    if (!context_.outputView.cameraObject)
        return;
    std::vector<CameraList::Entry> placed, flat;
    for (auto& entry : cameras_.entries) {
        const Edit::Object& o = *entry.object;
        const bool simple = o.effects.size() >= 2 && isEffectNamed(*o.effects[1], Name::SimpleOutput);
        if (o.camera && !o.clipping && !simple) {
            entry.context.setObject(entry.object);
            const Effect::OutputView view = entry.context.getOutputView();
            const auto p = Effect::OutputView::getWorldMatrix(view).transform({0, 0, 0});
            float depth = p[2] > 0 ? p[2] / p[3] : p[2];
            if (view.alpha < 1.0f || view.blend != 0)
                depth -= 10000.0f;
            entry.depth = depth;
            placed.push_back(std::move(entry));
        } else {
            entry.context.outputView.cameraObject.reset();
            flat.push_back(std::move(entry));
        }
    }
    cameras_.entries.clear();
    std::sort(placed.begin(), placed.end(),
              [](const CameraList::Entry& a, const CameraList::Entry& b) { return a.depth > b.depth; });
    for (auto& entry : placed)
        worker_.renderingObject(entry.context, entry.object);
    // The camera's second control task: with the camera set, at the camera's own layer.
    RenderingObject cameraContext = context_;
    cameraContext.layer = context_.outputView.cameraObject->layer;
    worker_.renderingControlObject(cameraContext, context_.outputView.cameraObject);
    context_.outputView.cameraObject.reset();
    context_.noCameraPassYet = false;
    for (auto& entry : flat)
        worker_.renderingObject(entry.context, entry.object);
}

void VideoSection::renderingClippingObject(const std::shared_ptr<Edit::Object>& object) {
    if (!clip_.open()) {
        Media::Direct3DService& d3d = Media::Direct3DService::Get();
        clip_.saved = std::make_shared<Media::ResourceBuffer>(0u, 0u);
        clip_.mask = std::make_shared<Media::RenderBuffer>(d3d.maskFormat, 1, 0);
        clip_.endLayer = 0;
        worker_.queueObjectTask([&worker = worker_, target = target_, saved = clip_.saved, mask = clip_.mask] {
            worker.trace("clip begin");
            const auto width = static_cast<uint32_t>(target->width);
            const auto height = static_cast<uint32_t>(target->height);
            // The frame so far, kept to show where the clipping objects do not cover.
            const uint32_t side = Media::ResourceBuffer::MaxSide;
            if (saved->width != std::min(width, side) || saved->height != std::min(height, side) || !saved->texture) {
                saved->width = std::min(width, side);
                saved->height = std::min(height, side);
                saved->releaseResource();
                saved->createTexture2D(nullptr, Platform::Gpu::TextureContents::Undefined);
            }
            // From here on, what the group draws: into the frame for the end pass, into the mask
            // for the preview's tint. The end pass reads the saved frame and the mask only there.
            target->resetDrawnArea();
            if (target->sampleCount > 1) {
                // Samples resolve only whole.
                target->direct3D->context()->resolveSubresource(*saved->texture, *target->texture);
            } else {
                // Each area is copied just before the group first draws over it.
                target->keepOldPixels(saved);
            }
            // Whole: a clipping object may read the mask before it draws into it (a blend mode copies
            // the area under the object first, frame-reading inputs and filter objects read it all).
            mask->createTexture2D(target->width, target->height, Platform::Gpu::TextureContents::Undefined);
            const float clear[4] = {0, 0, 0, 0};
            mask->clear(clear);
            mask->resetDrawnArea();
        });
    }
    RenderingObject copy = context_;
    copy.outputView.target = clip_.mask.get();
    worker_.renderingObject(copy, object);
    context_.firstClipping = false;
}

void VideoSection::finishClipping() {
    if (!clip_.open())
        return;
    const bool tint = context_.anchors && worker_.visibleClippingObject;
    worker_.queueObjectTask([&worker = worker_, target = target_, saved = clip_.saved, mask = clip_.mask, tint,
                             colour = worker_.clippingObjectMaskColor()] {
        Resource::ShaderLists& lists = Resource::ShaderLists::current();
        // Inside the mask the frame as drawn since the group began, outside it the saved frame:
        // target = saved x (1 - mask) + target x mask. Where the group drew nothing into the frame
        // it still equals the saved copy, so the pass covers only what was drawn.
        const Platform::Gpu::Rect area = target->drawnArea();
        worker.trace("clip end %d,%d-%d,%d", area.left, area.top, area.right, area.bottom);
        target->stopKeeping();
        if (worker.frameAbandoned())
            return;
        lists.shaders.pixelShaders[7].drawArea(*target, area, saved->getShaderResourceView(),
                                               mask->createShaderResourceView(), nullptr,
                                               lists.blendStates[5].createResource());
        if (tint) {
            // The tint adds nothing where the mask is zero: only what the clipping objects drew.
            const Platform::Gpu::Rect masked = mask->drawnArea();
            worker.trace("clip tint %d,%d-%d,%d", masked.left, masked.top, masked.right, masked.bottom);
            std::memcpy(lists.shaders.smallConstantData.bytes, colour.data(), sizeof(float) * 4);
            lists.shaders.updateSmallConstant();
            lists.shaders.pixelShaders[8].drawArea(*target, masked, mask->createShaderResourceView(), nullptr,
                                                   lists.shaders.smallConstant.buffer.get(),
                                                   lists.blendStates[0].createResource());
        }
    });
    clip_ = {};
}

// ---- the worker's object steps ----

void RenderVideoWorker::renderingObject(RenderingObject& context, const std::shared_ptr<Edit::Object>& object) {
    context.setObject(object);
    context.collectFilterObjects(Effect::MediaVideo);
    context.collectGroupControlObjects();
    context.preInputVideo();
    queueObjectTask([this, copy = context]() mutable {
        trace("object %d:%d", copy.scene->id, copy.layer);
        copy.runObjectPipeline();
    });
    context.chain.reset();
}

void RenderVideoWorker::renderingControlObject(RenderingObject& context, const std::shared_ptr<Edit::Object>& object) {
    context.setObject(object);
    object->effects.front()->preInputVideo(context);
    queueObjectTask([this, copy = context]() mutable {
        trace("control %d:%d", copy.scene->id, copy.layer);
        lastObjectImage.reset();
        if (frameAbandoned())
            return;
        Effect::EffectBase& top = *copy.object->effects.front();
        top.controlVideo(copy);
        if (copy.anchors) {
            copy.fixedSize = true;
            top.collectAnchors(copy, 0, 0);
        }
    });
    context.chain.reset();
}

// ---- the section object ----

RenderWorkerBase::RenderSection::RenderSection(RenderVideoWorker& worker, Edit::Scene* scene, int32_t frame,
                                               Media::RenderBuffer* target, ResourceCache* cache,
                                               Anchor::AnchorList* anchors, int32_t lastLayer, bool subRender,
                                               double time) {
    VideoSection(worker, scene, frame, target, cache, anchors, lastLayer, subRender, time).run();
}

} // namespace Render
