/*
 * Reads and writes QGuiApplication's clipboard for text and images, reporting failure as false
 * plus errno. Every call first goes through clipboard(), which refuses use off the UI thread or
 * without a QGuiApplication (EPERM) and sets ENODEV when no clipboard comes back. setClipboardDib
 * checks a packed bitmap's header and copies its rows into a QImage, turned top-down.
 */
#include "platform/window/clipboard.h"

#include "platform/window/message_loop.h"

#include <QClipboard>
#include <QImage>
#include <QGuiApplication>
#include <QMimeData>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace Platform {

namespace {

QClipboard* clipboard() {
    // Both conditions are checked before QGuiApplication::clipboard is touched.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !isUiThread()) {
        errno = EPERM;
        return nullptr;
    }
    QClipboard* board = QGuiApplication::clipboard();
    // errno is set, but callers only test the returned pointer.
    if (!board)
        errno = ENODEV;
    return board;
}

} // namespace

bool clipboardAvailable() { return clipboard() != nullptr; }

bool clipboardHasText() {
    QClipboard* board = clipboard();
    if (!board)
        return false;
    const QMimeData* data = board->mimeData();
    return data && data->hasText();
}

bool getClipboardText(std::wstring& destination) {
    QClipboard* board = clipboard();
    if (!board)
        return false;
    const QMimeData* data = board->mimeData();
    // The destination is left untouched when there is no text.
    if (!data || !data->hasText()) {
        errno = ENODATA;
        return false;
    }
    destination = data->text().toStdWString();
    return true;
}

bool setClipboardText(const std::wstring& text) {
    QClipboard* board = clipboard();
    if (!board)
        return false;
    board->setText(QString::fromStdWString(text));
    return true;
}

bool setClipboardDib(const void* dib, size_t size) {
    QClipboard* board = clipboard();
    if (!board)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(dib);
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    uint32_t headerSize = 0, compression = 0;
    // Fields are read only when the header fits; otherwise they all stay 0 and the check below
    // fails with EINVAL. memcpy avoids unaligned reads and takes the values in host byte order.
    if (size >= 40) {
        std::memcpy(&headerSize, bytes, 4);
        std::memcpy(&width, bytes + 4, 4);
        std::memcpy(&height, bytes + 8, 4);
        std::memcpy(&bits, bytes + 14, 2);
        std::memcpy(&compression, bytes + 16, 4);
    }
    const int bytesPerPixel = bits / 8;
    // Rows are padded to whole 4 bytes. Example: width 3 at 24 bits is 9 bytes of pixels, so the
    // stride is 12.
    const size_t stride = (static_cast<size_t>(width) * bytesPerPixel + 3) / 4 * 4;
    // Negative heights are rejected along with other header sizes, compressed data and depths
    // other than 24 or 32. size must cover the header plus every padded row, and rows are read
    // starting right after the 40-byte header.
    if (headerSize != 40 || width <= 0 || height <= 0 || compression != 0 || (bits != 24 && bits != 32) ||
        size < 40 + stride * static_cast<size_t>(height)) {
        errno = EINVAL;
        return false;
    }
    // Rows are bottom-up in B, G, R(, A) order.
    QImage image(width, height, bits == 32 ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    // Source row y goes to image row height - 1 - y. Example: with height 2, the first stored row
    // becomes row 1.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(height - 1 - y), bytes + 40 + stride * static_cast<size_t>(y),
                    static_cast<size_t>(width) * bytesPerPixel);
    board->setImage(image);
    return true;
}

} // namespace Platform
