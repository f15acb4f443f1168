// "標準描画" of a picture that lands texel for pixel (its own size, unturned, its corner on a whole
// pixel) at blend 0 and opacity 1 onto a frame still holding its transparent clear writes the
// picture's own pixels: the picture is copied into the frame instead of drawn. Against the draw on
// a blurred movie-like picture with soft alpha edges the frame stays within the eye's bounds; every
// other placement, state or frame keeps the draw.

#include "effects/filter/bokashi_filter.h"
#include "effects/object/basic_output.h"
#include "tests/effects/output_placement.h"
#include "media/image_buffer.h"
#include "media/pixel_convert.h"
#include "platform/gpu/pass_counter.h"
#include "tests/effects/filter_reference.h"

#include <cstring>
#include <functional>
#include <string>

// Named apart: the suite's files are compiled in unity groups that share anonymous namespaces.
namespace FrameCopyTests {
namespace {

using namespace EffectsTest;
using Effect::OutputShaderEffect;

// testsrc2 with soft alpha edges (a clear band, a ramp, translucent squares), blurred by "ぼかし" 10 on
// a grown canvas as a movie frame with that filter reaches its output. withRows: uploaded from 8-bit
// rows as the movie's frames are, so the blur walks on the processor and its result keeps its rows.
std::shared_ptr<Media::ResourceBuffer> blurredPicture(uint32_t w, uint32_t h, bool withRows = false) {
    // testPicture comes from ffmpeg, so a width other than the one asked for means no picture was
    // made; returning null lets each test fail with its own message instead of crashing on the
    // blur.
    const Pixels p = testPicture(w, h);
    if (p.width != w)
        return nullptr;
    // The byte rows take the picture's colour unmultiplied with the alpha below, while
    // `premultiplied` takes the same pixels scaled by that alpha; withRows picks which of the two
    // the blur sees, so both paths start from the same soft edges.
    auto bytes = Media::ImageBuffer::create(28, int(w), int(h));
    Pixels premultiplied = p;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Alpha by column and row: the first tenth of the columns is clear, a ramp climbs to
            // the quarter, and below three quarters of the height a checker of 7-pixel squares
            // sits at 90. For w = 640, columns 0 to 63 get 0, and column 112 gets (112 - 64) * 255
            // / (160 - 64) = 127 in integer steps.
            int a = 255;
            if (x < w / 10)
                a = 0;
            else if (x < w / 4)
                a = int((x - w / 10) * 255 / (w / 4 - w / 10));
            else if (y > h * 3 / 4 && (x / 7 + y / 7) % 2)
                a = 90;
            const Rgba c = p.at(int(x), int(y));
            uint8_t* b = bytes->row(int(y)) + x * 4;
            for (int k = 0; k < 3; ++k)
                b[k] = uint8_t(std::lround(c[k] * 255));
            b[3] = uint8_t(a);
            premultiplied.at(int(x), int(y)) = c * (float(a) / 255);
        }
    Effect::BokashiFilter blur;
    if (!withRows)
        return blur.execute(makeImage(premultiplied), 10, 0, 0);
    const int32_t yuv[2] = {0, 0};
    return blur.execute(std::make_shared<Media::ResourceBuffer>(*bytes, yuv), 10, 0, 0);
}

// What a single outputVideo call left behind: the frame it wrote, plus the two counters taken as
// differences around that call only.
struct Drawn {
    std::unique_ptr<Media::RenderBuffer> frame;
    uint64_t draws = 0;       // draws the context issued for the object
    uint64_t passPixels = 0;  // pixels the pass counter saw written
};

class FrameCopyTest : public FilterGpu {
protected:
    // Both statics outlive a test, so an assertion that leaves draw early cannot leave copies off
    // or pass counting on for the next one.
    void TearDown() override {
        OutputShaderEffect::directCopies = true;
        Platform::Gpu::setPassCounting(false);
    }

