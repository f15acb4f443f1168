#include "media/shader_list.h"
#include "tests/media/common_shaders.h"
#include "tests/media/gpu_pass.h"
#include "tests/media/shader_reference.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class ObjectShader : public GpuTest::ShaderTest {};

using GpuTest::Picture;
using GpuTest::Rgba;

const uint32_t W = 6, H = 4;

// Pixel coordinates to clip space, stored as the rows the object shaders dot with the position;
// the third row passes z through.
Shader::ObjectConstant objectConstant(float alpha, int blend) {
    Shader::ObjectConstant c{};
    const float rows[16] = {2.0f / W, 0, 0, -1, 0, -2.0f / H, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(c.projection, rows, sizeof(rows));
    c.alpha = alpha;
    c.blend = blend;
    c.normalWorld[0] = c.normalWorld[5] = c.normalWorld[10] = c.normalWorld[15] = 1;
    c.shine = 0.5f;
    return c;
}

// A rectangle of coloured vertices (x, y, z; r, g, b, a) as a strip.
std::vector<float> colouredQuad(float left, float top, float right, float bottom, float z, Rgba c) {
    return {left, top, z, c.r, c.g, c.b, c.a,     right, top, z, c.r, c.g, c.b, c.a,
            left, bottom, z, c.r, c.g, c.b, c.a,  right, bottom, z, c.r, c.g, c.b, c.a};
}

struct ObjectDraw {
    int vertexShader;
    int pixelShader;
    std::vector<float> vertices;
    uint32_t stride;
    Shader::ObjectConstant constants;
    int blendState;
    std::vector<const Picture*> sources;
    std::vector<Picture*> perPixel;
    int sampler = -1;
};

ObjectDraw objectDraw(int vs, int ps, std::vector<float> vertices, uint32_t stride, Shader::ObjectConstant constants,
                      int blendState, std::vector<const Picture*> sources = {}, std::vector<Picture*> perPixel = {}) {
    return {vs, ps, std::move(vertices), stride, constants, blendState, std::move(sources), std::move(perPixel)};
}

void drawObject(const ObjectDraw& draw, Picture& target) {
    auto& shaders = GpuTest::CommonShaders::get();
    auto vertices = GpuTest::makeVertices(draw.vertices.data(), uint32_t(draw.vertices.size() * sizeof(float)));
    auto constants = GpuTest::makeConstants(&draw.constants, sizeof(draw.constants));
    GpuTest::Pass pass;
    pass.quad = {&shaders.objectVertex(draw.vertexShader), &shaders.objectLayout(draw.vertexShader), vertices.get(),
                 draw.stride};
    pass.pixelShader = &shaders.objectPixel(draw.pixelShader);
    pass.sources = draw.sources;
    pass.constants = constants.get();
    pass.vertexConstants = constants.get();
    pass.blend = shaders.blend(draw.blendState);
    pass.sampler = draw.sampler >= 0 ? shaders.sampler(draw.sampler) : nullptr;
    pass.rasterizer = shaders.rasterizer(0);
    pass.perPixel = draw.perPixel;
    GpuTest::drawPass(pass, target);
}

std::vector<Rgba> frameColours() {
    std::vector<Rgba> frame;
    for (uint32_t i = 0; i < W * H; ++i)
        frame.push_back({float(i % 3) / 4, float(i % 4) / 4, 0.5f, 0.5f + float(i % 2) / 4});
    return frame;
}

bool inside(uint32_t x, uint32_t y) { return x >= 1 && x < 5 && y >= 1 && y < 3; }

// The coloured flat object: straight vertex colour made premultiplied and faded, placed by the
// projection rows, composited over the frame; with a blend mode, blended with the frame copy.
TEST_F(ObjectShader, ColouredFlatObjectIsPlacedAndBlended) {
    const Rgba colour{0.5f, 0.25f, 1, 0.5f};
    const Rgba premultiplied = GpuTest::withAlpha(colour * colour.a, colour.a) * 0.5f;
    for (int mode : {0, 3, 6}) {
        SCOPED_TRACE(mode);
        const std::vector<Rgba> frame = frameColours();
        Picture target = GpuTest::makePicture(W, H, frame);
        Picture copy = GpuTest::makePicture(W, H, frame);
        drawObject(objectDraw(3, 7, colouredQuad(1, 1, 5, 3, 0.5f, colour), 28, objectConstant(0.5f, mode), 0, {nullptr, &copy}), target);
        const std::vector<Rgba> result = GpuTest::readPicture(target);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                const Rgba d = frame[y * W + x];
                Rgba expected = d;
                if (inside(x, y)) {
                    const Rgba out = GpuTest::blendPicture(mode, premultiplied, d, 1);
                    expected = out + d * (1 - out.a);
                }
                EXPECT_TRUE(GpuTest::nearHalf(expected, result[y * W + x]))
                    << "(" << x << ", " << y << "): expected " << expected << ", got " << result[y * W + x];
            }
    }
}

