// The keying filters ("クロマキー", "カラーキー", "ルミナンスキー", "特定色域変換") against processor
// references written from their formulas: the difference map (hue distance on the circle, chroma
// distance), the key composite with erosion and corrections, the hard Y/U/V box, the luminance
// ramps and the colour move inside the key region.

#include "effects/filter/key_filter.h"
#include "tests/effects/filter_reference.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace EffectsTest;

using KeyGpu = FilterGpu;

// Round-trips the pixels through an image, so the filter and the reference start from the same
// stored values rather than from the exact floats.
Pixels held(const Pixels& p) {
    return readImage(*makeImage(p));
}

struct Yuv {
    float y, u, v;
};
// Y from 0 to 1 and U, V within about ±0.5; the coefficients match those of fromYuv closely enough
// for the references.
Yuv toYuv(float r, float g, float b) {
    return {0.299f * r + 0.587f * g + 0.114f * b, -0.169f * r - 0.331f * g + 0.5f * b,
            0.5f * r - 0.419f * g - 0.081f * b};
}
Rgba fromYuv(Yuv c) {
    return {c.y + 1.402f * c.v, c.y - 0.344f * c.u - 0.714f * c.v, c.y + 1.772f * c.u, 1};
}
Yuv unpremultiplied(Rgba c) {
    return toYuv(c.r / c.a, c.g / c.a, c.b / c.a);
}

// Splits 0xRRGGBB into bytes and clears unset; a filter whose colour stays unset hands its picture
// on unchanged, as the tests below expect.
void setColour(Effect::EffectItemColor& item, uint32_t rgb) {
    item.red = uint8_t(rgb >> 16), item.green = uint8_t(rgb >> 8), item.blue = uint8_t(rgb);
    item.unset = 0;
}
// Uses the same bytes over 255 that setColour gives the filter, so the reference key is the
// filter's key.
Yuv yuvOfBytes(uint32_t rgb) {
    return toYuv(float(rgb >> 16 & 255) / 255, float(rgb >> 8 & 255) / 255, float(rgb & 255) / 255);
}

// Colours around a key: the key itself, turned in hue and scaled in chroma by steps, greys and
// unrelated colours, with opaque, half-transparent and clear pixels.
Pixels keyPattern(uint32_t w, uint32_t h, uint32_t keyRgb) {
    const Yuv k = yuvOfBytes(keyRgb);
    Pixels p = blank(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Hue turns of −0.36 to +0.36 radians in steps of 0.12 across x, and chroma scales of
            // 0.5, 0.75, 1 and 1.25 down y.
            const float turn = (float(x % 7) - 3) * 0.12f, scale = 0.5f + 0.25f * float(y % 4);
            const float u = (k.u * std::cos(turn) - k.v * std::sin(turn)) * scale;
            const float v = (k.u * std::sin(turn) + k.v * std::cos(turn)) * scale;
            // The luma shifts by −0.05, 0 or +0.05 with (x + y) % 3, so the same colour also sits
            // a little off the key in brightness.
            Rgba c = fromYuv({k.y + 0.05f * float(int(x + y) % 3 - 1), u, v});
            if ((x * 5 + y) % 11 == 0)
                c = {0.5f, 0.5f, 0.5f, 1};
            if ((x + 3 * y) % 13 == 0)
                c = {0.9f, 0.2f, 0.6f, 1};
            // Turning and scaling the key's chroma can push RGB out of 0 to 1; clamping keeps the
            // pattern a displayable colour.
            for (int i = 0; i < 3; ++i)
                c[i] = std::clamp(c[i], 0.0f, 1.0f);
            // Alpha is 0 on every ninth step of 3x + 7y, 0.5 on every fifth of x + 2y, else 1, so
            // clear, half and opaque pixels are all tested.
            const float a = (x * 3 + y * 7) % 9 == 0 ? 0.0f : ((x + 2 * y) % 5 == 0 ? 0.5f : 1.0f);
            p.at(int(x), int(y)) = {c.r * a, c.g * a, c.b * a, a};
        }
    return p;
}

// Hue and saturation ranges are in 1/256 units, range is the erosion radius, and the two flags
// switch the colour and transparency corrections.
struct ChromaSettings {
    uint32_t key;
    double hue, saturation;
    int range;
    bool correct, transparent;
};

