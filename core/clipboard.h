#pragma once
// Text and pictures on the system clipboard. UI thread only. Failures are logged (and, for writes,
// shown in the exception box, core/error_box.h) and reported as false; nothing is thrown.

#include <cstdint>
#include <string>
#include <vector>

namespace Media {
class ImageBuffer;
}

namespace System {

class Clipboard {
public:
    // False, destination unchanged, when the clipboard holds no text or cannot be read.
    static bool getText(std::wstring& destination);
    // Replaces the clipboard's contents with the text (an empty text included).
    static bool setText(const std::wstring& text);
    // The two picture members read a media image: they are defined in media/clipboard_image.cpp, so
    // this layer stays below the media layer.
    // Puts the picture (format 87 as 32-bit rows, others as 24-bit rows) on the clipboard as a bitmap.
    static bool setImage(const Media::ImageBuffer& image);
    // The packed bitmap setImage hands over: the 40-byte header, then the rows bottom-up.
    static std::vector<uint8_t> makeDib(const Media::ImageBuffer& image);

private:
    // Throws the "OpenClipboard" failure when the clipboard cannot be opened for the main window.
    static void open();
};

} // namespace System
