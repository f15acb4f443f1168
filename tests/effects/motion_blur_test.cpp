// "モーションブラー" through the video render worker: sub-frame renders of a moving object blended
// into the accumulation picture of the VRAM cache, against a processor simulation of the trail
// (placement at each sub-frame time, the persistence formula, the sequence reset, "残像").

#include "edit/object.h"
#include "effects/filter/motion_blur_filter.h"
#include "effects/object/basic_output.h"
#include "render/render_video_worker.h"
#include "render/vram_cache.h"
#include "tests/effects/filter_reference.h"
#include "tests/support/frame_render_fixture.h"
#include "tests/support/gpu_fixture.h"

#include <cmath>
#include <map>
#include <mutex>

namespace {

using namespace EffectsTest;
using Render::RenderTaskType;

// The object is 16×12 in a 64×48 frame and starts centred. At 4 pixels per frame, one frame's
// motion spans several pixels, so a trail is measurable.
constexpr int W = 64, H = 48, PW = 16, PH = 12;
constexpr float Speed = 4; // pixels per frame

// Moves the object Speed pixels to the right per frame of its (possibly fractional) time.
class Mover : public Effect::EffectBase {
public:
    static constexpr wchar_t Name[] = L"テスト移動";
    Mover() : EffectBase(Name, Effect::KindFilter, Effect::MediaVideo) {}
    // The filter receives each sub-frame's fractional time. Setting ox from it places the object
    // at Speed × time, which is what Simulation::placed reproduces.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override {
        context.ox() = Speed * static_cast<float>(context.time);
        return image;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Mover>(); }
};

Pixels picture() {
    Pixels p{PW, PH, std::vector<Rgba>(PW * PH)};
    for (int y = 0; y < PH; ++y)
        for (int x = 0; x < PW; ++x) {
            // Every pixel with (x+y)%4==0 is scaled to half, alpha included. The colour stays
            // premultiplied, and both colour and coverage vary across the picture, so a misplaced
            // or misweighted sub-frame shows up.
            const float a = (x + y) % 4 == 0 ? 0.5f : 1.0f;
            p.at(x, y) = Rgba{float(x) / PW, float(y) / PH, 0.75f, 1} * a;
        }
    return p;
}

// The processor side: the accumulation as the formulas build it.
struct Simulation {
    int n;
    double interval;
    int start = 0, end = 99;
    bool afterimage = false;
    double lastTime = 0;
    // INT32_MAX is greater than any frame number, so the first call to frame() always takes the
    // sequence-reset branch.
    int lastSequence = INT32_MAX;
    Pixels accumulation = blank(W, H);
    Pixels object = picture();

    // Gives the persistence as 1 − 1/(span/π + 1). For example, span 2 gives 2/π ≈ 0.637, then
    // 1/1.637 ≈ 0.611, so the share is ≈ 0.389. Span 0 gives exactly 0.
    static float share(double span) { return 1.0f - 1.0f / float(span / 3.141592653589793 + 1.0); }

    // The object placed in the frame at time t (alone, transparent around it).
    Pixels placed(double t) const {
        Pixels out = blank(W, H);
        // Left edge is 24 + round(4t). At t = 0.5 that is 26. Columns pushed past the frame's left
        // or right edge are dropped.
        const int left = W / 2 - PW / 2 + int(std::lround(Speed * t)), top = H / 2 - PH / 2;
        for (int y = 0; y < PH; ++y)
            for (int x = 0; x < PW; ++x)
                if (left + x >= 0 && left + x < W)
                    out.at(left + x, top + y) = object.at(x, y);
        return out;
    }

    Pixels frame(int f) {
        int count = n;
        const double e = interval * count;
        float p = share(e);
        // Near the object's start or end, the span is capped by the frames elapsed or remaining,
        // scaled by the sub-frame count. At f = start this caps p at share(0) = 0.
        if (e > double(f - start) * count)
            p = std::min(p, share(double(f - start) * count));
        if (e > double(end - f) * count)
            p = std::min(p, share(double(end - f) * count));
        p = std::clamp(p, 0.0f, 1.0f);
        // Sub-frames are spread evenly back to the previous frame. From frame 0 to frame 1 with n
        // = 2, the step is 0.5, so sub-frames fall at t = 0.5 and t = 1.
        double step = (f - lastTime) / count;
        lastTime = f;
        // Only a strictly earlier frame resets the sequence. It then draws one sharp sub-frame at
        // f with nothing kept from the trail.
        if (lastSequence > f) {
            p = 0;
            step = 0;
            count = 1;
        }
        lastSequence = f;
        if (p <= 0)
            accumulation = blank(W, H);
        // Sub-frames are blended oldest first as new·(1−p) + old·p. The newest, at t = f,
        // therefore carries the largest weight.
        for (int i = count - 1; i >= 0; --i) {
            const Pixels drawn = placed(std::clamp(f - i * step, double(start), double(end)));
            for (size_t k = 0; k < drawn.data.size(); ++k)
                accumulation.data[k] = drawn.data[k] * (1 - p) + accumulation.data[k] * p;
        }
        if (afterimage) {
            const Pixels sharp = placed(f);
            for (size_t k = 0; k < sharp.data.size(); ++k)
                accumulation.data[k] = sharp.data[k] + accumulation.data[k] * (1 - sharp.data[k].a);
        }
        return accumulation;
    }
};

