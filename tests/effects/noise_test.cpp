// The noise and pixel filters ("ノイズ", "ノイズ除去", "モザイク", "インターレース解除") against
// processor references written from their formulas: the six-octave lattice noise over the resource
// service's tables and its seed offsets from the 64-bit steps, the clipped-difference smoothing, the
// block averages with their offsets, the rebuilt rows.

#include "edit/scene.h"
#include "effects/filter/noise_filter.h"
#include "media/noise_texture.h"
#include "tests/effects/filter_reference.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace EffectsTest;

using NoiseGpu = ResourceGpu;
using PixelGpu = FilterGpu;

// Sends the pixels through a GPU image and reads them back, so each reference below starts from
// the values a stored image actually holds.
Pixels held(const Pixels& p) {
    return readImage(*makeImage(p));
}

// ---- ノイズ ----------------------------------------------------------------------------------------

// The seed offsets as the steps give them, written out.
std::pair<float, float> seedReference(int32_t seed) {
    // Casting through int64_t sign-extends the seed, so -5 becomes 2^64 - 5; every later product,
    // shift and sum wraps modulo 2^64, as unsigned arithmetic does.
    const uint64_t s = uint64_t(int64_t(seed));
    const uint64_t a = s * 135829ull;
    uint64_t c = ((a << 17) ^ a ^ 0x137bd137bd137bd1ull) + s;
    const uint64_t b = (c >> 19) ^ c ^ 0x37bd137bd137bd13ull;
    c = ((b << 41) ^ b ^ 0x7bd137bd137bd137ull) + s;
    const uint64_t r = (c >> 47) ^ c ^ 0xbd137bd137bd137bull;
    // Each call of next mixes one 64-bit value into the following one; r1 and r2 are the first two
    // values after r, one for each axis.
    auto next = [](uint64_t v) {
        uint64_t n = v * 97555ull - 135829ull * (v / 135829ull);
        n = (n << 17) ^ n ^ 0x137bd137bd137bd1ull;
        n = (n >> 19) ^ n ^ 0x37bd137bd137bd13ull;
        n = (n << 41) ^ n ^ 0x7bd137bd137bd137ull;
        return (n >> 47) ^ n ^ 0xbd137bd137bd137bull;
    };
    const uint64_t r1 = next(r), r2 = next(r1);
    const float scale = 1.0f / 4294967296.0f;
    // r % 4294967297 lies in 0 .. 2^32, so times 2^-32 it lies in [0, 1] and the offset in [0,
    // 256]; 256 itself can be reached, which is why the test checks with LE rather than LT.
    return {float(r1 % 4294967297ull) * scale * 256.0f, float(r2 % 4294967297ull) * scale * 256.0f};
}

// The seeds cover zero, a negative value and INT32_MAX; the offsets must match bit for bit,
// because the reference takes the same steps in the same float conversions.
TEST(NoiseSeed, OffsetsFollowTheSixtyFourBitSteps) {
    for (int32_t seed : {0, 1, 2, 57, 100, -5, 2147483647}) {
        const auto expected = seedReference(seed);
        const auto actual = Effect::NoiseFilter::seedOffsets(seed);
        EXPECT_EQ(actual.first, expected.first) << seed;
        EXPECT_EQ(actual.second, expected.second) << seed;
        EXPECT_GE(actual.first, 0.0f);
        EXPECT_LE(actual.first, 256.0f);
    }
    EXPECT_NE(Effect::NoiseFilter::seedOffsets(1), Effect::NoiseFilter::seedOffsets(2));
}

struct NoiseSettings {
    int type, mode;
    double strength, speedX, speedY, change, cycleX, cycleY, threshold;
    int seed;
};

