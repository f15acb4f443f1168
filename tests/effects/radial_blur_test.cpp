// "放射ブラー" and "方向ブラー" against processor references of their sample walks, with the canvas
// growth and the centre shift they cause; the radial canvas cut to what the frame shows, against
// the whole canvas in rendered frames.

#include "effect/effect_service.h"
#include "effects/filter/blur_filter.h"
#include "effects/filter/light_filter.h"
#include "effects/object/basic_output.h"
#include "effects/object/basic_transforms.h"
#include "render/render_video_worker.h"
#include "tests/effects/effects_fixture.h"
#include "tests/effects/filter_reference.h"
#include "tests/support/frame_render_fixture.h"
#include "tests/support/gpu_fixture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace EffectsTest;

// Smooth colours and alpha, so that a sample landing one pixel off (a float rounding at a
// truncation boundary) moves a result only a little.
Pixels smooth(uint32_t w, uint32_t h) {
    Pixels p{w, h, std::vector<Rgba>(static_cast<size_t>(w) * h)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float a = 0.4f + 0.6f * float(x + y) / float(w + h);
            p.at(int(x), int(y)) = {a * float(x) / float(w), a * float(y) / float(h), a * 0.5f, a};
        }
    return p;
}

Pixels directionReference(const Pixels& src, float range, float angle, bool fixed) {
    const float theta = angle * 0.017453292f;
    const float dx = -std::sin(theta) * range, dy = std::cos(theta) * range;
    const int gx = fixed ? 0 : int(std::ceil(std::fabs(dx))), gy = fixed ? 0 : int(std::ceil(std::fabs(dy)));
    const int n = std::max(5, int(std::ceil(std::min(range, float(std::hypot(src.width, src.height))))));
    const float sx = dx / float(n), sy = dy / float(n);
    Pixels out{src.width + 2 * gx, src.height + 2 * gy, {}};
    out.data.resize(size_t(out.width) * out.height);
    for (int py = 0; py < int(out.height); ++py)
        for (int px = 0; px < int(out.width); ++px) {
            const float qx = float(px) + 0.5f - float(gx), qy = float(py) + 0.5f - float(gy);
            Rgba sum = src.at(int(qx), int(qy));
            float total = 1;
            for (int i = 1; i < n; ++i) {
                const float weight = 1 - float(i * i) / (float(n) * float(n));
                sum = sum + src.at(int(qx + sx * float(i)), int(qy + sy * float(i))) * weight;
                sum = sum + src.at(int(qx - sx * float(i)), int(qy - sy * float(i))) * weight;
                total += 2 * weight;
            }
            out.at(px, py) = sum * (1.0f / total);
        }
    return out;
}

class RadialBlurGpu : public GpuSuite {};

TEST_F(RadialBlurGpu, RadialBlurGrowsTowardsTheSamplesAndKeepsThePictureInPlace) {
    struct Row {
        const char* name;
        double range, x, y;
        bool fixed;
    } rows[] = {
        {"50 % centred doubles the size", 50, 0, 0, false},
        {"X 100 grows unevenly", 50, 100, 0, false},
        {"centre up and left", 30, -12.5, -8, false},
        {"fixed size", 60, 5, 3, true},
        {"small range: at least 10 samples", 2, 0, 0, false},
    };
    const Pixels source = smooth(21, 15);
    for (const Row& row : rows) {
        Effect::BlurFilter blur;
        blur.range.setValue(row.range, 0);
        blur.x.setValue(row.x, 0);
        blur.y.setValue(row.y, 0);
        blur.fixedSize.value = row.fixed;
        Render::RenderingObject context;
        context.cx() = 0;
        context.cy() = 0;
        auto out = blur.filterVideo(context, makeImage(source));
        const Radial expected = radialReference(source, float(row.range), float(row.x), float(row.y), row.fixed);
        const Pixels actual = readImage(*out);
        dumpFrame(actual, "radial_blur_" + std::to_string(&row - rows));
        EXPECT_TRUE(framesNear(actual, expected.picture, 2e-3f)) << row.name;
        EXPECT_FLOAT_EQ(context.cx(), expected.cxShift) << row.name;
        EXPECT_FLOAT_EQ(context.cy(), expected.cyShift) << row.name;
    }
    // 50 % about the middle of a 21 x 15 picture: k = 2, the canvas -11 .. 32 by -8 .. 23.
    Effect::BlurFilter half;
    half.range.setValue(50, 0);
    Render::RenderingObject context;
    auto out = half.filterVideo(context, makeImage(source));
    EXPECT_EQ(out->width, 43u);
    EXPECT_EQ(out->height, 31u);
    // Range 0: an unchanged copy, not the picture itself.
    Effect::BlurFilter none;
    none.range.setValue(0, 0);
    auto image = makeImage(source);
    auto copy = none.filterVideo(context, image);
    EXPECT_NE(copy, image);
    EXPECT_TRUE(framesNear(readImage(*copy), source));
}

