// The light filters ("発光", "閃光", "拡散光", "ライト", "グロー") against processor references
// built from the bright pass, the box and radial blurs, the streaks and the blend formulas.

#include "effects/filter/light_filter.h"
#include "effects/object/basic_output.h"
#include "effects/object/basic_transforms.h"
#include "tests/effects/effects_fixture.h"
#include "tests/effects/filter_reference.h"
#include "tests/support/frame_render_fixture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

using namespace EffectsTest;

constexpr int Over = 0, Scale = 8, Additive = 12, AdditiveFront = 13, Tint = 15, AddInside = 19;

// Smooth bright colours, with a transparent corner and a half-transparent band.
Pixels lamp(uint32_t w, uint32_t h) {
    Pixels p = blank(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float a = x + y < 3 ? 0.0f : (y == h / 2 ? 0.5f : 1.0f);
            p.at(int(x), int(y)) = Rgba{0.5f + 0.5f * float(x) / float(w), 0.9f, 0.3f + 0.7f * float(y) / float(h), 1} * a;
        }
    return p;
}

void setColour(Effect::EffectItemColor& item, uint32_t rgb) {
    item.red = uint8_t(rgb >> 16);
    item.green = uint8_t(rgb >> 8);
    item.blue = uint8_t(rgb);
    item.unset = 0;
}

Rgba colourOf(uint32_t rgb) {
    return {float((rgb >> 16) & 255) / 255.0f, float((rgb >> 8) & 255) / 255.0f, float(rgb & 255) / 255.0f, 1};
}

// The largest difference of any channel between two pictures of one size: 0 when one path's
// picture came out of the other.
float largestDifference(const Pixels& a, const Pixels& b) {
    float largest = 0;
    for (size_t i = 0; i < std::min(a.data.size(), b.data.size()); ++i)
        for (int c = 0; c < 4; ++c)
            largest = std::max(largest, std::fabs(a.data[i][c] - b.data[i][c]));
    return largest;
}

void expectFrame(const Effect::EffectBase::Image& out, const Pixels& expected, const std::string& name,
                 float extra = 0) {
    const Pixels actual = readImage(*out);
    dumpFrame(actual, name);
    EXPECT_TRUE(framesNear(actual, expected, extra)) << name;
}

using LightGpu = FilterGpu;

TEST_F(LightGpu, BloomAddsFourWideningLayersOfTheBrightPass) {
    struct Row {
        const char* name;
        double strength, spread, speed;
        uint32_t colour; // 0: unset
        bool fixed;
    } rows[] = {
        {"spread speed 0: m, m/2, m/4, m/8", 100, 13, 0, 0, false},
        {"spread speed 60: 10 % wider per layer", 100, 10, 60, 0, false},
        {"strength 200: gain 5, coloured", 200, 11, 0, 0xFF8020, false},
        {"fixed size", 100, 12, 20, 0, true},
    };
    const Pixels source = lamp(11, 8);
    for (const Row& row : rows) {
        Effect::BloomFilter bloom;
        bloom.strength.setValue(row.strength, 0);
        bloom.spread.setValue(row.spread, 0);
        bloom.spreadSpeed.setValue(row.speed, 0);
        bloom.threshold.setValue(60, 0);
        bloom.fixedSize.value = row.fixed;
        if (row.colour)
            setColour(bloom.color, row.colour);
        Render::RenderingObject context;
        auto out = bloom.filterVideo(context, makeImage(source));

        float s = float(row.strength * 0.01);
        if (s > 1)
            s = 3 * s - 2;
        const float gain = 1.25f * s;
        Pixels bright = brightPass(source, 0.6f, gain, gain);
        if (row.colour)
            fill(bright, colourOf(row.colour), Tint);
        const int m = int(std::lround(row.spread)), d = int(std::lround(row.speed)) + 50;
        Pixels expected = row.fixed ? blank(11, 8) : blank(11 + 2 * m, 8 + 2 * m);
        drawCentered(expected, source, Over);
        for (int layer = 0, size = m; layer < 4; ++layer, size = d * size / 100)
            drawCentered(expected, boxBlur(bright, size, 0, row.fixed ? 1 : 0), Additive);
        expectFrame(out, expected, "bloom_" + std::to_string(&row - rows), 4e-3f);
    }
}