// The mask of every pixel of a w x h picture at t seconds.
std::vector<float> noiseMask(const NoiseSettings& n, uint32_t w, uint32_t h, float t) {
    // Static, so the two tables are fetched from the noise service once and shared by every row
    // and call.
    static const std::vector<float> smooth = Media::Noise::noiseTable(),
                                    permutation = Media::Noise::randomTable();
    const auto seed = seedReference(n.seed);
    const float cycle[2] = {float(n.cycleX), float(n.cycleY)};
    // Speed is scaled by t * 30, and half the picture's extent in lattice units is subtracted, so
    // the lattice is centred on the picture: for w = 21 and cycle 1 the first column starts 10.5
    // units left of the speed and seed offset.
    const float offset[2] = {float(n.speedX) * t * 30 + seed.first - float(w) * cycle[0] * 0.5f,
                             float(n.speedY) * t * 30 + seed.second - float(h) * cycle[1] * 0.5f};
    // Strength and threshold arrive as percentages; change speed moves the third lattice
    // coordinate by 3 per second.
    const float accelerate = float(n.change) * 3 * t, level = float(n.strength * 0.01),
                limit = float(n.threshold * 0.01);
    const float pi = 3.14159265358979f;
    // The & 255 masks wrap both coordinates onto the 256 x 256 table, so negative lattice cells
    // read from its far side.
    auto table = [&](int x, int y) { return smooth[size_t((y & 255) * 256 + (x & 255))]; };
    // Interpolates with the cosine weight (1 - cos(pi f)) / 2 in x and y on two z layers of the
    // same 2D table, then blends the layers by the z weight.
    auto lattice = [&](float px, float py, float pz) {
        const float ix = std::floor(px), iy = std::floor(py), iz = std::floor(pz);
        auto weight = [&](float f) { return (1 - std::cos(pi * f)) / 2; };
        const float wx = weight(px - ix), wy = weight(py - iy), wz = weight(pz - iz);
        float layer[2];
        for (int k = 0; k < 2; ++k) {
            // Each z step shifts both table coordinates by 79 cells: for iz = 2 and k = 1 the
            // layer is read at (237 + ix, 237 + iy).
            const int x = 79 * (int(iz) + k) + int(ix), y = 79 * (int(iz) + k) + int(iy);
            const float top = table(x, y) + (table(x + 1, y) - table(x, y)) * wx;
            const float bottom = table(x, y + 1) + (table(x + 1, y + 1) - table(x, y + 1)) * wx;
            layer[k] = top + (bottom - top) * wy;
        }
        return layer[0] + (layer[1] - layer[0]) * wz;
    };
    // Filtered, wrapping read of the permutation table.
    auto sample = [&](float u, float v) {
        // Texel centres sit half a texel in, so u = (k + 0.5) / 256 reads texel k exactly with no
        // blending.
        const float x = u * 256 - 0.5f, y = v * 256 - 0.5f;
        const float x0 = std::floor(x), y0 = std::floor(y), fx = x - x0, fy = y - y0;
        auto at = [&](int cx, int cy) { return permutation[size_t((cy & 255) * 256 + (cx & 255))]; };
        const int ix = int(x0), iy = int(y0);
        return at(ix, iy) * (1 - fx) * (1 - fy) + at(ix + 1, iy) * fx * (1 - fy) +
               at(ix, iy + 1) * (1 - fx) * fy + at(ix + 1, iy + 1) * fx * fy;
    };
    std::vector<float> mask(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            float px = float(x) * cycle[0] + offset[0], py = float(y) * cycle[1] + offset[1], pz = accelerate;
            float m;
            // Type 3 reads the permutation table, not the lattice: z moves ten times as fast, two
            // slices 79 texels apart are blended by z's fraction, and the threshold is subtracted
            // without the rescale used for the other types.
            if (n.type == 3) {
                const float z = accelerate * 10, z0 = std::floor(z);
                const float a = sample((79 * z0 + px + 0.5f) / 256, (79 * z0 + py + 0.5f) / 256);
                const float b = sample((79 * (z0 + 1) + px + 0.5f) / 256, (79 * (z0 + 1) + py + 0.5f) / 256);
                m = std::clamp(a + (b - a) * (z - z0) - limit, 0.0f, 1.0f);
            } else {
                // Types 1, 2 and 4 sum the absolute value of each octave, the others the signed
                // value.
                const bool absolute = n.type == 1 || n.type == 2 || n.type == 4;
                const float firstX = px;
                float sum = 0;
                // sum = sum * 0.5 + v gives the first octave weight 1/32 and the sixth weight 1;
                // since the coordinates halve each time, the coarsest lattice weighs most.
                for (int octave = 0; octave < 6; ++octave) {
                    const float v = lattice(px, py, pz);
                    sum = sum * 0.5f + (absolute ? std::fabs(v) : v);
                    px = px * 0.5f + 7.0f / 256, py = py * 0.5f + 17.0f / 256, pz = pz * 0.5f + 31.0f / 256;
                }
                float v = 0;
                switch (n.type) {
                case 0:
                    v = sum + 0.5f;
                    break;
                case 1:
                    v = 1 - 2 * sum;
                    break;
                case 2:
                    v = 2 * sum;
                    break;
                case 4:
                    // Type 4 adds the first octave's x, so its bands also run across the picture
                    // in x.
                    v = 0.5f + 0.5f * std::sin(4 * pi * (0.5f - sum + firstX / 256));
                    break;
                case 5:
                    v = 0.5f + 0.5f * std::sin(2 * pi * std::sin(8 * pi * sum));
                    break;
                }
                // Values below the threshold clip to 0 and the rest stretch back to 0 .. 1: with
                // limit 0.2, v = 0.6 gives (0.6 - 0.2) / 0.8 = 0.5.
                m = std::clamp((v - limit) / (1 - limit), 0.0f, 1.0f);
            }
            // Up to 100 % the mask moves from 1 towards m: level 0.8 and m 0.5 give 0.6. Above 100
            // % it scales m by 2 - level, so 150 % gives 0.5 m and 200 % gives 0.
            mask[size_t(y) * w + x] = level <= 1 ? 1 - level * (1 - m) : (2 - level) * m;
        }
    return mask;
}

