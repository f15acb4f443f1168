#pragma once
// The per-object render context every effect operation receives while a frame renders, copied for
// each object (a copy may be changed freely; the caller's context stays as it was).
//
// Only the members the media layer uses so far: the object's vertex list, sampler, scale and
// alpha, the target it is drawn into, and its output step. The chain of the object and its output
// effect come with the render engine; until then `output` stands for the output effect.
//
// Threads: a context is used by one thread at a time (the object render worker).

#include <functional>
#include <memory>

namespace Media {
class RenderBuffer;
class ResourceBuffer;
class VertexList;
} // namespace Media

namespace Platform::Gpu {
class SamplerState;
} // namespace Platform::Gpu

namespace Render {

class RenderingObject {
public:
    // Draws the object's picture into `target` (the context is the object's own copy).
    using Output = std::function<void(RenderingObject& context, Media::RenderBuffer* target, Media::ResourceBuffer* source)>;

    // The object's geometry; null when it is drawn as the shared centred quad.
    std::shared_ptr<Media::VertexList> vertexList;
    // The sampler state for the object's texture (borrowed from the sampler state list), or null.
    Platform::Gpu::SamplerState* sampler = nullptr;
    // The object's scale per axis (1 = 100 %) and its alpha (1 = opaque).
    float scaleX = 1, scaleY = 1, scaleZ = 1;
    float alpha = 1;
    // The buffer the object is drawn into (borrowed).
    Media::RenderBuffer* target = nullptr;
    // The output step of the object's chain; empty: the object draws nothing.
    Output output;

    // Runs the output step with `source` (or null), unless there is neither a source nor a vertex
    // list to draw. Exceptions of the output pass to the caller.
    void outputVideo(Media::ResourceBuffer* source);
};

} // namespace Render
