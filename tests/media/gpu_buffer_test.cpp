/*
 * Tests the GPU buffer types on a real device. They cover ResourceBuffer uploads from ImageBuffer
 * pictures, RenderBuffer targets with resolve, copy and read-back, and size clamping, cropping,
 * partial clears and region copies. They also cover the display copy to bytes, the shader-resource
 * bindings, and keeping old pixels before draws. Each test runs in GpuFixture, whose service
 * member provides the common pixel shaders. Results are checked by reading textures back as floats
 * through readHalfTexture and comparing them with pixelsNear.
 */
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "media/shader_buffer.h"
#include "tests/support/gpu_fixture.h"

#include "core/exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace Media;

namespace {

class GpuBuffer : public ::Test::GpuFixture {};

// An odd-width RGBA8 picture with straight alpha; rows padded to 32 bytes.
std::shared_ptr<ImageBuffer> makeRgba(int width, int height) {
    // Fills the whole allocation, padding included, with one byte value, so the checks would catch
    // padding leaking into the texture.
    auto image = ImageBuffer::create(28, width, height);
    std::memset(image->data.data(), 0xCD, image->data.size);  // padding must not matter
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image->row(y) + x * 4;
            // Channels vary with x and y, so a swapped or shifted pixel changes the result. Alpha
            // alternates in a checkerboard: (1,0) gets 128 and (1,1) gets 255.
            p[0] = static_cast<uint8_t>(255 - x * 20);
            p[1] = static_cast<uint8_t>(y * 60);
            p[2] = static_cast<uint8_t>(x * 10 + y);
            p[3] = static_cast<uint8_t>((x + y) % 2 ? 128 : 255);
        }
    // Pixel (0,0) becomes (255,0,0,128), the known case checked after premultiplication and after
    // read-back.
    image->row(0)[0] = 255, image->row(0)[1] = 0, image->row(0)[2] = 0, image->row(0)[3] = 128;
    return image;
}

} // namespace

TEST_F(GpuBuffer, Rgba8UploadsPremultipliedAndReadsBackStraightOrClamped) {
    const int w = 5, h = 3;
    auto image = makeRgba(w, h);
    const int32_t yuv[2] = {0, 0};
    ResourceBuffer buffer(*image, yuv);
    ASSERT_EQ(buffer.format, 10);
    ASSERT_EQ(buffer.width, 5u);

    std::vector<float> expected;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = image->row(y) + x * 4;
            // Uploaded values are expected premultiplied, each colour channel times alpha. For
            // example, (255,0,0,128) gives red and alpha of about 0.502.
            const float a = p[3] / 255.0f;
            expected.insert(expected.end(), {p[0] / 255.0f * a, p[1] / 255.0f * a, p[2] / 255.0f * a, a});
        }
    EXPECT_TRUE(::Test::pixelsNear(::Test::readHalfTexture(*buffer.texture), expected, 1.0 / 512));
    // (255, 0, 0, 128) becomes about (0.502, 0, 0, 0.502).
    EXPECT_NEAR(::Test::readHalfTexture(*buffer.texture)[0], 0.502, 0.002);

    // The second argument is the sample count, as the multisampled test below passes 4.
    RenderBuffer frame(10, 1, 0);
    frame.createTexture2D(w, h);
    // Draws the uploaded picture into the frame, which the two read-backs below then compare.
    service->commonPixelShader(2).draw(frame, buffer);

    std::shared_ptr<ImageBuffer> straight, clamped;
    // The last argument picks the conversion. true divides alpha back out to give straight values,
    // and false keeps the premultiplied ones, as the loop below checks.
    frame.convertToImageBuffer(straight, 28, true);
    frame.convertToImageBuffer(clamped, 28, false);
    ASSERT_EQ(straight->format, 28);
    ASSERT_EQ(straight->width, w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                const int original = image->row(y)[x * 4 + c];
                const int alpha = image->row(y)[x * 4 + 3];
                EXPECT_NEAR(straight->row(y)[x * 4 + c], original, 1) << x << "," << y << "," << c;
                // Colour channels expect round(original*alpha/255). Pixel (0,0) red gives
                // 255*128/255 = 128; alpha itself is unchanged.
                const int premultiplied = c == 3 ? alpha : static_cast<int>(std::lround(original * alpha / 255.0));
                EXPECT_NEAR(clamped->row(y)[x * 4 + c], premultiplied, 1) << x << "," << y << "," << c;
            }
    EXPECT_EQ(straight->row(0)[0], 255);
    EXPECT_EQ(clamped->row(0)[0], 128);
}

