// The blur's processor walk (media/box_sum_rows.h): the plain half conversions give the vector
// ones' results, and the parts a walk is split into give the one-part result. Its bits against the
// compute passes are checked in tests/effects/blur_processor_test.cpp.

#include "media/box_sum_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using Media::BoxSumRows;

namespace {

// Half floats of every kind a sum meets: zeros of both signs, subnormals, negatives, values near
// the largest finite one (the sums overflow there), and ordinary colours.
std::vector<uint16_t> rowsOfHalves(uint32_t width, uint32_t height) {
    const uint16_t specials[] = {0x0000, 0x8000, 0x0001, 0x03FF, 0x8201, 0x0400, 0x7BFF, 0x7A00, 0xFBFF, 0x1234};
    std::vector<uint16_t> rows(size_t(width) * height * 4);
    uint32_t seed = 7;
    for (size_t i = 0; i < rows.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Mostly values in 0 .. 1 (exponents 0 .. 15 of the half), now and then a special one.
        rows[i] = (seed >> 28) == 0 ? specials[(seed >> 8) % std::size(specials)]
                                    : static_cast<uint16_t>(((seed >> 9) % 0x3C00u) | ((seed >> 27) == 1 ? 0x8000u : 0u));
    }
    return rows;
}

std::vector<uint16_t> walk(const BoxSumRows::Axis& a, bool alongY, const std::vector<uint16_t>& src, uint32_t width,
                           uint32_t height, BoxSumRows::Rounding rounding, unsigned threads) {
    const uint32_t outWidth = alongY ? width : uint32_t(a.length), outHeight = alongY ? uint32_t(a.length) : height;
    std::vector<uint16_t> out(size_t(outWidth) * outHeight * 4, 0xFFFF);
    EXPECT_TRUE(BoxSumRows::walk(a, alongY, reinterpret_cast<const uint8_t*>(src.data()), width * 8,
                                 alongY ? width : height, reinterpret_cast<uint8_t*>(out.data()), outWidth * 8, rounding,
                                 threads));
    return out;
}

} // namespace

TEST(BoxSumRows, PlainConversionsGiveTheVectorOnesResults) {
    if (!BoxSumRows::vectorized())
        GTEST_SKIP() << "no F16C on this processor";
    const uint32_t width = 83, height = 45;
    const auto src = rowsOfHalves(width, height);
    struct Row {
        int variant, first, second, segment;
    } rows[] = {{0, 5, 5, 40}, {0, 4, 3, 17}, {1, 3, 2, 64}, {2, 6, 5, 30}, {2, 2, 2, 1000}};
    for (const Row& row : rows)
        for (const bool alongY : {false, true})
            for (const auto rounding : {BoxSumRows::Rounding::TowardZero, BoxSumRows::Rounding::NearestEven}) {
                const uint32_t side = alongY ? height : width;
                BoxSumRows::Axis a;
                a.variant = row.variant;
                a.first = row.first;
                a.second = row.second;
                a.size = int32_t(side);
                a.between = int32_t(row.variant == 0 ? side + 2 * row.first : side);
                a.length = int32_t(row.variant == 0 ? side + 2 * (row.first + row.second) : side);
                a.divide = float(1.0 / ((2 * row.first + 1) * (2 * row.second + 1)));
                a.segment = row.segment;
                const auto vector = walk(a, alongY, src, width, height, rounding, 1);
                BoxSumRows::allowVector() = false;
                const auto plain = walk(a, alongY, src, width, height, rounding, 1);
                BoxSumRows::allowVector() = true;
                const auto split = walk(a, alongY, src, width, height, rounding, 4);
                size_t differ = 0;
                for (size_t i = 0; i < vector.size(); ++i)
                    differ += vector[i] != plain[i];
                EXPECT_EQ(differ, 0u) << "variant " << row.variant << " boxes " << row.first << " + " << row.second
                                      << (alongY ? " down" : " across") << " rounding " << int(rounding);
                EXPECT_TRUE(vector == split) << "variant " << row.variant << (alongY ? " down" : " across");
            }
}