// Wide layers blurred on the reduced bright picture against the whole-size blurs, on a real
// picture: the defaults, then one changed value at a time (a
// widening spread speed, a colour, a fixed size, a lower threshold and more strength). The 8-bit
// results agree within one level on most channel values and within a PSNR of 45 dB.
TEST_F(LightGpu, ReducedBloomLayersAgreeWithTheWholeSizeBlurs) {
    const Pixels picture = testPicture(240, 136);
    ASSERT_EQ(picture.width, 240u) << "ffmpeg made no picture";
    struct Row {
        const char* name;
        double spread, speed, threshold, strength;
        uint32_t colour;
        bool fixed;
    } rows[] = {
        {"defaults", 250, 0, 80, 100, 0, false},
        {"spread speed 30", 100, 30, 80, 100, 0, false},
        {"coloured", 160, 0, 80, 100, 0x40A0FF, false},
        {"fixed size", 160, 0, 80, 100, 0, true},
        {"threshold 40, strength 150", 130, 0, 40, 150, 0, false},
    };
    for (const auto& row : rows) {
        Effect::BloomFilter fast, whole;
        for (Effect::BloomFilter* bloom : {&fast, &whole}) {
            bloom->spread.setValue(row.spread, 0);
            bloom->spreadSpeed.setValue(row.speed, 0);
            bloom->threshold.setValue(row.threshold, 0);
            bloom->strength.setValue(row.strength, 0);
            bloom->fixedSize.value = row.fixed;
            if (row.colour)
                setColour(bloom->color, row.colour);
        }
        whole.reducedFrom = std::numeric_limits<int32_t>::max();
        Render::RenderingObject fastContext, wholeContext;
        const Pixels reduced = readImage(*fast.filterVideo(fastContext, makeImage(picture)));
        const Pixels reference = readImage(*whole.filterVideo(wholeContext, makeImage(picture)));
        dumpFrame(reduced, std::string("bloom_reduced_") + std::to_string(&row - rows));
        EXPECT_GT(largestDifference(reduced, reference), 0.0f)
            << row.name << ": the reduced path did not run";
        EXPECT_TRUE(agreesWith(reduced, reference, 0.95)) << row.name;
        EXPECT_FLOAT_EQ(fastContext.cx(), wholeContext.cx()) << row.name;
    }
}

TEST_F(LightGpu, FlashStreaksFromTheCentreInThreeModes) {
    struct Row {
        const char* name;
        double strength, x, y;
        int mode;
        uint32_t colour;
    } rows[] = {
        {"in front", 100, 0, 0, 0, 0},
        {"behind, centre moved", 100, 3, -2, 1, 0},
        {"light only, half strength, coloured", 50, 0, 0, 2, 0x40C0FF},
    };
    const Pixels source = lamp(9, 7);
    for (const Row& row : rows) {
        Effect::FlashFilter flash;
        flash.strength.setValue(row.strength, 0);
        flash.x.setValue(row.x, 0);
        flash.y.setValue(row.y, 0);
        flash.blendMode.selected = row.mode;
        if (row.colour)
            setColour(flash.color, row.colour);
        Render::RenderingObject context;
        context.cx() = 0;
        context.cy() = 0;
        auto out = flash.filterVideo(context, makeImage(source));
        const Radial radial = radialReference(source, 75, float(row.x), float(row.y), false);
        Pixels expected = radial.picture;
        EXPECT_FLOAT_EQ(context.cx(), radial.cxShift) << row.name;
        EXPECT_FLOAT_EQ(context.cy(), radial.cyShift) << row.name;
        const int ox = int(std::round((9.0f - float(expected.width)) * 0.5f - radial.cxShift));
        const int oy = int(std::round((7.0f - float(expected.height)) * 0.5f - radial.cyShift));
        if (row.colour)
            fill(expected, colourOf(row.colour), Tint);
        if (row.strength < 100)
            fill(expected, Rgba{0, 0, 0, float(row.strength * 0.01)}, Scale);
        if (row.mode == 0)
            drawOffset(expected, source, ox, oy, AdditiveFront);
        if (row.mode == 1)
            drawOffset(expected, source, ox, oy, Over);
        expectFrame(out, expected, "flash_" + std::to_string(&row - rows), 2e-3f);
    }
}