// The textured flat object: one texel per pixel (a footprint of one), faded by vertex and object alpha.
TEST_F(ObjectShader, TexturedFlatObjectSamplesTexelPerPixel) {
    std::vector<Rgba> texels;
    for (uint32_t i = 0; i < 4 * 2; ++i)
        texels.push_back({float(i) / 8, 1 - float(i) / 8, 0.25f, 0.75f});
    Picture texture = GpuTest::makePicture(4, 2, texels);
    const std::vector<Rgba> frame = frameColours();
    Picture target = GpuTest::makePicture(W, H, frame);
    // x, y, z; u, v; alpha.
    const float a = 0.75f;
    std::vector<float> vertices = {1, 1, 0.5f, 0, 0, a, 5, 1, 0.5f, 1, 0, a, 1, 3, 0.5f, 0, 1, a, 5, 3, 0.5f, 1, 1, a};
    ObjectDraw draw = objectDraw(0, 0, vertices, 24, objectConstant(0.5f, 0), 4, {&texture});
    draw.sampler = 1;
    drawObject(draw, target);
    const std::vector<Rgba> result = GpuTest::readPicture(target);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const Rgba expected = inside(x, y) ? texels[(y - 1) * 4 + (x - 1)] * (a * 0.5f) : frame[y * W + x];
            EXPECT_TRUE(GpuTest::nearHalf(expected, result[y * W + x]))
                << "(" << x << ", " << y << "): expected " << expected << ", got " << result[y * W + x];
        }
}

// The depth pipeline: an opaque object writes depth, a nearer translucent one goes into the
// transparent layer without touching the frame, one behind the depth is dropped, and the
// composite pass lays the layer over the frame.
TEST_F(ObjectShader, DepthPipelineKeepsOneTransparentLayer) {
    const std::vector<Rgba> frame(W * H, Rgba{0.25f, 0.25f, 0.25f, 1});
    Picture target = GpuTest::makePicture(W, H, frame);
    Picture depth = GpuTest::makePicture(W, H, std::vector<Rgba>(W * H));
    Picture transparent = GpuTest::makePicture(W, H, std::vector<Rgba>(W * H));
    Picture transparentDepth = GpuTest::makePicture(W, H, std::vector<Rgba>(W * H));
    std::vector<Picture*> buffers = {&depth, &transparent, &transparentDepth};

    const Rgba opaque{1, 0.5f, 0, 1};
    drawObject(objectDraw(4, 8, colouredQuad(1, 1, 5, 3, 0.5f, opaque), 28, objectConstant(1, 0), 0, {}, buffers), target);
    const Rgba glass{0, 0.5f, 1, 0.5f};
    drawObject(objectDraw(4, 8, colouredQuad(0, 0, 4, 4, 0.75f, glass), 28, objectConstant(1, 0), 0, {}, buffers), target);
    drawObject(objectDraw(4, 8, colouredQuad(0, 0, 6, 4, 0.25f, Rgba{0, 1, 0, 1}), 28, objectConstant(1, 0), 0, {}, buffers), target);

    // Where an opaque object meets the surface already drawn at the same depth, it is drawn at half
    // strength and writes no buffer.
    const Rgba blue{0, 0, 1, 1};
    drawObject(objectDraw(4, 8, colouredQuad(1, 1, 5, 3, 0.5f, blue), 28, objectConstant(1, 0), 0, {}, buffers), target);

    const Rgba glassPremultiplied = GpuTest::withAlpha(glass * glass.a, glass.a);
    std::vector<Rgba> afterObjects = GpuTest::readPicture(target);
    const std::vector<Rgba> depths = GpuTest::readPicture(depth);
    const std::vector<Rgba> layer = GpuTest::readPicture(transparent);
    const std::vector<Rgba> layerDepths = GpuTest::readPicture(transparentDepth);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const size_t i = y * W + x;
            SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
            const bool solid = inside(x, y);
            const bool glazed = x < 4;
            // Where no opaque depth exists the far object is opaque and wins the frame.
            const Rgba expectedFrame = solid ? blue * 0.5f + opaque * 0.5f : Rgba{0, 1, 0, 1};
            EXPECT_TRUE(GpuTest::nearHalf(expectedFrame, afterObjects[i])) << afterObjects[i];
            EXPECT_NEAR(depths[i].r, solid ? 0.5f : 0.25f, 1e-3f);
            EXPECT_NEAR(layerDepths[i].r, glazed ? 0.75f : (solid ? 0.5f : 0.25f), 1e-3f);
            EXPECT_TRUE(GpuTest::nearHalf(glazed ? glassPremultiplied : Rgba{}, layer[i])) << layer[i];
        }

    // Composite: the layer lies in front of the depth wherever it exists.
    auto& shaders = GpuTest::CommonShaders::get();
    GpuTest::Pass composite;
    composite.quad = shaders.positionQuad();
    composite.pixelShader = &shaders.objectPixel(4);
    composite.blend = shaders.blend(0);
    composite.rasterizer = shaders.rasterizer(0);
    composite.perPixel = buffers;
    GpuTest::drawPass(composite, target);
    const std::vector<Rgba> result = GpuTest::readPicture(target);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const size_t i = y * W + x;
            const Rgba under = afterObjects[i];
            const Rgba expected = x < 4 ? glassPremultiplied + under * (1 - glassPremultiplied.a) : under;
            EXPECT_TRUE(GpuTest::nearHalf(expected, result[i]))
                << "(" << x << ", " << y << "): expected " << expected << ", got " << result[i];
        }
    // The composite leaves the buffers as they were.
    const std::vector<Rgba> layerAfter = GpuTest::readPicture(transparent);
    const std::vector<Rgba> depthsAfter = GpuTest::readPicture(depth);
    const std::vector<Rgba> layerDepthsAfter = GpuTest::readPicture(transparentDepth);
    for (size_t i = 0; i < layer.size(); ++i) {
        EXPECT_TRUE(GpuTest::nearHalf(layer[i], layerAfter[i])) << i << ": " << layer[i] << " became " << layerAfter[i];
        EXPECT_EQ(depths[i].r, depthsAfter[i].r) << i;
        EXPECT_EQ(layerDepths[i].r, layerDepthsAfter[i].r) << i;
    }
}

