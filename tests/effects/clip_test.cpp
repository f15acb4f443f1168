// The clipping filters ("クリッピング", "斜めクリッピング", "扇クリッピング"), the transition masks and
// the switching filters ("フェード", "ワイプ") against processor references written from the cut,
// mask and timing formulas.

#include "core/singleton.h"
#include "effect/anchor_list.h"
#include "effects/filter/clip_filter.h"
#include "effects/filter/fade_filter.h"
#include "media/direct2d_service.h"
#include "media/image_service.h"
#include "media/transition_list.h"
#include "tests/core/log_capture.h"
#include "tests/effects/filter_reference.h"
#include "tests/support/temp_dir.h"

#include <QImage>

#include <cmath>

namespace {

using namespace EffectsTest;

// K turns degrees into radians (π / 180).
constexpr float Pi = 3.14159265f, K = 0.017453292f;

// Smoothstep on t clamped to [0, 1]: 0 stays 0, 0.5 stays 0.5 and 1 stays 1, with a flat start and
// end.
float smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// The line cut's alpha at pixel (x, y) of a w × h picture.
float lineAlpha(int x, int y, int w, int h, float angle, int width, float cx, float cy, int blur) {
    // The pixel's centre relative to the picture's centre moved by (cx, cy).
    const float px = float(x) + 0.5f - (float(w) * 0.5f + cx), py = float(y) + 0.5f - (float(h) * 0.5f + cy);
    // Signed distance from the line through that centre; at angle 0, d = -py, so pixels above the
    // centre count as positive and are kept.
    const float d = px * std::sin(angle * K) - py * std::cos(angle * K);
    // The soft edge spans blur + 1 pixels; range is half the band's width, keeping the width's
    // sign.
    const float length = float(blur) + 1, range = float(width) * 0.5f;
    // Width 0 keeps a half-plane with the edge centred on the line: with blur 0, d = -0.5 gives 0,
    // d = 0 gives 0.5 and d = 0.5 gives 1.
    if (width == 0)
        return smooth((d + length / 2) / length);
    // A positive width keeps pixels with |d| below range; with a negative width the sign flips,
    // giving smooth((range + |d|) / length), which keeps pixels beyond |range| and removes the
    // band.
    const float sign = range > 0 ? 1.0f : -1.0f;
    return smooth((range - sign * std::fabs(d)) / length);
}

// The fan cut's alpha.
float angleAlpha(int x, int y, int w, int h, float b, float r, float cx, float cy, int blur, bool centred) {
    // With the centred flag the sector is centred on the base: a negative range first turns the
    // base by 180, then half the range is taken off the base.
    if (centred) {
        if (r < 0)
            b += 180;
        b -= r * 0.5f;
    }
    // A negative range is turned into the same sector with a positive range starting at base +
    // range.
    if (r < 0) {
        b += r;
        r = -r;
    }
    // Range 0 removes nothing and 360 or more removes everything, before any geometry is computed.
    if (r <= 0)
        return 1;
    if (r >= 360)
        return 0;
    const float px = float(x) + 0.5f - (float(w) * 0.5f + cx), py = float(y) + 0.5f - (float(h) * 0.5f + cy);
    auto along = [&](float degrees) { return -px * std::sin(degrees * K) + py * std::cos(degrees * K); };
    // s and e are the pixel's distances from the sector's two edges, and l its distance along the
    // sector's middle direction, which softens the apex.
    const float s = along(b), e = along(b + r + 180), l = along(b + r / 2 - 90);
    const float R = (float(blur) + 1) * 0.5f;
    // The apex's soft length grows as the range nears 180 and with the sine of the half angle, so
    // wide sectors fade over a longer stretch at the centre.
    const float limit = (std::max(0.0f, 90 - std::fabs(r - 180)) / 45 + std::sin(r / 2 * K) * 0.5f + 1) * R;
    // Below 180 degrees the removed part is the convex one, so the two edge tests multiply into
    // the removal; from 180 up the kept part is convex and they multiply into the kept alpha.
    if (r < 180)
        return 1 - smooth((R - std::max(s, e)) / (2 * R)) * smooth((limit - l) / limit);
    return smooth((std::min(s, e) + R) / (2 * R)) * smooth((l + limit) / limit);
}

// Multiplies every pixel of a copy of the source by its alpha, which scales all four premultiplied
// channels.
Pixels scaled(const Pixels& source, const std::function<float(int, int)>& alpha) {
    Pixels out = source;
    for (int y = 0; y < int(out.height); ++y)
        for (int x = 0; x < int(out.width); ++x)
            out.at(x, y) = out.at(x, y) * alpha(x, y);
    return out;
}

// Fails at once on a null image, dumps what was drawn under the given name, then compares it with
// the expectation to within extra.
void expectImage(const Effect::EffectBase::Image& image, const Pixels& expected, const std::string& name,
                 float extra = 1e-3f) {
    ASSERT_TRUE(image) << name;
    const Pixels actual = readImage(*image);
    dumpFrame(actual, name);
    EXPECT_TRUE(framesNear(actual, expected, extra)) << name;
}

// A filter object's top effect: the frame keeps its size.
class FilterObjectStandIn : public Effect::EffectBase {
public:
    FilterObjectStandIn() : EffectBase(Effect::BuiltinName::FilterObject, Effect::KindControl, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<FilterObjectStandIn>(); }
};

using ClipGpu = FilterGpu;

TEST_F(ClipGpu, CropKeepsTheBoxAndMovesTheCentre) {
    // w and h are what is left of the 21 × 50 source after the crop; dcx and dcy are the centre's
    // expected shift.
    struct Row {
        const char* name;
        int top, bottom, left, right;
        bool moveCenter;
        uint32_t w, h; // 0: no image
        float dcx, dcy;
    } rows[] = {
        {"top and bottom 10", 10, 10, 0, 0, false, 21, 30, 0, 0},
        {"left 3, right 1", 0, 0, 3, 1, false, 17, 50, -1, 0},
        {"all four, uneven", 4, 9, 7, 2, false, 12, 37, -2.5f, 2.5f},
        {"centre kept", 4, 9, 7, 2, true, 12, 37, 0, 0},
        {"nothing left across", 0, 0, 11, 10, false, 0, 0, 0, 0},
        {"nothing left down", 30, 20, 0, 0, false, 0, 0, 0, 0},
    };
    const Pixels source = pattern(21, 50);
    const auto image = makeImage(source);
    for (const Row& row : rows) {
        Effect::ClipFilter clip;
        clip.top.setValue(row.top, 0);
        clip.bottom.setValue(row.bottom, 0);
        clip.left.setValue(row.left, 0);
        clip.right.setValue(row.right, 0);
        clip.moveCenter.value = row.moveCenter;
        Render::RenderingObject context;
        auto out = clip.filterVideo(context, image);
        EXPECT_EQ(context.cx(), row.dcx) << row.name;
        EXPECT_EQ(context.cy(), row.dcy) << row.name;
        if (row.w == 0) {
            EXPECT_EQ(out, nullptr) << row.name;
            continue;
        }
        Pixels expected = blank(row.w, row.h);
        // The expected picture is the source window starting at (left, top), compared exactly.
        for (int y = 0; y < int(row.h); ++y)
            for (int x = 0; x < int(row.w); ++x)
                expected.at(x, y) = source.at(x + row.left, y + row.top);
        expectImage(out, expected, std::string("crop ") + row.name, 0);
    }
    Effect::ClipFilter none;
    Render::RenderingObject context;
    // With nothing cropped the filter hands back the very image it got.
    EXPECT_EQ(none.filterVideo(context, image), image);
}

// For a filter object the frame keeps its size: the cropped margins take the scene's background
// colour.
TEST_F(ClipGpu, CropOfAFilterObjectPaintsTheMarginsWithTheBackground) {
    Edit::Scene scene{0, 0};
    scene.background = {0.2f, 0.4f, 1.0f, 1.0f};
    auto object = std::make_shared<Edit::Object>(nullptr, 0, 0, 99);
    object->effects = {std::make_shared<FilterObjectStandIn>()};
    const Pixels source = pattern(19, 13);
    const Rgba background{0.2f, 0.4f, 1.0f, 1.0f};
    struct Row {
        int top, bottom, left, right;
    } rows[] = {{2, 3, 4, 1}, {0, 0, 10, 9}};
    for (const Row& row : rows) {
        Render::RenderingObject context;
        context.scene = &scene;
        context.setObject(object);
        Effect::ClipFilter clip;
        clip.top.setValue(row.top, 0);
        clip.bottom.setValue(row.bottom, 0);
        clip.left.setValue(row.left, 0);
        clip.right.setValue(row.right, 0);
        const auto image = makeImage(source);
        auto out = clip.filterVideo(context, image);
        Pixels expected = source;
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 19; ++x)
                if (x < row.left || y < row.top || x >= 19 - row.right || y >= 13 - row.bottom || row.left + row.right >= 19)
                    expected.at(x, y) = background;
        expectImage(out, expected, "crop filter object", 0);
        EXPECT_EQ(context.cx(), 0);
        // The picture handed in is left as it was.
        EXPECT_TRUE(framesNear(readImage(*image), source));
    }
}

