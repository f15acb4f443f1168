// The edge and decoration filters ("エッジ抽出", "凸エッジ", "縁取り", "ドロップシャドウ", "枠線")
// against processor references written from their formulas.

#include "edit/update_section.h"
#include "effect/effect_item_media.h"
#include "effects/filter/border_filter.h"
#include "effects/filter/edge_filter.h"
#include "effects/object/basic_output.h"
#include "tests/effects/filter_reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace EffectsTest;

// Checks the edge, bevel, border, drop shadow and frame-line filters on the GPU against CPU
// references written from each filter's formula. Source pictures go through asStored first, so
// each reference starts from the same half-float values the GPU reads. Each table-driven test sets
// a filter's items, runs filterVideo with a fresh RenderingObject, and compares the read-back with
// expectPicture; some tests also check how the context's centre or offset moved. Pattern rows
// depend on PatternSource staying alive for the whole loop, because it swaps the media image
// source and restores it on destruction. Over is the mode value 0 that drawOffset receives when
// the object is laid on an expected picture.
constexpr int Over = 0;

// The picture as the GPU holds it (half floats).
Pixels asStored(const Pixels& p) { return readImage(*makeImage(p)); }

// An opaque rounded blob with soft edges on a transparent surround, varied colour.
Pixels blob(uint32_t w, uint32_t h) {
    // Alpha ramps from 1 inside radius r to 0 one pixel outside, measured from pixel centres: on
    // 13 x 11, r is 3.85, so a pixel centre 4 away gets alpha 0.35.
    Pixels p = blank(w, h);
    const float cx = float(w) * 0.5f, cy = float(h) * 0.5f, r = float(std::min(w, h)) * 0.35f;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
            const float a = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
            // Every channel, alpha included, is multiplied by the coverage, so pixels are
            // premultiplied and the surround is exactly zero.
            p.at(int(x), int(y)) = Rgba{0.2f + 0.6f * float(x) / float(w), 0.7f, 0.9f - 0.5f * float(y) / float(h), 1} * a;
        }
    // Rounding through the stored format keeps the reference input and the GPU input identical.
    return asStored(p);
}

// Splits a 0xRRGGBB value into the item's byte fields, then clears unset.
void setColour(Effect::EffectItemColor& item, uint32_t rgb) {
    item.red = uint8_t(rgb >> 16);
    item.green = uint8_t(rgb >> 8);
    item.blue = uint8_t(rgb);
    item.unset = 0;
}

// The same split as setColour, scaled to 0..1 and opaque: 0xFF4020 gives (1, 0.251, 0.125, 1).
Rgba colourOf(uint32_t rgb) {
    return {float((rgb >> 16) & 255) / 255.0f, float((rgb >> 8) & 255) / 255.0f, float(rgb & 255) / 255.0f, 1};
}

void expectPicture(const Effect::EffectBase::Image& out, const Pixels& expected, const std::string& name,
                   float extra = 0) {
    // This is a fatal assertion, so a null result stops the test before readImage dereferences it;
    // extra is passed on to framesNear.
    ASSERT_TRUE(out) << name;
    const Pixels actual = readImage(*out);
    dumpFrame(actual, name);
    EXPECT_TRUE(framesNear(actual, expected, extra)) << name;
}

// ---- エッジ抽出 ----

