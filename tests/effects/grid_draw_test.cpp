// "標準描画" at blend 0 where the footprint sampler takes the same grid at every pixel (one sample, or
// two by two for a picture shown at about a third to nine tenths of its size) goes through that
// grid's own pixel shader: the same half floats as the general shader on a real picture, placed by
// whole and by fractional pixels in both axes, zoomed and turned; other placements keep the general
// shader.

#include "effects/object/basic_output.h"
#include "tests/effects/output_placement.h"
#include "tests/effects/filter_reference.h"

namespace {

using namespace EffectsTest;
using Effect::OutputShaderEffect;

// A partly transparent background with colour and alpha changing in both axes.
Pixels background(uint32_t w, uint32_t h) {
    Pixels p = blank(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Alpha takes seven steps from 0.4 to 1 along the diagonal (x + 3y) mod 7, and the
            // colour is premultiplied by it.
            const float a = 0.4f + 0.6f * float((x + 3 * y) % 7) / 6;
            p.at(int(x), int(y)) = {0.7f * a * float(x) / float(w), 0.5f * a, 0.9f * a * float(y) / float(h), a};
        }
    return p;
}

// The real picture with an alpha that changes over it (premultiplied), clear in places.
Pixels translucent(Pixels p) {
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            // A ninth of the pixels, where (5x + y) mod 9 is 0, turn clear; the rest get alpha in
            // five steps from 0.2 to 1, with colour and alpha scaled together.
            const float a = (x * 5 + y) % 9 == 0 ? 0.0f : 0.2f + 0.8f * float((x + 2 * y) % 5) / 4;
            p.at(int(x), int(y)) = p.at(int(x), int(y)) * a;
        }
    return p;
}

class GridDrawTest : public GpuSuite {
protected:
    // gridShaders is a static toggle, so it is put back for later tests even when a row fails.
    void TearDown() override { OutputShaderEffect::gridShaders = true; }
};

TEST_F(GridDrawTest, DrawsTheGeneralShadersHalvesOnARealPicture) {
    constexpr uint32_t W = 320, H = 180;
    const Pixels full = testPicture(W, H);
    ASSERT_EQ(full.width, W) << "ffmpeg made no picture";
    const Pixels small = testPicture(160, 90);
    ASSERT_EQ(small.width, 160u) << "ffmpeg made no picture";
    const Pixels smallTranslucent = translucent(small);
    struct Row {
        const char* name;
        const Pixels* picture;
        Placement placement;
        bool culling;
    };
    const Row rows[] = {
        {"full frame, centred", &full, {}, false},
        {"right and up", &small, {37, -23}, false},
        {"left and down, 25 % transparent", &small, {-61, 18, 100, 0, 0, 25}, false},
        {"translucent picture, culling on", &smallTranslucent, {11, 7}, true},
        {"past the bottom right corner", &small, {150, 80, 100, 0, 0, 40}, false},
        {"past the top left corner", &smallTranslucent, {-130, -70}, false},
        {"fractions of a pixel in both axes", &small, {12.3, -7.6}, false},
        {"zoom 150 at a fraction", &smallTranslucent, {5.5, 3.25, 150}, false},
        {"zoom 110 turned 3 degrees", &small, {-4, 9, 110, 3}, false},
        {"zoom 130 with aspect 10", &small, {20, -10, 130, 0, 10}, false},
        {"zoom 96.5, near the sampler's bound", &smallTranslucent, {-3, 2, 96.5}, false},
        {"zoom 50: two by two", &full, {7, -5, 50}, false},
        {"zoom 70 at a fraction, translucent", &smallTranslucent, {3.3, -8.7, 70}, false},
        {"zoom 45 turned 10 degrees", &small, {-12, 4, 45, 10}, false},
        {"zoom 90 with aspect -15", &small, {25, 30, 90, 0, -15, 30}, false},
    };
    // These two entries are the grid shaders that the bound pixel shader is checked against after
    // each draw.
    const auto* singleSample = &lists->shaders.objectPixelShaders[12];
    const auto* twoByTwo = &lists->shaders.objectPixelShaders[13];
    for (const Row& row : rows) {
        auto output = std::make_shared<Effect::VideoOutput>();
        Stage stage(W, H, output);
        stage.input->picture = makeImage(*row.picture);
        place(*output, row.placement);
        std::vector<uint16_t> drawn[2];
        // In this table every zoom under 96 falls in the two-by-two band; 96.5 and up, turned or
        // stretched, stay at one sample.
        const bool shrunk = row.placement.zoom < 96;
        for (int single = 0; single < 2; ++single) {
            // Pass 0 forces the general shader and pass 1 allows the grid shaders; only the halves
            // of the two passes are compared.
            OutputShaderEffect::gridShaders = single == 1;
            auto frame = makeFrame(W, H, {});
            auto image = makeImage(background(W, H));
            // Partly transparent background pixels are copied into the frame, so blending over
            // non-empty pixels is checked too.
            Media::Direct3DService::Get().context()->copyResource(*frame->texture, *image->texture);
            auto context = stage.context(*frame);
            context.outputView.culling = row.culling;
            output->outputVideo(context, *frame, stage.input->picture);
            drawn[single] = readHalves(*frame->texture);
            // The grid shader must be the one left bound after the grid pass, and must not be
            // after the general pass.
            EXPECT_EQ(Media::Direct3DService::Get().bindingCache().pixelShader == (shrunk ? twoByTwo : singleSample),
                      single == 1)
                << row.name;
        }
        size_t differing = 0, first = drawn[0].size();
        for (size_t i = 0; i < drawn[0].size(); ++i)
            if (drawn[0][i] != drawn[1][i] && differing++ == 0)
                first = i;
        // Four halves per pixel, so index / 4 gives the pixel, split into column and row by W, and
        // index % 4 gives the channel.
        EXPECT_EQ(differing, 0u) << row.name << ": first at pixel " << first / 4 % W << ", " << first / 4 / W
                                 << " channel " << first % 4;
    }
}

