// Object drawing through the standard outputs on Mesa's software driver, against processor
// references of the placement, footprint sampling and blend-mode formulas: every blend mode through
// drawObject, drawWithState and drawAligned, the output items, the pixel-aligned offset and the
// pixel-exact shortcut of "基本出力".

#include "effects/object/basic_output.h"
#include "tests/effects/effects_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace EffectsTest;
using Effect::OutputView;

// The premultiplied colours of a picture with every kind of texel: opaque, translucent, nearly
// and fully transparent, brighter than white.
Pixels testPicture(uint32_t w, uint32_t h) {
    Pixels p{w, h, std::vector<Rgba>(static_cast<size_t>(w) * h)};
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const float a = (x + y) % 5 == 0 ? 0.0f : (x + y) % 7 == 0 ? 0.0005f : 0.25f + 0.75f * float((x * 3 + y) % 4) / 3;
            const float r = float(x) / float(w), g = float(y) / float(h), b = float((x * y) % 3) / 2;
            p.at(int(x), int(y)) = {r * a, g * a, b * a, a};
        }
    }
    p.at(1, 1) = {1.5f, 0.5f, 0.2f, 1};  // over-bright
    return p;
}

// A frame with a varied, opaque or partly transparent background.
Pixels testBackground(uint32_t w, uint32_t h, bool opaque) {
    Pixels p{w, h, std::vector<Rgba>(static_cast<size_t>(w) * h)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float a = opaque ? 1.0f : float((x + 2 * y) % 4) / 3;
            p.at(int(x), int(y)) = {0.2f * a + 0.6f * a * float(x) / float(w), 0.8f * a * float(y) / float(h), 0.5f * a, a};
        }
    return p;
}

// What one blend mode leaves at a pixel: s the source texel, d the destination, a the opacity;
// modes 20 and up replace, the others are composited premultiplied-over.
Rgba blended(int mode, Rgba s, Rgba d, float a) {
    if (mode != 0 && s.a < 0.001f)
        return d;
    const Rgba out = mode == 0 ? s * a : GpuTest::blendPicture(mode, s, d, a);
    if (mode >= 20)
        return out;
    return out + d * (1 - out.a);
}

// The image drawn 1:1 centred on the frame with a mode.
Pixels expectedCentred(const Pixels& frame, const Pixels& image, int mode, float a, int dx = 0, int dy = 0) {
    Pixels out = frame;
    const int left = (int(frame.width) - int(image.width)) / 2 + dx;
    const int top = (int(frame.height) - int(image.height)) / 2 + dy;
    for (int y = 0; y < int(image.height); ++y)
        for (int x = 0; x < int(image.width); ++x) {
            const int fx = left + x, fy = top + y;
            if (fx >= 0 && fy >= 0 && fx < int(frame.width) && fy < int(frame.height))
                out.at(fx, fy) = blended(mode, image.at(x, y), frame.at(fx, fy), a);
        }
    return out;
}

void copyInto(Media::RenderBuffer& frame, const Pixels& pixels) {
    auto image = makeImage(pixels);
    Media::Direct3DService::Get().context()->copyResource(*frame.texture, *image->texture);
}

class DrawingTest : public GpuSuite {
protected:
    static constexpr uint32_t W = 16, H = 12;
};

TEST_F(DrawingTest, EveryBlendModeThroughTheOutputOverAnOpaqueFrame) {
    const Pixels picture = testPicture(8, 6);
    const Pixels background = testBackground(W, H, true);
    auto output = std::make_shared<Effect::VideoOutput>();
    Stage stage(W, H, output);
    stage.input->picture = makeImage(picture);
    output->transparency.setValue(25, 0);
    Pixels modeZero;
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23}) {
        auto frame = makeFrame(W, H, {});
        copyInto(*frame, background);
        auto context = stage.context(*frame);
        context.outputView.blend = mode;  // a script's mode; the choice "通常" keeps it
        output->outputVideo(context, *frame, stage.input->picture);
        const Pixels drawn = readFrame(*frame);
        dumpFrame(drawn, "blend_object_" + std::to_string(mode));
        EXPECT_TRUE(framesNear(drawn, expectedCentred(background, picture, mode, 0.75f), 2e-3f)) << "mode " << mode;
        if (mode == 0)
            modeZero = drawn;
        if (mode == 21) {  // over an opaque frame the normalised sum is plain "over"
            EXPECT_TRUE(framesNear(drawn, modeZero)) << "21 draws as 0";
        }
    }
}

