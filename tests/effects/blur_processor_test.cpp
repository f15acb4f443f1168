// "ぼかし" on the processor: where the picture's half-float rows are held there (an 8-bit picture or
// a movie frame converted on the processor and uploaded), both axes' running sums are walked by the
// processor and give every half float of the compute passes; elsewhere, or where the probe finds
// other bits, the passes run.

#include "effects/filter/bokashi_filter.h"
#include "media/box_sum_rows.h"
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/pixel_convert.h"
#include "media/resource_buffer.h"
#include "platform/gpu/pass_counter.h"
#include "tests/effects/filter_reference.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace EffectsTest;

using BlurProcessor = FilterGpu;

// testsrc2 as straight RGBA bytes with alpha edges: a transparent band, a soft ramp, a hard edge and
// translucent squares; odd sizes are cut from a larger even frame.
std::shared_ptr<Media::ImageBuffer> alphaPicture(uint32_t w, uint32_t h) {
    const uint32_t ew = (w + 1) & ~1u, eh = (h + 1) & ~1u;
    const Pixels source = testPicture(ew, eh);
    if (source.width != ew)
        return nullptr;
    auto image = Media::ImageBuffer::create(28, int(w), int(h));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = image->row(int(y)) + x * 4;
            const Rgba c = source.data[size_t(y) * ew + x];
            p[0] = uint8_t(std::lround(c.r * 255));
            p[1] = uint8_t(std::lround(c.g * 255));
            p[2] = uint8_t(std::lround(c.b * 255));
            uint32_t alpha = 255;
            if (x < w / 8)
                alpha = 0;
            else if (x < w / 4)
                alpha = (x - w / 8) * 255 / std::max(1u, w / 8);
            else if (y > h * 3 / 4)
                alpha = ((x / 5 + y / 5) % 2) ? 90 : 255;
            p[3] = uint8_t(alpha);
        }
    return image;
}

// The picture as the movie and image inputs upload it: converted on the processor, rows kept.
std::shared_ptr<Media::ResourceBuffer> upload(const Media::ImageBuffer& image) {
    const int32_t yuv[2] = {0, 0};
    return std::make_shared<Media::ResourceBuffer>(image, yuv);
}

struct Blurred {
    std::vector<uint16_t> halves;
    uint32_t width = 0, height = 0;
    uint64_t passPixels = 0;      // written by draws and dispatches
    uint64_t processorPixels = 0; // written by the processor's walks
    bool rowsKept = false;   // the output holds processor rows equal to its texture
};

Blurred run(Effect::BokashiFilter& blur, const std::shared_ptr<Media::ResourceBuffer>& image, int size, float aspect,
            int variant) {
    Blurred b;
    // The probes run their own passes once per process: not counted here.
    blur.processorSums(variant, 0);
    blur.processorSums(variant, 1);
    Platform::Gpu::setPassCounting(true);
    const uint64_t before = Platform::Gpu::passPixels();
    const uint64_t processorBefore = Platform::Gpu::processorPassPixels();
    auto out = blur.execute(image, size, aspect, variant);
    b.passPixels = Platform::Gpu::passPixels() - before;
    b.processorPixels = Platform::Gpu::processorPassPixels() - processorBefore;
    Platform::Gpu::setPassCounting(false);
    b.width = out->width;
    b.height = out->height;
    b.halves = readHalves(*out->texture);
    if (Platform::Gpu::Texture2D* rows = out->processorRows()) {
        b.rowsKept = true;
        for (uint32_t y = 0; y < b.height; ++y)
            b.rowsKept = b.rowsKept && std::memcmp(rows->stagingData() + size_t(y) * rows->rowPitch(),
                                                   &b.halves[size_t(y) * b.width * 4], size_t(b.width) * 8) == 0;
    }
    return b;
}

size_t differing(const Blurred& a, const Blurred& b) {
    if (a.halves.size() != b.halves.size())
        return a.halves.size() + b.halves.size();
    size_t n = 0;
    for (size_t i = 0; i < a.halves.size(); ++i)
        n += a.halves[i] != b.halves[i];
    return n;
}

