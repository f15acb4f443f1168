#include "media/image_buffer.h"

#include "core/exception.h"
#include "tests/support/memory_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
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

// A band of DIB rows converted on its own gives the whole conversion's bytes at its place, for every
// format the writers take, widths that leave row padding, the last pixels of a row after the vector
// steps, a last band short of the band height, and an image shorter than its header (rows past it
// untouched in both).
TEST(ImageBuffer, RowsConvertedInBandsEqualTheWholeConversion) {
    struct Case {
        int format, width, height, headerHeight;
    } cases[] = {{88, 1, 5, 5},    {88, 5, 7, 7},     {88, 6, 3, 3},    {88, 7, 4, 4},    {88, 21, 9, 9},
                 {88, 1920, 6, 6}, {88, 1921, 5, 5},  {88, 33, 4, 9},   {87, 13, 7, 7},   {107, 10, 6, 6},
                 {13, 9, 5, 5},    {10, 7, 6, 6},     {11, 16, 5, 5},   {87, 4, 3, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << ": " << c.width << " x " << c.height << " of " << c.headerHeight);
        auto image = ImageBuffer::create(c.format, c.width, c.height);
        for (size_t i = 0; i < image->data.size; ++i)
            image->data.data()[i] = static_cast<uint8_t>(i * 7 + i / 251);
        BitmapInfoHeader header;
        ImageBuffer::getBitmapInfoHeader(header, c.format, c.width, c.headerHeight);
        const size_t stride = header.biSizeImage / static_cast<uint32_t>(c.headerHeight);
        std::vector<uint8_t> whole(header.biSizeImage, 0xA5);
        image->convertTo(header, whole.data());
        for (int band : {1, 2, 3, c.headerHeight}) {
            std::vector<uint8_t> banded(header.biSizeImage, 0xA5);
            std::vector<uint8_t> rows(stride * static_cast<size_t>(band) + 16);
            for (int first = 0; first < c.headerHeight; first += band) {
                const int count = std::min(band, c.headerHeight - first);
                std::fill(rows.begin(), rows.end(), uint8_t{0xA5});
                image->convertRowsTo(header, first, count, rows.data());
                for (size_t i = stride * static_cast<size_t>(count); i < rows.size(); ++i)
                    ASSERT_EQ(rows[i], 0xA5) << "past the band, byte " << i;
                std::memcpy(banded.data() + stride * static_cast<size_t>(first), rows.data(),
                            stride * static_cast<size_t>(count));
            }
            ASSERT_EQ(banded, whole) << "bands of " << band;
        }
        if (c.format == 88) { // the pixels themselves, bottom row first
            const uint8_t* top = image->row(c.height - 1);
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(whole[static_cast<size_t>(x) * 3 + static_cast<size_t>(k)], top[x * 4 + k]) << x;
            for (size_t i = static_cast<size_t>(c.width) * 3; i < stride; ++i)
                EXPECT_EQ(whole[i], 0xA5) << "padding " << i;
        }
    }
}

// Storage of 2 MB and more: a mapping of its own, starting on a 2 MB boundary, advised for large
// pages, rounded up to whole 2 MB pages only where that adds at most an eighth; smaller storage stays
// on the heap.
TEST(ImageData, LargeStorageIsAMappingAdvisedForLargePages) {
    ImageData::releaseKept();
    constexpr size_t Mb2 = size_t{2} << 20;
    const struct {
        size_t bytes;
        bool mapped;
        size_t capacity;
    } cases[] = {
        {Mb2 - 32, false, Mb2 - 32},                 // below the threshold: heap, as asked
        {Mb2, true, Mb2},                            // one whole large page
        {3840 * 1080, true, 2 * Mb2},                // a 1920x1080 YUY2 frame: 47,104 bytes added
        {Mb2 + 4096, true, Mb2 + 4096},              // a whole large page would add nearly half
        {3 * Mb2 + 100, true, 3 * Mb2 + 4096},       // 2 MB less 100 to add: more than an eighth
        {8 * Mb2 - 300000, true, 8 * Mb2},           // 300,000 short of 16 MB: within an eighth
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        ImageData data;
        data.reserve(c.bytes);
        EXPECT_EQ(data.mapped(), c.mapped);
        EXPECT_EQ(data.capacity(), c.capacity);
        ASSERT_NE(data.data(), nullptr);
        std::memset(data.data(), 0x5a, c.bytes);
        if (c.mapped) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(data.data()) % Mb2, 0u);
            const ::Test::Mapping mapping = ::Test::mappingOf(data.data());
            ASSERT_TRUE(mapping.found);
            if (::Test::largePagesOnAdvice()) {
                EXPECT_TRUE(mapping.advised);
            }
        } else {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(data.data()) % 32, 0u);
        }
    }
    ImageData::releaseKept();
}

