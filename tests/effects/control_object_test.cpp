// The control objects that need no GPU: the time control's remapping, the group's matrices and
// flatness, the audio group's gains and the filter object's audio pass.

#include "effects/object/audio_filters.h"
#include "effects/object/filter_object.h"
#include "effects/object/group_control.h"
#include "effects/object/time_control.h"
#include "effect/effect_host.h"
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

// A video group object at a context of a 640 x 360 target inside enclosing (may be null).
struct VideoGroup {
    VideoGroup(double x, double y, double z, double rotationY, double scale,
               const std::shared_ptr<Edit::Object>& enclosing = nullptr) {
        group = std::make_shared<Effect::GroupControl>();
        group->x.setValue(x, 0);
        group->y.setValue(y, 0);
        group->z.setValue(z, 0);
        group->rotationY.setValue(rotationY, 0);
        group->scale.setValue(scale, 0);
        object = std::make_shared<Edit::Object>(nullptr, enclosing ? enclosing->layer + 1 : 0, 0, 99);
        object->effects = {group};
        Timeline timeline(30, 1, 0, 99);
        auto context = timeline.at(0);
        context.outputView.targetWidth = 640;
        context.outputView.targetHeight = 360;
        context.outputView.groupObject = enclosing;
        group->controlVideo(context);
    }
    // Where a point of the group's space lands in the target, in pixels from its left top.
    std::array<float, 2> pixel(const Effect::Float3& point) const {
        const auto clip = (group->world * group->projection).transform(point);
        return {(clip[0] / clip[3] + 1) * 320, (1 - clip[1] / clip[3]) * 180};
    }
    std::shared_ptr<Effect::GroupControl> group;
    std::shared_ptr<Edit::Object> object;
};

TEST(GroupControl, ATurnedGroupKeepsItsCentreAndTurnsTheRestInPerspectiveAboutIt) {
    const VideoGroup top(100, 0, 0, 30, 100);
    // Its own centre stays at (100, 0) from the target's centre.
    const auto centre = top.pixel({0, 0, 0});
    EXPECT_NEAR(centre[0], 420, 1e-3);
    EXPECT_NEAR(centre[1], 180, 1e-3);
    // Reference: turned about Y (x cos 30 + z sin 30, y, -x sin 30 + z cos 30), moved by X, then seen
    // from 1024 pixels in front of the plane through the group's position.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    for (const Effect::Float3 p : {Effect::Float3{50, 0, 0}, Effect::Float3{-80, 40, 0}, Effect::Float3{30, -20, 60}}) {
        const double wx = p.x * c + p.z * s + 100, wy = p.y, wz = -p.x * s + p.z * c;
        const double k = 1024 / (wz + 1024);
        const auto at = top.pixel(p);
        EXPECT_NEAR(at[0], 320 + 100 + (wx - 100) * k, 1e-2) << p.x << "," << p.y << "," << p.z;
        EXPECT_NEAR(at[1], 180 + wy * k, 1e-2) << p.x << "," << p.y << "," << p.z;
    }
}

TEST(GroupControl, NestedGroupsComposeTheirTransformsAndShareTheTopProjection) {
    const VideoGroup outer(40, -30, 0, 0, 50);
    const VideoGroup inner(0, 0, 0, 0, 200, outer.object);
    // 200 % inside 50 %: the inner group's objects keep their own size, moved by the outer group.
    const auto a = inner.pixel({0, 0, 0});
    const auto b = inner.pixel({100, 50, 0});
    EXPECT_NEAR(a[0], 320 + 40, 1e-3);
    EXPECT_NEAR(a[1], 180 - 30, 1e-3);
    EXPECT_NEAR(b[0] - a[0], 100, 1e-3);
    EXPECT_NEAR(b[1] - a[1], 50, 1e-3);
    EXPECT_EQ(inner.group->projection, outer.group->projection);
}

TEST(GroupControl, AGroupIsFlatWithoutDepthTurnOrScaleAndSoIsNoGroupInsideANonFlatOne) {
    struct Row {
        double x, y, z, rotationY, scale;
        bool flat;
    } rows[] = {{50, -20, 0, 0, 100, true}, {50, -20, 1, 0, 100, false}, {0, 0, 0, 0.01, 100, false},
                {0, 0, 0, 0, 100.001, false}, {0, 0, 0, 0, 50, false}};
    for (const Row& row : rows)
        EXPECT_EQ(VideoGroup(row.x, row.y, row.z, row.rotationY, row.scale).group->flat, row.flat)
            << row.x << " " << row.y << " " << row.z << " " << row.rotationY << " " << row.scale;
    const VideoGroup deep(50, -20, 1, 0, 100);
    EXPECT_FALSE(VideoGroup(0, 0, 0, 0, 100, deep.object).group->flat);
    const VideoGroup plain(50, -20, 0, 0, 100);
    EXPECT_TRUE(VideoGroup(10, 10, 0, 0, 100, plain.object).group->flat);
}

TEST(GroupControl, ItsAnchorStandsAtItsPointInTheEnclosingGroup) {
    // The views find the enclosing group through the host's chains.
    Effect::hostHooks().getEffectChain = [](const Edit::Object& object) { return object.effects; };
    const VideoGroup outer(40, -30, 0, 0, 50);
    const VideoGroup inner(100, 50, 0, 0, 100, outer.object);
    struct Case {
        const VideoGroup& group;
        const std::shared_ptr<Edit::Object> enclosing;
        float x, y;
    } cases[] = {{outer, nullptr, 320 + 40, 180 - 30}, {inner, outer.object, 320 + 40 + 50, 180 - 30 + 25}};
    for (const Case& c : cases) {
        Timeline timeline(30, 1, 0, 99);
        auto context = timeline.at(0);
        context.outputView.targetWidth = 640;
        context.outputView.targetHeight = 360;
        context.outputView.groupObject = c.enclosing;
        const auto clip = c.group.group->getAnchorPosition(context, 0);
        EXPECT_NEAR((clip[0] / clip[3] + 1) * 320, c.x, 1e-3);
        EXPECT_NEAR((1 - clip[1] / clip[3]) * 180, c.y, 1e-3);
    }
    Effect::hostHooks().getEffectChain = nullptr;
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
