// The colour filters ("色調補正", "単色化", "色ずれ", "グラデーション", "拡張色設定") against processor
// references written from their formulas: YUV turns and scales, the affine brightness and contrast,
// channels sampled apart with filtering, the eased gradients composited inside the object's shape,
// and the colour a run of "拡張色設定" lends to the colour items in front of it.

#include "effects/filter/color_filter.h"
#include "effects/object/filter_object.h"
#include "tests/effects/filter_reference.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace EffectsTest;

using ColorGpu = FilterGpu;

// Colour in YUV form, used only by the references: a luma plus two colour-difference terms, all in
// the same straight (not premultiplied) scale as the RGB they came from.
struct Yuv {
    float y, u, v;
};
// Grey maps to u = v = 0: for (1, 1, 1), y = 0.299 + 0.587 + 0.114 = 1, u = -0.169 - 0.331 + 0.5 =
// 0 and v = 0.5 - 0.419 - 0.081 = 0.
Yuv toYuv(float r, float g, float b) {
    return {0.299f * r + 0.587f * g + 0.114f * b, -0.169f * r - 0.331f * g + 0.5f * b,
            0.5f * r - 0.419f * g - 0.081f * b};
}
// Approximate inverse of toYuv with alpha passed through. The rounded coefficients make the round
// trip only nearly the identity: red returns as 1.0·r, but green leaks about -0.00044 into it.
Rgba fromYuv(Yuv c, float a) {
    return {c.y + 1.402f * c.v, c.y - 0.344f * c.u - 0.714f * c.v, c.y + 1.772f * c.u, a};
}

// The picture as the GPU holds it (half floats), so that references start from the same values.
Pixels held(const Pixels& p) {
    // Every test builds its source through this once and then uses it both as the uploaded picture
    // and as the reference's input.
    return readImage(*makeImage(p));
}

// A pattern with a few out-of-range and nearly clear pixels.
Pixels colourPattern(uint32_t w, uint32_t h) {
    // Starts from the shared test pattern and overwrites three pixels with special cases.
    Pixels p = pattern(w, h);
    // Channels above 1 and below 0 show whether saturate clamps them.
    p.at(1, 1) = {1.4f, 0.2f, -0.3f, 1.0f};
    // Alpha 0.0006 is under the 0.001 cutoff the colour pass uses, so this pixel must come back
    // unchanged.
    p.at(2, 1) = {0.0005f, 0.0002f, 0.0001f, 0.0006f};
    // Alpha 1.3 is clamped to 1 before re-premultiplying when saturate is on.
    p.at(3, 2) = {0.9f, 0.1f, 0.3f, 1.3f};
    return p;
}

// ---- 色調補正 --------------------------------------------------------------------------------------

Pixels colorReference(const Pixels& in, double brightness, double contrast, double hue, double luminance,
                      double chroma, bool saturate) {
    Pixels out = in;
    // Contrast scales the colour and brightness becomes an offset tied to it. The defaults of 100
    // and 100 give c = 1 and b = (1 - 1.5)·1 + 0.5 = 0, the identity. Brightness 150 with contrast
    // 60 gives c = 0.6 and b = 0.5, so each channel becomes q·0.6 + 0.5.
    const float c = float(contrast * 0.01), b = (float(brightness * 0.01) - 1.5f) * c + 0.5f;
    // Hue goes from degrees to radians; luminance and chroma are percentages turned into factors.
    const float h = float(hue) * 0.017453292f, l = float(luminance * 0.01), s = float(chroma * 0.01);
    // The YUV pass runs only when some term differs from neutral, because its round trip is not
    // exact. The rows that set one term alone check that each term on its own turns it on.
    const bool yuv = h != 0 || l != 1 || s != 1;
    for (Rgba& p : out.data) {
        // Nearly clear pixels are left as they are, which also avoids dividing by an alpha close
        // to zero.
        if (p.a < 0.001f)
            continue;
        float a = p.a;
        Rgba q{p.r / a, p.g / a, p.b / a, a};
        if (yuv) {
            const Yuv t = toYuv(q.r, q.g, q.b);
            // Rotates (u, v) by the hue angle. At 90 degrees u' = -v and v' = u.
            const float u = t.u * std::cos(h) - t.v * std::sin(h), v = t.u * std::sin(h) + t.v * std::cos(h);
            // Luminance scales y and chroma scales both u and v. With both at 0 every colour
            // becomes y = u = v = 0, which the default affine step leaves black.
            q = fromYuv({t.y * l, u * s, v * s}, a);
        }
        // The brightness and contrast step comes after the YUV pass, on straight colour.
        for (int i = 0; i < 3; ++i)
            q[i] = q[i] * c + b;
        // With saturate off, values outside 0 .. 1 and an alpha above 1 pass through unchanged.
        if (saturate) {
            for (int i = 0; i < 3; ++i)
                q[i] = std::clamp(q[i], 0.0f, 1.0f);
            a = std::clamp(a, 0.0f, 1.0f);
        }
        // Premultiplies with the alpha that may have been clamped, so a pixel with alpha 1.3 ends
        // with alpha 1.
        p = {q.r * a, q.g * a, q.b * a, a};
    }
    return out;
}

