// The box blur and its users ("ぼかし", "境界ぼかし", "シャープ") against processor references written
// from the blur's formulas: two box passes per axis, the grown or fixed windows, the exponential
// colour of the light strength, the edge fade and shape modes, the unsharp mask.

#include "effects/filter/bokashi_filter.h"
#include "effects/filter/shape_filter.h"
#include "platform/gpu/pass_counter.h"
#include "tests/effects/filter_reference.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace EffectsTest;

using BlurGpu = FilterGpu;

// ---- ぼかし -----------------------------------------------------------------------------------------

TEST_F(BlurGpu, BoxBlurRowsMatchTheTwoPassTent) {
    struct Row {
        const char* name;
        uint32_t w, h;
        double range, aspect, strength;
        bool fixed;
        uint32_t width, height;
    } rows[] = {
        {"range 5 grows 100 x 50 to 110 x 60", 100, 50, 5, 0, 0, false, 110, 60},
        {"odd picture, range 7", 13, 9, 7, 0, 0, false, 27, 23},
        {"extent sum 199: pixel passes", 9, 7, 100, 1, 0, false, 209, 205},
        {"extent sum 200: running sums", 9, 7, 100, 0, 0, false, 209, 207},
        {"aspect 100: horizontal only", 15, 11, 6, 100, 0, false, 27, 11},
        {"aspect -100: vertical only", 15, 11, 6, -100, 0, false, 15, 23},
        {"aspect 30", 15, 11, 8, 30, 0, false, 31, 21},
        {"fixed size repeats the edges", 17, 12, 6, 0, 0, true, 17, 12},
        {"fixed size on the running-sum path", 17, 12, 150, -20, 0, true, 17, 12},
        {"light strength 0.4 rounds to the plain blur", 16, 10, 4, 0, 0.4, false, 24, 18},
        {"light strength 60: base 10", 16, 10, 4, 0, 60, true, 16, 10},
        {"light strength with range 0 still clamps the colour", 6, 5, 0, 0, 12, false, 6, 5},
    };
    Render::RenderingObject context;
    for (const Row& row : rows) {
        const Pixels source = pattern(row.w, row.h);
        Effect::BokashiFilter blur;
        blur.range.setValue(row.range, 0);
        blur.aspect.setValue(row.aspect, 0);
        blur.lightStrength.setValue(row.strength, 0);
        blur.fixedSize.value = row.fixed;
        context.cx() = 0;
        context.cy() = 0;
        auto out = blur.filterVideo(context, makeImage(source));
        ASSERT_EQ(out->width, row.width) << row.name;
        ASSERT_EQ(out->height, row.height) << row.name;
        EXPECT_EQ(context.cx(), 0) << row.name;
        EXPECT_EQ(context.cy(), 0) << row.name;

        const int size = int(std::lround(row.range)), variant = row.fixed ? 2 : 0;
        const float aspect = float(row.aspect * 0.01);
        const int strength = int(std::lround(row.strength));
        Pixels expected;
        if (strength > 0) {
            const float base = 1 + 0.15f * float(strength);
            Pixels encoded = mapColour(source, [&](float c) { return std::exp(std::clamp(c, 0.0f, 1.0f) * base + 1); });
            expected = mapColour(boxBlur(encoded, size, aspect, variant), [&](float c) { return std::max((std::log(c) - 1) / base, 0.0f); });
        } else {
            expected = boxBlur(source, size, aspect, variant);
        }
        const Pixels actual = readImage(*out);
        dumpFrame(actual, "blur_" + std::to_string(&row - rows));
        EXPECT_TRUE(framesNear(actual, expected, strength > 0 ? 4e-3f : 0.0f)) << row.name;
    }
}

TEST_F(BlurGpu, BoxBlurEdgesAndNoOps) {
    Render::RenderingObject context;
    // Range 0 hands the picture itself on.
    Effect::BokashiFilter none;
    none.range.setValue(0, 0);
    auto image = makeImage(pattern(5, 4));
    EXPECT_EQ(none.filterVideo(context, image), image);
    EXPECT_EQ(none.execute(image, 0, 0, Effect::BokashiFilter::FixedFade), image);
    EXPECT_EQ(none.executeSingle(image, 0, Effect::BokashiFilter::Grow), image);

    // An opaque picture: the grown edges fade to transparent, the fixed ones stay opaque.
    Pixels opaque{20, 16, std::vector<Rgba>(320, Rgba{0.2f, 0.4f, 0.6f, 1})};
    Effect::BokashiFilter grow;
    grow.range.setValue(4, 0);
    Pixels grown = readImage(*grow.filterVideo(context, makeImage(opaque)));
    EXPECT_LT(grown.at(0, 0).a, 0.05f);
    EXPECT_NEAR(grown.at(14, 12).a, 1.0f, 2e-3f);
    grow.fixedSize.value = true;
    Pixels kept = readImage(*grow.filterVideo(context, makeImage(opaque)));
    EXPECT_TRUE(framesNear(kept, opaque));

    // The single-radius core used by the glow: one pass per axis with the whole radius, on both paths.
    for (int radius : {3, 200}) {
        const Pixels source = pattern(11, 9);
        auto out = none.executeSingle(makeImage(source), radius, Effect::BokashiFilter::FixedFade);
        const Pixels expected = boxPass(boxPass(source, true, radius, 1), false, radius, 1);
        EXPECT_TRUE(framesNear(readImage(*out), expected)) << radius;
    }
}

