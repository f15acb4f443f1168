// The standard transforms: the four that edit the output view, "領域拡張" growing the canvas and
// "反転" mirroring and inverting on the GPU, against processor references.

#include "effects/object/basic_output.h"
#include "effects/object/basic_transforms.h"
#include "tests/effects/effects_fixture.h"

namespace {

using namespace EffectsTest;

TEST(Transforms, PlacementFiltersEditTheViewAndPassThePictureOn) {
    Stage stage(64, 48, std::make_shared<Effect::VideoOutput>());
    Render::RenderingObject context;
    context.setObject(stage.object);
    // Every placement filter returns the picture it was given, here a null one.
    auto picture = std::shared_ptr<Media::ResourceBuffer>();

    Effect::BasicScale scale;
    // Zoom 200 and X 50 multiply: 2 times 0.5 gives sx 1, while sy and sz are 2.
    scale.zoom.setValue(200, 0);
    scale.x.setValue(50, 0);
    EXPECT_EQ(scale.filterVideo(context, picture), picture);
    EXPECT_FLOAT_EQ(context.sx(), 1);
    EXPECT_FLOAT_EQ(context.sy(), 2);
    EXPECT_FLOAT_EQ(context.sz(), 2);

    Effect::BasicMove move;
    move.x.setValue(10.5, 0);
    move.z.setValue(-3, 0);
    // Two applications add up: 10.5 twice gives 21, and -3 twice gives -6.
    move.filterVideo(context, picture);
    move.filterVideo(context, picture);
    EXPECT_FLOAT_EQ(context.ox(), 21);
    EXPECT_FLOAT_EQ(context.oz(), -6);

    Effect::BasicAlpha alpha;
    alpha.transparency.setValue(40, 0);
    // Each application multiplies alpha by 1 - 0.4, so two give 0.6 times 0.6 = 0.36.
    alpha.filterVideo(context, picture);
    alpha.filterVideo(context, picture);
    EXPECT_FLOAT_EQ(context.alpha(), 0.36f);

    Effect::BasicAngle angle;
    angle.y.setValue(30, 0);
    angle.filterVideo(context, picture);
    EXPECT_FLOAT_EQ(context.ry(), 30);

    // The output composes its own items on top: its X adds to the filter's.
    auto& output = static_cast<Effect::VideoOutput&>(*stage.object->effects[1]);
    output.x.setValue(5, 0);
    // The chain lets the output view find the output effect, whose X of 5 is added to the filters'
    // 21.
    context.chain = std::make_shared<Render::RenderingObject::Chain>(Render::RenderingObject::Chain{stage.object});
    EXPECT_FLOAT_EQ(context.getOutputView().position.x, 26);
    EXPECT_FLOAT_EQ(context.ox(), 21);
}

// Every pixel where x + y is a multiple of 3 is fully transparent; the others have alpha 0.5 in
// even columns and 1 in odd ones, and the colours are premultiplied. For example, (1, 0) has alpha
// 1 and red 1/w.
Pixels gradient(uint32_t w, uint32_t h) {
    Pixels p{w, h, std::vector<Rgba>(static_cast<size_t>(w) * h)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float a = (x + y) % 3 == 0 ? 0.0f : 0.5f + 0.5f * float(x % 2);
            p.at(int(x), int(y)) = {a * float(x) / float(w), a * float(y) / float(h), a * 0.4f, a};
        }
    return p;
}

class TransformsGpu : public GpuSuite {};

TEST_F(TransformsGpu, ExpandGrowsTheCanvasTransparentOrWithEdgePixels) {
    const Pixels source = gradient(20, 10);
    Render::RenderingObject context;
    for (bool fill : {false, true}) {
        Effect::BasicExpand expand;
        expand.right.setValue(10, 0);
        // 2.5 rounds to 3, so a 20 by 10 source becomes 30 by 13.
        expand.top.setValue(2.5, 0);  // rounds to 3
        expand.fill.value = fill;
        auto image = makeImage(source);
        auto out = expand.filterVideo(context, image);
        ASSERT_EQ(out->width, 30u);
        ASSERT_EQ(out->height, 13u);
        Pixels expected{30, 13, std::vector<Rgba>(30 * 13)};
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 30; ++x) {
                const int sx = x, sy = y - 3;
                // The source sits 3 rows down; with fill, outside positions take the nearest edge
                // pixel, so (25, 0) reads source (19, 0).
                expected.at(x, y) = fill ? source.at(std::clamp(sx, 0, 19), std::clamp(sy, 0, 9)) : source.at(sx, sy);
            }
        EXPECT_TRUE(framesNear(readImage(*out), expected)) << (fill ? "fill" : "transparent");
    }
    Effect::BasicExpand none;
    auto image = makeImage(source);
    // With no edges set, the same image object is returned.
    EXPECT_EQ(none.filterVideo(context, image), image);
}

