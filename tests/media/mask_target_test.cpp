// Drawing into A8 (mask) targets: the stored byte is the alpha the pass or object produced, blended
// as the state's alpha half blends it, and reads back through the swizzle as (0, 0, 0, alpha).

#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader_list.h"
#include "media/shader_resource.h"
#include "media/shader_state_desc.h"
#include "tests/media/common_shaders.h"
#include "tests/media/gpu_pass.h"
#include "tests/media/shader_reference.h"
#include "tests/support/gpu_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using GpuTest::Picture;
using GpuTest::Rgba;
using Platform::Gpu::Dxgi::A8_UNORM;

// Sources whose colour differs from their alpha (a pass that wrote colour into the mask would show),
// second sources for the dual-source states, and mask targets.
const std::vector<Rgba> Sources = {
    {0.9f, 0.25f, 0.75f, 0.5f}, {0.1f, 0, 0.5f, 1},          {0.8f, 0.6f, 0.4f, 0},  {0.25f, 0.9f, 0.5f, 0.25f},
    {0.75f, 1, 0.25f, 0.75f},   {1.5f, 0.5f, 0.25f, 0.875f}, {0.6f, 0.25f, 0.375f, 0.125f}, {0.5f, 0.5f, 0.5f, 0.625f},
};
const std::vector<Rgba> Seconds = {
    {0.5f, 0, 0, 0.25f}, {0, 1, 0, 1},     {0, 0, 1, 0},       {1, 1, 1, 0.5f},
    {0, 0, 0, 0.75f},    {0.5f, 0.5f, 0.5f, 0.125f}, {1, 0, 1, 1}, {0.25f, 0.25f, 0.25f, 0.625f},
};
const std::vector<float> TargetAlphas = {0.5f, 1, 0.75f, 0, 0.25f, 1, 0.375f, 0.875f};

std::vector<Rgba> maskPixels(const std::vector<float>& alphas) {
    std::vector<Rgba> pixels;
    for (float a : alphas)
        pixels.push_back({0, 0, 0, a});
    return pixels;
}

// What the byte of an A8 target holds for a value.
float stored(float value) { return std::round(std::clamp(value, 0.0f, 1.0f) * 255.0f) / 255.0f; }

constexpr float ByteTolerance = 1.0f / 255.0f + 1e-4f;

struct BlendCase {
    int index;
    Rgba factor;
};

std::ostream& operator<<(std::ostream& out, const BlendCase& c) {
    return out << "state " << c.index << " factor " << c.factor;
}

class MaskBlend : public GpuTest::ShaderTestWithParam<BlendCase> {};

// A pass through each blend state leaves in the mask the alpha that state computes.
TEST_P(MaskBlend, StoresTheAlphaOfTheState) {
    const BlendCase& param = GetParam();
    auto& shaders = GpuTest::CommonShaders::get();
    const uint32_t width = static_cast<uint32_t>(Sources.size());
    Picture source = GpuTest::makePicture(width, 1, Sources);
    Picture second = GpuTest::makePicture(width, 1, Seconds);
    Picture mask = GpuTest::makePicture(width, 1, maskPixels(TargetAlphas), A8_UNORM);

    const bool dualSource = param.index >= 5 && param.index <= 7;
    GpuTest::Pass pass;
    pass.quad = shaders.positionQuad();
    pass.pixelShader = &shaders.screen(dualSource ? 7 : 2);
    pass.sources = dualSource ? std::vector<const Picture*>{&source, &second} : std::vector<const Picture*>{&source};
    pass.blend = shaders.blend(param.index);
    pass.blendFactor = &param.factor.r;
    pass.rasterizer = shaders.rasterizer(0);
    GpuTest::drawPass(pass, mask);

    const std::vector<uint8_t> bytes = GpuTest::readMaskBytes(mask);
    for (size_t i = 0; i < Sources.size(); ++i) {
        const Rgba target{0, 0, 0, stored(TargetAlphas[i])};
        const float expected = GpuTest::blendStateResult(param.index, Sources[i], Seconds[i], target, param.factor).a;
        EXPECT_NEAR(float(bytes[i]) / 255.0f, std::clamp(expected, 0.0f, 1.0f), ByteTolerance) << "pixel " << i;
    }
}

