// "マスク", "部分フィルタ" and "ディスプレイスメントマップ" against processor references of the mask
// placement (turn, extent, linear sampling with a transparent border) and of the map's reads.

#include "core/singleton.h"
#include "effect/effect_item_media.h"
#include "effect/effect_service.h"
#include "effects/filter/border_filter.h"
#include "effects/filter/composite_filter.h"
#include "effects/filter/mask_filter.h"
#include "plugin/input_service.h"
#include "tests/effects/filter_reference.h"

#include <cmath>

namespace {

using namespace EffectsTest;

// The mask item's picture comes from the test (figures and files belong to the render engine).
class MaskGpu : public FilterGpu {
protected:
    // Swaps both media hooks so the mask and file items read maskPicture instead of rendering
    // anything. TearDown puts the saved hooks back. Without that, later tests would call lambdas
    // that hold a destroyed fixture's this.
    void SetUp() override {
        saved_ = Effect::mediaItemRenderAccess();
        Effect::mediaItemRenderAccess().getMaskImage = [this](const Effect::EffectItemMaskSelect&,
                                                              Render::RenderingObject&, int w, int h) {
            // Records the width and height the filter asked for, so a test can check that the mask
            // is requested at its rounded size.
            requested = {w, h};
            // An empty maskPicture (width 0) gives nullptr, which is how the "no mask picture"
            // cases reach the filter's unchanged path.
            return maskPicture.width ? makeImage(maskPicture) : nullptr;
        };
        // File-based items read here too: the composite test sets a source path and expects
        // maskPicture as the laid picture.
        Effect::mediaItemRenderAccess().getImage = [this](const Effect::EffectItemMediaFile&, Render::RenderingObject&,
                                                          bool) {
            return maskPicture.width ? makeImage(maskPicture) : nullptr;
        };
    }
    void TearDown() override { Effect::mediaItemRenderAccess() = saved_; }

