#pragma once
// The built-in reader of the image codecs (PNG, JPEG, BMP, GIF) through Media::ImageService: the
// first frame decoded to R8G8B8A8 (format 28). An opened image has one frame and is decoded again at
// every readVideo, without the shared read buffer.

#include "core/singleton.h"
#include "media/image_service.h"
#include "media/input_plugin.h"

namespace Plugin {

class WindowsImageReader : public InputPlugin {
public:
    WindowsImageReader();
    // An image when the codecs decode the file's first frame to RGBA; empty when they say no; a file
    // they cannot open at all throws.
    std::shared_ptr<InputFile> openFile(const std::wstring& path, int32_t track) override;

    class WindowsImageFile : public InputFile {
    public:
        std::shared_ptr<Media::ImageBuffer> readVideo(int32_t frame) override;
        std::wstring path;
    };

private:
    System::Singleton<Media::ImageService> imageService_;
};

} // namespace Plugin
