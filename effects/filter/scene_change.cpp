/*
 * Implements the scene change control effect. preInputVideo asks the rendering worker for the
 * picture before and stores it in the context's preInputBuffer. controlVideo then copies that
 * picture into a texture, works out the progress through the object and fills SceneChangeParams.
 * It next calls either a built-in transition, which installTransitions hooks into sceneChangeList,
 * or a wipe mask from the transitions list. Every transition draws into the output frame, which
 * holds the picture after on entry and the blend of the two on return.
 */
#include "effects/filter/scene_change.h"

#include "core/log.h"
#include "core/singleton.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/effect_block.h"
#include "effect/effect_service.h"
#include "effects/filter/blur_filter.h"
#include "effects/filter/bokashi_filter.h"
#include "effects/filter/common_entries.h"
#include "effects/filter/shaders/scene_offset_copy_ps.spv.h"
#include "effects/filter/shaders/scene_random_line_ps.spv.h"
#include "effects/filter/shaders/scene_slice_ps.spv.h"
#include "media/noise_texture.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/resource_service.h"
#include "media/shader_resource.h"
#include "render/render_service.h"
#include "render/render_video_worker.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// Entries of the common lists (effects/filter/common_entries.h).
using Filter::CopyShader;
using Filter::DualSourceShader;
using Filter::DualFrameBlend;
using Filter::DualSourceBlend;
using Filter::MixBlend;
using Filter::DegreeToRadian;

Resource::ShaderLists& lists() { return Resource::ShaderLists::current(); }
using Filter::blendState;
using Filter::commonBlock;

Platform::Gpu::Rect whole(const Media::RenderBuffer& frame) {
    return {0, 0, static_cast<int32_t>(frame.width), static_cast<int32_t>(frame.height)};
}

// The frame (the picture after) as an image.
std::shared_ptr<Media::ResourceBuffer> copyOfFrame(Media::RenderBuffer& frame) {
    // The texture owns its pixels, so the invert paths can overwrite the frame while the after
    // picture is still needed.
    std::unique_ptr<Media::ResourceBuffer> copy;
    frame.createResourceBuffer(copy, true);
    return std::shared_ptr<Media::ResourceBuffer>(std::move(copy));
}

// The image replaces the frame.
void copyInto(Media::RenderBuffer& frame, Media::ResourceBuffer& image) {
    // With no factor and no blend state, the image overwrites the frame.
    lists().shaders.pixelShaders[CopyShader].draw(frame, image, static_cast<const float*>(nullptr), nullptr);
}

// frame = image × (1 − f) + frame × f.
void mixInto(Media::RenderBuffer& frame, Media::ResourceBuffer& image, float f) {
    // The same factor goes to all four channels. In crossFade, f = progress, so progress 0 shows
    // the picture before, and 0.25 shows 75 % before and 25 % after.
    const float factor[4] = {f, f, f, f};
    lists().shaders.pixelShaders[CopyShader].draw(frame, image, factor, blendState(MixBlend));
}

// Frame pixel x takes image texel x + offset; pixels whose source lies outside keep the frame.
void offsetCopy(SceneChangeParams& p, Media::ResourceBuffer& image, int32_t dx, int32_t dy) {
    // commonBlock uploads the integer offsets as the shader's constants.
    const int32_t block[4] = {dx, dy, 0, 0};
    p.resource->offsetCopy.draw(*p.target, image, commonBlock(block, sizeof(block)), nullptr);
}

// The band count of the slice and random lines: the divisions, bounded by half the frame height.
int32_t bandCount(const SceneChangeParams& p) {
    const int32_t half = static_cast<int32_t>(p.target->height) / 2;
    // The count is at least 1, and capped so no band is thinner than two pixels: 80 divisions on a
    // height of 100 give 50 bands.
    return half >= p.divisions ? std::max(p.divisions, 1) : half;
}

// The state of a 3-D draw.
OutputView flatState() {
    OutputView state;
    // Every 3-D transition starts from this state, with shine 0.7 and the other fields at their
    // defaults.
    state.shine = 0.7f;
    return state;
}

void crossFade(SceneChangeParams& p, SceneChangeDefine&) { mixInto(*p.target, *p.before, p.progress); }

void fadeThrough(SceneChangeParams& p, const float (&colour)[4]) {
    // x runs from 0 to 2. The first half fades the picture before into the colour, and the second
    // fades the colour into the picture after. At progress 0.75, x = 1.5, which shows half colour
    // and half after.
    const float x = 2 * p.progress;
    if (x < 1) {
        p.target->clear(colour);
        mixInto(*p.target, *p.before, x);
    } else {
        // Overwriting before is allowed because it is controlVideo's private copy.
        p.before->clear(colour);
        mixInto(*p.target, *p.before, x - 1);
    }
}