TEST_F(GpuBuffer, Bgra8UploadKeepsChannelOrder) {
    auto image = ImageBuffer::create(87, 3, 1);
    const uint8_t bgra[12] = {10, 20, 200, 255, 0, 0, 0, 0, 255, 255, 255, 255};
    std::memcpy(image->row(0), bgra, sizeof(bgra));
    const int32_t yuv[2] = {0, 0};
    ResourceBuffer buffer(*image, yuv);
    const auto pixels = ::Test::readHalfTexture(*buffer.texture);
    // The source bytes are B,G,R,A, so the first pixel must read back as red 200, green 20, blue
    // 10.
    EXPECT_TRUE(::Test::pixelsNear({pixels.begin(), pixels.begin() + 4}, {200 / 255.0f, 20 / 255.0f, 10 / 255.0f, 1}, 1.0 / 512));
}

TEST_F(GpuBuffer, MultisampledRenderBufferResolves) {
    RenderBuffer frame(10, 4, 0);
    frame.createTexture2D(7, 5);
    // Only the single-sampled result of createResourceBuffer can be sampled, so asking the
    // multisampled frame for its own view throws.
    EXPECT_THROW(frame.createShaderResourceView(), System::Exception) << "a multisampled buffer has no shader view";
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    frame.clear(color);
    std::unique_ptr<ResourceBuffer> resolved;
    // The resolve keeps the 7 by 5 size, and all 35 pixels hold the clear colour.
    frame.createResourceBuffer(resolved, false);
    ASSERT_EQ(resolved->width, 7u);
    std::vector<float> expected;
    for (int i = 0; i < 35; ++i)
        expected.insert(expected.end(), color, color + 4);
    EXPECT_TRUE(::Test::pixelsNear(::Test::readHalfTexture(*resolved->texture), expected));
}

TEST_F(GpuBuffer, SingleSampledCopyWithoutExactCopyIsOpaque) {
    RenderBuffer frame(10, 1, 0);
    frame.createTexture2D(3, 2);
    const float color[4] = {0.2f, 0.1f, 0.0f, 0.5f};
    frame.clear(color);
    std::unique_ptr<ResourceBuffer> opaque, exact;
    // With false, alpha is forced to 1, and with true it is kept, so the 0.5 clear alpha reads
    // back as 1.0 and 0.5. Red 0.2 is the same in both.
    frame.createResourceBuffer(opaque, false);
    frame.createResourceBuffer(exact, true);
    const auto a = ::Test::readHalfTexture(*opaque->texture);
    const auto b = ::Test::readHalfTexture(*exact->texture);
    EXPECT_NEAR(a[3], 1.0f, 1e-3);
    EXPECT_NEAR(b[3], 0.5f, 1e-3);
    EXPECT_NEAR(a[0], 0.2f, 1e-3);
}

TEST_F(GpuBuffer, SizesClampAndCropPlacesPicture) {
    // A width of 20000 clamps to 16384. A 0 by 0 buffer has no texture, while 0 by 5 throws.
    ResourceBuffer big(20000, 3);
    EXPECT_EQ(big.width, 16384u);
    ResourceBuffer none(0, 0);
    EXPECT_EQ(none.texture, nullptr);
    EXPECT_THROW(ResourceBuffer(0, 5), std::exception);

    ResourceBuffer source(2, 2);
    const float red[4] = {1, 0, 0, 1};
    source.clear(red);
    // Makes a 4 by 4 picture with the 2 by 2 source at offset (1,1). Pixels with x and y in 1..2
    // get alpha 1, and the border gets 0.
    auto crop = source.createCrop(4, 4, 1, 1);
    const auto pixels = ::Test::readHalfTexture(*crop->texture);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            EXPECT_EQ(pixels[(y * 4 + x) * 4 + 3], inside ? 1.0f : 0.0f) << x << "," << y;
        }
    // An offset of (5,5) puts the source wholly outside the 2 by 2 crop, so every value stays 0.
    auto outside = source.createCrop(2, 2, 5, 5);
    for (float v : ::Test::readHalfTexture(*outside->texture))
        EXPECT_EQ(v, 0.0f);
}