TEST_F(BlurGpu, GrowthPastTheLimitCutsTheFarEdgeAndShiftsTheCentre) {
    const uint32_t w = Effect::Filter::MaxImageSide - 4;
    Pixels source{w, 3, std::vector<Rgba>(static_cast<size_t>(w) * 3)};
    for (uint32_t x = 0; x < w; ++x)
        for (int y = 0; y < 3; ++y)
            source.at(int(x), y) = {float(x % 7) / 7.0f, 0.5f, float(y) / 3.0f, 1};
    Effect::BokashiFilter blur;
    blur.range.setValue(5, 0);
    Render::RenderingObject context;
    context.cx() = 0;
    auto out = blur.filterVideo(context, makeImage(source));
    ASSERT_EQ(out->width, uint32_t(Effect::Filter::MaxImageSide));
    EXPECT_EQ(out->height, 13u);
    // The canvas spans -5 .. w + 5; its right end is cut to -5 + 16384, 6 columns short.
    EXPECT_FLOAT_EQ(context.cx(), 3.0f);
    // The pixels kept are where the whole blur puts them.
    const Pixels full = boxBlur(source, 5, 0, 0);
    const Pixels actual = readImage(*out);
    EXPECT_TRUE(framesNear(actual, [&] {
        Pixels cut{actual.width, actual.height, std::vector<Rgba>(actual.data.size())};
        for (int y = 0; y < int(cut.height); ++y)
            for (int x = 0; x < int(cut.width); ++x)
                cut.at(x, y) = full.at(x, y);
        return cut;
    }(), 0, [&](int x, int) { return x < 40 || x > int(actual.width) - 40; }));
}

// Every axis on the running-sum path (both boxes in one compute pass), against the same tent:
// each variant, uneven radii per axis, one box alone, and exponentially encoded colour whose bright
// pixels sit beside dark ones (the running sums must not keep the bright ones' rounding).
TEST_F(BlurGpu, RunningSumPathMatchesTheTwoPassTent) {
    struct Row {
        const char* name;
        uint32_t w, h;
        int size;
        float aspect;
        int variant; // 0 grow, 1 fixed fade, 2 fixed repeat; -1 executeSingle (fixed fade)
    } rows[] = {
        {"grow, range 7", 23, 17, 7, 0, 0},
        {"grow, aspect 40: vertical 4 (boxes 2 + 2), horizontal 7", 19, 13, 7, 0.4f, 0},
        {"grow, aspect -75: vertical only after the cut", 12, 15, 9, -0.75f, 0},
        {"fixed fade, range 6, picture narrower than the window", 5, 21, 6, 0, 1},
        {"fixed repeat, range 11", 21, 14, 11, 0, 2},
        {"fixed repeat, aspect 30", 16, 9, 5, 0.3f, 2},
        {"one box of radius 4 per axis", 17, 12, 4, 0, -1},
    };
    Effect::BokashiFilter blur;
    blur.computeFrom = 1;
    for (const Row& row : rows) {
        const Pixels source = pattern(row.w, row.h);
        Pixels expected;
        Effect::EffectBase::Image out;
        if (row.variant < 0) {
            out = blur.executeSingle(makeImage(source), row.size, Effect::BokashiFilter::FixedFade);
            expected = boxPass(boxPass(source, true, row.size, 1), false, row.size, 1);
        } else {
            out = blur.execute(makeImage(source), row.size, row.aspect, row.variant);
            expected = boxBlur(source, row.size, row.aspect, row.variant);
        }
        const Pixels actual = readImage(*out);
        dumpFrame(actual, "blur_sum_" + std::to_string(&row - rows));
        EXPECT_TRUE(framesNear(actual, expected)) << row.name;
    }

    // Light strength 60: colours up to e^11 next to e^1, blurred, then taken back by the logarithm.
    // A long run of bright stripes ends in a dark one, whose sums must not carry the bright
    // ones' rounding.
    Effect::BokashiFilter light;
    light.computeFrom = 1;
    light.range.setValue(9, 0);
    light.lightStrength.setValue(60, 0);
    Pixels contrast = blank(1500, 3);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 1500; ++x)
            contrast.at(int(x), int(y)) = x < 1400 && (x / 7) % 2 ? Rgba{1, 1, 1, 1} : Rgba{0, 0.05f, 0, 1};
    Render::RenderingObject context;
    auto out = light.filterVideo(context, makeImage(contrast));
    const float base = 10;
    Pixels encoded = mapColour(contrast, [&](float c) { return std::exp(std::clamp(c, 0.0f, 1.0f) * base + 1); });
    const Pixels expected =
        mapColour(boxBlur(encoded, 9, 0, 0), [&](float c) { return std::max((std::log(c) - 1) / base, 0.0f); });
    EXPECT_TRUE(framesNear(readImage(*out), expected, 4e-3f));
}

