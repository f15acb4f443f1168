// The GPU side of SVG figures, kept apart so that reading and drawing a document needs no GPU.
#include "media/svg_document.h"

#include "media/direct3d_service.h"
#include "media/render_target_direct3d.h"
#include "media/resource_buffer.h"

namespace Media {

std::unique_ptr<ResourceBuffer> SvgDocument::createResourceBuffer(const std::wstring& path, int width,
                                                                  int height, const Platform::ColorF& color,
                                                                  int32_t format) {
    if (format == 0)
        format = Direct3DService::Get().pixelFormat;
    auto buffer =
        std::make_unique<ResourceBuffer>(static_cast<uint32_t>(width), static_cast<uint32_t>(height), format);
    const float transparent[4] = {0, 0, 0, 0};
    buffer->clear(transparent);
    // The picture's sides are clamped; the drawing follows them.
    width = static_cast<int>(buffer->width);
    height = static_cast<int>(buffer->height);
    std::unique_ptr<RenderTargetDirect3D> surface = buffer->getSurface();
    bool drawn = false;
    {
        RenderTargetDirect3D::DrawScope scope(*surface);
        QImage picture = renderFile(path, width, height, color);
        if (!picture.isNull()) {
            surface->target().drawImage(picture, {0, 0});
            drawn = true;
        }
        scope.end();
    }
    if (!drawn)
        return nullptr;
    return buffer;
}

} // namespace Media