TEST_F(NoiseGpu, NoiseRowsMultiplyByTheMask) {
    const NoiseSettings rows[] = {
        {0, 0, 100, 0, 0, 0, 1, 1, 0, 0},        {1, 0, 80, 10, -4, 0, 0.5, 2, 0, 3},
        {2, 1, 100, 0, 0, 2, 1.5, 1.5, 20, 57},  {3, 0, 100, 0, 0, 0.3, 1, 1, 10, 0},
        {4, 1, 150, -3, 2, 0, 0.25, 0.75, 0, 9}, {5, 0, 100, 0, 0, 1, 3, 3, 40, 100},
        {3, 1, 60, 5, 5, 0, 2, 2, 0, 11},
    };
    Edit::Scene scene{0, 0};
    scene.rate = 30;
    scene.scale = 1;
    const Pixels source = held(pattern(21, 15));
    for (const NoiseSettings& row : rows) {
        Effect::NoiseFilter filter;
        filter.type.selected = row.type;
        filter.blendMode.selected = row.mode;
        filter.strength.setValue(row.strength, 0);
        filter.speedX.setValue(row.speedX, 0);
        filter.speedY.setValue(row.speedY, 0);
        filter.changeSpeed.setValue(row.change, 0);
        filter.cycleX.setValue(row.cycleX, 0);
        filter.cycleY.setValue(row.cycleY, 0);
        filter.threshold.setValue(row.threshold, 0);
        filter.seed.value = row.seed;
        Render::RenderingObject context;
        context.scene = &scene;
        // (52.5 - 15) / 30 frames a second gives the 1.25 s that the reference mask is computed
        // for.
        context.objectSpan().start = 15;
        context.objectSpan().end = 200;
        context.frame = 52;
        context.time = 52.5; // 1.25 s into the object
        context.updateSectionPosition();
        auto input = makeImage(source);
        const Pixels actual = readImage(*filter.filterVideo(context, input));
        const std::vector<float> mask = noiseMask(row, 21, 15, 1.25f);
        Pixels expected = source;
        for (size_t i = 0; i < mask.size(); ++i) {
            Rgba& p = expected.data[i];
            // Mode 0 multiplies all four channels, alpha included; mode 1 multiplies only the
            // colour and keeps alpha.
            p = row.mode == 0 ? p * mask[i] : Rgba{p.r * mask[i], p.g * mask[i], p.b * mask[i], p.a};
        }
        const std::string name =
            "noise type " + std::to_string(row.type + 1) + " mode " + std::to_string(row.mode);
        // The pointer difference gives the row's index, so each row dumps to its own file.
        dumpFrame(actual, "noise_" + std::to_string(&row - rows));
        EXPECT_TRUE(framesNear(actual, expected, 3e-3f)) << name;
        // The filter must draw into a new image and leave its input as it was.
        EXPECT_TRUE(framesNear(readImage(*input), source)) << name << ": the picture handed in is kept";
    }
}

