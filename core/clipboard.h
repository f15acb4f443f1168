#pragma once
// Text on the system clipboard. UI thread only. Failures are logged (and, for writes, shown in the
// exception box) and reported as false; nothing is thrown.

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
    // Puts the picture (format 87 as 32-bit rows, others as 24-bit rows) on the clipboard as a bitmap.
    static bool setImage(const Media::ImageBuffer& image);
    // The packed bitmap setImage hands over: the 40-byte header, then the rows bottom-up.
    static std::vector<uint8_t> makeDib(const Media::ImageBuffer& image);
};

} // namespace System
