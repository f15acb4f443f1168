// The transfer paths between processor images and GPU buffers: pooled textures, plain copies
// without a pass, read-backs straight into the caller's image.

#include "media/direct3d_service.h"
#include "media/frame_read.h"
#include "media/image_buffer.h"
#include "media/pixel_convert.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/row_workers.h"
#include "media/shader.h"
#include "platform/gpu/pass_counter.h"
#include "platform/gpu/resource_pool.h"
#include "tests/support/gpu_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <atomic>
#include <functional>
#include <thread>

using namespace Media;
using Platform::Gpu::ResourcePool;

namespace {

class GpuTransfer : public ::Test::GpuFixture {
protected:
    void TearDown() override {
        ResourcePool::current().clear();
        ::Test::GpuFixture::TearDown();
    }
};

// Half floats that a copy must keep bit for bit: zeros of both signs, subnormals, values beyond 1,
// negatives, the largest finite value, infinity.
const uint16_t kHalves[] = {0x0000, 0x8000, 0x0001, 0x03FF, 0x8201, 0x3C00, 0x3C01, 0x4900, 0xC500,
                            0x7BFF, 0x7C00, 0x3555, 0x2E66, 0x1234, 0xB800, 0x0400};

std::shared_ptr<ImageBuffer> halfImage(int width, int height) {
    auto image = ImageBuffer::create(10, width, height);
    std::memset(image->data.data(), 0x7E, image->data.size);  // padding
    size_t i = 0;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(image->row(y));
        for (int x = 0; x < width * 4; ++x)
            row[x] = kHalves[i++ % std::size(kHalves)];
    }
    return image;
}

std::vector<uint16_t> rowsOf(const ImageBuffer& image) {
    std::vector<uint16_t> out;
    for (int y = 0; y < image.height; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(image.row(y));
        out.insert(out.end(), row, row + image.width * 4);
    }
    return out;
}

// frame made w x h and filled with the half texels texelOf(i) gives, i counted along the rows.
template <class TexelOf>
void fillFrame(RenderBuffer& frame, int w, int h, const TexelOf& texelOf) {
    auto image = ImageBuffer::create(10, w, h);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(image->row(y));
        for (int x = 0; x < w; ++x) {
            const std::array<uint16_t, 4> texel = texelOf(uint32_t(y * w + x));
            std::copy(texel.begin(), texel.end(), row + x * 4);
        }
    }
    frame.createTexture2D(w, h);
    frame.direct3D->context()->updateSubresource(*frame.texture, image->data.data(), static_cast<uint32_t>(image->pitch));
}

// The pixels that the passes of body draw.
template <class Body>
uint64_t pixelsDrawnBy(const Body& body) {
    Platform::Gpu::setPassCounting(true);
    const uint64_t before = Platform::Gpu::passPixels();
    body();
    const uint64_t drawn = Platform::Gpu::passPixels() - before;
    Platform::Gpu::setPassCounting(false);
    return drawn;
}

// Rows whose first w 4-byte pixels differ.
int differingRows(const ImageBuffer& a, const ImageBuffer& b, int w) {
    int differing = 0;
    for (int y = 0; y < std::min(a.height, b.height); ++y)
        differing += std::memcmp(a.row(y), b.row(y), size_t(w) * 4) != 0;
    return differing;
}

} // namespace

TEST_F(GpuTransfer, PlainCopiesKeepEveryBitOfTheCopyPass) {
    const int w = 7, h = 3;
    const auto image = halfImage(w, h);
    const int32_t yuv[2] = {0, 0};

    // Upload: the rows go into the target as they are.
    ResourceBuffer uploaded(1, 1);
    ResourceConvert::convert(*image, uploaded, yuv);
    // The reference: the copy pass from a texture holding the same rows.
    ResourceBuffer source(0, 0, 10);
    source.createFromImage(*image);
    RenderBuffer passed(10, 1, 0);
    passed.createTexture2D(w, h);
    service->commonPixelShader(2).draw(passed, source);

    RenderBuffer frame(10, 1, 0);
    frame.createTexture2D(w, h);
    service->context()->copyResource(*frame.texture, *uploaded.texture);
    std::shared_ptr<ImageBuffer> direct, reference;
    frame.convertToImageBuffer(direct, 10, true);  // the frame's own format: read without a pass
    reference = passed.createImageBuffer();
    EXPECT_EQ(rowsOf(*direct), rowsOf(*image));
    EXPECT_EQ(rowsOf(*reference), rowsOf(*image));
    EXPECT_EQ(direct->pitch, 64);
}

