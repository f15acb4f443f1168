// "レンズブラー" against a processor reference written from its formulas: exponential encoding, the
// figure-weighted window (mask row 0 at the bottom), the reduced path from an aperture of 80 with
// filtered samples, and the decoding. The aperture masks are the figure list's own, read back.

#include "effects/filter/bokeh_filter.h"
#include "media/figure_list.h"
#include "media/resource_service.h"
#include "media/shader_resource.h"
#include "tests/effects/filter_reference.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace EffectsTest;

using BokehGpu = ResourceGpu;

Pixels held(const Pixels& p) {
    return readImage(*makeImage(p));
}

// Whether two pictures hold the same floats.
bool samePixels(const Pixels& a, const Pixels& b) {
    if (a.width != b.width || a.height != b.height)
        return false;
    for (size_t i = 0; i < a.data.size(); ++i) {
        const Rgba &p = a.data[i], &q = b.data[i];
        if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a)
            return false;
    }
    return true;
}

// The figure's mask of n × n as coverage values (alpha).
Pixels maskOf(const Resource::FigureList& figures, int shape, int n, int sceneW, int sceneH) {
    auto mask = figures.createFigureMask(shape, sceneW, sceneH, n, n);
    auto rgba = makeImage(blank(uint32_t(n), uint32_t(n)));
    Resource::ShaderLists::current().shaders.pixelShaders[2].draw(*rgba, *mask, nullptr);
    return readImage(*rgba);
}

Rgba clampedBilinear(const Pixels& image, float u, float v) {
    const float x = u * float(image.width) - 0.5f, y = v * float(image.height) - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    auto at = [&](int cx, int cy) {
        return image.at(std::clamp(cx, 0, int(image.width) - 1), std::clamp(cy, 0, int(image.height) - 1));
    };
    return at(x0, y0) * ((1 - fx) * (1 - fy)) + at(x0 + 1, y0) * (fx * (1 - fy)) +
           at(x0, y0 + 1) * ((1 - fx) * fy) + at(x0 + 1, y0 + 1) * (fx * fy);
}

Pixels reduceReference(const Pixels& in, int t) {
    const int w = int(in.width), h = int(in.height);
    Pixels tall = blank(uint32_t(w), uint32_t((h + t - 1) / t));
    for (int y = 0; y < int(tall.height); ++y)
        for (int x = 0; x < w; ++x) {
            Rgba sum{};
            for (int i = 0; i < t; ++i)
                sum = sum + in.at(x, std::min(y * t + i, h - 1));
            tall.at(x, y) = sum * (1.0f / float(t));
        }
    tall = held(tall);
    Pixels out = blank(uint32_t((w + t - 1) / t), tall.height);
    for (int y = 0; y < int(out.height); ++y)
        for (int x = 0; x < int(out.width); ++x) {
            Rgba sum{};
            for (int i = 0; i < t; ++i)
                sum = sum + tall.at(std::min(x * t + i, w - 1), y);
            out.at(x, y) = sum * (1.0f / float(t));
        }
    return held(out);
}

// The aperture pass over an encoded picture.
Pixels apertureReference(const Pixels& in, const Pixels& mask, int size, bool fixed) {
    const int w = int(in.width), h = int(in.height), e = 2 * size + 1;
    const int outW = fixed ? w : w + 2 * size, outH = fixed ? h : h + 2 * size;
    Pixels out = blank(uint32_t(outW), uint32_t(outH));
    if (e < 80) {
        const float ox = float(w - e - outW) * 0.5f, oy = float(h + e - outH) * 0.5f;
        for (int y = 0; y < outH; ++y)
            for (int x = 0; x < outW; ++x) {
                const int x0 = int(std::floor(float(x) + 0.5f + ox)),
                          y0 = int(std::floor(float(y) + 0.5f + oy));
                Rgba sum{};
                float weight = 0;
                for (int j = 0; j < e; ++j)
                    for (int i = 0; i < e; ++i) {
                        const float m = mask.at(i, j).a;
                        int sx = x0 + i, sy = y0 - 1 - j;
                        if (fixed)
                            sx = std::clamp(sx, 0, w - 1), sy = std::clamp(sy, 0, h - 1);
                        sum = sum + in.at(sx, sy) * m;
                        weight += m;
                    }
                out.at(x, y) = weight > 0 ? sum * (1 / weight) : Rgba{};
            }
        return out;
    }
    const int t = e / 80 + 1, n = (t + e) / t;
    const Pixels reduced = reduceReference(in, t);
    const float fw = float(w), fh = float(h);
    const float ox = float(w - outW) * 0.5f / fw - float(n - 1) * 0.5f * float(t) / fw;
    const float oy = float(h - outH) * 0.5f / fh + float(n + 1) * 0.5f * float(t) / fh;
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            const float u0 = (float(x) + 0.5f) / fw + ox, v0 = (float(y) + 0.5f) / fh + oy;
            Rgba sum{};
            float weight = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const float m = mask.at(i, j).a;
                    const float u = u0 + float(i) * float(t) / fw, v = v0 - float(j + 1) * float(t) / fh;
                    sum = sum + (fixed ? clampedBilinear(reduced, u, v) : bilinear(reduced, u, v)) * m;
                    weight += m;
                }
            out.at(x, y) = weight > 0 ? sum * (1 / weight) : Rgba{};
        }
    return out;
}