    // The picture both hooks return. Each test assigns it before filtering, and assigning {}
    // simulates a missing picture.
    Pixels maskPicture;
    std::pair<int, int> requested{0, 0};

private:
    Effect::MediaItemRenderAccess saved_;
};

// A soft blob: bright in the middle, dark and transparent towards the edges.
Pixels blob(uint32_t w, uint32_t h) {
    // The centre sits at (0.5, 0.4) in normalised coordinates. v falls linearly to 0 at distance
    // 1/2.2 ≈ 0.45, and alpha saturates once v reaches 2/3. For example, on a 6×6 blob pixel (2,
    // 2) has dx ≈ -0.083, dy ≈ 0.017, distance ≈ 0.085 and v ≈ 0.81.
    Pixels p = blank(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float dx = (float(x) + 0.5f) / float(w) - 0.5f, dy = (float(y) + 0.5f) / float(h) - 0.4f;
            const float v = std::max(0.0f, 1 - 2.2f * std::sqrt(dx * dx + dy * dy));
            p.at(int(x), int(y)) = Rgba{v, v * 0.8f, v * 0.6f, std::min(1.0f, v * 1.5f)};
        }
    return p;
}

// Opaque colours changing across and down.
Pixels gradient(uint32_t w, uint32_t h) {
    // Alpha is always 1. Red grows with x, green rises 0.04 per row, and blue falls with x + y, so
    // every pixel differs and misplacement shows up.
    Pixels p = blank(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            p.at(int(x), int(y)) = {float(x) / float(w), 0.3f + 0.04f * float(y), 1 - float(x + y) / float(w + h), 1};
    return p;
}

// ox, oy shift a pixel centre so the mask centre is the origin. iw, ih are the reciprocals of the
// mask's extent in frame pixels, and s, c are the sine and cosine of the turn.
struct Placement {
    float ox, oy, iw, ih, s, c;
};
// The mask value at pixel (x, y): q turned, scaled into the mask, sampled linearly (border 0).
float maskValue(const Pixels& mask, const Placement& p, int x, int y) {
    // In the "plain" row ox = -7.5 - 1.5 = -9, so pixel x = 0 gives qx = -8.5.
    const float qx = float(x) + 0.5f + p.ox, qy = float(y) + 0.5f + p.oy;
    // Rotates q into the mask's axes, divides by the extent and adds 0.5 so the mask centre lands
    // on u = v = 0.5. In the "plain" row the extent is 9, so qx = -8.5 gives u ≈ -0.44, outside
    // the mask, and that sample reads the zero border.
    const float u = (p.c * qx + p.s * qy) * p.iw + 0.5f, v = (-p.s * qx + p.c * qy) * p.ih + 0.5f;
    const Rgba m = bilinear(mask, u, v);
    // Uses the mask's luma with 0.299/0.587/0.114 weights. Its alpha is not used, so a dark but
    // opaque area still masks out.
    return 0.299f * m.r + 0.587f * m.g + 0.114f * m.b;
}

TEST_F(MaskGpu, MaskMultipliesByTheShapesBrightness) {
    maskPicture = blob(6, 6);
    const Pixels source = pattern(15, 11);
    const auto image = makeImage(source);
    struct Row {
        const char* name;
        double x, y, rotation, size, aspect, blur;
        bool invert, fit;
    } rows[] = {
        {"plain", 1.5, -2, 0, 9, 0, 0, false, false},
        {"turned 30, inverted", 0, 1, 30, 12, 0, 0, true, false},
        {"aspect -40", -1, 0, 0, 12, -40, 0, false, false},
        {"aspect 25, turned", 0, 0, -50, 10, 25, 0, false, false},
        {"fit to the picture, aspect ignored", 0, 0, 0, 5, 100, 0, false, true},
        {"blurred", 0, 0, 0, 12, 0, 2, false, false},
    };
    for (const Row& row : rows) {
        Effect::MaskFilter mask;
        mask.x.setValue(row.x, 0);
        mask.y.setValue(row.y, 0);
        mask.rotation.setValue(row.rotation, 0);
        mask.size.setValue(row.size, 0);
        mask.aspect.setValue(row.aspect, 0);
        mask.blur.setValue(row.blur, 0);
        mask.invert.value = row.invert;
        mask.fitPicture.value = row.fit;
        Render::RenderingObject context;
        auto out = mask.filterVideo(context, image);
        ASSERT_TRUE(out) << row.name;
        // The request is square at the rounded size whatever the aspect or turn, e.g. size 12 asks
        // for (12, 12).
        EXPECT_EQ(requested, std::make_pair(int(std::lround(row.size)), int(std::lround(row.size))));
        const int blur = int(row.blur);
        // The reference blurs the mask picture at its own 6×6 resolution before placing it,
        // matching a blur applied before scaling.
        const Pixels shape = blur ? boxBlur(maskPicture, blur, 0, 0) : maskPicture;
        // Converts mask pixels to frame pixels: size 12 over the 6-pixel blob gives k = 2, an
        // extent of 12×12.
        const float k = float(row.size) / 6;
        float ew = float(shape.width) * k, eh = float(shape.height) * k;
        // Aspect is a percentage. A positive value narrows the width and a negative one shortens
        // the height. Aspect 25 at size 10 gives ew = 7.5, and aspect -40 at size 12 gives eh =
        // 7.2.
        const float a = float(row.aspect) * 0.01f;
        // Fitting stretches the mask over the whole 15×11 source. Aspect 100 is ignored there;
        // otherwise it would make ew 0.
        if (row.fit) {
            ew = 15;
            eh = 11;
        } else if (a > 0) {
            ew *= 1 - a;
        } else if (a < 0) {
            eh *= 1 + a;
        }
        const float angle = float(row.rotation * M_PI / 180);
        // The origin is the source centre (7.5, 5.5) moved by x and y, so the "plain" row gets ox
        // = -9 and oy = -3.5.
        const Placement p{float(-7.5 - row.x), float(-5.5 - row.y), 1 / ew, 1 / eh, std::sin(angle), std::cos(angle)};
        Pixels expected = source;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 15; ++x) {
                const float m = maskValue(shape, p, x, y);
                // All four channels, alpha included, are scaled by m, or by 1 - m when inverted.
                expected.at(x, y) = source.at(x, y) * (row.invert ? 1 - m : m);
            }
        const Pixels actual = readImage(*out);
        dumpFrame(actual, std::string("mask ") + row.name);
        EXPECT_TRUE(framesNear(actual, expected, 4e-3f)) << row.name;
    }
    // filterVideo must draw into a new image and leave its input's pixels as they were.
    EXPECT_TRUE(framesNear(readImage(*image), source)); // the input is untouched

    // Degenerate masks: size 0 or aspect 100 clear the object, or leave it when inverted.
    for (bool invert : {false, true})
        for (double aspect : {0.0, 100.0}) {
            Effect::MaskFilter mask;
            // Both settings give a zero-area mask: size 0 directly, or size 50 with aspect 100,
            // where the width is multiplied by 0.
            mask.size.setValue(aspect == 0 ? 0 : 50, 0);
            mask.aspect.setValue(aspect, 0);
            mask.invert.value = invert;
            Render::RenderingObject context;
            auto out = mask.filterVideo(context, image);
            if (invert) {
                // Inverted, the empty mask keeps everything, and the filter hands back the very
                // same image object rather than a copy.
                EXPECT_EQ(out, image);
            } else {
                ASSERT_TRUE(out);
                // Not inverted, nothing survives and the output is fully transparent at the
                // input's 15×11 size.
                EXPECT_TRUE(framesNear(readImage(*out), blank(15, 11)));
            }
        }
    // No mask picture: unchanged.
    maskPicture = {};
    Effect::MaskFilter mask;
    Render::RenderingObject context;
    // The getMaskImage hook returns nullptr here, and the filter passes the input through as the
    // same object.
    EXPECT_EQ(mask.filterVideo(context, image), image);
}

// A filter after the partial filter: hands back a larger picture (the frame grown by 4 × 2).
class GrowingFilter : public Effect::EffectBase {
public:
    // Ignores its input and always returns the fixed picture. At 25×15 against a 21×13 frame, it
    // lets the test check the centring of a larger result.
    static constexpr wchar_t Name[] = L"テスト拡大";
    explicit GrowingFilter(Pixels result) : EffectBase(Name, Effect::KindFilter, Effect::MediaVideo), result(std::move(result)) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<GrowingFilter>(result); }
    Image filterVideo(Render::RenderingObject&, const Image&) override { return makeImage(result); }
    Pixels result;
};

