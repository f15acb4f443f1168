// The waveform display's three passes against their formulas: the line through the cells, the bars
// and the mirrored bars, for the five presets, on a known block.

#include "core/text.h"
#include "effects/object/wave_image_draw.h"
#include "effects/object/wave_image_input.h"
#include "media/audio_buffer.h"
#include "tests/effects/input_fixture.h"
#include "tests/effects/input_gpu.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Effect::WaveImageConstants;
using InputTest::Pixels;
using InputTest::readPicture;

// Two slow sines of different strength in the two channels, 1600 samples (one 30 fps frame at 48 kHz).
std::shared_ptr<Media::AudioBuffer> knownBlock() {
    auto block = InputTest::makeBlock(1600, 2, [](int i) { return 0.6f * std::sin(2 * 3.14159265f * i / 400.0f); });
    for (int i = 0; i < 1600; ++i)
        block->getChannel(1)[i] = 0.3f * std::sin(2 * 3.14159265f * i / 170.0f);
    return block;
}

// The value at k of the row, 0 outside it.
float valueAt(const std::vector<float>& values, int k) {
    return k < 0 || k >= int(values.size()) ? 0.0f : values[size_t(k)];
}

// The coverage (0..1) of pixel (x, y) as the passes compute it.
float expectedCoverage(const WaveImageConstants& c, const std::vector<float>& v, bool spectrum, bool mirror, int x,
                       int y) {
    const float px = x + 0.5f, py = y + 0.5f;
    const int rx = c.res[0], ry = c.res[1], w = c.size[0], h = c.size[1];
    const float cx = px * float(rx) / float(w);
    const int i = int(std::trunc(cx));
    auto frac = [](float f) { return f - std::floor(f); };
    auto gap = [&](float ox, float oy) { return c.pad[0] < std::fabs(ox) || c.pad[1] < std::fabs(oy); };
    if (!spectrum) {
        const float cy = py * float(ry) / float(h);
        const int j = int(std::trunc(cy));
        if (gap(frac(cx) - 0.5f, frac(cy) - 0.5f))
            return 0;
        auto height = [&](int k) { return int(std::trunc(float(ry) * (valueAt(v, k) * c.vol + 0.5f))); };
        const int a = height(i - 1), b = height(i), cc = height(i + 1), d = height(i + 2);
        if ((b <= j && j <= cc + 1) || (cc <= j && j <= b + 1))
            return 1;
        float s = 0;
        if (b <= j && j <= a + 1)
            s = float(j - a - 1) / float(b - a - 1);
        if (a <= j && j <= b + 1)
            s = float(j - a) / float(b + 1 - a);
        float t = s;
        if (d <= j && j <= cc + 1)
            t = float(j - d) / float(cc + 1 - d) + s;
        if (cc <= j && j <= d + 1)
            t = float(j - d - 1) / float(cc - d - 1) + s;
        return std::clamp(t, 0.0f, 1.0f);
    }
    const float r = mirror ? float(ry) * std::fabs(float(h) - 2 * py) / float(h) : float(ry) * (float(h) - py) / float(h);
    const int j = int(std::trunc(r));
    if (gap(frac(cx) - 0.5f, frac(r) - 0.5f))
        return 0;
    const int k = int(std::trunc(float(ry) * c.vol * valueAt(v, i)));
    return (mirror ? k >= j : j < k) ? 1.0f : 0.0f;
}

class WaveImageTest : public InputTest::GpuInputTest {};

TEST_F(WaveImageTest, ThePresetsDrawWhatTheFormulasGive) {
    Effect::WaveImageResource resource;
    const auto block = knownBlock();
    for (const auto& preset : Effect::WaveImagePresets) {
        SCOPED_TRACE(testing::Message() << preset.name);
        Effect::WaveImageSettings settings;
        settings.width = 240;
        settings.height = 120;
        settings.color = {1, 0.5f, 0.25f, 1};
        settings.cellsAcross = preset.cellsAcross;
        settings.cellsDown = preset.cellsDown;
        settings.spaceAcross = preset.spaceAcross;
        settings.spaceDown = preset.spaceDown;
        settings.spectrum = preset.spectrum;
        settings.mirror = preset.mirror;
        settings.volume = preset.spectrum ? 400 : 100;
        const auto source = Effect::prepareWaveImage(*block, settings);
        auto picture = Effect::drawWaveImage(resource, *block, settings);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->width, 240u);
        ASSERT_EQ(picture->height, 120u);
        const Pixels pixels = readPicture(*picture);
        InputTest::dumpPicture(pixels, std::string("wave_") + System::toUtf8(preset.name));
        int lit = 0, wrong = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 240; ++x) {
                const float e = expectedCoverage(source.constants, source.values, preset.spectrum, preset.mirror, x, y);
                const auto& p = pixels.at(uint32_t(x), uint32_t(y));
                lit += e > 0;
                const float expected[4] = {1 * e, 0.5f * e, 0.25f * e, e};
                for (int ch = 0; ch < 4; ++ch)
                    if (std::fabs(p[ch] - expected[ch]) > 2e-3f) {
                        if (wrong < 5)
                            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << ch << ": " << p[ch]
                                          << " expected " << expected[ch];
                        ++wrong;
                        break;
                    }
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(lit, 100); // something of the block shows
        EXPECT_LT(lit, 240 * 120);
    }
}

