#include "render/rendering_object.h"

namespace Render {

void RenderingObject::outputVideo(Media::ResourceBuffer* source) {
    if (!output || (!source && !vertexList))
        return;
    output(*this, target, source);
}

} // namespace Render
