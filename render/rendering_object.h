#pragma once
// The per-object render context every effect operation receives while a frame renders, copied for
// each object (a copy may be changed freely; the caller's context stays as it was).
//
// Only the members the media layer uses so far: the number items' part (ValueContext), the
// object's output view (scale, alpha, sampler, target), its vertex list and the output effect of
// its chain. The chain itself, the scene and the flags come with the render engine; until then
// `outputEffect` stands for the chain's output effect.
//
// Threads: a context is used by one thread at a time (the object render worker).

#include "effect/effect_base.h"
#include "effect/output_view.h"
#include "effect/section_position.h"

#include <memory>

namespace Media {
class VertexList;
} // namespace Media

namespace Render {

class RenderingObject : public ValueContext {
public:
    // Placement of the object's output: outputView.scale, alpha and sampler are read by the output
    // effects, outputView.target is the buffer drawn into (borrowed).
    Effect::OutputView outputView;
    // The object's geometry; null when it is drawn as the shared centred quad.
    std::shared_ptr<Media::VertexList> vertexList;
    // The output effect of the object's chain.
    std::shared_ptr<Effect::EffectBase> outputEffect;

    // Hands the image (or null) to the output effect with this context and the target; nothing when
    // there is neither an image nor a vertex list, no output effect or no target. Exceptions of the
    // effect pass to the caller.
    void outputVideo(const Effect::EffectBase::Image& image);
};

} // namespace Render
