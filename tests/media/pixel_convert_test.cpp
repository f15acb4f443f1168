// The movie frame's YUY2 conversion on the processor (media/pixel_convert.h) converts a row eight
// pixels at a time where eight remain and two at a time after that. A pixel's value does not
// depend on its neighbours, so every order of the sum must give the same halves either way: pieces
// of a row narrower than eight pixels (converted two at a time only) against the same pixels of the
// whole row. Its bits against the device's pass are checked in tests/media/yuv_format_test.cpp.

#include "media/image_buffer.h"
#include "media/pixel_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using Media::ImageBuffer;
using Media::PixelConvert;

namespace {

// A BT.709-like table with an offset in every entry, so that every product and sum counts.
constexpr float kTransform[4][4] = {{1.7927f, 1.1644f, 0.0f, 0.0f},
                                    {-0.5329f, 1.1644f, -0.2132f, 0.0f},
                                    {0.0f, 1.1644f, 2.1124f, 0.0f},
                                    {0.0f, 0.0f, 0.0f, 1.0f}};
constexpr float kOffset[4] = {-0.50196f, -0.062745f, -0.50196f, 0.0f};

std::vector<uint16_t> convert(const ImageBuffer& image, uint32_t width, uint32_t height, PixelConvert::Sum sum) {
    std::vector<uint16_t> rows(size_t(width) * height * 4, 0xFFFF);
    EXPECT_TRUE(PixelConvert::yuy2ToHalf(image, width, height, kTransform, kOffset, sum,
                                         reinterpret_cast<uint8_t*>(rows.data()), width * 8, 1));
    return rows;
}

} // namespace

TEST(PixelConvert, EightPixelsAtOnceGiveThePairsHalves) {
    if (!PixelConvert::available())
        GTEST_SKIP() << "no AVX2 and F16C on this processor";
    static const bool fused = __builtin_cpu_supports("fma");
    // 8 + 8 + 6 pixels, then an odd width whose last pixel stands alone.
    for (const uint32_t width : {22u, 21u, 8u}) {
        const uint32_t height = 5;
        auto image = ImageBuffer::create(107, int(width + 1), int(height));
        uint32_t seed = 11;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < (width + 1) * 2; ++x) {
                seed = seed * 1664525u + 1013904223u;
                image->row(int(y))[x] = static_cast<uint8_t>(seed >> 24);
            }
        for (const auto sum : {PixelConvert::Sum::Forward, PixelConvert::Sum::Backward, PixelConvert::Sum::ForwardFused,
                               PixelConvert::Sum::BackwardFused}) {
            if (!fused && (sum == PixelConvert::Sum::ForwardFused || sum == PixelConvert::Sum::BackwardFused))
                continue;
            const auto whole = convert(*image, width, height, sum);
            size_t differ = 0, compared = 0;
            // Pieces of six pixels (three texels) from every even column: two at a time only.
            for (uint32_t x0 = 0; x0 < width; x0 += 2) {
                const uint32_t piece = std::min<uint32_t>(6, width - x0);
                auto part = ImageBuffer::create(107, int(piece + 1), int(height));
                for (uint32_t y = 0; y < height; ++y)
                    std::memcpy(part->row(int(y)), image->row(int(y)) + x0 * 2, (piece + 1) / 2 * 4);
                const auto pairs = convert(*part, piece, height, sum);
                for (uint32_t y = 0; y < height; ++y)
                    for (uint32_t x = 0; x < piece * 4; ++x, ++compared)
                        differ += pairs[size_t(y) * piece * 4 + x] != whole[(size_t(y) * width + x0) * 4 + x];
            }
            EXPECT_GT(compared, 0u);
            EXPECT_EQ(differ, 0u) << "width " << width << " sum " << int(sum);
        }
    }
}