TEST_F(DrawingTest, EveryBlendModeWithAnExplicitStateIntoAPicture) {
    const Pixels picture = testPicture(8, 6);
    const Pixels background = testBackground(W, H, false);
    Effect::VideoOutput drawer;
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23}) {
        auto target = makeImage(background);
        auto image = makeImage(picture);
        OutputView state;
        state.blend = mode;
        state.alpha = 0.6f;
        drawer.drawWithState(state, *target, *image);
        const Pixels drawn = readImage(*target);
        dumpFrame(drawn, "blend_state_" + std::to_string(mode));
        EXPECT_TRUE(framesNear(drawn, expectedCentred(background, picture, mode, 0.6f), 2e-3f)) << "mode " << mode;
    }
}

TEST_F(DrawingTest, EveryBlendModePixelAligned) {
    const Pixels picture = testPicture(8, 6);
    const Pixels background = testBackground(W, H, true);
    auto output = std::make_shared<Effect::VideoOutput>();
    Stage stage(W, H, output);
    stage.input->picture = makeImage(picture);
    output->transparency.setValue(50, 0);
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23}) {
        auto frame = makeFrame(W, H, {});
        copyInto(*frame, background);
        auto context = stage.context(*frame);
        context.outputView.blend = mode;
        context.intermediateDraw = true;  // placed: the aligned path
        context.ox() = 3;                 // the context's own position; the output's X is not read
        context.oy() = -2;
        output->outputVideo(context, *frame, stage.input->picture);
        // Modes 20 to 23 give their full result, which the pass then composites over the frame.
        Pixels expected = background;
        const int left = (int(W) - 8) / 2 + 3, top = (int(H) - 6) / 2 - 2;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const Rgba s = picture.at(x, y), d = background.at(left + x, top + y);
                Rgba r = blended(mode, s, d, 0.5f);
                if (mode >= 20 && s.a >= 0.001f)
                    r = r + d * (1 - r.a);
                expected.at(left + x, top + y) = r;
            }
        EXPECT_TRUE(framesNear(readFrame(*frame), expected, 2e-3f)) << "mode " << mode;
    }
}

TEST_F(DrawingTest, AlignedOffsetCentresAHundredSquareInAFullFrame) {
    Pixels picture{100, 100, std::vector<Rgba>(10000)};
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            picture.at(x, y) = {float(x) / 100, float(y) / 100, 0.25f, 1};
    auto output = std::make_shared<Effect::VideoOutput>();
    Stage stage(1920, 1080, output);
    stage.input->picture = makeImage(picture);
    auto frame = makeFrame(1920, 1080, {0, 0, 0, 1});
    auto context = stage.context(*frame);
    context.intermediateDraw = true;
    output->outputVideo(context, *frame, stage.input->picture);
    const Pixels drawn = readFrame(*frame);
    // The image is read at p + (-910, -490): its first texel lands at (910, 490).
    Pixels expected{1920, 1080, std::vector<Rgba>(1920 * 1080, Rgba{0, 0, 0, 1})};
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            expected.at(910 + x, 490 + y) = picture.at(x, y);
    EXPECT_TRUE(framesNear(drawn, expected));
}

// The footprint filter of the plain pipeline on the processor: one bilinear sample below 1.05
// texels a pixel, else n × n spread over the footprint.
Rgba footprint(const Pixels& image, float u, float v, float dudx, float dvdy) {
    const float fx = float(image.width) * std::fabs(dudx), fy = float(image.height) * std::fabs(dvdy);
    if (fx < 1.05f && fy < 1.05f)
        return bilinear(image, u, v);
    const int nx = std::clamp(int(fx * 0.5f + 1.5f), 1, 16), ny = std::clamp(int(fy * 0.5f + 1.5f), 1, 16);
    Rgba sum;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            sum = sum + bilinear(image, u + dudx * ((float(i) + 0.5f) / float(nx) - 0.5f),
                                 v + dvdy * ((float(j) + 0.5f) / float(ny) - 0.5f));
    return sum * (1.0f / float(nx * ny));
}

