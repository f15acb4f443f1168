/*
 * Opens image files by asking the image service whether it can decode them, and records their
 * format and size as a one-frame video. readVideo fetches the program's image service again and
 * decodes the whole file at each call.
 */
#include "plugin/windows_image_reader.h"

#include "core/exception.h"
#include "media/image_buffer.h"

#include <iterator>

namespace Plugin {

WindowsImageReader::WindowsImageReader() {
    name = L"WIC image file reader";
    flags = FlagVideo | FlagImage;
    static constexpr wchar_t filter[] =
        L"PngFile (*.png)\0*.png\0JpegFile (*.jpg)\0*.jpg\0BmpFile (*.bmp)\0*.bmp\0GifFile (*.gif)\0*.gif\0";
    // Subtracting one drops only the literal's implicit final NUL; the inner NULs that separate
    // the parts stay.
    fileFilter.assign(filter, std::size(filter) - 1);
}

std::shared_ptr<InputFile> WindowsImageReader::openFile(const std::wstring& path, int32_t) {
    int32_t format = 0;
    uint32_t width = 0, height = 0;
    // canLoadFile fills in the format and size; a refusal gives no file.
    if (!imageService_.get().canLoadFile(path.c_str(), format, width, height))
        return nullptr;
    auto file = std::make_shared<WindowsImageFile>();
    file->flags = InputFile::FlagVideo;
    // One frame at rate 1 and scale 1 makes the picture one second long in the reader's terms.
    file->frameCount = 1;
    file->rate = 1;
    file->scale = 1;
    file->format = uint32_t(format);
    file->width = int32_t(width);
    file->height = int32_t(height);
    file->path = path;
    return file;
}

std::shared_ptr<Media::ImageBuffer> WindowsImageReader::WindowsImageFile::readVideo(int32_t) {
    // The file may outlive its reader, so it asks for the program's image service at every read.
    auto* service = System::Singleton<Media::ImageService>::instance();
    if (!service)
        throw System::makeException("Plugin::WindowsImageReader::WindowsImageFile::readVideo",
                                    "image service not created.");
    return service->loadFromFile(path.c_str());
}

} // namespace Plugin