TEST_F(WaveImageTest, TheConstantsFollowTheItems) {
    const auto block = knownBlock();
    Effect::WaveImageSettings settings; // 800 x 400, everything automatic
    auto wave = Effect::prepareWaveImage(*block, settings);
    EXPECT_EQ(wave.values.size(), 1600u);
    EXPECT_FLOAT_EQ(wave.values[100], block->getChannel(0)[100] + block->getChannel(1)[100]);
    EXPECT_EQ(wave.constants.res[0], 800); // 800 cells across show samples 0 .. 799
    EXPECT_EQ(wave.constants.res[1], 400);
    EXPECT_FLOAT_EQ(wave.constants.pad[0], 0.5f);
    EXPECT_FLOAT_EQ(wave.constants.vol, 0.25f);
    settings.cellsAcross = 200;
    settings.spaceAcross = 50;
    settings.cellsDown = 500; // above the height: automatic
    wave = Effect::prepareWaveImage(*block, settings);
    EXPECT_EQ(wave.constants.res[0], 200);
    EXPECT_EQ(wave.constants.res[1], 400);
    EXPECT_FLOAT_EQ(wave.constants.pad[0], 0.25f); // each column lit on its middle half
    settings.cellsAcross = 5000;                    // more than the samples
    EXPECT_EQ(Effect::prepareWaveImage(*block, settings).constants.res[0], 1600);
    // The spectrum: one band per cell up to the width, bars scaled by 2^-13.
    settings = {};
    settings.spectrum = true;
    settings.cellsAcross = 40;
    settings.cellsDown = 40;
    auto bars = Effect::prepareWaveImage(*block, settings);
    EXPECT_EQ(bars.values.size(), 40u);
    EXPECT_EQ(bars.constants.res[0], 40);
    EXPECT_EQ(bars.constants.res[1], 40);
    EXPECT_FLOAT_EQ(bars.constants.vol, 0.00012207031f);
    // An empty block draws an empty line in the middle and no bars.
    Media::AudioBuffer empty;
    empty.allocate(0, 2);
    Effect::WaveImageResource resource;
    Effect::WaveImageSettings small;
    small.width = 20;
    small.height = 10;
    const Pixels line = readPicture(*Effect::drawWaveImage(resource, empty, small));
    EXPECT_EQ(line.covered(), 40); // rows 5 and 6: from the height of a sample to the next one plus one
}

// Registering the class (at start-up) makes the shared holder only: the passes are translated at
// the first draw, once for the class, and the instances draw with the same ones.
TEST_F(WaveImageTest, TheClassPassesLoadAtTheFirstDrawOnceForEveryInstance) {
    Effect::WaveImageInput prototype;
    prototype.createCommonResource();
    const Effect::WaveImageResource* shared = prototype.commonResource();
    ASSERT_NE(shared, nullptr);
    EXPECT_FALSE(shared->line.shader);
    EXPECT_FALSE(shared->bar.shader);
    EXPECT_FALSE(shared->mirrorBar.shader);
    auto instance = prototype.create();
    instance->shareResource(&prototype);
    auto* wave = dynamic_cast<Effect::WaveImageInput*>(instance.get());
    ASSERT_NE(wave, nullptr);
    ASSERT_EQ(wave->commonResource(), shared);

    auto& resource = const_cast<Effect::WaveImageResource&>(*shared);
    auto block = knownBlock();
    Effect::WaveImageSettings settings;
    settings.width = 64;
    settings.height = 32;
    const Pixels first = readPicture(*Effect::drawWaveImage(resource, *block, settings));
    ASSERT_TRUE(resource.passesLoaded());
    const auto* line = resource.line.shader.get();
    const auto* bar = resource.bar.shader.get();
    const auto* mirror = resource.mirrorBar.shader.get();
    settings.spectrum = true;
    settings.mirror = true;
    readPicture(*Effect::drawWaveImage(resource, *block, settings));
    EXPECT_EQ(resource.line.shader.get(), line);
    EXPECT_EQ(resource.bar.shader.get(), bar);
    EXPECT_EQ(resource.mirrorBar.shader.get(), mirror);
    // The lazily loaded line draws what a resource of its own draws.
    Effect::WaveImageResource own;
    settings.spectrum = false;
    settings.mirror = false;
    const Pixels second = readPicture(*Effect::drawWaveImage(own, *block, settings));
    EXPECT_GT(first.covered(), 0);
    EXPECT_EQ(first.data, second.data);
}

} // namespace