TEST_F(LightGpu, DiffusionLightensASoftCopyOverThePicture) {
    const Pixels source = lamp(12, 9);
    for (bool fixed : {false, true}) {
        Effect::DiffusionFilter diffusion;
        diffusion.strength.setValue(70, 0);
        diffusion.spread.setValue(4, 0);
        diffusion.fixedSize.value = fixed;
        Render::RenderingObject context;
        auto out = diffusion.filterVideo(context, makeImage(source));
        const Pixels blurred = boxBlur(source, 4, 0, fixed ? 1 : 0);
        Pixels expected = blank(blurred.width, blurred.height);
        drawCentered(expected, source, Over);
        const int offset = (12 - int(blurred.width)) / 2;
        for (int y = 0; y < int(expected.height); ++y)
            for (int x = 0; x < int(expected.width); ++x) {
                const Rgba b = blurred.at(x, y), f = source.at(x + offset, y + offset);
                const Rgba v = Rgba{std::max(b.r, f.r * b.a), std::max(b.g, f.g * b.a), std::max(b.b, f.b * b.a), b.a} * 0.7f;
                expected.at(x, y) = GpuTest::blendStateResult(Over, v, v, expected.at(x, y), Rgba{});
            }
        expectFrame(out, expected, fixed ? "diffusion_fixed" : "diffusion");
    }
}

TEST_F(LightGpu, LightShinesInsideAndAroundTheShape) {
    struct Row {
        const char* name;
        double ratio;
        bool backlight;
        uint32_t width, height;
    } rows[] = {
        {"ratio 0: both lights", 0, false, 16, 13},
        {"ratio 100: outer light only", 100, false, 16, 13},
        {"ratio -100: inner light only, no growth", -100, false, 10, 7},
        {"backlight", -30, true, 16, 13},
    };
    const Pixels source = lamp(10, 7);
    for (const Row& row : rows) {
        Effect::LightFilter light;
        light.spread.setValue(3, 0);
        light.ratio.setValue(row.ratio, 0);
        light.backlight.value = row.backlight;
        setColour(light.color, 0xFFE0A0);
        Render::RenderingObject context;
        auto image = makeImage(source);
        auto out = light.filterVideo(context, image);
        ASSERT_EQ(out->width, row.width) << row.name;
        ASSERT_EQ(out->height, row.height) << row.name;
        // The picture handed in is left as it was.
        EXPECT_TRUE(framesNear(readImage(*image), source)) << row.name;

        const int r = 3;
        const Rgba colour = colourOf(0xFFE0A0);
        float outer = 1.0f, inner = 1.0f;
        const float q = float(row.ratio * 0.01);
        if (q > 0)
            inner = (1 - q) * outer;
        else if (q < 0)
            outer = (1 + q) * outer;
        Pixels current = source;
        if (inner > 0) {
            Pixels shape = blank(10, 7);
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 10; ++x) {
                    float sum = 0;
                    for (int j = -r; j <= r; ++j)
                        sum += row.backlight ? 1 - source.at(x, y + j).a : source.at(x, y + j).a;
                    shape.at(x, y) = colour * (sum / float(2 * r + 1));
                }
            const float divide = (row.backlight ? inner : 0.5f * inner) / float(2 * r + 1);
            const Pixels& shaped = shape;
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 10; ++x) {
                    Rgba sum{};
                    for (int i = -r; i <= r; ++i)
                        sum = sum + shaped.at(x + i, y);
                    const Rgba s = sum * divide;
                    current.at(x, y) = GpuTest::blendStateResult(AddInside, s, s, current.at(x, y), Rgba{});
                }
        }
        if (outer > 0) {
            Pixels first = blank(10, 7 + 2 * r);
            const Pixels& lit = current;
            for (int y = 0; y < int(first.height); ++y)
                for (int x = 0; x < 10; ++x) {
                    float sum = 0;
                    for (int j = y - 2 * r; j <= y; ++j)
                        sum += lit.at(x, j).a;
                    first.at(x, y) = colour * (sum / float(2 * r + 1));
                }
            Pixels second = blank(10 + 2 * r, 7 + 2 * r);
            const Pixels& column = first;
            for (int y = 0; y < int(second.height); ++y)
                for (int x = 0; x < int(second.width); ++x) {
                    Rgba sum{};
                    for (int i = x - 2 * r; i <= x; ++i)
                        sum = sum + column.at(i, y);
                    second.at(x, y) = sum * (outer / float(2 * r + 1));
                }
            drawOffset(second, current, -r, -r, Over);
            current = second;
        }
        expectFrame(out, current, "light_" + std::to_string(&row - rows));
    }
}

