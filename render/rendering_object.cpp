#include "render/rendering_object.h"

namespace Render {

void RenderingObject::outputVideo(const Effect::EffectBase::Image& image) {
    if ((!image && !vertexList) || !outputEffect || !outputView.target)
        return;
    outputEffect->outputVideo(*this, *outputView.target, image);
}

} // namespace Render
