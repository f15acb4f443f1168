/*
 * Runs the shared screen and compute shader entries on small half-float pictures and checks each
 * output pixel against a CPU formula. runScreen builds a target (zeroed or from given pixels) and
 * an optional constant buffer. It then binds the quad, entry, sources, sampler and blend state,
 * draws once and reads the target back. expectPixels compares with nearHalf plus an optional extra
 * tolerance and reports failures by x and y. at gives a default pixel outside the picture, which
 * the offset tests expect where a shader reads past an edge. Entries that map each pixel alone are
 * parameterized; blend modes get their own parameterized suite; the last tests dispatch
 * single-pixel compute writes and copies.
 */
#include "tests/media/common_shaders.h"
#include "tests/media/gpu_pass.h"
#include "tests/media/shader_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

class CommonShader : public GpuTest::ShaderTest {};

using GpuTest::Rgba;
using GpuTest::Picture;

// Pixels exact in half floats: ordinary colours, values above 1 and below 0, alphas 0 and 1.
const uint32_t Width = 5, Height = 3;
// Fifteen pixels laid out row-major as Width 5 by Height 3.
const std::vector<Rgba> Pixels = {
    {0.5f, 0.25f, 0.125f, 0.5f}, {1, 1, 1, 1},          {0, 0, 0, 0},         {1.5f, -0.25f, 0.75f, 1},
    {0.25f, 0.5f, 0.75f, 0.25f}, {0.125f, 0.5f, 0, 0.75f}, {2, 0.5f, 0.25f, 0.5f}, {0.75f, 0.75f, 0.75f, 0},
    {0.375f, 0.625f, 0.875f, 1}, {0.0625f, 0.125f, 0.25f, 0.125f}, {0.5f, 0.5f, 0.5f, 0.5f},
    {-0.5f, 0.25f, 1.25f, 0.75f}, {0.3f, 0.6f, 0.9f, 0.6f}, {1, 0, 0, 0.25f}, {0, 1, 0.5f, 1},
};

// Row-major lookup, y × width + x. Coordinates outside the picture return a default Rgba instead
// of indexing out of range.
Rgba at(const std::vector<Rgba>& pixels, uint32_t width, uint32_t height, int x, int y) {
    if (x < 0 || y < 0 || x >= int(width) || y >= int(height))
        return {};
    return pixels[size_t(y) * width + size_t(x)];
}

// Describes one screen draw: the entry index, sources bound in order, and optional raw constants
// with their byte size. textured picks the textured quad, and -1 for sampler or blend means none
// is bound.
struct ScreenRun {
    int entry;
    std::vector<const Picture*> sources;
    const void* constants = nullptr;
    uint32_t constantSize = 0;
    bool textured = false;
    int sampler = -1;
    int blend = -1;
};

std::vector<Rgba> runScreen(const ScreenRun& run, uint32_t width, uint32_t height,
                            const std::vector<Rgba>& initial = {}) {
    auto& shaders = GpuTest::CommonShaders::get();
    // A non-empty initial must hold exactly width × height pixels; otherwise the target starts as
    // width × height default pixels.
    Picture target = GpuTest::makePicture(width, height, initial.empty() ? std::vector<Rgba>(width * height) : initial);
    std::shared_ptr<Platform::Gpu::Buffer> constants;
    // With no constants the buffer stays null, so pass.constants is null too.
    if (run.constants)
        constants = GpuTest::makeConstants(run.constants, run.constantSize);
    GpuTest::Pass pass;
    pass.quad = run.textured ? shaders.texturedQuad() : shaders.positionQuad();
    pass.pixelShader = &shaders.screen(run.entry);
    pass.sources = run.sources;
    pass.constants = constants.get();
    pass.sampler = run.sampler >= 0 ? shaders.sampler(run.sampler) : nullptr;
    pass.blend = run.blend >= 0 ? shaders.blend(run.blend) : nullptr;
    pass.rasterizer = shaders.rasterizer(0);
    GpuTest::drawPass(pass, target);
    return GpuTest::readPicture(target);
}

