#pragma once
// Read-backs without a pass: a texture's rows read in another format's transfer layout (half floats
// read as BGRA bytes, clamped to 0..1 and rounded by the driver), or a band of its rows as they are.

#include "platform/gpu/formats.h"
#include "platform/gpu/resources.h"

#include <cstdint>

namespace Platform::Gpu {

// Rows `pitch` bytes apart, on the calling thread's context. False, reading nothing, when the format
// has no layout or either side packs two pixels in a texel (YUY2), or the texture is multisampled.
bool readTextureAs(Texture2D& texture, Format format, void* destination, uint32_t pitch);
// Rows firstRow .. firstRow + rows of level 0 in the texture's own layout (a copy, no conversion),
// `pitch` bytes apart. False, reading nothing, for a multisampled texture or rows past its end.
bool readTextureRows(Texture2D& texture, uint32_t firstRow, uint32_t rows, void* destination, uint32_t pitch);
// The same rows read through a framebuffer of the calling thread's own context (made on first use),
// for reads of one texture on several threads at once: on the software driver readTextureRows on
// several threads ran one at a time (six no faster than one), framebuffer reads side by side. The
// texture's writes must be finished (Context::finish on the writing thread) before another thread
// reads. False, reading nothing, for a multisampled texture, a format no framebuffer takes, rows
// past the end, a pitch of no whole number of texels or a span past readSpanLimit(); the caller
// reads otherwise.
bool readTargetRows(Texture2D& texture, uint32_t firstRow, uint32_t rows, void* destination, uint32_t pitch);

} // namespace Platform::Gpu
