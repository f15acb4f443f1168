// The per-object render context: how the chain is collected, what each pass visits, the audio
// sample ranges and the anchor access the render engine installs.

#include "edit/layer.h"
#include "effect/anchor_effect.h"
#include "render/anchor_access.h"
#include "tests/render/render_fakes.h"
#include "tests/support/gpu_fixture.h"

#include "media/audio_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"

#include <gtest/gtest.h>

namespace {

using namespace RenderTest;
using Effect::BuiltinName::GroupAudioControl;
using Effect::BuiltinName::GroupControl;
using Strings = std::vector<std::string>;

// One scene and one log per test. The builder's fakes all write into that log.
class ContextTest : public ::testing::Test {
protected:
    Edit::Scene scene{0, 0};
    Log log;
    SceneBuilder build{scene, log};

    // Frame and time get the same value. The default 10 lies inside the builder's default span of
    // 0 to 100. Only setObject is called, so each test collects its own chain.
    RenderingObject contextFor(const std::shared_ptr<Edit::Object>& o, int frame = 10) {
        RenderingObject context;
        context.scene = &scene;
        context.layer = o->layer;
        context.frame = frame;
        context.time = frame;
        context.setObject(o);
        return context;
    }
};

// ---- chains ----

struct ChainCase {
    const char* name;
    std::function<std::shared_ptr<Edit::Object>(SceneBuilder&)> make;
    // Passed to collectFilterObjects. The cases show 1 collecting the video chain and 2 the audio
    // chain.
    int mediaKind;
    Strings expected;
};

// Each case puts the object under test on layer 2 and filter objects on the layers below it, then
// checks which of them join its chain at frame 10.
TEST_F(ContextTest, FilterObjectsBelowAnObjectJoinItsChain) {
    const ChainCase cases[] = {
        {"filters on 3 and 5 across an empty 4",
         [](SceneBuilder& b) {
             b.filter(3, "f3");
             b.filter(5, "f5");
             return b.media(2, "m2");
         },
         1, {"m2.in", "f3", "f5"}},
        {"an object on 4 ends the chain",
         [](SceneBuilder& b) {
             b.filter(3, "f3");
             b.media(4, "text4");
             b.filter(5, "f5");
             return b.media(2, "m2");
         },
         1, {"m2.in", "f3"}},
        {"a filter object takes nothing below it",
         [](SceneBuilder& b) {
             b.filter(3, "f3");
             return b.control(2, Effect::BuiltinName::FilterObject, "fo");
         },
         1, {"fo"}},
        {"a filter object with every effect disabled is passed over",
         [](SceneBuilder& b) {
             // The disabled flag is set on the only effect of f3's object, so the collection
             // passes over f3 and continues to f5.
             b.filter(3, "f3")->effects[0]->disabled = 1;
             b.filter(5, "f5");
             return b.media(2, "m2");
         },
         1, {"m2.in", "f5"}},
        {"a hidden layer is passed over",
         [](SceneBuilder& b) {
             b.filter(3, "f3");
             b.filter(5, "f5");
             // ensureLayer comes first so that getLayer(3) has a layer record whose hide flag can
             // be set.
             b.scene.ensureLayer(3);
             b.scene.getLayer(3).layer->hide = true;
             return b.media(2, "m2");
         },
         1, {"m2.in", "f5"}},
        {"an audio filter is no video filter",
         [](SceneBuilder& b) {
             b.filter(3, "a3", Effect::MediaAudio);
             b.filter(5, "f5");
             return b.media(2, "m2", Effect::MediaVideoAudio);
         },
         1, {"m2.in", "f5"}},
        {"the audio chain takes the audio filters",
         [](SceneBuilder& b) {
             b.filter(3, "a3", Effect::MediaAudio);
             b.filter(5, "f5");
             b.filter(6, "a6", Effect::MediaAudio);
             return b.media(2, "m2", Effect::MediaVideoAudio);
         },
         2, {"m2.in", "a3", "a6"}},
        {"an object off the frame is no stop",
         [](SceneBuilder& b) {
             b.filter(3, "f3");
             // The object on 4 spans frames 50 to 60 and so is absent at frame 10. The chain goes
             // on from f3 to f5, unlike the second case.
             b.media(4, "late", Effect::MediaVideo, 50, 60);
             b.filter(5, "f5");
             return b.media(2, "m2");
         },
         1, {"m2.in", "f3", "f5"}},
    };
    // Every case builds a scene of its own, so objects from earlier cases cannot join a later
    // chain. The shared log is never checked here.
    for (const auto& c : cases) {
        Edit::Scene scene{1, 1};
        SceneBuilder builder(scene, log);
        auto o = c.make(builder);
        // The layers are refreshed before setObject and collection, so the objects just placed are
        // seen in layer order.
        builder.refresh();
        RenderingObject context;
        context.scene = &scene;
        context.layer = o->layer;
        context.frame = context.time = 10;
        context.setObject(o);
        context.collectFilterObjects(c.mediaKind);
        EXPECT_EQ(chainTags(context), c.expected) << c.name;
    }
}

// The media object on layer 5 sits inside g3, which is on layer 3 and records layer 1, where g1
// is, as its parent. Collection starts at the context's groupObject and walks outward.
TEST_F(ContextTest, EnclosingGroupsWithFiltersJoinInnermostFirst) {
    auto g1 = build.control(1, GroupControl, "g1");
    auto g3 = build.control(3, GroupControl, "g3");
    build.addFilter(g1, "g1f");
    build.addFilter(g3, "g3f");
    auto m5 = build.media(5, "m5");
    build.refresh();
    Render::GroupControlState::find(g3.get())->parentGroupLayer = 1;

    auto context = contextFor(m5);
    context.outputView.groupObject = g3;
    // Each round calls collectFilterObjects again before collecting groups. The expectations show
    // each round starting from the object's own chain, with nothing left from the round before.
    context.collectFilterObjects(1);
    context.collectGroupControlObjects();
    EXPECT_EQ(chainTags(context), (Strings{"m5.in", "g3", "g1"}));

    // A group without filters is passed over; its own parent is still followed.
    g3->effects.resize(1);
    context.collectFilterObjects(1);
    context.collectGroupControlObjects();
    EXPECT_EQ(chainTags(context), (Strings{"m5.in", "g1"}));

    // A recorded parent that is not above the group ends the walk (no loop).
    build.addFilter(g3, "g3f");
    // g1 on layer 1 now names layer 3, which is g3, as its parent. The expected three tags show
    // the walk stopping after g1 instead of returning to g3.
    Render::GroupControlState::find(g1.get())->parentGroupLayer = 3;
    context.collectFilterObjects(1);
    context.collectGroupControlObjects();
    EXPECT_EQ(chainTags(context), (Strings{"m5.in", "g3", "g1"}));
}

// The audio walk starts from audioGroup and reads GroupAudioControlState records, which are set
// apart from the video group records.
TEST_F(ContextTest, EnclosingAudioGroupsFollowTheirOwnRecords) {
    auto g0 = build.control(0, GroupAudioControl, "ag0", 0, Effect::MediaAudio);
    auto g2 = build.control(2, GroupAudioControl, "ag2", 0, Effect::MediaAudio);
    build.addFilter(g0, "ag0f", Effect::MediaAudio);
    build.addFilter(g2, "ag2f", Effect::MediaAudio);
    auto m4 = build.media(4, "m4", Effect::MediaAudio);
    build.refresh();
    Render::GroupAudioControlState::find(g2.get())->parentGroupLayer = 0;

    auto context = contextFor(m4);
    context.audioGroup = g2;
    context.collectFilterObjects(2);
    context.collectGroupAudioControlObjects();
    EXPECT_EQ(chainTags(context), (Strings{"m4.in", "ag2", "ag0"}));
}

TEST_F(ContextTest, ExpandedColorIsFoundAnywhereInTheChainWhenEnabled) {
    auto m = build.media(2, "m");
    auto f = build.filter(3, "f");
    f->effects.push_back(std::make_shared<FakeEffect>(Effect::BuiltinName::ExpandedColorFilter, Effect::KindFilter,
                                                      Effect::MediaVideo, "x", &log));
    build.refresh();
    auto context = contextFor(m);
    context.collectFilterObjects(1);
    // The disabled flag is changed after collection. The two checks show checkExpandedColor
    // reading the flag at call time and searching members other than the first.
    f->effects.back()->disabled = 1;
    context.checkExpandedColor();
    EXPECT_FALSE(context.expandedColor);
    f->effects.back()->disabled = 0;
    context.checkExpandedColor();
    EXPECT_TRUE(context.expandedColor);
}

// ---- passes ----

class PassTest : public ContextTest {
protected:
    // m carries input 0, output 1, own 2, the disabled "off" 3 and the audio filter "sound" 4.
    // below is a filter object for both media on layer 3. The log is cleared so that each test
    // sees only its own pass.
    void SetUp() override {
        m = build.media(2, "m", Effect::MediaVideoAudio);
        own = build.addFilter(m, "own");
        build.addFilter(m, "off")->disabled = 1;
        build.addFilter(m, "sound", Effect::MediaAudio);
        below = build.filter(3, "below", Effect::MediaVideoAudio);
        build.refresh();
        context = contextFor(m);
        context.collectFilterObjects(1);
        log.clear();
    }
    std::shared_ptr<Edit::Object> m, below;
    std::shared_ptr<FakeEffect> own;
    RenderingObject context;
};

TEST_F(PassTest, PreInputAndControlVisitEveryEnabledFilterWhateverItsMedia) {
    // The expected lines show preInput reaching the input, each enabled own filter whatever its
    // media, and below. control skips the input, and "off" appears in neither pass.
    context.preInputVideo();
    EXPECT_EQ(log.lines(), (Strings{"m.in.preInput", "own.preInput", "sound.preInput", "below.preInput"}));
    log.clear();
    context.controlVideo();
    EXPECT_EQ(log.lines(), (Strings{"own.control", "sound.control", "below.control"}));
}

TEST_F(PassTest, FilterPassesEachMemberAsTheCurrentObjectAndRestoresTheFirst) {
    std::vector<Edit::Object*> seen;
    auto record = [&](RenderingObject& c, const EffectBase::Image& image) {
        seen.push_back(c.object.get());
        EXPECT_EQ(c.objectSpan().start, c.object->start);
        return image;
    };
    own->onFilterVideo = record;
    SceneBuilder::effect(below, 0).onFilterVideo = record;
    // below now starts at 5 and m at 0, so a member reporting its own start shows that the span
    // was switched for it.
    below->start = 5; // a different span, so the section position must follow
    scene.updateLayers();
    // Kept so the test can check that the section position is back to its value from before the
    // pass.
    const Render::SectionPosition before = context.sectionPosition;

    // An aliasing shared_ptr with an empty owner, so no deleter ever runs on it. The filters here
    // return their input, so the result of the pass can be compared with this token.
    auto token = std::shared_ptr<Media::ResourceBuffer>(std::shared_ptr<void>(), reinterpret_cast<Media::ResourceBuffer*>(16));
    EXPECT_EQ(context.filterVideo(token), token);
    EXPECT_EQ(log.lines(), (Strings{"own.filter", "below.filter"}));
    EXPECT_EQ(seen, (std::vector<Edit::Object*>{m.get(), below.get()}));
    EXPECT_EQ(context.object, m);
    EXPECT_EQ(context.sectionPosition.time, before.time);

    log.clear();
    // With own passed, the pass runs only the members after it, here below.
    EXPECT_EQ(context.filterVideo(token, own.get()), token);
    EXPECT_EQ(log.lines(), (Strings{"below.filter"}));

    log.clear();
    own->onFilterVideo = [](RenderingObject&, const EffectBase::Image&) { return EffectBase::Image(); };
    // An empty picture from own ends the pass. below never runs and the pass returns null.
    EXPECT_EQ(context.filterVideo(token), nullptr);
    EXPECT_EQ(log.lines(), (Strings{"own.filter"}));
}

TEST_F(PassTest, AnchorPassesNeedAnAnchorList) {
    context.collectFilterAnchors(10, 10);
    context.collectAnchors(Effect::MediaVideo, 10, 10);
    context.collectImageAnchors(10, 10);
    EXPECT_TRUE(log.lines().empty());

    context.anchors = reinterpret_cast<Anchor::AnchorList*>(&log); // only compared with null
    context.collectFilterAnchors(10, 10);
    EXPECT_EQ(log.lines(), (Strings{"own.anchors", "below.anchors"}));
    log.clear();
    // With the both-media kind, collectAnchors reaches only below. collectFilterAnchors also
    // reaches own, and collectImageAnchors reaches only the output, m.out.
    context.collectAnchors(Effect::MediaVideoAudio, 10, 10);
    EXPECT_EQ(log.lines(), (Strings{"below.anchors"}));
    log.clear();
    context.collectImageAnchors(10, 10);
    EXPECT_EQ(log.lines(), (Strings{"m.out.anchors"}));
}

TEST_F(PassTest, OutputViewComesFromTheOutputOrFromAControlOnTop) {
    SceneBuilder::effect(m, 1).onGetOutputView = [](Effect::OutputView& view, RenderingObject&) -> Effect::OutputView& {
        view.position.x += 7;
        return view;
    };
    // The view's x is set to 3 and the output hook adds 7, giving 10. The stored outputView still
    // reads 3, so getOutputView hands the hook a copy.
    context.ox() = 3;
    EXPECT_EQ(context.getOutputView().position.x, 10);
    EXPECT_EQ(context.outputView.position.x, 3);

    auto group = build.control(0, GroupControl, "g");
    SceneBuilder::effect(group, 0).onGetOutputView = [](Effect::OutputView& view, RenderingObject&) -> Effect::OutputView& {
        view.alpha = 0.5f;
        return view;
    };
    // With a group control as the current object, the view comes from that control's effect
    // instead of from an output.
    context.setObject(group);
    EXPECT_EQ(context.getOutputView().alpha, 0.5f);
    EXPECT_EQ(log.lines(), (Strings{"m.out.view", "g.view"}));
}

TEST_F(PassTest, AudioPassesTakeOnlyAudioFiltersAndStopOnSilence) {
    // Re-collects as the audio chain. preInputAudio still reaches the video-only own, while
    // filterAudio runs only sound and below.
    context.collectFilterObjects(2);
    context.preInputAudio();
    EXPECT_EQ(log.lines(), (Strings{"m.in.preInputAudio", "own.preInputAudio", "sound.preInputAudio", "below.preInputAudio"}));
    log.clear();
    auto audio = std::make_shared<Media::AudioBuffer>();
    audio->allocate(4, 2);
    EXPECT_EQ(context.filterAudio(audio), audio);
    EXPECT_EQ(log.lines(), (Strings{"sound.filterAudio", "below.filterAudio"}));

    log.clear();
    // Index 4 is sound. An empty buffer with 0 samples stops the pass before below, and that empty
    // buffer is what the pass returns.
    SceneBuilder::effect(m, 4).onFilterAudio = [](RenderingObject&, const EffectBase::Audio&) {
        return std::make_shared<Media::AudioBuffer>();
    };
    auto out = context.filterAudio(audio);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->samples, 0);
    EXPECT_EQ(log.lines(), (Strings{"sound.filterAudio"}));
}