    // The picture through "標準描画" into a frame made by `prepare` (default: a transparent clear).
    static Drawn draw(const std::shared_ptr<Media::ResourceBuffer>& picture, uint32_t w, uint32_t h,
                      const Placement& placement, bool copies, int blend = 0, bool culling = false,
                      const std::function<std::unique_ptr<Media::RenderBuffer>()>& prepare = nullptr) {
        auto output = std::make_shared<Effect::VideoOutput>();
        Stage stage(w, h, output);
        place(*output, placement);
        output->blendMode.selected = blend;
        Drawn d;
        // `prepare` runs before the toggle is set and before the counters are read, so a frame
        // factory that itself calls draw (as drawnUnder does) neither inherits this call's copy
        // setting nor adds to its counts.
        d.frame = prepare ? prepare() : makeFrame(w, h, {});
        // directCopies is a static that outputVideo reads, so it is set just for this call and put
        // back to true straight after.
        OutputShaderEffect::directCopies = copies;
        auto context = stage.context(*d.frame);
        context.outputView.culling = culling;
        auto* gpu = Media::Direct3DService::Get().context();
        Platform::Gpu::setPassCounting(true);
        // Both counters only ever grow, so the call's own draws and written pixels are the
        // differences from these readings.
        const uint64_t draws = gpu->counters().draws, pixels = Platform::Gpu::passPixels();
        output->outputVideo(context, *d.frame, picture);
        d.draws = gpu->counters().draws - draws;
        d.passPixels = Platform::Gpu::passPixels() - pixels;
        Platform::Gpu::setPassCounting(false);
        OutputShaderEffect::directCopies = true;
        return d;
    }
};

TEST_F(FrameCopyTest, ACopiedBlurredPictureStaysWithinTheEyesBoundsOfTheDraw) {
    constexpr uint32_t W = 640, H = 360;
    const auto uploaded = blurredPicture(W, H);
    ASSERT_TRUE(uploaded) << "ffmpeg made no picture";
    ASSERT_EQ(uploaded->processorRows(), nullptr);
    const auto walked = blurredPicture(W, H, true);
    // Only where the processor conversion exists does the withRows blur run on the processor and
    // keep its rows; elsewhere both pictures go through the texture path.
    if (Media::PixelConvert::available()) {
        ASSERT_NE(walked->processorRows(), nullptr) << "the blur's result keeps its rows";
    }
    const struct {
        const char* name;
        Placement placement;
        bool rows;
    } rows[] = {
        {"centred, filling the frame", {}, false},
        {"whole pixels right and up, the clear band and ramp in view", {37, -23}, false},
        {"past the bottom left corner", {-290, 150}, false},
        {"rows on the processor, centred", {}, true},
        {"rows on the processor, right and up", {37, -23}, true},
        {"rows on the processor, past the top right corner", {301, -170}, true},
        {"rows on the processor, left and down", {-45, 52}, true},
    };
    for (const auto& row : rows) {
        const auto& picture = row.rows ? walked : uploaded;
        ASSERT_EQ(picture->width, W + 20u); // grown by the blur: its corner lands at (-10, -10)
        // Four halves per texel, copied out once, so the frame can be compared with the picture
        // byte for byte.
        const std::vector<uint16_t> texels = readHalves(*picture->texture);
        const Drawn copied = draw(picture, W, H, row.placement, true);
        const Drawn drawn = draw(picture, W, H, row.placement, false);
        // A copy issues no draw at all, while the general path issues exactly one; the same
        // placement is run both ways.
        EXPECT_EQ(copied.draws, 0u) << row.name;
        EXPECT_EQ(drawn.draws, 1u) << row.name;
        // The copy is the picture's own halves where it lands, the clear elsewhere.
        const std::vector<uint16_t> frame = readHalves(*copied.frame->texture);
        // Where the picture's corner lands, centred on the frame and then moved. Centred, 660 x
        // 380 gives (320 - 330, 180 - 190) = (-10, -10); at {37, -23} it is (27, -33).
        const int left = int(W) / 2 + int(row.placement.x) - int(picture->width) / 2;
        const int top = int(H) / 2 + int(row.placement.y) - int(picture->height) / 2;
        size_t wrong = 0, covered = 0;
        for (int y = 0; y < int(H); ++y)
            for (int x = 0; x < int(W); ++x) {
                const int u = x - left, v = y - top;
                const bool inside = u >= 0 && v >= 0 && u < int(picture->width) && v < int(picture->height);
                covered += inside;
                const uint16_t* f = &frame[(size_t(y) * W + x) * 4];
                static const uint16_t zero[4] = {};
                // Outside the picture the frame must still hold the transparent clear, read as
                // four zero halves.
                const uint16_t* t = inside ? &texels[(size_t(v) * picture->width + u) * 4] : zero;
                // Eight bytes: the four halves of one pixel.
                wrong += std::memcmp(f, t, 8) != 0;
            }
        EXPECT_EQ(wrong, 0u) << row.name;
        // Only the pixels that lie inside both the picture and the frame are written, so a copy
        // cut at the frame's edges counts fewer than the picture has.
        EXPECT_EQ(copied.passPixels, covered) << row.name << ": the copy counts as the pixels it wrote";
        const Pixels a = readFrame(*copied.frame), b = readFrame(*drawn.frame);
        // Copy and draw are held to agree only within agreesWith's tolerance, not bit for bit,
        // since the draw filters the picture through the shader.
        EXPECT_TRUE(agreesWith(a, b, 0.999)) << row.name;
        // The row's index in the table names the dump.
        dumpFrame(a, std::string("frame_copy_") + std::to_string(&row - rows));
    }
}

TEST_F(FrameCopyTest, OnlyAPictureLandingTexelForPixelOnATransparentClearIsCopied) {
    constexpr uint32_t W = 320, H = 180;
    // A 160 x 90 picture blurs to 180 x 110, which lands on whole pixels when centred on 320 x
    // 180: (160 - 90, 90 - 55) = (70, 35).
    const auto picture = blurredPicture(160, 90);
    ASSERT_TRUE(picture) << "ffmpeg made no picture";
    // A factory for a frame cleared to the given colour, handed to draw as its `prepare`.
    auto cleared = [](Rgba colour) {
        return [colour] { return makeFrame(W, H, colour); };
    };
    // A frame already drawn on: a small picture under the object.
    auto drawnUnder = [&] {
        // The small picture sits at a fraction of a pixel, so it is drawn rather than copied, and
        // the frame no longer holds its clear.
        Drawn under = draw(makeImage(testPicture(32, 32)), W, H, {50.25, 20.5}, true);
        return std::move(under.frame);
    };
    auto copiedInto = [&] {
        auto frame = makeFrame(W, H, {});
        auto other = makeImage(blank(W, H));
        // Copying a blank picture over the cleared frame may leave the same pixels, yet the row
        // expects a draw: what counts is whether the frame still holds its clear, not what its
        // pixels are.
        Media::Direct3DService::Get().context()->copyResource(*frame->texture, *other->texture);
        return frame;
    };
    auto maskFrame = [] {
        // A frame in the mask format rather than the pixel format, cleared to zeros; its row
        // expects a draw.
        auto frame = std::make_unique<Media::RenderBuffer>(Media::Direct3DService::Get().maskFormat, 1, 0);
        frame->createTexture2D(int32_t(W), int32_t(H));
        const float clear[4] = {0, 0, 0, 0};
        frame->clear(clear);
        return frame;
    };
    struct Row {
        const char* name;
        Placement placement;
        bool copied;
        int blend = 0;
        bool culling = false;
        std::function<std::unique_ptr<Media::RenderBuffer>()> prepare = nullptr;
        bool odd = false; // the picture cut to 159 x 89
    };
    const Row rows[] = {
        {"centred", {}, true},
        {"whole pixels", {-41, 27}, true},
        {"past the top right corner", {130, -70}, true},
        {"culling on", {3, 4}, true, 0, true},
        {"an odd-sized picture centred: half a pixel off", {}, false, 0, false, nullptr, true},
        {"half a pixel across", {0.5, 0}, false},
        {"half a pixel down", {0, -0.5}, false},
        {"a hundredth of a pixel across", {0.01, 0}, false},
        {"zoom 101", {0, 0, 101}, false},
        {"zoom 99", {0, 0, 99}, false},
        {"turned 90 degrees", {0, 0, 100, 90}, false},
        {"turned 180 degrees", {0, 0, 100, 180}, false},
        {"turned 180 degrees about y (mirrored)", {0, 0, 100, 0, 0, 0, 0, 180}, false},
        {"aspect 10", {0, 0, 100, 0, 10}, false},
        {"1 % transparent", {0, 0, 100, 0, 0, 1}, false},
        {"blend mode add", {}, false, 1},
        {"blend mode 20", {}, false, 20},
        {"over a background colour", {}, false, 0, false, cleared({0.1f, 0.2f, 0.3f, 1})},
        {"over a clear colour of alpha 0 but red", {}, false, 0, false, cleared({0.2f, 0, 0, 0})},
        {"over another object", {}, false, 0, false, drawnUnder},
        {"over a frame copied into after its clear", {}, false, 0, false, copiedInto},
        {"into a mask", {}, false, 0, false, maskFrame},
    };
    // The crop is cut from the grown 180 x 110 picture. Centred, 159 x 89 lands at 160 - 79.5 =
    // 80.5, half a pixel off, so it must be drawn.
    const std::shared_ptr<Media::ResourceBuffer> odd = picture->createCrop(159, 89, 0, 0);
    for (const Row& row : rows) {
        const auto& shown = row.odd ? odd : picture;
        const Drawn on = draw(shown, W, H, row.placement, true, row.blend, row.culling, row.prepare);
        const Drawn off = draw(shown, W, H, row.placement, false, row.blend, row.culling, row.prepare);
        // Only rows marked copied may skip the draw; every row must still draw once with copies
        // off.
        EXPECT_EQ(on.draws == 0, row.copied) << row.name;
        EXPECT_EQ(off.draws, 1u) << row.name;
        if (row.copied) {
            EXPECT_GT(on.passPixels, 0u) << row.name;
            // A copy only has to agree with the draw within the tolerance, and it must have
            // written some pixels.
            EXPECT_TRUE(agreesWith(readFrame(*on.frame), readFrame(*off.frame), 0.999)) << row.name;
        } else {
            // Where no copy is taken, both runs go through the same draw, so their frames must
            // match bit for bit.
            EXPECT_EQ(readHalves(*on.frame->texture), readHalves(*off.frame->texture)) << row.name;
        }
    }
}

TEST_F(FrameCopyTest, APlacementLandsTexelForPixelOnlyAtItsOwnSizeOnWholePixels) {
    struct Row {
        const char* name;
        Placement placement;
        bool lands;
        int left = 0, top = 0;
        float nudge = 0; // pixels across, below the position's step of 0.01
    };
    const Row rows[] = {
        {"centred", {}, true, 80, 45},
        {"whole pixels", {37, -23}, true, 117, 22},
        {"off the frame", {-400, 0}, true, -320, 45},
        {"nudged by 0.0009 of a pixel", {}, true, 80, 45, 0.0009f},
        {"nudged by 0.0011 of a pixel", {}, false, 0, 0, 0.0011f},
        {"a hundredth of a pixel", {0.01, 0}, false},
        {"a quarter pixel down", {0, 0.25}, false},
        {"zoom 100.1", {0, 0, 100.1}, false},
        {"zoom 200", {0, 0, 200}, false},
        {"turned 90 degrees", {0, 0, 100, 90}, false},
        {"turned 360 degrees", {0, 0, 100, 360}, true, 80, 45},
        {"aspect -5", {0, 0, 100, 0, -5}, false},
        {"mirrored by a turn about y", {0, 0, 100, 0, 0, 0, 0, 180}, false},
        {"turned 20 degrees about y", {0, 0, 100, 0, 0, 0, 0, 20}, false},
    };
    for (const Row& row : rows) {
        // The nudge is applied after the placement, moving the result by a fraction of a pixel
        // that the placement's own steps of 0.01 cannot express.
        const Effect::Matrix m = Effect::Matrix::translation(row.nudge, 0, 0) * placedMatrix(row.placement, 320, 180);
        int32_t left = -1, top = -1;
        // The outputs start at -1 so it is plain when they are left unset. Centred, 160 x 90 on
        // 320 x 180 lands at (160 - 80, 90 - 45) = (80, 45); a corner off the frame, such as -320,
        // still counts as landing. The nudges bound the tolerance: 0.0009 of a pixel lands and
        // 0.0011 does not.
        EXPECT_EQ(OutputShaderEffect::texelForPixel(m, 160, 90, 320, 180, left, top), row.lands) << row.name;
        if (row.lands) {
            EXPECT_EQ(left, row.left) << row.name;
            EXPECT_EQ(top, row.top) << row.name;
        }
    }
}

// The blur's processor result goes up to its texture only when the texture itself is used: each
// kind of use sees the same bytes as an upload made at once, and the copy into the frame, which
// takes the kept rows, leaves it never uploaded.
TEST_F(FrameCopyTest, TheBlursRowsGoUpOnlyWhenItsTextureIsUsed) {
    constexpr uint32_t W = 160, H = 90;
    // Without the processor conversion the blur keeps no rows, so nothing here would be pending.
    if (!Media::PixelConvert::available())
        GTEST_SKIP() << "the blur walks on the GPU here";
    auto* gpu = Media::Direct3DService::Get().context();
    using Platform::Gpu::Texture2D;
    {
        const auto picture = blurredPicture(W, H, true);
        ASSERT_TRUE(picture);
        ASSERT_NE(picture->processorRows(), nullptr);
        // Rows still pending: the texture has not received them yet.
        ASSERT_TRUE(picture->texture->holdsPendingRows());
        const uint64_t uploads = Texture2D::lateUploads();
        const Drawn copied = draw(picture, W, H, {}, true);
        EXPECT_EQ(copied.draws, 0u);
        EXPECT_TRUE(picture->texture->holdsPendingRows()) << "the copy into the frame took the rows";
        // The copy wrote the kept rows into the frame, so it made no late upload and left the
        // picture's texture pending.
        EXPECT_EQ(Texture2D::lateUploads(), uploads);
    }
    const auto texelsOf = [&](Texture2D& t) { return readHalves(t); };
    const auto fresh = [&](const Platform::Gpu::TextureDesc& desc) {
        std::shared_ptr<Texture2D> t;
        // A texture made with no initial data, for a use to copy into.
        EXPECT_EQ(Texture2D::create(desc, nullptr, t), Platform::Gpu::S_Ok);
        return t;
    };
    const struct {
        const char* name;
        std::function<std::vector<uint16_t>(Media::ResourceBuffer&)> use;
    } uses[] = {
        {"read back", [&](Media::ResourceBuffer& p) { return texelsOf(*p.texture); }},
        {"read back through a staging copy",
         [&](Media::ResourceBuffer& p) {
             Platform::Gpu::TextureDesc desc = p.texture->desc();
             desc.staging = true;
             // A staging texture carries no bind flags and can be read from the processor after
             // the copy.
             desc.bindFlags = 0;
             const auto staging = fresh(desc);
             gpu->copyResource(*staging, *p.texture);
             std::vector<uint16_t> out(size_t(desc.width) * desc.height * 4);
             for (uint32_t y = 0; y < desc.height; ++y)
                 std::memcpy(&out[size_t(y) * desc.width * 4], staging->stagingData() + size_t(y) * staging->rowPitch(),
                             size_t(desc.width) * 8);
             return out;
         }},
        {"copied whole into another texture",
         [&](Media::ResourceBuffer& p) {
             const auto other = fresh(p.texture->desc());
             gpu->copyResource(*other, *p.texture);
             return texelsOf(*other);
         }},
        {"a part copied into another texture",
         [&](Media::ResourceBuffer& p) {
             const auto other = fresh(p.texture->desc());
             std::vector<uint16_t> z(size_t(p.width) * p.height * 4, 0);
             // The target is zeroed first, so the texels the part leaves untouched compare equal
             // between the two pictures.
             gpu->updateSubresource(*other, z.data(), p.width * 8);
             const Platform::Gpu::Box box{30, 20, 0, 110, 70, 1};
             // Only a part of the picture, placed at (3, 4), so a copy of a region has to upload
             // the pending rows too.
             gpu->copySubresourceRegion(*other, 3, 4, *p.texture, &box);
             return texelsOf(*other);
         }},
        {"drawn by the general draw", [&](Media::ResourceBuffer& p) {
             // The deleter is empty because the caller's shared pointer owns the picture; this one
             // only lends it to draw.
             const Drawn d = draw(std::shared_ptr<Media::ResourceBuffer>(&p, [](Media::ResourceBuffer*) {}), W, H, {},
                                  false);
             EXPECT_EQ(d.draws, 1u);
             return texelsOf(*d.frame->texture);
         }},
        {"the input of a filter on the GPU",
         [&](Media::ResourceBuffer& p) {
             Effect::BokashiFilter blur;
             // Kept off the processor, so the filter reads the input as a texture, and its output
             // keeps no rows.
             blur.onProcessor = false;
             const auto out = blur.execute(std::shared_ptr<Media::ResourceBuffer>(&p, [](Media::ResourceBuffer*) {}), 3, 0, 0);
             EXPECT_TRUE(out && out->processorRows() == nullptr);
             return out ? texelsOf(*out->texture) : std::vector<uint16_t>{};
         }},
        {"partly overwritten",
         [&](Media::ResourceBuffer& p) {
             const std::vector<uint16_t> patch(size_t(16) * 8 * 4, 0x3c00);
             // Only part of the texture is overwritten, so the pending rows have to go up first or
             // the rest of it would not match.
             gpu->updateSubresourceRegion(*p.texture, 5, 7, 16, 8, patch.data(), 16 * 8);
             return texelsOf(*p.texture);
         }},
        {"partly cleared",
         [&](Media::ResourceBuffer& p) {
             std::shared_ptr<Platform::Gpu::RenderTargetView> view;
             EXPECT_EQ(Platform::Gpu::RenderTargetView::create(p.texture, view), Platform::Gpu::S_Ok);
             const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
             const Platform::Gpu::Rect rect{40, 30, 60, 45};
             // A clear limited to a rectangle, which likewise leaves the rest of the texture to
             // come from the pending rows.
             gpu->clearView(*view, colour, &rect, 1);
             return texelsOf(*p.texture);
         }},
    };
    for (const auto& use : uses) {
        {
            // The pool hands the blur a texture last holding other pixels, not an earlier row's result.
            auto junk = Effect::Filter::makeTarget(W + 20, H + 20);
            const std::vector<uint16_t> other(size_t(W + 20) * (H + 20) * 4, 0x3555);
            // Filling a pooled target with a pattern means a texture that never got its rows would
            // show that pattern and differ from the one uploaded at once.
            gpu->updateSubresource(*junk->texture, other.data(), (W + 20) * 8);
        }
        const auto later = blurredPicture(W, H, true);
        const auto now = blurredPicture(W, H, true);
        ASSERT_TRUE(later && now);
        ASSERT_TRUE(later->texture->holdsPendingRows()) << use.name;
        now->texture->name();  // the upload made at once, as before
        ASSERT_FALSE(now->texture->holdsPendingRows()) << use.name;
        const uint64_t uploads = Texture2D::lateUploads();
        // Each use runs on both pictures: `later` still holds its rows, `now` was uploaded when
        // its name was taken.
        const std::vector<uint16_t> a = use.use(*later), b = use.use(*now);
        EXPECT_FALSE(later->texture->holdsPendingRows()) << use.name;
        // Exactly one late upload: `later` uploads on first use, and `now` had already uploaded
        // before the reading was taken.
        EXPECT_EQ(Texture2D::lateUploads(), uploads + 1) << use.name;
        ASSERT_EQ(a.size(), b.size()) << use.name;
        EXPECT_FALSE(a.empty()) << use.name;
        EXPECT_TRUE(a == b) << use.name << ": the texture's pixels differ from the upload made at once";
    }
}

// The frame's transparent clear is left to its first use: where the first picture's copy replaces
// every pixel it is never made; a copy that leaves pixels, a draw, a background colour and a clear
// of -0 get the bytes of the clear made at once.
TEST_F(FrameCopyTest, TheFramesClearIsLeftUnmadeOnlyWhereTheCopyReplacesEveryPixel) {
    constexpr uint32_t W = 320, H = 180;
    const auto uploaded = blurredPicture(W, H);
    ASSERT_TRUE(uploaded) << "ffmpeg made no picture";
    const auto walked = blurredPicture(W, H, true);
    using Platform::Gpu::Texture2D;
    struct Row {
        const char* name;
        Placement placement;
        bool rows;           // the picture with its processor rows
        bool unmade;         // the clear never made
        bool copied = true;  // the picture copied, not drawn
        Rgba colour = {};    // the frame's clear
        bool negativeZero = false;
    };
    const Row rows[] = {
        {"rows uploaded over every pixel", {}, true, true},
        {"copied texture to texture over every pixel", {}, false, true},
        {"covering with its last column and row on the edges", {-10, 10}, true, true},
        {"a column left uncovered", {11, 0}, true, false},
        {"a row left uncovered", {0, -11}, false, false},
        {"moved right and up", {37, -23}, true, false},
        {"translucent: drawn", {0, 0, 100, 0, 0, 1}, true, false, false},
        {"half a pixel across: drawn", {0.5, 0}, true, false, false},
        {"over a background colour", {}, true, false, false, {0.1f, 0.2f, 0.3f, 1}},
        {"over a clear of -0, a column left (made at once)", {11, 0}, true, false, true, {}, true},
    };
    for (const Row& row : rows) {
        const auto& picture = row.rows ? walked : uploaded;
        if (row.rows && !picture->processorRows())
            continue; // no processor blur on this machine: the texture rows cover the same cases
        // With `later` the frame's clear is handed to clearWhenUsed; otherwise it is made at once.
        // Both start from the same junk, so any pixel the clear never reached would show.
        auto frameMadeBy = [&](bool later) {
            return [&, later] {
                auto frame = std::make_unique<Media::RenderBuffer>(Media::Direct3DService::Get().pixelFormat, 1, 0);
                frame->createTexture2D(int32_t(W), int32_t(H));
                // What the frame held before: a clear never made would leave it.
                const std::vector<uint16_t> junk(size_t(W) * H * 4, 0x3555);
                Media::Direct3DService::Get().context()->updateSubresource(*frame->texture, junk.data(), W * 8);
                float c[4] = {row.colour.r, row.colour.g, row.colour.b, row.colour.a};
                if (row.negativeZero)
                    c[0] = c[1] = c[2] = c[3] = -0.0f;
                if (later)
                    frame->clearWhenUsed(c);
                else
                    frame->clear(c);
                return frame;
            };
        };
        const uint64_t clears = Texture2D::lateClears();
        const Drawn later = draw(picture, W, H, row.placement, true, 0, false, frameMadeBy(true));
        EXPECT_EQ(later.draws == 0, row.copied) << row.name;
        // Read before the readback, since reading the texture makes any clear still pending.
        const bool pending = later.frame->texture->holdsPendingClear();
        const std::vector<uint16_t> a = readHalves(*later.frame->texture);
        EXPECT_FALSE(later.frame->texture->holdsPendingClear()) << row.name;
        const uint64_t made = Texture2D::lateClears() - clears;
        // A late clear is only expected for a clear of zeros that is not -0 (every row's clear
        // with alpha 0 has zero colour). Centred, the 340 x 200 picture lands at (-10, -10) and
        // covers the frame; at {11, 0} it lands at x = 1, leaving column 0 uncovered, so the clear
        // has to be made once.
        const bool left = row.colour.a == 0 && row.colour.r == 0 && !row.negativeZero;
        EXPECT_EQ(made, left && !row.unmade ? 1u : 0u) << row.name;
        // A draw has to make the clear before it blends, so no drawn row may leave a clear
        // pending.
        EXPECT_FALSE(pending && !row.copied) << row.name << ": a draw makes the clear first";
        const Drawn now = draw(picture, W, H, row.placement, true, 0, false, frameMadeBy(false));
        // Whether the clear was left to its first use or made at once, the frame must end up with
        // the same bytes.
        EXPECT_TRUE(a == readHalves(*now.frame->texture)) << row.name << ": other bytes than the clear made at once";
    }
}

} // namespace
} // namespace FrameCopyTests
