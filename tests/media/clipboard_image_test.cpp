/*
 * Tests how image buffers reach the clipboard. makeDib builds a 40-byte bitmap header followed by
 * the pixel rows. setImage puts a picture on the system clipboard, and Qt reads it back there. The
 * first test checks header fields for two formats; the second checks row order and channel order
 * after the round trip.
 */
#include "core/clipboard.h"
#include "media/image_buffer.h"
#include "tests/support/ui_thread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>

using namespace Media;

TEST(ClipboardImage, BitmapHeaderFollowsTheFormat) {
    struct Case {
        int format, bits;
    } cases[] = {{87, 32}, {88, 24}};
    for (const auto& c : cases) {
        auto image = ImageBuffer::create(c.format, 3, 2);
        const auto dib = System::Clipboard::makeDib(*image);
        BitmapInfoHeader header;
        // The header is copied out of the byte vector rather than read in place, so its fields are
        // read from a properly aligned struct.
        std::memcpy(&header, dib.data(), 40);
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biBitCount, c.bits);
        // A positive height marks rows stored bottom-up in a bitmap of this kind.
        EXPECT_EQ(header.biHeight, 2);
        // At 32 bits a row is 3 × 4 = 12 bytes; at 24 bits it is 3 × 3 = 9 bytes, padded to the
        // 4-byte row alignment of bitmaps, also 12. Two rows give 24.
        EXPECT_EQ(header.biSizeImage, 24u) << c.format;  // 12-byte rows for both
        EXPECT_EQ(dib.size(), 40u + 24u);
    }
}

TEST(ClipboardImage, PictureReachesTheClipboardTopRowFirst) {
    ::Test::ensureUiThread();
    auto image = ImageBuffer::create(87, 2, 2);
    // Each pixel is four bytes in B, G, R, A order: the top row is red then green, the bottom row
    // blue then white.
    const uint8_t rows[2][8] = {{0, 0, 255, 255, 0, 255, 0, 255}, {255, 0, 0, 255, 255, 255, 255, 255}};
    std::memcpy(image->row(0), rows[0], 8);
    std::memcpy(image->row(1), rows[1], 8);
    // Clipboard access needs the UI thread that ensureUiThread set up first.
    ASSERT_TRUE(System::Clipboard::setImage(*image));
    const QImage board = QGuiApplication::clipboard()->image();
    ASSERT_EQ(board.width(), 2);
    EXPECT_EQ(board.pixelColor(0, 0), QColor(255, 0, 0));  // B, G, R = 0, 0, 255 in the top row
    EXPECT_EQ(board.pixelColor(1, 0), QColor(0, 255, 0));
    EXPECT_EQ(board.pixelColor(0, 1), QColor(0, 0, 255));
}