// The difference map of the chroma key.
Pixels diffReference(const Pixels& in, const ChromaSettings& s) {
    const Yuv k = yuvOfBytes(s.key);
    const float pi = 3.14159265358979f;
    // Hue as a fraction of a half turn, from −1 to 1; a colour with almost no chroma gets hue 0
    // instead of atan2(0, 0).
    auto hueOf = [&](float u, float v) { return u * u + v * v > 1e-12f ? std::atan2(v, u) / pi : 0.0f; };
    // The chroma floor of 0.001 keeps the relative distances below finite for a grey key.
    const float keyH = hueOf(k.u, k.v), keyS = std::max(std::sqrt(k.u * k.u + k.v * k.v), 0.001f);
    // The saturation tolerance scales with the key's chroma: a saturation range of 96 allows 0.375
    // × keyS.
    const float lenH = float(s.hue) / 256, lenS = float(s.saturation) / 256 * keyS;
    Pixels out = blank(in.width, in.height);
    for (size_t i = 0; i < in.data.size(); ++i) {
        const Rgba c = in.data[i];
        // Clear pixels keep a blank map entry, so the key treats them as removed.
        if (c.a < 0.001f)
            continue;
        const Yuv q = unpremultiplied(c);
        const float h = hueOf(q.u, q.v), sat = std::sqrt(q.u * q.u + q.v * q.v);
        float dH = std::fabs(h - keyH);
        // Hues lie on a circle of length 2: a key at −0.95 and a pixel at +0.95 differ by 1.9,
        // which wraps to 0.1.
        if (dH >= 1)
            dH = 2 - dH;
        const float eH = std::max(dH - lenH, 0.0f), eS = std::max(std::fabs(sat - keyS) - lenS, 0.0f);
        // Red holds the correction strength, green and blue carry the pixel's own U and V, and
        // alpha is the key value: an excess of 0.05 in hue alone gives 8 × 0.05 = 0.4.
        out.data[i] = {std::max(std::fabs(keyS - sat) / keyS, 8 * eH), q.u, q.v,
                       std::min(8 * (eH + eS), 1.0f)};
    }
    return out;
}

// The key factor of pixel (x, y), eroded by range.
float keyFactor(const Pixels& keys, int x, int y, int range) {
    const float k = keys.at(x, y).a;
    // With no erosion the factor is the pixel's own map alpha.
    if (range < 1)
        return k;
    float sum = 0;
    for (int j = -range; j <= range; ++j)
        for (int i = -range; i <= range; ++i)
            sum += keys.at(x + i, y + j).a;
    const float mean = sum / float((2 * range + 1) * (2 * range + 1));
    // Erosion pulls the factor down by range times the shortfall of mean × k from 1: with range 1,
    // k = 1 and one clear neighbour of nine, 1 + (8/9 − 1) ≈ 0.889; the result never exceeds 1
    // because mean × k ≤ 1.
    return std::max(1 + float(range) * (mean * k - 1), 0.0f);
}

Pixels chromaReference(const Pixels& in, const ChromaSettings& s) {
    const Pixels d = diffReference(in, s);
    const Yuv key = yuvOfBytes(s.key);
    Pixels out = blank(in.width, in.height);
    for (int y = 0; y < int(in.height); ++y)
        for (int x = 0; x < int(in.width); ++x) {
            const Rgba m = d.at(x, y), c = in.at(x, y);
            // A map alpha of zero marks a clear input or a colour inside both tolerances; that
            // pixel stays blank, keyed out entirely.
            if (m.a < 0.001f)
                continue;
            // Without the transparency correction the second factor is 1; with it, min(m.r, 1)
            // also fades pixels whose chroma is close to the key's.
            float k =
                keyFactor(d, x, y, s.range) * std::min(std::max(m.r, s.transparent ? 0.0f : 1.0f), 1.0f);
            const float e = m.r * (s.correct ? 1.0f : 0.0f);
            // No correction at zero weight, and none at 1 or more, where dividing by e would not
            // push the colour away.
            if (e < 0.001f || e >= 1) {
                out.at(x, y) = c * k;
                continue;
            }
            // Moves U away from the key by 1/e and clamps it to ±0.5: with e = 0.5, a U that is
            // 0.1 above the key's ends up 0.2 above it.
            const float u = std::clamp((m.g - key.u) / e + key.u, -0.5f, 0.5f);
            const float v = std::clamp((m.b - key.v) / e + key.v, -0.5f, 0.5f);
            const Rgba r = fromYuv({unpremultiplied(c).y, u, v});
            // The corrected colour keeps the pixel's luma, is premultiplied again by the source
            // alpha and is then scaled by the key factor.
            out.at(x, y) = Rgba{r.r * c.a, r.g * c.a, r.b * c.a, c.a} * k;
        }
    return out;
}

// ---- クロマキー ------------------------------------------------------------------------------------