// A translucent fragment drawn with a mode that replaces the frame (blend state 4) only feeds the
// transparent layer: it writes the frame copy back, so the frame keeps its pixels.
TEST_F(ObjectShader, TranslucentFragmentUnderReplacementKeepsTheFrame) {
    const std::vector<Rgba> frame = frameColours();
    Picture target = GpuTest::makePicture(W, H, frame);
    Picture copy = GpuTest::makePicture(W, H, frame);
    std::vector<Picture> buffers;
    for (int i = 0; i < 3; ++i)
        buffers.push_back(GpuTest::makePicture(W, H, std::vector<Rgba>(W * H)));
    std::vector<Picture*> perPixel = {&buffers[0], &buffers[1], &buffers[2]};
    const Rgba glass{0, 0.5f, 1, 0.5f};
    drawObject(objectDraw(4, 8, colouredQuad(1, 1, 5, 3, 0.5f, glass), 28, objectConstant(1, 22), 4, {nullptr, &copy},
                          perPixel),
               target);
    const std::vector<Rgba> result = GpuTest::readPicture(target);
    const std::vector<Rgba> layer = GpuTest::readPicture(buffers[1]);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const size_t i = y * W + x;
            EXPECT_TRUE(GpuTest::nearHalf(frame[i], result[i])) << "(" << x << ", " << y << "): " << result[i];
            // The layer holds the blend mode's colour against the frame.
            const Rgba expectedLayer =
                inside(x, y) ? GpuTest::blendPicture(22, GpuTest::withAlpha(glass * glass.a, glass.a), frame[i], 1)
                             : Rgba{};
            ASSERT_LT(expectedLayer.a, 0.99f);
            EXPECT_TRUE(GpuTest::nearHalf(expectedLayer, layer[i])) << "(" << x << ", " << y << "): " << layer[i];
        }
}