TEST_F(ColorGpu, ColorCorrectionRows) {
    // Each row gives the filter's settings as percentages and degrees. Hue -725.5 is two turns
    // plus -5.5 degrees, so it checks that the angle wraps around.
    struct Row {
        const char* name;
        double brightness, contrast, hue, luminance, chroma;
        bool saturate;
    } rows[] = {
        {"defaults clamp to 0 .. 1", 100, 100, 0, 100, 100, true},
        {"saturate off keeps out-of-range values", 100, 100, 0, 100, 100, false},
        {"luminance and chroma 0 give black", 100, 100, 0, 0, 0, true},
        {"brightness 150, contrast 60", 150, 60, 0, 100, 100, true},
        {"hue 90, chroma 150, luminance 80", 100, 100, 90, 80, 150, false},
        {"hue -725.5, contrast 200", 40, 200, -725.5, 100, 100, true},
        // Each YUV term alone must switch the YUV pass on.
        {"luminance 130 alone", 100, 100, 0, 130, 100, false},
        {"chroma 40 alone", 100, 100, 0, 100, 40, false},
        {"hue 30 alone", 100, 100, 30, 100, 100, false},
    };
    // The pattern holds the special pixels, and the half-float round trip gives the GPU and the
    // reference the same start.
    const Pixels source = held(colourPattern(13, 9));
    Render::RenderingObject context;
    for (const Row& row : rows) {
        // Each row gets a new filter, so one row's settings never carry over to the next.
        Effect::ColorFilter filter;
        filter.brightness.setValue(row.brightness, 0);
        filter.contrast.setValue(row.contrast, 0);
        filter.hue.setValue(row.hue, 0);
        filter.luminance.setValue(row.luminance, 0);
        filter.chroma.setValue(row.chroma, 0);
        filter.saturate.value = row.saturate;
        const Pixels actual = readImage(*filter.filterVideo(context, makeImage(source)));
        // The dump is named by the row's index, found from the pointer difference to the array.
        dumpFrame(actual, "color_" + std::to_string(&row - rows));
        EXPECT_TRUE(framesNear(actual, colorReference(source, row.brightness, row.contrast, row.hue,
                                                      row.luminance, row.chroma, row.saturate)))
            << row.name;
    }
    // Black with the alpha kept; the nearly clear pixel untouched.
    Effect::ColorFilter black;
    // Only luminance and chroma change, so brightness, contrast and saturate keep their defaults.
    black.luminance.setValue(0, 0);
    black.chroma.setValue(0, 0);
    const Pixels out = readImage(*black.filterVideo(context, makeImage(source)));
    // Pixel (4, 4) turns black while its alpha stays as it was.
    EXPECT_EQ(out.at(4, 4).r, 0.0f);
    EXPECT_EQ(out.at(4, 4).a, source.at(4, 4).a);
    // This is the pixel with alpha 0.0006, skipped by the cutoff.
    EXPECT_EQ(out.at(2, 1).r, source.at(2, 1).r);
}