void slice(SceneChangeParams& p, SceneChangeDefine&) {
    // The distance is measured along the width even for vertical slices; invert runs it backwards.
    const uint32_t d = static_cast<uint32_t>(std::trunc(p.target->width * (p.invert ? 1 - p.progress : p.progress)));
    const uint32_t block[4] = {p.vertical ? 0 : d, p.vertical ? d : 0, static_cast<uint32_t>(bandCount(p)), 0};
    Media::ResourceBuffer* source = p.before;
    std::shared_ptr<Media::ResourceBuffer> after;
    // In invert mode the after picture is saved and the frame is refilled with before, so the
    // shader reads the after copy instead.
    if (p.invert) {
        after = copyOfFrame(*p.target);
        copyInto(*p.target, *p.before);
        source = after.get();
    }
    p.resource->slice.draw(*p.target, *source, commonBlock(block, sizeof(block)), nullptr);
}

void randomLines(SceneChangeParams& p, SceneChangeDefine&) {
    const int32_t count = bandCount(p);
    // The field order must match the shader's constant block: a ratio, then three 32-bit counts.
    // Vertical puts the bands in divideX.
    struct {
        float ratio;
        uint32_t divideX, divideY, reserved;
    } block{p.progress, p.vertical ? static_cast<uint32_t>(count) : 0u, p.vertical ? 0u : static_cast<uint32_t>(count), 0};
    Media::ResourceBuffer* random = nullptr;
    if (auto* service = System::Singleton<Resource::ResourceService>::instance()) {
        random = service->randomBuffer.createResource();
    } else {
        // Without the resource service, a random texture is created once and then kept in the
        // shared resource.
        if (!p.resource->ownRandom)
            Media::createRandomBuffer(p.resource->ownRandom);
        random = p.resource->ownRandom.get();
    }
    p.resource->randomLine.drawArea(*p.target, whole(*p.target), p.before->getShaderResourceView(),
                                    random->getShaderResourceView(), commonBlock(&block, sizeof(block)), nullptr);
}

void slide(SceneChangeParams& p, SceneChangeDefine&) {
    // Invert runs the move backwards, over the after picture.
    const double f = p.invert ? 1 - p.progress : p.progress;
    const double theta = p.angle * static_cast<double>(DegreeToRadian);
    const double W = p.target->width, H = p.target->height, c = std::cos(theta), s = std::sin(theta);
    double vx, vy;
    // The shorter move along (cos θ, sin θ) that carries the picture off the frame.
    if (std::fabs(H * c) > std::fabs(W * s)) {
        vx = c > 0 ? W : -W;
        vy = W * s / std::fabs(c);
    } else {
        vx = H * c / std::fabs(s);
        vy = s > 0 ? H : -H;
    }
    // Frame pixel x shows before texel x + dx, so the picture before moves by −(dx, dy). At angle
    // 0 on 1920 × 1080 and progress 0.5, dx = 960.
    const int32_t dx = static_cast<int32_t>(std::round(vx * f)), dy = static_cast<int32_t>(std::round(vy * f));
    if (!p.invert) {
        offsetCopy(p, *p.before, dx, dy);
        return;
    }
    auto after = copyOfFrame(*p.target);
    copyInto(*p.target, *p.before);
    offsetCopy(p, *after, dx, dy);
}

void push(SceneChangeParams& p, SceneChangeDefine&) {
    // Horizontal pushes move by the width, and vertical pushes by the negative height.
    double dx = p.vertical ? 0 : p.target->width, dy = p.vertical ? -static_cast<double>(p.target->height) : 0;
    if (p.invert) {
        dx = -dx;
        dy = -dy;
    }
    auto after = copyOfFrame(*p.target);
    const float transparent[4] = {0, 0, 0, 0};
    // Cleared first, so pixels that neither picture covers become transparent.
    p.target->clear(transparent);
    offsetCopy(p, *p.before, static_cast<int32_t>(std::round(dx * p.progress)),
               static_cast<int32_t>(std::round(dy * p.progress)));
    // With W = 100 at progress 0.25, before shows texel x + 25 and after shows texel x − 75, so
    // the two meet at x = 75 without a gap.
    offsetCopy(p, *after, static_cast<int32_t>(std::round(dx * (p.progress - 1))),
               static_cast<int32_t>(std::round(dy * (p.progress - 1))));
}

