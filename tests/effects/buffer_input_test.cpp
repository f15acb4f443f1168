// The inputs that take the render's own results ("フレームバッファ", "直前オブジェクト",
// "オーディオバッファ") and the filter object's video pass over the frame.

#include "effects/object/buffer_inputs.h"
#include "effects/object/filter_object.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "render/resource_cache.h"
#include "tests/core/log_capture.h"
#include "tests/effects/input_fixture.h"
#include "tests/effects/input_gpu.h"

#include <gtest/gtest.h>

namespace {

using InputTest::Pixels;
using InputTest::readPicture;
using InputTest::Timeline;

// A picture of one colour.
std::shared_ptr<Media::ResourceBuffer> plain(uint32_t width, uint32_t height, std::array<float, 4> colour) {
    // Cleared to one colour, the picture's every pixel holds that colour, so a test can compare
    // any pixel against it.
    auto picture = std::make_shared<Media::ResourceBuffer>(width, height);
    picture->clear(colour.data());
    return picture;
}

// An input that hands out a picture of one colour.
class PlainInput : public Effect::EffectBase {
public:
    static constexpr wchar_t Name[] = L"テスト単色";
    // The default colour is opaque red, which the later tests read back as channel 0 at 1.
    explicit PlainInput(std::array<float, 4> colour = {1, 0, 0, 1})
        : EffectBase(Name, Effect::KindInput, Effect::MediaVideo), colour(colour) {}
    Image inputVideo(Render::RenderingObject&) override { return plain(8, 4, colour); }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<PlainInput>(); }
    std::array<float, 4> colour;
};

// A filter that puts its colour over the picture's left half, or grows the picture by 10 pixels.
class MarkFilter : public Effect::EffectBase {
public:
    static constexpr wchar_t Name[] = L"テスト印";
    MarkFilter(std::array<float, 4> colour, bool grow = false)
        : EffectBase(Name, Effect::KindFilter, Effect::MediaVideo), colour(colour), grow(grow) {}
    // With grow set, the result is 10 pixels wider than the input, so an 8 × 4 frame meets an 18 ×
    // 4 picture; otherwise a copy has its columns 0 to width/2 − 1 painted, which is columns 0 to
    // 3 for a width of 8.
    Image filterVideo(Render::RenderingObject&, const Image& image) override {
        if (grow)
            return std::make_shared<Media::ResourceBuffer>(image->width + 10, image->height);
        auto copy = std::shared_ptr<Media::ResourceBuffer>(image->clone());
        copy->clearRect(colour.data(), 0, 0, int(copy->width / 2), int(copy->height));
        return copy;
    }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    std::array<float, 4> colour;
    bool grow;
};

