// Bitmaps of processor images for 2-D targets (the preview frame, the colour wheel).

#include "media/image_buffer.h"
#include "platform/draw/bitmap.h"

namespace Media {

void ImageBuffer::createRenderTargetBitmap(Platform::Bitmap*& out, Platform::DrawTarget*,
                                           int32_t alphaMode) const {
    // A view on the rows; the bitmap gets a premultiplied copy of its own.
    QImage rows(data.data(), width, height, pitch,
                alphaMode == 1 ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
    QImage copy;
    if (alphaMode != 3) {
        copy = rows.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    } else {
        // The alpha bytes are ignored: the picture is opaque.
        copy = rows.copy();
        for (int y = 0; y < copy.height(); ++y) {
            uchar* line = copy.scanLine(y);
            for (int x = 0; x < copy.width(); ++x)
                line[x * 4 + 3] = 255;
        }
        copy.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
    }
    out = Platform::Bitmap::create(std::move(copy));
}

} // namespace Media
