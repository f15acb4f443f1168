// The audio filters "音量調整", "音量フェード" and "モノラル化": gains, ramps and channel mixes over
// exactly the block's samples.

#include "effects/object/audio_filters.h"
#include "tests/effects/input_fixture.h"

#include <gtest/gtest.h>

namespace {

using InputTest::makeBlock;
using InputTest::paddingIntact;
using InputTest::Timeline;

// Each row gives a volume and pan in percent and the gains the context must end with. For example,
// volume 200 and pan 50 expect left 1 and right 2: doubling, with the positive pan halving the
// left. The filter only sets gains, so the block it returns is the very block it was given, and
// the samples are unchanged.
TEST(AudioVolume, SetsTheGainsAndLeavesTheSamples) {
    struct Row {
        double volume, pan;
        float left, right;
    } rows[] = {
        {100, 0, 1, 1}, {0, 0, 0, 0}, {50, 0, 0.5f, 0.5f}, {100, 100, 0, 1}, {100, -100, 1, 0}, {200, 50, 1, 2},
    };
    for (const auto& row : rows) {
        Effect::AudioVolume filter;
        filter.volume.setValue(row.volume, 0);
        filter.pan.setValue(row.pan, 0);
        // A 30 fps object of frames 0 .. 99, read at frame 10.
        Timeline timeline(30, 1, 0, 99);
        auto context = timeline.at(10);
        auto block = makeBlock(20, 2, [](int i) { return 0.01f * i; });
        auto result = filter.filterAudio(context, block);
        // Compares shared pointers, so the filter must hand back the same buffer and not a copy.
        EXPECT_EQ(result, block);
        EXPECT_FLOAT_EQ(context.leftGain, row.left) << row.volume << " " << row.pan;
        EXPECT_FLOAT_EQ(context.rightGain, row.right) << row.volume << " " << row.pan;
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(block->getChannel(0)[i], 0.01f * i);
    }
}

// The ramp of one block: sample i gets g0 + i (g1 - g0) / n.
void expectRamp(const Media::AudioBuffer& block, double g0, double g1, float (*f)(int), const char* what) {
    // Sample i takes g0 + i (g1 - g0) / n, so the last sample stops one step short of g1, the gain
    // the next block starts at. For the first fade block (0 to 1/15 over 1600 samples), sample 800
    // expects 1/30.
    const int n = block.samples;
    for (int i = 0; i < n; ++i) {
        const double gain = g0 + i * (g1 - g0) / n;
        ASSERT_NEAR(block.getChannel(0)[i], gain * f(i), 1e-6) << what << " sample " << i;
        // The right plane is checked only in stereo and is expected to hold the negated left
        // values.
        if (block.channels == 2) {
            ASSERT_NEAR(block.getChannel(1)[i], -gain * f(i), 1e-6) << what << " sample " << i;
        }
    }
}

// A constant source, so each expected sample equals its gain.
float ones(int) { return 1.0f; }

// With fades of 0.5 s at 30 fps, the rows expect the gain to move by 1/15 per frame. At frame 398,
// t is 298/30 and u = 299/30 - 298/30 = 1/30, which gives 1/15 at the block start and 0 at its
// end.
TEST(AudioFadeFilter, RampsInAtTheStartAndOutAtTheEnd) {
    // A 30 fps object of frames 100 .. 399 (10 s), fades of 0.5 s, 1600-sample blocks.
    Timeline timeline(30, 1, 100, 399);
    struct Row {
        const char* what;
        double time;
        double g0, g1;
    } rows[] = {
        {"first block: 0 to 1/15", 100, 0, 1.0 / 15},
        {"second block", 101, 1.0 / 15, 2.0 / 15},
        {"middle: untouched", 250, 1, 1},
        // u = 299/30 - t at the block start; the end gain reaches 0 one frame before the end.
        {"last block", 399, 0, 0},
        {"one before the last", 398, 1.0 / 15, 0},
    };
    for (const auto& row : rows) {
        Effect::AudioFadeFilter filter;
        auto context = timeline.at(row.time);
        auto block = makeBlock(1600, 2, ones);
        filter.filterAudio(context, block);
        expectRamp(*block, row.g0, row.g1, ones, row.what);
        // The ramp may touch only block.samples floats of each plane.
        EXPECT_TRUE(paddingIntact(*block)) << row.what;
    }
}

TEST(AudioFadeFilter, ZeroDurationsLeaveTheSamplesAndShortObjectsTakeTheSmallerRamp) {
    Timeline timeline(30, 1, 0, 29);
    {
        Effect::AudioFadeFilter filter;
        filter.fadeIn.setValue(0, 0);
        filter.fadeOut.setValue(0, 0);
        auto context = timeline.at(0);
        // 1601 samples, an odd count, with both fades at 0: every sample keeps gain 1.
        auto block = makeBlock(1601, 2, ones);
        filter.filterAudio(context, block);
        expectRamp(*block, 1, 1, ones, "no fades");
    }
    // A one-second object with fades of 1 s each: at every block the gains are the smaller of the two.
    for (int frame = 0; frame < 30; ++frame) {
        Effect::AudioFadeFilter filter;
        filter.fadeIn.setValue(1, 0);
        filter.fadeOut.setValue(1, 0);
        // Asks for the gains at a block's start and end directly, without a block.
        const auto ramp = Effect::AudioFadeFilter::rampOf(frame, 0, 29, 30, 1, 1, 1);
        const double t = frame / 30.0, u = 29 / 30.0 - t;
        EXPECT_NEAR(ramp.first, std::min(t, u), 1e-12) << frame;
        // The end gain is the gain one frame later. At frame 14, t is 14/30 and u is 15/30, so
        // both ends are 14/30 and the ramp is flat. At frame 29, both ends are 0.
        EXPECT_NEAR(ramp.last, std::min(t + 1 / 30.0, std::max(0.0, u - 1 / 30.0)), 1e-12) << frame;
    }
}

// A 13-sample mono block at frame 0 takes the default fade-in from 0 to 1/15 on its single plane.
TEST(AudioFadeFilter, AMonoBlockIsRampedOnceAndItsPaddingStays) {
    Timeline timeline(30, 1, 0, 299);
    Effect::AudioFadeFilter filter;
    auto context = timeline.at(0);
    auto block = makeBlock(13, 1, ones);
    filter.filterAudio(context, block);
    expectRamp(*block, 0, 1.0 / 15, ones, "mono");
    EXPECT_TRUE(paddingIntact(*block));
}

// The ratio scales only the side it points away from: 50 gives weights 0.5 and 1, and -25 gives 1
// and 0.75. Ratio 0 adds both channels at full weight.
TEST(AudioMonoFilter, MixesTheChannelsWithTheirWeights) {
    struct Row {
        double ratio;
        float leftWeight, rightWeight;
    } rows[] = {{0, 1, 1}, {-100, 1, 0}, {100, 0, 1}, {50, 0.5f, 1}, {-25, 1, 0.75f}};
    for (const auto& row : rows) {
        Effect::AudioMonoFilter filter;
        filter.ratio.setValue(row.ratio, 0);
        Timeline timeline(30, 1, 0, 99);
        auto context = timeline.at(0);
        // Left 1 + i, right 100 + 2i: distinct so each weight shows.
        auto block = makeBlock(37, 2, [](int i) { return float(1 + i); });
        for (int i = 0; i < 37; ++i)
            block->getChannel(1)[i] = float(100 + 2 * i);
        filter.filterAudio(context, block);
        for (int i = 0; i < 37; ++i) {
            const float m = row.leftWeight * float(1 + i) + row.rightWeight * float(100 + 2 * i);
            ASSERT_FLOAT_EQ(block->getChannel(0)[i], m) << row.ratio << " " << i;
            // Both planes must hold the same mix.
            ASSERT_FLOAT_EQ(block->getChannel(1)[i], m) << row.ratio << " " << i;
        }
        EXPECT_TRUE(paddingIntact(*block)) << row.ratio;
        // A mono block: its one plane times the sum of the weights.
        auto mono = makeBlock(9, 1, [](int i) { return float(i); });
        // The same filter is reused on a mono block. At ratio 50, each sample is expected at 1.5
        // times its value.
        filter.filterAudio(context, mono);
        for (int i = 0; i < 9; ++i)
            ASSERT_FLOAT_EQ(mono->getChannel(0)[i], (row.leftWeight + row.rightWeight) * float(i));
        EXPECT_TRUE(paddingIntact(*mono));
    }
}

} // namespace