// One streak of the glow added onto target.
void streakReference(Pixels& target, const Pixels& image, float length, float ratio, float angle) {
    if (!(length > 0))
        return;
    const float theta = angle * 0.017453292f;
    const int n = std::max(5, int(std::ceil(std::min(float(std::hypot(image.width, image.height)), length))));
    const float sx = -std::sin(theta) * length / float(n), sy = std::cos(theta) * length / float(n);
    const float offX = (float(image.width) - float(target.width)) * 0.5f;
    const float offY = (float(image.height) - float(target.height)) * 0.5f;
    auto weight = [&](int i) {
        const float t = std::clamp(float(n - i) / float(n), 0.0f, 1.0f);
        return t * t * (3 - 2 * t);
    };
    for (int y = 0; y < int(target.height); ++y)
        for (int x = 0; x < int(target.width); ++x) {
            const float qx = float(x) + 0.5f + offX, qy = float(y) + 0.5f + offY;
            Rgba sum = image.at(int(qx), int(qy));
            float total = 1;
            for (int i = 1; i < n; ++i) {
                const float w = weight(i);
                sum = sum + image.at(int(qx + sx * float(i)), int(qy + sy * float(i))) * w;
                sum = sum + image.at(int(qx - sx * (float(i) * ratio)), int(qy - sy * (float(i) * ratio))) * w;
                total += 2 * w;
            }
            const Rgba s = sum * (1.0f / total);
            target.at(x, y) = GpuTest::blendStateResult(Additive, s, s, target.at(x, y), Rgba{});
        }
}

TEST_F(LightGpu, GlowDrawsEveryShape) {
    struct Row {
        const char* name;
        int shape;
        double ratio, blur;
        bool fixed, lightOnly;
    } rows[] = {
        {"plain", 0, 100, 1, false, false},       {"cross 4", 1, 60, 0, false, false},
        {"cross 6", 2, 50, 1, false, false},      {"cross 8", 3, 100, 0, false, true},
        {"cross 10", 4, 80, 0, false, false},     {"cross 12", 5, 40, 2, false, false},
        {"line", 6, 70, 0, false, false},         {"cross 4, fixed size", 1, 100, 1, true, false},
    };
    const Pixels source = lamp(10, 8);
    const int m = 6;
    for (const Row& row : rows) {
        Effect::GlowFilter glow;
        glow.spread.setValue(m, 0);
        glow.shape.selected = row.shape;
        glow.ratio.setValue(row.ratio, 0);
        glow.blur.setValue(row.blur, 0);
        glow.threshold.setValue(50, 0);
        glow.strength.setValue(10, 0);
        glow.angle.setValue(20, 0);
        glow.fixedSize.value = row.fixed;
        glow.lightOnly.value = row.lightOnly;
        Render::RenderingObject context;
        auto out = glow.filterVideo(context, makeImage(source));

        float level = 0.1f * 32;
        if (row.shape == 0)
            level *= 4;
        const Pixels bright = brightPass(source, 0.5f, level, level);
        Pixels expected = row.fixed ? blank(10, 8) : blank(10 + 2 * m, 8 + 2 * m);
        const float L = float(row.ratio * 0.01), M = L * float(m), t = 20;
        auto streak = [&](float length, float ratio, float angle) { streakReference(expected, bright, length, ratio, angle); };
        switch (row.shape) {
        case 1: streak(m, 1, t), streak(M, 1, t + 90); break;
        case 2: streak(m, L, t), streak(m, L, t + 120), streak(m, L, t - 120); break;
        case 3: streak(m, 1, t), streak(M, 1, t + 45), streak(m, 1, t + 90), streak(M, 1, t - 45); break;
        case 4:
            for (int k = 0; k < 5; ++k)
                streak(m, L, t + 72.0f * float(k));
            break;
        case 5:
            for (int k = 0; k < 6; ++k)
                streak(k % 2 ? M : float(m), 1, t + 30.0f * float(k));
            break;
        case 6: streak(M, 1, t + 90); break;
        default: {
            const Pixels first = boxBlur(bright, m / 2, 0, 0);
            drawCentered(expected, first, Additive);
            const Pixels second = boxPass(boxPass(first, true, m - m / 2, 0), false, m - m / 2, 0);
            drawCentered(expected, second, Additive);
        }
        }
        const int soften = int(row.blur);
        if (soften > 0)
            expected = boxPass(boxPass(expected, true, soften, row.fixed ? 1 : 0), false, soften, row.fixed ? 1 : 0);
        if (!row.lightOnly)
            drawCentered(expected, source, AdditiveFront);
        // Values near 5 pass through several half-float pictures.
        expectFrame(out, expected, "glow_" + std::to_string(&row - rows), 1e-2f);
    }
}

} // namespace

