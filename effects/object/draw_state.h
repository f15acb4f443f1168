#pragma once
// Small steps shared by the object drawing files: the pipeline states set only when they differ
// from the calling thread's last ones, texture slots, matrix storage for the constant blocks and the
// frame copies of the blend modes. Object render worker only, like the drawing itself.

#include "effect/output_view.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Media {
class RenderBuffer;
class ResourceBuffer;
} // namespace Media
namespace Platform::Gpu {
class SamplerState;
class ShaderResourceView;
class Texture2D;
} // namespace Platform::Gpu
namespace Resource {
class ShaderLists;
}

namespace Effect::DrawState {

// Blend list entries by role.
inline constexpr size_t BlendOver = 0;
inline constexpr size_t BlendReplace = 4;
inline constexpr size_t BlendMultiplyColour = 11;

void setBlendState(Resource::ShaderLists& lists, size_t entry);
void setRasterizer(Resource::ShaderLists& lists, size_t entry);
void setSampler(Platform::Gpu::SamplerState* sampler);
void bindResource(uint32_t slot, Platform::Gpu::ShaderResourceView* view);
void unbindResources(uint32_t count);

// A matrix as the shaders read it: transposed (their float4x4 then equals the row-vector matrix),
// or row by row (the normal matrix).
void storeTransposed(float out[16], const Matrix& m);
void storeRows(float out[16], const Matrix& m);

// A frame rectangle [left, right) x [top, bottom).
struct PixelRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
};

// A picture of the source's size holding a copy of the rectangle (the rest undefined): the blend
// modes read the destination only where the object lies.
std::unique_ptr<Media::ResourceBuffer> copyRegion(Platform::Gpu::Texture2D& source, int32_t format, uint32_t width,
                                                  uint32_t height, const PixelRect& rect);
// The same from a frame; a multisampled frame is resolved whole.
std::unique_ptr<Media::ResourceBuffer> copyFrame(Media::RenderBuffer& frame, const PixelRect& rect);

} // namespace Effect::DrawState