Pixels edgeReference(const Pixels& in, int mode, float limit, float ratio, Rgba colour) {
    // Mode 0 adds the gradient magnitudes of Y, U and V; mode 1 uses Y alone; mode 2 uses alpha
    // alone. The gradient is the unweighted 3 x 3 difference of the right column minus the left
    // column (gx) and of the bottom row minus the top row (gy).
    Pixels out = blank(in.width, in.height);
    auto value = [&](Rgba c, int component) {
        if (mode == 2)
            return c.a;
        if (mode == 1 || component == 0)
            return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
        // Component 1 gives U and component 2 gives V; only mode 0 reaches these, because the
        // other modes stop at one component.
        return component == 1 ? -0.169f * c.r - 0.331f * c.g + 0.5f * c.b : 0.5f * c.r - 0.419f * c.g - 0.081f * c.b;
    };
    const int w = int(in.width), h = int(in.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Neighbour reads clamp to the picture, so at a border the outward column is the
            // pixel's own column.
            const int xs[3] = {std::max(x - 1, 0), x, std::min(x + 1, w - 1)};
            const int ys[3] = {std::max(y - 1, 0), y, std::min(y + 1, h - 1)};
            float magnitude = 0;
            for (int component = 0; component < (mode == 0 ? 3 : 1); ++component) {
                float gx = 0, gy = 0;
                for (int i = 0; i < 3; ++i) {
                    gx += value(in.at(xs[2], ys[i]), component) - value(in.at(xs[0], ys[i]), component);
                    gy += value(in.at(xs[i], ys[2]), component) - value(in.at(xs[i], ys[0]), component);
                }
                magnitude += std::sqrt(gx * gx + gy * gy);
            }
            // Magnitude above limit is scaled by ratio and clamped, then multiplied by the pixel's
            // own alpha, so transparent pixels draw nothing. For example, magnitude 0.5 with limit
            // 0.2 and ratio 3 gives 0.9.
            const float m = std::clamp((magnitude - limit) * ratio, 0.0f, 1.0f) * in.at(x, y).a;
            // The single colour is scaled by m, giving a premultiplied pixel whose alpha is m.
            out.at(x, y) = colour * m;
        }
    return out;
}

using EdgeGpu = FilterGpu;

TEST_F(EdgeGpu, EdgeExtractionDrawsTheGradientMagnitudeInOneColour) {
    struct Row {
        const char* name;
        bool luminance, alpha;
        double strength, threshold;
        uint32_t colour;
        bool flat;
    } rows[] = {
        {"colour edges (Y, U, V)", false, false, 100, 0, 0xFFFFFF, false},
        {"luminance edges, threshold 0.2, strength 300", true, false, 300, 20, 0x40C0FF, false},
        {"alpha edges outline the shape", false, true, 100, -10, 0xFF0000, false},
        {"a flat opaque picture has no edges", true, false, 1000, 0, 0xFFFFFF, true},
    };
    for (const Row& row : rows) {
        Pixels source = blob(13, 11);
        // With one opaque colour everywhere, every difference is zero, so even strength 1000 must
        // leave alpha 0 in all pixels.
        if (row.flat)
            for (Rgba& c : source.data)
                c = {0.25f, 0.5f, 0.75f, 1};
        Effect::EdgeFilter edge;
        edge.luminanceEdge.value = row.luminance;
        edge.alphaEdge.value = row.alpha;
        edge.strength.setValue(row.strength, 0);
        edge.threshold.setValue(row.threshold, 0);
        setColour(edge.color, row.colour);
        Render::RenderingObject context;
        auto out = edge.filterVideo(context, makeImage(source));
        // Luminance takes precedence over alpha here when both are set, although no row sets both.
        const int mode = row.luminance ? 1 : (row.alpha ? 2 : 0);
        // Percent items become reference factors: the second row's threshold 20 and strength 300
        // give limit 0.2 and ratio 3.
        const Pixels expected = edgeReference(source, mode, float(row.threshold * 0.01), float(row.strength * 0.01),
                                              colourOf(row.colour));
        expectPicture(out, expected, std::string("edge_") + row.name, 0.002f);
        // The flat case is checked for exact zero alpha, beyond the tolerance of expectPicture.
        if (row.flat) {
            for (const Rgba& c : readImage(*out).data)
                ASSERT_EQ(c.a, 0.0f);
        }
    }
}

// When both checks are on, an ItemChanged event turns off the check that was not the event's item,
// and notifyEvent returns true. Other event kinds return false.
TEST(EdgeChecks, TurningOneEdgeCheckOnTurnsTheOtherOff) {
    Effect::EdgeFilter edge;
    Effect::EffectEvent event;
    event.kind = Effect::EffectEvent::ItemChanged;
    edge.alphaEdge.value = 1; // both on: the alpha check was just turned on
    event.item = &edge.alphaEdge;
    EXPECT_TRUE(edge.notifyEvent(event));
    EXPECT_EQ(edge.luminanceEdge.value, 0);
    EXPECT_EQ(edge.alphaEdge.value, 1);
    edge.luminanceEdge.value = 1;
    event.item = &edge.luminanceEdge;
    EXPECT_TRUE(edge.notifyEvent(event));
    EXPECT_EQ(edge.luminanceEdge.value, 1);
    EXPECT_EQ(edge.alphaEdge.value, 0);
    // Only one on: nothing changes; other kinds are not handled.
    EXPECT_TRUE(edge.notifyEvent(event));
    EXPECT_EQ(edge.luminanceEdge.value, 1);
    event.kind = Effect::EffectEvent::FileGiven;
    EXPECT_FALSE(edge.notifyEvent(event));
    EXPECT_EQ(edge.luminanceEdge.notify, 1);
    EXPECT_EQ(edge.alphaEdge.notify, 1);
}