TEST_F(GridDrawTest, EachPlacementTakesTheGridOfItsFootprint) {
    struct Row {
        const char* name;
        Placement placement;
        int grid;
    };
    const Row rows[] = {
        {"centred", {}, 1},
        {"fractions in both axes", {37.25, -23.5}, 1},
        {"zoom 96.5: 1.036 texels a pixel", {0, 0, 96.5}, 1},
        {"zoom 95.8: 1.044, under the sampler's bound but past the margin", {0, 0, 95.8}, 0},
        {"zoom 95: 1.053, over the sampler's bound but inside the margin", {0, 0, 95}, 0},
        {"zoom 94: 1.064", {0, 0, 94}, 2},
        {"zoom 50", {7.5, -3.25, 50}, 2},
        {"zoom 34: 2.94", {0, 0, 34}, 2},
        {"zoom 33.5: 2.985, inside the margin under 3", {0, 0, 33.5}, 0},
        {"zoom 20", {0, 0, 20}, 0},
        {"turned 3 degrees at zoom 100", {0, 0, 100, 3}, 0},
        {"turned 3 degrees at zoom 104", {0, 0, 104, 3}, 1},
        {"turned 45 degrees at zoom 135", {0, 0, 135, 45}, 0},
        {"turned 45 degrees at zoom 140", {0, 0, 140, 45}, 1},
        {"turned 45 degrees at zoom 100", {0, 0, 100, 45}, 2},
        {"aspect 10 (x shrunk)", {0, 0, 100, 0, 10}, 0},
        {"aspect -10 (y shrunk)", {0, 0, 100, 0, -10}, 0},
        {"aspect -10 at zoom 112", {0, 0, 112, 0, -10}, 1},
        {"aspect 50 at zoom 100: one axis 2, the other 1", {0, 0, 100, 0, 50}, 0},
        {"tilted about x at zoom 200 (perspective across it)", {0, 0, 200, 0, 0, 0, 10}, 0},
        {"tilted about x at zoom 50", {0, 0, 50, 0, 0, 0, 10}, 0},
    };
    for (const Row& row : rows) {
        const Effect::Matrix m = placedMatrix(row.placement, 320, 180);
        // 1 is one sample, 2 is two by two, and 0 keeps the general shader. At zoom 96.5 a pixel
        // spans 100 / 96.5 = 1.036 texels; near the bands' edges at about 1.04 to 1.05 and 3, the
        // margin sends placements to the general shader.
        EXPECT_EQ(OutputShaderEffect::sampleGrid(m, 160, 90, 320, 180), row.grid) << row.name;
    }
}

} // namespace
