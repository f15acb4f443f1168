#include "media/image_buffer.h"

#include "core/exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Media;

TEST(ImageBuffer, DefaultPitchRoundsRowsUpTo32Bytes) {
    struct Case {
        int format, width, pitch;
    } cases[] = {{28, 1, 32}, {28, 8, 32}, {28, 9, 64}, {107, 100, 224}, {10, 100, 800}, {88, 5, 32}, {13, 3, 32}};
    for (const auto& c : cases) {
        auto image = ImageBuffer::create(c.format, c.width, 3);
        EXPECT_EQ(image->pitch, c.pitch) << c.format << " " << c.width;
        EXPECT_EQ(image->data.size, static_cast<size_t>(c.pitch) * 3);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(image->data.data()) % 32, 0u);
    }
}

TEST(ImageBuffer, ExplicitPitchAllowsOtherFormats) {
    ImageBuffer image;
    image.format = 41;
    image.resize(256, 256, 1024);
    EXPECT_EQ(image.data.size, 1024u * 256);
    EXPECT_THROW(image.resize(256, 256), System::Exception);
    EXPECT_EQ(image.width, 256);
    EXPECT_EQ(image.pitch, 1024);
}

TEST(ImageBuffer, StorageOnlyGrows) {
    auto image = ImageBuffer::create(28, 64, 64);
    const uint8_t* before = image->data.data();
    image->resize(8, 8);
    EXPECT_EQ(image->data.data(), before);
    EXPECT_EQ(image->data.size, 32u * 8);
}

TEST(ImageBuffer, SizesBeyondTheLargestPictureThrowAndLeaveTheImageAsItWas) {
    // At most 16384 a side and 8192 x 8192 pixels; storage is only reserved, never touched here.
    const struct {
        int width, height;
        bool taken;
    } cases[] = {{16384, 4096, true}, {4096, 16384, true}, {7680, 4320, true}, {16384, 4097, false},
                 {4097, 16384, false}, {8193, 8192, false}, {16385, 1, false}, {-1, 4, false}, {4, -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        auto image = ImageBuffer::create(28, 3, 2);
        std::string error;
        try {
            image->resize(c.width, c.height);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (c.taken) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(image->width, c.width);
            EXPECT_GE(image->data.size, size_t(c.width) * size_t(c.height) * 4);
        } else {
            EXPECT_NE(error.find("picture too large."), std::string::npos) << error;
            EXPECT_NE(error.find(std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels"), std::string::npos)
                << error;
            EXPECT_EQ(image->width, 3);
            EXPECT_EQ(image->height, 2);
            EXPECT_EQ(image->data.size, size_t(image->pitch) * 2);
        }
    }
    // The DIB size field of the largest 64-bit picture fits its 32 bits; beyond it the header is refused.
    BitmapInfoHeader header;
    ImageBuffer::getBitmapInfoHeader(header, 10, 16384, 4096);
    EXPECT_EQ(header.biSizeImage, 16384u * 8u * 4096u);
    EXPECT_THROW(ImageBuffer::getBitmapInfoHeader(header, 10, 16384, 16384), std::exception);
}

TEST(ImageBuffer, BitmapHeaders) {
    BitmapInfoHeader header;
    ImageBuffer::getBitmapInfoHeader(header, 88, 5, 7);
    EXPECT_EQ(header.biSizeImage, 16u * 7);
    EXPECT_EQ(header.biBitCount, 24);
    ImageBuffer::getBitmapInfoHeader(header, 107, 4, 2);
    EXPECT_EQ(header.biCompression, 0x32595559u);  // "YUY2"
    EXPECT_THROW(ImageBuffer::getBitmapInfoHeader(header, 28, 1, 1), System::Exception);
}

TEST(ImageBuffer, ThirtyTwoBitDibRowsFlipBothWays) {
    BitmapInfoHeader header;
    ImageBuffer::getBitmapInfoHeader(header, 87, 2, 2);
    const uint8_t dib[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    auto image = ImageBuffer::create(87, 2, 2);
    image->convertFrom(header, dib);
    EXPECT_EQ(image->row(0)[0], 9);  // the DIB's second row comes first
    uint8_t back[16] = {};
    image->convertTo(header, back);
    EXPECT_EQ(std::memcmp(back, dib, 16), 0);
}

TEST(ImageBuffer, TwentyFourBitRowsExpandAndMismatchZeroFills) {
    BitmapInfoHeader header;
    ImageBuffer::getBitmapInfoHeader(header, 88, 1, 2);
    const uint8_t dib[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    auto image = ImageBuffer::create(88, 1, 2);
    image->convertFrom(header, dib);
    EXPECT_EQ(image->row(0)[0], 4);
    EXPECT_EQ(image->row(0)[3], 0);
    auto wrong = ImageBuffer::create(87, 1, 2);
    std::memset(wrong->data.data(), 0x55, wrong->data.size);
    wrong->convertFrom(header, dib);
    for (size_t i = 0; i < wrong->data.size; ++i)
        ASSERT_EQ(wrong->data.data()[i], 0);
}

TEST(ImageBuffer, Yc48RowsGainAndLoseTheFourthValue) {
    BitmapInfoHeader header;
    ImageBuffer::getBitmapInfoHeader(header, 13, 2, 1);
    const int16_t dib[6] = {100, -5, 7, 200, 8, -9};
    auto image = ImageBuffer::create(13, 2, 1);
    image->convertFrom(header, dib);
    const auto* row = reinterpret_cast<const int16_t*>(image->row(0));
    EXPECT_EQ(row[4], 200);
    EXPECT_EQ(row[3], 0);
    int16_t back[6] = {};
    image->convertTo(header, back);
    EXPECT_EQ(std::memcmp(back, dib, sizeof(dib)), 0);
}
