/*
 * Implements the motion blur in two halves. preInputVideo, on the request worker, works out the
 * persistence and the sub-frame step and puts a per-frame Offscreen in the context's pre-input
 * slot. It also queues the tasks that make or clear the accumulation and render each sub-frame.
 * filterVideo, on the object worker, either blends a sub-frame render into the accumulation
 * through execute or hands the accumulation on as the object's picture. Both halves find the
 * accumulation in the VRAM cache by this effect and the scene's width and height.
 */
#include "effects/filter/motion_blur_filter.h"

#include "core/log.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/effect_block.h"
#include "effects/filter/common_entries.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "render/render_video_section.h"
#include "render/rendering_object.h"
#include "render/vram_cache.h"

#include <algorithm>
#include <cmath>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// Entries of the common lists (effects/filter/common_entries.h).
using Filter::CopyShader;
using Filter::AccumulateBlend;

// Null when no VRAM cache is current or it holds nothing for this effect at this size; callers log
// and skip then.
std::shared_ptr<Media::ResourceBuffer> findAccumulation(const EffectBase& effect, uint32_t width, uint32_t height) {
    auto* cache = Cache::VramCache::current();
    return cache ? cache->getObjectResource(effect, width, height) : nullptr;
}

// Blends a placed frame into the accumulation, keeping f of the older contents.
void accumulate(Media::ResourceBuffer& accumulation, Platform::Gpu::ShaderResourceView* frame, float f) {
    auto& lists = Resource::ShaderLists::current();
    const float factor[4] = {f, f, f, f};
    lists.shaders.pixelShaders[CopyShader].draw(accumulation, frame, factor,
                                                lists.blendStates[AccumulateBlend].createResource());
}

} // namespace

// Checks the owner as well as the type, because the slot can still hold an Offscreen left by
// another instance, which must not be used here.
MotionBlurFilter::Offscreen* MotionBlurFilter::offscreenOf(const Render::RenderingObject& context) const {
    auto* offscreen = dynamic_cast<Offscreen*>(context.preInputBuffer.get());
    return offscreen && &offscreen->owner == this ? offscreen : nullptr;
}

MotionBlurFilter::MotionBlurFilter() : EffectBase(Name, KindFilter, MediaVideo) {
    category = L"ぼかし";
    filterObject = 1;
}

std::shared_ptr<EffectBase> MotionBlurFilter::create() { return makeEffect<MotionBlurFilter>(); }

// share(span) is 1 − 1/(span/π + 1): interval 1 × resolution 10 gives e = 10, 10/π ≈ 3.18, so f ≈
// 1 − 1/4.18 ≈ 0.76. If only 2 sub-frame spans have elapsed, share(2) ≈ 0.39 is taken instead, so
// the trail is shorter near the object's ends. The clamp turns negative shares into 0.
float MotionBlurFilter::persistenceOf(double e, double elapsed, double remaining) {
    constexpr double Pi = 3.141592653589793;
    auto share = [](double span) { return 1.0f - 1.0f / static_cast<float>(span / Pi + 1.0); };
    float f = share(e);
    if (e > elapsed)
        f = std::min(f, share(elapsed));
    if (e > remaining)
        f = std::min(f, share(remaining));
    return std::clamp(f, 0.0f, 1.0f);
}

