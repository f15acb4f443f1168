#pragma once
// Small GPU harness for the shader tests: float pictures in the pipeline's half-float format, one
// full-screen pass with a chosen pixel shader, state and resources, and float read-backs. Runs on
// the calling thread's context (Mesa's software driver in the tests).

#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "platform/gpu/resources.h"
#include "platform/gpu/shader.h"
#include "tests/media/shader_reference.h"

#include <memory>
#include <vector>

namespace GpuTest {

struct Picture {
    uint32_t width = 0, height = 0;
    std::shared_ptr<Platform::Gpu::Texture2D> texture;
    std::shared_ptr<Platform::Gpu::ShaderResourceView> view;
    std::shared_ptr<Platform::Gpu::RenderTargetView> target;
    std::shared_ptr<Platform::Gpu::UnorderedAccessView> unordered;
};

// Pixels in rows, top row first. An A8_UNORM picture keeps each pixel's alpha as a byte and
// reads back as (0, 0, 0, alpha).
Picture makePicture(uint32_t width, uint32_t height, const std::vector<Rgba>& pixels,
                    Platform::Gpu::Format format = Platform::Gpu::Dxgi::R16G16B16A16_FLOAT);
std::vector<Rgba> readPicture(const Picture& picture);
// The stored bytes of an A8_UNORM picture, one per pixel.
std::vector<uint8_t> readMaskBytes(const Picture& picture);

// The vertex side of a full-screen pass.
struct QuadPipeline {
    const Platform::Gpu::ShaderModule* vertexShader = nullptr;
    const Platform::Gpu::InputLayout* inputLayout = nullptr;
    Platform::Gpu::Buffer* vertices = nullptr;
    uint32_t stride = 0;
};

struct Pass {
    QuadPipeline quad;
    const Platform::Gpu::ShaderModule* pixelShader = nullptr;
    std::vector<const Picture*> sources;  // pixel-shader slots 0, 1, ...
    Platform::Gpu::Buffer* constants = nullptr;        // pixel-shader slot 0
    Platform::Gpu::Buffer* vertexConstants = nullptr;  // vertex-shader slot 0
    Platform::Gpu::Buffer* vertexConstants1 = nullptr; // vertex-shader slot 1
    const Platform::Gpu::BlendState* blend = nullptr;  // null: blending off
    const float* blendFactor = nullptr;
    Platform::Gpu::SamplerState* sampler = nullptr;
    const Platform::Gpu::RasterizerState* rasterizer = nullptr;  // must be set (no culling)
    std::vector<Picture*> perPixel;  // ordered per-pixel buffers from unordered-access slot 1 on
    bool targetIsPerPixel = false;   // the target is the per-pixel buffer at slot 0 (shadow maps)
    Platform::Gpu::Topology topology = Platform::Gpu::Topology::TriangleStrip;
    uint32_t vertexCount = 4;
};

// Draws the pass over the whole target, then unbinds the target and the sources.
void drawPass(const Pass& pass, Picture& target);

std::shared_ptr<Platform::Gpu::Buffer> makeConstants(const void* data, uint32_t size);
std::shared_ptr<Platform::Gpu::Buffer> makeVertices(const void* data, uint32_t size);

// Runs a compute shader once with dst at u0, an optional second view at u1, and constants at b0.
void dispatchOnce(const Platform::Gpu::ShaderModule& shader, Picture& dst, Picture* src, Platform::Gpu::Buffer& constants);

} // namespace GpuTest
