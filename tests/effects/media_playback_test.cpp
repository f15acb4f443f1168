// The playback position of the time-based media inputs: range, speed by sections, loop and reverse,
// and what the picture and the sound are given at a frame.

#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/movement.h"
#include "effects/object/media_playback.h"
#include "tests/effects/input_fixture.h"

#include <gtest/gtest.h>

namespace {

using Effect::MediaPlayback;
using InputTest::Timeline;

// The three items of a media input as the inputs make them.
struct Items {
    Items() { position.setMovement(Effect::findBuiltInMovement(Effect::MovieRange::Name)); }
    MediaPlayback playback(double length) const { return MediaPlayback(position, speed, &loop, length); }
    void noMove(double value) {
        position.setMovement(Effect::findBuiltInMovement(Effect::NoMove::Name));
        position.setValue(value, 0);
    }
    void range(double low, double high) {
        position.setValue(low, 0);
        position.setValue(high, 1);
    }

    std::vector<Effect::EffectItem*> items;
    Effect::EffectItemNumber position{items, L"再生位置", 0, 0, 100000, 0.001};
    Effect::EffectItemNumber speed{items, L"再生速度", 100, -2000, 2000, 0.01};
    Effect::EffectItemCheck loop{items, L"ループ再生", false};
};

TEST(MediaPlayback, PlayRangeIsClampedToTheSource) {
    struct Row {
        double a, b, length;
        double low, high;
    } rows[] = {
        {0, 0, 10, 0, 10},   // an end of 0 plays to the end
        {2, 5, 10, 2, 5},    {2, 12, 10, 2, 10}, // an end past the source: the source's end
        {12, 5, 10, 10, 10}, // a start past the source: nothing left
        {6, 4, 10, 6, 6},    // an end before the start: the start
    };
    for (const auto& row : rows) {
        Items items;
        items.range(row.a, row.b);
        const auto range = items.playback(row.length).getPlayRange();
        EXPECT_DOUBLE_EQ(range.low, row.low) << row.a << " " << row.b;
        EXPECT_DOUBLE_EQ(range.high, row.high) << row.a << " " << row.b;
    }
    Items fixed;
    fixed.noMove(3);
    const auto range = fixed.playback(10).getPlayRange();
    EXPECT_EQ(range.low, 0);
    EXPECT_EQ(range.high, 10);
}

TEST(MediaPlayback, AFixedPositionAdvancesWithTheSceneTime) {
    // Position 2 at 100 %, an object from frame 30 at 30 fps: frame f shows 2 + (f - 30) / 30.
    Items items;
    items.noMove(2);
    Timeline timeline(30, 1, 30, 200);
    const auto playback = items.playback(100);
    for (int f : {30, 31, 45, 120}) {
        EXPECT_NEAR(playback.getVideoPosition(timeline.at(f)), 2 + (f - 30) / 30.0, 1e-12) << f;
        EXPECT_NEAR(playback.getAudioPosition(timeline.at(f)), 2 + (f - 30) / 30.0, 1e-12) << f;
    }
    // 30000/1001 fps: seconds are frames x 1001 / 30000.
    Timeline ntsc(30000, 1001, 0, 100);
    EXPECT_NEAR(playback.getVideoPosition(ntsc.at(10)), 2 + 10 * 1001 / 30000.0, 1e-12);
}

TEST(MediaPlayback, ReversePlayStartsAtTheRangeEndAndItsFirstSoundIsSilent) {
    // -100 % with the range (0, 0) on a 10 s file, loop off.
    Items items;
    items.speed.setValue(-100, 0);
    Timeline timeline(30, 1, 0, 600);
    const auto playback = items.playback(10);
    EXPECT_DOUBLE_EQ(playback.getVideoPosition(timeline.at(0)), 10);
    EXPECT_GT(playback.getAudioPosition(timeline.at(0)), 10); // length + 1: silence
    EXPECT_NEAR(playback.getVideoPosition(timeline.at(90)), 7, 1e-12);
    EXPECT_NEAR(playback.getAudioPosition(timeline.at(90)), 7, 1e-12);
    // Past the start of the source the picture holds the first frame.
    EXPECT_DOUBLE_EQ(playback.getVideoPosition(timeline.at(400)), 0);
    EXPECT_DOUBLE_EQ(playback.getAudioPosition(timeline.at(400)), 11);
}

TEST(MediaPlayback, LoopRepeatsTheRangeInBothDirections) {
    Items items;
    items.range(2, 5);
    items.loop.value = 1;
    Timeline timeline(30, 1, 0, 900);
    const auto forward = items.playback(10);
    EXPECT_NEAR(forward.getVideoPosition(timeline.at(120)), 3, 1e-12); // 4 s: 2 + fmod(4, 3)
    EXPECT_NEAR(forward.getVideoPosition(timeline.at(0)), 2, 1e-12);
    EXPECT_NEAR(forward.getVideoPosition(timeline.at(89)), 2 + 89 / 30.0, 1e-12);
    EXPECT_NEAR(forward.getVideoPosition(timeline.at(90)), 2, 1e-12);
    items.speed.setValue(-100, 0);
    const auto backward = items.playback(10);
    EXPECT_NEAR(backward.getVideoPosition(timeline.at(0)), 5, 1e-12);
    EXPECT_NEAR(backward.getVideoPosition(timeline.at(30)), 4, 1e-12);
    EXPECT_NEAR(backward.getVideoPosition(timeline.at(120)), 4, 1e-12);
    // An empty range loops to its start.
    items.range(4, 4);
    EXPECT_DOUBLE_EQ(items.playback(10).getVideoPosition(timeline.at(50)), 4);
}

TEST(MediaPlayback, SpeedBySectionsContinuesWhereTheLastSectionEnded) {
    // Speed 100 in the first section (frames 0 .. 29), 200 from frame 30 on.
    Items items;
    items.speed.setMovement(Effect::findBuiltInMovement(Effect::TeleportationMove::Name));
    items.speed.values = {10000, 20000, 20000};
    Timeline timeline(30, 1, 0, 90, {30});
    const auto playback = items.playback(100);
    EXPECT_NEAR(playback.getVideoPosition(timeline.at(15)), 0.5, 1e-12);
    EXPECT_NEAR(playback.getVideoPosition(timeline.at(30)), 1.0, 1e-12);
    EXPECT_NEAR(playback.getVideoPosition(timeline.at(45)), 2.0, 1e-12);
    EXPECT_NEAR(playback.getVideoPosition(timeline.at(60)), 3.0, 1e-12);
    // The sound's speed and elapsed time follow the section.
    EXPECT_DOUBLE_EQ(playback.getPlaySpeed(timeline.at(15)), 1.0);
    EXPECT_DOUBLE_EQ(playback.getPlaySpeed(timeline.at(45)), 2.0);
    EXPECT_NEAR(playback.getElapsedPlayTime(timeline.at(45)), 3.0, 1e-12);
}

TEST(MediaPlayback, AudioOutsideTheRangeIsSilentWhileThePictureHoldsTheEnd) {
    Items items;
    items.range(1, 3);
    Timeline timeline(30, 1, 0, 300);
    const auto playback = items.playback(10);
    EXPECT_NEAR(playback.getAudioPosition(timeline.at(30)), 2, 1e-12);
    EXPECT_DOUBLE_EQ(playback.getAudioPosition(timeline.at(60)), 11);
    EXPECT_DOUBLE_EQ(playback.getVideoPosition(timeline.at(60)), 3);
    EXPECT_DOUBLE_EQ(playback.getVideoPosition(timeline.at(200)), 3);
    // Rendered past the object's end (overrun), the picture may go on to the end of the source.
    auto past = timeline.at(60);
    past.timeOverrun = 30;
    EXPECT_NEAR(playback.getVideoPosition(past), 4, 1e-12);
}

TEST(MediaPlayback, APositionWithAMovementIgnoresTheSpeedAndRunsBackwardsWhenItFalls) {
    Items items;
    items.position.setMovement(Effect::findBuiltInMovement(Effect::LinearMove::Name));
    items.position.values = {8000, 2000}; // 8 s down to 2 s
    items.speed.setValue(300, 0);
    Timeline timeline(30, 1, 0, 60);
    const auto playback = items.playback(10);
    EXPECT_NEAR(playback.getVideoPosition(timeline.at(30)), 5, 1e-5);
    EXPECT_DOUBLE_EQ(playback.getPlaySpeed(timeline.at(30)), -3);
    EXPECT_FALSE(playback.followsSource());
    EXPECT_FALSE(playback.isReverse());
}

} // namespace
