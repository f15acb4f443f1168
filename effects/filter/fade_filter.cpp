/*
 * fadeFactor turns the context time into seconds since the object's start and seconds left until
 * its end, and derives a 0..1 factor from the in and out lengths. The fade filter multiplies the
 * context alpha by that factor. The wipe filter uses it as the progress of a transition mask drawn
 * over a copy of the picture.
 */
#include "effects/filter/fade_filter.h"

#include "edit/scene.h"
#include "effect/effect_block.h"
#include "effects/filter/common_entries.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "render/rendering_object.h"

#include <algorithm>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// Entries of the common lists (effects/filter/common_entries.h).
using Filter::CopyShader;
using Filter::MaskBlend;
using Filter::EraseBlend;

} // namespace

FadeFactor fadeFactor(const Render::RenderingObject& context, double in, double out) {
    // Without a scene, or with a non-positive rate, frames are counted at 30 per second with scale
    // 1.
    double rate = 30, scale = 1;
    if (context.scene && context.scene->rate > 0) {
        rate = context.scene->rate;
        scale = context.scene->scale;
    }
    const auto& span = context.objectSpan();
    // For example, with rate 30, scale 1, span 0..300 and time 15, elapsed is 0.5 s and remaining
    // is 9.5 s.
    const double elapsed = (context.time - span.start) * scale / rate;
    const double remaining = (span.end - span.start) * scale / rate - elapsed;
    FadeFactor result;
    // In and out act only when positive and not yet passed, and when both apply the smaller factor
    // wins and outPhase is set. An in of 1 s at elapsed 0.5 gives 0.5.
    if (in > 0 && in > elapsed)
        result.factor = std::clamp(elapsed / in, 0.0, 1.0);
    if (out > 0 && out > remaining) {
        result.factor = std::min(result.factor, std::clamp(remaining / out, 0.0, 1.0));
        result.outPhase = true;
    }
    return result;
}

FadeFilter::FadeFilter() : EffectBase(Name, KindFilter, MediaVideo) { category = Filter::TransitionCategory; }

std::shared_ptr<EffectBase> FadeFilter::create() { return makeEffect<FadeFilter>(); }

Image FadeFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    const FadeFactor fade = fadeFactor(context, in.getValue(context), out.getValue(context));
    context.alpha() *= static_cast<float>(fade.factor);
    return image;
}

WipeFilter::WipeFilter()
    : EffectBase(Name, KindFilter, MediaVideo),
      kind(items, L"ワイプの種類", 0,
           transitions ? transitions->choices() : Resource::TransitionList::builtinChoices()) {
    category = Filter::TransitionCategory;
}

std::shared_ptr<EffectBase> WipeFilter::create() { return makeEffect<WipeFilter>(); }

Image WipeFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    const FadeFactor fade = fadeFactor(context, in.getValue(context), out.getValue(context));
    // Outside both fades the input is returned without drawing a mask.
    if (fade.factor == 1.0)
        return image;
    // The inversion check of the active phase decides both whether progress runs backwards and
    // whether the mask erases instead of masking.
    const bool invert = fade.outPhase ? invertOut.value : invertIn.value;
    const float progress = static_cast<float>(invert ? 1.0 - fade.factor : fade.factor);
    // An index outside the list, or a missing list, leaves the picture untouched.
    if (!transitions || kind.selected < 0 || static_cast<size_t>(kind.selected) >= transitions->entries().size())
        return image;
    const auto& transition = transitions->entries()[static_cast<size_t>(kind.selected)];
    std::shared_ptr<Media::ResourceBuffer> mask = transition.createMask(
        image->width, image->height, progress, Filter::pixels(blur.getValue(context)), keepAspect.value);
    if (!mask)
        return image;
    // The input may be handed out again (a cached picture): the mask goes over a copy.
    Image out = Filter::copyImage(image);
    auto& lists = Resource::ShaderLists::current();
    lists.shaders.pixelShaders[CopyShader].draw(*out, *mask,
                                                lists.blendStates[invert ? EraseBlend : MaskBlend].createResource());
    return out;
}

} // namespace Effect
