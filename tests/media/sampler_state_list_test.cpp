/*
 * Draws a probe shader over a small source texture with each sampler of the list and checks every
 * output pixel against a processor model of that sampler's filter, addressing and border colour.
 * `address` maps an integer texel coordinate through a Direct3D address mode, `texel` turns that
 * into a colour or the border, and `sampleReference` builds point or bilinear samples from those
 * texels. A separate test checks the border colour and the fixed fields of every sampler
 * description.
 */
#include "media/shader_state_desc.h"
#include "tests/media/common_shaders.h"
#include "tests/media/gpu_pass.h"
#include "tests/media/shader_reference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using GpuTest::Rgba;
using namespace Platform::Gpu;

// Samples texture0 at uv = SV_Position.xy * scale + offset, so a pass can read outside 0..1.
const char* ProbeSource = R"(
Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);
cbuffer constant0 : register(b0)
{
    float2 scale;
    float2 offset;
};
float4 main(float4 position : SV_Position) : SV_Target
{
    return texture0.SampleLevel(sampler0, position.xy * scale + offset, 0);
}
)";

// Compiles the HLSL to SPIR-V and then to a pixel module; either failure throws with the
// compiler's messages, so the test stops with the reason.
std::shared_ptr<ShaderModule> probeShader() {
    std::vector<uint32_t> spirv;
    std::string messages;
    if (!compileHlsl("probe.hlsl", ProbeSource, "main", "ps_5_0", spirv, messages))
        throw std::runtime_error(messages);
    std::shared_ptr<ShaderModule> module;
    if (ShaderModule::create(Stage::Pixel, spirv.data(), spirv.size() * 4, module, &messages) < 0)
        throw std::runtime_error(messages);
    return module;
}

const uint32_t SourceWidth = 4, SourceHeight = 2;
// Row-major, four texels per row; the last texel's alpha of 0.5 also checks alpha through
// filtering.
const std::vector<Rgba> SourcePixels = {
    {1, 0, 0, 1},    {0, 1, 0, 1},    {0, 0, 1, 1},       {0.5f, 0.5f, 0, 1},
    {0, 0.5f, 0.5f, 1}, {0.25f, 0.25f, 0.25f, 1}, {0.75f, 0, 0.25f, 1}, {0, 0, 0, 0.5f},
};

// What each sampler of the list is meant to do.
struct SamplerExpectation {
    bool linear;
    AddressMode u, v;
    float border;
};
// Indexed by sampler number; entry 7 is the only one with a border of 1, which the descriptor test
// below checks as well.
const SamplerExpectation Expected[Shader::SamplerStateCount] = {
    {true, AddressMode::Border, AddressMode::Border, 0}, {true, AddressMode::Clamp, AddressMode::Clamp, 0},
    {true, AddressMode::Wrap, AddressMode::Wrap, 0},     {true, AddressMode::Mirror, AddressMode::Mirror, 0},
    {true, AddressMode::Mirror, AddressMode::Border, 0}, {false, AddressMode::Border, AddressMode::Border, 0},
    {false, AddressMode::Clamp, AddressMode::Clamp, 0},  {true, AddressMode::Border, AddressMode::Border, 1},
};

// The texel a Direct3D address mode gives for integer coordinate i, or -1 for the border.
int address(AddressMode mode, int i, int size) {
    switch (mode) {
    // Wrap, worked for i = -1 and size 4: -1 % 4 is -1, plus 4 gives 3, so texel 3.
    case AddressMode::Wrap: return ((i % size) + size) % size;
    case AddressMode::Mirror: {
        // Mirror repeats every 2·size; for i = -1 and size 4, m is 7, and 2·4-1-7 gives texel 0,
        // so the edge texel repeats.
        int m = ((i % (2 * size)) + 2 * size) % (2 * size);
        return m < size ? m : 2 * size - 1 - m;
    }
    case AddressMode::Clamp: return std::clamp(i, 0, size - 1);
    // Any other mode, here Border, gives -1 outside the texture.
    default: return i < 0 || i >= size ? -1 : i;
    }
}