TEST_F(ClipGpu, LineCutKeepsAHalfPlaneOrABand) {
    // The last two rows use a 140 × 9 picture so a 100-pixel band's edges fall inside it.
    struct Row {
        const char* name;
        float angle;
        int width;
        float x, y;
        int blur;
        int w = 23, h = 17;
    } rows[] = {
        {"angle 0, blur 0: upper half", 0, 0, 0, 0, 0},
        {"angle 90: right half, soft", 90, 0, 0, 0, 4},
        {"angle 30, moved centre", 30, 0, 3.5f, -2, 2},
        {"width 8 keeps a band", 0, 8, 0, 0, 1},
        {"width -8 removes a band", 0, -8, 0, 0, 1},
        {"width 7 at 135", 135, 7, -1, 2, 3},
        // Wider than 100 pixels: the band's edges fall inside the picture.
        {"width 100 keeps a 100-pixel band", 90, 100, 0, 0, 0, 140, 9},
        {"width -100 removes the band, soft", 90, -100, 3, 0, 2, 140, 9},
    };
    const Pixels source = pattern(23, 17);
    const auto image = makeImage(source);
    for (const Row& row : rows) {
        // The 23 × 17 rows share one source image; each wide row gets its own picture and image.
        const Pixels picture = row.w == 23 ? source : pattern(uint32_t(row.w), uint32_t(row.h));
        Effect::LineClipFilter cut;
        cut.angle.setValue(row.angle, 0);
        cut.width.setValue(row.width, 0);
        cut.x.setValue(row.x, 0);
        cut.y.setValue(row.y, 0);
        cut.blur.setValue(row.blur, 0);
        Render::RenderingObject context;
        auto out = cut.filterVideo(context, row.w == 23 ? image : makeImage(picture));
        expectImage(out,
                    scaled(picture, [&](int x, int y) {
                        return lineAlpha(x, y, row.w, row.h, row.angle, row.width, row.x, row.y, row.blur);
                    }),
                    std::string("line ") + row.name);
    }
    // The wide band's edges: width 100 at 90 degrees spans 50 pixels either side of the centre (70).
    // Kept, the band fades inside its edges; removed, outside them.
    const auto band = [](int width, int x) { return lineAlpha(x, 4, 140, 9, 90, width, 0, 0, 0); };
    // Columns are x, kept alpha and removed alpha: at x 19 the pixel centre lies 50.5 from 70, so
    // kept gives smooth(50 - 50.5) = 0 and removed smooth(-50 + 50.5) = 0.5; at x 20 the two swap.
    const float edges[][3] = {{18, 0, 1}, {19, 0, 0.5f}, {20, 0.5f, 0}, {21, 1, 0}, {70, 1, 0},
                              {118, 1, 0}, {119, 0.5f, 0}, {120, 0, 0.5f}, {121, 0, 1}};
    for (const auto& [x, kept, removed] : edges) {
        EXPECT_FLOAT_EQ(band(100, int(x)), kept) << x;
        EXPECT_FLOAT_EQ(band(-100, int(x)), removed) << x;
    }
    // The half-plane's geometry: at angle 0 the upper rows stay, the lower go.
    const Pixels half = scaled(source, [](int x, int y) { return lineAlpha(x, y, 23, 17, 0, 0, 0, 0, 0); });
    EXPECT_EQ(half.at(5, 2).a, source.at(5, 2).a);
    EXPECT_EQ(half.at(5, 14).a, 0.0f);
    EXPECT_TRUE(framesNear(readImage(*image), source)); // the input is untouched
}

