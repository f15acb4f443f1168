#pragma once
// The GPU buffers a script addresses by name ("object", "tempbuffer", "cache:" names, "framebuffer",
// "random") and the pixel read-back copy that obj.getpixel keeps, shared by the buffer, shader and
// pixel functions of the obj library.
//
// Threads: the thread that renders the object, under the global script lock.

#include "media/shader_buffer.h"

#include <memory>
#include <string>

namespace Media {
class RenderBuffer;
class ResourceBuffer;
} // namespace Media

namespace Plugin {

class ScriptPluginInstance;

namespace ScriptBuffers {

// "tempbuffer" or a name beginning with "cache:": a key of the render's named-buffer cache.
bool isCacheName(const char* name);

// A binding of a named buffer, holding the buffer while the binding lives.
struct Bound {
    std::unique_ptr<Media::ShaderBufferInstance> binding;
    std::shared_ptr<Media::ResourceBuffer> keep;
    explicit operator bool() const { return binding != nullptr; }
};

// The binding of an existing buffer of that name (nothing is created); empty when the name gives
// none. "framebuffer" and cache names need the render context ("not effect script." otherwise).
Bound bind(ScriptPluginInstance& run, const char* name);

// The frame buffer of the run's render context; null when the context has none.
Media::RenderBuffer* frameBuffer(ScriptPluginInstance& run);

// Drops the read-back copy when it was read from the buffer a binding wraps.
void dropPixelCacheOf(ScriptPluginInstance& run, const void* target);
void dropPixelCache(ScriptPluginInstance& run);

// The entry of the sampler state list a sampler name gives ("clip", "clamp", "loop", "mirror", "dot");
// -1 for any other name.
int samplerEntry(const char* name);

} // namespace ScriptBuffers

} // namespace Plugin