void swap(SceneChangeParams& p, SceneChangeDefine&) {
    // a runs from 0 to π. The sideways swing ±sin a reaches a third of the side, while depth (1 ∓
    // cos a)·512 sends before back to 1024 and brings after forward to 0.
    const double a = p.progress * 180 * static_cast<double>(DegreeToRadian);
    const double e = p.invert ? std::sin(a) : -std::sin(a);
    const double g = p.vertical ? p.target->height : p.target->width;
    const double ex = p.vertical ? 0 : e, ey = p.vertical ? -e : 0;
    auto after = copyOfFrame(*p.target);
    const float transparent[4] = {0, 0, 0, 0};
    p.target->clear(transparent);
    OutputView front = flatState(), back = flatState();
    front.position = {static_cast<float>(ex * g * 0.33), static_cast<float>(ey * g * 0.33),
                      static_cast<float>((1 - std::cos(a)) * 1024 * 0.5)};
    back.position = {static_cast<float>(-ex * g * 0.33), static_cast<float>(-ey * g * 0.33),
                     static_cast<float>((1 + std::cos(a)) * 1024 * 0.5)};
    // The farther one first.
    if (p.progress < 0.5f) {
        p.effect->drawImageWithView(back, *p.target, *after, false);
        p.effect->drawImageWithView(front, *p.target, *p.before, false);
    } else {
        p.effect->drawImageWithView(front, *p.target, *p.before, false);
        p.effect->drawImageWithView(back, *p.target, *after, false);
    }
}

void shrinkTurn(SceneChangeParams& p, SceneChangeDefine&) {
    const float x = p.invert ? 1 - p.progress : p.progress;
    OutputView state = flatState();
    // As x goes from 0 to 1, the picture recedes to a depth of 8192, turns once and fades out as 1
    // − x².
    state.position.z = x * x * 1024 * 8;
    state.rotation.z = x * 360;
    state.alpha = 1 - x * x;
    if (!p.invert) {
        p.effect->drawImageWithView(state, *p.target, *p.before, true);
        return;
    }
    auto after = copyOfFrame(*p.target);
    copyInto(*p.target, *p.before);
    p.effect->drawImageWithView(state, *p.target, *after, true);
}

void turn(SceneChangeParams& p, SceneChangeDefine&) {
    auto after = copyOfFrame(*p.target);
    const float transparent[4] = {0, 0, 0, 0};
    p.target->clear(transparent);
    // Before turns from 0 to 90 degrees; after is shown at phi + 180, from 270 to 360, so each
    // stays in front and edge-on at the switch.
    float phi = p.progress * 180;
    if (p.invert)
        phi = -phi;
    OutputView state = flatState();
    float& rotation = p.vertical ? state.rotation.x : state.rotation.y;
    if (p.progress < 0.5f) {
        rotation = phi;
        p.effect->drawImageWithView(state, *p.target, *p.before, true);
    } else {
        rotation = phi + 180;
        p.effect->drawImageWithView(state, *p.target, *after, true);
    }
}

void cube(SceneChangeParams& p, SceneChangeDefine&) {
    auto after = copyOfFrame(*p.target);
    const float transparent[4] = {0, 0, 0, 0};
    p.target->clear(transparent);
    // The cube's edge is the side being turned about. Position and centre at a/2 make each face
    // turn about the cube's middle.
    const float a = static_cast<float>(p.vertical ? p.target->height : p.target->width);
    const float d = p.invert ? -90.0f : 90.0f;
    auto face = [&](Media::ResourceBuffer& image, float degrees) {
        OutputView state = flatState();
        state.position.z = a / 2;
        state.centre.z = a / 2;
        (p.vertical ? state.rotation.x : state.rotation.y) = degrees;
        p.effect->drawImageWithView(state, *p.target, image, true);
    };
    // Before turns from 0 to 90 degrees and after from −90 to 0; the face turned further is the
    // farther one, so it is drawn first.
    if (p.progress < 0.5f) {
        face(*after, (p.progress - 1) * d);
        face(*p.before, p.progress * d);
    } else {
        face(*p.before, p.progress * d);
        face(*after, (p.progress - 1) * d);
    }
}

// The picture before in the first half, the frame in the second.
std::shared_ptr<Media::ResourceBuffer> halfSource(SceneChangeParams& p) {
    if (p.progress < 0.5f) {
        // Not consumed by the cores: a view of the borrowed picture.
        return std::shared_ptr<Media::ResourceBuffer>(p.before, [](Media::ResourceBuffer*) {});
    }
    return copyOfFrame(*p.target);
}

