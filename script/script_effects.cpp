/*
 * Defines the concrete script effect kinds: each constructor passes a kind and media to
 * ScriptEffect and sets the menu category, and each render hook forwards to runScript with its own
 * log place. create() makes an instance sharing the same definition; filter and camera copies also
 * carry the prototype's filterObject flag. Scene changes give the script a copy of the previous
 * frame and a progress value, and the script control runs the text of its own item on a definition
 * that gets the default engine.
 */
#include "edit/object.h"
#include "effect/effect_block.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "render/resource_cache.h"
#include "render/rendering_object.h"
#include "core/log.h"
#include "core/text.h"
#include "script/script_effect.h"

#include <algorithm>

namespace Effect {

namespace {

std::shared_ptr<ScriptResource> namedResource(const std::wstring& name) {
    // A definition holding only the name, which the ScriptEffect constructor reads for the effect
    // name; code and engine come later from setScript.
    auto resource = std::make_shared<ScriptResource>();
    resource->name = name;
    return resource;
}

} // namespace

// ---- custom objects ----

ScriptInput::ScriptInput(std::shared_ptr<ScriptResource> definition)
    : ScriptEffect(std::move(definition), KindInput, MediaVideo) {
    category = L"カスタムオブジェクト";
}

ScriptInput::ScriptInput(const std::wstring& name) : ScriptInput(namedResource(name)) {}

std::shared_ptr<EffectBase> ScriptInput::create() {
    return makeEffect<ScriptInput>(resource);
}

EffectBase::Image ScriptInput::inputVideo(Render::RenderingObject& context) {
    return runScript(context, {}, "Effect::ScriptInput::inputVideo");
}

bool ScriptInput::notifyEvent(EffectEvent& event) {
    return ScriptEffectDropFile::notifyFileEvent(*this, event);
}

bool ScriptInput::acceptsFile(Edit::Object&, const std::wstring&) {
    return ScriptEffectDropFile::acceptsFileItem(*this);
}

// ---- animation effects ----

ScriptFilter::ScriptFilter(std::shared_ptr<ScriptResource> definition)
    : ScriptEffect(std::move(definition), KindFilter, MediaVideo) {
    category = L"アニメーション効果";
}

ScriptFilter::ScriptFilter(const std::wstring& name) : ScriptFilter(namedResource(name)) {}

std::shared_ptr<EffectBase> ScriptFilter::create() {
    auto effect = makeEffect<ScriptFilter>(resource);
    // The filter flag comes from the prototype's header, so each instance copies it; the
    // definition does not carry it.
    effect->filterObject = filterObject;
    return effect;
}

EffectBase::Image ScriptFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    return runScript(context, image, "Effect::ScriptFilter::filterVideo");
}

bool ScriptFilter::notifyEvent(EffectEvent& event) {
    return ScriptEffectDropFile::notifyFileEvent(*this, event);
}

bool ScriptFilter::acceptsFile(Edit::Object&, const std::wstring&) {
    return ScriptEffectDropFile::acceptsFileItem(*this);
}

// ---- camera effects ----

CameraScript::CameraScript(std::shared_ptr<ScriptResource> definition)
    : ScriptEffect(std::move(definition), KindFilter, MediaCamera) {
    category = L"カメラ効果";
}

CameraScript::CameraScript(const std::wstring& name) : CameraScript(namedResource(name)) {}

std::shared_ptr<EffectBase> CameraScript::create() {
    auto effect = makeEffect<CameraScript>(resource);
    effect->filterObject = filterObject;
    return effect;
}

void CameraScript::preInputVideo(Render::RenderingObject& context) {
    // The image the run returns is not used here.
    runScript(context, {}, "Effect::CameraScript::preInputVideo");
}

bool CameraScript::notifyEvent(EffectEvent& event) {
    return ScriptEffectDropFile::notifyFileEvent(*this, event);
}

bool CameraScript::acceptsFile(Edit::Object&, const std::wstring&) {
    return ScriptEffectDropFile::acceptsFileItem(*this);
}