TEST_F(GpuTransfer, EightBitUploadsGiveThePassesBitsWhereverTheyConvert) {
    // Odd width (a lone last pixel), every alpha byte, colour bytes that vary along the row.
    const int w = 257, h = 256;
    const int32_t yuv[2] = {0, 0};
    for (const int32_t format : {28, 87, 88}) {
        auto image = ImageBuffer::create(format, w, h);
        std::memset(image->data.data(), 0xA5, image->data.size);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = image->row(y) + x * 4;
                p[0] = static_cast<uint8_t>(x * 13 + y);
                p[1] = static_cast<uint8_t>(x);
                p[2] = static_cast<uint8_t>(255 - x);
                p[3] = static_cast<uint8_t>(y);
            }
        ResourceBuffer uploaded(*image, yuv);
        // Today's pass: the rows as a texture of their format, the premultiply or opaque pass.
        ResourceBuffer rows(0, 0, format);
        rows.createFromImage(*image);
        ResourceBuffer passed(w, h);
        service->commonPixelShader(format == 88 ? 14 : 12).draw(passed, rows, nullptr);
        std::vector<uint16_t> a(static_cast<size_t>(w) * h * 4), b(a.size());
        service->context()->readTexture(*uploaded.texture, a.data(), w * 8);
        service->context()->readTexture(*passed.texture, b.data(), w * 8);
        EXPECT_TRUE(a == b) << "format " << format;
    }
    // The software driver's passes round as the processor's conversion does, so uploads take it.
    if (PixelConvert::available()) {
        EXPECT_TRUE(service->cpuUpload([] { return false; }));
    }
}

TEST_F(GpuTransfer, OpaqueReadBackGivesThePassesBytesWithoutAPass) {
    // Every colour half value from below 0 to past 1 in some channel, alpha below 1 too, on an odd
    // width: the export's read (88) must equal the opaque pass read back, and run no pass.
    const int w = 129, h = 131;
    RenderBuffer frame(10, 1, 0);
    fillFrame(frame, w, h, [](uint32_t i) {
        return std::array<uint16_t, 4>{static_cast<uint16_t>(i % 0x3C02), static_cast<uint16_t>(0x3C00 - i % 0x3C00),
                                       kHalves[i % std::size(kHalves)], static_cast<uint16_t>((i * 5) % 0x3C01)};
    });
    RenderBuffer passed(88, 1, 0);
    passed.createTexture2D(w, h);
    service->commonPixelShader(14).draw(passed, frame.createShaderResourceView(), nullptr);
    ImageBuffer reference;
    passed.readImageBuffer(reference);

    std::shared_ptr<ImageBuffer> read;
    frame.convertToImageBuffer(read, 88, true); // the probe the fold makes once runs here, uncounted
    const uint64_t drawn = pixelsDrawnBy([&] { frame.convertToImageBuffer(read, 88, true); });
    ASSERT_TRUE(read);
    ASSERT_EQ(read->format, 88);
    ASSERT_EQ(read->pitch, reference.pitch);
    EXPECT_EQ(differingRows(*read, reference, w), 0) << "rows that differ from the pass";
    EXPECT_EQ(drawn, 0u) << "pixels drawn by the read";
}