// The image drawn centred, scaled by (sx, sy), opaque, blend 0, over frame; pixels whose centres
// lie on the quad's edge are left out of the comparison by the mask.
Pixels expectedScaled(const Pixels& frame, const Pixels& image, float sx, float sy, std::vector<bool>& compare) {
    Pixels out = frame;
    compare.assign(frame.data.size(), true);
    const float qw = float(image.width) * sx, qh = float(image.height) * sy;
    const float left = float(frame.width) / 2 - qw / 2, top = float(frame.height) / 2 - qh / 2;
    for (int y = 0; y < int(frame.height); ++y)
        for (int x = 0; x < int(frame.width); ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            if (qw <= 0 || qh <= 0)
                continue;
            const float u = (px - left) / qw, v = (py - top) / qh;
            if (u < 0 || v < 0 || u >= 1 || v >= 1)
                continue;
            const Rgba s = footprint(image, u, v, 1 / qw, 1 / qh);
            out.at(x, y) = s + frame.at(x, y) * (1 - s.a);
        }
    return out;
}

TEST_F(DrawingTest, OutputItemsPlaceAndFilterTheObject) {
    Pixels picture{32, 32, std::vector<Rgba>(32 * 32)};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            picture.at(x, y) = {0.5f + 0.5f * std::sin(float(x) * 0.7f), 0.5f + 0.5f * std::cos(float(y) * 0.45f),
                                float((x / 4 + y / 4) % 2), 1};
    struct Row {
        const char* name;
        double zoom, aspect;
        float sx, sy;
    } rows[] = {
        {"plain", 100, 0, 1, 1},
        {"a quarter averages 3 x 3 samples", 25, 0, 0.25f, 0.25f},
        {"aspect 50 halves the width", 50, 50, 0.25f, 0.5f},
        {"aspect -50 halves the height", 50, -50, 0.5f, 0.25f},
        {"aspect 100 leaves no width", 50, 100, 0, 0.5f},
    };
    const Pixels background = testBackground(48, 40, true);
    for (const auto& row : rows) {
        auto output = std::make_shared<Effect::VideoOutput>();
        output->zoomItem.setValue(row.zoom, 0);
        output->aspect.setValue(row.aspect, 0);
        Stage stage(48, 40, output);
        stage.input->picture = makeImage(picture);
        auto frame = makeFrame(48, 40, {});
        copyInto(*frame, background);
        auto context = stage.context(*frame);
        output->outputVideo(context, *frame, stage.input->picture);
        std::vector<bool> compare;
        const Pixels expected = expectedScaled(background, picture, row.sx, row.sy, compare);
        const Pixels drawn = readFrame(*frame);
        dumpFrame(drawn, std::string("items_") + row.name);
        EXPECT_TRUE(framesNear(drawn, expected, 0.01f, [&](int x, int y) { return bool(compare[size_t(y) * 48 + x]); }))
            << row.name;
    }
}

TEST_F(DrawingTest, FullTransparencyDrawsNothingAndTheChoiceKeepsAScriptsBlend) {
    const Pixels picture = testPicture(8, 6);
    const Pixels background = testBackground(W, H, true);
    auto output = std::make_shared<Effect::VideoOutput>();
    Stage stage(W, H, output);
    stage.input->picture = makeImage(picture);
    struct Row {
        const char* name;
        double transparency;
        int choice, script, mode;
    } rows[] = {
        {"透明度 100 draws nothing", 100, 0, 0, -1},
        {"通常 keeps the script's add", 0, 0, 1, 1},
        {"乗算 overrides the script's add", 0, 3, 1, 3},
    };
    for (const auto& row : rows) {
        output->transparency.setValue(row.transparency, 0);
        output->blendMode.selected = row.choice;
        auto frame = makeFrame(W, H, {});
        copyInto(*frame, background);
        auto context = stage.context(*frame);
        context.outputView.blend = row.script;
        output->outputVideo(context, *frame, stage.input->picture);
        const Pixels expected = row.mode < 0 ? background : expectedCentred(background, picture, row.mode, 1);
        EXPECT_TRUE(framesNear(readFrame(*frame), expected, 2e-3f)) << row.name;
    }
}