// ---- 単色化 ----------------------------------------------------------------------------------------

TEST_F(ColorGpu, MonochromePullsTowardsTheColour) {
    // Each row gives the strength as a percent and the colour as 0xRRGGBB.
    struct Row {
        const char* name;
        double strength;
        uint32_t rgb;
        bool keep;
    } rows[] = {
        {"strength 0", 0, 0xFF8000, true},
        {"strength 100 keeps the luminance", 100, 0x3080FF, true},
        {"strength 60 without keeping the luminance", 60, 0xC02040, false},
    };
    // The plain pattern is used here, with no out-of-range pixels.
    const Pixels source = held(pattern(11, 7));
    Render::RenderingObject context;
    for (const Row& row : rows) {
        Effect::MonochromeFilter filter;
        filter.strength.setValue(row.strength, 0);
        // Splits the packed colour: 0x3080FF gives red 0x30, green 0x80 and blue 0xFF.
        filter.color.red = uint8_t(row.rgb >> 16);
        filter.color.green = uint8_t(row.rgb >> 8);
        filter.color.blue = uint8_t(row.rgb);
        filter.keepLuminance.value = row.keep;
        const float s = float(row.strength * 0.01);
        // Keeping luminance sets y's level to 0, so only u and v move towards the colour.
        const float level[3] = {row.keep ? 0 : s, s, s};
        const Yuv key =
            toYuv(filter.color.red / 255.0f, filter.color.green / 255.0f, filter.color.blue / 255.0f);
        Pixels expected = source;
        for (Rgba& p : expected.data) {
            const Yuv q = toYuv(p.r, p.g, p.b);
            // The target is scaled by the pixel's alpha because the source is premultiplied. The
            // pixel's own YUV comes from its premultiplied values.
            const float t[3] = {key.y * p.a, key.u * p.a, key.v * p.a}, c[3] = {q.y, q.u, q.v};
            float r[3];
            for (int i = 0; i < 3; ++i)
                r[i] = c[i] + (t[i] - c[i]) * level[i];
            p = fromYuv({r[0], r[1], r[2]}, p.a);
        }
        const Pixels actual = readImage(*filter.filterVideo(context, makeImage(source)));
        dumpFrame(actual, "monochrome_" + std::to_string(&row - rows));
        EXPECT_TRUE(framesNear(actual, expected)) << row.name;
        // At full strength with luminance kept, three sample pixels must keep their luma within
        // 3e-3.
        if (row.keep && row.strength == 100) {
            for (int i : {5, 17, 40})
                EXPECT_NEAR(GpuTest::luma(actual.data[i]), GpuTest::luma(source.data[i]), 3e-3f) << row.name;
        }
    }
}

// ---- 色ずれ ----------------------------------------------------------------------------------------

