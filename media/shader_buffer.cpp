/*
 * Adapts a ResourceBuffer or a RenderBuffer to the script-shader picture interface, forwarding
 * each call to the wrapped buffer or to the current thread's Direct3DService. The resource-buffer
 * side returns the buffer's own views, while the render-buffer side asks the render buffer to
 * create them. Both keep their private snapshot in the base's `copy` field, and each
 * getCopyShaderResourceView call replaces it.
 */
#include "media/shader_buffer.h"

#include "media/direct3d_service.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"

namespace Media {

ShaderBufferInstance::~ShaderBufferInstance() = default;

void ShaderResourceBuffer::setRenderTarget() { Direct3DService::Get().setRenderTarget(*target); }
Platform::Gpu::ShaderResourceView* ShaderResourceBuffer::getShaderResourceView() { return target->getShaderResourceView(); }
Platform::Gpu::UnorderedAccessView* ShaderResourceBuffer::getUnorderedAccessView() { return target->getUnorderedAccessView(); }

Platform::Gpu::ShaderResourceView* ShaderResourceBuffer::getCopyShaderResourceView() {
    // A new buffer of the picture's size and the service's pixel format is made on every call, and
    // assigning it releases the previous snapshot along with its views.
    copy = std::make_unique<ResourceBuffer>(target->width, target->height, Direct3DService::Get().pixelFormat,
                                            Platform::Gpu::TextureContents::Undefined);
    // When either side has no texture, the copy step is skipped and the view of the fresh buffer,
    // whose contents are undefined, is returned.
    if (copy->texture && target->texture)
        Direct3DService::Get().context()->copyResource(*copy->texture, *target->texture);
    return copy->getShaderResourceView();
}

uint32_t ShaderResourceBuffer::getWidth() const { return target->width; }
uint32_t ShaderResourceBuffer::getHeight() const { return target->height; }

void ShaderRenderBuffer::setRenderTarget() { Direct3DService::Get().setRenderTarget(*target); }
// The render buffer creates these views on request instead of holding them the way a
// ResourceBuffer does.
Platform::Gpu::ShaderResourceView* ShaderRenderBuffer::getShaderResourceView() { return target->createShaderResourceView(); }
Platform::Gpu::UnorderedAccessView* ShaderRenderBuffer::getUnorderedAccessView() { return target->createUnorderedAccessView(); }

Platform::Gpu::ShaderResourceView* ShaderRenderBuffer::getCopyShaderResourceView() {
    // The render buffer fills `copy` itself, creating or replacing it, so the returned view
    // belongs to that snapshot.
    target->createResourceBuffer(copy, true);
    return copy->getShaderResourceView();
}

uint32_t ShaderRenderBuffer::getWidth() const { return static_cast<uint32_t>(target->width); }
uint32_t ShaderRenderBuffer::getHeight() const { return static_cast<uint32_t>(target->height); }

} // namespace Media