// Long streaks as running sums along walked lines against the pass that loads every sample.
struct WalkRow {
    const char* name;
    int shape;
    double spread, angle, ratio, blur, strength;
    bool lightOnly;
};

// The glow of a row through the walk and through the streak pass.
std::pair<Pixels, Pixels> walkAndPass(const Pixels& picture, const WalkRow& row) {
    Effect::GlowFilter walked, passed;
    for (Effect::GlowFilter* glow : {&walked, &passed}) {
        glow->spread.setValue(row.spread, 0);
        glow->shape.selected = row.shape;
        glow->angle.setValue(row.angle, 0);
        glow->ratio.setValue(row.ratio, 0);
        glow->blur.setValue(row.blur, 0);
        glow->strength.setValue(row.strength, 0);
        glow->threshold.setValue(60, 0);
        glow->lightOnly.value = row.lightOnly;
    }
    passed.walkFrom = std::numeric_limits<int32_t>::max();
    Render::RenderingObject walkContext, passContext;
    Pixels fast = readImage(*walked.filterVideo(walkContext, makeImage(picture)));
    Pixels reference = readImage(*passed.filterVideo(passContext, makeImage(picture)));
    EXPECT_FLOAT_EQ(walkContext.cx(), passContext.cx()) << row.name;
    return {std::move(fast), std::move(reference)};
}

// On a real picture, at the defaults and one changed value at a time: the light alone, a near
// vertical and a near horizontal streak (both walk directions, forward and backward swapped by
// the angle), backward samples closer together, a wider softening. The 8-bit results agree with
// the pass within one level on most channel values and within a PSNR of 45 dB.
TEST_F(LightGpu, GlowWalkAgreesWithTheStreakPassOnAPicture) {
    const Pixels picture = testPicture(320, 180);
    ASSERT_EQ(picture.width, 320u) << "ffmpeg made no picture";
    const WalkRow rows[] = {
        {"defaults", 1, 50, 25, 100, 1, 40, false},
        {"light only", 1, 50, 25, 100, 1, 40, true},
        {"cross 6, backward at 60 %, turned past the diagonal", 2, 40, -130, 60, 1, 40, false},
        {"line, near horizontal, long, softened by 2", 6, 90, 100, 100, 2, 20, false},
    };
    for (const WalkRow& row : rows) {
        const auto [fast, reference] = walkAndPass(picture, row);
        dumpFrame(fast, std::string("glow_walk_") + std::to_string(&row - rows));
        EXPECT_GT(largestDifference(fast, reference), 0.0f) << row.name << ": the walk did not run";
        EXPECT_TRUE(agreesWith(fast, reference, 0.94)) << row.name;
    }
}

// Along an axis every row of a walk holds exactly the pass's sample, so the two agree to float
// rounding: vertical and horizontal streaks, both ways, light only and unsoftened.
TEST_F(LightGpu, GlowWalkAlongAnAxisIsThePass) {
    const Pixels picture = testPicture(160, 90);
    ASSERT_EQ(picture.width, 160u) << "ffmpeg made no picture";
    const WalkRow rows[] = {
        {"cross at 0", 1, 40, 0, 100, 0, 40, true},
        {"cross at 180", 1, 40, 180, 100, 0, 40, true},
        {"line across", 6, 45, 0, 100, 0, 40, true},
        {"line down, 80 % long", 6, 45, 90, 80, 0, 40, true},
    };
    for (const WalkRow& row : rows) {
        const auto [fast, reference] = walkAndPass(picture, row);
        EXPECT_TRUE(framesNear(fast, reference, 4e-3f)) << row.name;
    }
}

