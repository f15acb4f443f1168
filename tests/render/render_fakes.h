/*
 * Gives the render engine's tests effects whose every pass first writes a log line and then runs
 * an optional hook, so a test can check both the order of calls and the data that flows through
 * them. FakeEffect overrides each video and audio pass of EffectBase. The two group fakes also
 * carry the group state types, so state can be recorded on the control effect itself. SceneBuilder
 * puts objects made of these fakes on scene layers, and chainTags turns a collected chain back
 * into tags that a test can compare.
 */
#pragma once
// Recording effects and a scene builder for the render engine's tests. Every fake effect writes
// "<tag>.<operation>" lines into a shared log (any thread), and its render operations can be
// replaced by callables.

#include "edit/object.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "render/control_state.h"
#include "render/rendering_object.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace RenderTest {

using Effect::EffectBase;
using Render::RenderingObject;

// Every member takes the one mutex. lines() returns a copy, so later adds never change a snapshot
// a test already holds, and the lines keep the order in which the adds took the lock.
class Log {
public:
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Names given to the fakes the builder makes. filter and addFilter pick the audio filter name only
// when media is audio, and the filter name for video or both.
inline constexpr wchar_t InputName[] = L"テスト入力";
inline constexpr wchar_t FilterName[] = L"テストフィルタ";
inline constexpr wchar_t AudioFilterName[] = L"テスト音声フィルタ";
inline constexpr wchar_t ControlName[] = L"テスト制御";

class FakeEffect : public EffectBase {
public:
    // tag and log are stored as given. log may be null, and then note records nothing, as with the
    // stranger effect in the anchor test.
    FakeEffect(const wchar_t* name, uint8_t kind, uint8_t media, std::string tag, Log* log)
        : EffectBase(name, kind, media), tag(std::move(tag)), log(log) {}

    std::string tag;
    Log* log;
    int32_t layerRange = 0;
    // Built on the base's items with the remaining arguments passed through. getLayerRange hands
    // out this item, and SceneBuilder::control writes its range argument into value.
    Effect::EffectItemLayerRange rangeItem{items, L"対象レイヤー数", 0, 0, 100};

    // One hook per overridden pass. With the hook unset, an input pass returns an empty Image or
    // Audio, a filter pass returns its input unchanged, getOutputView returns the view it was
    // given, and the other passes do nothing.
    std::function<Image(RenderingObject&)> onInputVideo;
    std::function<Image(RenderingObject&, const Image&)> onFilterVideo;
    std::function<void(RenderingObject&, Media::RenderBuffer&, const Image&)> onOutputVideo;
    std::function<void(RenderingObject&)> onPreInputVideo;
    std::function<void(RenderingObject&)> onControlVideo;
    std::function<void(RenderingObject&, int, int)> onCollectAnchors;
    std::function<Effect::OutputView&(Effect::OutputView&, RenderingObject&)> onGetOutputView;
    std::function<Audio(RenderingObject&)> onInputAudio;
    std::function<Audio(RenderingObject&, const Audio&)> onFilterAudio;
    std::function<void(RenderingObject&, Media::AudioBuffer&, const Audio&)> onOutputAudio;
    std::function<void(RenderingObject&)> onPreInputAudio;
    std::function<void(RenderingObject&)> onControlAudio;

    // The line is the tag, a dot and the operation. For example, tag "m.in" and operation "input"
    // give "m.in.input".
    void note(const char* operation) {
        if (log)
            log->add(tag + "." + operation);
    }