TEST_F(ColorGpu, ColorShiftMovesTwoChannelsApart) {
    // The kind index goes by the row names: A variants are 0 to 2 and B variants are 3 to 5, and
    // kind % 3 picks the channel pair.
    struct Row {
        const char* name;
        double distance, angle, strength;
        int kind;
        bool filterObject;
        uint32_t width, height;
    } rows[] = {
        {"赤緑A 10 at 90 grows the width by 20", 10, 90, 100, 0, false, 33, 9},
        {"赤青B 4.5 at 30", 4.5, 30, 100, 4, false, 19, 17},
        {"緑青A 3 at -120, strength 50", 3, -120, 50, 2, false, 19, 13},
        {"赤緑B 0: the picture again", 0, 90, 100, 3, false, 13, 9},
        {"赤青A 0 multiplies by alpha once more", 0, 90, 100, 1, false, 13, 9},
        {"a filter object never grows", 6, 45, 100, 5, true, 13, 9},
    };
    // A 13x9 source. The reference divides by these sizes to get texture coordinates.
    const Pixels source = held(pattern(13, 9));
    for (const Row& row : rows) {
        Effect::ColorShiftFilter filter;
        filter.distance.setValue(row.distance, 0);
        filter.angle.setValue(row.angle, 0);
        filter.strength.setValue(row.strength, 0);
        filter.kind.selected = row.kind;
        // The context is built for each row because one row attaches an object to it.
        Render::RenderingObject context;
        if (row.filterObject) {
            context.object = std::make_shared<Edit::Object>(nullptr, 0, 0, 9);
            // An object whose effects include a FilterObject is expected to keep the frame at 13x9
            // rather than growing it.
            context.object->effects = {std::make_shared<Effect::FilterObject>()};
        }
        // Same source for every row, though the source's size differs from a filter object's frame.
        const Pixels sourceHere = source;
        auto out = filter.filterVideo(context, makeImage(sourceHere));
        ASSERT_EQ(out->width, row.width) << row.name;
        ASSERT_EQ(out->height, row.height) << row.name;
        // The context's cx must stay 0 even when the frame grows.
        EXPECT_EQ(context.cx(), 0) << row.name;

        const double theta = row.angle * 3.141592653589793 / 180.0;
        const float d = float(row.distance);
        // The offset vector: distance 10 at 90 degrees gives (-10, 0). Each grown row's size
        // matches the source plus twice the offset rounded up on each axis. For 4.5 at 30 degrees,
        // |gx| = 2.25 rounds up to 3, so 13 + 6 = 19, and |gy| ≈ 3.9 rounds up to 4, so 9 + 8 =
        // 17.
        const float gx = -std::sin(float(theta)) * d, gy = std::cos(float(theta)) * d;
        // The margin on each side of the grown frame: (33 - 13) / 2 = 10.
        const int u = int(row.width - 13) / 2, t = int(row.height - 9) / 2;
        // Turns the offset from pixels into texture units by dividing by the source's size.
        const float ax = gx / 13.0f, ay = gy / 9.0f;
        float offsets[3][2] = {};
        // Kind % 3 of 0 moves red and green apart, 1 moves red and blue, and 2 moves green and
        // blue. The channel not chosen keeps a zero offset.
        const int plus = row.kind % 3 == 2 ? 1 : 0, minus = row.kind % 3 == 0 ? 1 : 2;
        offsets[plus][0] = ax, offsets[plus][1] = ay;
        offsets[minus][0] = -ax, offsets[minus][1] = -ay;
        const float alpha = float(row.strength * 0.01);
        Pixels expected = blank(row.width, row.height);
        for (int y = 0; y < int(row.height); ++y)
            for (int x = 0; x < int(row.width); ++x) {
                // The pixel centre in source pixels, shifted back by the margins.
                const float px = float(x) + 0.5f - float(u), py = float(y) + 0.5f - float(t);
                Rgba s[3];
                for (int c = 0; c < 3; ++c)
                    s[c] = bilinear(sourceHere, px / 13.0f + offsets[c][0], py / 9.0f + offsets[c][1]);
                // The alpha is the mean of the three channels' sampled alphas.
                const float a = (s[0].a + s[1].a + s[2].a) / 3;
                Rgba shifted{s[0].r, s[1].g, s[2].b, a};
                // The A variants multiply by alpha once more, so at distance 0 the colour ends up
                // multiplied by alpha twice.
                if (row.kind < 3)
                    shifted = {shifted.r * a, shifted.g * a, shifted.b * a, a};
                // The unshifted picture at the same place is what the strength mixes from.
                const Rgba plain = sourceHere.at(int(std::floor(px)), int(std::floor(py)));
                // At strength 50 the result lies halfway between the plain and the shifted pixel.
                expected.at(x, y) = plain + (shifted - plain) * alpha;
            }
        const Pixels actual = readImage(*out);
        dumpFrame(actual, "color_shift_" + std::to_string(&row - rows));
        // Filtered sampling weighs with 8-bit fractions on the software driver.
        EXPECT_TRUE(framesNear(actual, expected, 6e-3f)) << row.name;
        // At distance 0 a B variant must give back the source itself.
        if (row.distance == 0 && row.kind >= 3) {
            EXPECT_TRUE(framesNear(actual, sourceHere)) << row.name;
        }
    }
}