// A case: the picture's size and the filter's settings.
struct Row {
    const char* name;
    uint32_t w, h;
    double range, strength;
    int shape;
    bool fixed;
};

void configure(Effect::BokehFilter& filter, const Row& row) {
    filter.range.setValue(row.range, 0);
    filter.lightStrength.setValue(row.strength, 0);
    filter.shape.selected = row.shape;
    filter.fixedSize.value = row.fixed;
}

TEST_F(BokehGpu, LensBlurRows) {
    const Row rows[] = {
        {"range 0 still clamps the colour", 7, 5, 0, 32, 1, false},
        {"circle, range 3", 11, 8, 3, 32, 1, false},
        {"square, range 4, fixed, strength 0", 10, 9, 4, 0, 2, true},
        {"star, range 6, strength 60", 9, 9, 6, 60, 6, false},
        {"range 39: aperture 79, direct", 9, 7, 39, 20, 1, false},
        {"range 40: reduced by 2, aperture 41", 9, 7, 40, 20, 1, false},
        {"range 45 fixed: reduced, edges repeated", 12, 10, 45, 10, 1, true},
        {"a shape outside the list: no aperture", 7, 5, 5, 32, 999, false},
        {"bright dots on dark grey bloom into stars", 41, 33, 7, 50, 6, true},
    };
    const auto& figures = Resource::ResourceService::Get().figures;
    for (const Row& row : rows) {
        Pixels source = pattern(row.w, row.h);
        source.at(1, 1) = {1.3f, 0.4f, -0.2f, 1}; // outside 0 .. 1
        if (row.w == 41) {
            source = Pixels{row.w, row.h, std::vector<Rgba>(size_t(row.w) * row.h, Rgba{0.1f, 0.1f, 0.12f, 1})};
            source.at(10, 10) = source.at(30, 12) = {1, 0.9f, 0.6f, 1};
            source.at(20, 24) = {0.6f, 0.8f, 1, 1};
        }
        source = held(source);
        Effect::BokehFilter filter;
        ASSERT_EQ(&filter.figures(), &figures);
        configure(filter, row);
        Render::RenderingObject context;
        const Pixels actual = readImage(*filter.filterVideo(context, makeImage(source)));
        EXPECT_EQ(context.cx(), 0) << row.name;
        EXPECT_EQ(context.cy(), 0) << row.name;

        const float base = 1 + 0.15f * float(row.strength);
        const Pixels encoded =
            held(mapColour(source, [&](float c) { return std::exp(std::clamp(c, 0.0f, 1.0f) * base + 1); }));
        const int size = int(row.range), e = 2 * size + 1;
        const bool aperture = size > 0 && row.shape < int(figures.entries().size());
        Pixels blurred = encoded;
        if (aperture) {
            const int n = e < 80 ? e : (e / 80 + 1 + e) / (e / 80 + 1);
            blurred = held(apertureReference(encoded, maskOf(figures, row.shape, n, int(row.w), int(row.h)),
                                             size, row.fixed));
        }
        const Pixels expected = mapColour(
            blurred, [&](float c) { return std::max((std::log(std::max(c, 1e-30f)) - 1) / base, 0.0f); });
        ASSERT_EQ(actual.width, expected.width) << row.name;
        ASSERT_EQ(actual.height, expected.height) << row.name;
        dumpFrame(actual, "bokeh_" + std::to_string(&row - rows));
        // Filtered samples weigh with 8-bit fractions on the software driver.
        EXPECT_TRUE(framesNear(actual, expected, e >= 80 ? 1e-2f : 3e-3f)) << row.name;
    }
}