// A context that knows its frame keeps the canvas within a frame's size of the picture's centre;
// the pixels kept are those of the whole canvas, and the centre shift follows the cut canvas.
TEST_F(RadialBlurGpu, RadialBlurCanvasStopsAFrameFromThePictureCentre) {
    struct Row {
        const char* name;
        double range, x;
        int frameWidth, frameHeight;
        int left, top, right, bottom; // of the cut canvas, in source pixels
    } rows[] = {
        // Whole canvas -11 .. 32 by -8 .. 23 (see above); the frame 16 x 12 cuts it to
        // 10 - 16 .. 11 + 16 by 7 - 12 .. 8 + 12.
        {"50 %, frame 16 x 12", 50, 0, 16, 12, -6, -5, 27, 20},
        // X 6: the canvas grows unevenly (-17 .. 26); only its left side reaches past the frame.
        {"50 %, X 6, frame 24 x 40", 50, 6, 24, 40, -14, -8, 26, 23},
        {"a frame larger than the canvas cuts nothing", 40, 0, 200, 200, -7, -5, 28, 20},
    };
    const Pixels source = smooth(21, 15);
    for (const Row& row : rows) {
        Effect::BlurFilter blur;
        blur.range.setValue(row.range, 0);
        blur.x.setValue(row.x, 0);
        Render::RenderingObject context;
        context.outputView.targetWidth = row.frameWidth;
        context.outputView.targetHeight = row.frameHeight;
        auto out = blur.filterVideo(context, makeImage(source));
        ASSERT_EQ(out->width, uint32_t(row.right - row.left)) << row.name;
        ASSERT_EQ(out->height, uint32_t(row.bottom - row.top)) << row.name;
        EXPECT_FLOAT_EQ(context.cx(), -float(row.left + row.right - 21) * 0.5f) << row.name;
        EXPECT_FLOAT_EQ(context.cy(), -float(row.top + row.bottom - 15) * 0.5f) << row.name;
        const Radial whole = radialReference(source, float(row.range), float(row.x), 0, false);
        const int wholeLeft = int(std::lround(-(float(whole.picture.width) - 21) * 0.5f - whole.cxShift));
        const int wholeTop = int(std::lround(-(float(whole.picture.height) - 15) * 0.5f - whole.cyShift));
        Pixels expected{out->width, out->height, std::vector<Rgba>(size_t(out->width) * out->height)};
        for (int y = 0; y < int(expected.height); ++y)
            for (int x = 0; x < int(expected.width); ++x)
                expected.at(x, y) = whole.picture.at(x + row.left - wholeLeft, y + row.top - wholeTop);
        EXPECT_TRUE(framesNear(readImage(*out), expected, 2e-3f)) << row.name;
    }
}