// ---- scene change scripts ----

SceneChangeScript::SceneChangeScript(std::shared_ptr<ScriptResource> definition)
    : ScriptEffect(std::move(definition), KindControl, MediaVideo) {
    category = L"シーンチェンジ";
    menuMedia = MediaTimeControl;
    // Set in the constructor, so create needs no copy of the flag.
    filterObject = 1;
}

SceneChangeScript::SceneChangeScript(const std::wstring& name) : SceneChangeScript(namedResource(name)) {}

std::shared_ptr<EffectBase> SceneChangeScript::create() {
    return makeEffect<SceneChangeScript>(resource);
}

OutputView& SceneChangeScript::getOutputView(OutputView& view, Render::RenderingObject& context) {
    // The view is the context's own output view, unchanged by this effect.
    view = context.outputView;
    return view;
}

float SceneChangeScript::progressAt(const Render::RenderingObject& context) {
    const Render::ObjectSpan& span = context.objectSpan();
    // Example: start 100, end 150 and time 125 give 25 ÷ 50 = 0.5; an empty span divides by 1, and
    // a time before start clamps to 0.
    float length = float(std::max(1, span.end - span.start));
    float progress = float(context.time - span.start) / length;
    return std::clamp(progress, 0.0f, 1.0f);
}

void SceneChangeScript::controlVideo(Render::RenderingObject& context) {
    constexpr const char* place = "Effect::SceneChangeScript::controlVideo";
    // Without the previous frame's buffer the script does not run; only a warning is logged.
    if (!context.preInputBuffer) {
        System::Log::warn(place, "no before frame buffer");
        return;
    }
    auto* before = dynamic_cast<Media::RenderBuffer*>(context.preInputBuffer.get());
    if (!before) {
        System::Log::warn(place, "invalid before frame buffer");
        return;
    }
    std::unique_ptr<Media::ResourceBuffer> copy;
    try {
        // The previous frame is copied into a resource buffer that becomes the script's image; a
        // failed copy is logged and skips the run.
        before->createResourceBuffer(copy, true);
    } catch (const std::exception& e) {
        System::Log::warn(place, "script exception: %s", e.what());
        return;
    }
    // Ownership of the copy moves into the shared pointer that the run's image holds.
    runScript(context, std::shared_ptr<Media::ResourceBuffer>(std::move(copy)), place, progressAt(context));
}

bool SceneChangeScript::notifyEvent(EffectEvent& event) {
    return ScriptEffectDropFile::notifyFileEvent(*this, event);
}

bool SceneChangeScript::acceptsFile(Edit::Object&, const std::wstring&) {
    return ScriptEffectDropFile::acceptsFileItem(*this);
}

// ---- script control ----

namespace {

std::shared_ptr<ScriptResource> scriptEditResource() {
    auto resource = std::make_shared<ScriptResource>();
    // The log tag of its runs.
    resource->name = BuiltinName::ScriptEdit;
    return resource;
}

} // namespace

ScriptEdit::ScriptEdit() : ScriptEdit(scriptEditResource()) {}

ScriptEdit::ScriptEdit(std::shared_ptr<ScriptResource> definition)
    : ScriptEffect(Name, std::move(definition), KindFilter, MediaVideo) {
    category = L"アニメーション効果";
}

std::shared_ptr<EffectBase> ScriptEdit::create() {
    return makeEffect<ScriptEdit>(resource);
}

// The script control has no header naming an engine, so its definition gets the default engine
// here.
void ScriptEdit::createCommonResource() { useDefaultEngine(); }

std::string ScriptEdit::runCode() const {
    // The code is the item's current text in UTF-8, so an edit applies on the next run.
    return System::toUtf8(script.text);
}

EffectBase::Image ScriptEdit::filterVideo(Render::RenderingObject& context, const Image& image) {
    return runScript(context, image, "Effect::ScriptEdit::filterVideo");
}

} // namespace Effect