void radialBlur(SceneChangeParams& p, SceneChangeDefine&) {
    // A triangle peaking at the switch: progress 0.25 or 0.75 gives 40, and 0.5 gives 80.
    const float range = 80 * (1 - std::fabs(2 * p.progress - 1));
    auto source = halfSource(p);
    Render::RenderingObject scratch;
    Image blurred =
        Filter::registry().getDefaultEffect<BlurFilter>()->execute(source, p.context ? *p.context : scratch, range, 0,
                                                                   0, true);
    // If the blur yields nothing, the frame keeps the picture after.
    if (blurred)
        copyInto(*p.target, *blurred);
}

void boxBlur(SceneChangeParams& p, SceneChangeDefine&) {
    // The same triangle, up to 400 pixels.
    const int32_t size = Filter::pixels(400 * (1 - std::fabs(2 * p.progress - 1)));
    auto source = halfSource(p);
    Image blurred =
        Filter::registry().getDefaultEffect<BokashiFilter>()->execute(source, size, 0.0f, BokashiFilter::FixedRepeat);
    if (blurred)
        copyInto(*p.target, *blurred);
}

} // namespace

SceneChangeResource::SceneChangeResource() {
    slice.loadFromMemory(Shader::Code::scene_slice_ps);
    offsetCopy.loadFromMemory(Shader::Code::scene_offset_copy_ps);
    randomLine.loadFromMemory(Shader::Code::scene_random_line_ps);
}

const std::shared_ptr<SelectSharedList>& SceneChange::kindChoices() {
    // Built once per run. Built-ins take keys 0 .. n−1 and a wipe with key k takes n + k;
    // controlVideo subtracts n before wipe.
    static const std::shared_ptr<SelectSharedList> list = [] {
        auto choices = std::make_shared<SelectSharedList>();
        const auto& builtins = sceneChangeList();
        for (size_t i = 0; i < builtins.size(); ++i)
            choices->add(static_cast<int32_t>(i), builtins[i].label);
        auto* service = System::Singleton<Resource::ResourceService>::instance();
        // Without the resource service, the choices fall back to the built-in wipe list.
        const auto& wipes = service ? service->transitions.choices() : Resource::TransitionList::builtinChoices();
        for (const auto& [key, text] : wipes->entries)
            choices->add(static_cast<int32_t>(builtins.size()) + key, text);
        return choices;
    }();
    return list;
}

SceneChange::SceneChange()
    : CommonResourceEffect(Name, KindControl, MediaVideo), kind(items, L"種類", 0, kindChoices()) {
    category = L"シーンチェンジ";
    filterObject = 1;
    menuMedia = 5;
    kind.notify = 1;
}

std::shared_ptr<EffectBase> SceneChange::create() { return makeEffect<SceneChange>(); }

void SceneChange::installTransitions() {
    auto& list = sceneChangeList();
    using Draw = void (*)(SceneChangeParams&, SceneChangeDefine&);
    // The draws are paired with sceneChangeList entries by position, so their order must follow
    // the list; extra entries on either side are left as they are.
    const Draw draws[] = {
        crossFade,
        [](SceneChangeParams& p, SceneChangeDefine&) { fadeThrough(p, {0, 0, 0, 1}); },
        [](SceneChangeParams& p, SceneChangeDefine&) { fadeThrough(p, {1, 1, 1, 1}); },
        slice,
        randomLines,
        slide,
        push,
        swap,
        shrinkTurn,
        turn,
        cube,
        radialBlur,
        boxBlur,
    };
    for (size_t i = 0; i < list.size() && i < std::size(draws); ++i)
        list[i].draw = draws[i];
}

void SceneChange::preInputVideo(Render::RenderingObject& context) {
    // The section's context still holds the last object's pre-input: never take it for this one's.
    context.preInputBuffer.reset();
    // The worker rendering this context: its object worker draws the scene before ahead of our task.
    Render::RenderVideoWorker* worker = context.videoWorker;
    // Falls back to the worker of the current render service.
    if (!worker) {
        auto* render = Render::RenderService::current();
        worker = render ? &render->videoWorker : nullptr;
    }
    // If anything is missing, preInputBuffer stays empty and controlVideo only logs a warning.
    if (!worker || !context.scene || !context.object)
        return;
    context.preInputBuffer = worker->renderingSceneFrame(context.scene, context.object->start - 1, context.time,
                                                         context.object->layer - 1);
}

