#include "media/vertex_buffer.h"

#include "core/exception.h"
#include "media/direct3d_service.h"
#include "platform/gpu/resource_pool.h"

namespace Media {

VertexBufferCommon::VertexBufferCommon(uint32_t count, uint32_t stride, Platform::Gpu::Topology topology)
    : vertexCount(count), stride(stride), topology(topology), vertices(static_cast<size_t>(count) * stride) {}

void VertexBufferCommon::create(VertexBufferCommon& record, const void* data, uint32_t count, uint32_t stride) {
    record.vertexCount = count;
    record.stride = stride;
    record.buffer.reset();
    // The device counts a buffer's bytes in 32 bits.
    const uint64_t bytes = uint64_t(count) * stride;
    if (bytes > UINT32_MAX)
        throw System::makeHresultException("Direct3DService::Get().device->CreateBuffer", "Media::VertexBufferCommon::create",
                                           Platform::Gpu::E_OutOfMemory);
    // The thread's pool straight from the device, so that buffers can be made while the service
    // brings the device up (Direct3DService::whenDeviceUp).
    const auto result = Platform::Gpu::ResourcePool::current().acquireBuffer(
        static_cast<uint32_t>(bytes), Platform::Gpu::BindVertexBuffer, data, record.buffer);
    if (result != Platform::Gpu::S_Ok)
        throw System::makeHresultException("Direct3DService::Get().device->CreateBuffer", "Media::VertexBufferCommon::create",
                                           result);
}

void VertexBufferCommon::update() {
    if (!buffer) {
        const uint32_t count = vertexCount;
        create(*this, vertices.data(), count, stride);
        return;
    }
    Direct3DService::Get().context()->updateSubresource(*buffer, vertices.data());
}

} // namespace Media