// Long streaks as level passes against the single pass they replace, on a real picture at the
// flash's range, centred and with the centre moved: the 8-bit results agree within one level on
// most channel values, and within a PSNR of 45 dB.
TEST_F(RadialBlurGpu, LevelPassesAgreeWithTheSinglePassOnAPicture) {
    const Pixels picture = testPicture(240, 136);
    ASSERT_EQ(picture.width, 240u) << "ffmpeg made no picture";
    struct Row {
        double x, y;
    } rows[] = {{0, 0}, {30, -20}};
    for (const Row& row : rows) {
        Effect::BlurFilter levels, single;
        for (Effect::BlurFilter* blur : {&levels, &single}) {
            blur->range.setValue(75, 0);
            blur->x.setValue(row.x, 0);
            blur->y.setValue(row.y, 0);
        }
        levels.levelSamplesFrom = 0;
        single.levelSamplesFrom = std::numeric_limits<int32_t>::max();
        Render::RenderingObject context;
        const Pixels fast = readImage(*levels.filterVideo(context, makeImage(picture)));
        const Pixels reference = readImage(*single.filterVideo(context, makeImage(picture)));
        dumpFrame(fast, "radial_levels_" + std::to_string(&row - rows));
        EXPECT_TRUE(agreesWith(fast, reference, 0.97)) << row.x << "," << row.y;
    }
}

// The finer levels of a long streak work on canvases cut to where they can be other than
// transparent; the result is that of levels on the whole canvas, with the centre inside the
// picture, off it, and in a frame that cuts the canvas.
TEST_F(RadialBlurGpu, CutLevelCanvasesGiveTheWholeCanvasResult) {
    const Pixels picture = testPicture(96, 54);
    ASSERT_EQ(picture.width, 96u) << "ffmpeg made no picture";
    struct Row {
        const char* name;
        double range, x, y;
        int frameWidth, frameHeight;
    } rows[] = {
        {"flash's range, centred", 75, 0, 0, 0, 0},
        {"centre moved up and right", 75, 21.5, -13, 0, 0},
        {"centre off the picture", 80, -70, 40, 0, 0},
        {"the frame cuts the canvas", 75, 9, 6, 120, 70},
    };
    for (const Row& row : rows) {
        Effect::BlurFilter cut, whole;
        for (Effect::BlurFilter* blur : {&cut, &whole}) {
            blur->range.setValue(row.range, 0);
            blur->x.setValue(row.x, 0);
            blur->y.setValue(row.y, 0);
            blur->levelSamplesFrom = 0;
        }
        whole.cropLevels = false;
        Render::RenderingObject cutContext, wholeContext;
        for (Render::RenderingObject* context : {&cutContext, &wholeContext}) {
            context->outputView.targetWidth = row.frameWidth;
            context->outputView.targetHeight = row.frameHeight;
        }
        const Pixels fast = readImage(*cut.filterVideo(cutContext, makeImage(picture)));
        const Pixels reference = readImage(*whole.filterVideo(wholeContext, makeImage(picture)));
        EXPECT_TRUE(framesNear(fast, reference, 2e-3f)) << row.name;
        EXPECT_FLOAT_EQ(cutContext.cx(), wholeContext.cx()) << row.name;
        EXPECT_FLOAT_EQ(cutContext.cy(), wholeContext.cy()) << row.name;
    }
}

// The default range on a picture large enough for the level passes (a single pass of 131
// samples here): its 8-bit result agrees with the single pass within one level on most channel
// values and within a PSNR of 45 dB.
TEST_F(RadialBlurGpu, DefaultRangeLevelsAgreeWithTheSinglePassOnAPicture) {
    const Pixels picture = testPicture(800, 450);
    ASSERT_EQ(picture.width, 800u) << "ffmpeg made no picture";
    Effect::BlurFilter levels, single;
    for (Effect::BlurFilter* blur : {&levels, &single}) {
        blur->x.setValue(60, 0);
        blur->y.setValue(-25, 0);
    }
    Render::RenderingObject context;
    ASSERT_EQ(levels.range.getValue(context), 20);
    single.levelSamplesFrom = std::numeric_limits<int32_t>::max();
    const Pixels fast = readImage(*levels.filterVideo(context, makeImage(picture)));
    const Pixels reference = readImage(*single.filterVideo(context, makeImage(picture)));
    dumpFrame(fast, "radial_levels_default");
    EXPECT_FALSE(framesNear(fast, reference, 1e-4f)) << "the default took the single pass";
    EXPECT_TRUE(agreesWith(fast, reference, 0.95));
}