Rgba texel(const SamplerExpectation& expected, int x, int y) {
    const int ax = address(expected.u, x, SourceWidth);
    const int ay = address(expected.v, y, SourceHeight);
    // If either axis falls outside, the sample is the border value in all four channels.
    if (ax < 0 || ay < 0)
        return {expected.border, expected.border, expected.border, expected.border};
    return SourcePixels[size_t(ay) * SourceWidth + size_t(ax)];
}

Rgba sampleReference(const SamplerExpectation& desc, float u, float v) {
    const float x = u * SourceWidth, y = v * SourceHeight;
    // Point sampling takes the texel that holds the sample.
    if (!desc.linear)
        return texel(desc, int(std::floor(x)), int(std::floor(y)));
    // Texel centres lie at k + 0.5, so bilinear weights are measured from the centre below. For u
    // = 0.5 and width 4, fx is 1.5, x0 is 1 and wx is 0.5, which mixes texels 1 and 2 equally.
    const float fx = x - 0.5f, fy = y - 0.5f;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const float wx = fx - x0, wy = fy - y0;
    return texel(desc, x0, y0) * ((1 - wx) * (1 - wy)) + texel(desc, x0 + 1, y0) * (wx * (1 - wy)) +
           texel(desc, x0, y0 + 1) * ((1 - wx) * wy) + texel(desc, x0 + 1, y0 + 1) * (wx * wy);
}

class SamplerAddressing : public GpuTest::ShaderTestWithParam<int> {};

// Sampling from u, v = -1 to 2 shows each sampler's filter, addressing and border colour.
TEST_P(SamplerAddressing, MatchesReferenceInsideAndOutside) {
    const int index = GetParam();
    const SamplerExpectation& desc = Expected[index];
    auto& shaders = GpuTest::CommonShaders::get();
    auto probe = probeShader();
    GpuTest::Picture source = GpuTest::makePicture(SourceWidth, SourceHeight, SourcePixels);
    const uint32_t width = 24, height = 12;
    GpuTest::Picture target = GpuTest::makePicture(width, height, std::vector<Rgba>(width * height));
    // u runs from -1 to 2 across the target, v likewise down it.
    const float constants[4] = {3.0f / width, 3.0f / height, -1, -1};
    auto buffer = GpuTest::makeConstants(constants, sizeof(constants));

    GpuTest::Pass pass;
    pass.quad = shaders.positionQuad();
    pass.pixelShader = probe.get();
    pass.sources = {&source};
    pass.constants = buffer.get();
    pass.sampler = shaders.sampler(index);
    pass.rasterizer = shaders.rasterizer(0);
    GpuTest::drawPass(pass, target);

    const std::vector<Rgba> result = GpuTest::readPicture(target);
    int outside = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Uses the same formula as the shader at the pixel centre, because SV_Position.xy is x
            // + 0.5.
            const float u = (x + 0.5f) * constants[0] + constants[2];
            const float v = (y + 0.5f) * constants[1] + constants[3];
            outside += u < 0 || u > 1 || v < 0 || v > 1;
            const Rgba expected = sampleReference(desc, u, v);
            EXPECT_TRUE(GpuTest::nearHalf(expected, result[y * width + x], 0.01f))
                << "at u " << u << " v " << v << ": expected " << expected << ", got " << result[y * width + x];
        }
    // Requires some samples outside 0..1, so that addressing and the border are exercised and not
    // only filtering.
    EXPECT_GT(outside, 0);
}

INSTANTIATE_TEST_SUITE_P(AllSamplers, SamplerAddressing, ::testing::Range(0, int(Shader::SamplerStateCount)));

TEST(SamplerStateDesc, BordersAreTransparentBlackExceptTheWhiteOne) {
    for (size_t i = 0; i < Shader::SamplerStateCount; ++i) {
        const auto desc = Shader::samplerStateDesc(i);
        // Sampler 7 has an opaque white border; every other sampler has a transparent black one.
        const float expected = i == 7 ? 1.0f : 0.0f;
        for (float c : desc.borderColor)
            EXPECT_EQ(c, expected) << i;
        EXPECT_EQ(desc.maxAnisotropy, 0u);
        EXPECT_EQ(desc.maxLOD, 0.0f);
        EXPECT_EQ(desc.comparisonFunc, ComparisonFunc::Always);
    }
}

} // namespace
