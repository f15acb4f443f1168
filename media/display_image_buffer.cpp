// The preview's copy of a frame; apart from the picture code, as it needs the GPU.

#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"

#include <cstring>
#include <utility>

namespace Media {

// Copies a frame into the preview's picture on the GPU, then publishes it by swapping with back_
// under the mutex.
void DisplayImageBuffer::copyFrom(RenderBuffer& frame) {
    Direct3DService& d3d = Direct3DService::Get();
    std::unique_ptr<ResourceBuffer> resolved;
    Platform::Gpu::ShaderResourceView* source = nullptr;
    // A single-sample frame is read directly; a multisampled one is first resolved into a
    // temporary buffer.
    if (frame.sampleCount <= 1) {
        source = frame.createShaderResourceView();
    } else {
        frame.createResourceBuffer(resolved, true);
        source = resolved->getShaderResourceView();
    }
    RenderBuffer temporary(28, 1, 0);
    temporary.createTexture2D(frame.width, frame.height, Platform::Gpu::TextureContents::Undefined);
    // Draws through common entry 2 into a temporary of the frame's size.
    d3d.commonPixelShader(2).draw(temporary, source, nullptr);
    temporary.readImageBuffer(back_);
    // Only the swap holds the lock; the GPU work and the read-back happen before it, and the old
    // picture lands in back_ for reuse.
    std::lock_guard lock(mutex);
    std::swap(image.width, back_.width);
    std::swap(image.height, back_.height);
    std::swap(image.pitch, back_.pitch);
    std::swap(image.format, back_.format);
    image.data.swap(back_.data);
}

} // namespace Media