void expectPixels(const std::vector<Rgba>& expected, const std::vector<Rgba>& actual, uint32_t width,
                  float extra = 0.0f) {
    ASSERT_EQ(expected.size(), actual.size());
    // Failures report (i % width, i / width); for example, i = 7 with width 5 is pixel (2, 1).
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(GpuTest::nearHalf(expected[i], actual[i], extra))
            << "pixel (" << i % width << ", " << i / width << "): expected " << expected[i] << ", got " << actual[i];
}

// A per-pixel case: the screen entry, a readable name, and the CPU formula applied to each source
// pixel.
struct PixelCase {
    int entry;
    const char* name;
    std::function<Rgba(Rgba)> expected;
};

std::ostream& operator<<(std::ostream& out, const PixelCase& c) { return out << c.entry << " " << c.name; }

class PerPixelPass : public GpuTest::ShaderTestWithParam<PixelCase> {};

// Passes that map each pixel on its own, against their formulas.
TEST_P(PerPixelPass, MapsEveryPixel) {
    Picture source = GpuTest::makePicture(Width, Height, Pixels);
    // Only entry and the single source are set; every other ScreenRun field keeps its default, so
    // no constants, sampler or blend state are bound.
    const std::vector<Rgba> result = runScreen({GetParam().entry, {&source}}, Width, Height);
    std::vector<Rgba> expected;
    for (const Rgba& p : Pixels)
        expected.push_back(GetParam().expected(p));
    expectPixels(expected, result, Width);
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The name generator turns each case into EntryN, so test names follow the entry index.
INSTANTIATE_TEST_SUITE_P(
    CommonShaders, PerPixelPass,
    ::testing::Values(
        PixelCase{2, "copy", [](Rgba p) { return p; }},
        PixelCase{4, "white", [](Rgba) { return Rgba{1, 1, 1, 1}; }},
        PixelCase{12, "premultiply", [](Rgba p) { return GpuTest::withAlpha(p * p.a, p.a); }},
        PixelCase{13, "unpremultiply",
                  [](Rgba p) { return p.a == 0 ? Rgba{} : GpuTest::withAlpha(p * (1 / p.a), p.a); }},
        PixelCase{14, "opaque", [](Rgba p) { return GpuTest::withAlpha(p, 1); }},
        PixelCase{15, "clamp to alpha",
                  [](Rgba p) {
                      // Every channel, alpha included, is clamped to [0, alpha]; for example,
                      // (1.5, -0.25, 0.75, 1) becomes (1, 0, 0.75, 1).
                      Rgba r;
                      for (int i = 0; i < 4; ++i)
                          r[i] = std::min(std::max(p[i], 0.0f), p.a);
                      return r;
                  }},
        PixelCase{16, "saturate", [](Rgba p) { return Rgba{clamp01(p.r), clamp01(p.g), clamp01(p.b), clamp01(p.a)}; }}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return "Entry" + std::to_string(info.param.entry); });

// Entry 3 fills with the constant colour and takes no source. Entry 8 scales that colour by each
// source pixel's alpha. Entry 9 scales each source pixel by the first float of its constants.
TEST_F(CommonShader, FillAndColourPassesUseTheirConstants) {
    Picture source = GpuTest::makePicture(Width, Height, Pixels);
    const float color[4] = {0.25f, 0.5f, 0.75f, 0.5f};
    std::vector<Rgba> fill(Pixels.size(), Rgba{0.25f, 0.5f, 0.75f, 0.5f});
    expectPixels(fill, runScreen({3, {}, color, 16}, Width, Height), Width);

    std::vector<Rgba> shaped;
    for (const Rgba& p : Pixels)
        shaped.push_back(Rgba{0.25f, 0.5f, 0.75f, 0.5f} * p.a);
    expectPixels(shaped, runScreen({8, {&source}, color, 16}, Width, Height), Width);

    // Only the first float is read as the opacity; the other three pad the buffer to 16 bytes.
    const float alpha[4] = {0.375f, 0, 0, 0};
    std::vector<Rgba> faded;
    for (const Rgba& p : Pixels)
        faded.push_back(p * 0.375f);
    expectPixels(faded, runScreen({9, {&source}, alpha, 16}, Width, Height), Width);
}

// Stored as four 16-byte rows; each output component is one row dotted with the input.
TEST_F(CommonShader, ColourTransformsUseStoredRows) {
    Picture source = GpuTest::makePicture(Width, Height, Pixels);
    struct {
        float rows[4][4];
        float offset[4];
    } constants = {{{0.5f, 0.25f, 0, 0.125f}, {0, 1, -0.5f, 0}, {0.25f, 0.25f, 0.25f, 0.25f}, {0, 0, 0.5f, 0.5f}},
                   {0.125f, -0.25f, 0.5f, 0}};
    auto apply = [&](Rgba v) {
        Rgba out;
        for (int i = 0; i < 4; ++i)
            out[i] = constants.rows[i][0] * v.r + constants.rows[i][1] * v.g + constants.rows[i][2] * v.b +
                     constants.rows[i][3] * v.a;
        return out;
    };
    const Rgba offset{constants.offset[0], constants.offset[1], constants.offset[2], constants.offset[3]};
    std::vector<Rgba> toRgb, toYuv;
    for (const Rgba& p : Pixels) {
        toRgb.push_back(apply(GpuTest::withAlpha(p, 1) + offset));
        toYuv.push_back(apply(Rgba{clamp01(p.r), clamp01(p.g), clamp01(p.b), clamp01(p.a)}) + offset);
    }
    expectPixels(toRgb, runScreen({0, {&source}, &constants, sizeof(constants)}, Width, Height), Width);
    expectPixels(toYuv, runScreen({1, {&source}, &constants, sizeof(constants)}, Width, Height), Width);
}

TEST_F(CommonShader, OffsetCopiesReadTransparentOrEdgeOutside) {
    Picture source = GpuTest::makePicture(Width, Height, Pixels);
    // Output (x, y) reads source (x + 2, y - 1). For output (4, 0) that is (6, -1): entry 5 gives
    // a transparent pixel there, while entry 6 clamps to the edge and reads (4, 0).
    const int32_t offset[4] = {2, -1, 0, 0};
    std::vector<Rgba> shifted, clamped;
    for (int y = 0; y < int(Height); ++y)
        for (int x = 0; x < int(Width); ++x) {
            shifted.push_back(at(Pixels, Width, Height, x + 2, y - 1));
            clamped.push_back(at(Pixels, Width, Height, std::min(x + 2, int(Width) - 1), std::max(y - 1, 0)));
        }
    expectPixels(shifted, runScreen({5, {&source}, offset, 16}, Width, Height), Width);
    expectPixels(clamped, runScreen({6, {&source}, offset, 16}, Width, Height), Width);

    // The aligned pass: opacity at 0, offset at 4.
    struct {
        float alpha;
        int32_t offset[2];
        float pad;
    } aligned{0.5f, {-1, 1}, 0};
    std::vector<Rgba> expected;
    for (int y = 0; y < int(Height); ++y)
        for (int x = 0; x < int(Width); ++x)
            expected.push_back(at(Pixels, Width, Height, x - 1, y + 1) * 0.5f);
    // Entry 10 reads source (x - 1, y + 1) scaled by 0.5; reads past the left or bottom edge give
    // the default pixel.
    expectPixels(expected, runScreen({10, {&source}, &aligned, sizeof(aligned)}, Width, Height), Width);
}

TEST_F(CommonShader, BoxReductionsAverageClampedRuns) {
    Picture source = GpuTest::makePicture(Width, Height, Pixels);
    const int32_t constants[4] = {3, -1, 0, 0};  // step 3, offset -1
    std::vector<Rgba> across, down;
    for (int y = 0; y < int(Height); ++y)
        for (int x = 0; x < 2; ++x) {
            Rgba sum;
            for (int i = 0; i < 3; ++i)
                sum = sum + at(Pixels, Width, Height, std::clamp(x * 3 - 1 + i, 0, int(Width) - 1), y);
            across.push_back(sum * (1.0f / 3));
        }
    expectPixels(across, runScreen({17, {&source}, constants, 16}, 2, Height), 2);
    for (int y = 0; y < 1; ++y)
        for (int x = 0; x < int(Width); ++x) {
            Rgba sum;
            for (int i = 0; i < 3; ++i)
                sum = sum + at(Pixels, Width, Height, x, std::clamp(y * 3 - 1 + i, 0, int(Height) - 1));
            down.push_back(sum * (1.0f / 3));
        }
    // Down, the 3 rows shrink to one, averaging rows 0 (clamped from -1), 0 and 1.
    expectPixels(down, runScreen({18, {&source}, constants, 16}, Width, 1), Width);
}

TEST_F(CommonShader, ThresholdAndExponentialForms) {
    Picture source = GpuTest::makePicture(Width, Height, Pixels);
    // Weight w = max(0, luma - 0.25) × 2. Colour channels are p × w capped at 0.75, and alpha is w
    // capped at 1.
    const float threshold[4] = {0.25f, 2.0f, 0.75f, 0};
    std::vector<Rgba> bright;
    for (const Rgba& p : Pixels) {
        const float w = std::max(0.0f, GpuTest::luma(p) - 0.25f) * 2.0f;
        bright.push_back({std::min(p.r * w, 0.75f), std::min(p.g * w, 0.75f), std::min(p.b * w, 0.75f), std::min(w, 1.0f)});
    }
    expectPixels(bright, runScreen({20, {&source}, threshold, 16}, Width, Height), Width);

    // Each colour channel becomes exp(clamp(c) × 1.5 + 1) and alpha is kept; for example, 0.5
    // becomes exp(1.75).
    const float base[4] = {1.5f, 0, 0, 0};
    std::vector<Rgba> exponential;
    for (const Rgba& p : Pixels)
        exponential.push_back({std::exp(clamp01(p.r) * 1.5f + 1), std::exp(clamp01(p.g) * 1.5f + 1),
                               std::exp(clamp01(p.b) * 1.5f + 1), p.a});
    const std::vector<Rgba> up = runScreen({21, {&source}, base, 16}, Width, Height);
    expectPixels(exponential, up, Width);

    // The inverse pass on the exponential form gives the clamped colour back.
    Picture raised = GpuTest::makePicture(Width, Height, up);
    const float inverse[4] = {1 / 1.5f, 0, 0, 0};
    std::vector<Rgba> back;
    for (const Rgba& p : Pixels)
        back.push_back({clamp01(p.r), clamp01(p.g), clamp01(p.b), p.a});
    // The extra 2e-3 allows for the raised values being stored in half floats before the inverse
    // reads them.
    expectPixels(back, runScreen({22, {&raised}, inverse, 16}, Width, Height), Width, 2e-3f);
}

TEST_F(CommonShader, ResizeCopiesAtRatioOneAndAveragesBoxesWhenShrinking) {
    const uint32_t w = 9, h = 6;
    std::vector<Rgba> pixels;
    for (uint32_t i = 0; i < w * h; ++i)
        pixels.push_back({float(i % 7) / 8, float(i % 5) / 4, float(i % 3) / 2, 1 - float(i % 4) / 8});
    Picture source = GpuTest::makePicture(w, h, pixels);
    const float same[4] = {1, 1, 0, 0};
    // With a ratio of 1 and sampler 1 on the textured quad, the 9×6 output must equal the source.
    expectPixels(pixels, runScreen({19, {&source}, same, 16, true, 1}, w, h), w);

    // A ratio of 3 shrinks 9×6 to 3×2; for example, output (1, 0) averages source columns 3 to 5
    // of rows 0 to 2.
    const float third[4] = {3, 3, 0, 0};
    std::vector<Rgba> boxes;
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) {
            Rgba sum;
            for (uint32_t j = 0; j < 3; ++j)
                for (uint32_t i = 0; i < 3; ++i)
                    sum = sum + pixels[(y * 3 + j) * w + x * 3 + i];
            boxes.push_back(sum * (1.0f / 9));
        }
    expectPixels(boxes, runScreen({19, {&source}, third, 16, true, 1}, 3, 2), 3, 4e-3f);
}