TEST_F(MaskGpu, PartialFilterBlendsTheFilteredFrameInsideTheMask) {
    maskPicture = blob(8, 8);
    const Pixels frameBefore = pattern(21, 13);
    const Pixels grown = gradient(25, 15);
    struct Row {
        const char* name;
        // Row index 0 selects the background shape, which covers the whole frame regardless of
        // size.
        int index; // 0: "背景"
        double size;
        bool invert;
        // Says how the expected frame is built: frameBefore untouched, the grown picture
        // everywhere, or a mask-weighted mix.
        int expect; // 0 unchanged, 1 whole frame, 2 masked
    } rows[] = {
        {"background: whole frame", 0, 100, false, 1},
        {"background inverted: nothing", 0, 100, true, 0},
        {"mask", 1, 14, false, 2},
        {"mask inverted", 1, 14, true, 2},
        {"size 0: nothing", 1, 0, false, 0},
        {"size 0 inverted: whole frame", 1, 0, true, 1},
    };
    for (const Row& row : rows) {
        Edit::Scene scene{0, 0};
        auto part = std::make_shared<Effect::PartEffect>();
        part->shape.index = row.index;
        part->size.setValue(row.size, 0);
        part->invert.value = row.invert;
        // Moves the mask 2 pixels right, which the reference mirrors with -10.5 - 2 in its
        // placement.
        part->x.setValue(2, 0);
        auto object = std::make_shared<Edit::Object>(nullptr, 0, 0, 99);
        object->effects = {part, std::make_shared<GrowingFilter>(grown)};
        auto frame = makeFrame(21, 13, {});
        const auto picture = makeImage(frameBefore);
        // Seeds the frame with frameBefore before the effect runs, so the unmasked parts have
        // known content.
        Resource::ShaderLists::current().shaders.pixelShaders[2].draw(*frame, *picture);
        Render::RenderingObject context;
        context.scene = &scene;
        context.setObject(object);
        context.outputView.target = frame.get();
        // Runs the filters after the part effect and blends their result into the frame through
        // the mask.
        part->controlVideo(context);
        // The grown picture sits centred: frame pixel p shows it at p + (2, 1).
        const Pixels actual = readFrame(*frame);
        dumpFrame(actual, std::string("part ") + row.name);
        // The 8-pixel blob scaled by size / 8 gives an extent equal to the size, e.g. 14 frame
        // pixels. There is no turn, so s = 0 and c = 1.
        const float k = float(row.size) / 8, angle = 0;
        // -10.5 and -6.5 are half of 21 and 13, putting the mask at the frame centre before the x
        // move.
        const Placement p{-10.5f - 2, -6.5f, 1 / (8 * k), 1 / (8 * k), std::sin(angle), std::cos(angle)};
        Pixels expected = frameBefore;
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 21; ++x) {
                // The offset (2, 1) is half of the growth ((25 - 21) / 2, (15 - 13) / 2), as the
                // grown picture is centred.
                const Rgba f = grown.at(x + 2, y + 1);
                if (row.expect == 1)
                    expected.at(x, y) = f;
                else if (row.expect == 2) {
                    const float m = maskValue(maskPicture, p, x, y);
                    // Inverting swaps the weights, so the filtered picture shows where the mask is
                    // dark.
                    expected.at(x, y) = row.invert ? f * (1 - m) + frameBefore.at(x, y) * m
                                                   : f * m + frameBefore.at(x, y) * (1 - m);
                }
            }
        EXPECT_TRUE(framesNear(actual, expected, 4e-3f)) << row.name;
    }
}

