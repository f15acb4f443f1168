#include "tests/media/common_shaders.h"
#include "tests/media/gpu_pass.h"
#include "tests/media/shader_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

class LightingShader : public GpuTest::ShaderTest {};

using GpuTest::Picture;
using GpuTest::Rgba;

const uint32_t W = 4, H = 3;

struct Vec3 {
    float x, y, z;
};
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 normalize(Vec3 v) {
    const float l = std::sqrt(dot(v, v));
    return {v.x / l, v.y / l, v.z / l};
}
float saturate(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The lighting block: eight projections, eight 48-byte light records, the count and the ambient.
struct LightingBlock {
    float projection[8][16];
    struct {
        int32_t type;
        float pos[3];
        float col[4];
        float range, depth, dummy[2];
    } source[8];
    int32_t lightNum;
    float ambient[3];
};
static_assert(sizeof(LightingBlock) == 912);

// Ambient plus a directional light and a shadowed one over a table of normals, shine and depths.
TEST_F(LightingShader, AddsSpecularDiffuseTermsWithVarianceShadow) {
    auto& shaders = GpuTest::CommonShaders::get();
    std::vector<Rgba> normals, depths;
    for (uint32_t i = 0; i < W * H; ++i) {
        const Vec3 n{float(i % 3) - 1, float(i % 2), 1 + float(i % 4) * 0.5f};
        normals.push_back({n.x, n.y, n.z, i == 5 ? -1.0f : float(i % 5) / 5});
        depths.push_back({0.125f + float(i) / 16, 0, 0, 0});
    }
    Picture normalBuffer = GpuTest::makePicture(W, H, normals);
    Picture depthBuffer = GpuTest::makePicture(W, H, depths);
    const float m1 = 0.25f, m2 = 0.125f;
    // Large enough that the 5 x 5 taps around the centre stay away from the white border.
    Picture shadowMap = GpuTest::makePicture(16, 16, std::vector<Rgba>(256, Rgba{m1, m2, 0, 0}));

    LightingBlock block{};
    // The shadowed light's projection sends every pixel to the map centre at its own depth.
    block.projection[1][10] = 1;
    block.projection[1][15] = 1;
    const Vec3 l0 = normalize({0.3f, 0.4f, 1});
    const Vec3 l1 = normalize({-0.5f, 0.2f, 0.7f});
    block.source[0] = {1, {l0.x, l0.y, l0.z}, {0.5f, 0.75f, 1, 0.5f}, 0, 0, {0, 0}};
    block.source[1] = {2, {l1.x, l1.y, l1.z}, {1, 0.5f, 0.25f, 1}, 0, 0, {0, 0}};
    block.source[2] = {0, {1, 0, 0}, {9, 9, 9, 9}, 0, 0, {0, 0}};  // ambient records add nothing here
    block.lightNum = 3;
    block.ambient[0] = 0.125f;
    block.ambient[1] = 0.25f;
    block.ambient[2] = 0.375f;
    auto constants = GpuTest::makeConstants(&block, sizeof(block));

    // The 40-byte quad in clip space, carrying the view ray as NORMAL.
    const Vec3 ray{0.2f, -0.1f, 1};
    std::vector<float> vertices;
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (const auto& c : corners)
        vertices.insert(vertices.end(), {c[0], c[1], 0, ray.x, ray.y, ray.z, 0, 0, 1, 0});
    auto vertexBuffer = GpuTest::makeVertices(vertices.data(), uint32_t(vertices.size() * sizeof(float)));

    const Rgba background{0.5f, 0.5f, 0.5f, 1};
    Picture target = GpuTest::makePicture(W, H, std::vector<Rgba>(W * H, background));
    Picture blank = GpuTest::makePicture(1, 1, {Rgba{}});
    GpuTest::Pass pass;
    pass.quad = {&shaders.objectVertex(6), &shaders.objectLayout(6), vertexBuffer.get(), 40};
    pass.pixelShader = &shaders.objectPixel(3);
    pass.sources = {&normalBuffer, &depthBuffer, &blank, &shadowMap};
    pass.constants = constants.get();
    pass.sampler = shaders.sampler(7);
    pass.blend = shaders.blend(4);
    pass.rasterizer = shaders.rasterizer(0);
    GpuTest::drawPass(pass, target);
    const std::vector<Rgba> result = GpuTest::readPicture(target);

    const Vec3 V = normalize(ray);
    for (uint32_t i = 0; i < W * H; ++i) {
        SCOPED_TRACE(i);
        const Rgba n4 = normals[i];
        if (n4.a < 0) {
            EXPECT_TRUE(GpuTest::nearHalf(background, result[i])) << result[i];
            continue;
        }
        const Vec3 N = normalize({n4.r, n4.g, n4.b});
        const float rough = (1 - n4.a) * (1 - n4.a);
        const float a2 = rough * rough;
        Rgba expected{0.125f, 0.25f, 0.375f, 0};
        for (int k = 0; k < 2; ++k) {
            const Vec3 L = k == 0 ? l0 : l1;
            const Vec3 H = normalize({V.x + L.x, V.y + L.y, V.z + L.z});
            const float NL = saturate(dot(N, L)), NH = saturate(dot(N, H)), NV = saturate(dot(N, V));
            const float F = 0.04f + 0.96f * std::pow(1 - saturate(dot(H, L)), 5.0f);
            const float den = NH * NH * (a2 - 1) + 1;
            const float Dg = a2 / (den * den);
            const float Vis = 0.5f / (NL * std::sqrt(NV * NV * (1 - a2) + a2) + NV * std::sqrt(NL * NL * (1 - a2) + a2) + 0.00001f);
            const auto& c = block.source[k].col;
            Rgba term = Rgba{c[0], c[1], c[2], c[3]} * ((Dg * Vis * F + 1 - F) * NL);
            if (k == 1) {
                const float d = depths[i].r;
                const float variance = saturate(m2 - m1 * m1 + 0.0001f);
                term = term * (d < m1 ? 1.0f : variance / (variance + (d - m1) * (d - m1)));
            }
            expected = expected + term;
        }
        EXPECT_TRUE(GpuTest::nearHalf(expected, result[i], 2e-3f)) << "expected " << expected << ", got " << result[i];
    }
}

// The depth-of-field level: blur size from depth, the transparent layer taking over where it is
// nearer and either no opaque depth exists or it is mostly opaque; 65 where nothing was drawn.
TEST_F(LightingShader, DepthOfFieldLevelFollowsDepth) {
    auto& shaders = GpuTest::CommonShaders::get();
    const std::vector<float> opaque = {0, 0, 0.5f, 0.25f, 0.5f, 1, 0.125f, 0.75f, 0.5f, 0, 0.25f, 2};
    const std::vector<float> layer = {0, 0.5f, 0.75f, 0.5f, 0.25f, 1, 0.5f, 0.25f, 1, 0, 0.5f, 0.5f};
    const std::vector<float> layerAlpha = {0, 1, 0.75f, 0.25f, 1, 1, 1, 0.5f, 1, 0, 0.125f, 1};
    std::vector<Rgba> d, t, tc;
    for (size_t i = 0; i < opaque.size(); ++i) {
        d.push_back({opaque[i], 0, 0, 0});
        t.push_back({layer[i], 0, 0, 0});
        tc.push_back({0, 0, 0, layerAlpha[i]});
    }
    Picture depth = GpuTest::makePicture(W, H, d);
    Picture transparentDepth = GpuTest::makePicture(W, H, t);
    Picture transparent = GpuTest::makePicture(W, H, tc);
    const float block[4] = {51.2f, 8, 0, 0};  // focus at depth 1, level 8
    auto constants = GpuTest::makeConstants(block, sizeof(block));
    Picture target = GpuTest::makePicture(W, H, std::vector<Rgba>(W * H));
    GpuTest::Pass pass;
    pass.quad = shaders.positionQuad();
    pass.pixelShader = &shaders.objectPixel(5);
    pass.sources = {&depth, &transparentDepth, &transparent};
    pass.constants = constants.get();
    pass.blend = shaders.blend(4);
    pass.rasterizer = shaders.rasterizer(0);
    GpuTest::drawPass(pass, target);
    const std::vector<Rgba> result = GpuTest::readPicture(target);
    for (size_t i = 0; i < opaque.size(); ++i) {
        float z = opaque[i];
        if (z < layer[i] && (z <= 0 || layerAlpha[i] > 0.5f))
            z = layer[i];
        const float expected = z <= 0 ? 65 : std::min(64.0f, std::fabs((51.2f / z - 51.2f) / (51.2f / z)) * 8);
        EXPECT_TRUE(GpuTest::nearHalf(expected, result[i].r)) << i << ": expected " << expected << ", got " << result[i].r;
    }
}

} // namespace