TEST_F(GpuBuffer, CopyFromRgbaRejectsSecondAllocationAndOtherFormats) {
    // Made with no size and format 28, the buffer takes its storage from the first copyFromRGBA.
    // Naming format 10 throws, and so does a second allocation.
    ResourceBuffer buffer(0, 0, 28);
    const uint32_t pixels[2] = {0xFF0000FFu, 0xFF00FF00u};
    EXPECT_THROW(buffer.copyFromRGBA(10, pixels, 2, 1), System::Exception);
    buffer.copyFromRGBA(28, pixels, 2, 1);
    EXPECT_EQ(buffer.width, 2u);
    EXPECT_THROW(buffer.copyFromRGBA(28, pixels, 2, 1), System::Exception);
    // No render target binding for an 8-bit picture.
    EXPECT_THROW(buffer.createRenderTargetView(), System::Exception);
}

TEST_F(GpuBuffer, DisplayImageBufferCopiesFrameAsRgba8) {
    RenderBuffer frame(10, 1, 0);
    frame.createTexture2D(9, 2);
    const float color[4] = {0.5f, 0.25f, 2.0f, 0.5f};
    frame.clear(color);
    DisplayImageBuffer display;
    display.copyFrom(frame);
    ASSERT_EQ(display.image.width, 9);
    ASSERT_EQ(display.image.format, 28);
    // The pitch may exceed 9*4 = 36 bytes, so rows are reached through row().
    EXPECT_GE(display.image.pitch, 36);
    const uint8_t* last = display.image.row(1) + 8 * 4;
    // Values are scaled by 255, so 0.5 gives 127.5, which is 128 within 1, and 0.25 gives 64.
    EXPECT_NEAR(last[0], 128, 1);
    EXPECT_NEAR(last[1], 64, 1);
    EXPECT_EQ(last[2], 255);  // clamped to 0..1, not to alpha
    EXPECT_NEAR(last[3], 128, 1);
}

TEST_F(GpuBuffer, ShaderBufferCopyIsReplacedOnEveryCall) {
    ResourceBuffer picture(2, 1);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    picture.clear(red);
    ShaderResourceBuffer binding(picture);
    EXPECT_EQ(binding.getWidth(), 2u);
    // Each copy call copies the picture anew. The first sees red in channel 0, and the second,
    // after the green clear, sees 1 in channel 1. getShaderResourceView hands out the picture's
    // own view.
    auto* first = binding.getCopyShaderResourceView();
    EXPECT_EQ(::Test::readHalfTexture(first->texture())[0], 1.0f);
    picture.clear(green);
    auto* second = binding.getCopyShaderResourceView();
    EXPECT_EQ(::Test::readHalfTexture(second->texture())[1], 1.0f);
    EXPECT_EQ(binding.getShaderResourceView(), picture.getShaderResourceView());

    RenderBuffer frame(10, 1, 0);
    frame.createTexture2D(3, 2);
    frame.clear(green);
    ShaderRenderBuffer frameBinding(frame);
    EXPECT_EQ(::Test::readHalfTexture(frameBinding.getCopyShaderResourceView()->texture())[1], 1.0f);
    // The frame binding hands back the RenderBuffer it was made from.
    EXPECT_EQ(frameBinding.getTarget(), &frame);
}

TEST_F(GpuBuffer, ClearRectCoversItsRowsFromTheTop) {
    ResourceBuffer buffer(3, 4);
    const float zero[4] = {0, 0, 0, 0}, one[4] = {1, 1, 1, 1};
    buffer.clear(zero);
    buffer.clearRect(one, 1, 0, 3, 2);  // columns 1-2 of rows 0-1
    buffer.clearRect(one, 2, 2, 2, 4);  // empty: nothing
    const auto pixels = ::Test::readHalfTexture(*buffer.texture);
    // Arguments read as left, top, right, bottom with right and bottom exclusive. Only pixels with
    // x ≥ 1 and y ≤ 1 end with alpha 1, and the zero-width second rect adds nothing.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixels[(y * 3 + x) * 4 + 3], (x >= 1 && y <= 1) ? 1.0f : 0.0f) << x << "," << y;
}