TEST_F(ClipGpu, FanCutRemovesASector) {
    struct Row {
        const char* name;
        float base, range;
        float x, y;
        int blur;
        bool centred;
    } rows[] = {
        {"base 0, range 90: upper left", 0, 90, 0, 0, 1, false},
        {"base 90, range 90: upper right", 90, 90, 0, 0, 1, false},
        {"base 0, range 270: lower left kept", 0, 270, 0, 0, 1, false},
        {"range -90", 0, -90, 0, 0, 1, false},
        {"base 45, range 60, moved centre", 45, 60, 2, -3, 3, false},
        {"centred flag, positive", 0, 90, 0, 0, 0, true},
        {"centred flag, negative", 0, -120, 0, 0, 2, true},
        {"range 360 clears", 10, 360, 0, 0, 1, false},
        {"range 180, soft apex", 30, 180, 1, 1, 6, false},
        {"range 0 keeps everything", 30, 0, 2, -1, 4, false},
        {"range 0, centred, keeps everything", 30, 0, 0, 0, 0, true},
    };
    const Pixels source = pattern(25, 19);
    const auto image = makeImage(source);
    for (const Row& row : rows) {
        Effect::AngleClipFilter fan;
        fan.base.setValue(row.base, 0);
        fan.range.setValue(row.range, 0);
        fan.x.setValue(row.x, 0);
        fan.y.setValue(row.y, 0);
        fan.blur.setValue(row.blur, 0);
        fan.centred.value = row.centred;
        Render::RenderingObject context;
        auto out = fan.filterVideo(context, image);
        expectImage(out,
                    scaled(source,
                           [&](int x, int y) {
                               return angleAlpha(x, y, 25, 19, row.base, row.range, row.x, row.y, row.blur,
                                                 row.centred);
                           }),
                    std::string("fan ") + row.name, 2e-3f);
    }
    // The reference's geometry: base 0, range 90 removes the upper-left quarter only.
    const auto a = [](int x, int y) { return angleAlpha(x, y, 25, 19, 0, 90, 0, 0, 1, false); };
    EXPECT_EQ(a(2, 2), 0.0f);
    EXPECT_EQ(a(22, 2), 1.0f);
    EXPECT_EQ(a(2, 16), 1.0f);
    EXPECT_EQ(a(22, 16), 1.0f);
    // Range 0 returns the input image itself, not a copy.
    Effect::AngleClipFilter none;
    none.range.setValue(0, 0);
    Render::RenderingObject context;
    EXPECT_EQ(none.filterVideo(context, image), image);
}