void SceneChange::controlVideo(Render::RenderingObject& context) {
    static constexpr const char* Place = "Effect::SceneChange::controlVideo";
    if (!context.preInputBuffer) {
        System::Log::warn(Place, "no before frame buffer");
        return;
    }
    // Only the worker's own buffer type carries a picture.
    auto* ahead = dynamic_cast<Render::RenderVideoWorker::RenderingBuffer*>(context.preInputBuffer.get());
    if (!ahead) {
        System::Log::warn(Place, "invalid before frame buffer");
        return;
    }
    // The output target already holds the picture after.
    Media::RenderBuffer* frame = context.outputView.target;
    if (!frame)
        return;
    std::unique_ptr<Media::ResourceBuffer> before;
    // before lives until this method returns; every raw pointer in params relies on that.
    ahead->picture().createResourceBuffer(before, true);
    if (!before)
        return;

    SceneChangeParams params;
    params.effect = this;
    params.resource = &common();
    params.before = before.get();
    params.target = frame;
    params.context = &context;
    const auto& span = context.objectSpan();
    // With start 100, end 130 and time 115, progress is 0.5. max(1, …) guards a zero-length
    // object, and the clamp keeps the value in 0 .. 1.
    params.progress = static_cast<float>(
        std::clamp((context.time - span.start) / std::max(1, span.end - span.start), 0.0, 1.0));
    params.angle = Filter::pixels(angle.getValue(context));
    params.divisions = Filter::pixels(divisions.getValue(context));
    params.blur = Filter::pixels(blur.getValue(context));
    params.vertical = vertical.value;
    params.invert = invert.value;
    params.keepAspect = keepAspect.value;

    auto& list = sceneChangeList();
    const int32_t index = kind.selected;
    // Indexes past the built-ins go to wipe. A negative index also reaches wipe, which rejects it
    // and logs.
    if (index >= 0 && static_cast<size_t>(index) < list.size()) {
        if (!list[static_cast<size_t>(index)].draw) {
            System::Log::warn(Place, "no scene change func");
            return;
        }
        list[static_cast<size_t>(index)].draw(params, list[static_cast<size_t>(index)]);
        return;
    }
    wipe(params, index - static_cast<int32_t>(list.size()));
}

void SceneChange::wipe(SceneChangeParams& p, int32_t index) {
    // Invert runs the mask from full back to empty, and it also changes the blend state below.
    const float x = p.invert ? 1 - p.progress : p.progress;
    std::shared_ptr<Media::ResourceBuffer> mask;
    // The wipe index has to fall inside the loaded transitions' entries, or no mask is made.
    if (transitions && index >= 0 && static_cast<size_t>(index) < transitions->entries().size())
        mask = transitions->entries()[static_cast<size_t>(index)].createMask(
            p.target->width, p.target->height, x, p.blur, p.keepAspect);
    if (!mask) {
        System::Log::warn("Effect::SceneChange::wipe", "no scene change mask");
        return;
    }
    lists().shaders.pixelShaders[DualSourceShader].draw(*p.target, *p.before, *mask,
                                                        blendState(p.invert ? DualSourceBlend : DualFrameBlend));
}

void SceneChange::updateItemState() {
    const auto& list = sceneChangeList();
    // Indexes past the built-ins take WipeFlags.
    const int flags = kind.selected >= 0 && static_cast<size_t>(kind.selected) < list.size()
                          ? list[static_cast<size_t>(kind.selected)].flags
                          : WipeFlags;
    // Bits 1, 8, 16 and 32 of the flags enable invert, blur, keep aspect and vertical; 2 and 4
    // enable angle and divisions.
    invert.showControl = (flags & 1) ? 1 : 0;
    angle.editable = (flags & 2) ? 1 : 0;
    divisions.editable = (flags & 4) ? 1 : 0;
    blur.editable = (flags & 8) ? 1 : 0;
    keepAspect.showControl = (flags & 16) ? 1 : 0;
    vertical.showControl = (flags & 32) ? 1 : 0;
}

bool SceneChange::notifyEvent(EffectEvent& event) {
    // Only item changes are handled; other events return false.
    if (event.kind != EffectEvent::ItemChanged)
        return false;
    if (event.section) {
        // Marks the section for a settings rebuild and a time window update.
        event.section->settingRebuild = true;
        event.section->timeWindow = true;
    }
    return true;
}

} // namespace Effect