// Long streaks walked along rays from the centre against the level passes they replace, on a
// real picture, with the centre moved and in a frame that cuts the canvas: the 8-bit results
// agree within one level on most channel values and within a PSNR of 45 dB, with the same canvas
// and centre shift. The flash's row runs the walk on a picture smaller than it is chosen for.
TEST_F(RadialBlurGpu, RayWalkAgreesWithTheLevelPassesOnAPicture) {
    struct Row {
        const char* name;
        uint32_t width, height;
        double range, x, y;
        int frameWidth, frameHeight;
        double share; // within one level
        double psnr = 45.0;
    } rows[] = {
        // The smallest picture the walk is chosen for at the default range (94.6 % at 1280 x 720,
        // 97.0 % at 1920 x 1080 centred).
        {"the default range", 1280, 720, 20, 70, -35, 0, 0, 0.94},
        {"the flash's range in a frame", 640, 360, 75, -45, 25, 640, 360, 0.97},
        // Centred on a pixel corner (even sides): rays on the axes leave a seam along them (48.6 dB
        // against 50.9 with the rays half a step off).
        {"centred on a pixel corner", 640, 360, 75, 0, 0, 0, 0, 0.99, 50.0},
    };
    for (const Row& row : rows) {
        const Pixels picture = testPicture(row.width, row.height);
        ASSERT_EQ(picture.width, row.width) << "ffmpeg made no picture";
        Effect::BlurFilter walked, levels;
        for (Effect::BlurFilter* blur : {&walked, &levels}) {
            blur->range.setValue(row.range, 0);
            blur->x.setValue(row.x, 0);
            blur->y.setValue(row.y, 0);
        }
        walked.rayPixelsFrom = 0;
        levels.rayPixelsFrom = std::numeric_limits<int64_t>::max();
        Render::RenderingObject walkedContext, levelsContext;
        for (Render::RenderingObject* context : {&walkedContext, &levelsContext}) {
            context->outputView.targetWidth = row.frameWidth;
            context->outputView.targetHeight = row.frameHeight;
        }
        const Pixels fast = readImage(*walked.filterVideo(walkedContext, makeImage(picture)));
        const Pixels today = readImage(*levels.filterVideo(levelsContext, makeImage(picture)));
        dumpFrame(fast, "radial_rays_" + std::to_string(&row - rows));
        EXPECT_FALSE(framesNear(fast, today, 1e-4f)) << row.name << ": the walk did not run";
        EXPECT_TRUE(agreesWith(fast, today, row.share, row.psnr)) << row.name;
        EXPECT_FLOAT_EQ(walkedContext.cx(), levelsContext.cx()) << row.name;
        EXPECT_FLOAT_EQ(walkedContext.cy(), levelsContext.cy()) << row.name;
    }
}