// ---- transition masks ----

class TransitionGpu : public FilterGpu {
protected:
    // Direct2D and the image service are started before the list loads, as picture entries need
    // them; the folder gets a readable ramp.png and a text file named broken.png.
    static void SetUpTestSuite() {
        FilterGpu::SetUpTestSuite();
        direct2D = std::make_unique<Media::Direct2DService>();
        images = std::make_unique<System::Singleton<Media::ImageService>>();
        folder = std::make_unique<::Test::TempDir>();
        // Brightness rises to the right: the dark left side is revealed first.
        QImage ramp(16, 9, QImage::Format_RGBA8888);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 16; ++x)
                ramp.setPixel(x, y, qRgba(x * 17, (x * 17 + y * 3) % 256, 255 - x * 10, 255));
        ramp.save(QString::fromStdString((*folder / "ramp.png").string()));
        ::Test::writeFile(*folder / "broken.png", "not a picture");
        paths = std::make_unique<std::vector<Resource::PathData>>(Resource::createBuiltinPaths());
        list = std::make_unique<Resource::TransitionList>();
        list->load(*paths, folder->path().wstring());
    }
    // Torn down in the reverse order of creation, the list first.
    static void TearDownTestSuite() {
        list.reset();
        paths.reset();
        folder.reset();
        images.reset();
        direct2D.reset();
        FilterGpu::TearDownTestSuite();
    }
    // The key find writes is the entry's index in entries().
    static const Resource::Transition& entry(const wchar_t* name) {
        int32_t key = -1;
        EXPECT_TRUE(list->choices()->find(name, key)) << "no entry";
        return list->entries().at(size_t(key));
    }
    // The mask is read back as pixels; an empty Pixels stands for a failed mask.
    static Pixels mask(const wchar_t* name, uint32_t w, uint32_t h, float progress, int blur, bool keepAspect) {
        auto buffer = entry(name).createMask(w, h, progress, blur, keepAspect);
        EXPECT_TRUE(buffer);
        return buffer ? readImage(*buffer) : Pixels{};
    }

    static inline std::unique_ptr<Media::Direct2DService> direct2D;
    static inline std::unique_ptr<System::Singleton<Media::ImageService>> images;
    static inline std::unique_ptr<::Test::TempDir> folder;
    static inline std::unique_ptr<std::vector<Resource::PathData>> paths;
    static inline std::unique_ptr<Resource::TransitionList> list;
};

// Masks carry their coverage in alpha only.
float maskAlpha(const Pixels& p, int x, int y) { return p.at(x, y).a; }

