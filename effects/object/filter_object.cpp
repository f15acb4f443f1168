/*
 * Implements the filter object's passes. The pre-input steps collect the filter objects of each
 * medium before the context's own pre-input. controlVideo copies the target frame, runs the
 * chain's filters over the copy and writes a same-size result back through replaceFrame.
 * controlAudio does the same for the audio block by clearing and re-mixing it. A missing or
 * mis-sized result is logged.
 */
#include "effects/object/filter_object.h"

#include "core/log.h"
#include "edit/scene.h"
#include "effect/effect_block.h"
#include "effect/effect_define.h"
#include "effect/output_view.h"
#include "media/audio_buffer.h"
#include "media/direct3d_service.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "render/rendering_object.h"

namespace Effect {

namespace {

// The common pass that copies each texel unchanged.
constexpr int CopyPass = 2;

// Puts a picture of the frame's size back into the frame: a whole-texture copy where the formats
// allow it, else (a multisampled frame) one unblended copy pass, which writes every sample.
void replaceFrame(Media::RenderBuffer& frame, Media::ResourceBuffer& picture) {
    // The whole-resource copy is taken only for a single-sampled frame with both textures present;
    // every other case goes through the copy pass.
    if (frame.sampleCount <= 1 && frame.texture && picture.texture) {
        frame.markDrawn();
        frame.direct3D->context()->copyResource(*frame.texture, *picture.texture);
        return;
    }
    // A draw through the common copy pass writes every sample of a multisampled frame.
    frame.direct3D->commonPixelShader(CopyPass).draw(frame, picture);
}

} // namespace

FilterObject::FilterObject() : EffectBase(Name, KindControl, MediaVideoAudio) { filterObject = 1; }

void FilterObject::initializeNew(EffectDefine* define) {
    if (define)
        define->hiddenFromMenu = 1;
}

void FilterObject::preInputVideo(Render::RenderingObject& context) {
    context.collectFilterObjects(MediaVideo);
    context.preInputVideo();
}

void FilterObject::controlVideo(Render::RenderingObject& context) {
    // The filters run with no group or camera object left in the context's output view.
    context.outputView.cameraObject.reset();
    context.outputView.groupObject.reset();
    context.checkExpandedColor();
    Media::RenderBuffer* frame = context.outputView.target;
    if (!frame)
        return;
    std::unique_ptr<Media::ResourceBuffer> copy;
    // The filters work on this copy, so the frame itself is untouched until a usable result
    // exists.
    frame->createResourceBuffer(copy, true);
    Image result = context.filterVideo(Image(std::move(copy)), this);
    // A result must match the frame exactly: a 1920×1088 result for a 1920×1080 frame is rejected
    // and the frame is cleared.
    if (result && static_cast<int32_t>(result->width) == frame->width &&
        static_cast<int32_t>(result->height) == frame->height) {
        replaceFrame(*frame, *result);
        return;
    }
    System::Log::warn("Effect::FilterObject::controlVideo", "%s",
                      result ? "different frame buffer size" : "no filter frame buffer");
    const std::array<float, 4> background =
        context.scene ? context.scene->background : std::array<float, 4>{0, 0, 0, 0};
    frame->clear(background.data());
}

void FilterObject::collectAnchors(Render::RenderingObject& context, int, int) {
    if (!context.scene)
        return;
    context.collectAnchors(MediaVideo, context.scene->width, context.scene->height);
}

OutputView& FilterObject::getOutputView(OutputView& view, Render::RenderingObject& context) {
    // A default view that takes over only the target and its size, so any placement in the
    // context's view is dropped.
    OutputView identity;
    identity.target = context.outputView.target;
    identity.targetWidth = context.outputView.targetWidth;
    identity.targetHeight = context.outputView.targetHeight;
    view = identity;
    return view;
}

void FilterObject::preInputAudio(Render::RenderingObject& context) {
    context.collectFilterObjects(MediaAudio);
    context.preInputAudio();
}

void FilterObject::controlAudio(Render::RenderingObject& context) {
    context.audioGroup.reset();
    Media::AudioBuffer* block = context.audioTarget;
    if (!block)
        return;
    // The filters get a clone, so a rejected result leaves the block as it was.
    Audio result = context.filterAudio(Audio(block->clone()));
    // The mix needs the same sample count and channel count; on any mismatch the block keeps its
    // original contents.
    if (result && result->samples == block->samples && result->channels == block->channels) {
        block->clear();
        // The block is replaced by the filtered audio scaled by the context's left and right
        // gains.
        block->mix(*result, context.leftGain, context.rightGain);
        return;
    }
    System::Log::warn("Effect::FilterObject::controlAudio", "%s",
                      result ? "different audio buffer size" : "no filter audio buffer");
}

std::shared_ptr<EffectBase> FilterObject::create() { return makeEffect<FilterObject>(); }

} // namespace Effect