void MotionBlurFilter::preInputVideo(Render::RenderingObject& context) {
    // The sub-frame renders call preInputVideo themselves, so returning for them keeps this step
    // from recursing.
    if (context.subFrameRender || !context.scene || !context.object)
        return;
    Render::RenderVideoWorker* worker = context.videoWorker;
    if (context.outputView.cameraObject && worker && worker->cameraFreeView)
        return; // drawn unblurred: no offscreen picture this frame
    const double spacing = interval.getValue(context);
    // Written as !(x > 0) so NaN also bails; with no Offscreen, filterVideo passes the image
    // through unchanged.
    if (!(spacing > 0))
        return;
    if (!worker)
        return;

    int32_t n = std::max(1, Filter::pixels(resolution.getValue(context)));
    const double e = spacing * n;
    const auto span = context.objectSpan();
    float f = persistenceOf(e, (context.time - span.start) * n, (span.end - context.time) * n);
    // From the last rendered time to now in n steps: last 10, now 11, n 10 gives step 0.1 and
    // sub-frames at 10.1 … 11.
    double step = (context.time - lastTime_) / n;
    lastTime_ = context.time;
    // lastSequence_ starts at INT_MAX, so the first frame also takes this branch: f 0 makes the
    // queued task clear the accumulation, and only the current time is drawn.
    if (lastSequence_ > context.renderSequence) {
        // A new sequence starts without a trail.
        f = 0;
        step = 0;
        n = 1;
    }
    lastSequence_ = context.renderSequence;

    const auto width = static_cast<uint32_t>(context.scene->width), height = static_cast<uint32_t>(context.scene->height);
    context.preInputBuffer = std::make_shared<Offscreen>(*this, width, height, f);
    // Queued before any sub-frame task, so the accumulation exists, or is cleared, before the
    // first blend reaches it.
    worker->queueObjectTask([this, width, height, f] {
        auto* cache = Cache::VramCache::current();
        if (!cache)
            return;
        auto accumulation = cache->getObjectResource(*this, width, height);
        if (!accumulation) {
            cache->setObjectResource(*this, width, height);
        } else if (f <= 0) {
            const float transparent[4] = {0, 0, 0, 0};
            accumulation->clear(transparent);
        }
    });

    const bool filterObject = Filter::isFilterObject(context);
    const bool camera = context.outputView.cameraObject != nullptr;
    for (int32_t i = n - 1; i >= 0; --i) {
        // Kept inside the object's span so no sub-frame asks for a time outside the object.
        const double t = std::clamp(context.time - i * step, static_cast<double>(span.start), static_cast<double>(span.end));
        if (filterObject) {
            // Anchors go only to the last sub-frame, at the current time, and only with a camera
            // and no afterimage.
            Anchor::AnchorList* anchors = i == 0 && camera && !afterimage.value ? context.anchors : nullptr;
            // context.layer − 1: the layers below this one, each blended with this frame's f.
            worker->renderingSceneLayers(context.scene, t, context.layer - 1, anchors,
                                         [this, width, height, f](Media::RenderBuffer* frame) {
                                             auto accumulation = findAccumulation(*this, width, height);
                                             if (!accumulation) {
                                                 System::Log::warn("Effect::MotionBlurFilter::preInputVideo",
                                                                   "no motion frame buffer");
                                                 return;
                                             }
                                             accumulate(*accumulation, frame->createShaderResourceView(), f);
                                         });
            continue;
        }
        if (context.subFrameRender) {
            System::Log::warn("Render::RenderVideoWorker::renderingTargetObject",
                              "recursive rendering object. layer=%d frame=%d", context.layer, context.frame);
            continue;
        }
        // The object alone at time t, drawing into the offscreen picture through execute.
        Render::RenderingObject sub = context;
        // With this flag filterVideo routes the sub-frame to execute, and preInputVideo returns at
        // once.
        sub.subFrameRender = true;
        sub.frame = static_cast<int32_t>(t);
        sub.time = t;
        // Sub-frames collect no anchors; only the frame's own render does.
        sub.anchors = nullptr;
        sub.lastObjectImage = nullptr;
        sub.setObject(context.object);
        // execute restores the object from this chain's front before drawing.
        sub.chain = std::make_shared<Render::RenderingObject::Chain>(Render::RenderingObject::Chain{context.object});
        sub.preInputVideo();
        // The copy goes into the task, so later changes to the context do not reach it.
        worker->queueObjectTask([sub]() mutable { sub.runObjectPipeline(); });
    }
    if (filterObject && camera && !afterimage.value && context.cameraObjects)
        context.cameraObjects->entries.clear();
}

Image MotionBlurFilter::execute(Render::RenderingObject& context, const Image& image,
                                Media::ResourceBuffer& accumulation) {
    Offscreen* offscreen = offscreenOf(context);
    if (!offscreen) {
        System::Log::warn("Effect::MotionBlurFilter::execute", "no motion offscreen buffer");
        return nullptr;
    }
    const float transparent[4] = {0, 0, 0, 0};
    // Cleared each time because every sub-frame of the frame reuses this one picture.
    offscreen->clear(transparent);
    if (context.chain && !context.chain->empty())
        context.setObject(context.chain->front());
    drawImage(context, *offscreen, *image);
    accumulate(accumulation, offscreen->getShaderResourceView(), offscreen->persistence);
    // Null: the sub-frame leaves its trace in the accumulation only.
    return nullptr;
}

Image MotionBlurFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image || !context.scene || !offscreenOf(context) || !(interval.getValue(context) > 0))
        return image;
    const auto width = static_cast<uint32_t>(context.scene->width), height = static_cast<uint32_t>(context.scene->height);
    auto accumulation = findAccumulation(*this, width, height);
    if (!accumulation) {
        System::Log::warn("Effect::MotionBlurFilter::filterVideo", "no motion frame buffer");
        return image;
    }
    // Sub-frame renders go to execute.
    if (context.subFrameRender)
        return execute(context, image, *accumulation);
    // For a filter object the accumulation already holds the blended layers below.
    if (Filter::isFilterObject(context))
        return Filter::copyImage(accumulation);
    if (!context.anchorsCollected)
        context.collectImageAnchors(static_cast<int>(image->width), static_cast<int>(image->height));
    if (afterimage.value)
        drawImage(context, *accumulation, *image);
    // The picture is placed already: the output draws it unmoved.
    context.anchorsCollected = true;
    context.intermediateDraw = true;
    context.ox() = context.oy() = context.oz() = 0;
    context.rx() = context.ry() = context.rz() = 0;
    context.sx() = context.sy() = context.sz() = 1;
    context.cx() = context.cy() = context.cz() = 0;
    return Filter::copyImage(accumulation);
}

} // namespace Effect