// The crop's edge handles: the midpoints of the cropped sides (the clip lines of a filter object),
// bound to the section point the frame stands on; a drag writes whole pixels and keeps the rest.
TEST(ClipAnchors, EdgeHandlesSitOnTheSidesAndDragByWholePixels) {
    // Both access tables are saved here and restored at the end, as the test overwrites their
    // hooks.
    const auto savedRender = Effect::anchorRenderAccess();
    const auto savedEdit = Effect::anchorEditAccess();
    auto clip = std::make_shared<Effect::ClipFilter>();
    bool focus = true;
    auto& render = Effect::anchorRenderAccess();
    // Finds the object's own shared pointer to the effect, as an anchor item holds it; an empty
    // pointer if absent.
    render.findEntry = [&](Render::RenderingObject& context, const Effect::EffectBase& effect) {
        for (const auto& entry : context.object->effects)
            if (entry.get() == &effect)
                return entry;
        return std::shared_ptr<Effect::EffectBase>();
    };
    render.isFocusObject = [&](Render::RenderingObject&) { return focus; };
    render.isLayerLocked = [](Render::RenderingObject&) { return false; };
    // Object frames 0 to 99 with no middle points: frame 0 binds to section 0, the last frame to
    // section 1, and a frame between to all points.
    Effect::anchorEditAccess().getObjectFrames = [](Edit::Object&) { return Effect::AnchorEditAccess::ObjectFrames{0, 99, {}}; };

    // Crop 3, 4, 5, 6 on a 40 × 30 picture: a plain object's handles stay on the picture's sides
    // at ±20 and ±15; a filter object's move in to -20 + 5 = -15, 20 - 6 = 14, -15 + 3 = -12 and
    // 15 - 4 = 11.
    clip->top.setValue(3, 0);
    clip->bottom.setValue(4, 0);
    clip->left.setValue(5, 0);
    clip->right.setValue(6, 0);
    struct Row {
        const char* name;
        bool filterObject;
        int frame;
        int32_t section;
        Effect::Float3 left, top, right, bottom;
    } rows[] = {
        {"object at its start", false, 0, 0, {-20, 0, 0}, {0, -15, 0}, {20, 0, 0}, {0, 15, 0}},
        {"object between points", false, 40, Effect::AnchorAllPoints, {-20, 0, 0}, {0, -15, 0}, {20, 0, 0}, {0, 15, 0}},
        {"object at its last frame", false, 99, 1, {-20, 0, 0}, {0, -15, 0}, {20, 0, 0}, {0, 15, 0}},
        {"filter object: on the clip lines", true, 0, 0, {-15, 0, 0}, {0, -12, 0}, {14, 0, 0}, {0, 11, 0}},
    };
    for (const Row& row : rows) {
        auto object = std::make_shared<Edit::Object>(nullptr, 0, 0, 99);
        object->effects = {row.filterObject ? std::shared_ptr<Effect::EffectBase>(std::make_shared<FilterObjectStandIn>())
                                            : std::shared_ptr<Effect::EffectBase>(std::make_shared<PictureInput>()),
                           clip};
        Anchor::AnchorList list;
        Render::RenderingObject context;
        context.frame = row.frame;
        context.time = row.frame;
        context.setObject(object);
        context.anchors = &list;
        context.outputView.targetWidth = 640;
        context.outputView.targetHeight = 360;
        clip->collectAnchors(context, 40, 30);
        // Four kind 7 handles in the order left, top, right, bottom, each flagged with its edge
        // and FlagProjected.
        ASSERT_EQ(list.size(), 4u) << row.name;
        const uint32_t edges[] = {Effect::ClipFilter::LeftEdge, Effect::ClipFilter::TopEdge, Effect::ClipFilter::RightEdge,
                                  Effect::ClipFilter::BottomEdge};
        const Effect::Float3 points[] = {row.left, row.top, row.right, row.bottom};
        for (size_t i = 0; i < 4; ++i) {
            const auto& item = *list.items[i];
            EXPECT_EQ(item.kind, 7) << row.name;
            EXPECT_EQ(item.flags, edges[i] | Anchor::FlagProjected) << row.name;
            EXPECT_EQ(item.section, row.section) << row.name;
            EXPECT_EQ(item.effect, clip) << row.name;
            EXPECT_FLOAT_EQ(item.position.x, points[i].x) << row.name << i;
            EXPECT_FLOAT_EQ(item.position.y, points[i].y) << row.name << i;
        }
        // Nothing for another object than the focus one, or for a locked effect.
        list.clear();
        focus = false;
        clip->collectAnchors(context, 40, 30);
        focus = true;
        clip->locked = 1;
        clip->collectAnchors(context, 40, 30);
        clip->locked = 0;
        EXPECT_TRUE(list.empty()) << row.name;
    }

    // Left and top dragged together: (0.4, 0.3) writes nothing and stays pending; (0.7, -1.2) writes
    // 5.7 -> 6 and 1.8 -> 2; (1.9, 1.8) adds only what was not written yet: 6 + 1.2 -> 7, 2 + 3 -> 5.
    Edit::Object object(nullptr, 0, 0, 99);
    Anchor::AnchorEvent event;
    event.type = Anchor::AnchorEvent::Drag;
    event.object = &object;
    event.effect = clip;
    event.section = Effect::AnchorAllPoints;
    event.flags = Effect::ClipFilter::LeftEdge | Effect::ClipFilter::TopEdge;
    // A picture two pixels wide seen through a y flip: one pixel is one unit of the picture, y down.
    event.matrix = Effect::Matrix::scaling(1, -1, 1);
    event.imageRect = {0, 0, 2, 2};
    struct Step {
        float x, y;
        int left, top;
    } steps[] = {{0.4f, 0.3f, 5, 3}, {0.7f, -1.2f, 6, 2}, {1.9f, 1.8f, 7, 5}};
    Effect::Float3 last;
    for (const Step& step : steps) {
        // The event carries the change since the last step, so the filter has to add up the
        // fractions it has not written yet.
        event.moveX = step.x - last.x;
        event.moveY = step.y - last.y;
        last = {step.x, step.y, 0};
        EXPECT_TRUE(clip->anchorEvent(event));
        EXPECT_EQ(clip->left.getUnitValue(0), step.left) << step.x;
        EXPECT_EQ(clip->top.getUnitValue(0), step.top) << step.y;
    }
    // The opposite edges move the other way.
    event = {};
    event.type = Anchor::AnchorEvent::Drag;
    event.object = &object;
    event.section = Effect::AnchorAllPoints;
    event.flags = Effect::ClipFilter::RightEdge | Effect::ClipFilter::BottomEdge;
    event.matrix = Effect::Matrix::scaling(1, -1, 1);
    event.imageRect = {0, 0, 2, 2};
    event.moveX = -2;
    event.moveY = -1;
    EXPECT_TRUE(clip->anchorEvent(event));
    EXPECT_EQ(clip->right.getUnitValue(0), 8);
    EXPECT_EQ(clip->bottom.getUnitValue(0), 5);
    // Many small steps add up: five steps of 0.6 pixel move the edge by 3 whole pixels, not by 5.
    const double leftBefore = clip->left.getUnitValue(0);
    event = {};
    event.type = Anchor::AnchorEvent::Drag;
    event.object = &object;
    event.section = Effect::AnchorAllPoints;
    event.flags = Effect::ClipFilter::LeftEdge;
    event.matrix = Effect::Matrix::scaling(1, -1, 1);
    event.imageRect = {0, 0, 2, 2};
    event.moveX = 0.6f;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(clip->anchorEvent(event));
    EXPECT_EQ(clip->left.getUnitValue(0), leftBefore + 3);
    // A step through a matrix that cannot be inverted writes nothing.
    event.matrix = Effect::Matrix::scaling(0, 0, 1);
    event.moveX = 7;
    EXPECT_TRUE(clip->anchorEvent(event));
    EXPECT_EQ(clip->left.getUnitValue(0), leftBefore + 3);
    // A drag is accepted even when it writes nothing; a click isn't handled.
    event.type = Anchor::AnchorEvent::Click;
    EXPECT_FALSE(clip->anchorEvent(event));

    Effect::anchorRenderAccess() = savedRender;
    Effect::anchorEditAccess() = savedEdit;
}