TEST_F(RadialBlurGpu, DirectionalBlurSmearsAlongTheAngle) {
    struct Row {
        const char* name;
        double range, angle;
        bool fixed;
        uint32_t width, height;
    } rows[] = {
        {"angle 0, range 20: vertical only", 20, 0, false, 100, 140},
        {"range 3 still takes 5 samples", 3, 0, false, 100, 106},
        {"angle 50 (the default)", 12, 50, false, 120, 116},
        {"angle -120, fixed", 9, -120, true, 100, 100},
    };
    const Pixels source = smooth(100, 100);
    for (const Row& row : rows) {
        Effect::BlurDirectionFilter blur;
        blur.range.setValue(row.range, 0);
        blur.angle.setValue(row.angle, 0);
        blur.fixedSize.value = row.fixed;
        Render::RenderingObject context;
        context.cx() = 0;
        context.cy() = 0;
        auto out = blur.filterVideo(context, makeImage(source));
        ASSERT_EQ(out->width, row.width) << row.name;
        ASSERT_EQ(out->height, row.height) << row.name;
        const Pixels actual = readImage(*out);
        dumpFrame(actual, "direction_blur_" + std::to_string(&row - rows));
        EXPECT_TRUE(framesNear(actual, directionReference(source, float(row.range), float(row.angle), row.fixed), 2e-3f))
            << row.name;
        EXPECT_EQ(context.cx(), 0) << row.name;
        EXPECT_EQ(context.cy(), 0) << row.name;
    }
    // Angle 0 moves nothing sideways: each column keeps its own colours.
    Effect::BlurDirectionFilter vertical;
    vertical.range.setValue(20, 0);
    vertical.angle.setValue(0, 0);
    Render::RenderingObject context;
    Pixels stripes{6, 4, std::vector<Rgba>(24)};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            stripes.at(x, y) = x % 2 ? Rgba{1, 0, 0, 1} : Rgba{0, 0, 1, 1};
    const Pixels smeared = readImage(*vertical.filterVideo(context, makeImage(stripes)));
    for (int y = 0; y < int(smeared.height); ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(x % 2 ? smeared.at(x, y).b : smeared.at(x, y).r, 0.0f) << x << "," << y;
}

// The pass compiled for a kernel against the pixel pass on real pictures: the default, angles off
// the axes whose runs step along rows, columns and steeper lattice directions, the largest
// compiled kernel, a fixed size, backward steps of another length, pictures that cut runs and
// groups and one smaller than a run. Samples, weights and the order of each sum are the pixel
// pass's, so the half floats are the same.
TEST_F(RadialBlurGpu, CompiledDirectionKernelIsThePixelPass) {
    struct Row {
        const char* name;
        float range, angle;
        bool fixed;
        uint32_t width, height;
        float stepRatio;
    } rows[] = {
        {"defaults", 20, 50, false, 320, 180, 1},
        {"defaults on a full-HD picture", 20, 50, false, 1920, 1080, 1},
        {"40 at -12: the largest, runs down a column", 40, -12, false, 240, 136, 1},
        {"33 at 104, fixed", 33, 104, true, 160, 90, 1},
        {"16 at 215", 16, 215, false, 98, 54, 1},
        {"20 at 70: runs step (3, -1)", 20, 70, false, 122, 70, 1},
        {"24 at 27: runs step (-1, 2)", 24, 27, false, 90, 122, 1},
        {"9 at 63, a picture smaller than a run", 9, 63, false, 12, 6, 1},
        {"backward steps 0.6 as long", 20, 50, false, 160, 90, 0.6f},
        {"range 3 at 140: five samples", 3, 140, false, 64, 36, 1},
    };
    for (const Row& row : rows) {
        const Pixels picture = testPicture(row.width, row.height);
        ASSERT_EQ(picture.width, row.width) << "ffmpeg made no picture";
        Effect::BlurDirectionFilter compiled, pixel;
        pixel.compiledKernels = false;
        Render::RenderingObject context;
        const auto image = makeImage(picture);
        const auto fast = compiled.execute(image, context, row.range, row.angle, row.stepRatio, row.fixed);
        const auto reference = pixel.execute(image, context, row.range, row.angle, row.stepRatio, row.fixed);
        EXPECT_EQ(compiled.common().kernels.size(), 1u) << row.name << ": the compiled pass did not run";
        EXPECT_EQ(pixel.common().kernels.size(), 0u) << row.name;
        ASSERT_EQ(fast->width, reference->width) << row.name;
        ASSERT_EQ(fast->height, reference->height) << row.name;
        const auto a = readHalves(*fast->texture), b = readHalves(*reference->texture);
        size_t differ = 0;
        for (size_t i = 0; i < a.size(); ++i)
            differ += a[i] != b[i];
        EXPECT_EQ(differ, 0u) << row.name << ": of " << a.size() << " half floats";
        dumpFrame(readImage(*fast), std::string("direction_compiled_") + std::to_string(&row - rows));
    }
}

// The runs chosen for those kernels: a lattice step along the line, mostly down or mostly across.
TEST(DirectionKernel, RunsFollowTheLine) {
    struct Row {
        float range, angle;
        Effect::DirectionRun run;
    } rows[] = {
        {20, 50, {false, -1, 1}}, {40, -12, {false, 0, 1}}, {20, 70, {true, -1, 3}}, {20, 0, {false, 0, 1}},
        {20, 90, {true, 0, 1}}, {24, 27, {false, -1, 2}},
    };
    for (const Row& row : rows) {
        const float theta = row.angle * 0.017453292f;
        const int samples = int(std::ceil(row.range));
        const float sx = -std::sin(theta) * row.range / float(samples), sy = std::cos(theta) * row.range / float(samples);
        const auto kernel = Effect::directionKernel(sx, sy, 1, samples, 400);
        ASSERT_TRUE(kernel) << row.angle;
        ASSERT_EQ(kernel->taps.size(), size_t(2 * samples - 1)) << row.angle;
        const Effect::DirectionRun run = Effect::directionRun(*kernel);
        EXPECT_EQ(run.horizontal, row.run.horizontal) << row.angle;
        EXPECT_EQ(run.a, row.run.a) << row.angle;
        EXPECT_EQ(run.c, row.run.c) << row.angle;
    }
}

// A sample on a texel's edge truncates to another texel where the rounding of a far pixel's
// position moves it: such a kernel is not compiled, and the filter keeps the pixel pass. So does
// one of more samples than the bound, or a canvas so far from 0 that the margin is a pixel.
TEST(DirectionKernel, SamplesOnATexelEdgeAreNotCompiled) {
    EXPECT_FALSE(Effect::directionKernel(-0.5f, 0.8660254f, 1, 20, 400));      // 0.5 - 0.5 i
    EXPECT_FALSE(Effect::directionKernel(-0.49999997f, 0.8660254f, 1, 20, 400)); // within the margin
    EXPECT_FALSE(Effect::directionKernel(0.61f, 0.27f, 1, Effect::CompiledSamplesUpTo + 1, 400));
    EXPECT_TRUE(Effect::directionKernel(0.61f, 0.27f, 1, Effect::CompiledSamplesUpTo, 400));
    EXPECT_FALSE(Effect::directionKernel(0.61f, 0.27f, 1, 20, 1 << 20));
    // The default's nearest sample is 0.00049 from an edge: within the rounding of a sum from
    // 8192, not of a 4K canvas's.
    const float theta = 50 * 0.017453292f, sx = -std::sin(theta) * 20 / 20, sy = std::cos(theta) * 20 / 20;
    EXPECT_TRUE(Effect::directionKernel(sx, sy, 1, 20, 3840 + 17));
    EXPECT_FALSE(Effect::directionKernel(sx, sy, 1, 20, 8192));
    // A vertical line: the centre, then i below and i above.
    const auto vertical = Effect::directionKernel(-0.0f, 1, 1, 4, 400);
    ASSERT_TRUE(vertical);
    const std::vector<std::array<int32_t, 2>> taps{{0, 0}, {0, 1}, {0, -1}, {0, 2}, {0, -2}, {0, 3}, {0, -3}};
    EXPECT_EQ(vertical->taps, taps);
}

TEST_F(RadialBlurGpu, DirectionKernelOnATexelEdgeKeepsThePixelPass) {
    const Pixels picture = testPicture(64, 36);
    ASSERT_EQ(picture.width, 64u) << "ffmpeg made no picture";
    Effect::BlurDirectionFilter filter, pixel;
    pixel.compiledKernels = false;
    Render::RenderingObject context;
    const auto image = makeImage(picture);
    // sin 30 degrees puts every odd forward sample within float rounding of a texel's edge.
    const auto out = filter.execute(image, context, 20, 30, 1, false);
    const auto reference = pixel.execute(image, context, 20, 30, 1, false);
    EXPECT_EQ(filter.common().kernels.size(), 0u);
    EXPECT_TRUE(readHalves(*out->texture) == readHalves(*reference->texture));
}

// A still kernel compiles once however many frames use it; an animated angle stops compiling at
// the bound and keeps the pixel pass.
TEST_F(RadialBlurGpu, CompiledDirectionKernelsAreKeptAndBounded) {
    const Pixels picture = testPicture(64, 36);
    ASSERT_EQ(picture.width, 64u) << "ffmpeg made no picture";
    Effect::BlurDirectionFilter filter, pixel;
    pixel.compiledKernels = false;
    Render::RenderingObject context;
    for (int frame = 0; frame < 3; ++frame)
        filter.filterVideo(context, makeImage(picture));
    EXPECT_EQ(filter.common().kernels.size(), 1u);
    // Range 6 at each angle (a short kernel, a quick compile).
    filter.range.setValue(6, 0);
    pixel.range.setValue(6, 0);
    for (int frame = 0; frame < 12; ++frame) {
        const float angle = 51.3f + 2.1f * float(frame);
        filter.angle.setValue(angle, 0);
        pixel.angle.setValue(angle, 0);
        const auto out = filter.filterVideo(context, makeImage(picture));
        ASSERT_LE(filter.common().kernels.size(), Effect::DirectionVariants::Capacity) << angle;
        const auto reference = pixel.filterVideo(context, makeImage(picture));
        EXPECT_TRUE(readHalves(*out->texture) == readHalves(*reference->texture)) << angle;
    }
    EXPECT_EQ(filter.common().kernels.size(), Effect::DirectionVariants::Capacity);
}

} // namespace