TEST_F(CommonShader, TransitionThresholdIsSmoothStepOfDarkness) {
    Picture source = GpuTest::makePicture(Width, Height, Pixels);
    const float constants[4] = {0.125f, 0.875f, 1, 1};  // limitMin, limitMax, scale
    std::vector<Rgba> expected;
    for (const Rgba& p : Pixels) {
        // Darkness 1 - luma is mapped from [0.125, 0.875] onto [0, 1], clamped, then smoothstepped
        // as x²(3 - 2x). A luma of 0.5 gives x = 0.5 and alpha 0.5. Colour is always black.
        const float x = clamp01((1 - GpuTest::luma(p) - 0.125f) / 0.75f);
        expected.push_back({0, 0, 0, x * x * (3 - 2 * x)});
    }
    expectPixels(expected, runScreen({23, {&source}, constants, 16, true, 1}, Width, Height), Width, 4e-3f);
}

// Dual-source copy: the first output is the first picture, the weights come from the second.
TEST_F(CommonShader, DualSourceCopyMixesByTheSecondPicturesAlpha) {
    std::vector<Rgba> weights;
    for (size_t i = 0; i < Pixels.size(); ++i)
        weights.push_back({0, 0, 0, float(i % 5) / 4});
    Picture before = GpuTest::makePicture(Width, Height, Pixels);
    Picture mask = GpuTest::makePicture(Width, Height, weights);
    std::vector<Rgba> frame(Pixels.size(), Rgba{0.25f, 0.5f, 0.75f, 1});
    std::vector<Rgba> expected;
    for (size_t i = 0; i < Pixels.size(); ++i)
        expected.push_back(Pixels[i] * (1 - weights[i].a) + frame[i] * weights[i].a);
    ScreenRun run{7, {&before, &mask}};
    run.blend = 5;
    expectPixels(expected, runScreen(run, Width, Height, frame), Width);
}