// ---- グラデーション --------------------------------------------------------------------------------

TEST_F(ColorGpu, GradationRowsStayInsideTheShape) {
    // Going by the row names, shape 0 to 3 is 線形, 円形, 矩形 and 凸形, and blend is the blend-mode
    // index.
    struct Row {
        const char* name;
        int shape, blend;
        double strength, cx, cy, angle, width;
        uint32_t start;
        bool endUnset;
        uint32_t end;
    } rows[] = {
        {"線形, end unset", 0, 0, 100, 0, 0, 0, 10, 0xFF0000, true, 0},
        {"線形 at 30 degrees, moved, strength 70", 0, 0, 70, 2, -1.5, 30, 7, 0x00FF00, false, 0x0000FF},
        {"円形, 加算", 1, 1, 100, 1, 1, 0, 6, 0xFFFFFF, false, 0x202020},
        {"矩形, 乗算", 2, 3, 100, 0, 0, 20, 8, 0xFF8000, false, 0x0080FF},
        {"凸形, 差分, half strength", 3, 12, 50, 0, 2, -45, 3, 0xFFFFFF, false, 0x000000},
        {"円形 width 0: a hard edge", 1, 0, 100, 0.25, 0.25, 0, 0, 0xFFFFFF, false, 0x000000},
    };
    const Pixels source = held(pattern(15, 11));
    Render::RenderingObject context;
    for (const Row& row : rows) {
        Effect::GradationFilter filter;
        filter.shape.selected = row.shape;
        filter.blendMode.selected = row.blend;
        filter.strength.setValue(row.strength, 0);
        filter.centerX.setValue(row.cx, 0);
        filter.centerY.setValue(row.cy, 0);
        filter.angle.setValue(row.angle, 0);
        filter.width.setValue(row.width, 0);
        // Splits 0xRRGGBB into the item's bytes and sets its unset flag.
        auto setColour = [](Effect::EffectItemColor& item, uint32_t rgb, bool unset) {
            item.red = uint8_t(rgb >> 16), item.green = uint8_t(rgb >> 8), item.blue = uint8_t(rgb);
            item.unset = unset;
        };
        setColour(filter.startColor, row.start, false);
        setColour(filter.endColor, row.end, row.endUnset);
        auto input = makeImage(source);
        auto out = filter.filterVideo(context, input);
        // Only the width is checked here; the gradient must not change the frame's size.
        ASSERT_EQ(out->width, 15u);

        // An unset colour counts as fully clear black, so with the end colour unset the gradient
        // fades from the start colour to nothing.
        auto colour = [](uint32_t rgb, bool unset) {
            return unset ? Rgba{}
                         : Rgba{float(rgb >> 16 & 255) / 255, float(rgb >> 8 & 255) / 255,
                                float(rgb & 255) / 255, 1};
        };
        const Rgba c0 = colour(row.start, false), c1 = colour(row.end, row.endUnset);
        const float theta = float(row.angle) * 0.017453292f;
        // The gradient's direction: angle 0 gives (0, -1), pointing up the image.
        const float dx = std::sin(theta), dy = -std::cos(theta);
        // The linear shape widens its range by 1, so width 10 gives 11. The other shapes use the
        // width as it stands, and may leave it at 0.
        const float range = float(row.width) + (row.shape == 0 ? 1.0f : 0.0f);
        // Smoothstep: 0.5 maps to 0.5 and 0.25 maps to 0.15625.
        auto ease = [](float x) {
            x = std::clamp(x, 0.0f, 1.0f);
            return x * x * (3 - 2 * x);
        };
        const float alpha = float(row.strength * 0.01);
        Pixels expected = source;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 15; ++x) {
                // Coordinates taken from the frame's centre (7.5, 5.5), moved by the row's centre.
                const float qx = float(x) + 0.5f - (7.5f + float(row.cx)),
                            qy = float(y) + 0.5f - (5.5f + float(row.cy));
                // Rotates into coordinates along the direction and across it.
                const float along = qx * dx + qy * dy, across = -qx * dy + qy * dx;
                float f = 0;
                switch (row.shape) {
                case 0:
                    // The linear shape gives f = 0 at along = -range/2 and f = 1 at +range/2.
                    f = 1 - ease((along + range / 2) / range);
                    break;
                case 1:
                    // A range of 0 takes the branch that gives f = 1 everywhere, avoiding a
                    // division by zero.
                    f = range > 0 ? ease(std::hypot(qx, qy) / range) : 1.0f;
                    break;
                case 2:
                    // The rectangle shape uses |along| + |across|: at the centre ease(1) = 1 gives
                    // f = 0, the start colour, and at range or beyond f = 1.
                    f = 1 - ease((range - (std::fabs(along) + std::fabs(across))) / range);
                    break;
                case 3:
                    // The same falloff as the rectangle, measured along the direction only, so it
                    // forms a band.
                    f = 1 - ease((range - std::fabs(along)) / range);
                    break;
                }
                const Rgba g = c0 + (c1 - c0) * f;
                const Rgba d = source.at(x, y);
                Rgba s;
                if (row.blend == 0) {
                    // The plain mode just scales the premultiplied gradient by strength.
                    s = g * alpha;
                } else {
                    if (g.a < 0.001f)
                        continue; // the blend pass leaves the pixel alone
                    s = GpuTest::blendPicture(row.blend, g, d, alpha);
                }
                // Every row composites through the same blend-state index 3, and the checks below
                // require clear source pixels to stay clear.
                expected.at(x, y) = GpuTest::blendStateResult(3, s, s, d, Rgba{});
            }
        const Pixels actual = readImage(*out);
        dumpFrame(actual, "gradation_" + std::to_string(&row - rows));
        EXPECT_TRUE(framesNear(actual, expected)) << row.name;
        // The object's clear pixels stay clear; the picture handed in is left as it was.
        EXPECT_EQ(actual.at(0, 0).a, 0.0f) << row.name;
        // The input image must not be written to by the filter.
        EXPECT_TRUE(framesNear(readImage(*input), source)) << row.name;
    }
}