TEST_F(MaskGpu, DisplacementReadsThroughTheMap) {
    // An opaque map of one colour, far larger than the picture: every pixel moves alike.
    const Pixels source = pattern(15, 11);
    const auto image = makeImage(source);
    auto uniform = [](Rgba c) {
        Pixels p = blank(4, 4);
        for (auto& px : p.data)
            px = c;
        return p;
    };
    struct Row {
        const char* name;
        Rgba map;
        int method;
        double moveX, moveY, zoom, turn;
        // Takes a pixel centre in frame pixels and returns the source position read there. The
        // rows fit an offset of (channel - 0.5) × 2 × strength: red 1 with moveX 3 gives +3, and
        // green 0.75 with moveY -4 gives -2.
        std::function<std::pair<float, float>(float, float)> read; // pixel centre, q → position read
    } rows[] = {
        {"move: full red reads 3 to the right", {1, 0.5f, 0, 1}, 0, 3, 0, 0, 0,
         [](float px, float py) { return std::make_pair(px + 3, py); }},
        {"move: green", {0.5f, 0.75f, 0, 1}, 0, 0, -4, 0, 0, [](float px, float py) { return std::make_pair(px, py - 2); }},
        {"zoom 100 doubles about the centre", {1, 1, 0, 1}, 1, 0, 0, 100, 0,
         [](float px, float py) { return std::make_pair(px - 0.5f * (px - 7.5f), py - 0.5f * (py - 5.5f)); }},
        {"mid-grey moves nothing", {0.5f, 0.5f, 0.5f, 1}, 0, 30, 30, 0, 0,
         [](float px, float py) { return std::make_pair(px, py); }},
    };
    for (const Row& row : rows) {
        maskPicture = uniform(row.map);
        Effect::DisplacementFilter displace;
        // Size 400 makes the 4×4 map cover the picture with room to spare. Blur 0 keeps it
        // uniform, so every pixel reads the same map value.
        displace.size.setValue(400, 0);
        displace.blur.setValue(0, 0);
        // In these rows method 0 moves and method 1 zooms. With zoom 100 each read lands halfway
        // towards the centre (7.5, 5.5), doubling the picture.
        displace.method.selected = row.method;
        displace.moveX.setValue(row.moveX, 0);
        displace.moveY.setValue(row.moveY, 0);
        displace.zoom.setValue(row.zoom, 0);
        displace.turn.setValue(row.turn, 0);
        Render::RenderingObject context;
        auto out = displace.filterVideo(context, image);
        ASSERT_TRUE(out) << row.name;
        Pixels expected = blank(15, 11);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 15; ++x) {
                const auto [rx, ry] = row.read(float(x) + 0.5f, float(y) + 0.5f);
                // The read positions are in pixels and the helper takes normalised coordinates,
                // hence the division by 15 and 11.
                expected.at(x, y) = bilinear(source, rx / 15, ry / 11);
            }
        const Pixels actual = readImage(*out);
        dumpFrame(actual, std::string("displacement ") + row.name);
        EXPECT_TRUE(framesNear(actual, expected, 4e-3f)) << row.name;
    }
    // Size 0 or no map: the picture itself.
    Effect::DisplacementFilter none;
    none.size.setValue(0, 0);
    Render::RenderingObject context;
    // Size 0 returns the input object itself, not a copy.
    EXPECT_EQ(none.filterVideo(context, image), image);
    maskPicture = {};
    Effect::DisplacementFilter noMap;
    // Without a map the getMaskImage hook returns nullptr, and again the input comes back
    // unchanged.
    EXPECT_EQ(noMap.filterVideo(context, image), image);
    // The method enables its strengths.
    noMap.method.selected = 2;
    // Recomputes which strengths can be edited from the selected method. Method 2 enables turn and
    // disables move and zoom.
    noMap.updateItemState();
    EXPECT_EQ(noMap.turn.editable, 1);
    EXPECT_EQ(noMap.moveX.editable, 0);
    EXPECT_EQ(noMap.zoom.editable, 0);
}