TEST_F(GpuTransfer, ByteReadBacksGiveThePassesBytesForEveryHalfValueWithoutAPass) {
    // Every half value in the red channel, unrelated ones in green and blue, alphas over the whole
    // range and within 0 .. 1; an odd width and a height that ends in a part of a band of rows.
    const int w = 257, h = 259;
    RenderBuffer frame(10, 1, 0);
    fillFrame(frame, w, h, [](uint32_t i) {
        return std::array<uint16_t, 4>{static_cast<uint16_t>(i), static_cast<uint16_t>(i * 40503u + 11u),
                                       static_cast<uint16_t>(~i * 3u),
                                       static_cast<uint16_t>(i % 3 == 0 ? i * 7919u : (i * 5u) % 0x3C01u)};
    });

    struct Case {
        int32_t format;
        bool straight;
        int pass;
    };
    // The export's opaque read and the player's read clamped to alpha.
    for (const Case c : {Case{88, true, 14}, Case{28, false, 15}}) {
        RenderBuffer passed(c.format, 1, 0);
        passed.createTexture2D(w, h);
        service->commonPixelShader(c.pass).draw(passed, frame.createShaderResourceView(), nullptr);
        ImageBuffer reference;
        passed.readImageBuffer(reference);

        std::shared_ptr<ImageBuffer> read;
        frame.convertToImageBuffer(read, c.format, c.straight); // a probe made once per process runs here
        const uint64_t drawn = pixelsDrawnBy([&] { frame.convertToImageBuffer(read, c.format, c.straight); });
        ASSERT_TRUE(read);
        ASSERT_EQ(read->format, c.format);
        ASSERT_EQ(read->pitch, reference.pitch);
        EXPECT_EQ(differingRows(*read, reference, w), 0) << "rows that differ from pass " << c.pass;
        EXPECT_EQ(drawn, 0u) << "pixels drawn by the read into format " << c.format;
    }
}

// The straight (un-premultiplied) bytes of pass 13 for texelOf's frame of w x h.
template <class TexelOf>
void straightPassBytes(Direct3DService& d3d, int32_t format, int w, int h, const TexelOf& texelOf, ImageBuffer& bytes) {
    RenderBuffer frame(10, 1, 0);
    fillFrame(frame, w, h, texelOf);
    RenderBuffer passed(format, 1, 0);
    passed.createTexture2D(w, h);
    d3d.commonPixelShader(13).draw(passed, frame.createShaderResourceView(), nullptr);
    passed.readImageBuffer(bytes);
}

TEST_F(GpuTransfer, StraightReadBacksGiveThePassesBytesForEveryAlphaWithoutAPass) {
    // Every half value as alpha and in each colour channel beside unrelated ones: zero alphas of
    // both signs, NaN, infinities, negatives, values past 1; premultiplied colours under alphas of
    // 0 .. 1. Odd widths, a height that ends in a short band (bands are 32 rows), one row, one column.
    const auto h16 = [](uint32_t v) { return static_cast<uint16_t>(v); };
    const std::function<std::array<uint16_t, 4>(uint32_t)> texels[] = {
        [&](uint32_t i) { return std::array<uint16_t, 4>{h16(i * 40503u + 7u), h16(~i), h16(i * 9973u), h16(i)}; },
        [&](uint32_t i) { return std::array<uint16_t, 4>{h16(i), h16(i * 3u), h16(i ^ 0x8000u), h16(i * 7919u)}; },
        [&](uint32_t i) {
            const uint32_t a = (i * 13u) % 0x3C01u;
            return std::array<uint16_t, 4>{h16(i % (a + 1u)), h16((i * 7u) % (a + 1u)), h16(a - i % (a + 1u)), h16(a)};
        },
    };
    struct Size {
        int w, h;
    };
    for (const int32_t format : {28, 87})
        for (const Size size : {Size{257, 259}, Size{131, 1}, Size{1, 67}})
            for (size_t t = 0; t < std::size(texels); ++t) {
                SCOPED_TRACE(::testing::Message() << "format " << format << ", " << size.w << " x " << size.h
                                                  << ", texels " << t);
                // Each texel set starts anew on every size: the whole range of i lands in the frame
                // where it fits, so the 257 x 259 frame holds every half value once per channel.
                ImageBuffer reference;
                straightPassBytes(*service, format, size.w, size.h, texels[t], reference);
                RenderBuffer frame(10, 1, 0);
                fillFrame(frame, size.w, size.h, texels[t]);
                std::shared_ptr<ImageBuffer> read;
                frame.convertToImageBuffer(read, format, true); // the check made once per process runs here
                const uint64_t drawn = pixelsDrawnBy([&] { frame.convertToImageBuffer(read, format, true); });
                ASSERT_TRUE(read);
                ASSERT_EQ(read->format, format);
                ASSERT_EQ(read->pitch, reference.pitch);
                EXPECT_EQ(differingRows(*read, reference, size.w), 0) << "rows that differ from the pass";
                EXPECT_EQ(drawn, 0u) << "pixels drawn by the read";
            }
}

