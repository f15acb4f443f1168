#include "media/noise_texture.h"
#include "media/resource_buffer.h"
#include "tests/support/gpu_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace Media;

TEST(NoiseTexture, RandomTableHoldsEveryStepCentreOnce) {
    auto table = Noise::randomTable();
    EXPECT_NE(table[0], 0.5f / 65536.0f) << "the table is shuffled";
    std::sort(table.begin(), table.end());
    for (uint32_t k = 0; k < 65536; ++k)
        ASSERT_EQ(table[k], (k + 0.5f) / 65536.0f) << k;
}

TEST(NoiseTexture, SmoothNoiseSpansMinusHalfToHalfAndWraps) {
    const auto table = Noise::noiseTable();
    const auto [low, high] = std::minmax_element(table.begin(), table.end());
    EXPECT_FLOAT_EQ(*low, -0.5f);
    EXPECT_NEAR(*high, 0.5f, 1e-6);
    EXPECT_EQ(Noise::noiseTable(), table);
}

// The expected numbers below were worked out by a separate implementation of the generator and the
// two table algorithms (64-bit integer steps; the table values in single precision, summed in the
// order the filter's formula gives), not by this code.
TEST(NoiseTexture, GeneratorStepIsFixed) {
    uint64_t x = 0xE6664C4F32C445C6ull;
    EXPECT_EQ(Noise::step(x), 0xE8683E430D4620D0ull);
    for (int i = 0; i < 1000; ++i)
        x = Noise::step(x);
    EXPECT_EQ(x, 0x1E7DDA384F312F3Aull);
}

TEST(NoiseTexture, TablesHoldTheirFixedValues) {
    const auto random = Noise::randomTable();
    const struct {
        size_t at;
        float value;
    } randoms[] = {{0, 0.12450408935546875f},     {1, 0.7635116577148438f}, {2, 0.8580703735351562f},
                   {3, 0.20665740966796875f},     {12345, 0.8673629760742188f}, {65535, 0.7604751586914062f}};
    for (const auto& r : randoms)
        EXPECT_EQ(random[r.at], r.value) << r.at;
    // Row 0 takes its upper neighbours from row 255 (the filter wraps at every edge).
    const auto noise = Noise::noiseTable();
    const struct {
        size_t at;
        float value;
    } smooth[] = {{0, -0.06174576282501221f}, {1, 0.004020094871520996f}, {2, 0.017649710178375244f},
                  {300, -0.010699152946472168f}, {65535, -0.2569487988948822f}};
    for (const auto& n : smooth)
        EXPECT_FLOAT_EQ(noise[n.at], n.value) << n.at;
}

namespace {
class NoiseUpload : public ::Test::GpuFixture {};
}

TEST_F(NoiseUpload, TexturesHoldTheTables) {
    std::shared_ptr<ResourceBuffer> random, noise;
    createRandomBuffer(random);
    createNoiseBuffer(noise);
    ASSERT_EQ(random->format, 41);
    ASSERT_EQ(random->width, 256u);
    std::vector<float> back(65536);
    service->context()->readTexture(*random->texture, back.data(), 1024);
    EXPECT_EQ(back, Noise::randomTable());
    service->context()->readTexture(*noise->texture, back.data(), 1024);
    EXPECT_EQ(back, Noise::noiseTable());
}