// "ぼかし" 10 and 60 on a real picture, every axis on the running-sum path against the pixel passes
// it replaced: the 8-bit results agree within one level on nearly every channel value.
TEST_F(BlurGpu, RunningSumPathAgreesWithThePixelPassesOnAPicture) {
    const Pixels picture = testPicture(320, 180);
    ASSERT_EQ(picture.width, 320u) << "ffmpeg made no picture";
    for (int range : {10, 60}) {
        for (bool fixed : {false, true}) {
            Effect::BokashiFilter sums, passes;
            for (Effect::BokashiFilter* blur : {&sums, &passes}) {
                blur->range.setValue(range, 0);
                blur->fixedSize.value = fixed;
            }
            sums.computeFrom = 1;
            passes.computeFrom = std::numeric_limits<int32_t>::max();
            Render::RenderingObject context;
            const Pixels fast = readImage(*sums.filterVideo(context, makeImage(picture)));
            const Pixels reference = readImage(*passes.filterVideo(context, makeImage(picture)));
            EXPECT_TRUE(agreesWith(fast, reference, 0.999)) << range << " fixed " << fixed;
        }
    }
}

// "ぼかし" 10 on a 1080p picture, counted as the frame benches count it (pixels written by draws and
// dispatches): each axis's pass writes every pixel of the grown picture, whether it is a draw or a
// running-sum dispatch (whose invocations each walk a stretch of a line).
TEST_F(BlurGpu, EveryBlurPassCountsThePixelsItWritesOnBothPaths) {
    constexpr uint32_t W = 1920, H = 1080;
    const Pixels source = pattern(W, H);
    const struct {
        const char* name;
        int32_t computeFrom;
        double passes; // per axis, over the grown picture
    } rows[] = {{"running sums", Effect::BokashiFilter::ComputeFrom, 1}, {"pixel passes", std::numeric_limits<int32_t>::max(), 2}};
    for (const auto& row : rows) {
        Effect::BokashiFilter blur;
        blur.range.setValue(10, 0);
        blur.computeFrom = row.computeFrom;
        Render::RenderingObject context;
        const auto image = makeImage(source);
        Platform::Gpu::setPassCounting(true);
        const uint64_t before = Platform::Gpu::passPixels();
        const auto out = blur.filterVideo(context, image);
        const uint64_t written = Platform::Gpu::passPixels() - before;
        Platform::Gpu::setPassCounting(false);
        ASSERT_TRUE(out) << row.name;
        ASSERT_GT(out->width, W) << row.name;
        ASSERT_GT(out->height, H) << row.name;
        // The first axis writes the picture grown along it, the second the whole grown picture.
        const double frame = double(W) * H;
        EXPECT_GE(double(written), 2 * row.passes * frame) << row.name;
        EXPECT_LE(double(written), 2 * row.passes * double(out->width) * out->height) << row.name;
    }
}