TEST_F(GpuTransfer, BandReadsOnTheHelpersSeeTheLatestPassOfTheFrame) {
    // The frame is drawn by a pass and read at once, again and again with other contents: every
    // band, whichever thread's context reads it, must hold the last pass's pixels.
    const int w = 97, h = 203;
    RenderBuffer source(10, 1, 0), frame(10, 1, 0);
    frame.createTexture2D(w, h);
    RowWorkers helpers(3);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        fillFrame(source, w, h, [round](uint32_t i) {
            const auto v = static_cast<uint16_t>(0x3000 + (i * 11u + uint32_t(round) * 977u) % 0x0C00);
            return std::array<uint16_t, 4>{v, static_cast<uint16_t>(v ^ 0x0155), static_cast<uint16_t>(0x3C00 - (v & 0xFF)),
                                           0x3C00};
        });
        service->commonPixelShader(2).draw(frame, source.createShaderResourceView(), nullptr);
        ImageBuffer read;
        ASSERT_TRUE(FrameRead::read(frame, FrameRead::Kind::Opaque, read, helpers));
        RenderBuffer passed(88, 1, 0);
        passed.createTexture2D(w, h);
        service->commonPixelShader(14).draw(passed, frame.createShaderResourceView(), nullptr);
        ImageBuffer reference;
        passed.readImageBuffer(reference);
        EXPECT_EQ(differingRows(read, reference, w), 0) << "rows that differ from the last pass";
    }
}

TEST_F(GpuTransfer, BandReadsOfAFrameWhoseClearWaitsForItsFirstUseSeeTheClear) {
    // A frame drawn by a pass, then cleared to transparent for its first use with nothing drawn
    // after: the read is that first use, and every band, whichever thread reads it, must see the
    // clear, not the pass's pixels under it.
    const int w = 97, h = 203;
    RenderBuffer source(10, 1, 0), frame(10, 1, 0);
    frame.createTexture2D(w, h);
    RowWorkers helpers(3);
    static constexpr float transparent[4] = {0, 0, 0, 0};
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        fillFrame(source, w, h, [round](uint32_t i) {
            const auto v = static_cast<uint16_t>(0x3000 + (i * 13u + uint32_t(round) * 331u) % 0x0C00);
            return std::array<uint16_t, 4>{v, v, v, 0x3C00};
        });
        service->commonPixelShader(2).draw(frame, source.createShaderResourceView(), nullptr);
        frame.clearWhenUsed(transparent);
        ImageBuffer read;
        ASSERT_TRUE(FrameRead::read(frame, FrameRead::Kind::Straight, read, helpers));
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = read.row(y);
            wrong += std::any_of(row, row + size_t(w) * 4, [](uint8_t b) { return b != 0; });
        }
        EXPECT_EQ(wrong, 0) << "rows that do not hold the clear";
    }
}