// Every half float of the processor's walk against the compute passes, for the variants the filter
// uses (grown, and fixed with repeated edges) and the transparent one, tents of equal and uneven
// boxes, aspects either way, odd sizes, a picture smaller than a window, several walks a line; with
// the vector conversions and with the plain ones.
TEST_F(BlurProcessor, ProcessorWalkGivesEveryHalfOfTheComputePasses) {
    if (!Media::PixelConvert::available())
        GTEST_SKIP() << "no processor upload on this machine";
    struct Row {
        const char* name;
        uint32_t w, h;
        int size;
        float aspect;
        int variant;
    } rows[] = {
        {"grow, range 10 (boxes 5 + 5), two walks a row", 640, 360, 10, 0, 0},
        {"grow, range 7 (4 + 3), odd sizes", 333, 181, 7, 0, 0},
        {"grow, range 3 (2 + 1)", 101, 77, 3, 0, 0},
        {"grow, range 25 aspect 30: down 17 (9 + 8), across 25 (13 + 12)", 321, 203, 25, 0.3f, 0},
        {"grow, range 12 aspect -50: across 6", 257, 129, 12, -0.5f, 0},
        {"grow, range 60: walks of 960", 1000, 90, 60, 0, 0},
        {"grow, picture smaller than a window", 5, 3, 10, 0, 0},
        {"fixed repeat, range 10", 640, 360, 10, 0, 2},
        {"fixed repeat, range 9, odd sizes", 333, 181, 9, 0, 2},
        {"fixed repeat, range 20 aspect -30", 215, 143, 20, -0.3f, 2},
        {"fixed repeat, picture smaller than a window", 7, 5, 12, 0, 2},
        {"fixed fade, range 11", 199, 101, 11, 0, 1},
    };
    const bool vector = Media::BoxSumRows::vectorized();
    for (const bool plain : {false, true}) {
        Media::BoxSumRows::allowVector() = !plain;
        for (const Row& row : rows) {
            const std::string name = std::string(row.name) + (plain ? ", plain conversions" : "");
            auto image = alphaPicture(row.w, row.h);
            ASSERT_TRUE(image) << "ffmpeg made no picture";
            auto picture = upload(*image);
            ASSERT_NE(picture->processorRows(), nullptr) << name;
            Effect::BokashiFilter processor, passes;
            passes.onProcessor = false;
            const Blurred a = run(processor, picture, row.size, row.aspect, row.variant);
            const Blurred b = run(passes, picture, row.size, row.aspect, row.variant);
            ASSERT_EQ(a.width, b.width) << name;
            ASSERT_EQ(a.height, b.height) << name;
            EXPECT_EQ(differing(a, b), 0u) << name;
            // The processor ran it: no pass wrote a pixel, its walks are counted as its own (across:
            // the picture's rows into the output's width; down: those columns into the output's
            // height), and its rows stay with the result.
            EXPECT_EQ(a.passPixels, 0u) << name;
            EXPECT_EQ(a.processorPixels, uint64_t(a.width) * (row.h + a.height)) << name;
            EXPECT_TRUE(a.rowsKept) << name;
            EXPECT_GT(b.passPixels, 0u) << name;
            EXPECT_EQ(b.processorPixels, 0u) << name;
            EXPECT_FALSE(b.rowsKept) << name;
        }
        if (!vector)
            break;
    }
    Media::BoxSumRows::allowVector() = true;
}

// A second blur reads the first one's kept rows and stays on the processor; the filter's own entry
// (the grown canvas) takes the same path.
TEST_F(BlurProcessor, ABlurOfABlurReadsTheKeptRows) {
    if (!Media::PixelConvert::available())
        GTEST_SKIP() << "no processor upload on this machine";
    auto image = alphaPicture(240, 136);
    ASSERT_TRUE(image) << "ffmpeg made no picture";
    Effect::BokashiFilter processor, passes;
    passes.onProcessor = false;
    processor.range.setValue(10, 0);
    passes.range.setValue(10, 0);
    Render::RenderingObject context;
    auto once = processor.filterVideo(context, upload(*image));
    ASSERT_NE(once->processorRows(), nullptr);
    const Blurred a = run(processor, once, 6, 0, 2);
    const Blurred b = run(passes, passes.filterVideo(context, upload(*image)), 6, 0, 2);
    EXPECT_EQ(a.passPixels, 0u);
    EXPECT_EQ(differing(a, b), 0u);
}

// The passes run where the probe finds other bits (a fault put into the probe's processor result),
// where the picture has no processor rows, and where its texture was written after they were kept;
// their output holds no rows.
TEST_F(BlurProcessor, ThePassesRunWhereTheProcessorCannotGiveTheirBits) {
    if (!Media::PixelConvert::available())
        GTEST_SKIP() << "no processor upload on this machine";
    auto image = alphaPicture(160, 90);
    ASSERT_TRUE(image) << "ffmpeg made no picture";
    Effect::BokashiFilter passes;
    passes.onProcessor = false;
    const Blurred reference = run(passes, upload(*image), 10, 0, 0);

    struct Case {
        const char* name;
        bool fault;
        int picture; // 0 uploaded with rows, 1 uploaded as half floats (no rows), 2 written after
    } cases[] = {
        {"the probe differs", true, 0},
        {"no processor rows", false, 1},
        {"the texture written after the upload", false, 2},
    };
    for (const Case& c : cases) {
        Effect::BokashiFilter::forgetProbes();
        Effect::BokashiFilter::probeFault() = c.fault;
        std::shared_ptr<Media::ResourceBuffer> picture = upload(*image);
        if (c.picture == 1) {
            auto halves = Media::ImageBuffer::create(10, 160, 90);
            Media::Direct3DService::Get().context()->readTexture(*picture->texture, halves->data.data(),
                                                                 static_cast<uint32_t>(halves->pitch));
            picture = upload(*halves);
        } else if (c.picture == 2) {
            // Copied onto itself: the same pixels, but a write the rows cannot follow.
            auto copy = picture->clone();
            Media::Direct3DService::Get().context()->copyResource(*picture->texture, *copy->texture);
        }
        Effect::BokashiFilter blur;
        const Blurred b = run(blur, picture, 10, 0, 0);
        Effect::BokashiFilter::probeFault() = false;
        EXPECT_EQ(picture->processorRows() != nullptr, c.picture == 0) << c.name;
        EXPECT_GT(b.passPixels, 0u) << c.name;
        EXPECT_FALSE(b.rowsKept) << c.name;
        EXPECT_EQ(differing(b, reference), 0u) << c.name;
        if (c.fault) {
            // The rows were there: only the probe kept the passes.
            EXPECT_FALSE(blur.processorSums(0, 0).has_value());
        }
    }
    Effect::BokashiFilter::forgetProbes();
    Effect::BokashiFilter blur;
    EXPECT_TRUE(blur.processorSums(0, 0).has_value()) << "the software driver's passes are the processor's";
}

} // namespace