Rgba invertColour(Rgba c, bool luminance, bool hue) {
    // Near-zero alpha is returned unchanged so the colour is never divided by it.
    if (c.a < 0.001f)
        return c;
    // The colour is un-premultiplied and converted to luma and chroma; luminance is inverted as 1
    // - y, hue by negating both chroma values. The result is converted back and premultiplied
    // again.
    const float r = c.r / c.a, g = c.g / c.a, b = c.b / c.a;
    float y = 0.299f * r + 0.587f * g + 0.114f * b;
    float cb = -0.169f * r - 0.331f * g + 0.5f * b, cr = 0.5f * r - 0.419f * g - 0.081f * b;
    if (luminance)
        y = 1 - y;
    if (hue)
        cb = -cb, cr = -cr;
    return {(y + 1.402f * cr) * c.a, (y - 0.344f * cb - 0.714f * cr) * c.a, (y + 1.772f * cb) * c.a, c.a};
}

Rgba invertAlpha(Rgba c) {
    // A transparent pixel becomes opaque white. Otherwise the straight colour is kept under alpha
    // 1 - a: for example, red 0.25 at alpha 0.5 stays 0.25 under the new alpha of 0.5.
    if (c.a < 0.001f)
        return {1, 1, 1, 1};
    const float a = 1 - c.a;
    return {c.r / c.a * a, c.g / c.a * a, c.b / c.a * a, a};
}

TEST_F(TransformsGpu, InvertMirrorsAndInvertsInUpToThreePasses) {
    const Pixels source = gradient(9, 7);
    struct Row {
        const char* name;
        bool vertical, horizontal, luminance, hue, alpha;
    } rows[] = {
        {"mirror left-right", false, true, false, false, false},
        {"mirror both: a half turn", true, true, false, false, false},
        {"luminance", false, false, true, false, false},
        {"hue", false, false, false, true, false},
        {"transparency", false, false, false, false, true},
        {"everything", true, false, true, true, true},
    };
    Render::RenderingObject context;
    for (const auto& row : rows) {
        Effect::BasicInvert invert;
        invert.flipVertical.value = row.vertical;
        invert.flipHorizontal.value = row.horizontal;
        invert.invertLuminance.value = row.luminance;
        invert.invertHue.value = row.hue;
        invert.invertAlpha.value = row.alpha;
        auto out = invert.filterVideo(context, makeImage(source));
        Pixels expected = source;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                // The expected picture is mirrored first, then its colour is inverted, then its
                // alpha.
                Rgba c = source.at(row.horizontal ? 8 - x : x, row.vertical ? 6 - y : y);
                if (row.luminance || row.hue)
                    c = invertColour(c, row.luminance, row.hue);
                if (row.alpha)
                    c = invertAlpha(c);
                expected.at(x, y) = c;
            }
        // A tolerance of 2e-3 covers the rounding of the colour conversion.
        EXPECT_TRUE(framesNear(readImage(*out), expected, 2e-3f)) << row.name;
    }
    // A transparent pixel: luminance leaves it alone, transparency makes it opaque white.
    Pixels clear{1, 1, {Rgba{}}};
    Effect::BasicInvert luminance;
    luminance.invertLuminance.value = true;
    EXPECT_TRUE(framesNear(readImage(*luminance.filterVideo(context, makeImage(clear))), clear));
    Effect::BasicInvert alpha;
    alpha.invertAlpha.value = true;
    EXPECT_TRUE(framesNear(readImage(*alpha.filterVideo(context, makeImage(clear))), Pixels{1, 1, {Rgba{1, 1, 1, 1}}}));
    // Nothing checked: the same picture passes on.
    Effect::BasicInvert nothing;
    auto image = makeImage(source);
    // With nothing checked, the same image object is passed on.
    EXPECT_EQ(nothing.filterVideo(context, image), image);
}

} // namespace
