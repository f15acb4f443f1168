/*
 * Tests the YUV colour tables and the conversions between packed YUV images and GPU pictures.
 * InitializeColorTable parses keyed rows of a name, a minimum height and nine more numbers into
 * the yuv2rgb and rgb2yuv tables read by later lookups in the same test. GPU tests upload images
 * through ResourceBuffer with a {table index, range} pair, where range 0 selects the limited block
 * and 1 the full block. The half-float result is then read back.
 */
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "media/yuv_format.h"
#include "platform/gpu/pass_counter.h"
#include "tests/core/log_capture.h"
#include "tests/support/gpu_fixture.h"

#include "core/exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Media;

TEST(YuvFormat, ReadsRowsUntilTheFirstMissingKey) {
    // The keys run 0, 1, 3; the missing key 2 ends the read, so row 3 is never loaded and the
    // table holds 2 entries.
    YUVformat::InitializeColorTable({{"0", "A,0,1,0,0,0,1,0,0,0,1"}, {"1", "B,720,1,0,0,0,1,0,0,0,1"}, {"3", "C,0,1,0,0,0,1,0,0,0,1"}},
                                    {{"0", "X,0,1,0,0,0,1,0,0,0,1"}});
    ASSERT_EQ(YUVformat::yuv2rgb().entries.size(), 2u);
    // chooseByHeight picks the entry whose minimum height the picture reaches: a height of 720
    // reaches B's 720, while 719 reaches only A's 0.
    EXPECT_EQ(YUVformat::chooseByHeight(YUVformat::yuv2rgb(), 720), 1);
    EXPECT_EQ(YUVformat::chooseByHeight(YUVformat::yuv2rgb(), 719), 0);
    // An index of 9, past both entries, yields the last entry, even though height 100 alone would
    // select entry 0.
    EXPECT_EQ(&YUVformat::chooseEntry(YUVformat::yuv2rgb(), 9, 100), &YUVformat::yuv2rgb().entries[1]);
    // Names not in the tables, including the empty name, map to 0; X, the only RGB2YUV row, maps
    // to 1.
    EXPECT_EQ(YUVformat::getColorTableIndex(L""), 0);
    EXPECT_EQ(YUVformat::getColorTableIndex(L"unknown"), 0);
    EXPECT_EQ(YUVformat::getColorTableIndex(L"X"), 1);
}

TEST(YuvFormat, EachRowIsLoggedWithItsTableIndexAndName) {
    ::Test::LogCapture log;
    YUVformat::InitializeColorTable({{"0", "BT.601,0,1,0,0,0,1,0,0,0,1"}}, {{"0", "BT.709,720,1,0,0,0,1,0,0,0,1"}});
    std::vector<std::string> texts;
    for (const auto& line : log.ofType("INFO"))
        if (line.tag == "Media::YUVformat::InitializeColorTable")
            texts.push_back(line.text);
    // Each row is logged as "[TABLE] key: name" under the InitializeColorTable tag.
    EXPECT_EQ(texts, (std::vector<std::string>{"[YUV2RGB] 0: BT.601", "[RGB2YUV] 0: BT.709"}));
}

TEST(YuvFormat, EqualMinimumHeightsChooseTheLaterEntry) {
    YUVformat::InitializeColorTable({{"0", "A,0,1,0,0,0,1,0,0,0,1"}, {"1", "B,0,1,0,0,0,1,0,0,0,1"}},
                                    {{"0", "X,0,1,0,0,0,1,0,0,0,1"}});
    // Both rows qualify for height 10 with a minimum of 0, and the later row wins.
    EXPECT_EQ(YUVformat::chooseByHeight(YUVformat::yuv2rgb(), 10), 1);
}

TEST(YuvFormat, BadRowsAndEmptyTablesFail) {
    // A row with too few numbers, a height that is not a number, or an empty RGB2YUV table each
    // cause a throw.
    EXPECT_THROW(YUVformat::InitializeColorTable({{"0", "A,0,1,0,0"}}, {{"0", "X,0,1,0,0,0,1,0,0,0,1"}}), System::Exception);
    EXPECT_THROW(YUVformat::InitializeColorTable({{"0", "A,zero,1,0,0,0,1,0,0,0,1"}}, {{"0", "X,0,1,0,0,0,1,0,0,0,1"}}),
                 System::Exception);
    EXPECT_THROW(YUVformat::InitializeColorTable({{"0", "A,0,1,0,0,0,1,0,0,0,1"}}, {}), System::Exception);
}