TEST_F(NoiseGpu, NoiseStrengthAndThresholdEnds) {
    const Pixels source = held(pattern(9, 7));
    Render::RenderingObject context;
    Effect::NoiseFilter filter;
    filter.strength.setValue(0, 0);
    auto image = makeImage(source);
    // At strength 0 the filter hands back the very image it got, drawing nothing.
    EXPECT_EQ(filter.filterVideo(context, image), image);
    Pixels black = source;
    for (Rgba& p : black.data)
        p = {0, 0, 0, p.a};
    // The test expects both pairs to give a zero mask everywhere: mode 0 then clears the picture
    // and mode 1 keeps only alpha over black.
    for (auto [strength, threshold] : {std::pair{200.0, 0.0}, std::pair{100.0, 100.0}}) {
        filter.strength.setValue(strength, 0);
        filter.threshold.setValue(threshold, 0);
        filter.blendMode.selected = 0;
        EXPECT_TRUE(framesNear(readImage(*filter.filterVideo(context, makeImage(source))), blank(9, 7)));
        filter.blendMode.selected = 1;
        EXPECT_TRUE(framesNear(readImage(*filter.filterVideo(context, makeImage(source))), black));
    }
}

// ---- ノイズ除去 ------------------------------------------------------------------------------------

TEST_F(PixelGpu, NoiseReductionPullsTowardsCloseNeighbours) {
    struct Row {
        double strength, range, threshold;
    } rows[] = {{100, 2, 0}, {100, 2, 20}, {50, 1, 80}, {100, 8, 200}, {70, 3, 45}};
    const Pixels source = held(pattern(17, 12));
    Render::RenderingObject context;
    for (const Row& row : rows) {
        Effect::NoiseReductionFilter filter;
        filter.strength.setValue(row.strength, 0);
        filter.range.setValue(row.range, 0);
        filter.threshold.setValue(row.threshold, 0);
        const int r = int(row.range);
        // The strength is shared out over the (2r + 1)^2 window: range 2 at 100 % gives each
        // neighbour 1/25.
        const float level = float(row.strength * 0.01) / float((2 * r + 1) * (2 * r + 1));
        // The threshold is divided by 512 to give the colour difference at which a neighbour pulls
        // hardest.
        const float limit = float(row.threshold) / 512;
        Pixels expected = source;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 17; ++x) {
                const Rgba c = source.at(x, y);
                if (c.a < 0.001f)
                    continue;
                Rgba sum{};
                for (int j = -r; j <= r; ++j)
                    for (int i = -r; i <= r; ++i) {
                        const Rgba n = source.at(x + i, y + j);
                        for (int k = 0; k < 3; ++k) {
                            const float d = n[k] - c[k], ad = std::fabs(d);
                            // A difference up to limit pulls in full; above it the pull falls as 2
                            // limit - ad and reaches 0 at twice the limit: limit 0.1 and ad 0.15
                            // give 0.05. With limit 0 every pull is 0, so the picture is kept.
                            float e = std::max(ad - 2 * std::max(ad - limit, 0.0f), 0.0f);
                            // The pull is capped by both alphas, so a faint pixel or neighbour
                            // pulls little; pixels with alpha under 0.001 are skipped above and
                            // kept as they are.
                            e = std::min({e, c.a, n.a});
                            sum[k] += d > 0 ? e : (d < 0 ? -e : 0);
                        }
                    }
                expected.at(x, y) = {c.r + level * sum.r, c.g + level * sum.g, c.b + level * sum.b, c.a};
            }
        const Pixels actual = readImage(*filter.filterVideo(context, makeImage(source)));
        dumpFrame(actual, "noise_reduction_" + std::to_string(&row - rows));
        EXPECT_TRUE(framesNear(actual, expected)) << "threshold " << row.threshold << " range " << row.range;
        if (row.threshold == 0) {
            EXPECT_TRUE(framesNear(actual, source, 0)) << "threshold 0 keeps the picture";
        }
    }
}

