#include "media/image_resource.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/text.h"

#include <QImageReader>
#include <cerrno>
#include <filesystem>

namespace Media {

std::string resourceFolder() {
    return System::toUtf8(System::FileName::expanded(L"%AppInstall%/icons"));
}

Platform::Bitmap* loadResourceBitmap(int id, Platform::DrawTarget*) {
    const char* place = "Media::ImageService::loadFromResource";
    std::string path = resourceFolder() + "/" + std::to_string(id) + ".png";
    if (!std::filesystem::is_regular_file(path)) {
        errno = ENOENT;
        throw System::makeLastErrorException("FindResource", place);
    }
    QImageReader reader(QString::fromStdString(path), "png");
    QImage image = reader.read();
    if (image.isNull())
        throw System::makeHresultException("decoder->GetFrame", place, static_cast<int32_t>(0x88982F60u));
    return Platform::Bitmap::create(image.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
}

} // namespace Media