namespace {

class YuvUpload : public ::Test::GpuFixture {};

class YuvIdentity : public ::Test::GpuFixture {
protected:
    // Gives this fixture's service a YUV-to-RGB table with the single Identity row in place of the
    // test configuration's table.
    Media::Direct3DConfig config() override {
        auto c = ::Test::gpuTestConfig();
        c.yuv2rgb = {{"0", "Identity,0,1,0,0,0,1,0,0,0,1"}};
        return c;
    }
};

// Returns the four floats of pixel index from an RGBA float array.
std::vector<float> pixel(const std::vector<float>& pixels, int index) {
    return {pixels.begin() + index * 4, pixels.begin() + index * 4 + 4};
}

} // namespace

TEST_F(YuvIdentity, FullRangeYuy2DecodesThroughTheTable) {
    auto image = ImageBuffer::create(107, 2, 1);
    const uint8_t bytes[4] = {128, 128, 128, 128};  // Y0 U Y1 V
    std::memcpy(image->row(0), bytes, 4);
    // Table 0 in full range, so a Y of 128 gives 128 / 255 with no offset.
    const int32_t yuv[2] = {0, 1};
    ResourceBuffer buffer(*image, yuv);
    const auto pixels = ::Test::readHalfTexture(*buffer.texture);
    // Y passes to R, U - 128/255 to G.
    EXPECT_TRUE(::Test::pixelsNear(pixel(pixels, 0), {128 / 255.0f, 0, 0, 1}, 1e-3));
}

TEST_F(YuvUpload, Yuy2LimitedRangeBt601) {
    // Pixels: white, black, and a pair with different luma sharing red-ish chroma.
    const int w = 6;
    auto image = ImageBuffer::create(107, w, 1);
    // Bytes come in pairs as Y0 U Y1 V, so both pixels of a pair share U and V; for example, 81 90
    // 145 240 gives pixels 2 and 3 lumas of 81 and 145 with U 90 and V 240.
    const uint8_t bytes[12] = {235, 128, 16, 128, 81, 90, 145, 240, 16, 128, 235, 128};
    std::memcpy(image->row(0), bytes, sizeof(bytes));
    const int32_t yuv[2] = {0, 0};
    ResourceBuffer buffer(*image, yuv);
    const auto pixels = ::Test::readHalfTexture(*buffer.texture);
    const auto expect = [&](int x, float y8, float u8, float v8) {
        // Limited range maps Y 16 to 235 onto 0 to 1 and scales chroma by 224 around 128; for
        // example, Y 235 gives (235 - 16) / 219 = 1, which is white.
        const float Y = (y8 - 16) / 219.0f, U = (u8 - 128) / 224.0f, V = (v8 - 128) / 224.0f;
        const std::vector<float> rgb = {Y + 1.402f * V, Y - 0.344136f * U - 0.714136f * V, Y + 1.772f * U, 1};
        EXPECT_TRUE(::Test::pixelsNear(pixel(pixels, x), rgb, 2e-3)) << "pixel " << x;
    };
    expect(0, 235, 128, 128);
    expect(1, 16, 128, 128);
    expect(2, 81, 90, 240);
    expect(3, 145, 90, 240);
    expect(4, 16, 128, 128);
    expect(5, 235, 128, 128);
    // The red channel of the white pixel must reach 1.
    EXPECT_NEAR(pixels[0], 1.0f, 2e-3);
}