// Range 2 runs as a compute pass of eight pixels a thread: on a picture whose sides cut runs and
// groups, with strengths and thresholds that pull, its result is the pixel pass's.
TEST_F(PixelGpu, NoiseReductionRunsGiveThePixelPass) {
    const Pixels picture = testPicture(70, 38);
    // testPicture yields an empty picture when it cannot make one; stopping here keeps the rows
    // below from comparing nothing.
    ASSERT_EQ(picture.width, 70u) << "ffmpeg made no picture";
    Pixels faded = picture; // half its pixels half transparent, a few clear
    // Odd indices are halved, and of those the ones divisible by 7 are cleared to zero.
    for (size_t i = 0; i < faded.data.size(); ++i)
        if (i % 2)
            faded.data[i] = faded.data[i] * (i % 7 ? 0.5f : 0.0f);
    struct Row {
        const char* name;
        const Pixels& source;
        double strength, threshold;
    } rows[] = {{"defaults", picture, 100, 20}, {"threshold 120", picture, 100, 120},
                {"transparency, strength 60, threshold 70", faded, 60, 70}};
    Render::RenderingObject context;
    for (const Row& row : rows) {
        Effect::NoiseReductionFilter runs, pass;
        for (Effect::NoiseReductionFilter* filter : {&runs, &pass}) {
            filter->strength.setValue(row.strength, 0);
            filter->threshold.setValue(row.threshold, 0);
        }
        // Only pass is switched to the pixel pass; both filters keep their default range, so the
        // first filter takes its runs path.
        pass.runs = false;
        const Pixels fast = readImage(*runs.filterVideo(context, makeImage(row.source)));
        const Pixels reference = readImage(*pass.filterVideo(context, makeImage(row.source)));
        // Guards against both paths merely returning the input, which would make the exact
        // comparison below pass trivially.
        EXPECT_FALSE(framesNear(reference, row.source, 1e-3f)) << row.name << ": nothing pulled";
        EXPECT_TRUE(framesNear(fast, reference, 0)) << row.name;
    }
}

// ---- モザイク --------------------------------------------------------------------------------------

Pixels mosaicReference(const Pixels& in, int a) {
    const int w = int(in.width), h = int(in.height);
    // The grid is centred: the leftover of w modulo two blocks, halved, shifts it. For 100 and a =
    // 12, 100 % 24 = 4 gives ox = 2, so edges fall at 2 + 12 k.
    const int ox = (w % (2 * a)) / 2, oy = (h % (2 * a)) / 2;
    Pixels out = in;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Adding a - ox before dividing makes the partial edge block index 0: with ox = 2, x =
            // 0 and 1 give bi = 0, which averages columns -10 .. 1 clamped onto column 0.
            const int bi = (x + a - ox) / a, bj = (y + a - oy) / a;
            Rgba sum{};
            for (int j = 0; j < a; ++j)
                for (int i = 0; i < a; ++i)
                    sum = sum + in.at(std::clamp(bi * a + ox - a + i, 0, w - 1),
                                      std::clamp(bj * a + oy - a + j, 0, h - 1));
            out.at(x, y) = sum * (1.0f / float(a * a));
        }
    return out;
}