// ---- 凸エッジ ----

Pixels bevelReference(const Pixels& in, int samples, float height, float angle) {
    // The angle in degrees is negated and turned into radians. The step (sin, cos) is the sampling
    // direction, so angle 0 steps along +y only (sx 0, sy 1).
    const float theta = -float(angle) * 0.017453292f;
    // depth spreads the height over the samples: height 2 with 3 samples gives 1/3 per unit of
    // summed alpha difference.
    const float sx = std::sin(theta), sy = std::cos(theta), depth = height * 0.5f / float(samples);
    Pixels out = in;
    for (int y = 0; y < int(in.height); ++y)
        for (int x = 0; x < int(in.width); ++x) {
            const Rgba c = in.at(x, y);
            // Near-transparent pixels keep the copied input value unchanged.
            if (c.a < 0.001f)
                continue;
            const float vx = float(x) + 0.5f, vy = float(y) + 0.5f;
            float s = 0;
            for (int k = 1; k <= samples; ++k) {
                // Alpha k steps ahead minus alpha k steps behind, sampled at truncated
                // coordinates; a rim facing the step direction gets a negative s and darkens.
                s += in.at(int(vx + sx * float(k)), int(vy + sy * float(k))).a;
                s -= in.at(int(vx - sx * float(k)), int(vy - sy * float(k))).a;
            }
            Rgba o{};
            for (int i = 0; i < 3; ++i)
                o[i] = std::clamp(c[i] / c.a + s * depth, 0.0f, 1.0f) * c.a;
            o.a = c.a;
            out.at(x, y) = o;
        }
    return out;
}

// samples is the tap count the reference uses for each row; the first row's name says that on a 6
// x 6 picture width 4 yields 3.
TEST_F(EdgeGpu, BevelLightsTheRimAlongItsAngle) {
    struct Row {
        const char* name;
        uint32_t w, h;
        double width, height, angle;
        int samples;
    } rows[] = {
        {"6 x 6 with width 4 takes 3 samples", 6, 6, 4, 1, 45, 3},
        {"angle 0, height 2", 15, 11, 3, 2, 0, 3},
        {"angle 130, width 5", 17, 13, 5, 0.5, 130, 5},
        {"angle -90", 12, 9, 2, 3, -90, 2},
    };
    for (const Row& row : rows) {
        const Pixels source = blob(row.w, row.h);
        Effect::BevelFilter bevel;
        bevel.width.setValue(row.width, 0);
        bevel.height.setValue(row.height, 0);
        bevel.angle.setValue(row.angle, 0);
        Render::RenderingObject context;
        auto out = bevel.filterVideo(context, makeImage(source));
        expectPicture(out, bevelReference(source, row.samples, float(row.height), float(row.angle)),
                      std::string("bevel_") + row.name);
    }
    // With width 0, the filter must hand back the very same image object instead of a new one.
    Effect::BevelFilter bevel;
    bevel.width.setValue(0, 0);
    Render::RenderingObject context;
    auto image = makeImage(blob(8, 8));
    EXPECT_EQ(bevel.filterVideo(context, image), image);
}

// ---- 縁取り ----