// Linear filtering with wrapping.
Rgba wrappedLinear(const Pixels& image, float u, float v) {
    const int w = int(image.width), h = int(image.height);
    // Uses the same texel-centre convention as bilinear: u = 0 falls half a texel left of column
    // 0.
    const float x = u * float(w) - 0.5f, y = v * float(h) - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    // Adding w before the second modulo maps negative indices round. For w = 7, -1 becomes 6, so u
    // = 0 mixes columns 6 and 0 equally.
    auto at = [&](int px, int py) { return image.at(((px % w) + w) % w, ((py % h) + h) % h); };
    return at(x0, y0) * ((1 - fx) * (1 - fy)) + at(x0 + 1, y0) * (fx * (1 - fy)) + at(x0, y0 + 1) * ((1 - fx) * fy) +
           at(x0 + 1, y0 + 1) * (fx * fy);
}

TEST_F(MaskGpu, CompositeLaysThePictureByMode) {
    maskPicture = gradient(7, 5);
    const Pixels source = pattern(17, 13);
    const auto image = makeImage(source);
    struct Row {
        const char* name;
        int mode;
        double zoom, x, y;
        bool repeat;
    } rows[] = {
        {"over", 0, 100, 0, 0, false},
        {"under, moved", 1, 100, 3, -2, false},
        {"colour inside", 2, 100, 0, 0, true},
        {"luma as alpha", 3, 150, 1, 1, false},
        {"luma multiplies", 4, 100, -2, 0, true},
        {"half size, repeated: supersampled", 0, 50, 0, 0, true},
        {"a third, not repeated", 0, 33, 2, 1, false},
    };
    for (const Row& row : rows) {
        Effect::ImageComposite composite;
        // Any non-empty path works, since the getImage hook returns maskPicture, here a 7×5
        // gradient.
        composite.source.path = L"picture.png";
        composite.mode.selected = row.mode;
        composite.zoom.setValue(row.zoom, 0);
        composite.x.setValue(row.x, 0);
        composite.y.setValue(row.y, 0);
        composite.repeat.value = row.repeat;
        Render::RenderingObject context;
        auto out = composite.filterVideo(context, image);
        ASSERT_TRUE(out) << row.name;
        // a is the zoom as a fraction, and s is how many picture pixels one frame pixel spans,
        // e.g. zoom 50 gives s = 2.
        const float a = float(row.zoom * 0.01), s = 1 / a;
        // Aligns the picture centre (3.5, 2.5) with the frame centre (8.5, 6.5) moved by x and y.
        // In the "under, moved" row, a = 1, so ox = 3.5 - 11.5 = -8.
        const float ox = float(7 * 0.5 - (17 * 0.5 + row.x) / a), oy = float(5 * 0.5 - (13 * 0.5 + row.y) / a);
        auto sample = [&](float qx, float qy) {
            return row.repeat ? wrappedLinear(maskPicture, qx / 7, qy / 5) : bilinear(maskPicture, qx / 7, qy / 5);
        };
        Pixels expected = blank(17, 13);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 17; ++x) {
                const float qx = (float(x) + 0.5f) * s + ox, qy = (float(y) + 0.5f) * s + oy;
                Rgba p{};
                // Below 1.05 picture pixels per frame pixel a single linear sample is used. Beyond
                // that, an n×n grid of samples across the pixel's footprint is averaged.
                if (s < 1.05f) {
                    p = sample(qx, qy);
                } else {
                    // n grows with s and is capped at 16. Zoom 50 (s = 2) gives n = 2, and zoom 33
                    // (s ≈ 3.03) gives n = 3.
                    const int n = std::min(16, int(s * 0.5f + 1.5f));
                    for (int j = 0; j < n; ++j)
                        for (int i = 0; i < n; ++i)
                            p = p + sample(qx - s / 2 + s / float(n) * (float(i) + 0.5f),
                                           qy - s / 2 + s / float(n) * (float(j) + 0.5f));
                    p = p * (1.0f / float(n * n));
                }
                const Rgba d = source.at(x, y);
                const float l = 0.299f * p.r + 0.587f * p.g + 0.114f * p.b;
                switch (row.mode) {
                // Mode 0 lays the premultiplied picture over the source, and mode 1 puts it
                // beneath.
                case 0: expected.at(x, y) = p + d * (1 - p.a); break;
                case 1: expected.at(x, y) = p * (1 - d.a) + d; break;
                // Mode 2 keeps the picture only where the source is opaque. Mode 3 multiplies the
                // source colour by the picture's luma and uses that luma as alpha. Mode 4 scales
                // every channel, alpha included.
                case 2: expected.at(x, y) = p * d.a; break;
                case 3: expected.at(x, y) = {d.r * l, d.g * l, d.b * l, l}; break;
                default: expected.at(x, y) = d * l; break;
                }
            }
        const Pixels actual = readImage(*out);
        dumpFrame(actual, std::string("composite ") + row.name);
        EXPECT_TRUE(framesNear(actual, expected, 4e-3f)) << row.name;
    }
    EXPECT_TRUE(framesNear(readImage(*image), source)); // the input is untouched
    Effect::ImageComposite composite;
    Render::RenderingObject context;
    // No source path: the input object comes back unchanged, and zoom 0 below behaves the same
    // way.
    EXPECT_EQ(composite.filterVideo(context, image), image); // no source
    composite.source.path = L"picture.png";
    composite.zoom.setValue(0, 0);
    EXPECT_EQ(composite.filterVideo(context, image), image);
}

