#pragma once
// "モーションブラー": blurs an object along its own movement. Before the object renders, its
// pre-input step has the render engine draw the object (or, for a filter object, the layers below
// it) at sub-frame times between the last rendered time and now; each sub-frame, already placed in
// frame coordinates, is blended into a frame-sized accumulation picture kept in the VRAM cache under
// this effect, keeping a share f of the older contents, so the trail fades exponentially. The
// filter then hands on that picture (placed) instead of the object's own.
//
// Threads: preInputVideo runs on the request worker ("RenderVideoWorker") under the shared edit
// lock and alone touches the last time and sequence; everything it queues runs later on the object
// worker ("RenderObjectWorkerVideo") in queue order, before the object's own pipeline. The values
// of one frame (persistence, skip) travel with that frame's offscreen picture in the context's
// pre-input slot, so the next frame's pre-input step cannot change them under a queued task.

#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effects/filter/filter_effect.h"
#include "effects/object/output_shader_effect.h"
#include "render/render_video_worker.h"

#include <climits>

namespace Effect {

class MotionBlurFilter : public EffectBase, public OutputShaderEffect {
public:
    static constexpr const wchar_t* Name = BuiltinName::MotionBlurFilter;

    // The frame-sized picture every sub-frame render of one frame draws the object into, with the
    // values that frame's tasks use.
    class Offscreen : public Render::RenderVideoWorker::RenderingResourceBuffer {
    public:
        Offscreen(const MotionBlurFilter& owner, uint32_t width, uint32_t height, float persistence)
            : RenderingResourceBuffer(width, height), owner(owner), persistence(persistence) {}
        const MotionBlurFilter& owner; // the slot outlives the object's step: others ignore it
        const float persistence;       // weight of the older accumulation contents, 0 .. 1
    };

    MotionBlurFilter();
    void preInputVideo(Render::RenderingObject& context) override;
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;
    // What a sub-frame render does on reaching this filter: the image, drawn with the object's
    // transform into the offscreen picture, is blended into the accumulation. Returns no image.
    Image execute(Render::RenderingObject& context, const Image& image, Media::ResourceBuffer& accumulation);

    // The persistence f for "間隔" x "分解能" = e sub-frame spans, never longer than the object has
    // run (elapsed) or has left (remaining), in sub-frame spans.
    static float persistenceOf(double e, double elapsed, double remaining);

    EffectItemNumber interval{items, L"間隔", 1, 0, 100, 0.01};
    EffectItemNumber resolution{items, L"分解能", 10, 1, 100, 1};
    EffectItemCheck afterimage{items, L"残像", false};

private:
    // This instance's offscreen picture in the context's pre-input slot, or null.
    Offscreen* offscreenOf(const Render::RenderingObject& context) const;
    // Request worker only.
    double lastTime_ = 0;
    int32_t lastSequence_ = INT_MAX;
};

} // namespace Effect
