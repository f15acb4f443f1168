/*
 * Three inputs that read what the render has produced so far: a copy of the output frame, the last
 * object's finished picture, or a copy of the mixed audio. Each returns an empty result when its
 * source is absent.
 */
#include "effects/object/buffer_inputs.h"

#include "effect/effect_block.h"
#include "media/audio_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "render/rendering_object.h"

namespace Effect {

// ---- フレームバッファ ----

FrameLoad::FrameLoad() : EffectBase(Name, KindInput, MediaVideo) {}

EffectBase::Image FrameLoad::inputVideo(Render::RenderingObject& context) {
    Media::RenderBuffer* frame = context.outputView.target;
    if (!frame || !frame->texture)
        return {};
    std::unique_ptr<Media::ResourceBuffer> copy;
    frame->createResourceBuffer(copy, keepAlpha.value != 0);
    // The copy is made first, so clearing the frame afterwards does not empty the picture being
    // returned.
    if (clearFrame.value) {
        const float transparent[4] = {0, 0, 0, 0};
        frame->clear(transparent);
    }
    return Image(std::move(copy));
}

std::shared_ptr<EffectBase> FrameLoad::create() { return makeEffect<FrameLoad>(); }

// ---- 直前オブジェクト ----

BeforeObjectLoad::BeforeObjectLoad() : EffectBase(Name, KindInput, MediaVideo) {}

EffectBase::Image BeforeObjectLoad::inputVideo(Render::RenderingObject& context) {
    // Only a frame render keeps the last picture (every frame render has a resource cache).
    if (!context.resourceCache || !context.lastObjectImage)
        return {};
    // The picture is moved out of the context's holder, not copied.
    return std::move(*context.lastObjectImage);
}

std::shared_ptr<EffectBase> BeforeObjectLoad::create() { return makeEffect<BeforeObjectLoad>(); }

// ---- オーディオバッファ ----

AudioBufferLoad::AudioBufferLoad() : EffectBase(Name, KindInput, MediaAudio) {}

EffectBase::Audio AudioBufferLoad::inputAudio(Render::RenderingObject& context) {
    Media::AudioBuffer* mixed = context.audioTarget;
    if (!mixed)
        return {};
    // The audio is cloned before the optional clear, so the returned copy keeps the mix.
    Audio copy = mixed->clone();
    if (clearBuffer.value)
        mixed->clear();
    return copy;
}

std::shared_ptr<EffectBase> AudioBufferLoad::create() { return makeEffect<AudioBufferLoad>(); }

} // namespace Effect