// With normals: the opaque surface stores its turned unit normal (negated on back faces) and
// shine, the transparent layer the normal of the fragment that dominates it.
TEST_F(ObjectShader, NormalPipelineStoresTurnedNormals) {
    Picture target = GpuTest::makePicture(W, H, std::vector<Rgba>(W * H, Rgba{0, 0, 0, 1}));
    std::vector<Picture> buffers;
    for (int i = 0; i < 5; ++i)
        buffers.push_back(GpuTest::makePicture(W, H, std::vector<Rgba>(W * H)));
    std::vector<Picture*> perPixel;
    for (auto& b : buffers)
        perPixel.push_back(&b);

    Shader::ObjectConstant constants = objectConstant(1, 0);
    // Rows: x' = z, y' = x, z' = y.
    const float turn[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    std::memcpy(constants.normalWorld, turn, sizeof(turn));
    constants.shine = 0.25f;
    auto quad = [](float z, Rgba c, float nx, float ny, float nz, bool backFacing = false) {
        std::vector<float> v;
        // Clockwise on screen faces the viewer; the back-facing strip covers column 5 only.
        const float front[4][2] = {{1, 1}, {5, 1}, {1, 3}, {5, 3}};
        const float back[4][2] = {{6, 0}, {5, 0}, {6, 4}, {5, 4}};
        for (const auto& p : backFacing ? back : front)
            v.insert(v.end(), {p[0], p[1], z, nx, ny, nz, c.r, c.g, c.b, c.a});
        return v;
    };
    drawObject(objectDraw(5, 9, quad(0.5f, Rgba{1, 1, 1, 1}, 1.2f, 0, 1.6f), 40, constants, 0, {}, perPixel), target);
    drawObject(objectDraw(5, 9, quad(0.75f, Rgba{1, 0, 0, 0.5f}, 0, 3, 0), 40, constants, 0, {}, perPixel), target);
    drawObject(objectDraw(5, 9, quad(0.5f, Rgba{1, 1, 1, 1}, 1.2f, 0, 1.6f, true), 40, constants, 0, {}, perPixel),
               target);

    const std::vector<Rgba> normals = GpuTest::readPicture(buffers[3]);
    const std::vector<Rgba> layerNormals = GpuTest::readPicture(buffers[4]);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const size_t i = y * W + x;
            SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
            const bool covered = inside(x, y);
            const Rgba expectedNormal = covered ? Rgba{0.8f, 0.6f, 0, 0.25f}
                                        : x == 5 ? Rgba{-0.8f, -0.6f, 0, 0.25f} : Rgba{};
            EXPECT_TRUE(GpuTest::nearHalf(expectedNormal, normals[i])) << normals[i];
            // An opaque surface in front of an empty layer marks the layer's normal as absent.
            const Rgba expectedLayer = covered ? Rgba{0, 0, 1, 0.25f} : x == 5 ? Rgba{0, 0, 0, -1} : Rgba{};
            EXPECT_TRUE(GpuTest::nearHalf(expectedLayer, layerNormals[i])) << layerNormals[i];
        }
}

// Shadow maps keep the nearest depth to the light and its square, for fragments opaque enough.
TEST_F(ObjectShader, ShadowMapKeepsNearestDepthAndItsSquare) {
    auto& shaders = GpuTest::CommonShaders::get();
    Picture map = GpuTest::makePicture(W, H, std::vector<Rgba>(W * H, Rgba{1, 1, 1, 1}));
    Shader::ObjectConstant constants = objectConstant(1, 0);
    auto objectBlock = GpuTest::makeConstants(&constants, sizeof(constants));
    auto lightBlock = GpuTest::makeConstants(constants.projection, 64);
    auto shadow = [&](int vs, int ps, const std::vector<float>& vertices, uint32_t stride, const Picture* texture) {
        auto buffer = GpuTest::makeVertices(vertices.data(), uint32_t(vertices.size() * sizeof(float)));
        GpuTest::Pass pass;
        pass.quad = {&shaders.objectVertex(vs), &shaders.objectLayout(vs), buffer.get(), stride};
        pass.pixelShader = &shaders.objectPixel(ps);
        if (texture)
            pass.sources = {texture};
        pass.sampler = shaders.sampler(1);
        pass.vertexConstants = objectBlock.get();
        pass.vertexConstants1 = lightBlock.get();
        pass.blend = shaders.blend(4);
        pass.rasterizer = shaders.rasterizer(0);
        pass.targetIsPerPixel = true;
        GpuTest::drawPass(pass, map);
    };
    shadow(8, 11, colouredQuad(1, 1, 5, 3, 0.5f, Rgba{1, 1, 1, 1}), 28, nullptr);
    shadow(8, 11, colouredQuad(0, 0, 6, 4, 0.75f, Rgba{1, 1, 1, 1}), 28, nullptr);
    // Too transparent: ignored.
    shadow(8, 11, colouredQuad(0, 0, 6, 4, 0.25f, Rgba{1, 1, 1, 0.25f}), 28, nullptr);
    // Textured: texture alpha 1 times vertex alpha 0.5 is just enough.
    Picture texture = GpuTest::makePicture(2, 2, std::vector<Rgba>(4, Rgba{1, 1, 1, 1}));
    const std::vector<float> textured = {0, 0, 0.125f, 0, 0, 0.5f, 2, 0, 0.125f, 1, 0, 0.5f,
                                         0, 2, 0.125f, 0, 1, 0.5f, 2, 2, 0.125f, 1, 1, 0.5f};
    shadow(7, 10, textured, 24, &texture);

    const std::vector<Rgba> result = GpuTest::readPicture(map);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const float z = x < 2 && y < 2 ? 0.125f : inside(x, y) ? 0.5f : 0.75f;
            EXPECT_TRUE(GpuTest::nearHalf(Rgba{z, z * z, z, z}, result[y * W + x]))
                << "(" << x << ", " << y << "): " << result[y * W + x];
        }
}

} // namespace