// Apertures up to 17 samples read tiles of the picture in shared memory: the same picture as the
// pixel pass, over several tiles with partial ones, on both edge rules, at the smallest, the
// default and the largest tiled aperture, with an even canvas offset (range 8 fixed) and a shape
// whose mask has empty cells.
TEST_F(BokehGpu, LensBlurTilesGiveThePixelPassPicture) {
    struct Row {
        double range;
        int shape;
        bool fixed;
    } rows[] = {{1, 1, false}, {5, 1, false}, {5, 6, true}, {8, 2, false}, {8, 6, true}};
    const Pixels source = held(pattern(45, 23));
    for (const Row& row : rows) {
        Effect::BokehFilter tiled, pixel;
        for (Effect::BokehFilter* filter : {&tiled, &pixel}) {
            filter->range.setValue(row.range, 0);
            filter->shape.selected = row.shape;
            filter->fixedSize.value = row.fixed;
        }
        pixel.tiles = false;
        Render::RenderingObject context;
        const Pixels fast = readImage(*tiled.filterVideo(context, makeImage(source)));
        const Pixels reference = readImage(*pixel.filterVideo(context, makeImage(source)));
        EXPECT_TRUE(framesNear(fast, reference)) << row.range << " " << row.shape << " " << row.fixed;
    }
}

// The direct aperture compiled for its mask (and decoding as it stores) against the general tile
// pass and the logarithm pass after it, on real pictures whose canvases cut groups at the right and
// top edges: the default circle, a smaller and the largest compiled aperture, other figures with
// the edges repeated, no light strength. The sums are the same; the decoding reads them before
// they are rounded to the pipeline's format, so the 8-bit pictures agree within one level.
TEST_F(BokehGpu, CompiledApertureAgreesWithTheTilePassOnAPicture) {
    const Row rows[] = {
        {"defaults", 160, 90, 5, 32, 1, false},
        {"circle, range 3, a picture smaller than a group", 20, 6, 3, 45, 1, false},
        {"circle, range 8: the largest", 98, 54, 8, 32, 1, false},
        {"star, range 6, fixed", 98, 54, 6, 32, 6, true},
        {"square, range 4, fixed, strength 0", 98, 54, 4, 0, 2, true},
    };
    for (const Row& row : rows) {
        const Pixels picture = testPicture(row.w, row.h);
        ASSERT_EQ(picture.width, row.w) << "ffmpeg made no picture";
        Effect::BokehFilter compiled, general;
        configure(compiled, row);
        configure(general, row);
        general.compiledApertures = false;
        Render::RenderingObject context;
        const Pixels fast = readImage(*compiled.filterVideo(context, makeImage(picture)));
        const Pixels reference = readImage(*general.filterVideo(context, makeImage(picture)));
        EXPECT_EQ(compiled.common().apertures.size(), 1u) << row.name << ": the compiled pass did not run";
        EXPECT_EQ(general.common().apertures.size(), 0u) << row.name;
        dumpFrame(fast, std::string("bokeh_compiled_") + std::to_string(&row - rows));
        EXPECT_TRUE(agreesWith(fast, reference, 0.99)) << row.name;
    }
}

// A still aperture compiles once however many frames use it; an animated one stops compiling at the
// bound and keeps the general pass, whose picture is then exactly the general filter's.
TEST_F(BokehGpu, CompiledAperturesAreKeptAndBounded) {
    const Pixels source = held(pattern(45, 23));
    Effect::BokehFilter filter, general;
    general.compiledApertures = false;
    Render::RenderingObject context;
    for (int frame = 0; frame < 3; ++frame)
        filter.filterVideo(context, makeImage(source));
    EXPECT_EQ(filter.common().apertures.size(), 1u);

    // Ranges 1 to 5, then the same with the edges repeated: ten masks, the last two past the bound.
    for (bool fixed : {false, true})
        for (double range = 1; range <= 5; ++range) {
            for (Effect::BokehFilter* f : {&filter, &general}) {
                f->range.setValue(range, 0);
                f->fixedSize.value = fixed;
            }
            const Pixels out = readImage(*filter.filterVideo(context, makeImage(source)));
            ASSERT_LE(filter.common().apertures.size(), Effect::ApertureVariants::Capacity) << range;
            if (fixed && range >= 4) {
                const Pixels expected = readImage(*general.filterVideo(context, makeImage(source)));
                EXPECT_TRUE(samePixels(out, expected)) << range << ": not the general pass";
            }
        }
    EXPECT_EQ(filter.common().apertures.size(), Effect::ApertureVariants::Capacity);
}

TEST(BokehChoices, WithoutAServiceTheShapesAreTheBuiltInFigures) {
    Effect::BokehFilter filter;
    ASSERT_EQ(filter.figures().entries().size(), 8u);
    EXPECT_EQ(filter.shape.selected, 1);
    EXPECT_STREQ(filter.shape.getSelectedText(), L"円");
    EXPECT_EQ(filter.create()->items.size(), filter.items.size());
}

} // namespace