TEST_F(KeyGpu, ChromaKeyRows) {
    const ChromaSettings rows[] = {
        {0x20C040, 16, 96, 0, false, false}, {0x20C040, 16, 96, 1, false, false},
        {0x2040E0, 40, 60, 3, false, false}, {0x20C040, 24, 128, 1, true, false},
        {0x20C040, 16, 96, 0, false, true},  {0xC03030, 30, 200, 2, true, true},
        {0x808080, 16, 96, 1, false, false}, // grey key: the chroma floor keeps the ratio finite
        {0x88BC11, 16, 96, 0, false, false}, // key hue near -0.95: the distance wraps
    };
    // Each filter gets a default-constructed context; the key filters here are checked without any
    // object placement.
    Render::RenderingObject context;
    for (const ChromaSettings& row : rows) {
        const Pixels source = held(keyPattern(19, 13, row.key));
        // A new filter for each row, so no setting carries over from one row to the next.
        Effect::ChromaKeyFilter filter;
        setColour(filter.key, row.key);
        filter.hueRange.setValue(row.hue, 0);
        filter.saturationRange.setValue(row.saturation, 0);
        filter.boundary.setValue(row.range, 0);
        filter.colorCorrect.value = row.correct;
        filter.transparentCorrect.value = row.transparent;
        const Pixels actual = readImage(*filter.filterVideo(context, makeImage(source)));
        dumpFrame(actual, "chroma_key_" + std::to_string(&row - rows));
        EXPECT_TRUE(framesNear(actual, chromaReference(source, row), 2e-3f)) << "row " << (&row - rows);
    }
    // The wrap: a pixel at hue +0.95 is 0.1 from a key at -0.95.
    const Yuv key = yuvOfBytes(0x88BC11);
    // Makes sure the key's hue really is past −0.9, so the wrapped case below is exercised.
    ASSERT_LT(std::atan2(key.v, key.u) / 3.14159265f, -0.9f);
    // Negating V mirrors the hue to the opposite sign at the same luma and chroma, so only the hue
    // distance differs from the key.
    Rgba mirrored = fromYuv({key.y, key.u, -key.v});
    Effect::ChromaKeyFilter filter;
    auto map = readImage(*filter.createDiffMap({136 / 255.0f, 188 / 255.0f, 17 / 255.0f, 1}, 16, 96, 0, false,
                                               false, makeImage(Pixels{1, 1, {mirrored}})));
    // The raw distance is 2|h|, at least 1, so it wraps to 2 − 2|h|: at h = −0.95 this gives 0.1.
    const float dH = 2 - 2 * std::fabs(std::atan2(key.v, key.u) / 3.14159265f);
    // Chroma equals the key's, so only the hue term counts: with dH = 0.1 the alpha is 8 × (0.1 −
    // 0.0625) = 0.3.
    EXPECT_NEAR(map.at(0, 0).a, std::min(8 * std::max(dH - 16 / 256.0f, 0.0f), 1.0f), 3e-3f);
    // Without the wrap a distance near 1.9 would saturate the alpha to 1.
    EXPECT_LT(map.at(0, 0).a, 0.5f);
    // An unset key hands the picture on.
    Effect::ChromaKeyFilter unset;
    auto image = makeImage(pattern(4, 3));
    // The very same image is returned, not a copy.
    EXPECT_EQ(unset.filterVideo(context, image), image);
}

// ---- カラーキー ------------------------------------------------------------------------------------