// ---- 拡張色設定 ------------------------------------------------------------------------------------

// An effect with three colour items among other items.
class ThreeColours : public Effect::EffectBase {
public:
    // The kind passed in decides whether the effect is an input, a filter or an output.
    ThreeColours(uint8_t kind) : EffectBase(L"三色", kind, Effect::MediaVideo) {}
    // Copies keep the kind of the original.
    std::shared_ptr<EffectBase> create() override { return std::make_shared<ThreeColours>(kind); }
    Effect::EffectItemNumber size{items, L"サイズ", 1, 0, 10, 1};
    // Each item registers into items in declaration order, so the colour items sit first, third
    // and fourth among them. This item's default 0x010203 reads back as bytes 1, 2 and 3.
    Effect::EffectItemColor first{items, L"色1", 0x010203};
    Effect::EffectItemCheck check{items, L"チェック", false};
    Effect::EffectItemColor second{items, L"色2", 0x040506, true, true};
    Effect::EffectItemColor third{items, L"色3", 0x070809};
};

// Builds a colour lender with channels given as 0 .. 255 numbers.
std::shared_ptr<Effect::ExpandedColorFilter> lender(double r, double g, double b) {
    auto e = std::make_shared<Effect::ExpandedColorFilter>();
    e->red.setValue(r, 0);
    e->green.setValue(g, 0);
    e->blue.setValue(b, 0);
    return e;
}