// Over a flat picture every weighted mean is the picture: the walk's weights add up to its divisor,
// a row at a time and, on a canvas large enough, in quads of four rows.
TEST_F(LightGpu, GlowWalkKeepsAFlatPicture) {
    struct Row {
        const char* name;
        uint32_t width, height;
        double spread;
    } rows[] = {
        {"a row at a time", 150, 90, 40},
        {"in quads", 640, 420, 60},
    };
    for (const Row& row : rows) {
        Pixels flat = blank(row.width, row.height);
        for (Rgba& p : flat.data)
            p = Rgba{0.95f, 0.9f, 0.85f, 1};
        Effect::GlowFilter glow;
        glow.spread.setValue(row.spread, 0);
        glow.angle.setValue(-30, 0);
        glow.blur.setValue(0, 0);
        glow.lightOnly.value = true;
        glow.fixedSize.value = true; // every sample inside the picture only near the centre
        Render::RenderingObject context;
        const Pixels out = readImage(*glow.filterVideo(context, makeImage(flat)));
        // The centre pixel's streaks lie inside the picture: each gives the bright pass's value.
        const Pixels bright = brightPass(flat, 0.8f, 0.4f * 32, 0.4f * 32);
        const int x = int(row.width / 2), y = int(row.height / 2);
        const Rgba centre = out.at(x, y), one = bright.at(x, y);
        // Half floats hold about three decimal digits.
        for (int c = 0; c < 4; ++c) {
            const float expected = c < 3 ? 2 * one[c] : one[c] + one[c] * (1 - one[c]);
            EXPECT_NEAR(centre[c], expected, 2e-3f * expected) << row.name << ", channel " << c;
        }
    }
}

// Walked in quads of four rows against walked a row at a time, on a testsrc2 picture of the
// smallest size the quads run at: the defaults and one changed value at a time (the light alone,
// more of the picture bright, the cross turned past the diagonal so both walks run the other way
// and slant the other side). The 8-bit results agree within one level on most channel values and
// within a PSNR of 45 dB.
TEST_F(LightGpu, GlowQuadsAgreeWithTheRowWalkOnAPicture) {
    const Pixels picture = testPicture(640, 360);
    ASSERT_EQ(picture.width, 640u) << "ffmpeg made no picture";
    struct Row {
        const char* name;
        int shape;
        double threshold, angle;
        bool lightOnly;
    } rows[] = {
        {"defaults", 1, 80, 25, false},
        {"light only", 1, 80, 25, true},
        {"threshold 60", 1, 60, 25, false},
        {"turned to -130", 1, 80, -130, false},
    };
    for (const Row& row : rows) {
        Effect::GlowFilter quads, walk;
        for (Effect::GlowFilter* glow : {&quads, &walk}) {
            glow->shape.selected = row.shape;
            glow->threshold.setValue(row.threshold, 0);
            glow->angle.setValue(row.angle, 0);
            glow->lightOnly.value = row.lightOnly;
        }
        walk.quadFrom = std::numeric_limits<int32_t>::max();
        Render::RenderingObject quadContext, walkContext;
        const Pixels fast = readImage(*quads.filterVideo(quadContext, makeImage(picture)));
        const Pixels reference = readImage(*walk.filterVideo(walkContext, makeImage(picture)));
        dumpFrame(fast, std::string("glow_quads_") + std::to_string(&row - rows));
        EXPECT_GT(largestDifference(fast, reference), 0.0f) << row.name << ": the quads did not run";
        EXPECT_TRUE(agreesWith(fast, reference, 0.98)) << row.name;
    }
}

// ---- the glow drawn where the frame shows it ----

namespace {

constexpr int GlowFrameWidth = 640, GlowFrameHeight = 360;

class GlowFrame : public ::Test::FrameRenderFixture {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        registry = std::make_unique<Effect::EffectService>();
        startWorker(GlowFrameWidth, GlowFrameHeight, {0.1f, 0.15f, 0.3f, 1}, 1 << 24);
    }
};

// The largest difference of two frames' values, relative to the value where it is over 1 (infinity
// for frames of different sizes).
float largestFrameDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size() || a.empty())
        return std::numeric_limits<float>::infinity();
    float largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::fabs(a[i] - b[i]) / std::max(1.0f, std::fabs(b[i])));
    return largest;
}

} // namespace