namespace {

// Depth-of-field composite: sharp pixels are copied; blurred ones average their neighbourhood with
// weights that sum to a whole (a flat picture stays flat); neighbours beyond the level limit give
// way to the centre colour.
TEST_F(LightingShader, DepthOfFieldCompositeGathersByLevel) {
    auto& shaders = GpuTest::CommonShaders::get();
    const uint32_t w = 9, h = 9;
    auto composite = [&](const std::vector<Rgba>& colours, const std::vector<float>& levels) {
        std::vector<Rgba> levelPixels;
        for (float l : levels)
            levelPixels.push_back({l, 0, 0, 0});
        Picture tex = GpuTest::makePicture(w, h, colours);
        Picture blur = GpuTest::makePicture(w, h, levelPixels);
        Picture target = GpuTest::makePicture(w, h, std::vector<Rgba>(w * h));
        GpuTest::Pass pass;
        pass.quad = shaders.positionQuad();
        pass.pixelShader = &shaders.objectPixel(6);
        pass.sources = {&tex, &blur};
        pass.sampler = shaders.sampler(1);
        pass.blend = shaders.blend(4);
        pass.rasterizer = shaders.rasterizer(0);
        GpuTest::drawPass(pass, target);
        return GpuTest::readPicture(target);
    };

    std::vector<Rgba> colours;
    for (uint32_t i = 0; i < w * h; ++i)
        colours.push_back({float(i % 5) / 4, float(i % 7) / 8, 0.5f, 1});
    // Sharp everywhere: a copy.
    const auto sharp = composite(colours, std::vector<float>(w * h, 1));
    for (size_t i = 0; i < colours.size(); ++i)
        EXPECT_TRUE(GpuTest::nearHalf(colours[i], sharp[i])) << i << ": " << sharp[i];

    // A flat picture stays flat under any blur size.
    std::vector<float> levels;
    for (uint32_t i = 0; i < w * h; ++i)
        levels.push_back(float(i % 6) * 1.5f);
    const Rgba flat{0.25f, 0.5f, 0.75f, 1};
    const auto blurredFlat = composite(std::vector<Rgba>(w * h, flat), levels);
    for (size_t i = 0; i < blurredFlat.size(); ++i)
        EXPECT_TRUE(GpuTest::nearHalf(flat, blurredFlat[i], 4e-3f)) << i << ": " << blurredFlat[i];

    // The centre pixel blurs by 3 pixels, its neighbours lie beyond the limit: only the centre counts.
    std::vector<float> isolated(w * h, 70);
    isolated[4 * w + 4] = 3;
    const auto kept = composite(colours, isolated);
    EXPECT_TRUE(GpuTest::nearHalf(colours[4 * w + 4], kept[4 * w + 4], 4e-3f)) << kept[4 * w + 4];

    // With every level at 3 the centre mixes with its neighbours.
    const auto mixed = composite(colours, std::vector<float>(w * h, 3));
    EXPECT_FALSE(GpuTest::nearHalf(colours[4 * w + 4], mixed[4 * w + 4], 4e-3f)) << mixed[4 * w + 4];
}

} // namespace
