// The control objects that need no GPU: the time control's remapping, the audio group's gains and
// the filter object's audio pass.

#include "effects/object/audio_filters.h"
#include "effects/object/filter_object.h"
#include "effects/object/group_control.h"
#include "effects/object/time_control.h"
#include "effect/movement.h"
#include "tests/core/log_capture.h"
#include "tests/effects/input_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using InputTest::makeBlock;
using InputTest::paddingIntact;
using InputTest::Timeline;

// A time control object over frames start .. end with the standard "位置" (0 to 100, linear).
struct TimeControlled : Timeline {
    TimeControlled(int32_t start, int32_t end) : Timeline(30, 1, start, end) {
        control = std::make_shared<Effect::TimeControl>();
        control->initializeNew(nullptr);
        object->effects = {control};
    }
    // The context after the control's video (or audio) step at frame.
    Render::RenderingObject video(int32_t frame) {
        auto context = at(frame);
        control->preInputVideo(context);
        return context;
    }
    Render::RenderingObject audio(int32_t frame) {
        auto context = at(frame);
        control->preInputAudio(context);
        return context;
    }
    std::shared_ptr<Effect::TimeControl> control;
};

TEST(TimeControl, TheDefaultsMapEveryFrameToItself) {
    TimeControlled timeline(10, 100);
    for (int32_t f = 10; f <= 100; ++f) {
        const auto context = timeline.video(f);
        ASSERT_NEAR(context.time, f, 1e-9) << f;
        ASSERT_EQ(context.frame, f) << f;
    }
}

TEST(TimeControl, AConstantPositionFreezesTheLayersBelow) {
    TimeControlled timeline(0, 90);
    timeline.control->position.setMovement(Effect::findBuiltInMovement(Effect::NoMove::Name));
    timeline.control->position.setValue(50, 0);
    for (int32_t f : {0, 17, 45, 90}) {
        const auto context = timeline.video(f);
        EXPECT_DOUBLE_EQ(context.time, 45.0) << f;
        EXPECT_EQ(context.frame, 45) << f;
    }
    // L odd: the time is a real number, the frame its integer part.
    TimeControlled odd(0, 91);
    odd.control->position.setMovement(Effect::findBuiltInMovement(Effect::NoMove::Name));
    odd.control->position.setValue(50, 0);
    const auto context = odd.video(3);
    EXPECT_DOUBLE_EQ(context.time, 45.5);
    EXPECT_EQ(context.frame, 45);
}

TEST(TimeControl, FrameDropStepsTheVideoOnlyAndRepeatWrapsAfterTheObject) {
    TimeControlled timeline(0, 90);
    timeline.control->frameDrop.value = 3;
    const int32_t expected[] = {0, 0, 0, 3, 3, 3, 6};
    for (int32_t f = 0; f < 7; ++f) {
        EXPECT_EQ(timeline.video(f).frame, expected[f]) << f;
        EXPECT_EQ(timeline.audio(f).frame, f) << f;
    }
    timeline.control->frameDrop.value = 1;
    timeline.control->repeat.value = 2;
    // Twice as fast; after L + 1 = 91 frames of remapped time it starts again.
    EXPECT_EQ(timeline.video(20).frame, 40);
    EXPECT_EQ(timeline.video(45).frame, 90);
    EXPECT_EQ(timeline.video(46).frame, 1);
}

TEST(TimeControl, AudioSetsTheBlockSampleFromTheRemappedTime) {
    TimeControlled timeline(0, 90);
    timeline.scene.audioRate = 48000;
    timeline.control->position.setMovement(Effect::findBuiltInMovement(Effect::NoMove::Name));
    timeline.control->position.setValue(50, 0);
    const auto context = timeline.audio(7);
    EXPECT_EQ(context.audioRange.sample, 45 * 1600);
    // A fractional time rounds half away from zero: 45.5 frames at 30 fps and 44100 Hz is 66885.
    TimeControlled odd(0, 91);
    odd.scene.audioRate = 44100;
    odd.control->position.setMovement(Effect::findBuiltInMovement(Effect::NoMove::Name));
    odd.control->position.setValue(50, 0);
    EXPECT_EQ(odd.audio(0).audioRange.sample, std::llround(45.5 * 44100 / 30));
}