// "グロー" on an object whose place in the frame is known draws its streaks and writes its result
// only where the frame's draw reads them: the frame is the one the whole canvas gives (a walk may
// now start its sums at another row, so to float rounding), wherever the object lands, along both
// walks, in quads and a row at a time, softened by 1 (blocks) or 2 (one pass), or not at all. The
// pixels left unwritten are opaque magenta, so a frame pixel that reads one shows it. A later
// filter that moves the picture keeps the whole canvas written.
TEST_F(GlowFrame, StreaksDrawnWhereTheFrameShowsThem) {
    struct Row {
        const char* name;
        int shape;
        double spread, threshold, blur;
        bool lightOnly;
        double x, y, zoom, rotation; // the output's
        bool laterMove;
        bool cut;
    } rows[] = {
        {"defaults, in quads, at the centre", 1, 50, 80, 1, false, 0, 0, 100, 0, false, true},
        {"defaults, moved and zoomed", 1, 50, 60, 1, false, 70, -40, 120, 0, false, true},
        {"a row at a time, moved and turned", 1, 40, 60, 1, true, -150, 90, 100, 10, false, true},
        {"cross 6, softened by 2, light only", 2, 60, 60, 2, true, 40, 25, 100, 0, false, true},
        {"line, unsoftened", 6, 70, 60, 0, false, -30, -20, 110, 0, false, true},
        {"plain", 0, 30, 60, 1, false, 60, 10, 100, 0, false, true},
        {"shrunk inside the frame", 1, 50, 60, 1, false, 10, 10, 60, 0, false, false},
        {"a later filter moves the picture", 1, 50, 60, 1, false, 70, -40, 120, 0, true, false},
    };
    const Pixels picture = testPicture(GlowFrameWidth, GlowFrameHeight);
    ASSERT_EQ(picture.width, uint32_t(GlowFrameWidth)) << "ffmpeg made no picture";
    for (const Row& row : rows) {
        auto output = make<Effect::VideoOutput>(L"標準描画");
        auto glow = make<Effect::GlowFilter>(L"グロー");
        ASSERT_TRUE(output && glow);
        output->x.setValue(row.x, 0);
        output->y.setValue(row.y, 0);
        output->zoomItem.setValue(row.zoom, 0);
        output->rotationZ.setValue(row.rotation, 0);
        glow->shape.selected = row.shape;
        glow->spread.setValue(row.spread, 0);
        glow->threshold.setValue(row.threshold, 0);
        glow->blur.setValue(row.blur, 0);
        glow->lightOnly.value = row.lightOnly;
        std::vector<std::shared_ptr<Effect::EffectBase>> effects = {std::make_shared<MadePicture>(picture), output,
                                                                    glow};
        if (row.laterMove) {
            auto move = make<Effect::BasicMove>(L"座標");
            ASSERT_TRUE(move);
            move->x.setValue(-60, 0);
            effects.push_back(move);
        }
        auto object = place(1, effects);

        glow->cutToFrame = false;
        const std::vector<float> whole = renderHalfFrame();
        const Effect::Filter::CanvasSpan wholeCanvas = glow->drawn;
        glow->cutToFrame = glow->markUnwritten = true;
        const std::vector<float> cut = renderHalfFrame();
        const Effect::Filter::CanvasSpan cutCanvas = glow->drawn;
        scene().removeObject(*object);
        scene().updateLayers();

        // Half floats from 1 to 2 are 1/1024 apart.
        EXPECT_LE(largestFrameDifference(cut, whole), 2e-3f) << row.name;
        auto pixels = [](const Effect::Filter::CanvasSpan& span) {
            return int64_t(span.right - span.left) * (span.bottom - span.top);
        };
        const int64_t wholePixels = pixels(wholeCanvas), cutPixels = pixels(cutCanvas);
        const auto grown = int64_t(2 * row.spread);
        const int64_t canvasPixels = (GlowFrameWidth + grown) * (GlowFrameHeight + grown);
        EXPECT_EQ(wholePixels, canvasPixels) << row.name;
        if (row.cut) {
            EXPECT_LT(cutPixels, wholePixels * 9 / 10) << row.name;
            EXPECT_GE(cutCanvas.left, 0) << row.name;
            EXPECT_GE(cutCanvas.top, 0) << row.name;
        } else {
            EXPECT_EQ(cutPixels, wholePixels) << row.name;
        }
    }
}