TEST_F(KeyGpu, ColorKeyRows) {
    // Luminance and chroma ranges are in 1/4096 units: 400 gives a box half-width of about 0.098.
    struct Row {
        uint32_t key;
        double luminance, chroma;
        int range;
    } rows[] = {
        {0x20C040, 400, 400, 0}, {0x20C040, 400, 400, 1}, {0x20C040, 200, 600, 3}, {0x3050A0, 800, 300, 2}};
    Render::RenderingObject context;
    for (const Row& row : rows) {
        const Pixels source = held(keyPattern(17, 11, row.key));
        Effect::ColorKeyFilter filter;
        setColour(filter.key, row.key);
        filter.luminanceRange.setValue(row.luminance, 0);
        filter.chromaRange.setValue(row.chroma, 0);
        filter.boundary.setValue(row.range, 0);
        auto input = makeImage(source);
        const Pixels actual = readImage(*filter.filterVideo(context, input));
        const Yuv k = yuvOfBytes(row.key);
        const float len[3] = {float(row.luminance) / 4096, float(row.chroma) / 4096,
                              float(row.chroma) / 4096};
        Pixels mask = blank(17, 11);
        for (size_t i = 0; i < source.data.size(); ++i) {
            const Rgba c = source.data[i];
            if (c.a < 0.001f)
                continue;
            const Yuv q = unpremultiplied(c);
            const float d[3] = {std::fabs(q.y - k.y), std::fabs(q.u - k.u), std::fabs(q.v - k.v)};
            // A hard box: a pixel is kept when any of its Y, U or V distances reaches the range,
            // and cleared only when all three fall inside it.
            mask.data[i].a = (d[0] >= len[0] || d[1] >= len[1] || d[2] >= len[2]) ? 1.0f : 0.0f;
        }
        Pixels expected = source;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 17; ++x) {
                float m = mask.at(x, y).a;
                if (row.range >= 1 && m >= 0.001f)
                    m = std::round(keyFactor(mask, x, y, row.range) * 255) / 255; // an 8-bit mask
                // The source is premultiplied, so scaling all four channels by the mask fades it
                // correctly.
                expected.at(x, y) = source.at(x, y) * m;
            }
        dumpFrame(actual, "color_key_" + std::to_string(&row - rows));
        EXPECT_TRUE(framesNear(actual, expected, 2e-3f)) << "row " << (&row - rows);
        EXPECT_TRUE(framesNear(readImage(*input), source)) << "the picture handed in is kept";
    }
    Effect::ColorKeyFilter unset;
    auto image = makeImage(pattern(4, 3));
    EXPECT_EQ(unset.filterVideo(context, image), image);
}

// ---- ルミナンスキー --------------------------------------------------------------------------------

TEST_F(KeyGpu, LuminanceKeyModes) {
    // Luminance ramps over x, colours over y.
    Pixels source = blank(33, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 33; ++x) {
            // Luminance rises from 0 at column 0 to 1 at column 32; row 4 is white at half alpha.
            const float l = float(x) / 32, a = y == 4 ? 0.5f : 1.0f;
            const Rgba tint[] = {
                {1, 1, 1, 1}, {1, 0.8f, 0.6f, 1}, {0.7f, 1, 0.9f, 1}, {0.9f, 0.9f, 1, 1}, {1, 1, 1, 1}};
            source.at(x, y) = {std::min(l * tint[y].r, 1.0f) * a, std::min(l * tint[y].g, 1.0f) * a,
                               std::min(l * tint[y].b, 1.0f) * a, a};
        }
    // An alpha of 0.0005 lies below the 0.001 cut-off, so the reference leaves this pixel as it
    // is.
    source.at(0, 0) = {0, 0, 0, 0.0005f};
    source = held(source);
    Render::RenderingObject context;
    for (auto [base, range] : {std::pair{2048.0, 512.0}, std::pair{1000.0, 1500.0}, std::pair{3000.0, 0.0}})
        for (int mode = 0; mode < 6; ++mode) {
            Effect::LuminanceKeyFilter filter;
            filter.base.setValue(base, 0);
            filter.range.setValue(range, 0);
            filter.mode.selected = mode;
            // Base and range are in 1/4096 units: 2048 and 512 give 0.5 and 0.125.
            const float o = float(base) / 4096, r = float(range) / 4096;
            Pixels expected = source;
            for (Rgba& c : expected.data) {
                if (c.a < 0.001f)
                    continue;
                const float y = GpuTest::luma(Rgba{c.r / c.a, c.g / c.a, c.b / c.a, 1});
                // The floor stands in for a zero range, which turns every ramp into a hard step at
                // the base.
                const float rr = std::max(r, 1e-6f);
                float f = 0;
                // Modes 0 and 1 ramp up and down across the range, 2 and 4 make a triangle around
                // the base and its inverse, and 3 and 5 are the hard forms of 2 and 4.
                switch (mode) {
                case 0:
                    f = (y - o) / rr + 1;
                    break;
                case 1:
                    f = (o - y) / rr + 1;
                    break;
                case 2:
                    f = 1 - std::fabs(y - o) / rr;
                    break;
                case 3:
                    f = 1 - std::fabs(y - o) / rr >= 0 ? 1 : 0;
                    break;
                case 4:
                    f = std::fabs(y - o) / rr;
                    break;
                case 5:
                    f = std::fabs(y - o) / rr >= 1 ? 1 : 0;
                    break;
                }
                c = c * std::clamp(f, 0.0f, 1.0f);
            }
            const Pixels actual = readImage(*filter.filterVideo(context, makeImage(source)));
            // Hard steps may fall either side of a pixel whose luminance is the edge itself.
            EXPECT_TRUE(framesNear(
                actual, expected, 0,
                [&](int x, int y) {
                    const Rgba c = source.at(x, y);
                    const float l = c.a > 0 ? GpuTest::luma(Rgba{c.r / c.a, c.g / c.a, c.b / c.a, 1}) : 0;
                    // Pixels whose |l − o| lies within 1e-3 of r are left out of the comparison;
                    // all others must match to the base tolerance.
                    return std::fabs(std::fabs(l - o) - r) > 1e-3f;
                }))
                << "mode " << mode << " base " << base << " range " << range;
            // At base 0.5 and range 0.125 a white pixel of luminance 0.5 gives f = 1, and one of
            // 0.375 gives (0.375 − 0.5) / 0.125 + 1 = 0.
            if (mode == 0 && base == 2048 && range == 512) {
                dumpFrame(actual, "luminance_key_0");
                EXPECT_NEAR(actual.at(16, 0).a, 1.0f, 1e-3f); // luminance 0.5: opaque
                EXPECT_NEAR(actual.at(12, 0).a, 0.0f, 1e-3f); // 0.375: clear
            }
        }
}