// ---- audio sample ranges ----

TEST_F(ContextTest, FramesTileTheAudioTimelineAtFractionalRates) {
    // At 30000/1001 frames per second and 48000 samples per second, a frame spans 48000 × 1001 /
    // 30000 = 1601.6 samples. Ten frames cover 16016 samples, split as the 1602s and 1601s below.
    scene.rate = 30000;
    scene.scale = 1001;
    scene.audioRate = 48000;
    auto o = build.media(0, "a", Effect::MediaAudio, 3, 100);
    build.refresh();
    std::vector<int32_t> counts;
    int64_t next = 0;
    for (int f = 0; f < 10; ++f) {
        auto context = contextFor(o, f);
        const Render::AudioSampleRange range = context.getAudioSampleRange();
        // Each frame starts where the one before ended, beginning at sample 0, so the ranges
        // neither overlap nor leave gaps.
        EXPECT_EQ(range.sample, next) << f;
        EXPECT_EQ(range.rate, 48000);
        // position counts from the first sample of frame 3, where the object starts. Frames 0 to 2
        // lie before it.
        EXPECT_EQ(range.position, range.sample - Render::firstSampleOfFrame(48000, 3, 30000, 1001)) << f;
        next = range.sample + range.count;
        counts.push_back(range.count);
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{1602, 1601, 1602, 1601, 1602, 1602, 1601, 1602, 1601, 1602}));
    // Frame 30 at 30/1 frames per second falls at one second, which is sample 48000.
    EXPECT_EQ(Render::firstSampleOfFrame(48000, 30, 30, 1), 48000);
}

