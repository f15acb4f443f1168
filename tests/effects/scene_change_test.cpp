// "シーンチェンジ": every built-in kind and a wipe at several progress values, against processor
// references of the mixes, slides and blurs, with the picture before handed in as a rendered frame.

#include "effects/filter/scene_change.h"
#include "media/direct2d_service.h"
#include "media/transition_list.h"
#include "render/render_video_worker.h"
#include "tests/effects/filter_reference.h"

#include <cmath>

namespace {

using namespace EffectsTest;

constexpr int W = 20, H = 12;

Pixels opaquePattern(uint32_t w, uint32_t h, float shift) {
    Pixels p = blank(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            p.at(int(x), int(y)) = {std::fmod(0.1f + shift + 0.043f * float(x), 1.0f), 0.5f + 0.04f * float(y),
                                    std::fmod(shift + 0.07f * float(x + y), 1.0f), 1};
    return p;
}

class SceneChangeGpu : public FilterGpu {
protected:
    void SetUp() override {
        before = opaquePattern(W, H, 0.0f);
        after = opaquePattern(W, H, 0.5f);
    }
    // Runs the kind at time t of an object spanning frames 0 .. last.
    Pixels run(Effect::SceneChange& change, double t, int last = 10) {
        Edit::Scene scene{0, 0};
        auto object = std::make_shared<Edit::Object>(nullptr, 2, 0, last);
        auto frame = makeFrame(W, H, {});
        const auto afterImage = makeImage(after);
        Resource::ShaderLists::current().shaders.pixelShaders[2].draw(*frame, *afterImage);
        auto ahead = std::make_shared<Render::RenderVideoWorker::RenderingBuffer>(
            Media::Direct3DService::Get().pixelFormat, 1, 0);
        ahead->createTexture2D(W, H);
        const auto beforeImage = makeImage(before);
        Resource::ShaderLists::current().shaders.pixelShaders[2].draw(*ahead, *beforeImage);
        Render::RenderingObject context;
        context.scene = &scene;
        context.setObject(object);
        context.time = t;
        context.frame = int32_t(t);
        context.outputView.target = frame.get();
        context.outputView.targetWidth = W;
        context.outputView.targetHeight = H;
        context.preInputBuffer = ahead;
        change.controlVideo(context);
        return readFrame(*frame);
    }
    Pixels map(const std::function<Rgba(int, int)>& f) {
        Pixels out = blank(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                out.at(x, y) = f(x, y);
        return out;
    }
    Pixels before, after;
};

Rgba mix(Rgba a, Rgba b, float f) { return a * (1 - f) + b * f; }

TEST_F(SceneChangeGpu, FlatKindsFollowTheirFormulas) {
    const Rgba black{0, 0, 0, 1}, white{1, 1, 1, 1};
    // Slice: band k of the rows slides by ±d, columns follow with their own sign.
    auto slice = [&](const Pixels& src, const Pixels& under, int d, int divide, bool vertical) {
        return map([&, d, divide, vertical](int x, int y) {
            const int ox = vertical ? 0 : d, oy = vertical ? d : 0;
            const int k = y * divide / H;
            const int sx = x + (k % 2 ? 1 : -1) * ox;
            const int kk = sx * divide / W;
            const int sy = y + (kk % 2 ? 1 : -1) * oy;
            return sx < 0 || sy < 0 || sx >= W || sy >= H ? under.at(x, y) : src.at(sx, sy);
        });
    };
    auto shifted = [&](const Pixels& src, const Pixels& under, int dx, int dy) {
        return map([&, dx, dy](int x, int y) {
            const int sx = x + dx, sy = y + dy;
            return sx < 0 || sy < 0 || sx >= W || sy >= H ? under.at(x, y) : src.at(sx, sy);
        });
    };
    const Pixels none = blank(W, H);
    struct Row {
        const char* name;
        int kind;
        double t;
        int angle = 0, divisions = 5;
        bool vertical = false, invert = false;
        std::function<Pixels()> expected;
    } rows[] = {
        {"cross-fade 0", 0, 0, 0, 5, false, false, [&] { return before; }},
        {"cross-fade 0.3", 0, 3, 0, 5, false, false, [&] { return map([&](int x, int y) { return mix(before.at(x, y), after.at(x, y), 0.3f); }); }},
        {"cross-fade 1", 0, 10, 0, 5, false, false, [&] { return after; }},
        {"black 0.2", 1, 2, 0, 5, false, false, [&] { return map([&](int x, int y) { return mix(before.at(x, y), black, 0.4f); }); }},
        {"black 0.5", 1, 5, 0, 5, false, false, [&] { return map([&](int, int) { return black; }); }},
        {"white 0.8", 2, 8, 0, 5, false, false, [&] { return map([&](int x, int y) { return mix(white, after.at(x, y), 0.6f); }); }},
        {"slice 0.3", 3, 3, 0, 5, false, false, [&] { return slice(before, after, 6, 5, false); }},
        {"slice 0.3 inverted", 3, 3, 0, 3, false, true, [&] { return slice(after, before, 14, 3, false); }},
        {"slice vertical", 3, 2, 0, 4, true, false, [&] { return slice(before, after, 4, 4, true); }},
        {"slice: 1000 divisions on 12 rows give 6", 3, 3, 0, 1000, false, false, [&] { return slice(before, after, 6, 6, false); }},
        {"slide 0 deg", 5, 3, 0, 5, false, false, [&] { return shifted(before, after, 6, 0); }},
        {"slide 90 deg", 5, 5, 90, 5, false, false, [&] { return shifted(before, after, 0, 6); }},
        {"slide inverted", 5, 4, 0, 5, false, true, [&] { return shifted(after, before, 12, 0); }},
        {"push", 6, 3, 0, 5, false, false, [&] { return shifted(after, shifted(before, none, 6, 0), -14, 0); }},
        {"push vertical inverted", 6, 5, 0, 5, true, true, [&] { return shifted(after, shifted(before, none, 0, 6), 0, -6); }},
        {"radial blur at 0.25", 11, 2.5, 0, 5, false, false,
         [&] { return radialReference(before, 40, 0, 0, true).picture; }},
        {"blur at 0.75", 12, 7.5, 0, 5, false, false, [&] { return boxBlur(after, 200, 0, 2); }},
        {"shrink and turn at 0", 8, 0, 0, 5, false, false, [&] { return before; }},
        {"turn at 1", 9, 10, 0, 5, false, false, [&] { return after; }},
        {"turn at 0", 9, 0, 0, 5, true, false, [&] { return before; }},
        {"swap at 0: the picture after lies behind", 7, 0, 0, 5, false, false, [&] { return before; }},
        {"swap at 1: the picture before lies behind", 7, 10, 0, 5, true, false, [&] { return after; }},
        {"cube turn at 0", 10, 0, 0, 5, false, false, [&] { return before; }},
        {"cube turn at 1, vertical", 10, 10, 0, 5, true, true, [&] { return after; }},
    };
    for (const Row& row : rows) {
        Effect::SceneChange change;
        change.kind.selected = row.kind;
        change.angle.setValue(row.angle, 0);
        change.divisions.setValue(row.divisions, 0);
        change.vertical.value = row.vertical;
        change.invert.value = row.invert;
        const Pixels actual = run(change, row.t);
        dumpFrame(actual, std::string("scene change ") + row.name);
        EXPECT_TRUE(framesNear(actual, row.expected(), 2e-3f)) << row.name;
    }
}

// "スワップ" half way: both pictures 512 behind the frame, so 2/3 of their size (focal length 1024,
// the perspective centred on each object's own X/Y), 0.33 of the width out from the centre, before
// on the left (right when inverted), after drawn over it from 0.5 on; the frame is cleared around
// them. Pixels within two pixels of a quad's edge are left to coverage and edge reads.
TEST_F(SceneChangeGpu, SwapHalfWayShowsBothPicturesSideBySide) {
    // Smooth ramps: a shrunken draw may read averaged (mipmapped) texels, which keep a linear ramp.
    before = map([](int x, int y) { return Rgba{0.1f + 0.03f * float(x), 0.2f + 0.04f * float(y), 0.5f, 1}; });
    after = map([](int x, int y) { return Rgba{0.8f - 0.03f * float(x), 0.3f, 0.2f + 0.05f * float(y), 1}; });
    for (bool invert : {false, true}) {
        Effect::SceneChange change;
        change.kind.selected = 7;
        change.invert.value = invert;
        const Pixels actual = run(change, 5);
        const float k = 2.0f / 3, shift = (invert ? 1.0f : -1.0f) * W * 0.33f;
        Pixels expected = blank(W, H);
        std::vector<bool> compare(size_t(W) * H, true);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const float px = float(x) + 0.5f - W / 2.0f, py = float(y) + 0.5f - H / 2.0f;
                for (const auto& [picture, centre] : {std::pair{&before, shift}, std::pair{&after, -shift}}) {
                    const float u = (px - centre) / k + W / 2.0f, v = py / k + H / 2.0f;
                    const float inside = std::min({u, float(W) - u, v, float(H) - v}) * k;
                    if (std::fabs(inside) < 2)
                        compare[size_t(y) * W + x] = false;
                    if (inside > 0)
                        expected.at(x, y) = bilinear(*picture, u / W, v / H);
                }
            }
        dumpFrame(actual, invert ? "scene swap half inverted" : "scene swap half");
        EXPECT_TRUE(framesNear(actual, expected, 4e-3f, [&](int x, int y) { return bool(compare[size_t(y) * W + x]); }))
            << invert;
        int compared = 0;
        for (bool c : compare)
            compared += c;
        EXPECT_GT(compared, W * H / 5);
    }
}

TEST_F(SceneChangeGpu, RandomLinesSwitchWholeBands) {
    for (double t : {0.0, 4.0, 10.0}) {
        Effect::SceneChange change;
        change.kind.selected = 4;
        change.divisions.setValue(4, 0);
        const Pixels actual = run(change, t);
        int switched = 0;
        for (int band = 0; band < 4; ++band) {
            int afterRows = 0;
            for (int y = band * 3; y < band * 3 + 3; ++y)
                for (int x = 0; x < W; ++x) {
                    const bool isAfter = GpuTest::nearHalf(after.at(x, y), actual.at(x, y));
                    EXPECT_TRUE(isAfter || GpuTest::nearHalf(before.at(x, y), actual.at(x, y)));
                    afterRows += isAfter;
                }
            EXPECT_TRUE(afterRows == 0 || afterRows == 3 * W) << "band " << band << " at " << t;
            switched += afterRows == 3 * W;
        }
        if (t == 0) {
            EXPECT_EQ(switched, 0);
        }
        if (t == 10) {
            EXPECT_EQ(switched, 4);
        }
    }
}

TEST_F(SceneChangeGpu, WipeDrawsBeforeOutsideTheMask) {
    auto direct2D = std::make_unique<Media::Direct2DService>();
    auto paths = Resource::createBuiltinPaths();
    Resource::TransitionList list;
    list.load(paths, L"/nonexistent-folder");
    const int builtins = int(Effect::sceneChangeList().size());
    for (bool invert : {false, true}) {
        Effect::SceneChange change;
        change.setTransitionList(&list);
        change.kind.selected = builtins + 3; // "ワイプ(横)"
        change.blur.setValue(2, 0);
        change.invert.value = invert;
        const Pixels actual = run(change, 3);
        const float x = invert ? 0.7f : 0.3f;
        const Pixels expected = map([&](int px, int py) {
            const float d = x * W - (float(px) + 0.5f), length = 3;
            float t = std::clamp((d + length / 2) / length, 0.0f, 1.0f);
            const float m = t * t * (3 - 2 * t);
            return invert ? before.at(px, py) * m + after.at(px, py) * (1 - m)
                          : before.at(px, py) * (1 - m) + after.at(px, py) * m;
        });
        dumpFrame(actual, invert ? "scene wipe inverted" : "scene wipe");
        EXPECT_TRUE(framesNear(actual, expected, 2e-3f)) << invert;
    }
    // No mask (no list, or past it): the frame keeps the picture after.
    Effect::SceneChange change;
    change.kind.selected = builtins + 40;
    EXPECT_TRUE(framesNear(run(change, 3), after));
    // Without the picture before nothing changes either.
    Effect::SceneChange alone;
    Edit::Scene scene{0, 0};
    auto frame = makeFrame(W, H, {0.25f, 0.5f, 0.75f, 1});
    Render::RenderingObject context;
    context.scene = &scene;
    context.outputView.target = frame.get();
    alone.controlVideo(context);
    EXPECT_TRUE(framesNear(readFrame(*frame), map([](int, int) { return Rgba{0.25f, 0.5f, 0.75f, 1}; })));
}

TEST_F(SceneChangeGpu, ItemsFollowTheKindsFlags) {
    Effect::SceneChange change;
    ASSERT_GE(change.kind.list->size(), 20u);
    EXPECT_EQ(std::wstring(change.kind.list->entries.at(13)), L"ワイプ(円)");
    struct Row {
        int kind;
        bool invert, angle, divisions, blur, keep, vertical;
    } rows[] = {{0, 0, 0, 0, 0, 0, 0}, {3, 1, 0, 1, 0, 0, 1}, {4, 0, 0, 1, 0, 0, 1},
                {5, 1, 1, 0, 0, 0, 0}, {8, 1, 0, 0, 0, 0, 0}, {15, 1, 0, 0, 0, 1, 0}};
    for (const Row& row : rows) {
        change.kind.selected = row.kind;
        change.updateItemState();
        EXPECT_EQ(change.invert.showControl != 0, row.invert) << row.kind;
        EXPECT_EQ(change.angle.editable != 0, row.angle) << row.kind;
        EXPECT_EQ(change.divisions.editable != 0, row.divisions) << row.kind;
        EXPECT_EQ(change.blur.editable != 0, row.blur) << row.kind;
        EXPECT_EQ(change.keepAspect.showControl != 0, row.keep) << row.kind;
        EXPECT_EQ(change.vertical.showControl != 0, row.vertical) << row.kind;
    }
}

} // namespace