TEST_F(GpuBuffer, CopyRegionTakesTheBoxAtItsOrigin) {
    ResourceBuffer source(4, 4);
    const float zero[4] = {0, 0, 0, 0}, one[4] = {1, 1, 1, 1};
    source.clear(zero);
    source.clearRect(one, 2, 3, 3, 4);  // pixel (2, 3)
    ResourceBuffer part(2, 2);
    part.clear(zero);
    // Copies the 2 by 2 box at source (2,2) to this buffer's origin, so source pixel (2,3) lands
    // at (0,1), index (1*2+0)*4+3.
    part.copyRegion(source, 2, 2, 2, 2);
    const auto pixels = ::Test::readHalfTexture(*part.texture);
    EXPECT_EQ(pixels[(1 * 2 + 0) * 4 + 3], 1.0f);
    EXPECT_EQ(pixels[3], 0.0f);
    // A box whose far corner does not reach this buffer's size copies nothing.
    ResourceBuffer big(3, 3);
    big.clear(zero);
    big.copyRegion(source, 1, 2, 1, 1);
    for (float v : ::Test::readHalfTexture(*big.texture))
        EXPECT_EQ(v, 0.0f);
}

// A target that keeps its old pixels copies each area just before the first draw over it, and only
// there. A clear reports before it writes.
TEST_F(GpuBuffer, KeepingCopiesOnlyWhatIsDrawnBeforeItIsDrawn) {
    constexpr int W = 6, H = 4;
    const float before[4] = {0.25f, 0.5f, 0.75f, 1}, drawn[4] = {1, 0, 0.5f, 0.5f}, unset[4] = {0, 0, 0, 0.125f};
    const float cleared[4] = {0, 1, 0, 1};
    RenderBuffer frame(10, 1, 0);
    frame.createTexture2D(W, H);
    frame.clear(before);
    ResourceBuffer colour(W, H);
    colour.clear(drawn);
    // A separate buffer the size of the frame. Its alpha of 0.125 marks pixels that were never
    // copied into it.
    auto keeper = std::make_shared<ResourceBuffer>(W, H, 10);
    keeper->clear(unset);

    // Resetting before keeping starts makes the drawn area cover only the two draws below.
    frame.resetDrawnArea();
    frame.keepOldPixels(keeper);
    // Rects are left, top, right, bottom. The first covers x 1-2 of row 1, the second x 4 of rows
    // 2-3, and their union is (1,1,5,4).
    const Platform::Gpu::Rect first{1, 1, 3, 2}, second{4, 2, 5, 4};
    for (const auto& area : {first, second})
        service->commonPixelShader(2).drawArea(frame, area, colour.getShaderResourceView(), nullptr, nullptr, nullptr);
    const Platform::Gpu::Rect bound{1, 1, 5, 4};
    EXPECT_EQ(frame.drawnArea().left, bound.left);
    EXPECT_EQ(frame.drawnArea().bottom, bound.bottom);
    const auto inside = [](const Platform::Gpu::Rect& r, int x, int y) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    std::vector<float> kept, shown;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The keeper is expected to hold the old colour over the whole union, not just the
            // drawn rects. For example, (3,1) lies in bound but in neither draw.
            const float* k = inside(bound, x, y) ? before : unset;
            const float* s = inside(first, x, y) || inside(second, x, y) ? drawn : before;
            kept.insert(kept.end(), k, k + 4);
            shown.insert(shown.end(), s, s + 4);
        }
    EXPECT_TRUE(::Test::pixelsNear(::Test::readHalfTexture(*keeper->texture), kept));
    EXPECT_TRUE(::Test::pixelsNear(::Test::readHalfTexture(*frame.texture), shown));

    frame.clear(cleared); // the rest of the old frame is kept first
    std::vector<float> all;
    for (int i = 0; i < W * H; ++i)
        all.insert(all.end(), before, before + 4);
    // After the clear, every keeper pixel holds before and none holds cleared.
    EXPECT_TRUE(::Test::pixelsNear(::Test::readHalfTexture(*keeper->texture), all));
    frame.stopKeeping();
    frame.resetDrawnArea();
    // After stopKeeping, this clear leaves the keeper unchanged.
    frame.clear(drawn); // no longer kept
    EXPECT_TRUE(::Test::pixelsNear(::Test::readHalfTexture(*keeper->texture), all));
}