// The seven built-in wipes come first, then the folder's pictures by file name, so broken precedes
// ramp; each name's key equals its index.
TEST_F(TransitionGpu, ListHoldsTheBuiltinsThenThePictures) {
    const wchar_t* names[] = {L"ワイプ(円)", L"ワイプ(四角)", L"ワイプ(時計)", L"ワイプ(横)", L"ワイプ(縦)",
                              L"ワイプ(星型)", L"ワイプ(ハート)", L"broken", L"ramp"};
    ASSERT_EQ(list->entries().size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(list->entries()[i].name, names[i]);
        int32_t key = -1;
        EXPECT_TRUE(list->choices()->find(names[i], key));
        EXPECT_EQ(key, int32_t(i));
    }
    // A built-in entry points into the path table, a picture entry has no path; a frame of width 0
    // gives no mask.
    EXPECT_EQ(list->entries()[0].path, &(*paths)[Resource::PathCircle]);
    EXPECT_EQ(list->entries()[8].path, nullptr);
    EXPECT_EQ(Resource::TransitionList::builtinChoices()->size(), 7u);
    EXPECT_EQ(entry(L"ワイプ(円)").createMask(0, 10, 0.5f, 0, true), nullptr);
    // An unreadable picture gives no mask and says why, once per request.
    ::Test::LogCapture log;
    EXPECT_EQ(entry(L"broken").createMask(10, 10, 0.5f, 0, true), nullptr);
    const auto warnings = log.ofType("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].tag, "Resource::Transition::createImageMask");
    // The warning names the loading call that failed.
    EXPECT_NE(warnings[0].text.find("Media::ImageService::loadFromFile"), std::string::npos) << warnings[0].text;
}

// Every mask is checked at progress 0 and 1, with and without blur, on a 31 × 20 frame.
TEST_F(TransitionGpu, EveryMaskIsEmptyAtZeroAndFullAtOne) {
    const wchar_t* names[] = {L"ワイプ(円)", L"ワイプ(四角)", L"ワイプ(時計)", L"ワイプ(横)",
                              L"ワイプ(縦)", L"ワイプ(星型)", L"ワイプ(ハート)", L"ramp"};
    for (const wchar_t* name : names) {
        // The side wipes' soft edge is centred on the frame's edge: only blur 0 leaves it clean.
        const bool side = std::wstring(name) == L"ワイプ(横)" || std::wstring(name) == L"ワイプ(縦)";
        for (int blur : {0, 3}) {
            if (side && blur > 0)
                continue;
            // Tolerance 2e-3 on both ends: no pixel may be covered at 0, and every pixel away from
            // the corners must be fully covered at 1.
            const Pixels empty = mask(name, 31, 20, 0.0f, blur, true);
            const Pixels full = mask(name, 31, 20, 1.0f, blur, true);
            int nonEmpty = 0, notFull = 0;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 31; ++x) {
                    nonEmpty += maskAlpha(empty, x, y) > 2e-3f;
                    // The figures' outlines cross the frame's corners at 1: corner pixels are partly covered.
                    const bool corner = (x < 2 || x > 28) && (y < 2 || y > 17);
                    notFull += !corner && maskAlpha(full, x, y) < 1 - 2e-3f;
                }
            EXPECT_EQ(nonEmpty, 0) << "blur " << blur;
            EXPECT_EQ(notFull, 0) << "blur " << blur;
        }
    }
}