TEST_F(PixelGpu, MosaicBlocksAverageWithTheirOffsets) {
    Render::RenderingObject context;
    struct Row {
        uint32_t w, h;
        double size;
    } rows[] = {{100, 100, 12}, {13, 9, 5}, {17, 10, 4}, {9, 7, 2.5}, {6, 5, 40}};
    for (const Row& row : rows) {
        const Pixels source = held(pattern(row.w, row.h));
        Effect::MosaicFilter filter;
        filter.size.setValue(row.size, 0);
        const Pixels actual = readImage(*filter.filterVideo(context, makeImage(source)));
        dumpFrame(actual, "mosaic_" + std::to_string(&row - rows));
        // The size is rounded with lround, so 2.5 becomes 3; 40 on a 6 x 5 picture is one block of
        // clamped edge pixels.
        EXPECT_TRUE(framesNear(actual, mosaicReference(source, int(std::lround(row.size))), 2e-3f))
            << row.size;
    }
    // 12 on 100 x 100: the blocks end at 2 + 12 k.
    const Pixels actual = readImage(*[&] {
        Effect::MosaicFilter filter;
        return filter.filterVideo(context, makeImage(pattern(100, 100)));
    }());
    for (int x = 1; x < 99; ++x) {
        // Pixels x and x + 1 differ only where x + 1 starts a block: x = 1, 13, 25 and so on.
        const bool border = (x + 1 - 2) % 12 == 0;
        EXPECT_EQ(actual.at(x, 50) == actual.at(x + 1, 50), !border) << x;
    }
    // Size 1 hands the picture on.
    Effect::MosaicFilter one;
    one.size.setValue(1, 0);
    auto image = makeImage(pattern(4, 4));
    // Size 1 returns the input image itself, drawing nothing.
    EXPECT_EQ(one.filterVideo(context, image), image);
}

// ---- インターレース解除 ----------------------------------------------------------------------------

TEST_F(PixelGpu, DeinterlaceRebuildsRows) {
    const Pixels source = held(pattern(7, 6));
    Render::RenderingObject context;
    // Method 0 rebuilds the odd rows from the rows above and below, method 1 the even rows, and
    // method 2 blends every row 1 : 2 : 1. Rows outside 0 .. 5 clamp to the edge.
    for (int method : {0, 1, 2}) {
        Effect::DeinterlaceFilter filter;
        filter.method.selected = method;
        Pixels expected = source;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 7; ++x) {
                const Rgba up = source.at(x, std::max(y - 1, 0)), here = source.at(x, y),
                           down = source.at(x, std::min(y + 1, 5));
                if (method == 2)
                    expected.at(x, y) = (up + here * 2 + down) * 0.25f;
                else if ((y % 2 == 1) == (method == 0))
                    expected.at(x, y) = (up + down) * 0.5f;
            }
        const Pixels actual = readImage(*filter.filterVideo(context, makeImage(source)));
        EXPECT_TRUE(framesNear(actual, expected)) << method;
        if (method == 1) {
            // Row 0 under method 1 clamps its upper neighbour to itself, giving the mean of rows 0
            // and 1; this edge is checked again within GpuTest::nearHalf's tolerance.
            EXPECT_TRUE(GpuTest::nearHalf((source.at(3, 0) + source.at(3, 1)) * 0.5f, actual.at(3, 0)));
        }
    }
}

} // namespace