// The vector walk takes its inner steps (every sample and intermediate pixel inside the line) in a
// loop of its own and the steps near the ends in the walk's own; the plain walk takes them all in
// the walk's own. Lines shorter than, as long as and just longer than the reach of both windows,
// walks that start and end inside it, equal and uneven boxes, and line counts that leave lanes of
// every width (whole groups of 32 and 4 columns, then single columns; groups of 4 rows, then single
// rows).
TEST(BoxSumRows, InnerStepsGiveTheWalksOwnResults) {
    if (!BoxSumRows::vectorized())
        GTEST_SKIP() << "no F16C on this processor";
    struct Boxes {
        int variant, first, second;
    } boxes[] = {{0, 5, 5}, {0, 3, 2}, {1, 2, 2}, {1, 4, 3}, {0, 1, 1}};
    size_t compared = 0;
    for (const Boxes& b : boxes) {
        // Output pixels a step reads: the windows of both boxes together.
        const int reach = 2 * (b.first + b.second) + 1;
        for (const int side : {1, reach - 1, reach, reach + 1, reach + 2, reach + 3, 2 * reach + 1, 61})
            for (const int segment : {5, 23, 1000})
                for (const bool alongY : {false, true}) {
                    if (side < 1)
                        continue;
                    const uint32_t lines = alongY ? 32 + 4 + 3 : 4 * 2 + 3;
                    const uint32_t width = alongY ? lines : uint32_t(side), height = alongY ? uint32_t(side) : lines;
                    const auto src = rowsOfHalves(width, height);
                    BoxSumRows::Axis a;
                    a.variant = b.variant;
                    a.first = b.first;
                    a.second = b.second;
                    a.size = side;
                    a.between = b.variant == 0 ? side + 2 * b.first : side;
                    a.length = b.variant == 0 ? a.between + 2 * b.second : side;
                    a.divide = float(1.0 / ((2 * b.first + 1) * (2 * b.second + 1)));
                    a.segment = segment;
                    for (const auto rounding : {BoxSumRows::Rounding::TowardZero, BoxSumRows::Rounding::NearestEven}) {
                        const auto vector = walk(a, alongY, src, width, height, rounding, 1);
                        BoxSumRows::allowVector() = false;
                        const auto plain = walk(a, alongY, src, width, height, rounding, 1);
                        BoxSumRows::allowVector() = true;
                        size_t differ = 0;
                        for (size_t i = 0; i < vector.size(); ++i)
                            differ += vector[i] != plain[i];
                        compared += vector.size();
                        EXPECT_EQ(differ, 0u) << "variant " << b.variant << " boxes " << b.first << " + " << b.second
                                              << " side " << side << " segment " << segment
                                              << (alongY ? " down" : " across") << " rounding " << int(rounding);
                    }
                }
    }
    EXPECT_GT(compared, 0u);
}

TEST(BoxSumRows, AxesThePassDoesNotWalkAreRefused) {
    BoxSumRows::Axis a;
    a.variant = 0;
    a.first = 2;
    a.second = 0;  // one box: the pass's own branch, not walked here
    a.size = a.between = a.length = a.segment = 8;
    a.divide = 0.2f;
    std::vector<uint16_t> src(64 * 4), dst(64 * 4, 0x1111);
    EXPECT_FALSE(BoxSumRows::walk(a, false, reinterpret_cast<const uint8_t*>(src.data()), 64, 8,
                                  reinterpret_cast<uint8_t*>(dst.data()), 64, BoxSumRows::Rounding::TowardZero, 1));
    a.second = 1;
    a.variant = 3;
    EXPECT_FALSE(BoxSumRows::walk(a, false, reinterpret_cast<const uint8_t*>(src.data()), 64, 8,
                                  reinterpret_cast<uint8_t*>(dst.data()), 64, BoxSumRows::Rounding::TowardZero, 1));
    EXPECT_EQ(dst, std::vector<uint16_t>(64 * 4, 0x1111));
}