class FrameBlend : public GpuTest::ShaderTestWithParam<int> {};

// Blending with a copy of the target, every mode, with the opacity applied; nearly transparent
// source pixels leave the target alone.
TEST_P(FrameBlend, MatchesBlendModeFormula) {
    const int mode = GetParam();
    std::vector<Rgba> sources = Pixels;
    // Alphas under 0.001 leave the initial target pixel in place.
    sources[4].a = 0.0005f;  // below the cut-off
    std::vector<Rgba> frame;
    for (size_t i = 0; i < Pixels.size(); ++i)
        frame.push_back(Pixels[(i * 7 + 3) % Pixels.size()]);
    Picture source = GpuTest::makePicture(Width, Height, sources);
    Picture copy = GpuTest::makePicture(Width, Height, frame);
    const std::vector<Rgba> initial(Pixels.size(), Rgba{0.125f, 0.25f, 0.375f, 0.5f});

    // 16 bytes: the mode, the opacity 0.75 and an offset.
    struct {
        int32_t blend;
        float alpha;
        int32_t offset[2];
    } constants{mode, 0.75f, {0, 0}};
    std::vector<Rgba> expected;
    for (size_t i = 0; i < Pixels.size(); ++i)
        expected.push_back(sources[i].a < 0.001f ? initial[i]
                                                 : GpuTest::blendPicture(mode, sources[i], frame[i], 0.75f));
    // Entry 24 binds the source and the frame copy and draws onto the initial target with a wider
    // tolerance.
    expectPixels(expected, runScreen({24, {&source, &copy}, &constants, 16}, Width, Height, initial), Width, 4e-3f);

    // The aligned form reads the source shifted by the offset.
    constants.offset[0] = 1;
    constants.offset[1] = -1;
    std::vector<Rgba> shifted;
    for (int y = 0; y < int(Height); ++y)
        for (int x = 0; x < int(Width); ++x) {
            const Rgba s = at(sources, Width, Height, x + 1, y - 1);
            const size_t i = size_t(y) * Width + size_t(x);
            shifted.push_back(s.a < 0.001f ? initial[i] : GpuTest::blendPicture(mode, s, frame[i], 0.75f));
        }
    expectPixels(shifted, runScreen({25, {&source, &copy}, &constants, 16}, Width, Height, initial), Width, 4e-3f);
}