// Dropped files: the masks take the input readers' image files; the image composite and the pattern
// take what their file dialogs list (images and movies). "ループ再生" is enabled only for moving sources.
TEST(FilterFiles, DroppedFilesFollowTheInputReadersExtensions) {
    // The filter source is saved here and restored after the inner block, so the singleton and the
    // registry are destroyed before the global goes back.
    const auto savedSource = Effect::EffectItemMediaFile::filterSource();
    {
        System::Singleton<Plugin::InputService> input;
        // Checks the extension tables the expectations below depend on: png is an image, and avi
        // is a video but not an image.
        ASSERT_TRUE(input.get().isImageExtension(L"png"));
        ASSERT_TRUE(input.get().isVideoExtension(L"avi"));
        ASSERT_FALSE(input.get().isImageExtension(L"avi"));
        Effect::EffectService registry;
        Edit::Object object(nullptr, 0, 0, 9);
        for (const wchar_t* name : {Effect::MaskFilter::Name, Effect::PartEffect::Name, Effect::DisplacementFilter::Name}) {
            auto effect = registry.createEffect(name);
            ASSERT_TRUE(effect);
            // Extensions match case-insensitively, a video is refused by the masks, and a name
            // that is only "png" with no dot is not an image file.
            EXPECT_TRUE(effect->acceptsFile(object, L"a/b.PNG"));
            EXPECT_FALSE(effect->acceptsFile(object, L"a/b.avi"));
            EXPECT_FALSE(effect->acceptsFile(object, L"a/png"));
        }
        for (const wchar_t* name : {Effect::ImageComposite::Name, Effect::BorderFilter::Name, Effect::FrameLineFilter::Name}) {
            auto effect = registry.createEffect(name);
            ASSERT_TRUE(effect);
            EXPECT_TRUE(effect->acceptsFile(object, L"a/b.png"));
            // This second group also accepts movies, listing the images and movies their dialogs
            // show.
            EXPECT_TRUE(effect->acceptsFile(object, L"a/b.AVI"));
            EXPECT_FALSE(effect->acceptsFile(object, L"a/b.txt"));
        }

        auto composite = std::dynamic_pointer_cast<Effect::ImageComposite>(registry.createEffect(Effect::ImageComposite::Name));
        ASSERT_TRUE(composite);
        struct Case {
            const wchar_t* path;
            int scene;
            uint8_t shown;
        };
        // The loop control shows only for a movie file or a scene source (scene 2 with an empty
        // path). An image file, or no source at all, hides it.
        for (const Case c : {Case{L"", -1, 0}, Case{L"x/a.png", -1, 0}, Case{L"x/a.avi", -1, 1}, Case{L"", 2, 1}}) {
            composite->source.path = c.path;
            composite->source.scene = c.scene;
            composite->updateItemState();
            // The wide path is narrowed character by character only to label a failing case.
            EXPECT_EQ(composite->loop.showControl, c.shown) << std::string(c.path, c.path + std::wcslen(c.path)) << c.scene;
        }
    }
    Effect::EffectItemMediaFile::filterSource() = savedSource;
}

} // namespace