// An output that draws nothing.
class NoOutput : public Effect::EffectBase {
public:
    static constexpr wchar_t Name[] = L"テスト無出力";
    NoOutput() : EffectBase(Name, Effect::KindOutput, Effect::MediaVideo) {}
    // Drawing nothing keeps the frame target untouched, so what the previous-object tests read
    // comes only through the last-object holder.
    void outputVideo(Render::RenderingObject&, Media::RenderBuffer&, const Image&) override {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

class BufferInputTest : public InputTest::GpuInputTest {
protected:
    // A frame target of 8 x 4 with samples samples, cleared to colour.
    std::unique_ptr<Media::RenderBuffer> frame(std::array<float, 4> colour, int samples = 1) {
        // The frame uses the service's pixel format; samples above 1 make a multisampled target
        // that must be resolved before reading.
        auto target = std::make_unique<Media::RenderBuffer>(service->pixelFormat, samples, 0);
        target->createTexture2D(8, 4);
        target->clear(colour.data());
        return target;
    }
    static Pixels readFrame(Media::RenderBuffer& target) {
        std::unique_ptr<Media::ResourceBuffer> copy;
        target.createResourceBuffer(copy, true);
        return readPicture(*copy);
    }
    // ASSERT_NEAR inside this helper returns only from the helper at the first bad pixel, so the
    // test continues after a failure here.
    static void expectAll(const Pixels& pixels, std::array<float, 4> colour, const char* what) {
        for (uint32_t y = 0; y < pixels.height; ++y)
            for (uint32_t x = 0; x < pixels.width; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(pixels.at(x, y)[c], colour[c], 1e-3) << what << " at " << x << "," << y;
    }
    Timeline timeline{30, 1, 0, 99};
};

TEST_F(BufferInputTest, TheFrameBufferIsCopiedAndClearedWhenAsked) {
    const std::array<float, 4> half{0, 0.25f, 0, 0.5f};
    auto target = frame(half);
    Effect::FrameLoad input;
    auto context = timeline.at(3);
    context.outputView.target = target.get();
    // With the alpha kept, the copy holds the frame's own colour, alpha 0.5 included, and the
    // frame is left as it was.
    auto kept = input.inputVideo(context);
    ASSERT_TRUE(kept);
    expectAll(readPicture(*kept), half, "alpha kept");
    expectAll(readFrame(*target), half, "frame untouched");
    input.keepAlpha.value = 0;
    // Without the alpha the copy is the frame over black: the premultiplied colour, alpha 1.
    expectAll(readPicture(*input.inputVideo(context)), {0, 0.25f, 0, 1}, "made opaque");
    // The picture handed back is taken before the clear, so it still holds the colour while the
    // target afterwards reads all zeros.
    input.clearFrame.value = 1;
    auto last = input.inputVideo(context);
    expectAll(readPicture(*last), {0, 0.25f, 0, 1}, "copy before the clear");
    expectAll(readFrame(*target), {0, 0, 0, 0}, "cleared frame");
    // A multisampled frame is resolved, whatever the item says.
    auto msaa = frame(half, 4);
    context.outputView.target = msaa.get();
    expectAll(readPicture(*input.inputVideo(context)), half, "resolved");
}

TEST_F(BufferInputTest, EachPreviousObjectInputTakesTheFinishedPictureOfTheObjectBefore) {
    // A cache of 1 << 20 bytes makes the context count as a frame render; without one the
    // previous-object input gives nothing.
    Render::ResourceCache cache(1 << 20);
    Effect::EffectBase::Image holder;
    auto target = frame({0, 0, 0, 0});
    // Each run builds a new object with a one-link chain, but all runs share the same holder and
    // target, so one run's finished picture is what the next run's previous-object input reads.
    auto run = [&](std::vector<std::shared_ptr<Effect::EffectBase>> effects) {
        auto object = std::make_shared<Edit::Object>(nullptr, 0, 0, 99);
        object->effects = std::move(effects);
        Render::RenderingObject context = timeline.at(0);
        context.setObject(object);
        context.chain = std::make_shared<Render::RenderingObject::Chain>(Render::RenderingObject::Chain{object});
        context.outputView.target = target.get();
        context.resourceCache = &cache;
        context.lastObjectImage = &holder;
        context.runObjectPipeline();
    };
    const std::array<float, 4> red{1, 0, 0, 1}, blue{0, 0, 1, 1}, green{0, 1, 0, 1};
    // A red picture marked blue on its left half, then two previous-object inputs in a row, the
    // second of which marks green.
    run({std::make_shared<PlainInput>(red), std::make_shared<NoOutput>(), std::make_shared<MarkFilter>(blue)});
    ASSERT_TRUE(holder);
    // Only the previous-object input and an output run here, so the holder now holds the same
    // picture the first run left: blue at column 0 and red at column 7.
    run({std::make_shared<Effect::BeforeObjectLoad>(), std::make_shared<NoOutput>()});
    ASSERT_TRUE(holder);
    Pixels first = readPicture(*holder);
    EXPECT_EQ(first.at(0, 0)[2], 1.0f); // the filter's mark came along
    EXPECT_EQ(first.at(7, 0)[0], 1.0f);
    // This run reads the picture just stored and marks its left half green, so column 0 turns
    // green while column 7 stays the original red.
    run({std::make_shared<Effect::BeforeObjectLoad>(), std::make_shared<NoOutput>(), std::make_shared<MarkFilter>(green)});
    Pixels second = readPicture(*holder);
    EXPECT_EQ(second.at(0, 0)[1], 1.0f);
    EXPECT_EQ(second.at(7, 0)[0], 1.0f);
    // Outside a frame render (no resource cache) there is no previous picture.
    Effect::BeforeObjectLoad alone;
    auto context = timeline.at(0);
    context.lastObjectImage = &holder;
    // The call gives a null picture, and the holder keeps the picture from the last run.
    EXPECT_FALSE(alone.inputVideo(context));
    EXPECT_TRUE(holder);
}

TEST_F(BufferInputTest, TheFilterObjectPutsItsResultBackOrClearsToTheBackground) {
    // The background is 0.2 grey, the colour the frame falls back to when a filter result cannot
    // be put back.
    timeline.scene.background = {0.2f, 0.2f, 0.2f, 1};
    const std::array<float, 4> grey{0.5f, 0.5f, 0.5f, 1}, blue{0, 0, 1, 1};
    for (int samples : {1, 4}) {
        SCOPED_TRACE(testing::Message() << samples << " samples");
        auto target = frame(grey, samples);
        auto run = [&](std::vector<std::shared_ptr<Effect::EffectBase>> effects) {
            timeline.object->effects = std::move(effects);
            auto context = timeline.at(0);
            context.outputView.target = target.get();
            // Only the first effect, the filter object, is driven: its input pass and then its
            // control pass, in that order, over the frame the context points at.
            timeline.object->effects.front()->preInputVideo(context);
            timeline.object->effects.front()->controlVideo(context);
        };
        run({std::make_shared<Effect::FilterObject>()});
        expectAll(readFrame(*target), grey, "no filters: unchanged");
        // A clipping group keeping the frame's old pixels gets them before the result replaces them.
        std::shared_ptr<Media::ResourceBuffer> kept;
        // Old pixels are kept only on the single-sample target, after the drawn area is reset, so
        // the kept copy shows the frame as it was before the replacement.
        if (samples == 1) {
            kept = std::make_shared<Media::ResourceBuffer>(target->width, target->height, target->format);
            target->resetDrawnArea();
            target->keepOldPixels(kept);
        }
        run({std::make_shared<Effect::FilterObject>(), std::make_shared<MarkFilter>(blue)});
        if (kept) {
            expectAll(readPicture(*kept), grey, "kept before the replacement");
            target->stopKeeping();
        }
        const Pixels marked = readFrame(*target);
        // Pixel (0, 0) lies in the marked left half and reads blue; (7, 3) lies in the right half
        // and keeps the grey value 0.5.
        EXPECT_NEAR(marked.at(0, 0)[2], 1, 1e-3);
        EXPECT_NEAR(marked.at(7, 3)[0], 0.5, 1e-3);
        ::Test::LogCapture log;
        // The grown result is 18 pixels wide against the frame's 8, so the frame is cleared to the
        // background and exactly one warning is logged.
        run({std::make_shared<Effect::FilterObject>(), std::make_shared<MarkFilter>(blue, true)});
        expectAll(readFrame(*target), {0.2f, 0.2f, 0.2f, 1}, "background after a grown result");
        ASSERT_EQ(log.ofType("WARN").size(), 1u);
        EXPECT_EQ(log.ofType("WARN")[0].text, "different frame buffer size");
    }
}

TEST(AudioBufferLoad, TakesTheMixSoFarAndClearsItWhenAsked) {
    Timeline timeline(30, 1, 0, 99);
    // Channel 0 sample 100 is 0.001 × 100 = 0.1, the value checked in the mix below.
    auto mixed = InputTest::makeBlock(1600, 2, [](int i) { return 0.001f * i; });
    Effect::AudioBufferLoad input;
    auto context = timeline.at(0);
    context.audioTarget = mixed.get();
    // With the clear off, the copy is taken and the mix keeps its samples.
    input.clearBuffer.value = 0;
    auto copy = input.inputAudio(context);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->samples, 1600);
    EXPECT_FLOAT_EQ(copy->getChannel(1)[100], -0.1f);
    EXPECT_FLOAT_EQ(mixed->getChannel(0)[100], 0.1f);
    // With the clear on, the copy still holds the samples, while the mix reads zero up to its last
    // sample, 1599.
    input.clearBuffer.value = 1;
    copy = input.inputAudio(context);
    EXPECT_FLOAT_EQ(copy->getChannel(0)[100], 0.1f);
    EXPECT_EQ(mixed->getChannel(0)[100], 0.0f);
    EXPECT_EQ(mixed->getChannel(1)[1599], 0.0f);
}

} // namespace