INSTANTIATE_TEST_SUITE_P(AllModes, FrameBlend,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23, 30));

// Single-pixel writes: only the addressed pixel changes, blended by the mode.
TEST_F(CommonShader, ComputeWritesAndCopiesOnePixel) {
    auto& shaders = GpuTest::CommonShaders::get();
    const Rgba color{0.25f, 0.5f, 0.125f, 0.5f};
    // Mode -1 is tested beside modes 0 to 4, each against blendPixel.
    for (int mode : {-1, 0, 1, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        Picture dst = GpuTest::makePicture(Width, Height, Pixels);
        struct {
            float color[4];
            int32_t pos[2];
            int32_t blend;
            int32_t pad;
        } put{{color.r, color.g, color.b, color.a}, {3, 1}, mode, 0};
        auto constants = GpuTest::makeConstants(&put, sizeof(put));
        // compute(0) writes the colour at (3, 1), blended onto the old pixel, so only index 8
        // changes.
        GpuTest::dispatchOnce(shaders.compute(0), dst, nullptr, *constants);
        std::vector<Rgba> expected = Pixels;
        expected[1 * Width + 3] = GpuTest::blendPixel(mode, color, Pixels[1 * Width + 3]);
        expectPixels(expected, GpuTest::readPicture(dst), Width);

        Picture within = GpuTest::makePicture(Width, Height, Pixels);
        struct {
            int32_t dstPos[2];
            int32_t srcPos[2];
            int32_t blend;
            int32_t pad[3];
        } copy{{0, 2}, {4, 0}, mode, {0, 0, 0}};
        auto copyConstants = GpuTest::makeConstants(&copy, sizeof(copy));
        GpuTest::dispatchOnce(shaders.compute(1), within, nullptr, *copyConstants);
        expected = Pixels;
        expected[2 * Width + 0] = GpuTest::blendPixel(mode, Pixels[4], Pixels[2 * Width]);
        expectPixels(expected, GpuTest::readPicture(within), Width);

        Picture target = GpuTest::makePicture(Width, Height, Pixels);
        std::vector<Rgba> other(Pixels.rbegin(), Pixels.rend());
        Picture from = GpuTest::makePicture(Width, Height, other);
        // compute(2) reads from a second picture, Pixels reversed, so other[4] is Pixels[10].
        GpuTest::dispatchOnce(shaders.compute(2), target, &from, *copyConstants);
        expected = Pixels;
        expected[2 * Width + 0] = GpuTest::blendPixel(mode, other[4], Pixels[2 * Width]);
        expectPixels(expected, GpuTest::readPicture(target), Width);
    }
}

// A position outside the picture changes nothing (and reads transparent black as its source).
TEST_F(CommonShader, ComputeWritesOutsideThePictureChangeNothing) {
    auto& shaders = GpuTest::CommonShaders::get();
    Picture dst = GpuTest::makePicture(Width, Height, Pixels);
    // Positions just past the left, right (x = 5) and bottom (y = 3) edges.
    for (const auto& pos : {std::pair{-1, 0}, std::pair{int(Width), 1}, std::pair{2, int(Height)}}) {
        struct {
            float color[4];
            int32_t pos[2];
            int32_t blend;
            int32_t pad;
        } put{{1, 1, 1, 1}, {pos.first, pos.second}, -1, 0};
        auto constants = GpuTest::makeConstants(&put, sizeof(put));
        GpuTest::dispatchOnce(shaders.compute(0), dst, nullptr, *constants);
    }
    // The same dst is used for all three writes, so it must still equal Pixels afterwards.
    expectPixels(Pixels, GpuTest::readPicture(dst), Width);

    struct {
        int32_t dstPos[2];
        int32_t srcPos[2];
        int32_t blend;
        int32_t pad[3];
    } copy{{1, 1}, {-3, 0}, -1, {0, 0, 0}};
    auto constants = GpuTest::makeConstants(&copy, sizeof(copy));
    GpuTest::dispatchOnce(shaders.compute(1), dst, nullptr, *constants);
    std::vector<Rgba> expected = Pixels;
    expected[1 * Width + 1] = Rgba{};
    expectPixels(expected, GpuTest::readPicture(dst), Width);
}

} // namespace