// The outline with integer loads: the alpha in a disc weighted 1 - min((d - 1) / a, 1).
Pixels outlineReference(const Pixels& in, int a, int b, Rgba colour, const Pixels* pattern) {
    // The canvas grows by a on every side, and output pixel (x, y) reads input pixel (x - a, y -
    // a) plus the offset.
    Pixels out = blank(in.width + 2 * a, in.height + 2 * a);
    // Blur widens the normaliser: a 5 and b 5 give spread 1.25 and limit 1.5625, while blur 0
    // gives limit 1, a hard edge.
    const float spread = float(a) * float(b) / 100.0f + 1.0f, limit = spread * spread;
    for (int y = 0; y < int(out.height); ++y)
        for (int x = 0; x < int(out.width); ++x) {
            float sum = 0;
            for (int dy = -a; dy <= a; ++dy)
                for (int dx = -a; dx <= a; ++dx) {
                    // The weight is 1 at distance 1 and falls linearly to 0 at distance a + 1. The
                    // centre gets 1 + 1/a, for example 1.2 when a is 5.
                    const float k = 1 - std::min((std::hypot(float(dx), float(dy)) - 1) / float(a), 1.0f);
                    sum += in.at(x - a + dx, y - a + dy).a * k;
                }
            // The normalised sum is clamped and then shaped by the smoothstep t * t * (3 - 2t).
            const float t = std::clamp(sum / limit, 0.0f, 1.0f), s = t * t * (3 - 2 * t);
            // A pattern is tiled from the output canvas's top-left corner by modulo; either the
            // pattern or the colour is scaled by the coverage s.
            out.at(x, y) = (pattern ? pattern->at(x % int(pattern->width), y % int(pattern->height)) : colour) * s;
        }
    return out;
}

// Averages m pixels along an axis, the reads clamped to the picture.
Pixels reduceReference(const Pixels& in, int m, bool vertical) {
    // Output length along the axis is rounded up: 21 rows with m = 2 give 11, and the last output
    // row reads input row 20 twice through the clamp.
    const uint32_t w = vertical ? in.width : (in.width + m - 1) / m, h = vertical ? (in.height + m - 1) / m : in.height;
    Pixels out = blank(w, h);
    for (int y = 0; y < int(h); ++y)
        for (int x = 0; x < int(w); ++x) {
            Rgba sum{};
            for (int i = 0; i < m; ++i)
                sum = sum + (vertical ? in.at(x, std::min(y * m + i, int(in.height) - 1))
                                      : in.at(std::min(x * m + i, int(in.width) - 1), y));
            out.at(x, y) = sum * (1.0f / float(m));
        }
    return out;
}

// The outline read from a copy reduced by m through a linear sampler.
Pixels outlineReducedReference(const Pixels& in, int a, int b, Rgba colour) {
    // m is 1 for sizes up to 39 and 2 for 40 to 79. The tap radius o covers a in steps of m: with
    // a 41 and m 2, o is 43 / 2 = 21.
    const int m = a / 40 + 1, o = (a + m) / m;
    // Vertical first, then horizontal, each rounded to half floats, to match the reduced copy the
    // filter builds.
    const Pixels reduced = asStored(reduceReference(asStored(reduceReference(in, m, true)), m, false));
    const float t = float(o), u = 1.0f / float(in.width), v = 1.0f / float(in.height);
    // One tap step spans (2(m - 1) + a) / o source pixels in normalised units; a 41 gives 43 / 21,
    // about 2.05 pixels.
    const float stepX = float(2 * (m - 1) + a) * u / t, stepY = float(2 * (m - 1) + a) * v / t;
    // The origin moves back by a pixels, matching the grown canvas, and by o steps, so tap 0 sits
    // at -o from the centre.
    const float offX = -float(a) * u - t * stepX, offY = -float(a) * v - t * stepY;
    // The blur normaliser uses the tap radius o in place of a.
    const float spread = t * float(b) / 100.0f + 1.0f, limit = spread * spread;
    Pixels out = blank(in.width + 2 * a, in.height + 2 * a);
    for (int y = 0; y < int(out.height); ++y)
        for (int x = 0; x < int(out.width); ++x) {
            const float sx = (float(x) + 0.5f) * u + offX, sy = (float(y) + 0.5f) * v + offY;
            float sum = 0;
            for (int j = 0; j <= 2 * o; ++j)
                for (int i = 0; i <= 2 * o; ++i) {
                    // The weight here is measured in taps with a half-tap offset, so the curve is
                    // not the same as in outlineReference.
                    const float k = 1 - std::min((std::hypot(float(i - o), float(j - o)) - 0.5f) / t, 1.0f);
                    // bilinear takes normalised coordinates, like the linear sampler that reads
                    // the reduced copy.
                    sum += bilinear(reduced, sx + float(i) * stepX, sy + float(j) * stepY).a * k;
                }
            const float s0 = std::clamp(sum / limit, 0.0f, 1.0f);
            out.at(x, y) = colour * (s0 * s0 * (3 - 2 * s0));
        }
    return out;
}