std::vector<BlendCase> allStates() {
    std::vector<BlendCase> cases;
    for (int i = 0; i < static_cast<int>(Shader::BlendStateCount); ++i)
        cases.push_back({i, {0.25f, 0.5f, 0.75f, 0.375f}});
    cases.push_back({20, {1, 1, 1, 1}});
    cases.push_back({21, {1, 1, 1, 1}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllStates, MaskBlend, ::testing::ValuesIn(allStates()));

class MaskPass : public GpuTest::ShaderTest {};

// Full-screen passes write their alpha into the mask, under blending off and premultiplied over;
// sampling the mask then reads (0, 0, 0, alpha).
TEST_F(MaskPass, PassesWriteAlphaAndReadBackThroughTheSwizzle) {
    auto& shaders = GpuTest::CommonShaders::get();
    const uint32_t width = static_cast<uint32_t>(Sources.size());
    Picture source = GpuTest::makePicture(width, 1, Sources);
    const float fill[4] = {0.8f, 0.6f, 0.2f, 0.25f};
    const float half[4] = {0.5f, 0, 0, 0};
    auto fillConstants = GpuTest::makeConstants(fill, sizeof(fill));
    auto halfConstants = GpuTest::makeConstants(half, sizeof(half));

    struct Case {
        int entry;
        Platform::Gpu::Buffer* constants;
        float (*alpha)(const Rgba& source);
    };
    const Case cases[] = {
        {3, fillConstants.get(), [](const Rgba&) { return 0.25f; }},
        {4, nullptr, [](const Rgba&) { return 1.0f; }},
        {9, halfConstants.get(), [](const Rgba& s) { return s.a * 0.5f; }},
        {14, nullptr, [](const Rgba&) { return 1.0f; }},
    };
    for (const int state : {4, 0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "entry " << c.entry << ", blend state " << state);
            Picture mask = GpuTest::makePicture(width, 1, maskPixels(TargetAlphas), A8_UNORM);
            GpuTest::Pass pass;
            pass.quad = shaders.positionQuad();
            pass.pixelShader = &shaders.screen(c.entry);
            pass.sources = {&source};
            pass.constants = c.constants;
            pass.blend = shaders.blend(state);
            pass.rasterizer = shaders.rasterizer(0);
            GpuTest::drawPass(pass, mask);

            // Swizzled: the plain copy pass reads the mask into a float picture.
            Picture copy = GpuTest::makePicture(width, 1, std::vector<Rgba>(width, Rgba{1, 1, 1, 1}));
            GpuTest::Pass read;
            read.quad = shaders.positionQuad();
            read.pixelShader = &shaders.screen(2);
            read.sources = {&mask};
            read.blend = shaders.blend(4);
            read.rasterizer = shaders.rasterizer(0);
            GpuTest::drawPass(read, copy);

            const std::vector<uint8_t> bytes = GpuTest::readMaskBytes(mask);
            const std::vector<Rgba> sampled = GpuTest::readPicture(copy);
            for (size_t i = 0; i < width; ++i) {
                const float a = c.alpha(Sources[i]);
                const float expected = state == 4 ? a : a + stored(TargetAlphas[i]) * (1 - a);
                EXPECT_NEAR(float(bytes[i]) / 255.0f, expected, ByteTolerance) << "pixel " << i;
                EXPECT_TRUE(GpuTest::nearHalf(Rgba{0, 0, 0, float(bytes[i]) / 255.0f}, sampled[i]))
                    << "pixel " << i << ": " << sampled[i];
            }
        }
    }
}

// Pixel coordinates of a W x H target to clip space, as the rows the object shaders dot with the
// position.
Shader::ObjectConstant objectConstant(float width, float height, float alpha) {
    Shader::ObjectConstant c{};
    const float rows[16] = {2.0f / width, 0, 0, -1, 0, -2.0f / height, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(c.projection, rows, sizeof(rows));
    c.alpha = alpha;
    c.blend = 0;
    c.normalWorld[0] = c.normalWorld[5] = c.normalWorld[10] = c.normalWorld[15] = 1;
    return c;
}

// A coloured object (flat pipeline) drawn into a mask: inside its rectangle the mask takes the
// object's alpha by the blend state, outside it keeps its own.
TEST_F(MaskPass, ObjectDrawsItsAlphaIntoTheMask) {
    auto& shaders = GpuTest::CommonShaders::get();
    const uint32_t W = 6, H = 4;
    // Colour (0.9, 0.8, 0.7) at alpha 0.5, object alpha 0.8: the shader's alpha is 0.4.
    const float r = 0.9f, g = 0.8f, b = 0.7f, a = 0.5f;
    const std::vector<float> quad = {1, 1, 0, r, g, b, a, 5, 1, 0, r, g, b, a, 1, 3, 0, r, g, b, a, 5, 3, 0, r, g, b, a};
    const float objectAlpha = 0.4f;
    auto vertices = GpuTest::makeVertices(quad.data(), uint32_t(quad.size() * sizeof(float)));
    const Shader::ObjectConstant constant = objectConstant(float(W), float(H), 0.8f);
    auto constants = GpuTest::makeConstants(&constant, sizeof(constant));

    struct Case {
        int state;
        float (*result)(float s, float d);
    };
    const Case cases[] = {
        {0, [](float s, float d) { return s + d * (1 - s); }},
        {9, [](float s, float d) { return d * (1 - s); }},
        {16, [](float s, float d) { return std::max(s, d); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "blend state " << c.state);
        Picture mask = GpuTest::makePicture(W, H, std::vector<Rgba>(W * H, Rgba{0, 0, 0, 0.75f}), A8_UNORM);
        Picture frame = GpuTest::makePicture(W, H, std::vector<Rgba>(W * H, Rgba{}));
        GpuTest::Pass pass;
        pass.quad = {&shaders.objectVertex(3), &shaders.objectLayout(3), vertices.get(), 28};
        pass.pixelShader = &shaders.objectPixel(7);
        pass.sources = {nullptr, &frame};
        pass.constants = constants.get();
        pass.vertexConstants = constants.get();
        pass.blend = shaders.blend(c.state);
        pass.rasterizer = shaders.rasterizer(0);
        GpuTest::drawPass(pass, mask);

        const std::vector<Rgba> pixels = GpuTest::readPicture(mask);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                const bool inside = x >= 1 && x < 5 && y >= 1 && y < 3;
                const float expected = inside ? c.result(objectAlpha, stored(0.75f)) : stored(0.75f);
                EXPECT_NEAR(pixels[y * W + x].a, expected, ByteTolerance) << "pixel " << x << ", " << y;
            }
    }
}

// The depth pipeline into a mask: an opaque object, a translucent one in front kept in the
// transparent layer, then the composite; the per-pixel buffers keep colour and alpha (the mask
// render buffer keeps its transparent layer in the pixel format), the mask only alpha.
TEST_F(MaskPass, DepthPipelineAndCompositeLeaveTheLayersAlpha) {
    auto& shaders = GpuTest::CommonShaders::get();
    const uint32_t W = 6, H = 4;
    Picture mask = GpuTest::makePicture(W, H, std::vector<Rgba>(W * H), A8_UNORM);
    Picture depth = GpuTest::makePicture(W, H, std::vector<Rgba>(W * H));
    Picture transparent = GpuTest::makePicture(W, H, std::vector<Rgba>(W * H));
    Picture transparentDepth = GpuTest::makePicture(W, H, std::vector<Rgba>(W * H));
    const Shader::ObjectConstant constant = objectConstant(float(W), float(H), 1.0f);
    auto constants = GpuTest::makeConstants(&constant, sizeof(constant));

    auto draw = [&](float left, float top, float right, float bottom, float z, Rgba c, int pixelShader, int vertexShader) {
        const std::vector<float> quad = {left, top, z, c.r, c.g, c.b, c.a,    right, top, z, c.r, c.g, c.b, c.a,
                                         left, bottom, z, c.r, c.g, c.b, c.a, right, bottom, z, c.r, c.g, c.b, c.a};
        auto vertices = GpuTest::makeVertices(quad.data(), uint32_t(quad.size() * sizeof(float)));
        GpuTest::Pass pass;
        if (vertexShader < 0) {
            pass.quad = shaders.positionQuad();
        } else {
            pass.quad = {&shaders.objectVertex(vertexShader), &shaders.objectLayout(vertexShader), vertices.get(), 28};
            pass.constants = constants.get();
            pass.vertexConstants = constants.get();
        }
        pass.pixelShader = &shaders.objectPixel(pixelShader);
        pass.blend = shaders.blend(0);
        pass.rasterizer = shaders.rasterizer(0);
        pass.perPixel = {&depth, &transparent, &transparentDepth};
        GpuTest::drawPass(pass, mask);
    };
    draw(1, 1, 5, 3, 0.5f, Rgba{0.9f, 0.5f, 0.1f, 1}, 8, 4);       // opaque
    draw(0, 0, 4, 4, 0.75f, Rgba{0.2f, 0.6f, 0.9f, 0.5f}, 8, 4);    // translucent, nearer
    const std::vector<Rgba> afterObjects = GpuTest::readPicture(mask);
    draw(0, 0, 0, 0, 0, Rgba{}, 4, -1);                                // composite

    const std::vector<Rgba> result = GpuTest::readPicture(mask);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const size_t i = y * W + x;
            const bool solid = x >= 1 && x < 5 && y >= 1 && y < 3;
            EXPECT_NEAR(afterObjects[i].a, solid ? 1.0f : 0.0f, ByteTolerance) << "pixel " << x << ", " << y;
            const float under = solid ? 1.0f : 0.0f;
            const float expected = x < 4 ? 0.5f + under * 0.5f : under;
            EXPECT_NEAR(result[i].a, expected, ByteTolerance) << "pixel " << x << ", " << y;
        }
}

// A mask render buffer of the Direct3D service's mask format: a common pass through the media
// layer's draw, then both read-backs (the mask's own bytes, and RGBA8 through the sampled view).
class MaskRenderBuffer : public Test::GpuFixture {};

TEST_F(MaskRenderBuffer, DrawsAndReadsBackTheMaskAlpha) {
    ASSERT_EQ(service->maskFormat, A8_UNORM);
    const int32_t W = 3, H = 2;
    auto image = Media::ImageBuffer::create(28, W, H);
    const uint8_t pixels[W * H][4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 64},
                                      {200, 100, 50, 0}, {10, 20, 30, 32}, {255, 255, 255, 192}};
    for (int y = 0; y < H; ++y)
        std::memcpy(image->row(y), pixels[y * W], W * 4);
    const int32_t yuv[2] = {0, 0};
    Media::ResourceBuffer picture(*image, yuv);

    Media::RenderBuffer mask(service->maskFormat, 1, 0);
    mask.createTexture2D(W, H);
    const float clear[4] = {0.3f, 0.6f, 0.9f, 0.5f};
    mask.clear(clear);
    // Premultiplied over: a + 0.5 (1 - a).
    lists->shaders.pixelShaders[2].draw(mask, picture, static_cast<Platform::Gpu::Buffer*>(nullptr),
                                        lists->blendStates[0].createResource());

    EXPECT_EQ(mask.getTransparentBuffer()->format, service->pixelFormat)
        << "the transparent layer of a mask keeps colour and alpha";

    const auto bytes = mask.createImageBuffer();
    ASSERT_EQ(bytes->format, A8_UNORM);
    std::shared_ptr<Media::ImageBuffer> rgba;
    mask.convertToImageBuffer(rgba, 28, false);
    ASSERT_EQ(rgba->format, 28);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float a = pixels[y * W + x][3] / 255.0f;
            const int expected = int(std::lround((a + stored(0.5f) * (1 - a)) * 255.0f));
            const int byte = bytes->row(y)[x];
            EXPECT_NEAR(byte, expected, 1) << "pixel " << x << ", " << y;
            const uint8_t* read = rgba->row(y) + x * 4;
            EXPECT_EQ(read[0], 0);
            EXPECT_EQ(read[1], 0);
            EXPECT_EQ(read[2], 0);
            EXPECT_EQ(read[3], byte) << "pixel " << x << ", " << y;
        }
}

