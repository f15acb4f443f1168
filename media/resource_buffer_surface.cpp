// The 2-D target of a GPU picture.

#include "core/exception.h"
#include "media/direct3d_service.h"
#include "media/render_target_direct3d.h"
#include "media/resource_buffer.h"
#include "platform/gpu/formats.h"

namespace Media {

namespace {

// The premultiplied image layout that matches a picture format row for row.
bool imageFormatOf(int32_t format, QImage::Format& out) {
    namespace Dxgi = Platform::Gpu::Dxgi;
    // Formats without a layout of the same bytes per pixel return false, and getSurface then
    // throws before touching the texture.
    switch (format) {
    case Dxgi::R16G16B16A16_FLOAT:
        out = QImage::Format_RGBA16FPx4_Premultiplied;
        return true;
    case Dxgi::R8G8B8A8_UNORM:
        out = QImage::Format_RGBA8888_Premultiplied;
        return true;
    case Dxgi::A8_UNORM:
        out = QImage::Format_Alpha8;
        return true;
    default:
        return false;
    }
}

} // namespace

std::unique_ptr<RenderTargetDirect3D> ResourceBuffer::getSurface() {
    const char* place = "Media::ResourceBuffer::getSurface";
    QImage::Format imageFormat;
    // The format is checked before the texture, so an unallocated buffer of an unsupported format
    // reports "invalid pixel format.".
    if (!imageFormatOf(format, imageFormat))
        throw System::makeException(place, "invalid pixel format.");
    if (!texture)
        throw System::makeException(place, "resource buffer not allocated.");
    auto surface = std::make_unique<RenderTargetDirect3D>(
        static_cast<int>(width), static_cast<int>(height), imageFormat, [this](const QImage& image) {
            Direct3DService::Get().context()->updateSubresource(*texture, image.constBits(),
                                                                static_cast<uint32_t>(image.bytesPerLine()));
        });
    // Drawing goes over what the picture holds.
    QImage& image = surface->image();
    // The read uses the same row pitch as the later upload, so the rows go back to the texture
    // exactly where they were read from.
    direct3D->context()->readTexture(*texture, image.bits(), static_cast<uint32_t>(image.bytesPerLine()));
    return surface;
}

} // namespace Media
