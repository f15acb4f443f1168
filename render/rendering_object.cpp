/*
 * Runs one object's effects for a render. For video, the top effect's input picture passes through
 * every enabled video filter of the object's chain: the object, then the filter objects on the
 * layers above it, then the group controls that carry filters. The picture then goes to the output
 * effect of the chain's first object, which draws it into the output view's target; audio takes
 * the same path into the audio target. Each pass copies the chain when it starts, and ObjectScope
 * makes each member current in turn, then restores the context. Video passes ask frameAbandoned()
 * before each effect and stop early once the frame is given up.
 */
#include "render/rendering_object.h"

#include "edit/object.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "media/audio_buffer.h"
#include "media/resource_buffer.h"
#include "render/control_state.h"
#include "render/render_video_worker.h"

#include <cmath>
#include <cwchar>

namespace Render {

using Effect::EffectBase;
namespace Name = Effect::BuiltinName;

// Frames run at rate/scale per second, so a frame starts at audioRate·frame·scale/rate samples,
// rounded; e.g. 48000·1·1001/30000 = 1601.6 gives 1602. A rate of 0 or less yields 0 instead of
// dividing by zero.
int64_t firstSampleOfFrame(int32_t audioRate, int64_t frame, int32_t rate, int32_t scale) {
    if (rate <= 0)
        return 0;
    return std::llround(static_cast<double>(audioRate) * static_cast<double>(frame) * static_cast<double>(scale) /
                        static_cast<double>(rate));
}

ObjectSpan spanOf(const Edit::Object& object) {
    return {object.start, object.end, std::span<const int32_t>(object.boundaries)};
}

void getSectionPosition(SectionPosition& out, const Edit::Object& object, int32_t frame, double time) {
    getSectionPosition(out, spanOf(object), frame, time);
}

// Compares pointers first, then the text; effect.name must not be null for wcscmp.
bool isEffectNamed(const EffectBase& effect, const wchar_t* name) {
    return effect.name == name || std::wcscmp(effect.name, name) == 0;
}

// The group state is looked for only as the object's first effect; dynamic_cast gives null when
// that effect is of another kind.
GroupControlState* GroupControlState::find(const Edit::Object* object) {
    if (!object || object->effects.empty())
        return nullptr;
    return dynamic_cast<GroupControlState*>(object->effects.front().get());
}

GroupAudioControlState* GroupAudioControlState::find(const Edit::Object* object) {
    if (!object || object->effects.empty())
        return nullptr;
    return dynamic_cast<GroupAudioControlState*>(object->effects.front().get());
}

namespace {

// MediaVideoAudio counts as both video and audio.
bool isVideo(uint8_t media) { return media == Effect::MediaVideo || media == Effect::MediaVideoAudio; }
bool isAudio(uint8_t media) { return media == Effect::MediaAudio || media == Effect::MediaVideoAudio; }

EffectBase* topOf(const Edit::Object* object) {
    return object && !object->effects.empty() ? object->effects.front().get() : nullptr;
}

} // namespace

// Makes another object current for the length of a pass and puts the first one back, with its span
// and section position, when the pass ends (also when an effect throws).
class RenderingObject::ObjectScope {
public:
    // Saves the current object, span and section position; the destructor restores them whether
    // the pass ends normally or through an exception.
    explicit ObjectScope(RenderingObject& context)
        : context_(context), object_(context.object), span_(context.objectSpan()),
          position_(context.sectionPosition) {}
    ~ObjectScope() {
        context_.object = std::move(object_);
        context_.objectSpan() = span_;
        context_.sectionPosition = position_;
    }
    ObjectScope(const ObjectScope&) = delete;
    ObjectScope& operator=(const ObjectScope&) = delete;

