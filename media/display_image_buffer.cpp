// The preview's copy of a frame; apart from the picture code, as it needs the GPU.

#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"

#include <cstring>

namespace Media {

void DisplayImageBuffer::copyFrom(RenderBuffer& frame) {
    Direct3DService& d3d = Direct3DService::Get();
    std::unique_ptr<ResourceBuffer> resolved;
    Platform::Gpu::ShaderResourceView* source = nullptr;
    if (frame.sampleCount <= 1) {
        source = frame.createShaderResourceView();
    } else {
        frame.createResourceBuffer(resolved, true);
        source = resolved->getShaderResourceView();
    }
    RenderBuffer temporary(28, 1, 0);
    temporary.createTexture2D(frame.width, frame.height);
    d3d.commonPixelShader(2).draw(temporary, source, nullptr);
    CpuAccessBuffer staging(static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height), 28);
    staging.copyFrom(*temporary.texture);
    const auto mapping = staging.map();
    std::lock_guard lock(mutex);
    image.format = 28;
    image.resize(frame.width, frame.height, static_cast<int>(mapping.rowPitch));
    std::memcpy(image.data.data(), mapping.data, image.data.size);
}

} // namespace Media