TEST_F(GpuTransfer, ReadsGoOnWhileOtherHelpersContextsAreMadeAndDestroyed) {
    // One thread reads a frame again and again on its helpers while this one reads it on sets of
    // helpers made and ended each time (their contexts made and destroyed with the other's reads in
    // flight); then the frame is freed and a frame of another size read on the same helpers.
    const int w = 150, h = 101;
    const auto texelOf = [](uint32_t i) {
        return std::array<uint16_t, 4>{static_cast<uint16_t>(i * 37u), static_cast<uint16_t>(i * 40503u),
                                       static_cast<uint16_t>(i), static_cast<uint16_t>((i * 5u) % 0x3C01u)};
    };
    ImageBuffer reference;
    straightPassBytes(*service, 28, w, h, texelOf, reference);
    auto frame = std::make_unique<RenderBuffer>(10, 1, 0);
    fillFrame(*frame, w, h, texelOf);
    service->context()->finish();

    RowWorkers kept(2);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, wrong{0};
    std::thread reader([&] {
        // This thread's own context reads the shared frame; the frame is finished above.
        RenderBuffer view(10, 1, 0);
        view.texture = frame->texture;
        view.width = w;
        view.height = h;
        view.direct3D = frame->direct3D;
        while (!stop.load()) {
            ImageBuffer read;
            if (!FrameRead::read(view, FrameRead::Kind::Straight, read, kept) || differingRows(read, reference, w) != 0)
                wrong.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    for (int round = 0; round < 4; ++round) {
        RowWorkers made(3);
        ImageBuffer read;
        ASSERT_TRUE(FrameRead::read(*frame, FrameRead::Kind::Straight, read, made));
        EXPECT_EQ(differingRows(read, reference, w), 0) << "round " << round;
    }
    while (reads.load() < 4)
        std::this_thread::yield();
    stop.store(true);
    reader.join();
    EXPECT_EQ(wrong.load(), 0) << "of " << reads.load() << " reads on the other thread";

    frame.reset();
    ImageBuffer smallReference;
    straightPassBytes(*service, 28, 33, 40, texelOf, smallReference);
    RenderBuffer small(10, 1, 0);
    fillFrame(small, 33, 40, texelOf);
    ImageBuffer read;
    ASSERT_TRUE(FrameRead::read(small, FrameRead::Kind::Straight, read, kept));
    EXPECT_EQ(differingRows(read, smallReference, 33), 0);
}

TEST_F(GpuTransfer, ReadBackRefillsTheCallersImageUnlessItIsShared) {
    RenderBuffer frame(10, 1, 0);
    frame.createTexture2D(5, 2);
    const float colour[4] = {0.5f, 0.25f, 0.0f, 0.5f};
    frame.clear(colour);

    auto out = ImageBuffer::create(28, 16, 16);  // larger: its storage is kept
    ImageBuffer* object = out.get();
    const uint8_t* storage = out->data.data();
    frame.convertToImageBuffer(out, 28, true);
    EXPECT_EQ(out.get(), object);
    EXPECT_EQ(out->data.data(), storage);
    ASSERT_EQ(out->width, 5);
    EXPECT_EQ(out->pitch, 32);
    EXPECT_EQ(out->format, 28);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint8_t* p = out->row(y) + x * 4;
            EXPECT_EQ(p[0], 255);
            EXPECT_NEAR(p[1], 128, 1);
            EXPECT_EQ(p[2], 0);
            EXPECT_NEAR(p[3], 128, 1);
        }

    // Someone else holds the image: it stays as it is and the caller gets a new one.
    const auto kept = out;
    const float other[4] = {0, 0, 1, 1};
    frame.clear(other);
    frame.convertToImageBuffer(out, 28, true);
    EXPECT_NE(out.get(), kept.get());
    EXPECT_EQ(kept->row(0)[0], 255);
    EXPECT_EQ(out->row(0)[2], 255);
    EXPECT_EQ(out->row(0)[0], 0);
}

TEST_F(GpuTransfer, DisplayCopyShowsTheLatestFrameOfEverySize) {
    DisplayImageBuffer display;
    RenderBuffer small(10, 1, 0), large(10, 1, 0);
    small.createTexture2D(3, 2);
    large.createTexture2D(40, 9);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    small.clear(red);
    large.clear(green);
    display.copyFrom(large);
    display.copyFrom(small);
    ASSERT_EQ(display.image.width, 3);
    EXPECT_EQ(display.image.row(1)[8], 255);
    display.copyFrom(large);
    ASSERT_EQ(display.image.width, 40);
    EXPECT_EQ(display.image.pitch, 160);
    EXPECT_EQ(display.image.row(8)[39 * 4 + 1], 255);
    EXPECT_EQ(display.image.row(8)[39 * 4 + 0], 0);
}

TEST_F(GpuTransfer, AFrameOfTransfersAllocatesNothingAfterTheFirst) {
    const int w = 33, h = 17;
    auto rgba = ImageBuffer::create(28, w, h);
    std::memset(rgba->data.data(), 0x80, rgba->data.size);
    const auto half = halfImage(w, h);
    auto yuy2 = ImageBuffer::create(107, w + 1, h);
    std::memset(yuy2->data.data(), 0x60, yuy2->data.size);
    const int32_t yuv[2] = {0, 0};
    ResourceBuffer target(w, h);
    std::shared_ptr<ImageBuffer> straight, own, yc48, packed;
    DisplayImageBuffer display;
    auto& pool = ResourcePool::current();
    // A slow machine (a sanitizer build under load) can take longer per frame than the idle
    // limit: keep idle objects for the whole test so only reuse is measured.
    const auto savedLimits = pool.limits();
    auto keepAll = savedLimits;
    keepAll.maxIdle = std::chrono::hours(1);
    pool.setLimits(keepAll);
    struct Restore {
        ResourcePool& pool;
        ResourcePool::Limits limits;
        ~Restore() { pool.setLimits(limits); }
    } restore{pool, savedLimits};
    const auto frame = [&] {
        ResourceConvert::convert(*rgba, target, yuv);
        ResourceBuffer fromHalf(*half, yuv);
        ResourceBuffer fromYuy2(*yuy2, yuv);
        RenderBuffer composite(10, 1, 0);
        composite.createTexture2D(w, h);
        service->commonPixelShader(2).draw(composite, target);
        auto copy = target.clone();
        std::unique_ptr<ResourceBuffer> exact;
        composite.createResourceBuffer(exact, true);
        composite.convertToImageBuffer(straight, 28, true);
        composite.convertToImageBuffer(own, 10, false);
        composite.convertToImageBuffer(yc48, 13, false);
        composite.convertToImageBuffer(packed, 107, false);
        display.copyFrom(composite);
    };
    frame();
    const auto first = pool.counters();
    frame();
    frame();
    const auto later = pool.counters();
    EXPECT_EQ(later.created, first.created) << "textures and buffers made after the first frame";
    EXPECT_GT(later.reused, first.reused);
    EXPECT_EQ(straight->width, w);
    EXPECT_EQ(packed->format, 107);
}

// A picture converted on the processor (8-bit, or a movie frame's YUY2) keeps the rows it was
// uploaded from, equal to its texture, until the texture is written by any means; rows already in
// the pixel format and pictures the caches keep hold none.
TEST_F(GpuTransfer, ProcessorUploadsKeepTheirRowsUntilTheTextureIsWritten) {
    if (!PixelConvert::available())
        GTEST_SKIP() << "no processor conversion on this machine";
    const int w = 37, h = 21;
    const int32_t yuv[2] = {0, 0};
    auto straight = ImageBuffer::create(28, w, h);
    auto movie = ImageBuffer::create(Platform::Gpu::Dxgi::YUY2, w + 1, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w * 4; ++x)
            straight->row(y)[x] = static_cast<uint8_t>(x * 7 + y * 3);
        for (int x = 0; x < (w + 1) * 2; ++x)
            movie->row(y)[x] = static_cast<uint8_t>(x * 5 + y * 11 + 16);
    }
    auto rowsMatch = [](ResourceBuffer& buffer) {
        Platform::Gpu::Texture2D* rows = buffer.processorRows();
        if (!rows)
            return false;
        std::vector<uint8_t> pixels(size_t(buffer.width) * buffer.height * 8);
        buffer.direct3D->context()->readTexture(*buffer.texture, pixels.data(), buffer.width * 8);
        for (uint32_t y = 0; y < buffer.height; ++y)
            if (std::memcmp(rows->stagingData() + size_t(y) * rows->rowPitch(), &pixels[size_t(y) * buffer.width * 8],
                            size_t(buffer.width) * 8) != 0)
                return false;
        return true;
    };
    for (const auto* image : {straight.get(), movie.get()}) {
        ResourceBuffer uploaded(*image, yuv);
        EXPECT_TRUE(rowsMatch(uploaded)) << "format " << image->format;
    }
    ResourceBuffer half(*halfImage(w, h), yuv);
    EXPECT_EQ(half.processorRows(), nullptr);

    ResourceBuffer other(w, h);
    const float red[4] = {1, 0, 0, 1};
    const struct {
        const char* name;
        std::function<void(ResourceBuffer&)> write;
    } writes[] = {
        {"cleared", [&](ResourceBuffer& b) { b.clear(red); }},
        {"part cleared", [&](ResourceBuffer& b) { b.clearRect(red, 1, 1, 2, 2); }},
        {"copied into", [&](ResourceBuffer& b) { service->context()->copyResource(*b.texture, *other.texture); }},
        {"a region copied into", [&](ResourceBuffer& b) {
             Platform::Gpu::Box box{0, 0, 0, 2, 2, 1};
             service->context()->copySubresourceRegion(*b.texture, 3, 3, *other.texture, &box);
         }},
        {"uploaded into", [&](ResourceBuffer& b) {
             const auto rows = halfImage(w, h);
             service->context()->updateSubresource(*b.texture, rows->data.data(), static_cast<uint32_t>(rows->pitch));
         }},
        {"drawn into", [&](ResourceBuffer& b) { service->commonPixelShader(2).draw(b, other, nullptr); }},
    };
    for (const auto& write : writes) {
        ResourceBuffer uploaded(*straight, yuv);
        ASSERT_TRUE(rowsMatch(uploaded)) << write.name;
        // Reading it changes nothing.
        ResourceBuffer read(w, h);
        service->commonPixelShader(2).draw(read, uploaded, nullptr);
        EXPECT_TRUE(rowsMatch(uploaded)) << write.name;
        write.write(uploaded);
        EXPECT_EQ(uploaded.processorRows(), nullptr) << write.name;
    }
    // Rows of another size are not kept.
    ResourceBuffer uploaded(*straight, yuv);
    CpuAccessBuffer wrong(w + 1, h, Platform::Gpu::Dxgi::R16G16B16A16_FLOAT);
    uploaded.keepRows(wrong.shared());
    EXPECT_EQ(uploaded.processorRows(), nullptr);
}

// A movie frame converted on the processor leaves its rows on the texture: they go up on its first
// use, and a frame converted into the same picture before that is never uploaded.
TEST_F(GpuTransfer, AMovieFramesRowsGoUpOnlyWhenItsTextureIsUsed) {
    if (!PixelConvert::available())
        GTEST_SKIP() << "no processor conversion on this machine";
    const int w = 38, h = 21;
    const int32_t yuv[2] = {0, 0};
    auto frameOf = [&](int seed) {
        auto movie = ImageBuffer::create(Platform::Gpu::Dxgi::YUY2, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 2; ++x)
                movie->row(y)[x] = static_cast<uint8_t>(x * 5 + y * 11 + 16 + seed);
        return movie;
    };
    auto texels = [&](ResourceBuffer& buffer) {
        std::vector<uint8_t> pixels(size_t(buffer.width) * buffer.height * 8);
        buffer.direct3D->context()->readTexture(*buffer.texture, pixels.data(), buffer.width * 8);
        return pixels;
    };
    auto rowsOfBuffer = [](ResourceBuffer& buffer) {
        std::vector<uint8_t> out;
        Platform::Gpu::Texture2D* rows = buffer.processorRows();
        if (!rows)
            return out;
        for (uint32_t y = 0; y < buffer.height; ++y)
            out.insert(out.end(), rows->stagingData() + size_t(y) * rows->rowPitch(),
                       rows->stagingData() + size_t(y) * rows->rowPitch() + size_t(buffer.width) * 8);
        return out;
    };
    const auto first = frameOf(0), second = frameOf(40);
    const uint64_t uploads = Platform::Gpu::Texture2D::lateUploads();
    ResourceBuffer picture(*first, yuv);
    EXPECT_TRUE(picture.texture->holdsPendingRows());
    const std::vector<uint8_t> firstRows = rowsOfBuffer(picture);
    ASSERT_FALSE(firstRows.empty());
    // The next frame into the same picture before any use: the first frame's rows never go up.
    ResourceConvert::convert(*second, picture, yuv);
    EXPECT_TRUE(picture.texture->holdsPendingRows());
    EXPECT_EQ(Platform::Gpu::Texture2D::lateUploads(), uploads);
    const std::vector<uint8_t> secondRows = rowsOfBuffer(picture);
    ASSERT_FALSE(secondRows.empty());
    EXPECT_NE(firstRows, secondRows);
    EXPECT_EQ(texels(picture), secondRows);
    EXPECT_EQ(Platform::Gpu::Texture2D::lateUploads(), uploads + 1);
    EXPECT_FALSE(picture.texture->holdsPendingRows());
    EXPECT_NE(picture.processorRows(), nullptr) << "a read keeps the rows";
}