TEST_F(TransitionGpu, CircleGrowsFromTheCentre) {
    // 0.5 × √2 × 1920 = 1357.6 across with keep aspect (past the frame's height); an ellipse
    // 1357.6 × 763.7 without.
    constexpr int W = 1920, H = 1080;
    for (bool keep : {true, false}) {
        const Pixels m = mask(L"ワイプ(円)", W, H, 0.5f, 0, keep);
        dumpFrame(m, keep ? "wipe circle" : "wipe ellipse");
        // The disc's radius is 0.5 × √2 × 960 ≈ 678.8 either way; without keep aspect the vertical
        // radius follows the height instead.
        const float rx = 0.5f * 1.4142135f * W / 2, ry = keep ? rx : 0.5f * 1.4142135f * H / 2;
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const float dx = (float(x) + 0.5f - W / 2) / rx, dy = (float(y) + 0.5f - H / 2) / ry;
                // The margin is 1.5 pixels measured along y, turned into the normalised distance;
                // pixels within it may be partly covered.
                const float d = std::sqrt(dx * dx + dy * dy), margin = 1.5f / ry;
                if (d < 1 - margin)
                    wrong += maskAlpha(m, x, y) < 1 - 2e-3f;
                else if (d > 1 + margin)
                    wrong += maskAlpha(m, x, y) > 2e-3f;
            }
        EXPECT_EQ(wrong, 0) << (keep ? "disc" : "ellipse");
        // Across the centre row: 1357.6 covered pixels, give or take the edge ones.
        float across = 0;
        for (int x = 0; x < W; ++x)
            across += maskAlpha(m, x, H / 2);
        EXPECT_NEAR(across, 2 * rx, 2.0f) << keep;
    }
    // A blurred edge: the box blur softens the step, the centre and far corners stay.
    const Pixels soft = mask(L"ワイプ(円)", 64, 36, 0.5f, 6, true);
    EXPECT_NEAR(maskAlpha(soft, 32, 18), 1.0f, 2e-3f);
    EXPECT_NEAR(maskAlpha(soft, 0, 0), 0.0f, 2e-3f);
    const float edge = maskAlpha(soft, 32 + 22, 18);
    EXPECT_GT(edge, 0.1f);
    EXPECT_LT(edge, 0.9f);
}

TEST_F(TransitionGpu, ClockAndSideWipesFollowTheCuts) {
    struct Row {
        const wchar_t* name;
        float progress;
        int blur;
        std::function<float(int, int)> alpha;
    } rows[] = {
        {L"ワイプ(横)", 0.3f, 0, [](int x, int y) { return lineAlpha(x, y, 33, 21, -90, 0, (0.3f - 0.5f) * 33, 0, 0); }},
        {L"ワイプ(横)", 0.5f, 4, [](int x, int y) { return lineAlpha(x, y, 33, 21, -90, 0, 0, 0, 4); }},
        {L"ワイプ(縦)", 0.7f, 2, [](int x, int y) { return lineAlpha(x, y, 33, 21, 0, 0, 0, (0.7f - 0.5f) * 21, 2); }},
        {L"ワイプ(時計)", 0.25f, 1,
         [](int x, int y) { return angleAlpha(x, y, 33, 21, 90, -270, 0, 0, 1, false); }},
        {L"ワイプ(時計)", 0.6f, 3,
         [](int x, int y) { return angleAlpha(x, y, 33, 21, 90, (1 - 0.6f) * -360, 0, 0, 3, false); }},
    };
    for (const Row& row : rows) {
        const Pixels m = mask(row.name, 33, 21, row.progress, row.blur, true);
        Pixels expected = blank(33, 21);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 33; ++x)
                expected.at(x, y) = {0, 0, 0, row.alpha(x, y)};
        // Only alpha matters in a mask, so the expected colour is black.
        EXPECT_TRUE(framesNear(m, expected, 2e-3f)) << row.progress;
    }
    // Geometry: the horizontal wipe keeps the left 30 %, the clock at a quarter the upper right.
    EXPECT_EQ(lineAlpha(3, 10, 33, 21, -90, 0, (0.3f - 0.5f) * 33, 0, 0), 1.0f);
    EXPECT_EQ(lineAlpha(20, 10, 33, 21, -90, 0, (0.3f - 0.5f) * 33, 0, 0), 0.0f);
    EXPECT_EQ(angleAlpha(25, 3, 33, 21, 90, -270, 0, 0, 1, false), 1.0f);
    EXPECT_EQ(angleAlpha(25, 17, 33, 21, 90, -270, 0, 0, 1, false), 0.0f);
    EXPECT_EQ(angleAlpha(5, 3, 33, 21, 90, -270, 0, 0, 1, false), 0.0f);
}

TEST_F(TransitionGpu, PictureMaskRevealsDarkPartsFirst) {
    QImage ramp(QString::fromStdString((*folder / "ramp.png").string()));
    ramp = ramp.convertToFormat(QImage::Format_RGBA8888);
    struct Row {
        float progress;
        int blur;
    } rows[] = {{0.3f, 0}, {0.5f, 0}, {0.5f, 368}, {0.8f, 20}};
    for (const Row& row : rows) {
        // Same size, no aspect change: every output pixel samples its own texel.
        const Pixels m = mask(L"ramp", 16, 9, row.progress, row.blur, false);
        // h is the soft half-width, (blur + 16) / 384, from 1/24 at blur 0 up to 1 at blur 368;
        // the threshold l moves from 1 + h at progress 0 down to -h at 1, and is 0.5 at progress
        // 0.5 whatever h is.
        const float h = float(row.blur + 16) / 384, l = 1 - (2 * h + 1) * row.progress + h;
        Pixels expected = blank(16, 9);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb c = ramp.pixel(x, y);
                // v is one minus the picture's luminance, so dark pixels pass the threshold first.
                const float v = 1 - (0.299f * qRed(c) + 0.587f * qGreen(c) + 0.114f * qBlue(c)) / 255;
                const float a = std::clamp((v - (l - h)) / (2 * h), 0.0f, 1.0f);
                expected.at(x, y) = {0, 0, 0, a * a * (3 - 2 * a)};
            }
        EXPECT_TRUE(framesNear(m, expected, 2e-3f)) << row.progress << " blur " << row.blur;
    }
    // Keep aspect on a wider frame crops the picture: the mask still covers the frame.
    const Pixels wide = mask(L"ramp", 40, 9, 1.0f, 0, true);
    EXPECT_NEAR(maskAlpha(wide, 0, 0), 1.0f, 2e-3f);
    EXPECT_NEAR(maskAlpha(wide, 39, 8), 1.0f, 2e-3f);
}

