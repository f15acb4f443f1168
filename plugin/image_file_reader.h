#pragma once
// The built-in reader of uncompressed BMP (40-byte header, 24 or 32 bits) and TGA (true colour,
// type 2, 24 or 32 bits) images. What it refuses goes to the next reader of the extension; a picture
// of its format beyond the program's largest (platform/picture_limits.h) throws "picture too large."
// from the header, before anything is read.
// An opened image has one frame and is read again from its file at every readVideo, under the shared
// video read buffer's mutex.

#include "media/input_plugin.h"

namespace Plugin {

class ImageFileReader : public InputPlugin {
public:
    ImageFileReader();
    std::shared_ptr<InputFile> openFile(const std::wstring& path, int32_t track) override;

    // One opened image: its pixel rows start at pixelOffset, rowBytes apart, the top row first when
    // topFirst.
    class ImageFile : public InputFile {
    public:
        std::shared_ptr<Media::ImageBuffer> readVideo(int32_t frame) override;

        std::wstring path;
        int64_t pixelOffset = 0;
        uint32_t rowBytes = 0;
        bool topFirst = false;
    };
    class InputBmpImageFile : public ImageFile {};
    class InputTgaImageFile : public ImageFile {};

    static std::shared_ptr<InputBmpImageFile> openBmp(const std::wstring& path);
    static std::shared_ptr<InputTgaImageFile> openTga(const std::wstring& path);
};

} // namespace Plugin