// A freed mapping serves the next storage of the same mapped size, never one of another size, and
// never two images at once; at most KeptBlocks mappings and KeptBytes are kept.
TEST(ImageData, FreedMappingsServeTheNextImageOfTheirSizeAndNoHeldOne) {
    ImageData::releaseKept();
    constexpr int W = 1920, H = 1080; // YUY2: 4 MB mapped
    auto first = ImageBuffer::create(107, W, H);
    auto second = ImageBuffer::create(107, W, H);
    ASSERT_TRUE(first->data.mapped() && second->data.mapped());
    EXPECT_NE(first->data.data(), second->data.data());
    std::memset(second->row(0), 0x11, second->data.size);
    const uint8_t* firstStorage = first->data.data();
    first.reset();
    EXPECT_EQ(ImageData::keptBlocks(), 1u);
    EXPECT_EQ(ImageData::keptBytes(), size_t{4} << 20);
    // Another size does not take it.
    auto other = ImageBuffer::create(87, W, H);
    EXPECT_NE(other->data.data(), firstStorage);
    EXPECT_EQ(ImageData::keptBlocks(), 1u);
    // The same size does, once: the next one made while it is held gets storage of its own.
    auto third = ImageBuffer::create(107, W, H);
    auto fourth = ImageBuffer::create(107, W, H);
    EXPECT_EQ(third->data.data(), firstStorage);
    EXPECT_NE(fourth->data.data(), firstStorage);
    EXPECT_NE(fourth->data.data(), second->data.data());
    EXPECT_EQ(ImageData::keptBlocks(), 0u);
    std::memset(third->row(0), 0x22, third->data.size);
    std::memset(fourth->row(0), 0x33, fourth->data.size);
    for (size_t i = 0; i < second->data.size; i += 4096)
        ASSERT_EQ(second->data.data()[i], 0x11) << i;
    // Growing gives the old mapping back and takes a larger one.
    third->resize(W * 2, H);
    EXPECT_NE(third->data.data(), firstStorage);
    EXPECT_EQ(ImageData::keptBlocks(), 1u);

    // The bounds: six 4 MB images let go, four kept; then 40 MB ones, which only fit once in 64 MB.
    ImageData::releaseKept();
    std::vector<std::shared_ptr<ImageBuffer>> images;
    for (int i = 0; i < 6; ++i)
        images.push_back(ImageBuffer::create(107, W, H));
    images.clear();
    EXPECT_EQ(ImageData::keptBlocks(), ImageData::KeptBlocks);
    ImageData::releaseKept();
    for (int i = 0; i < 3; ++i)
        images.push_back(ImageBuffer::create(87, 4096, 2560));
    images.clear();
    EXPECT_EQ(ImageData::keptBlocks(), 1u);
    EXPECT_LE(ImageData::keptBytes(), ImageData::KeptBytes);
    ImageData::releaseKept();
    EXPECT_EQ(ImageData::keptBlocks(), 0u);
    EXPECT_EQ(ImageData::keptBytes(), 0u);
}