// ---- fade and wipe ----

TEST_F(TransitionGpu, FadeScalesTheAlphaAtBothEnds) {
    // rate / scale is the frame rate, and in and out are seconds: 0.5 s at 30 fps spans 15 frames,
    // so time 7.5 gives 0.5 and time 96 before end 99 gives 3 / 15 = 0.2.
    struct Row {
        const char* name;
        int rate, scale, end;
        double time, in, out;
        float factor;
    } rows[] = {
        {"first frame", 30, 1, 99, 0, 0.5, 0.5, 0},
        {"half way in", 30, 1, 99, 7.5, 0.5, 0.5, 0.5f},
        {"after the fade-in", 30, 1, 99, 15, 0.5, 0.5, 1},
        {"no fades", 30, 1, 99, 0, 0, 0, 1},
        {"fading out", 30, 1, 99, 96, 0.5, 0.5, 0.2f},
        {"short object: the smaller", 30, 1, 20, 12, 1, 1, 8.0f / 30},
        {"NTSC rate: 1 s spans 29.97 frames", 30000, 1001, 200, 14.985, 1, 0, 0.5f},
    };
    for (const Row& row : rows) {
        Edit::Scene scene{0, 0};
        scene.rate = row.rate;
        scene.scale = row.scale;
        auto object = std::make_shared<Edit::Object>(nullptr, 0, 0, row.end);
        Render::RenderingObject context;
        context.scene = &scene;
        context.setObject(object);
        context.time = row.time;
        context.frame = int32_t(row.time);
        context.alpha() = 0.8f;
        Effect::FadeFilter fade;
        fade.in.setValue(row.in, 0);
        fade.out.setValue(row.out, 0);
        const auto image = makeImage(pattern(3, 3));
        // The picture passes through untouched; only the context's alpha of 0.8 is scaled.
        EXPECT_EQ(fade.filterVideo(context, image), image);
        EXPECT_NEAR(context.alpha(), 0.8f * row.factor, 1e-5f) << row.name;
    }
}

TEST_F(TransitionGpu, WipeMasksTheObjectWhileItFades) {
    const Pixels source = pattern(33, 21);
    struct Row {
        const char* name;
        double time;
        bool invertIn, invertOut;
        // The rows follow 15-frame fades on a 0 to 99 object: time 6 gives 6 / 15 = 0.4 in and
        // time 96 gives 3 / 15 = 0.2 out; an inverted row uses 1 minus that progress and flips the
        // mask.
        float progress; // -1: unchanged
        bool inverted;
    } rows[] = {
        {"fade-in at 0.4", 6, false, false, 0.4f, false},
        {"fade-in inverted", 6, true, false, 0.6f, true},
        {"fade-out inverted", 96, false, true, 0.8f, true},
        {"fade-out plain", 96, true, false, 0.2f, false},
        {"middle: unchanged", 50, false, false, -1, false},
    };
    Edit::Scene scene{0, 0};
    auto object = std::make_shared<Edit::Object>(nullptr, 0, 0, 99);
    for (const Row& row : rows) {
        Render::RenderingObject context;
        context.scene = &scene;
        context.setObject(object);
        context.time = row.time;
        context.frame = int32_t(row.time);
        Effect::WipeFilter wipe;
        wipe.setTransitionList(list.get());
        wipe.kind.selected = 3; // "ワイプ(横)"
        wipe.blur.setValue(2, 0);
        wipe.invertIn.value = row.invertIn;
        wipe.invertOut.value = row.invertOut;
        const auto image = makeImage(source);
        auto out = wipe.filterVideo(context, image);
        // Outside both fades the filter returns its input image.
        if (row.progress < 0) {
            EXPECT_EQ(out, image) << row.name;
            continue;
        }
        expectImage(out, scaled(source, [&](int x, int y) {
                        const float a = lineAlpha(x, y, 33, 21, -90, 0, (row.progress - 0.5f) * 33, 0, 2);
                        return row.inverted ? 1 - a : a;
                    }),
                    std::string("wipe ") + row.name, 2e-3f);
        EXPECT_TRUE(framesNear(readImage(*image), source)); // the input is untouched
    }
    // An unknown kind, or no list, leaves the picture as it is.
    Render::RenderingObject context;
    context.scene = &scene;
    context.setObject(object);
    Effect::WipeFilter wipe;
    const auto image = makeImage(source);
    EXPECT_EQ(wipe.filterVideo(context, image), image);
    wipe.setTransitionList(list.get());
    wipe.kind.selected = 42;
    EXPECT_EQ(wipe.filterVideo(context, image), image);
}

} // namespace