    // Each override calls note before its hook. A call is therefore logged even when the hook is
    // unset, which is how tests see passes that did nothing.
    Image inputVideo(RenderingObject& c) override {
        note("input");
        return onInputVideo ? onInputVideo(c) : Image();
    }
    void preInputVideo(RenderingObject& c) override {
        note("preInput");
        if (onPreInputVideo)
            onPreInputVideo(c);
    }
    void outputVideo(RenderingObject& c, Media::RenderBuffer& target, const Image& image) override {
        note("output");
        if (onOutputVideo)
            onOutputVideo(c, target, image);
    }
    void collectAnchors(RenderingObject& c, int width, int height) override {
        note("anchors");
        if (onCollectAnchors)
            onCollectAnchors(c, width, height);
    }
    // Must return a reference. Without a hook the caller's own view comes back, so any change a
    // hook makes lands in the view the caller passed in.
    Effect::OutputView& getOutputView(Effect::OutputView& view, RenderingObject& c) override {
        note("view");
        return onGetOutputView ? onGetOutputView(view, c) : view;
    }
    // Passing the picture through unchanged by default keeps a chain going. A hook that returns an
    // empty Image is what the pass tests use to stop it.
    Image filterVideo(RenderingObject& c, const Image& image) override {
        note("filter");
        return onFilterVideo ? onFilterVideo(c, image) : image;
    }
    void controlVideo(RenderingObject& c) override {
        note("control");
        if (onControlVideo)
            onControlVideo(c);
    }
    Audio inputAudio(RenderingObject& c) override {
        note("inputAudio");
        return onInputAudio ? onInputAudio(c) : Audio();
    }
    void preInputAudio(RenderingObject& c) override {
        note("preInputAudio");
        if (onPreInputAudio)
            onPreInputAudio(c);
    }
    void outputAudio(RenderingObject& c, Media::AudioBuffer& target, const Audio& audio) override {
        note("outputAudio");
        if (onOutputAudio)
            onOutputAudio(c, target, audio);
    }
    Audio filterAudio(RenderingObject& c, const Audio& audio) override {
        note("filterAudio");
        return onFilterAudio ? onFilterAudio(c, audio) : audio;
    }
    void controlAudio(RenderingObject& c) override {
        note("controlAudio");
        if (onControlAudio)
            onControlAudio(c);
    }
    Effect::EffectItem* getLayerRange() override { return &rangeItem; }
    // Makes a new plain FakeEffect with the same name, kind, media, tag and log. Hooks and the
    // range value are not carried over, and neither is the derived type of a group fake.
    std::shared_ptr<EffectBase> create() override {
        return std::make_shared<FakeEffect>(name, kind, media, tag, log);
    }
};

// Group controls carry the state the sections record in them.
class FakeGroupControl : public FakeEffect, public Render::GroupControlState {
public:
    // Name, kind and media are fixed to the builtin video group control, and only tag and log
    // vary.
    FakeGroupControl(std::string tag, Log* log)
        : FakeEffect(Effect::BuiltinName::GroupControl, Effect::KindControl, Effect::MediaVideo, std::move(tag), log) {}
};

class FakeGroupAudioControl : public FakeEffect, public Render::GroupAudioControlState {
public:
    // The audio counterpart: the builtin audio group control name, kind control, media audio.
    FakeGroupAudioControl(std::string tag, Log* log)
        : FakeEffect(Effect::BuiltinName::GroupAudioControl, Effect::KindControl, Effect::MediaAudio, std::move(tag),
                     log) {}
};

// Objects of a scene made by hand: each helper puts one object on a layer covering [start, end].
class SceneBuilder {
public:
    // Holds references only, so the scene and the log must outlive the builder and every fake it
    // made.
    SceneBuilder(Edit::Scene& scene, Log& log) : scene(scene), log(log) {}

