#pragma once
// A read-back converted by the driver on the way: a texture's rows read in another format's transfer
// layout (half floats read as BGRA bytes, clamped to 0..1 and rounded), without a pass.

#include "platform/gpu/formats.h"
#include "platform/gpu/resources.h"

#include <cstdint>

namespace Platform::Gpu {

// Rows `pitch` bytes apart, on the calling thread's context. False, reading nothing, when the format
// has no layout or either side packs two pixels in a texel (YUY2), or the texture is multisampled.
bool readTextureAs(Texture2D& texture, Format format, void* destination, uint32_t pitch);

} // namespace Platform::Gpu