// Installs a pattern picture source for the media items while it lives.
struct PatternSource {
    // Replaces the global getImage hook; the replacement returns the picture only for the path
    // pattern.png and nullptr for every other path, which the tests treat as an unreadable
    // pattern.
    explicit PatternSource(Effect::EffectBase::Image picture) : saved(Effect::mediaItemRenderAccess().getImage) {
        Effect::mediaItemRenderAccess().getImage = [picture](const Effect::EffectItemMediaFile& item,
                                                             Render::RenderingObject&, bool) {
            return item.path == L"pattern.png" ? picture : nullptr;
        };
    }
    // The saved hook is restored on destruction, so other tests keep their own media source.
    ~PatternSource() { Effect::mediaItemRenderAccess().getImage = saved; }
    decltype(Effect::MediaItemRenderAccess::getImage) saved;
};

// Alternates an opaque colour and a half-transparent colour by the parity of x + y, so a tiling
// misalignment shows up as swapped pixels.
Pixels checker(uint32_t w, uint32_t h) {
    Pixels p = blank(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            p.at(int(x), int(y)) = (x + y) % 2 ? Rgba{1, 0.5f, 0, 1} : Rgba{0, 0.25f, 0.5f, 0.5f};
    return p;
}

TEST_F(EdgeGpu, BorderDrawsASoftOutlineUnderTheObject) {
    const Pixels pat = asStored(checker(3, 3));
    // source has to live across the whole row loop, because filterVideo reads the pattern through
    // the hook.
    PatternSource source(makeImage(pat));
    struct Row {
        const char* name;
        uint32_t w, h;
        int size, blur;
        const wchar_t* pattern;
        bool reduced;
    } rows[] = {
        {"size 5, blur 5", 17, 13, 5, 5, L"", false},
        {"blur 0 gives a hard edge", 15, 12, 3, 0, L"", false},
        {"pattern tiled from the corner", 14, 11, 4, 20, L"pattern.png", false},
        {"unreadable pattern falls back to the colour", 14, 11, 2, 10, L"missing.png", false},
        {"size 41 works on a copy reduced by 2", 30, 21, 41, 30, L"", true},
    };
    for (const Row& row : rows) {
        const Pixels picture = blob(row.w, row.h);
        Effect::BorderFilter border;
        border.size.setValue(row.size, 0);
        border.blur.setValue(row.blur, 0);
        setColour(border.color, 0xFF4020);
        border.pattern.path = row.pattern;
        Render::RenderingObject context;
        auto out = border.filterVideo(context, makeImage(picture));
        // The canvas grows by the same amount on every side, so the centre must not move.
        EXPECT_EQ(context.cx(), 0.0f);
        EXPECT_EQ(context.cy(), 0.0f);
        // missing.png gets a null pattern in the reference, so the expected outline uses the plain
        // colour.
        const bool withPattern = std::wstring(row.pattern) == L"pattern.png";
        Pixels expected = row.reduced ? outlineReducedReference(picture, row.size, row.blur, colourOf(0xFF4020))
                                      : outlineReference(picture, row.size, row.blur, colourOf(0xFF4020),
                                                         withPattern ? &pat : nullptr);
        // The object is composited over the outline, moved by the size that the canvas grew on
        // each side.
        drawOffset(expected, picture, -row.size, -row.size, Over);
        // The reduced path samples a half-float copy bilinearly, so it gets a wider tolerance.
        expectPicture(out, expected, std::string("border_") + row.name, row.reduced ? 0.01f : 0.002f);
    }
    Effect::BorderFilter border;
    border.size.setValue(0, 0);
    Render::RenderingObject context;
    auto image = makeImage(blob(8, 8));
    // Size 0 must return the input image object itself.
    EXPECT_EQ(border.filterVideo(context, image), image);
}

// Up to size 16 the colour outline runs in tiles of the alpha in shared memory (128 x 16 pixels,
// sixteen to a thread): the same picture as the pixel pass, over several tiles with partial ones at
// the right and bottom, at the smallest, the default and the largest tiled size.
TEST_F(EdgeGpu, BorderTilesGiveThePixelPassOutline) {
    for (const Pixels& picture : {blob(37, 29), blob(141, 23)}) {
        for (int size : {1, 5, 16}) {
            Effect::BorderFilter tiled, pixel;
            for (Effect::BorderFilter* border : {&tiled, &pixel}) {
                border->size.setValue(size, 0);
                border->blur.setValue(12, 0);
                setColour(border->color, 0x20C0FF);
            }
            // tiles false forces the pixel pass that serves as the reference; the other filter
            // keeps its default tiled path.
            pixel.tiles = false;
            Render::RenderingObject context;
            const Pixels fast = readImage(*tiled.filterVideo(context, makeImage(picture)));
            const Pixels reference = readImage(*pixel.filterVideo(context, makeImage(picture)));
            EXPECT_TRUE(framesNear(fast, reference)) << "size " << size << ", " << picture.width << " wide";
        }
    }
}

// The colour outline's pass made for its size (its weights a table in its code, eight by eight pixels a
// thread) against the pixel pass and the tile pass: the same bytes, on a picture of one partial
// group and on speckled alpha over several groups with partial ones at the right and bottom, at the
// smallest, the default and the largest tiled size and sizes between.
TEST_F(EdgeGpu, BorderKernelsGiveThePixelPassOutline) {
    // A linear congruential sequence with a fixed seed, so the noise is the same on every run. The
    // top 8 bits give 256 alpha levels, and the colour is premultiplied by that alpha.
    auto speckled = [](uint32_t w, uint32_t h) {
        Pixels p = blank(w, h);
        uint32_t state = 12345;
        for (Rgba& c : p.data) {
            state = state * 1664525u + 1013904223u;
            const float a = float(state >> 24) / 255.0f;
            c = Rgba{0.9f * a, 0.4f * a, 0.1f * a, a};
        }
        return asStored(p);
    };
    for (const Pixels& picture : {blob(37, 29), speckled(141, 23), speckled(150, 70)}) {
        for (int size : {1, 2, 5, 9, 16}) {
            Effect::BorderFilter compiled, tiled, pixel;
            for (Effect::BorderFilter* border : {&compiled, &tiled, &pixel}) {
                border->size.setValue(size, 0);
                border->blur.setValue(12, 0);
                setColour(border->color, 0x20C0FF);
            }
            // compiled false leaves tiled on the tile pass, and tiles false drops pixel to the
            // pixel pass.
            tiled.compiled = false;
            pixel.tiles = false;
            Render::RenderingObject context;
            const Pixels fast = readImage(*compiled.filterVideo(context, makeImage(picture)));
            const Pixels tile = readImage(*tiled.filterVideo(context, makeImage(picture)));
            const Pixels reference = readImage(*pixel.filterVideo(context, makeImage(picture)));
            const std::string where = "size " + std::to_string(size) + ", " + std::to_string(picture.width) + " wide";
            // The count of built outline kernels is the evidence for which pass ran: one for the
            // compiled filter and none for the tile filter.
            EXPECT_EQ(compiled.common().outlineKernels.size(), 1u) << where << ": the compiled pass did not run";
            EXPECT_EQ(tiled.common().outlineKernels.size(), 0u) << where;
            ASSERT_EQ(fast.data.size(), reference.data.size()) << where;
            size_t differ = 0, first = 0;
            // Scanning backwards leaves first at the lowest index that differs, for the failure
            // message.
            for (size_t i = fast.data.size(); i-- > 0;)
                if (std::memcmp(&fast.data[i], &reference.data[i], sizeof(Rgba)) != 0)
                    ++differ, first = i;
            // The compiled pass must match the pixel pass byte for byte, while the tile pass below
            // only has to be near it.
            EXPECT_EQ(differ, 0u) << where << ": first at " << first % fast.width << ", " << first / fast.width
                                  << ", alpha " << fast.data[first].a << " against " << reference.data[first].a;
            EXPECT_TRUE(framesNear(tile, reference)) << where;
        }
    }
}

// ---- ドロップシャドウ ----

TEST_F(EdgeGpu, DropShadowGrowsTheCanvasAndKeepsTheObjectInPlace) {
    // The expected canvas is the picture plus |X| and |Y| plus twice the spread: 100 + 40 + 20 =
    // 160 by 100 + 24 + 20 = 144 in the first row.
    struct Row {
        const char* name;
        uint32_t w, h;
        int x, y, spread;
        double density;
        uint32_t colour;
        uint32_t width, height;
    } rows[] = {
        {"X -40, Y 24, spread 10 on 100 x 100", 100, 100, -40, 24, 10, 40, 0x000000, 160, 144},
        {"X 7, Y -5, no spread", 21, 15, 7, -5, 0, 100, 0x2040FF, 28, 20},
        {"X 0, Y 0, spread 3", 13, 9, 0, 0, 3, 60, 0xFFFFFF, 19, 15},
    };
    for (const Row& row : rows) {
        const Pixels picture = blob(row.w, row.h);
        Effect::DropShadowFilter shadow;
        shadow.x.setValue(row.x, 0);
        shadow.y.setValue(row.y, 0);
        shadow.spread.setValue(row.spread, 0);
        shadow.density.setValue(row.density, 0);
        setColour(shadow.color, row.colour);
        Render::RenderingObject context;
        auto out = shadow.filterVideo(context, makeImage(picture));
        // The centre moves by minus half the offset, so the object stays in place while the canvas
        // grows toward the shadow.
        EXPECT_FLOAT_EQ(context.cx(), -float(row.x) / 2) << row.name;
        EXPECT_FLOAT_EQ(context.cy(), -float(row.y) / 2) << row.name;

        const float k = float(row.density * 0.01);
        const Rgba c = colourOf(row.colour);
        Pixels silhouette = blank(row.w, row.h);
        for (size_t i = 0; i < picture.data.size(); ++i)
            silhouette.data[i] = Rgba{c.r * k, c.g * k, c.b * k, k} * picture.data[i].a;
        silhouette = asStored(silhouette);
        if (row.spread > 0)
            silhouette = boxBlur(silhouette, row.spread, 0, 0);
        Pixels expected = blank(row.width, row.height);
        const int g = row.spread;
        // The first row passes (0, -24) for the shadow and (-50, -10) for the object; the shadow
        // is drawn with mode -1 and the object over it.
        drawOffset(expected, silhouette, -std::max(row.x, 0), -std::max(row.y, 0), -1);
        drawOffset(expected, picture, std::min(row.x, 0) - g, std::min(row.y, 0) - g, Over);
        expectPicture(out, expected, std::string("shadow_") + row.name, 0.002f);
    }
}

TEST_F(EdgeGpu, DropShadowDrawnSeparatelyGoesThroughTheOutputAtTheOffset) {
    // Even sizes: the object lands pixel-aligned in the frame.
    const Pixels picture = blob(12, 10);
    auto output = std::make_shared<Effect::VideoOutput>();
    Stage stage(40, 32, output);
    auto frame = makeFrame(40, 32, {});
    auto context = stage.context(*frame);
    Effect::DropShadowFilter shadow;
    shadow.x.setValue(-6, 0);
    shadow.y.setValue(4, 0);
    shadow.spread.setValue(0, 0);
    shadow.density.setValue(50, 0);
    setColour(shadow.color, 0x000000);
    // In separate mode, filterVideo returns the input unchanged and draws the shadow into the
    // frame through the stage's output instead.
    shadow.separate.value = 1;
    auto image = makeImage(picture);
    EXPECT_EQ(shadow.filterVideo(context, image), image);
    EXPECT_EQ(context.ox(), 0.0f);
    EXPECT_EQ(context.oy(), 0.0f);
    Pixels expected = blank(40, 32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            expected.at(14 + x - 6, 11 + y + 4) = Rgba{0, 0, 0, 0.5f} * picture.at(x, y).a;
    const Pixels drawn = readFrame(*frame);
    dumpFrame(drawn, "shadow_separate");
    EXPECT_TRUE(framesNear(drawn, expected, 0.002f));
}

// ---- 枠線 ----

Pixels frameReference(const Pixels& in, int a, int e, int f, int r, Rgba colour, const Pixels* pattern) {
    // Negative X or Y shrink the canvas and clip the picture; W and H always differ from w and h
    // by an even amount, so the offsets below are exact.
    const int w = int(in.width), h = int(in.height), W = w + 2 * a + 2 * e, H = h + 2 * a + 2 * f;
    // Roundness is capped at half the shorter side, which is how the 100 in the third row becomes
    // half the short side.
    const int radius = std::min({H / 2, W / 2, r});
    const float cx = float(W) * 0.5f, cy = float(H) * 0.5f;
    // The outer edge lies half a pixel beyond the canvas edge, so an edge pixel gets distance 1
    // and full coverage.
    const float distX = float(w + 1) * 0.5f + float(e + a), distY = float(h + 1) * 0.5f + float(f + a);
    // Maps canvas pixels back to picture pixels: with w 19 and size 4, W is 27 and ox is -4.
    const int ox = (w - W) / 2, oy = (h - H) / 2;
    Pixels out = blank(uint32_t(W), uint32_t(H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float dx = distX - std::abs(float(x) + 0.5f - cx), dy = distY - std::abs(float(y) + 0.5f - cy);
            float s = std::min(dx, dy);
            if (dx - float(radius) < 0 && dy - float(radius) < 0)
                s = std::min(float(radius) - std::hypot(dx - float(radius), dy - float(radius)), s);
            if (s < 0)
                continue;
            const Rgba stroke = pattern ? pattern->at(x % int(pattern->width), y % int(pattern->height)) : colour;
            // Within the line band, coverage is the distance clamped to 1.
            if (s < float(a)) {
                out.at(x, y) = stroke * std::min(s, 1.0f);
                continue;
            }
            // Over the pixel just past the line, the picture fades in while the stroke fades out;
            // with size 0, the stroke term is zero and the picture's edge is anti-aliased.
            const float k = std::min(s - float(a), 1.0f);
            out.at(x, y) = in.at(x + ox, y + oy) * k + stroke * ((1 - k) * std::min(float(a), 1.0f));
        }
    return out;
}

TEST_F(EdgeGpu, FrameLineDrawsAroundThePictureAndClipsIt) {
    const Pixels pat = asStored(checker(4, 4));
    PatternSource source(makeImage(pat));
    struct Row {
        const char* name;
        int size, x, y, roundness;
        const wchar_t* pattern;
    } rows[] = {
        {"size 4, square", 4, 0, 0, 0, L""},
        {"size 3, rounded 6", 3, 0, 0, 6, L""},
        {"X 3, Y -2, rounded 100 (half the short side)", 2, 3, -2, 100, L""},
        {"size 0 clips the picture", 0, -2, -1, 4, L""},
        {"pattern", 3, 1, 1, 5, L"pattern.png"},
        {"unreadable pattern: transparent line", 3, 0, 0, 0, L"missing.png"},
    };
    const Pixels picture = asStored(pattern(19, 13));
    for (const Row& row : rows) {
        Effect::FrameLineFilter frameLine;
        frameLine.size.setValue(row.size, 0);
        frameLine.x.setValue(row.x, 0);
        frameLine.y.setValue(row.y, 0);
        frameLine.roundness.setValue(row.roundness, 0);
        setColour(frameLine.color, 0x30F0A0);
        frameLine.pattern.path = row.pattern;
        Render::RenderingObject context;
        auto out = frameLine.filterVideo(context, makeImage(picture));
        const std::wstring name = row.pattern;
        const Pixels empty = blank(1, 1);
        // missing.png uses a 1 x 1 blank pattern, which gives a transparent line.
        const Pixels* stroke = name.empty() ? nullptr : (name == L"pattern.png" ? &pat : &empty);
        expectPicture(out,
                      frameReference(picture, row.size, row.x, row.y, row.roundness, colourOf(0x30F0A0), stroke),
                      std::string("frame_") + row.name);
        // The canvas changes symmetrically, so the centre stays at 0 even with X and Y set.
        EXPECT_EQ(context.cx(), 0.0f);
    }
    Effect::FrameLineFilter frameLine;
    frameLine.x.setValue(-1000, 0);
    frameLine.roundness.setValue(5, 0);
    Render::RenderingObject context;
    // X -1000 makes the canvas width negative, so the filter returns no image.
    EXPECT_EQ(frameLine.filterVideo(context, makeImage(picture)), nullptr);
}

} // namespace