    // An input (media 1 video, 2 audio, 3 both) with its output and optional filters of its own.
    std::shared_ptr<Edit::Object> media(int layer, const std::string& tag, uint8_t media = Effect::MediaVideo,
                                        int start = 0, int end = 100) {
        // Effect 0 is the input, tagged tag + ".in", and effect 1 the output, tagged tag + ".out".
        // Tests reach them with effect(o, 0) and effect(o, 1), and addFilter appends from index 2
        // on.
        auto o = place(layer, start, end);
        o->effects.push_back(std::make_shared<FakeEffect>(InputName, Effect::KindInput, media, tag + ".in", &log));
        // Audio gets the audio output and video the video output. Any other value, such as 3 for
        // both, gets the movie output.
        const wchar_t* outputName = media == Effect::MediaAudio ? Effect::BuiltinName::AudioOutput
                                    : media == Effect::MediaVideo ? Effect::BuiltinName::VideoOutput
                                                                  : Effect::BuiltinName::MovieOutput;
        o->effects.push_back(std::make_shared<FakeEffect>(outputName, Effect::KindOutput, media, tag + ".out", &log));
        return o;
    }
    // A filter-effect object: filters only.
    std::shared_ptr<Edit::Object> filter(int layer, const std::string& tag, uint8_t media = Effect::MediaVideo,
                                         int start = 0, int end = 100) {
        auto o = place(layer, start, end);
        o->effects.push_back(std::make_shared<FakeEffect>(media == Effect::MediaAudio ? AudioFilterName : FilterName,
                                                          Effect::KindFilter, media, tag, &log));
        return o;
    }
    // A control object with the named control effect on top.
    std::shared_ptr<Edit::Object> control(int layer, const wchar_t* name, const std::string& tag, int range = 0,
                                          uint8_t media = Effect::MediaVideo, int start = 0, int end = 100) {
        auto o = place(layer, start, end);
        std::shared_ptr<FakeEffect> effect;
        // The names are compared as pointers. Only the exact BuiltinName constants give the group
        // fakes, and those ignore the media argument. An equal string stored elsewhere becomes a
        // plain control FakeEffect.
        if (name == Effect::BuiltinName::GroupControl)
            effect = std::make_shared<FakeGroupControl>(tag, &log);
        else if (name == Effect::BuiltinName::GroupAudioControl)
            effect = std::make_shared<FakeGroupAudioControl>(tag, &log);
        else
            effect = std::make_shared<FakeEffect>(name, Effect::KindControl, media, tag, &log);
        // The range goes into the effect's layer-range item, and the object is flagged as using a
        // layer range.
        effect->rangeItem.value = range;
        o->layerRange = true;
        o->effects.push_back(effect);
        return o;
    }
    // Adds a filter of the object's own (after its output).
    std::shared_ptr<FakeEffect> addFilter(const std::shared_ptr<Edit::Object>& o, const std::string& tag,
                                          uint8_t media = Effect::MediaVideo) {
        // Appended after every effect the object already has. On a media object it therefore
        // follows the output, and on a control it follows the control effect at index 0.
        auto effect = std::make_shared<FakeEffect>(media == Effect::MediaAudio ? AudioFilterName : FilterName,
                                                   Effect::KindFilter, media, tag, &log);
        o->effects.push_back(effect);
        return effect;
    }
    // Sorts the layers; call after placing objects.
    void refresh() { scene.updateLayers(); }

    // An unchecked static_cast, valid only for effects that the builder or a test made as
    // FakeEffect. at() throws std::out_of_range for an index past the end.
    static FakeEffect& effect(const std::shared_ptr<Edit::Object>& o, size_t i) {
        return static_cast<FakeEffect&>(*o->effects.at(i));
    }

    Edit::Scene& scene;
    Log& log;

private:
    std::shared_ptr<Edit::Object> place(int layer, int start, int end) {
        // The object is made with a null first argument and spans start to end. scene.insertObject
        // puts it on the given layer.
        auto o = std::make_shared<Edit::Object>(nullptr, layer, start, end);
        scene.insertObject(o, layer);
        return o;
    }
};

// The tags of a chain, in order.
inline std::vector<std::string> chainTags(const RenderingObject& context) {
    // Empty when no chain has been collected. Each member adds the tag of its first effect, so a
    // media object appears as its input tag, such as "m2.in", and a filter object as its filter's
    // tag.
    std::vector<std::string> tags;
    if (!context.chain)
        return tags;
    for (const auto& o : *context.chain)
        tags.push_back(static_cast<FakeEffect&>(*o->effects.front()).tag);
    return tags;
}

} // namespace RenderTest