TEST(LayerVolume, VolumeAndBalanceGiveTheSideGains) {
    const struct {
        float volume, balance, left, right;
    } cases[] = {{100, 0, 1, 1}, {50, 50, 0.25f, 0.5f}, {50, -50, 0.5f, 0.25f}, {200, 100, 0, 2}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        const Media::Volume v = Media::Volume::fromLayer(c.volume, c.balance);
        EXPECT_FLOAT_EQ(v.left, c.left) << c.volume << " " << c.balance;
        EXPECT_FLOAT_EQ(v.right, c.right) << c.volume << " " << c.balance;
    }
}

// ---- anchor access ----

TEST_F(ContextTest, AnchorAccessReadsTheContextAndRestoresItsState) {
    // The global accessor is saved before the engine's is installed and put back at the end, so
    // later tests see the previous one.
    auto saved = Effect::anchorRenderAccess();
    Render::installAnchorRenderAccess();
    auto m = build.media(1, "m");
    build.refresh();
    auto context = contextFor(m, 20);
    auto& access = Effect::anchorRenderAccess();

    EXPECT_FALSE(access.isLayerLocked(context));
    scene.getLayer(1).layer->lock = true;
    EXPECT_TRUE(access.isLayerLocked(context));
    // findEntry returns the object's own shared_ptr for an effect it holds. For an equal-looking
    // effect that is not in the object, it returns null.
    EXPECT_EQ(access.findEntry(context, *m->effects[1]), m->effects[1]);
    FakeEffect stranger(Effect::BuiltinName::VideoOutput, Effect::KindOutput, 1, "x", nullptr);
    EXPECT_EQ(access.findEntry(context, stranger), nullptr);
    EXPECT_FALSE(access.isFocusObject(context));
    scene.focusObject = m;
    EXPECT_TRUE(access.isFocusObject(context));

    // saveState returns a callable. Calling it brings frame, time and the view's x and alpha back
    // to their values at the save: 20, 20.0, 0 and 1.
    auto restore = access.saveState(context);
    context.frame = 3;
    context.time = 3.5;
    context.ox() = 40;
    context.alpha() = 0.25f;
    restore();
    EXPECT_EQ(context.frame, 20);
    EXPECT_EQ(context.time, 20.0);
    EXPECT_EQ(context.ox(), 0.0f);
    EXPECT_EQ(context.alpha(), 1.0f);
    Effect::anchorRenderAccess() = saved;
}