// Shaders with early returns and discards still leave their alpha (or nothing) in the mask; a
// shader without a four-float colour output has no mask variant.
TEST_F(MaskRenderBuffer, ReturnsAndDiscardsKeepTheirMeaning) {
    Media::PixelShader shader;
    shader.loadFromSource("mask_branches.hlsl", R"(
float4 main(float4 p : SV_Position) : SV_Target {
    if (p.x < 1) return float4(0.9, 0.9, 0.9, 0.25);
    if (p.x < 2) discard;
    return float4(0.1, 0.2, 0.3, 0.75);
}
)", "main");
    ASSERT_TRUE(shader.shader->hasMaskVariant());
    Media::RenderBuffer mask(service->maskFormat, 1, 0);
    mask.createTexture2D(3, 1);
    const float clear[4] = {0, 0, 0, 0.5f};
    mask.clear(clear);
    Media::ResourceBuffer unused(1, 1);
    shader.draw(mask, unused);
    const auto bytes = mask.createImageBuffer();
    EXPECT_NEAR(bytes->row(0)[0], 64, 1);
    EXPECT_NEAR(bytes->row(0)[1], 128, 1) << "discarded: the mask keeps its value";
    EXPECT_NEAR(bytes->row(0)[2], 191, 1);

    Media::PixelShader level;
    level.loadFromSource("mask_level.hlsl", "float main(float4 p : SV_Position) : SV_Target { return p.x; }", "main");
    EXPECT_FALSE(level.shader->hasMaskVariant());
}

} // namespace
