/*
 * Loads the program's PNG icons from the install folder: the id names the file icons/<id>.png, the
 * decoder writes it as premultiplied B, G, R, A into a Qt image, and that image is reordered to
 * RGBA for a platform bitmap. ImageService::loadFromResource only forwards to loadResourceBitmap.
 */
#include "media/image_resource.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/singleton.h"
#include "core/text.h"
#include "media/image_service.h"
#include "platform/imaging/image_codec.h"

#include <cerrno>
#include <filesystem>
#include <vector>

namespace Media {

std::wstring resourceFolder() {
    return System::FileName::expanded(L"%AppInstall%/icons");
}

Platform::Bitmap* loadResourceBitmap(int id, Platform::DrawTarget*) {
    const char* place = "Media::ImageService::loadFromResource";
    std::string path = System::toUtf8(resourceFolder()) + "/" + std::to_string(id) + ".png";
    std::error_code error;
    // A missing path, anything that is not a regular file, or an empty file counts as a missing
    // resource; errno is set to ENOENT so the FindResource exception reports not found. The
    // error_code overloads keep these queries from throwing.
    if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) == 0) {
        errno = ENOENT;
        throw System::makeLastErrorException("FindResource", place);
    }
    Platform::ImageDecoder decoder;
    if (int32_t hr = decoder.openPng(path); hr != Platform::ImageStatus::Ok)
        throw System::makeHresultException("factory->CreateDecoderFromStream", place, hr);
    uint32_t width = 0, height = 0;
    if (int32_t hr = decoder.getSize(width, height); hr != Platform::ImageStatus::Ok)
        throw System::makeHresultException("decoder->GetFrame", place, hr);
    // Premultiplied B, G, R, A bytes are Qt's ARGB32_Premultiplied on this little-endian machine.
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (int32_t hr =
            decoder.copyPixels(Platform::PixelLayout::Pbgra, static_cast<uint32_t>(image.bytesPerLine()),
                               static_cast<size_t>(image.sizeInBytes()), image.bits());
        hr != Platform::ImageStatus::Ok)
        throw System::makeHresultException("converter->Initialize", place, hr);
    // Reordered to premultiplied RGBA, the same layout createRenderTargetBitmap hands to
    // Platform::Bitmap::create.
    return Platform::Bitmap::create(image.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
}

Platform::Bitmap* ImageService::loadFromResource(int resourceId, Platform::DrawTarget* target) {
    return loadResourceBitmap(resourceId, target);
}

} // namespace Media