    // Calls setObject only for a different object, so the section position is not recomputed when
    // a member is already current.
    void select(const std::shared_ptr<Edit::Object>& o) {
        if (context_.object != o)
            context_.setObject(o);
    }

private:
    RenderingObject& context_;
    std::shared_ptr<Edit::Object> object_;
    ObjectSpan span_;
    SectionPosition position_;
};

// chain is a shared_ptr, so both contexts share one chain after the copy.
void RenderingObject::copyCommon(const RenderingObject& other) {
    scene = other.scene;
    static_cast<ValueContext&>(*this) = static_cast<const ValueContext&>(other);
    timeOverrun = other.timeOverrun;
    num = other.num;
    frameOffset = other.frameOffset;
    object = other.object;
    chain = other.chain;
}

// A null object clears the span and the section position rather than leaving the previous object's
// values.
void RenderingObject::setObject(const std::shared_ptr<Edit::Object>& o) {
    object = o;
    if (o) {
        objectSpan() = spanOf(*o);
        updateSectionPosition();
    } else {
        objectSpan() = {};
        sectionPosition = {};
    }
}

EffectBase* RenderingObject::topEffect() const { return topOf(object.get()); }

// The output effect is the second effect of the chain's first object, or of the current object
// when no chain exists. It is null when there are fewer than two effects or the second is not of
// output kind.
EffectBase* RenderingObject::chainOutputEffect() const {
    const Edit::Object* first = chain && !chain->empty() ? chain->front().get() : object.get();
    if (!first || first->effects.size() < 2)
        return nullptr;
    EffectBase* output = first->effects[1].get();
    return output && output->kind == Effect::KindOutput ? output : nullptr;
}

// ---- chain collection ----

void RenderingObject::collectFilterObjects(int mediaKind) {
    // The chain always starts with the current object and stays that alone when there is no scene
    // or the object is itself a filter object. Otherwise the walk goes up the layers. Empty layers
    // are passed over, and the first object that is not a filter ends it. E.g. with the object on
    // layer 3, layer 4 empty, a filter on 5 and an image on 6, the chain is {3, 5}.
    chain = std::make_shared<Chain>();
    chain->push_back(object);
    const EffectBase* top = topEffect();
    if (!top || !scene || isEffectNamed(*top, Name::FilterObject))
        return;
    for (int l = layer + 1; l <= scene->lastUsedLayer; ++l) {
        const auto& o = scene->findLayerObject(l, frame, mediaKind);
        if (!o)
            continue;
        if (o->effects.front()->kind != Effect::KindFilter)
            break;
        chain->push_back(o);
    }
}

namespace {

template <class State>
int32_t parentLayerOf(const Edit::Object* object) {
    // -1 when the object has no group state, which ends the walk in collectGroups.
    const State* state = State::find(object);
    return state ? state->parentGroupLayer.load(std::memory_order_relaxed) : -1;
}

// Appends the group controls from group outwards that carry filters (two or more effects).
template <class State>
void collectGroups(RenderingObject::Chain& chain, Edit::Scene* scene, int frame, const std::shared_ptr<Edit::Object>& group,
                   int mediaKind, const wchar_t* name) {
    // A group joins the chain only when it has a filter after its control effect. The walk follows
    // parentGroupLayer until a layer holds no object or no group control of that name.
    if (group->effects.size() >= 2)
        chain.push_back(group);
    int32_t p = parentLayerOf<State>(group.get());
    while (p != -1 && scene) {
        const auto& o = scene->findLayerObject(p, frame, mediaKind);
        if (!o || !isEffectNamed(*o->effects.front(), name))
            break;
        if (o->effects.size() >= 2)
            chain.push_back(o);
        const int32_t next = parentLayerOf<State>(o.get());
        // An enclosing group stands above its members; anything else would be a loop.
        if (next >= o->layer)
            break;
        p = next;
    }
}

} // namespace

void RenderingObject::collectGroupControlObjects() {
    // Without a group object, nothing is added and the chain is left as it is.
    if (!outputView.groupObject)
        return;
    // Without a collected chain, one is started from the current object, so the groups follow it.
    if (!chain)
        chain = std::make_shared<Chain>(Chain{object});
    collectGroups<GroupControlState>(*chain, scene, frame, outputView.groupObject, Effect::MediaVideo, Name::GroupControl);
}

void RenderingObject::collectGroupAudioControlObjects() {
    if (!audioGroup)
        return;
    if (!chain)
        chain = std::make_shared<Chain>(Chain{object});
    collectGroups<GroupAudioControlState>(*chain, scene, frame, audioGroup, Effect::MediaAudio, Name::GroupAudioControl);
}

void RenderingObject::checkExpandedColor() {
    // Any enabled expanded-colour filter anywhere in the chain sets the flag; nothing here clears
    // it.
    auto visit = [this](const Edit::Object* o) {
        if (!o)
            return;
        for (const auto& effect : o->effects)
            if (!effect->disabled && isEffectNamed(*effect, Name::ExpandedColorFilter))
                expandedColor = true;
    };
    if (chain) {
        for (const auto& o : *chain)
            visit(o.get());
    } else {
        visit(object.get());
    }
}

// ---- passes ----

namespace {

// The chain of a context, or the current object alone when none was collected; kept by value so
// that an effect that changes the context's chain does not change the pass under way.
RenderingObject::Chain passChain(const RenderingObject& context) {
    if (context.chain)
        return *context.chain;
    return context.object ? RenderingObject::Chain{context.object} : RenderingObject::Chain{};
}

} // namespace

// A context without a video worker (an audio render) is never given up.
bool RenderingObject::frameAbandoned() const { return videoWorker && videoWorker->frameAbandoned(); }

void RenderingObject::preInputVideo() {
    ObjectScope scope(*this);
    for (const auto& o : passChain(*this)) {
        scope.select(o);
        // Copied, so an effect that edits the object's effect list during its call does not
        // disturb this loop.
        const auto effects = o->effects;
        for (const auto& effect : effects) {
            if ((effect->kind != Effect::KindInput && effect->kind != Effect::KindFilter) || effect->disabled)
                continue;
            if (frameAbandoned())
                return;
            effect->preInputVideo(*this);
        }
    }
}

// With after set, every effect up to and including after is passed over. If after is not in the
// chain, no filter runs. A null picture from a filter, or a frame given up, yields an empty image.
RenderingObject::Image RenderingObject::filterVideo(Image image, const EffectBase* after) {
    ObjectScope scope(*this);
    bool skipping = after != nullptr;
    for (const auto& o : passChain(*this)) {
        scope.select(o);
        const auto effects = o->effects;
        for (const auto& effect : effects) {
            if (skipping) {
                skipping = effect.get() != after;
                continue;
            }
            if (effect->kind != Effect::KindFilter || !isVideo(effect->media) || effect->disabled)
                continue;
            if (frameAbandoned())
                return {};
            image = effect->filterVideo(*this, image);
            if (!image)
                return {};
        }
    }
    return image;
}

RenderingObject::Image RenderingObject::filterVideoWithParent(Image image, const EffectBase* after,
                                                              RenderingObject* parentContext) {
    // Puts anchors and parent back even when a filter throws.
    struct Restore {
        RenderingObject& context;
        Anchor::AnchorList* anchors;
        RenderingObject* parent;
        ~Restore() {
            context.anchors = anchors;
            context.parent = parent;
        }
    } restore{*this, anchors, parent};
    // Only the context with index 0 collects filter anchors.
    if (index != 0)
        anchors = nullptr;
    // An existing parent is kept; parentContext only fills an empty one.
    if (!parent && parentContext)
        parent = parentContext;
    image = filterVideo(std::move(image), after);
    if (anchors && image)
        collectFilterAnchors(static_cast<int>(image->width), static_cast<int>(image->height), after);
    // A fixed size found here is passed up to the parent context.
    if (parentContext && fixedSize)
        parentContext->fixedSize = true;
    return image;
}

// Uses the same skipping rule as filterVideo, so anchors come only from the filters that ran.
void RenderingObject::collectFilterAnchors(int width, int height, const EffectBase* after) {
    if (!anchors)
        return;
    ObjectScope scope(*this);
    bool skipping = after != nullptr;
    for (const auto& o : passChain(*this)) {
        scope.select(o);
        const auto effects = o->effects;
        for (const auto& effect : effects) {
            if (skipping) {
                skipping = effect.get() != after;
                continue;
            }
            if (effect->kind == Effect::KindFilter && isVideo(effect->media) && !effect->disabled)
                effect->collectAnchors(*this, width, height);
        }
    }
}

// Matches media exactly. A filter marked MediaVideoAudio is therefore not visited when mediaKind
// is MediaVideo, unlike in collectFilterAnchors.
void RenderingObject::collectAnchors(int mediaKind, int width, int height) {
    if (!anchors)
        return;
    ObjectScope scope(*this);
    for (const auto& o : passChain(*this)) {
        scope.select(o);
        const auto effects = o->effects;
        for (const auto& effect : effects)
            if (effect->kind == Effect::KindFilter && effect->media == mediaKind && !effect->disabled)
                effect->collectAnchors(*this, width, height);
    }
}

// Runs every enabled filter, whatever its media.
void RenderingObject::controlVideo() {
    ObjectScope scope(*this);
    for (const auto& o : passChain(*this)) {
        scope.select(o);
        const auto effects = o->effects;
        for (const auto& effect : effects) {
            if (effect->kind != Effect::KindFilter || effect->disabled)
                continue;
            if (frameAbandoned())
                return;
            effect->controlVideo(*this);
        }
    }
}

// Needs a picture or a vertex list. An object whose top effect is the part effect draws nothing
// here.
void RenderingObject::outputVideo(const Image& image) {
    if (!image && !vertexList)
        return;
    const EffectBase* top = topEffect();
    if (top && isEffectNamed(*top, Name::PartEffect))
        return;
    EffectBase* output = chainOutputEffect();
    if (!output || !outputView.target)
        return;
    ObjectScope scope(*this);
    // The output effect runs with the chain's first object current, the one it belongs to.
    if (chain && !chain->empty())
        scope.select(chain->front());
    output->outputVideo(*this, *outputView.target, image);
}

void RenderingObject::collectImageAnchors(int width, int height) {
    if (!anchors || !chain || chain->empty())
        return;
    const EffectBase* top = topEffect();
    if (top && isEffectNamed(*top, Name::PartEffect))
        return;
    EffectBase* output = chainOutputEffect();
    if (!output)
        return;
    ObjectScope scope(*this);
    scope.select(chain->front());
    output->collectAnchors(*this, width, height);
}

// A control object's top effect fills the view itself. Otherwise the output effect adjusts a copy
// of the context's view.
Effect::OutputView RenderingObject::getOutputView() {
    Effect::OutputView view = outputView;
    EffectBase* top = topEffect();
    if (top && top->kind == Effect::KindControl) {
        top->getOutputView(view, *this);
        return view;
    }
    EffectBase* output = chainOutputEffect();
    if (!output)
        return view;
    ObjectScope scope(*this);
    if (chain && !chain->empty())
        scope.select(chain->front());
    output->getOutputView(view, *this);
    return view;
}

// Order: input, filters, output, then anchors. Anchors are collected only when the output was not
// an intermediate draw and the frame is still wanted.
void RenderingObject::runObjectPipeline() {
    // Clipping objects are never drawn through the camera.
    if (object && object->clipping)
        outputView.cameraObject.reset();
    checkExpandedColor();
    EffectBase* top = topEffect();
    if (!top || frameAbandoned())
        return;
    Image image = top->inputVideo(*this);
    if (!image)
        return;
    // The previous picture is dropped as soon as a new input exists. lastObjectImage receives the
    // final picture only when the pipeline finishes, so it stays empty after an early return.
    if (lastObjectImage)
        lastObjectImage->reset();
    image = filterVideo(std::move(image), nullptr);
    if (!image || frameAbandoned())
        return;
    outputVideo(image);
    // The handles of a frame given up are never shown.
    if (!intermediateDraw && !frameAbandoned()) {
        const int width = static_cast<int>(image->width);
        const int height = static_cast<int>(image->height);
        collectFilterAnchors(width, height, nullptr);
        collectImageAnchors(width, height);
    }
    if (lastObjectImage)
        *lastObjectImage = std::move(image);
}

// ---- audio ----

AudioSampleRange RenderingObject::getAudioSampleRange() const {
    // E.g. rate 30, scale 1, audioRate 48000, frame 10 and object start 4 give sample 16000, count
    // 1600 and position 9600. count is the difference of two frame starts, so consecutive frames
    // tile the samples without gaps after rounding.
    AudioSampleRange range;
    if (!scene)
        return range;
    range.rate = scene->audioRate;
    range.sample = firstSampleOfFrame(scene->audioRate, frame, scene->rate, scene->scale);
    range.count = static_cast<int32_t>(firstSampleOfFrame(scene->audioRate, int64_t{frame} + 1, scene->rate, scene->scale) -
                                       range.sample);
    const int64_t start = object ? firstSampleOfFrame(scene->audioRate, object->start, scene->rate, scene->scale) : 0;
    range.position = range.sample - start;
    return range;
}

// Unlike the video passes, it never asks whether the frame was given up.
void RenderingObject::preInputAudio() {
    ObjectScope scope(*this);
    for (const auto& o : passChain(*this)) {
        scope.select(o);
        const auto effects = o->effects;
        for (const auto& effect : effects)
            if ((effect->kind == Effect::KindInput || effect->kind == Effect::KindFilter) && !effect->disabled)
                effect->preInputAudio(*this);
    }
}

RenderingObject::Audio RenderingObject::filterAudio(Audio audio) {
    // Without a collected chain the audio passes through unfiltered, whereas video filters the
    // object alone.
    if (!chain)
        return audio;
    ObjectScope scope(*this);
    for (const auto& o : passChain(*this)) {
        // Empty or missing audio ends the pass, and is returned as it is.
        if (!audio || audio->samples <= 0)
            break;
        scope.select(o);
        const auto effects = o->effects;
        for (const auto& effect : effects) {
            if (effect->kind != Effect::KindFilter || !isAudio(effect->media) || effect->disabled)
                continue;
            audio = effect->filterAudio(*this, audio);
            if (!audio || audio->samples <= 0)
                return audio;
        }
    }
    return audio;
}

void RenderingObject::outputAudio(const Audio& audio) {
    // Needs an output effect, an audio target and audio; otherwise nothing is mixed.
    EffectBase* output = chainOutputEffect();
    if (!output || !audioTarget || !audio)
        return;
    ObjectScope scope(*this);
    if (chain && !chain->empty())
        scope.select(chain->front());
    output->outputAudio(*this, *audioTarget, audio);
}

// Filters and output run only while the audio has at least one sample.
void RenderingObject::runAudioPipeline() {
    EffectBase* top = topEffect();
    if (!top)
        return;
    Audio audio = top->inputAudio(*this);
    if (!audio || audio->samples <= 0)
        return;
    audio = filterAudio(std::move(audio));
    if (audio && audio->samples > 0)
        outputAudio(audio);
}

} // namespace Render
