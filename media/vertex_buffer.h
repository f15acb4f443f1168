#pragma once
// A vertex buffer with its vertex count, stride and topology, and optionally its vertices in memory
// (the single-quad buffers refill those and upload them per draw).
//
// Threads: the buffer object is shared by the contexts; update() uses the calling thread's context.

#include "platform/gpu/resources.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Media {

class VertexBufferCommon {
public:
    VertexBufferCommon() = default;
    // A buffer whose vertices live in memory (count vertices of `stride` bytes); GPU side on first update.
    VertexBufferCommon(uint32_t count, uint32_t stride, Platform::Gpu::Topology topology);

    // Records count and stride and creates the GPU buffer (count × stride bytes) with data or zeros;
    // throws "Direct3DService::Get().device->CreateBuffer" when that fails (a size of 0 does).
    static void create(VertexBufferCommon& record, const void* data, uint32_t count, uint32_t stride);
    // Creates the GPU buffer from the vertices in memory, or uploads them into it.
    void update();

    std::shared_ptr<Platform::Gpu::Buffer> buffer;
    uint32_t vertexCount = 0;
    uint32_t stride = 0;
    Platform::Gpu::Topology topology = Platform::Gpu::Topology::TriangleStrip;
    std::vector<uint8_t> vertices;  // empty for buffers that do not keep theirs
};

} // namespace Media