class MotionBlurRender : public ::Test::FrameRenderFixture {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        vram = std::make_unique<Cache::VramCache>(nullptr, nullptr);
        startWorker(W, H, {0, 0, 0, 0}, 1 << 22);
    }
    void TearDown() override {
        // The worker is stopped before the cache it renders into is released.
        stopWorker();
        vram.reset();
        GpuFixture::TearDown();
    }

    std::shared_ptr<Effect::MotionBlurFilter> placeMovingObject(double interval, int resolution, bool afterimage) {
        auto blur = std::make_shared<Effect::MotionBlurFilter>();
        blur->interval.setValue(interval, 0);
        blur->resolution.setValue(resolution, 0);
        blur->afterimage.value = afterimage;
        // The blur follows the mover in the chain, so each of its sub-frame renders sees the
        // position Mover set for that time.
        place(0, {std::make_shared<MadePicture>(picture()), std::make_shared<Effect::VideoOutput>(),
                  std::make_shared<Mover>(), blur});
        return blur;
    }

    // Queues every frame at once, then waits for all of them.
    std::map<int, Pixels> render(const std::vector<int>& frames) {
        // Results and the lock are shared pointers held by each callback. Callbacks may run
        // concurrently on worker threads, hence the lock_guard around the map write.
        auto results = std::make_shared<std::map<int, Pixels>>();
        auto mutex = std::make_shared<std::mutex>();
        for (int f : frames)
            worker->requestRenderingFrame(RenderTaskType(3), f,
                                          [results, mutex](int frame, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                                              const std::vector<float> v = ::Test::readHalfTexture(*buffer.texture);
                                              Pixels p{uint32_t(buffer.width), uint32_t(buffer.height), {}};
                                              // Unpacks four floats per pixel in RGBA order. A
                                              // trailing group shorter than four values is
                                              // ignored.
                                              for (size_t i = 0; i + 3 < v.size(); i += 4)
                                                  p.data.push_back({v[i], v[i + 1], v[i + 2], v[i + 3]});
                                              std::lock_guard lock(*mutex);
                                              (*results)[frame] = std::move(p);
                                          });
        // The request worker is drained before the object worker, so every frame it hands on has
        // finished before the results are read.
        worker->requestWorker().waitTask();
        worker->objectWorker().waitTask();
        return *results;
    }

    std::unique_ptr<Cache::VramCache> vram;
};

TEST_F(MotionBlurRender, TrailFadesByThePersistenceWithEightFramesQueuedAtOnce) {
    placeMovingObject(1, 2, false);
    // n = 2 and interval = 1 match resolution 2 and interval 1 set on the filter.
    Simulation sim{2, 1};
    const auto frames = render({0, 1, 2, 3, 4, 5, 6, 7});
    ASSERT_EQ(frames.size(), 8u);
    for (int f = 0; f < 8; ++f) {
        // The expected frames carry one accumulation from frame 0 through frame 7 in order. The
        // rendered frames must therefore match a sequential build even though all were queued
        // together.
        const Pixels expected = sim.frame(f);
        dumpFrame(frames.at(f), "motion_frame" + std::to_string(f));
        EXPECT_TRUE(framesNear(frames.at(f), expected, 0.004f)) << "frame " << f;
    }
    // The first frame is the object alone, sharp.
    const Pixels first = Simulation{2, 1}.placed(0);
    EXPECT_TRUE(framesNear(frames.at(0), first));

    // Going back starts a new sequence: one sharp sub-frame, the trail cleared.
    const auto back = render({3});
    EXPECT_TRUE(framesNear(back.at(3), Simulation{2, 1}.placed(3))) << "sequence reset";
}

TEST_F(MotionBlurRender, AfterimageDrawsTheSharpObjectOverItsTrail) {
    // With n = 4, going from frame 0 to 1 gives a step of 0.25. At 4 px per frame, that puts
    // consecutive sub-frames exactly one pixel apart.
    placeMovingObject(2.5, 4, true); // sub-frames a whole pixel apart
    Simulation sim{4, 2.5};
    sim.afterimage = true;
    const auto frames = render({0, 1, 2, 3});
    for (int f = 0; f < 4; ++f) {
        dumpFrame(frames.at(f), "motion_afterimage" + std::to_string(f));
        EXPECT_TRUE(framesNear(frames.at(f), sim.frame(f), 0.004f)) << "frame " << f;
    }
}

TEST_F(MotionBlurRender, IntervalZeroLeavesTheObjectAlone) {
    placeMovingObject(0, 4, false);
    const auto frames = render({0, 1, 2});
    // With interval 0, e = 0 gives p = 0. The accumulation is cleared each frame, and the last
    // sub-frame at t = f overwrites the others at full weight.
    for (int f = 0; f < 3; ++f)
        EXPECT_TRUE(framesNear(frames.at(f), Simulation{4, 0}.placed(f))) << "frame " << f;
}

TEST(MotionBlurPersistence, FollowsTheSpanAndTheObjectsEnds) {
    struct Row {
        double e, elapsed, remaining;
        float expected;
    } rows[] = {
        {10, 100, 100, 1.0f - 1.0f / float(10 / 3.141592653589793 + 1)},
        {10, 0, 100, 0.0f},
        {10, 4, 100, 1.0f - 1.0f / float(4 / 3.141592653589793 + 1)},
        {10, 100, 6, 1.0f - 1.0f / float(6 / 3.141592653589793 + 1)},
        {0, 100, 100, 0.0f},
    };
    // Rows cover an uncapped span, a zero elapsed span giving 0, caps of 4 elapsed and 6 remaining
    // each below the span 10, and a zero span.
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(Effect::MotionBlurFilter::persistenceOf(row.e, row.elapsed, row.remaining), row.expected);
}

} // namespace
