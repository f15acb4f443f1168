// Filters on an object through the whole video render worker: a generated picture blurred, given a
// drop shadow and added onto an opaque background by "標準描画", read back from the frame and
// compared pixel by pixel with a processor reference of the box passes, the shadow canvas, the
// centre shift and the additive blend.

#include "effect/effect_service.h"
#include "effects/filter/bokashi_filter.h"
#include "effects/filter/border_filter.h"
#include "effects/object/basic_output.h"
#include "render/render_video_worker.h"
#include "tests/effects/filter_reference.h"
#include "tests/support/frame_render_fixture.h"
#include "tests/support/gpu_fixture.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

using namespace EffectsTest;

constexpr int W = 1920, H = 1080;
constexpr Rgba Background{0.1f, 0.15f, 0.3f, 1};

// Writes down the picture size and the centre shift at its place in the chain.
class Probe : public Effect::EffectBase {
public:
    static constexpr wchar_t Name[] = L"テスト観測";
    Probe() : EffectBase(Name, Effect::KindFilter, Effect::MediaVideo) {}
    Image filterVideo(Render::RenderingObject& context, const Image& image) override {
        std::lock_guard lock(mutex);
        width = image ? image->width : 0;
        height = image ? image->height : 0;
        cx = context.cx();
        cy = context.cy();
        return image;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Probe>(); }
    std::mutex mutex;
    uint32_t width = 0, height = 0;
    float cx = 0, cy = 0;
};

// 100 × 100: a soft-edged disc of varied colour over a faint transparent ramp (premultiplied).
Pixels picture() {
    Pixels p = blank(100, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const float d = std::hypot(float(x) + 0.5f - 50, float(y) + 0.5f - 50);
            const float a = std::max(std::clamp(38.5f - d, 0.0f, 1.0f), 0.25f * float(x) / 99);
            p.at(x, y) = Rgba{0.2f + 0.6f * float(x) / 99, 0.5f, 0.8f - 0.6f * float(y) / 99, 1} * a;
        }
    return p;
}

class FilterRender : public ::Test::FrameRenderFixture {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        registry = std::make_unique<Effect::EffectService>();
        startWorker(W, H, {Background.r, Background.g, Background.b, Background.a}, 1 << 24);
    }

    Pixels render() {
        auto frame = std::make_shared<Pixels>();
        renderFrame(Render::RenderTaskType::FileOutput, 0,
                    [frame](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                        const std::vector<float> v = ::Test::readHalfTexture(*buffer.texture);
                        *frame = Pixels{uint32_t(buffer.width), uint32_t(buffer.height), {}};
                        for (size_t i = 0; i + 3 < v.size(); i += 4)
                            frame->data.push_back({v[i], v[i + 1], v[i + 2], v[i + 3]});
                    });
        return *frame;
    }
};

TEST_F(FilterRender, BlurShadowAndAdditiveOutputMatchTheReferenceFrame) {
    auto blur = make<Effect::BokashiFilter>(L"ぼかし");
    auto shadow = make<Effect::DropShadowFilter>(L"ドロップシャドウ");
    auto output = make<Effect::VideoOutput>(L"標準描画");
    ASSERT_TRUE(blur && shadow && output);
    blur->range.setValue(5, 0);
    shadow->x.setValue(-40, 0);
    shadow->y.setValue(24, 0);
    shadow->spread.setValue(10, 0);
    output->x.setValue(100, 0);
    output->blendMode.selected = 1; // "加算"
    auto afterBlur = std::make_shared<Probe>(), afterShadow = std::make_shared<Probe>();
    const Pixels source = picture();
    place(0, {std::make_shared<MadePicture>(source), output, blur, afterBlur, shadow, afterShadow});

    const Pixels frame = render();
    ASSERT_EQ(frame.width, uint32_t(W));
    ASSERT_EQ(frame.height, uint32_t(H));
    EXPECT_EQ(afterBlur->width, 110u);
    EXPECT_EQ(afterBlur->height, 110u);
    EXPECT_EQ(afterBlur->cx, 0.0f);
    EXPECT_EQ(afterBlur->cy, 0.0f);
    EXPECT_EQ(afterShadow->width, 170u);
    EXPECT_EQ(afterShadow->height, 154u);
    EXPECT_EQ(afterShadow->cx, 20.0f);
    EXPECT_EQ(afterShadow->cy, -12.0f);

    // Range 5: passes of 3 then 2 per axis, vertical first, each growing the picture (110 × 110).
    const Pixels stored = readImage(*makeImage(source));
    const Pixels blurred = boxBlur(stored, 5, 0, 0);
    // The shadow: the blurred alpha in black at density 40, blurred by 10 and laid 40 left and 24
    // down; the picture over it, 50 in and 10 down in the 170 × 154 canvas.
    Pixels silhouette = blank(blurred.width, blurred.height);
    for (size_t i = 0; i < blurred.data.size(); ++i)
        silhouette.data[i] = Rgba{0, 0, 0, 0.4f} * blurred.data[i].a;
    silhouette = boxBlur(readImage(*makeImage(silhouette)), 10, 0, 0);
    Pixels canvas = blank(170, 154);
    drawOffset(canvas, silhouette, 0, -24, -1);
    drawOffset(canvas, blurred, -50, -10, 0);
    // Placed at X 100 with the centre shift (+20, −12): the canvas centre at (1040, 552), whole
    // pixels, so each pixel is one canvas texel; "加算" adds the colour onto the opaque background.
    Pixels expected{W, H, std::vector<Rgba>(size_t(W) * H, Background)};
    const int left = W / 2 + 100 - 20 - 85, top = H / 2 + 12 - 77;
    for (int y = 0; y < 154; ++y)
        for (int x = 0; x < 170; ++x) {
            Rgba& d = expected.at(left + x, top + y);
            const Rgba s = canvas.at(x, y);
            d = {d.r + s.r, d.g + s.g, d.b + s.b, 1};
        }
    dumpFrame(frame, "filter_render_frame");
    dumpFrame(expected, "filter_render_reference");
    EXPECT_TRUE(framesNear(frame, expected, 2e-3f));
}

} // namespace