// A running sum cut into walks of a few pixels each (every walk opens its own windows) against the
// same blur in whole-line walks, on a real picture: each variant, uneven boxes, one box alone, and
// walks shorter than the window, longer than the line, and ending off the segment grid.
TEST_F(BlurGpu, RunningSumWalksCutIntoSegmentsGiveTheWholeLineResult) {
    const Pixels picture = testPicture(200, 120);
    ASSERT_EQ(picture.width, 200u) << "ffmpeg made no picture";
    struct Row {
        const char* name;
        int size;
        float aspect;
        int variant; // -1: executeSingle, grown
        int32_t segment;
    } rows[] = {
        {"grow, range 10, walks of 37", 10, 0, 0, 37},
        {"grow, aspect 30 (boxes 4 + 3 down, 5 + 5 across), walks of 16", 10, 0.3f, 0, 16},
        {"fixed fade, range 9, walks of 23", 9, 0, 1, 23},
        {"fixed repeat, range 6, walks of 5", 6, 0, 2, 5},
        {"one box of radius 7, walks of 50", 7, 0, -1, 50},
    };
    for (const Row& row : rows) {
        Effect::BokashiFilter cut, whole;
        cut.sumSegment = row.segment;
        whole.sumSegment = std::numeric_limits<int32_t>::max();
        auto run = [&](Effect::BokashiFilter& blur) {
            auto image = makeImage(picture);
            return readImage(*(row.variant < 0 ? blur.executeSingle(image, row.size, Effect::BokashiFilter::Grow)
                                               : blur.execute(image, row.size, row.aspect, row.variant)));
        };
        EXPECT_TRUE(framesNear(run(cut), run(whole))) << row.name;
    }
}

// ---- 境界ぼかし -------------------------------------------------------------------------------------

TEST_F(BlurGpu, BorderBlurFadesTheEdgesOrTheShape) {
    struct Row {
        const char* name;
        double range, aspect;
        bool shape;
    } rows[] = {
        {"edge fade", 4, 0, false},       {"edge fade, aspect 50", 6, 50, false}, {"edge fade, range 0", 0, 0, false},
        {"shape", 3, 0, true},            {"shape, aspect -40", 5, -40, true},    {"shape, range 0", 0, 0, true},
    };
    Render::RenderingObject context;
    const Pixels source = pattern(14, 11);
    for (const Row& row : rows) {
        Effect::BorderBlurFilter border;
        border.range.setValue(row.range, 0);
        border.aspect.setValue(row.aspect, 0);
        border.blurAlpha.value = row.shape;
        auto out = border.filterVideo(context, makeImage(source));
        const Extent e = extentOf(int(row.range), float(row.aspect * 0.01));
        Pixels expected = source;
        if (!row.shape) {
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 14; ++x) {
                    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                    const float dx = std::min(px, 14 - px), dy = std::min(py, 11 - py);
                    auto smooth = [](float d, int r) {
                        const float t = r > 0 ? std::clamp(d / float(r), 0.0f, 1.0f) : 1.0f;
                        return 1 - t * t * (3 - 2 * t);
                    };
                    const float ux = smooth(dx, e.horizontal), uy = smooth(dy, e.vertical);
                    expected.at(x, y) = source.at(x, y) * std::max(0.0f, 1 - std::sqrt(ux * ux + uy * uy));
                }
        } else {
            const Pixels mask = boxPass(boxPass(source, true, e.vertical, 1), false, e.horizontal, 1);
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 14; ++x) {
                    const Rgba c = source.at(x, y);
                    expected.at(x, y) = c * std::clamp(2 * mask.at(x, y).a * c.a - 1, 0.0f, 1.0f);
                }
        }
        const Pixels actual = readImage(*out);
        dumpFrame(actual, "border_blur_" + std::to_string(&row - rows));
        EXPECT_TRUE(framesNear(actual, expected)) << row.name;
    }
}

// ---- シャープ ---------------------------------------------------------------------------------------

TEST_F(BlurGpu, SharpenPushesAwayFromTheBlurWithinTheAlpha) {
    struct Row {
        const char* name;
        double strength, range;
    } rows[] = {{"defaults", 50, 5}, {"strong", 400, 2}, {"range 0: only the clamp", 300, 0}, {"strength 0", 0, 3}};
    Render::RenderingObject context;
    const Pixels source = pattern(13, 10);
    for (const Row& row : rows) {
        Effect::ShapeFilter sharpen;
        sharpen.strength.setValue(row.strength, 0);
        sharpen.range.setValue(row.range, 0);
        auto out = sharpen.filterVideo(context, makeImage(source));
        const Pixels blurred = boxBlur(source, int(row.range), 0, 2);
        const float level = float(row.strength * 0.01);
        Pixels expected = source;
        for (size_t i = 0; i < source.data.size(); ++i) {
            const Rgba c = source.data[i], b = blurred.data[i];
            for (int k = 0; k < 3; ++k)
                expected.data[i][k] = std::min(std::max(c[k] + (c[k] - b[k]) * level, 0.0f), c.a);
        }
        const Pixels actual = readImage(*out);
        dumpFrame(actual, "sharpen_" + std::to_string(&row - rows));
        EXPECT_TRUE(framesNear(actual, expected, 2e-3f * float(1 + level))) << row.name;
    }
}

} // namespace