// The frame area a draw reports (what a clipping group's end pass covers): every pixel the draw
// changed lies inside it, and it is no more than the object plus the projection's margin.
TEST_F(DrawingTest, ADrawReportsTheFrameAreaItTouched) {
    Pixels picture{10, 8, std::vector<Rgba>(80, Rgba{0.5f, 0.25f, 1, 1})};
    const Pixels background = testBackground(64, 48, true);
    struct Row {
        const char* name;
        double x, y, rotation, zoom;
        int blend;
        bool aligned;
    } rows[] = {
        {"turned and enlarged", 7.3, -4.6, 33, 180, 0, false},
        {"multiplied, half outside the frame", -30, 20, 0, 100, 3, false},
        {"pixel-aligned", 12, 9, 0, 100, 0, true},
    };
    for (const auto& row : rows) {
        auto output = std::make_shared<Effect::VideoOutput>();
        output->x.setValue(row.x, 0);
        output->y.setValue(row.y, 0);
        output->rotationZ.setValue(row.rotation, 0);
        output->zoomItem.setValue(row.zoom, 0);
        output->blendMode.selected = row.blend;
        Stage stage(64, 48, output);
        stage.input->picture = makeImage(picture);
        auto frame = makeFrame(64, 48, {});
        copyInto(*frame, background);
        const auto before = readHalves(*frame->texture);
        frame->resetDrawnArea();
        EXPECT_GE(frame->drawnArea().left, frame->drawnArea().right);
        auto context = stage.context(*frame);
        context.intermediateDraw = row.aligned;
        output->outputVideo(context, *frame, stage.input->picture);
        const auto after = readHalves(*frame->texture);
        const Platform::Gpu::Rect area = frame->drawnArea();
        Platform::Gpu::Rect changed{64, 48, 0, 0};
        int outside = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const size_t i = (size_t(y) * 64 + size_t(x)) * 4;
                if (std::memcmp(&before[i], &after[i], 8) == 0)
                    continue;
                changed = {std::min(changed.left, x), std::min(changed.top, y), std::max(changed.right, x + 1),
                           std::max(changed.bottom, y + 1)};
                if (x < area.left || x >= area.right || y < area.top || y >= area.bottom)
                    ++outside;
            }
        EXPECT_EQ(outside, 0) << row.name;
        ASSERT_LT(changed.left, changed.right) << row.name << ": the draw changed nothing";
        // At most the one-pixel margin on each side of the projected corners, plus the partly
        // covered pixel the draw left unchanged.
        EXPECT_GE(area.left, changed.left - 2) << row.name;
        EXPECT_GE(area.top, changed.top - 2) << row.name;
        EXPECT_LE(area.right, changed.right + 2) << row.name;
        EXPECT_LE(area.bottom, changed.bottom + 2) << row.name;
    }

    // A pass that reports nothing counts as the whole frame.
    auto frame = makeFrame(16, 12, {});
    frame->resetDrawnArea();
    auto image = makeImage(testPicture(16, 12));
    Media::Direct3DService::Get().commonPixelShader(2).draw(*frame, *image);
    EXPECT_EQ(frame->drawnArea().right - frame->drawnArea().left, 16);
    EXPECT_EQ(frame->drawnArea().bottom - frame->drawnArea().top, 12);
}

TEST_F(DrawingTest, SimpleOutputShortcutMovesByWholePixelsBitForBit) {
    Pixels picture{16, 12, std::vector<Rgba>(16 * 12)};
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            const float a = float((x * 7 + y * 3) % 8 + 1) / 8;
            picture.at(x, y) = {a * float(x) / 16, a * float(y) / 12, a * 0.3f, a};
        }
    auto output = std::make_shared<Effect::SimpleOutput>();
    Stage stage(64, 48, output);
    stage.input->picture = makeImage(picture);
    const auto source = readHalves(*stage.input->picture->texture);

    output->x.setValue(10.4, 0);
    auto frame = makeFrame(64, 48, {});
    auto context = stage.context(*frame);
    ASSERT_TRUE(output->takesShortcut(context));
    output->outputVideo(context, *frame, stage.input->picture);
    const auto drawn = readHalves(*frame->texture);
    // X 10.4 rounds to 10: the picture lands 10 pixels right of centre, every half float intact.
    const int left = (64 - 16) / 2 + 10, top = (48 - 12) / 2;
    for (int y = 0; y < 12; ++y)
        ASSERT_EQ(std::memcmp(&drawn[(size_t(top + y) * 64 + size_t(left)) * 4], &source[size_t(y) * 16 * 4], 16 * 8), 0)
            << "row " << y;
    EXPECT_EQ(drawn[(size_t(top) * 64 + size_t(left - 1)) * 4 + 3], 0u);

    // A zoom off 100 leaves the shortcut and draws through the full path, without the camera.
    output->zoomItem.setValue(100.001, 0);
    auto second = makeFrame(64, 48, {});
    auto other = stage.context(*second);
    other.outputView.cameraObject = stage.object;
    EXPECT_FALSE(output->takesShortcut(other));
    output->outputVideo(other, *second, stage.input->picture);
    EXPECT_FALSE(other.outputView.cameraObject);
    EXPECT_GT(readFrame(*second).at(left + 8, top + 6).a, 0.05f);
}

} // namespace
