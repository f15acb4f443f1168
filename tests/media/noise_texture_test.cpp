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

TEST(NoiseTexture, GeneratorStepIsFixed) {
    // Two independent runs give the same sequence.
    uint64_t a = 0xE6664C4F32C445C6ull, b = a;
    for (int i = 0; i < 1000; ++i) {
        a = Noise::step(a);
        b = Noise::step(b);
    }
    EXPECT_EQ(a, b);
    EXPECT_NE(a, 0xE6664C4F32C445C6ull);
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