TEST(TimeControl, RepeatTimesTheFrameDoesNotOverflowOnLongObjects) {
    // 100 x 25,000,000 is past 2^31: in 32 bits it would wrap negative.
    const int32_t end = 30'000'000;
    TimeControlled timeline(0, end);
    timeline.control->repeat.value = 100;
    const int32_t f = 25'000'000;
    const int64_t k = int64_t{100} * f % (int64_t{end} + 1);
    const auto context = timeline.video(f);
    EXPECT_NEAR(context.time, double(k), 1e-3);
    EXPECT_GE(context.time, 0.0);
}

// An audio group over some object, as the render section gives it to the contexts below it.
std::shared_ptr<Edit::Object> audioGroup(double volume, double pan, const std::shared_ptr<Edit::Object>& enclosing) {
    auto group = std::make_shared<Effect::GroupAudioControl>();
    group->volume.setValue(volume, 0);
    group->pan.setValue(pan, 0);
    auto object = std::make_shared<Edit::Object>(nullptr, 0, 0, 99);
    object->effects = {group};
    Timeline timeline(30, 1, 0, 99);
    auto context = timeline.at(0);
    context.audioGroup = enclosing;
    group->controlAudio(context);
    return object;
}

TEST(GroupAudioControl, GainsOfNestedGroupsMultiply) {
    auto outer = audioGroup(200, 0, nullptr);
    auto inner = audioGroup(50, 50, outer);
    auto alone = audioGroup(50, 50, nullptr);
    const auto* a = Render::GroupAudioControlState::find(alone.get());
    const auto* b = Render::GroupAudioControlState::find(inner.get());
    ASSERT_TRUE(a && b);
    EXPECT_FLOAT_EQ(a->leftGain, 0.25f);
    EXPECT_FLOAT_EQ(a->rightGain, 0.5f);
    EXPECT_FLOAT_EQ(b->leftGain, 0.5f);
    EXPECT_FLOAT_EQ(b->rightGain, 1.0f);
    auto left = audioGroup(100, -40, nullptr);
    EXPECT_FLOAT_EQ(Render::GroupAudioControlState::find(left.get())->rightGain, 0.6f);
}

// A filter that returns a block of another length.
class Shorten : public Effect::EffectBase {
public:
    static constexpr wchar_t Name[] = L"テスト短縮";
    Shorten() : EffectBase(Name, Effect::KindFilter, Effect::MediaAudio) {}
    Audio filterAudio(Render::RenderingObject&, const Audio&) override {
        return makeBlock(10, 2, [](int) { return 1.0f; });
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Shorten>(); }
};

TEST(FilterObject, TheAudioPassReplacesTheSceneBlockWithTheFilteredOne) {
    Timeline timeline(30, 1, 0, 99);
    auto volume = std::make_shared<Effect::AudioVolume>();
    volume->volume.setValue(50, 0);
    timeline.object->effects = {std::make_shared<Effect::FilterObject>(), volume};
    auto scene = makeBlock(1600, 2, [](int i) { return 0.001f * i; });
    auto context = timeline.at(5);
    context.audioTarget = scene.get();
    context.audioGroup = timeline.object; // dropped by the pass
    timeline.object->effects.front()->preInputAudio(context);
    timeline.object->effects.front()->controlAudio(context);
    for (int i = 0; i < 1600; ++i) {
        ASSERT_FLOAT_EQ(scene->getChannel(0)[i], 0.0005f * i) << i;
        ASSERT_FLOAT_EQ(scene->getChannel(1)[i], -0.0005f * i) << i;
    }
    EXPECT_FALSE(context.audioGroup);
}

TEST(FilterObject, AnAudioResultOfAnotherLengthLeavesTheBlockAndIsLogged) {
    Timeline timeline(30, 1, 0, 99);
    timeline.object->effects = {std::make_shared<Effect::FilterObject>(), std::make_shared<Shorten>()};
    auto scene = makeBlock(1600, 2, [](int i) { return 0.001f * i; });
    auto context = timeline.at(5);
    context.audioTarget = scene.get();
    ::Test::LogCapture log;
    timeline.object->effects.front()->preInputAudio(context);
    timeline.object->effects.front()->controlAudio(context);
    for (int i = 0; i < 1600; ++i)
        ASSERT_FLOAT_EQ(scene->getChannel(0)[i], 0.001f * i) << i;
    const auto warnings = log.ofType("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].tag, "Effect::FilterObject::controlAudio");
    EXPECT_EQ(warnings[0].text, "different audio buffer size");
}

} // namespace