// ---- the object task (GPU pictures) ----

class PipelineTest : public Test::GpuFixture {
protected:
    Edit::Scene scene{0, 0};
    Log log;
    SceneBuilder build{scene, log};

    // A 2 × 3 GPU buffer serving as a picture that can be compared by pointer.
    static EffectBase::Image picture() { return std::make_shared<Media::ResourceBuffer>(2u, 3u); }

    // Collects the video chain too, so the object's own filters run in the pipeline.
    RenderingObject contextFor(const std::shared_ptr<Edit::Object>& o) {
        RenderingObject context;
        context.scene = &scene;
        context.layer = o->layer;
        context.frame = context.time = 10;
        context.setObject(o);
        context.collectFilterObjects(1);
        return context;
    }
};

TEST_F(PipelineTest, TheLastPictureGoesToTheNextObjectOnly) {
    EffectBase::Image last;
    Media::RenderBuffer target(10, 1, 0);
    auto a = build.media(0, "a");
    auto filtered = picture();
    SceneBuilder::effect(a, 0).onInputVideo = [](RenderingObject&) { return picture(); };
    build.addFilter(a, "af")->onFilterVideo = [&](RenderingObject&, const EffectBase::Image&) { return filtered; };
    EffectBase::Image drawn;
    SceneBuilder::effect(a, 1).onOutputVideo = [&](RenderingObject&, Media::RenderBuffer& into, const EffectBase::Image& i) {
        EXPECT_EQ(&into, &target);
        drawn = i;
    };
    auto before = build.media(1, "before");
    EffectBase::Image taken;
    SceneBuilder::effect(before, 0).onInputVideo = [&](RenderingObject& c) {
        // Moves the picture out of lastObjectImage. The expectations then show the pipeline
        // storing what this object drew as the new last picture.
        taken = std::move(*c.lastObjectImage);
        return taken;
    };
    auto empty = build.media(2, "empty");
    build.refresh();

    auto first = contextFor(a);
    first.outputView.target = &target;
    first.lastObjectImage = &last;
    first.runObjectPipeline();
    EXPECT_EQ(drawn, filtered);
    EXPECT_EQ(last, filtered);

    // An input without a picture runs nothing else and leaves the picture for the next object.
    auto none = contextFor(empty);
    none.outputView.target = &target;
    none.lastObjectImage = &last;
    none.runObjectPipeline();
    EXPECT_EQ(last, filtered);

    auto second = contextFor(before);
    second.outputView.target = &target;
    second.lastObjectImage = &last;
    second.runObjectPipeline();
    EXPECT_EQ(taken, filtered);
    EXPECT_EQ(last, filtered); // drawn again and kept as the last picture
    // empty logs only its input and no output, and "before" runs no filter of its own.
    EXPECT_EQ(log.lines(), (Strings{"a.in.input", "af.filter", "a.out.output", "empty.in.input", "before.in.input",
                                    "before.out.output"}));
}

