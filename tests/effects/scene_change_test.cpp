// "シーンチェンジ": every built-in kind and a wipe at several progress values, against processor
// references of the mixes, slides, blurs and projected 3-D draws: first with the picture before
// handed in as a rendered frame, then as whole frames of a scene rendered by the video worker, which
// renders the picture before itself.

#include "effect/effect_service.h"
#include "effects/filter/scene_change.h"
#include "media/direct2d_service.h"
#include "media/noise_texture.h"
#include "media/transition_list.h"
#include "render/render_video_worker.h"
#include "tests/effects/filter_reference.h"
#include "tests/support/frame_render_fixture.h"
#include "tests/support/gpu_fixture.h"

#include <cmath>

namespace {

using namespace EffectsTest;

constexpr int W = 20, H = 12;

Pixels opaquePattern(uint32_t w, uint32_t h, float shift) {
    Pixels p = blank(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            p.at(int(x), int(y)) = {std::fmod(0.1f + shift + 0.043f * float(x), 1.0f),
                                    0.5f + 0.04f * float(y), std::fmod(shift + 0.07f * float(x + y), 1.0f),
                                    1};
    return p;
}

Pixels mapPixels(uint32_t w, uint32_t h, const std::function<Rgba(int, int)>& f) {
    Pixels out = blank(w, h);
    for (int y = 0; y < int(h); ++y)
        for (int x = 0; x < int(w); ++x)
            out.at(x, y) = f(x, y);
    return out;
}

// Slice: band k of the rows slides by ±d, columns follow with their own sign; under shows where
// the source lies outside.
Pixels sliced(const Pixels& src, const Pixels& under, int d, int divide, bool vertical) {
    const int w = int(src.width), h = int(src.height);
    return mapPixels(src.width, src.height, [&](int x, int y) {
        const int ox = vertical ? 0 : d, oy = vertical ? d : 0;
        const int k = y * divide / h;
        const int sx = x + (k % 2 ? 1 : -1) * ox;
        const int kk = sx * divide / w;
        const int sy = y + (kk % 2 ? 1 : -1) * oy;
        return sx < 0 || sy < 0 || sx >= w || sy >= h ? under.at(x, y) : src.at(sx, sy);
    });
}

// Pixel (x, y) takes the source at (x + dx, y + dy); under shows where that lies outside.
Pixels shifted(const Pixels& src, const Pixels& under, int dx, int dy) {
    return mapPixels(src.width, src.height, [&](int x, int y) {
        const int sx = x + dx, sy = y + dy;
        return sx < 0 || sy < 0 || sx >= int(src.width) || sy >= int(src.height) ? under.at(x, y)
                                                                                 : src.at(sx, sy);
    });
}

// "スライド"'s offset at progress f: the shorter travel along the angle's direction that carries a
// W x H picture off the frame, min(W / |cos|, H / |sin|), times f, in whole pixels.
std::pair<int, int> slideOffset(double degrees, double f) {
    const double a = degrees * 0.017453292, c = std::cos(a), s = std::sin(a);
    const double travel = std::min(std::fabs(c) > 0 ? W / std::fabs(c) : INFINITY,
                                   std::fabs(s) > 0 ? H / std::fabs(s) : INFINITY);
    return {int(std::lround(travel * c * f)), int(std::lround(travel * s * f))};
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
    Pixels map(const std::function<Rgba(int, int)>& f) { return mapPixels(W, H, f); }
    Pixels before, after;
};

Rgba mix(Rgba a, Rgba b, float f) {
    return a * (1 - f) + b * f;
}

TEST_F(SceneChangeGpu, FlatKindsFollowTheirFormulas) {
    const Rgba black{0, 0, 0, 1}, white{1, 1, 1, 1};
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
        {"cross-fade 0.3", 0, 3, 0, 5, false, false,
         [&] { return map([&](int x, int y) { return mix(before.at(x, y), after.at(x, y), 0.3f); }); }},
        {"cross-fade 1", 0, 10, 0, 5, false, false, [&] { return after; }},
        {"black 0.2", 1, 2, 0, 5, false, false,
         [&] { return map([&](int x, int y) { return mix(before.at(x, y), black, 0.4f); }); }},
        {"black 0.5", 1, 5, 0, 5, false, false, [&] { return map([&](int, int) { return black; }); }},
        {"white 0.8", 2, 8, 0, 5, false, false,
         [&] { return map([&](int x, int y) { return mix(white, after.at(x, y), 0.6f); }); }},
        {"slice 0.3", 3, 3, 0, 5, false, false, [&] { return sliced(before, after, 6, 5, false); }},
        {"slice 0.3 inverted", 3, 3, 0, 3, false, true, [&] { return sliced(after, before, 14, 3, false); }},
        {"slice vertical", 3, 2, 0, 4, true, false, [&] { return sliced(before, after, 4, 4, true); }},
        {"slice: 1000 divisions on 12 rows give 6", 3, 3, 0, 1000, false, false,
         [&] { return sliced(before, after, 6, 6, false); }},
        {"slide 0 deg", 5, 3, 0, 5, false, false, [&] { return shifted(before, after, 6, 0); }},
        {"slide 90 deg", 5, 5, 90, 5, false, false, [&] { return shifted(before, after, 0, 6); }},
        {"slide inverted", 5, 4, 0, 5, false, true, [&] { return shifted(after, before, 12, 0); }},
        // Off the axes: steep angles leave by the top or bottom edge, shallow ones by a side.
        {"slide 70 deg", 5, 3, 70, 5, false, false,
         [&] {
             const auto [dx, dy] = slideOffset(70, 0.3);
             return shifted(before, after, dx, dy);
         }},
        {"slide 250 deg", 5, 5, 250, 5, false, false,
         [&] {
             const auto [dx, dy] = slideOffset(250, 0.5);
             return shifted(before, after, dx, dy);
         }},
        {"slide 200 deg", 5, 5, 200, 5, false, false,
         [&] {
             const auto [dx, dy] = slideOffset(200, 0.5);
             return shifted(before, after, dx, dy);
         }},
        // Between the diagonals of the frame's two sides: the side reached first is not the one the
        // wider component points to.
        {"slide 40 deg", 5, 5, 40, 5, false, false,
         [&] {
             const auto [dx, dy] = slideOffset(40, 0.5);
             return shifted(before, after, dx, dy);
         }},
        {"slide 320 deg", 5, 3, 320, 5, false, false,
         [&] {
             const auto [dx, dy] = slideOffset(320, 0.3);
             return shifted(before, after, dx, dy);
         }},
        {"slide 110 deg inverted", 5, 4, 110, 5, false, true,
         [&] {
             const auto [dx, dy] = slideOffset(110, 0.6);
             return shifted(after, before, dx, dy);
         }},
        {"push", 6, 3, 0, 5, false, false,
         [&] { return shifted(after, shifted(before, none, 6, 0), -14, 0); }},
        {"push vertical inverted", 6, 5, 0, 5, true, true,
         [&] { return shifted(after, shifted(before, none, 0, 6), 0, -6); }},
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
    before = map([](int x, int y) {
        return Rgba{0.1f + 0.03f * float(x), 0.2f + 0.04f * float(y), 0.5f, 1};
    });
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
        EXPECT_TRUE(framesNear(actual, expected, 4e-3f, [&](int x, int y) {
            return bool(compare[size_t(y) * W + x]);
        })) << invert;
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
    // Without the picture before nothing changes either; a request that cannot run (no worker)
    // drops the pre-input an earlier object left in the context rather than blending that.
    Effect::SceneChange alone;
    Edit::Scene scene{0, 0};
    auto frame = makeFrame(W, H, {0.25f, 0.5f, 0.75f, 1});
    Render::RenderingObject context;
    context.scene = &scene;
    context.setObject(std::make_shared<Edit::Object>(nullptr, 1, 0, 10));
    context.outputView.target = frame.get();
    auto stale = std::make_shared<Render::RenderVideoWorker::RenderingBuffer>(
        Media::Direct3DService::Get().pixelFormat, 1, 0);
    stale->createTexture2D(W, H);
    context.preInputBuffer = stale;
    alone.preInputVideo(context);
    EXPECT_FALSE(context.preInputBuffer);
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

// ---- whole frames through the render engine ----

// A row-vector 4 × 4 matrix (a point p becomes p × M).
struct Matrix4 {
    double m[4][4]{};
    static Matrix4 identity() {
        Matrix4 r;
        for (int i = 0; i < 4; ++i)
            r.m[i][i] = 1;
        return r;
    }
    Matrix4 operator*(const Matrix4& o) const {
        Matrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k)
                    r.m[i][j] += m[i][k] * o.m[k][j];
        return r;
    }
};

Matrix4 translation(double x, double y, double z) {
    Matrix4 r = Matrix4::identity();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

// Left-handed rotation about axis 0 (x), 1 (y) or 2 (z), in degrees.
Matrix4 rotation(int axis, double degrees) {
    const double a = degrees * 0.017453292, c = std::cos(a), s = std::sin(a);
    Matrix4 r = Matrix4::identity();
    const int i = axis == 0 ? 1 : 0, j = axis == 2 ? 1 : 2;
    r.m[i][i] = c;
    r.m[j][j] = c;
    // Rx: (0, c, s), (0, −s, c); Ry: (c, 0, −s), (s, 0, c); Rz: (c, s, 0), (−s, c, 0).
    const double sign = axis == 1 ? -1 : 1;
    r.m[i][j] = sign * s;
    r.m[j][i] = -sign * s;
    return r;
}

// The placement of a 3-D draw of the transitions (no scale, centre only in depth).
struct Placement {
    double x = 0, y = 0, z = 0;
    double rx = 0, ry = 0, rz = 0;
    double centreZ = 0;
    float alpha = 1;
};

// Draws a w × h picture centred on the origin with the placement and the plain projection (eye 1024
// in front, perspective centred on the placement's x, y) into frame, sampling linearly. Replacing
// or over (premultiplied, times alpha). Pixels within two pixels of the projected quad's edge are
// marked in skip: coverage and edge reads decide them.
void drawPlaced(Pixels& frame, std::vector<bool>& skip, const Pixels& picture, const Placement& s,
                bool replace) {
    const double W = frame.width, H = frame.height, w = picture.width, h = picture.height;
    Matrix4 projection;
    projection.m[0][0] = 2048 / W;
    projection.m[1][1] = -2048 / H;
    projection.m[2][3] = 1;
    projection.m[3][2] = 51.2;
    const Matrix4 m = translation(0, 0, -s.centreZ) * rotation(2, s.rz) * rotation(1, s.ry) *
                      rotation(0, s.rx) * translation(s.x, s.y, s.z) * translation(-s.x, -s.y, 1024) *
                      projection * translation(2 * s.x / W, -2 * s.y / H, 0);
    // Local (X, Y, 1) on the picture plane to homogeneous frame pixels (sx·cw, sy·cw, cw).
    double hm[3][3];
    const int rows[3] = {0, 1, 3};
    for (int r = 0; r < 3; ++r) {
        const double cx = m.m[rows[r]][0], cy = m.m[rows[r]][1], cw = m.m[rows[r]][3];
        hm[0][r] = (cx + cw) * W / 2;
        hm[1][r] = (cw - cy) * H / 2;
        hm[2][r] = cw;
    }
    const double det = hm[0][0] * (hm[1][1] * hm[2][2] - hm[1][2] * hm[2][1]) -
                       hm[0][1] * (hm[1][0] * hm[2][2] - hm[1][2] * hm[2][0]) +
                       hm[0][2] * (hm[1][0] * hm[2][1] - hm[1][1] * hm[2][0]);
    // Edge-on: the quad has no area on the frame (within a pixel-wide line).
    if (std::fabs(det) < 1e-9 * std::fabs(hm[2][2] * hm[0][0] * hm[1][1]) + 1e-12) {
        for (uint32_t y = 0; y < frame.height; ++y)
            for (uint32_t x = 0; x < frame.width; ++x)
                if (std::fabs(double(x) + 0.5 - W / 2) < 2)
                    skip[y * frame.width + x] = true;
        return;
    }
    double inv[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            inv[i][j] = (hm[a][c] * hm[b][d] - hm[a][d] * hm[b][c]) / det;
        }
    auto local = [&](double px, double py, double& X, double& Y) {
        const double q = inv[2][0] * px + inv[2][1] * py + inv[2][2];
        X = (inv[0][0] * px + inv[0][1] * py + inv[0][2]) / q;
        Y = (inv[1][0] * px + inv[1][1] * py + inv[1][2]) / q;
        return q > 0;
    };
    auto inside = [&](double px, double py) {
        double X, Y;
        return local(px, py, X, Y) && std::fabs(X) < w / 2 && std::fabs(Y) < h / 2;
    };
    for (uint32_t y = 0; y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x) {
            const double px = double(x) + 0.5, py = double(y) + 0.5;
            const bool in = inside(px, py);
            for (const auto& [ox, oy] : {std::pair{2.0, 0.0},
                                         {-2.0, 0.0},
                                         {0.0, 2.0},
                                         {0.0, -2.0},
                                         {1.5, 1.5},
                                         {1.5, -1.5},
                                         {-1.5, 1.5},
                                         {-1.5, -1.5}})
                if (inside(px + ox, py + oy) != in)
                    skip[y * frame.width + x] = true;
            if (!in)
                continue;
            double X, Y;
            local(px, py, X, Y);
            const Rgba S = bilinear(picture, float((X + w / 2) / w), float((Y + h / 2) / h)) * s.alpha;
            Rgba& D = frame.at(int(x), int(y));
            D = replace ? S : S + D * (1 - S.a);
        }
}

constexpr int RW = 40, RH = 100;

// Opaque sine waves of a few texels' period, so a placement off by a fraction of a pixel shows (smooth:
// the driver's filtering of a shrunken draw keeps them); before and after differ at every pixel (blue).
float wave(float t) {
    return 0.5f + 0.5f * std::sin(6.2831853f * t);
}
Pixels waveBefore() {
    return mapPixels(RW, RH, [](int x, int y) {
        return Rgba{0.1f + 0.8f * wave(float(x) / 32), 0.2f + 0.6f * wave(float(y) / 30),
                    0.6f - 0.3f * wave(float(x + y) / 36), 1};
    });
}
Pixels waveAfter() {
    return mapPixels(RW, RH, [](int x, int y) {
        return Rgba{0.9f - 0.8f * wave(float(x) / 28), 0.3f + 0.5f * wave(float(y) / 34),
                    0.65f + 0.3f * wave(float(y) / 40), 1};
    });
}

// Layer 0: the picture before (frames 0 .. 9); layer 1: the picture after (10 .. 20); layer 2: the
// scene change (10 .. 20), so frame 10 + 10p renders progress p.
class SceneChangeRender : public ::Test::FrameRenderFixture {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        if (!Media::Direct2DService::exists())
            direct2D = std::make_unique<Media::Direct2DService>();
        transitions.load(paths, L"/nonexistent-folder");
        registry = std::make_unique<Effect::EffectService>();
        startWorker(RW, RH, {0.1f, 0.15f, 0.3f, 1}, 1 << 22);
        before = waveBefore();
        after = waveAfter();
        place(0, 0, 9, {std::make_shared<MadePicture>(before), registry->createEffect(L"標準描画")});
        place(1, 10, 20, {std::make_shared<MadePicture>(after), registry->createEffect(L"標準描画")});
        change = std::dynamic_pointer_cast<Effect::SceneChange>(registry->createEffect(L"シーンチェンジ"));
        ASSERT_TRUE(change);
        change->setTransitionList(&transitions);
        place(2, 10, 20, {change});
    }
    void TearDown() override {
        stopWorker();
        change.reset();
        direct2D.reset();
        GpuFixture::TearDown();
    }
    Pixels render(int frame) {
        auto result = std::make_shared<Pixels>();
        renderFrame(Render::RenderTaskType::FileOutput, frame,
                    [result](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) { *result = readFrame(buffer); });
        return *result;
    }
    // Sets the kind and its items (between renders: the workers are idle then).
    void choose(int kind, int divisions = 5, bool vertical = false, bool invert = false) {
        change->kind.selected = kind;
        change->divisions.setValue(divisions, 0);
        change->vertical.value = vertical;
        change->invert.value = invert;
    }

    // The frame the 3-D draws make over under, in order.
    static Pixels placed(const std::vector<std::pair<const Pixels*, Placement>>& draws, bool replace,
                         const Pixels& under, std::vector<bool>& skip) {
        Pixels frame = under;
        for (const auto& [picture, placement] : draws)
            drawPlaced(frame, skip, *picture, placement, replace);
        return frame;
    }

    std::unique_ptr<Media::Direct2DService> direct2D;
    // The list's built-in entries point into paths, so it is declared first and goes last.
    const std::vector<Resource::PathData> paths = Resource::createBuiltinPaths();
    Resource::TransitionList transitions;
    std::shared_ptr<Effect::SceneChange> change;
    Pixels before, after;
};

TEST_F(SceneChangeRender, EveryKindAndAWipeAtTheStartHalfWayAndEnd) {
    const Rgba black{0, 0, 0, 1}, white{1, 1, 1, 1};
    const Pixels none = blank(RW, RH);
    const std::vector<float> random = Media::Noise::randomTable();
    const int wipe = int(Effect::sceneChangeList().size()) + 3; // "ワイプ(横)"
    // "ワイプ(横)" with "ぼかし" 2: the mask's soft edge is three pixels wide, centred on x = W·p (so
    // at 0 and 1 the outer column still takes a quarter of the other picture).
    auto wiped = [&](float p) {
        return mapPixels(RW, RH, [&, p](int x, int y) {
            const float d = p * RW - (float(x) + 0.5f), length = 3;
            const float t = std::clamp((d + length / 2) / length, 0.0f, 1.0f), m = t * t * (3 - 2 * t);
            return before.at(x, y) * (1 - m) + after.at(x, y) * m;
        });
    };
    struct Row {
        const char* name;
        int kind;
        int divisions = 5;
        std::function<Pixels(std::vector<bool>&)> half;
        // The frame at progress 0 and 1 when it is not the picture before or after exactly.
        std::function<Pixels(float)> ends = nullptr;
    } rows[] = {
        {"クロスフェード", 0, 5,
         [&](auto&) {
             return mapPixels(RW, RH,
                              [&](int x, int y) { return mix(before.at(x, y), after.at(x, y), 0.5f); });
         }},
        {"暗転", 1, 5, [&](auto&) { return mapPixels(RW, RH, [&](int, int) { return black; }); }},
        {"ホワイトアウト", 2, 5, [&](auto&) { return mapPixels(RW, RH, [&](int, int) { return white; }); }},
        {"スライス", 3, 1000, [&](auto&) { return sliced(before, after, RW / 2, RH / 2, false); }},
        {"ランダムライン", 4, 5,
         [&](auto&) {
             return mapPixels(RW, RH, [&](int x, int y) {
                 return random[size_t(y * 5 / RH)] < 0.5f ? after.at(x, y) : before.at(x, y);
             });
         }},
        {"スライド", 5, 5, [&](auto&) { return shifted(before, after, RW / 2, 0); }},
        {"押し出し", 6, 5,
         [&](auto&) { return shifted(after, shifted(before, none, RW / 2, 0), -RW / 2, 0); }},
        {"スワップ", 7, 5,
         [&](auto& skip) {
             Placement left, right;
             left.x = -RW * 0.33;
             right.x = RW * 0.33;
             left.z = right.z = 512;
             return placed({{&before, left}, {&after, right}}, true, none, skip);
         }},
        {"縮小回転", 8, 5,
         [&](auto& skip) {
             Placement s;
             s.z = 2048;
             s.rz = 180;
             s.alpha = 0.75f;
             return placed({{&before, s}}, false, after, skip);
         }},
        {"回転: edge-on half way", 9, 5,
         [&](auto& skip) {
             Placement s;
             s.ry = 270;
             return placed({{&after, s}}, false, none, skip);
         }},
        {"キューブ回転", 10, 5,
         [&](auto& skip) {
             Placement first, second;
             first.z = first.centreZ = second.z = second.centreZ = RW / 2.0;
             first.ry = 45;
             second.ry = -45;
             return placed({{&before, first}, {&after, second}}, false, none, skip);
         }},
        {"放射ブラー", 11, 5, [&](auto&) { return radialReference(after, 80, 0, 0, true).picture; }},
        {"ぼかし", 12, 5, [&](auto&) { return boxBlur(after, 400, 0, 2); }},
        {"ワイプ(横)", wipe, 5, [&](auto&) { return wiped(0.5f); }, wiped},
    };
    for (const Row& row : rows) {
        choose(row.kind, row.divisions);
        EXPECT_TRUE(framesNear(render(10), row.ends ? row.ends(0) : before, 2e-3f)) << row.name << " at 0";
        EXPECT_TRUE(framesNear(render(20), row.ends ? row.ends(1) : after, 2e-3f)) << row.name << " at 1";
        const Pixels actual = render(15);
        std::vector<bool> skip(size_t(RW) * RH, false);
        const Pixels expected = row.half(skip);
        dumpFrame(actual, std::string("scene change engine ") + row.name);
        int compared = 0;
        for (bool s : skip)
            compared += !s;
        EXPECT_GT(compared, RW * RH / 2) << row.name;
        EXPECT_TRUE(
            framesNear(actual, expected, 4e-3f, [&](int x, int y) { return !skip[size_t(y) * RW + x]; }))
            << row.name << " at 0.5";
        if (row.kind == 3) {
            // 1000 divisions on 100 rows: 50 bands of two rows, sliding left and right by turns.
            int bands = 0;
            for (int y = 0; y < RH; ++y) {
                const bool left = GpuTest::nearHalf(before.at(RW / 2, y), actual.at(0, y));
                if (y == 0 || left != GpuTest::nearHalf(before.at(RW / 2, y - 1), actual.at(0, y - 1)))
                    ++bands;
            }
            EXPECT_EQ(bands, 50);
        }
    }
}

// The turning kinds away from half way, both directions and axes, against the projected pictures.
// No row shrinks a picture more than about 2.5 times along an axis: beyond that the software driver
// filters over the pixel's footprint, which a single linear sample does not describe.
TEST_F(SceneChangeRender, TurningKindsFollowTheProjection) {
    const Pixels none = blank(RW, RH);
    auto turned = [](double rx, double ry, double rz, double z = 0, double centreZ = 0, float alpha = 1) {
        Placement s;
        s.rx = rx;
        s.ry = ry;
        s.rz = rz;
        s.z = z;
        s.centreZ = centreZ;
        s.alpha = alpha;
        return s;
    };
    struct Row {
        const char* name;
        int kind;
        int frame;
        bool vertical, invert;
        std::function<Pixels(std::vector<bool>&)> expected;
    } rows[] = {
        {"回転 at 0.3: before turned 54° about y", 9, 13, false, false,
         [&](auto& skip) {
             return placed({{&before, turned(0, 54, 0)}}, false, none, skip);
         }},
        {"回転 vertical inverted at 0.7: after at −126° + 180° about x", 9, 17, true, true,
         [&](auto& skip) {
             return placed({{&after, turned(54, 0, 0)}}, false, none, skip);
         }},
        {"キューブ回転 at 0.6: before at 54°, then after at −36°", 10, 16, false, false,
         [&](auto& skip) {
             return placed({{&before, turned(0, 54, 0, RW / 2.0, RW / 2.0)},
                            {&after, turned(0, -36, 0, RW / 2.0, RW / 2.0)}},
                           false, none, skip);
         }},
        {"キューブ回転 vertical inverted at 0.3: after at 63°, then before at −27°", 10, 13, true, true,
         [&](auto& skip) {
             return placed({{&after, turned(63, 0, 0, RH / 2.0, RH / 2.0)},
                            {&before, turned(-27, 0, 0, RH / 2.0, RH / 2.0)}},
                           false, none, skip);
         }},
        {"縮小回転 at 0.2", 8, 12, false, false,
         [&](auto& skip) {
             return placed({{&before, turned(0, 0, 72, 0.04 * 8192, 0, 0.96f)}}, false, after, skip);
         }},
        {"縮小回転 inverted at 0.6: after grows in over before", 8, 16, false, true,
         [&](auto& skip) {
             return placed({{&after, turned(0, 0, 144, 0.16 * 8192, 0, 0.84f)}}, false, before, skip);
         }},
    };
    for (const Row& row : rows) {
        choose(row.kind, 5, row.vertical, row.invert);
        const Pixels actual = render(row.frame);
        std::vector<bool> skip(size_t(RW) * RH, false);
        const Pixels expected = row.expected(skip);
        dumpFrame(actual, std::string("scene change engine ") + row.name);
        int compared = 0;
        for (bool s : skip)
            compared += !s;
        EXPECT_GT(compared, RW * RH / 2) << row.name;
        EXPECT_TRUE(framesNear(actual, expected, 4e-3f, [&](int x, int y) {
            return !skip[size_t(y) * RW + x];
        })) << row.name;
    }
}

// The picture before holds only the layers above the scene change: a half-transparent square on a
// layer below it (present all along) is drawn once, over the blend, not into the picture before too.
TEST_F(SceneChangeRender, PictureBeforeHoldsOnlyTheLayersAbove) {
    const Rgba half{0.1f, 0.4f, 0.2f, 0.5f};
    place(3, 0, 20,
          {std::make_shared<MadePicture>(mapPixels(10, 10, [&](int, int) { return half; })),
           registry->createEffect(L"標準描画")});
    choose(0);
    const Pixels actual = render(15);
    const Pixels expected = mapPixels(RW, RH, [&](int x, int y) {
        const Rgba blend = mix(before.at(x, y), after.at(x, y), 0.5f);
        const bool square = x >= RW / 2 - 5 && x < RW / 2 + 5 && y >= RH / 2 - 5 && y < RH / 2 + 5;
        return square ? half + blend * (1 - half.a) : blend;
    });
    dumpFrame(actual, "scene change engine layers above");
    EXPECT_TRUE(framesNear(actual, expected, 2e-3f));
}

} // namespace
