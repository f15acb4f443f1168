// A whole scene through the video render worker with the real outputs and the camera: a drawn
// object blended by "加算", a pixel-exact "基本出力", and a lit camera range with two objects at
// different depths, against a processor reference of the placement, sampling, blend and light
// formulas; a preview render's anchors at the objects' projected points.

#include "effect/anchor_list.h"
#include "effects/object/basic_output.h"
#include "effects/object/camera_control.h"
#include "effects/object/camera_lights.h"
#include "render/anchor_access.h"
#include "render/render_video_worker.h"
#include "tests/effects/effects_fixture.h"
#include "tests/support/frame_render_fixture.h"
#include "tests/support/gpu_fixture.h"

#include <cmath>

namespace {

using namespace EffectsTest;
using Render::RenderTaskType;

constexpr int W = 640, H = 360;
constexpr float Pi = 3.14159265358979f;

// 64 × 48, alpha rising from left to right, colour varying both ways (premultiplied).
Pixels rampPicture() {
    Pixels p{64, 48, std::vector<Rgba>(64 * 48)};
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const float a = 0.1f + 0.9f * float(x) / 63;
            p.at(x, y) = {a * float(x) / 63, a * float(y) / 47, a * 0.5f, a};
        }
    return p;
}

Pixels solid(uint32_t w, uint32_t h, Rgba c) { return Pixels{w, h, std::vector<Rgba>(size_t(w) * h, c)}; }

class RenderScene : public ::Test::FrameRenderFixture {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        Render::installAnchorRenderAccess();
        startWorker(W, H, {0.1f, 0.15f, 0.3f, 1}, 1 << 22);
    }
    void TearDown() override {
        stopWorker();
        Render::removeAnchorRenderAccess();
        GpuFixture::TearDown();
    }

    struct Handle {
        const Effect::EffectBase* effect;
        float x, y;  // frame pixels
    };
    struct Result {
        Pixels frame;
        std::vector<Handle> anchors;
    };
    Result render(RenderTaskType type) {
        auto result = std::make_shared<Result>();
        renderFrame(type, 0, [result](int, Media::RenderBuffer& buffer, Anchor::AnchorList& list) {
            const std::vector<float> values = ::Test::readHalfTexture(*buffer.texture);
            result->frame = Pixels{uint32_t(buffer.width), uint32_t(buffer.height), {}};
            for (size_t i = 0; i + 3 < values.size(); i += 4)
                result->frame.data.push_back({values[i], values[i + 1], values[i + 2], values[i + 3]});
            for (const auto& item : list.items) {
                // Outputs show their outline, objects drawn by their own means a point; both keep
                // the position and the matrix that places it.
                if (item->kind != Anchor::KindPoint && item->kind != Anchor::KindOutline)
                    continue;
                const auto p = item->matrix.transform(item->position);
                result->anchors.push_back(
                    {item->effect.get(), (p[0] / p[3] + 1) * W / 2, (1 - p[1] / p[3]) * H / 2});
            }
        });
        return *result;
    }
};

// The reference frame and which pixels it pins down (quad edges are left to coverage).
struct Reference {
    Pixels frame;
    std::vector<bool> compare;

    Reference() : frame(solid(W, H, {0.1f, 0.15f, 0.3f, 1})), compare(size_t(W) * H, true) {}
    void skip(int x, int y) { compare[size_t(y) * W + x] = false; }
};

// "標準描画" X 100, "Z軸回転" 30, "拡大率" 150, "透明度" 25, "加算": each pixel centre mapped back
// into the picture (rotation rows (cos, sin), (−sin, cos)), one linear sample (footprint
// (|cos| + |sin|) / 1.5 < 1.05), then C = S + D·S.a, out = (C, S.a)·0.75 over D.
void referenceAdded(Reference& ref, const Pixels& picture) {
    const float c = std::cos(30 * Pi / 180), s = std::sin(30 * Pi / 180);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float dx = float(x) + 0.5f - (W / 2 + 100), dy = float(y) + 0.5f - H / 2;
            const float vx = (dx * c + dy * s) / 1.5f, vy = (-dx * s + dy * c) / 1.5f;
            const float inside = std::min(32 - std::fabs(vx), 24 - std::fabs(vy));
            if (std::fabs(inside) < 1.0f) {
                ref.skip(x, y);
                continue;
            }
            if (inside < 0)
                continue;
            const Rgba S = bilinear(picture, (vx + 32) / 64, (vy + 24) / 48);
            if (S.a < 0.001f)
                continue;
            const Rgba D = ref.frame.at(x, y);
            Rgba out = S + D * S.a;
            out.a = S.a;
            out = out * 0.75f;
            ref.frame.at(x, y) = out + D * (1 - out.a);
        }
}

// "基本出力" X 10: the picture pixel for pixel, its left top at ((640 − 64) / 2 + 10, (360 − 48) / 2).
void referenceAligned(Reference& ref, const Pixels& picture) {
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            Rgba& d = ref.frame.at(298 + x, 156 + y);
            d = picture.at(x, y) + d * (1 - picture.at(x, y).a);
        }
}

// The camera range: default camera (eye (0, 0, −1024), focal length 1024), opaque rectangles of
// colour at world (x, y, z), the nearest in front; each lit by the directional light of "緯度" 45,
// "明るさ" 50 (colour 0.5, col.w 0.5 → ambient 0.5) on the default shine 0.7.
struct Box {
    float x, y, z, w, h;
    Rgba colour;
};