// ---- 特定色域変換 ----------------------------------------------------------------------------------

TEST_F(KeyGpu, ColorChangeMovesTheKeyRegion) {
    struct Row {
        uint32_t before, after;
        double hue, saturation;
        int range;
        bool correct;
    } rows[] = {{0x20C040, 0xE03020, 16, 96, 0, false},
                {0x20C040, 0x2040FF, 24, 120, 1, false},
                {0x20C040, 0xFFFFFF, 16, 96, 2, true},
                {0x3050A0, 0x101010, 40, 200, 0, true}};
    Render::RenderingObject context;
    for (const Row& row : rows) {
        const Pixels source = held(keyPattern(17, 11, row.before));
        Effect::ColorChangeFilter filter;
        setColour(filter.before, row.before);
        setColour(filter.after, row.after);
        filter.hueRange.setValue(row.hue, 0);
        filter.saturationRange.setValue(row.saturation, 0);
        filter.boundary.setValue(row.range, 0);
        filter.colorCorrect.value = row.correct;
        // The region comes from the chroma key's difference map without either correction;
        // diffReference takes no notice of the range.
        const Pixels d =
            diffReference(source, {row.before, row.hue, row.saturation, row.range, false, false});
        const Yuv b = yuvOfBytes(row.before), a = yuvOfBytes(row.after);
        // The floor keeps the luma ratio below finite when the colour before is black.
        const float beforeY = std::max(b.y, 0.001f);
        Pixels expected = blank(17, 11);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 17; ++x) {
                const Rgba c = source.at(x, y), m4 = d.at(x, y);
                if (c.a < 0.001f)
                    continue;
                const float l = unpremultiplied(c).y;
                // The eroded key factor is 1 outside the region, which keeps the pixel's colour,
                // and 0 inside it, which takes the colour after.
                const float m = keyFactor(d, x, y, row.range);
                const float e = m4.r * (row.correct ? 1.0f : 0.0f);
                float u = m4.g, v = m4.b;
                // The correction only applies for 0 < e < 1, as with the chroma key.
                if (e > 0 && e < 1) {
                    u = std::clamp((m4.g - b.u) / e + b.u, -0.5f, 0.5f);
                    v = std::clamp((m4.b - b.v) / e + b.v, -0.5f, 0.5f);
                }
                // Scales the pixel's luma by after over before, capped at the after luma: l = 0.3,
                // before 0.6 and after 0.2 give 0.1; any l above the before luma gives 0.2.
                const float y1 = l * a.y / std::max(l, beforeY);
                // Blends luma and chroma from the after colour towards the pixel's own values by
                // the key factor.
                const Rgba r = fromYuv({y1 + m * (l - y1), a.u + m * (u - a.u), a.v + m * (v - a.v)});
                expected.at(x, y) = {r.r * c.a, r.g * c.a, r.b * c.a, c.a};
            }
        const Pixels actual = readImage(*filter.filterVideo(context, makeImage(source)));
        dumpFrame(actual, "color_change_" + std::to_string(&row - rows));
        EXPECT_TRUE(framesNear(actual, expected, 2e-3f)) << "row " << (&row - rows);
    }
    // "変換前の色" unset: the picture as it was, though "変換後の色" is set.
    Effect::ColorChangeFilter unset;
    auto image = makeImage(pattern(4, 3));
    // An unset colour before returns the same image even with the colour after set.
    EXPECT_EQ(unset.filterVideo(context, image), image);
}

} // namespace