TEST(ExpandedColor, ARunLendsItsColoursInOrder) {
    auto input = std::make_shared<ThreeColours>(Effect::KindInput);
    auto filter = std::make_shared<ThreeColours>(Effect::KindFilter);
    auto output = std::make_shared<ThreeColours>(Effect::KindOutput);
    auto a = lender(10, 20, 255), b = lender(0, 255, 0), c = lender(11, 12, 13);
    Render::RenderingObject context;
    context.object = std::make_shared<Edit::Object>(nullptr, 0, 0, 9);
    // Reads an item's colour through the context and scales it back to rounded bytes.
    auto bytes = [&](const Effect::EffectItemColor& item) {
        const auto f = item.getColorF(&context);
        return std::array<int, 3>{int(std::lround(f.r * 255)), int(std::lround(f.g * 255)),
                                  int(std::lround(f.b * 255))};
    };
    using B = std::array<int, 3>;

    // The input's colours come from the run after the output; the third item has no lender left.
    context.object->effects = {input, output, a, b, filter, c};
    // Must set the context's flag that the lookups below depend on.
    context.checkExpandedColor();
    ASSERT_TRUE(context.expandedColor);
    // The input borrows from the run after the output, so first takes a and second takes b. The
    // filter ends the run before c.
    EXPECT_EQ(bytes(input->first), (B{10, 20, 255}));
    EXPECT_EQ(bytes(input->second), (B{0, 255, 0}));
    // Only two lenders precede the filter, so the third item keeps 7, 8 and 9.
    EXPECT_EQ(bytes(input->third), (B{7, 8, 9}));
    // The output's run starts right after it; a filter's right after the filter.
    EXPECT_EQ(bytes(output->first), (B{10, 20, 255}));
    // The filter's run holds only c, so its second item keeps 4, 5 and 6.
    EXPECT_EQ(bytes(filter->first), (B{11, 12, 13}));
    EXPECT_EQ(bytes(filter->second), (B{4, 5, 6}));
    // Without a context, or without the flag, the items keep their own bytes.
    EXPECT_EQ(input->first.getColorF().r, 1 / 255.0f);
    context.expandedColor = false;
    EXPECT_EQ(bytes(input->first), (B{1, 2, 3}));
    context.expandedColor = true;

    // Another filter before the run stops it; a disabled lender keeps its place but lends nothing.
    context.object->effects = {input, output, filter, a, b};
    // The filter placed right after the output leaves that run empty.
    EXPECT_EQ(bytes(input->first), (B{1, 2, 3}));
    context.object->effects = {input, output, a, b};
    a->disabled = 1;
    // The disabled lender a takes up the first item's place without lending, so first keeps its
    // own bytes while second still takes b's.
    EXPECT_EQ(bytes(input->first), (B{1, 2, 3}));
    EXPECT_EQ(bytes(input->second), (B{0, 255, 0}));
    // An item of no effect of the object keeps its own colour.
    ThreeColours stranger(Effect::KindFilter);
    // This effect is not in the object's list, so nothing is lent to it.
    EXPECT_EQ(bytes(stranger.first), (B{1, 2, 3}));
}

// The monochrome filter follows the output and precedes a lender of pure red. The expected result,
// red's YUV round trip on every pixel, holds only if the filter's colour comes from that lender.
TEST_F(ColorGpu, AnExpandedColourRecoloursAFilterOnTheGpu) {
    auto mono = std::make_shared<Effect::MonochromeFilter>();
    mono->keepLuminance.value = false;
    auto input = std::make_shared<PictureInput>();
    Render::RenderingObject context;
    context.object = std::make_shared<Edit::Object>(nullptr, 0, 0, 9);
    context.object->effects = {input, std::make_shared<ThreeColours>(Effect::KindOutput), mono,
                               lender(255, 0, 0)};
    context.checkExpandedColor();
    // A 3x2 grey source with full alpha.
    const Pixels source = held(Pixels{3, 2, std::vector<Rgba>(6, Rgba{0.5f, 0.5f, 0.5f, 1})});
    const Pixels actual = readImage(*mono->filterVideo(context, makeImage(source)));
    EXPECT_TRUE(framesNear(actual, Pixels{3, 2, std::vector<Rgba>(6, fromYuv(toYuv(1, 0, 0), 1))}));
}

} // namespace