void referenceCamera(Reference& ref, const std::vector<Box>& boxes) {
    const float L[3] = {0, -std::sqrt(0.5f), -std::sqrt(0.5f)};
    const float N[3] = {0, 0, -1};
    const float alpha2 = std::pow((1 - 0.7f) * (1 - 0.7f), 2.0f);
    auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto sat = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const Box* nearest = nullptr;
            bool edge = false;
            for (const Box& b : boxes) {
                const float k = 1024 / (b.z + 1024);
                const float cx = W / 2 + b.x * k, cy = H / 2 + b.y * k;
                const float inside = std::min(b.w * k / 2 - std::fabs(px - cx), b.h * k / 2 - std::fabs(py - cy));
                if (std::fabs(inside) < 1.5f)
                    edge = true;
                if (inside > 0 && (!nearest || b.z < nearest->z))
                    nearest = &b;
            }
            if (edge)
                ref.skip(x, y);
            if (!nearest)
                continue;
            // The ray towards the eye through the pixel.
            float V[3] = {W / 2 - px, H / 2 - py, -1024};
            const float lv = std::sqrt(dot(V, V));
            for (float& v : V)
                v /= lv;
            float Hv[3] = {V[0] + L[0], V[1] + L[1], V[2] + L[2]};
            const float lh = std::sqrt(dot(Hv, Hv));
            for (float& v : Hv)
                v /= lh;
            const float F = 0.04f + 0.96f * std::pow(1 - sat(dot(Hv, L)), 5.0f);
            const float NL = sat(dot(N, L)), NH = sat(dot(N, Hv)), NV = sat(dot(N, V));
            const float dg = NH * NH * (alpha2 - 1) + 1;
            const float Dg = alpha2 / (dg * dg);
            const float Vis = 0.5f / (NL * std::sqrt(NV * NV * (1 - alpha2) + alpha2) +
                                      NV * std::sqrt(NL * NL * (1 - alpha2) + alpha2) + 0.00001f);
            const float light = 0.5f + 0.5f * (Dg * Vis * F + 1 - F) * NL;
            const Rgba c = nearest->colour;
            ref.frame.at(x, y) = {c.r * light, c.g * light, c.b * light, c.a};
        }
}

TEST_F(RenderScene, OutputsAndALitCameraRangeMatchTheReference) {
    const Pixels picture = rampPicture();
    auto added = std::make_shared<Effect::VideoOutput>();
    added->x.setValue(100, 0);
    added->rotationZ.setValue(30, 0);
    added->zoomItem.setValue(150, 0);
    added->transparency.setValue(25, 0);
    added->blendMode.selected = 1;  // "加算"
    place(0, {std::make_shared<MadePicture>(picture), added});
    auto simple = std::make_shared<Effect::SimpleOutput>();
    simple->x.setValue(10, 0);
    place(1, {std::make_shared<MadePicture>(picture), simple});

    auto camera = std::make_shared<Effect::CameraControl>();
    auto light = std::make_shared<Effect::CameraLight>();
    light->latitude.setValue(45, 0);
    light->shadow.value = 0;
    place(2, {camera, light});
    const std::vector<Box> boxes = {{-150, 60, 0, 160, 100, {0.8f, 0.2f, 0.2f, 1}},
                                    {-100, 80, -200, 120, 80, {0.2f, 0.7f, 0.3f, 1}}};
    Reference ref;
    referenceAdded(ref, picture);
    referenceAligned(ref, picture);
    referenceCamera(ref, boxes);
    auto only = [&](int x, int y) { return bool(ref.compare[size_t(y) * W + x]); };

    // The farther box on the upper layer, then the other way round: the nearer one hides it in both.
    std::vector<std::shared_ptr<Edit::Object>> placed;
    std::vector<std::shared_ptr<Effect::VideoOutput>> outputs;
    for (const bool nearFirst : {false, true}) {
        for (auto& o : placed)
            scene().removeObject(*o);
        placed.clear();
        outputs.clear();
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[nearFirst ? boxes.size() - 1 - i : i];
            auto output = std::make_shared<Effect::VideoOutput>();
            output->x.setValue(b.x, 0);
            output->y.setValue(b.y, 0);
            output->z.setValue(b.z, 0);
            outputs.push_back(output);
            placed.push_back(place(3 + int(i), {std::make_shared<MadePicture>(solid(uint32_t(b.w), uint32_t(b.h), b.colour)),
                                                output}));
        }
        const Result result = render(RenderTaskType::FileOutput);
        ASSERT_EQ(result.frame.width, uint32_t(W));
        dumpFrame(result.frame, nearFirst ? "scene_near_first" : "scene_far_first");
        if (!nearFirst)
            dumpFrame(ref.frame, "scene_reference");
        EXPECT_TRUE(framesNear(result.frame, ref.frame, 2e-3f, only)) << (nearFirst ? "near first" : "far first");
    }

    // A preview reports the outputs' anchors where their objects land.
    const Result preview = render(RenderTaskType::Preview);
    auto anchorOf = [&](const Effect::EffectBase* effect) -> const Handle* {
        for (const Handle& a : preview.anchors)
            if (a.effect == effect)
                return &a;
        return nullptr;
    };
    struct Expected {
        const Effect::EffectBase* effect;
        float x, y;
    };
    const float k = 1024.0f / 824;
    for (const Expected& e : {Expected{added.get(), 420, 180}, Expected{outputs[1].get(), 320 - 150, 180 + 60},
                              Expected{outputs[0].get(), 320 - 100 * k, 180 + 80 * k}}) {
        const Handle* a = anchorOf(e.effect);
        ASSERT_NE(a, nullptr);
        EXPECT_NEAR(a->x, e.x, 1e-2);
        EXPECT_NEAR(a->y, e.y, 1e-2);
    }
}

} // namespace