TEST_F(PipelineTest, OutputNeedsAPictureOrGeometryAndIsNeverRunForAPartialFilter) {
    Media::RenderBuffer target(10, 1, 0);
    auto m = build.media(0, "m");
    auto part = build.control(1, Effect::BuiltinName::PartEffect, "part");
    // The part effect shares m's output effect itself, so any call through part would still log
    // "m.out.output". The empty log afterwards shows that neither output nor image anchors ran for
    // it.
    part->effects.push_back(m->effects[1]);
    build.refresh();
    auto context = contextFor(m);
    context.outputView.target = &target;
    // A null picture, with no geometry given, runs no output at all.
    context.outputVideo(nullptr);
    EXPECT_TRUE(log.lines().empty());
    context.outputVideo(picture());
    EXPECT_EQ(log.lines(), (Strings{"m.out.output"}));

    log.clear();
    auto partial = contextFor(part);
    partial.outputView.target = &target;
    partial.anchors = reinterpret_cast<Anchor::AnchorList*>(&log);
    partial.outputVideo(picture());
    partial.collectImageAnchors(2, 3);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PipelineTest, AClippingObjectIsDrawnWithoutTheCamera) {
    Media::RenderBuffer target(10, 1, 0);
    auto camera = build.control(0, Effect::BuiltinName::CameraControl, "cam");
    auto m = build.media(1, "m");
    m->clipping = true;
    SceneBuilder::effect(m, 0).onInputVideo = [](RenderingObject&) { return picture(); };
    bool withCamera = true;
    SceneBuilder::effect(m, 1).onOutputVideo = [&](RenderingObject& c, Media::RenderBuffer&, const EffectBase::Image&) {
        withCamera = c.outputView.cameraObject != nullptr;
    };
    build.refresh();
    auto context = contextFor(m);
    context.outputView.target = &target;
    // The camera is set on the context, yet the output hook of the clipping object sees no camera
    // object.
    context.outputView.cameraObject = camera;
    context.runObjectPipeline();
    EXPECT_FALSE(withCamera);
}

} // namespace