// ---- the canvas cut to what the frame shows ----

namespace {

constexpr int FrameWidth = 480, FrameHeight = 270;

class RadialBlurFrame : public ::Test::FrameRenderFixture {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        registry = std::make_unique<Effect::EffectService>();
        startWorker(FrameWidth, FrameHeight, {0.1f, 0.15f, 0.3f, 1}, 1 << 24);
    }
};

// How many values differ, and by how much at most.
::testing::AssertionResult sameFrame(const std::vector<float>& actual, const std::vector<float>& expected) {
    if (actual.size() != expected.size() || actual.empty())
        return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size();
    size_t differ = 0;
    float most = 0;
    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i]) {
            ++differ;
            most = std::max(most, std::fabs(actual[i] - expected[i]));
        }
    if (differ == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differ << " of " << actual.size() << " values differ, by up to " << most;
}

} // namespace

// "閃光" and "放射ブラー" of an object whose place in the frame is known write only the part of
// their canvas the frame's draw reads: the frame is the one the whole canvas gives, value for
// value, wherever the object lands. A later filter, a later object that takes the picture or a
// group keep the whole canvas written.
TEST_F(RadialBlurFrame, CanvasCutToTheFrameDrawsTheSameFrame) {
    enum Path { Walk, Levels, Single };
    enum After { Nothing, LaterMove, NextTakesPicture, InGroup };
    struct Row {
        const char* name;
        bool flash;
        Path path;
        double x, y, zoom, rotation; // the output's
        double centreX, centreY;     // the filter's
        After after;
        bool cut;
        bool tinted = false; // the flash behind the picture, coloured, at 60 %
    } rows[] = {
        {"flash, the object moved both ways", true, Walk, 70, -40, 100, 0, 0, 0, Nothing, true},
        {"flash, zoom 150 %", true, Walk, -30, 20, 150, 0, 10, -6, Nothing, true},
        {"flash, zoom 60 %", true, Walk, 25, 15, 60, 0, 0, 0, Nothing, true},
        {"flash, turned 33 degrees", true, Walk, 12, -9, 100, 33, 0, 0, Nothing, true},
        {"flash, its centre off the picture", true, Walk, 40, 30, 100, 0, -200, 90, Nothing, true},
        {"flash as level passes, turned and shrunk", true, Levels, -50, 35, 80, -21, 30, 12, Nothing, true},
        {"flash behind, coloured, at 60 %", true, Walk, -80, 45, 100, 0, -25, 10, Nothing, true, true},
        {"radial blur 40 %, one pass", false, Single, 90, 50, 120, 0, 15, -10, Nothing, true},
        {"a later filter moves the picture", true, Walk, 70, -40, 100, 0, 0, 0, LaterMove, false},
        {"the next object takes the picture", true, Walk, 70, -40, 100, 0, 0, 0, NextTakesPicture, false},
        {"inside a group", true, Walk, 70, -40, 100, 0, 0, 0, InGroup, false},
    };
    const Pixels picture = testPicture(240, 136);
    ASSERT_EQ(picture.width, 240u) << "ffmpeg made no picture";
    auto* prototype = registry->getDefaultEffect<Effect::BlurFilter>();
    ASSERT_TRUE(prototype);
    for (const Row& row : rows) {
        auto output = std::dynamic_pointer_cast<Effect::VideoOutput>(make(L"標準描画"));
        ASSERT_TRUE(output);
        output->x.setValue(row.x, 0);
        output->y.setValue(row.y, 0);
        output->zoomItem.setValue(row.zoom, 0);
        output->rotationZ.setValue(row.rotation, 0);
        std::shared_ptr<Effect::EffectBase> filter;
        Effect::BlurFilter* blur = prototype;
        if (row.flash) {
            auto flash = std::dynamic_pointer_cast<Effect::FlashFilter>(make(L"閃光"));
            ASSERT_TRUE(flash);
            flash->x.setValue(row.centreX, 0);
            flash->y.setValue(row.centreY, 0);
            if (row.tinted) {
                flash->blendMode.selected = 1;
                flash->strength.setValue(60, 0);
                flash->color.unset = 0;
                flash->color.red = 255, flash->color.green = 160, flash->color.blue = 40;
            }
            filter = flash;
        } else {
            auto radial = std::dynamic_pointer_cast<Effect::BlurFilter>(make(L"放射ブラー"));
            ASSERT_TRUE(radial);
            radial->range.setValue(40, 0);
            radial->x.setValue(row.centreX, 0);
            radial->y.setValue(row.centreY, 0);
            blur = radial.get();
            filter = radial;
        }
        blur->rayPixelsFrom = row.path == Walk ? 0 : std::numeric_limits<int64_t>::max();
        blur->levelSamplesFrom = row.path == Single ? std::numeric_limits<int32_t>::max() : 0;
        std::vector<std::shared_ptr<Effect::EffectBase>> effects = {std::make_shared<MadePicture>(picture), output,
                                                                    filter};
        if (row.after == LaterMove) {
            auto move = std::dynamic_pointer_cast<Effect::BasicMove>(make(L"座標"));
            ASSERT_TRUE(move);
            move->x.setValue(-60, 0);
            effects.push_back(move);
        }
        std::vector<std::shared_ptr<Edit::Object>> objects;
        if (row.after == InGroup)
            objects.push_back(place(0, {make(L"グループ制御")}));
        objects.push_back(place(1, effects));
        if (row.after == NextTakesPicture) {
            auto second = std::dynamic_pointer_cast<Effect::VideoOutput>(make(L"標準描画"));
            second->x.setValue(-100, 0);
            second->zoomItem.setValue(50, 0);
            objects.push_back(place(2, {make(L"直前オブジェクト"), second}));
        }

        blur->cutToFrame = false;
        const std::vector<float> whole = renderHalfFrame();
        const Effect::Filter::CanvasSpan wholeCanvas = blur->written;
        // Unwritten canvas pixels opaque magenta: a frame pixel that reads one shows it.
        blur->cutToFrame = blur->markUnwritten = true;
        const std::vector<float> cut = renderHalfFrame();
        blur->markUnwritten = false;
        const Effect::Filter::CanvasSpan cutCanvas = blur->written;
        for (const auto& o : objects)
            scene().removeObject(*o);
        scene().updateLayers();

        EXPECT_TRUE(sameFrame(cut, whole)) << row.name;
        EXPECT_EQ(wholeCanvas.left, 0) << row.name;
        EXPECT_EQ(wholeCanvas.top, 0) << row.name;
        const int64_t wholePixels = int64_t(wholeCanvas.right) * wholeCanvas.bottom;
        const int64_t cutPixels = int64_t(cutCanvas.right - cutCanvas.left) * (cutCanvas.bottom - cutCanvas.top);
        if (row.cut) {
            EXPECT_LT(cutPixels, wholePixels) << row.name;
            EXPECT_GE(cutCanvas.left, 0) << row.name;
            EXPECT_GE(cutCanvas.top, 0) << row.name;
            EXPECT_LE(cutCanvas.right, wholeCanvas.right) << row.name;
            EXPECT_LE(cutCanvas.bottom, wholeCanvas.bottom) << row.name;
        } else {
            EXPECT_EQ(cutPixels, wholePixels) << row.name;
        }
    }
}