TEST_F(YuvUpload, Yuy2UploadsGiveThePassesBitsWithoutAPass) {
    // An odd width (a lone last pixel), every luma byte along the rows, chroma spread over the
    // picture; both ranges of the table. The upload must hold the YUY2 pass's bits and draw nothing.
    const int w = 513, h = 67;
    auto image = ImageBuffer::create(107, w, h);
    // A fixed-seed linear congruential sequence fills the chroma bytes so that runs repeat. Luma
    // counts up along each row and shifts by one per row, wrapping at 256.
    uint32_t seed = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < (w + 1) / 2; ++x) {
            seed = seed * 1103515245u + 12345u;
            uint8_t* p = image->row(y) + x * 4;
            p[0] = static_cast<uint8_t>(x * 2 + y);
            p[1] = static_cast<uint8_t>(seed >> 8);
            p[2] = static_cast<uint8_t>(x * 2 + 1 + y);
            p[3] = static_cast<uint8_t>(seed >> 16);
        }
    for (const int32_t range : {0, 1}) {
        const int32_t yuv[2] = {0, range};
        const auto& chosen = YUVformat::chooseEntry(YUVformat::yuv2rgb(), 0, h);
        const YUVformat::ConstantBlock& block = range ? chosen.full : chosen.limited;
        // The reference is built from the packed rows in a format-69 picture, drawn through the
        // service's YUY2 pass. It uses the block that table 0 and the picture height select for
        // this range.
        ResourceBuffer rows(0, 0, 69);
        rows.createFromImage(*image);
        std::shared_ptr<Platform::Gpu::Buffer> constants;
        ConstantBufferCommon::create(constants, &block, sizeof(block));
        ResourceBuffer passed(w, h);
        service->yuy2Shader().draw(passed, rows, constants.get(), nullptr);

        ResourceBuffer warm(*image, yuv); // a device is probed once per table, before the count
        // Only the second upload is counted, so any pixels drawn by passes during it would show up
        // in passPixels.
        Platform::Gpu::setPassCounting(true);
        const uint64_t before = Platform::Gpu::passPixels();
        ResourceBuffer uploaded(*image, yuv);
        const uint64_t drawn = Platform::Gpu::passPixels() - before;
        Platform::Gpu::setPassCounting(false);
        // The results are compared as raw half-float bits, four 16-bit values per pixel with a row
        // pitch of w * 8 bytes, so even a rounding difference counts.
        std::vector<uint16_t> a(size_t(w) * h * 4), b(a.size());
        service->context()->readTexture(*uploaded.texture, a.data(), w * 8);
        service->context()->readTexture(*passed.texture, b.data(), w * 8);
        size_t differing = 0;
        for (size_t i = 0; i < a.size(); ++i)
            differing += a[i] != b[i];
        EXPECT_EQ(differing, 0u) << "range " << range;
        EXPECT_EQ(drawn, 0u) << "range " << range;
    }
}

TEST_F(YuvUpload, Yc48DecodesWithItsScale) {
    auto image = ImageBuffer::create(13, 1, 1);
    const int16_t values[4] = {4096, 0, 0, 0};  // Y = 1.0 in YC48 units
    std::memcpy(image->row(0), values, sizeof(values));
    const int32_t yuv[2] = {0, 0};
    ResourceBuffer buffer(*image, yuv);
    EXPECT_TRUE(::Test::pixelsNear(::Test::readHalfTexture(*buffer.texture), {1, 1, 1, 1}, 2e-3));
}

TEST_F(YuvUpload, FrameEncodesToYuy2AndBackByTheTables) {
    const int w = 4, h = 2;
    RenderBuffer frame(10, 1, 0);
    // The frame is a 4 by 2 picture cleared to opaque mid-grey.
    frame.createTexture2D(w, h);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    frame.clear(grey);
    std::shared_ptr<ImageBuffer> yuy2;
    frame.convertToImageBuffer(yuy2, 107, false);
    ASSERT_EQ(yuy2->format, 107);
    EXPECT_EQ(yuy2->pitch, 32);
    // Grey in limited range: Y = 16 + 219 / 2, U = V = 128.
    EXPECT_NEAR(yuy2->row(1)[0], 126, 1);
    EXPECT_NEAR(yuy2->row(1)[1], 128, 1);
    EXPECT_NEAR(yuy2->row(1)[2], 126, 1);
    EXPECT_NEAR(yuy2->row(1)[3], 128, 1);
    const int32_t yuv[2] = {0, 0};
    ResourceBuffer back(*yuy2, yuv);
    const auto pixels = ::Test::readHalfTexture(*back.texture);
    // Pixel 5 is at x = 1 on row 1; the round trip through 8-bit YUY2 is allowed an error of 6e-3.
    EXPECT_TRUE(::Test::pixelsNear(pixel(pixels, 5), {0.5f, 0.5f, 0.5f, 1}, 6e-3));
}

TEST_F(YuvUpload, UnsupportedConversionsThrow) {
    auto image = ImageBuffer::create(28, 1, 1);
    ResourceBuffer target(1, 1, 28);
    const int32_t yuv[2] = {0, 0};
    // Converting a format-28 image into a picture throws, and so does encoding a format-28 frame
    // as format 107.
    EXPECT_THROW(ResourceConvert::convert(*image, target, yuv), System::Exception);
    RenderBuffer frame(28, 1, 0);
    frame.createTexture2D(2, 2);
    std::shared_ptr<ImageBuffer> out;
    EXPECT_THROW(ResourceConvert::convert(out, frame, 107), System::Exception);
}
