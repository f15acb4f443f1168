// The picture members of System::Clipboard (core/clipboard.h); they live with the image they read.
#include "core/clipboard.h"

#include "core/error_box.h"
#include "core/exception.h"
#include "media/image_buffer.h"
#include "platform/window/clipboard.h"

#include <cstring>

namespace System {

// Builds a packed DIB: the 40-byte header followed by the pixel rows, each padded up to a multiple
// of four bytes. Example: width 10 at 24 bits is 30 bytes, stored as 32 per row, so height 5 gives
// biSizeImage 160.
std::vector<uint8_t> Clipboard::makeDib(const Media::ImageBuffer& image) {
    Media::BitmapInfoHeader header;
    header.biSize = 40;
    header.biWidth = image.width;
    header.biHeight = image.height;
    header.biPlanes = 1;
    header.biBitCount = image.format == 87 ? 32 : 24;
    header.biCompression = 0;
    const uint32_t bytes = header.biBitCount / 8;
    header.biSizeImage = static_cast<uint32_t>(image.height) * ((static_cast<uint32_t>(image.width) * bytes + 3) / 4 * 4);
    std::vector<uint8_t> dib(40 + header.biSizeImage, 0);
    std::memcpy(dib.data(), &header, 40);
    // The buffer is zero-filled first, so row padding stays zero whatever convertTo writes.
    image.convertTo(header, dib.data() + 40);
    return dib;
}

// Any Exception from opening, building the DIB or the platform call is shown in an error box and
// turns into false.
bool Clipboard::setImage(const Media::ImageBuffer& image) {
    try {
        open();
        const std::vector<uint8_t> dib = makeDib(image);
        if (!Platform::setClipboardDib(dib.data(), dib.size()))
            throw makeLastErrorException("SetClipboardData", "System::Clipboard::setImage");
        return true;
    } catch (const Exception& e) {
        errorBoxHooks().showExceptionText(e.what());
        return false;
    }
}

} // namespace System
