// The remaining commands: shortcut steps of the focus object's placement, layer lock and hide, the
// preview's view flags, text editing, clearing the caches and the layer range of control objects.

#include "core/log.h"
#include "core/singleton.h"
#include "edit/edit_command.h"
#include "edit/edit_command_shared.h"
#include "edit/edit_hooks.h"
#include "edit/edit_service.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "effect/anchor_effect.h"
#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_service.h"

#include <algorithm>

namespace Edit::EditCommand {

namespace {

// One step of the focus object's placement effect: change gets the effect and the edit settings.
template <class Change> void stepPlacement(EditService& service, Change&& change) {
    // With no focus or no placement effect, the command returns before any step is opened.
    const auto focus = service.currentScene().focusObject;
    if (!focus)
        return;
    const auto placement = EffectManager::getMoveEffect(*focus);
    if (!placement)
        return;
    UpdateSection section(service);
    section.settingValues = true;
    section.timeWindow = true;
    section.colorWindow = true;
    section.objectEvent = true;
    beginStep(section);
    // The effect is recorded before change alters it.
    if (auto* undo = undoService())
        undo->pushEffectUpdate(placement);
    change(*placement);
}

void addSteps(Effect::EffectItemNumber* item, int steps) {
    // A missing item, such as a placement without zoom, or a step of 0 leaves the effect
    // unchanged.
    if (item && steps != 0)
        item->addValueAll(steps);
}

Effect::EffectItemNumber* positionAxis(const Effect::MoveEffect& placement, size_t axis) {
    // Fewer than two members yields nullptr; x is member 0 and y is member 1.
    if (!placement.position || placement.position->members.size() < 2)
        return nullptr;
    return placement.position->members[axis];
}

template <class Toggle> void toggleLayer(EditService& service, int layer, Toggle&& toggle) {
    UpdateSection section(service);
    section.timeWindow = true;
    section.objectEvent = true;
    section.layerEvent = true;
    beginStep(section);
    Scene& scene = section.scene();
    // -1 means the cursor layer, clamped to the layers there are: with 5 layers, cursor 9 gives 4,
    // and with none it gives 0.
    const int index =
        layer >= 0 ? layer : std::clamp(scene.cursorLayer, 0, std::max(0, scene.getLayerCount() - 1));
    // The layer is made to exist before its record is read and recorded.
    scene.ensureLayer(index);
    auto& record = scene.getLayer(index).layer;
    if (auto* undo = undoService())
        undo->pushLayerUpdate(record);
    toggle(*record);
}

// Opens no step and pushes no record. Without a hook, or when the hook returns null for key, only
// the log and the section flags remain.
void setViewFlag(EditService& service, const char* key, const char* place, const char* text, bool flag) {
    System::Log::info(place, text, flag ? 1 : 0);
    UpdateSection section(service);
    section.timeWindow = true;
    section.objectEvent = true;
    const auto& hook = editHooks().renderSetting;
    if (int* setting = hook ? hook(key) : nullptr)
        *setting = flag ? 1 : 0;
}

} // namespace

void moveMediaPosition(EditService& service, int dx, int dy) {
    // Steps are scaled by the service's delta: dx = -1 with a delta of 10 moves x by -10.
    const int delta = service.mediaMoveDelta;
    stepPlacement(service, [&](Effect::MoveEffect& placement) {
        // Without an x axis neither axis changes, although the step was already opened.
        if (!positionAxis(placement, 0))
            return;
        addSteps(positionAxis(placement, 0), dx * delta);
        addSteps(positionAxis(placement, 1), dy * delta);
    });
}

void zoomMediaObject(EditService& service, int d) {
    const int delta = service.mediaZoomDelta;
    stepPlacement(service, [&](Effect::MoveEffect& placement) { addSteps(placement.zoom, d * delta); });
}

void rotateMediaObject(EditService& service, int d) {
    const int delta = service.mediaRotateDelta;
    stepPlacement(service, [&](Effect::MoveEffect& placement) { addSteps(placement.rotation, d * delta); });
}

// -1 selects the cursor layer.
void toggleLayerLock(EditService& service) { toggleLayerLock(service, -1); }

void toggleLayerLock(EditService& service, int layer) {
    toggleLayer(service, layer, [](Layer& record) { record.lock = !record.lock; });
}

void toggleLayerHide(EditService& service) {
    toggleLayer(service, -1, [](Layer& record) { record.hide = !record.hide; });
}

void setGridXY(EditService& service, bool flag) {
    setViewFlag(service, "GridXY", "Edit::EditCommand::setGridXY", "set xy grid enable=%d", flag);
}

void setCameraGrid(EditService& service, bool flag) {
    setViewFlag(service, "CameraGrid", "Edit::EditCommand::setCameraGrid", "set camera grid enable=%d", flag);
}

void setCameraFreeView(EditService& service, bool flag) {
    setViewFlag(service, "CameraFreeView", "Edit::EditCommand::setCameraFreeView",
                "set camera free view enable=%d", flag);
}

void setVisibleClippingObjectView(EditService& service, bool flag) {
    setViewFlag(service, "VisibleClippingObject", "Edit::EditCommand::setVisibleClippingObjectView",
                "set visible clipping object enable=%d", flag);
}

// Unlike the other view flags, no UpdateSection is made here.
void setVisibleLevelMeter(EditService&, bool flag) {
    System::Log::info("Edit::EditCommand::setVisibleLevelMeter", "set visible level meter enable=%d", flag ? 1 : 0);
    const auto& hook = editHooks().renderSetting;
    if (int* setting = hook ? hook("VisibleLevelMeter") : nullptr)
        *setting = flag ? 1 : 0;
}

void editObjectText(EditService& service) {
    const auto targets = targetObjects(service.currentScene());
    // Acts only when exactly one object is targeted.
    if (targets.size() != 1)
        return;
    const auto object = targets.front();
    // The selection is cleared even when the object turns out not to be a text object.
    service.clearSelection(true);
    if (object->effects.empty() ||
        object->effects.front()->name != std::wstring_view(Effect::BuiltinName::TextInput))
        return;
    service.setFocusObject(object);
    if (const auto& hook = editHooks().startTextEditing)
        hook(object);
}

// Makes no undo step. The caches are cleared, the script files are loaded again, and then the
// handlers receive the same section.
void clearCache(EditService& service) {
    UpdateSection section(service);
    section.settingRebuild = true;
    section.timeWindow = true;
    section.colorWindow = true;
    section.textWindow = true;
    section.objectEvent = true;
    const auto& hooks = editHooks();
    if (hooks.clearCaches)
        hooks.clearCaches(true);
    if (auto* registry = Effect::EffectService::instance())
        registry->loadScriptFiles();
    if (hooks.runClearCacheHandlers)
        hooks.runClearCacheHandlers(section);
}

void adjustLayerRange(EditService& service) {
    const Scene& current = service.currentScene();
    // Needs a selection of at least two objects that includes a layer-range object.
    if (!current.selectionHasLayerRange || current.selection.size() < 2)
        return;
    UpdateSection section(service);
    section.layerRefresh = true;
    section.settingValues = true;
    section.timeWindow = true;
    section.colorWindow = true;
    section.objectEvent = true;
    beginStep(section);
    Scene& scene = section.scene();
    const int last = scene.selectionLastLayer;
    for (const auto& object : scene.selection) {
        if (!object->layerRange || object->layer >= last || object->effects.empty())
            continue;
        auto* range = dynamic_cast<Effect::EffectItemInteger*>(object->effects.front()->getLayerRange());
        if (!range)
            continue;
        if (auto* undo = undoService())
            undo->pushObjectLayerRange(object);
        // Each range object is set to reach the lowest selected layer: layer 2 with last 5 gives
        // 3. Objects on that last layer are skipped above.
        range->value = last - object->layer;
        scene.getLayer(object->layer).rangesPending = true;
    }
}

Initialiser fileInitialiser(const std::wstring& path) {
    // path is captured by value, so the initialiser keeps its own copy.
    return [path](const std::shared_ptr<Object>& object, UpdateSection& section) {
        // Layers are updated before the input effect is told about the file.
        section.scene().updateLayers();
        if (object->effects.empty() || object->effects.front()->kind != Effect::KindInput)
            return;
        Effect::EffectEvent event;
        event.kind = Effect::EffectEvent::FileGiven;
        event.section = &section;
        event.object = object.get();
        event.effect = object->effects.front();
        event.path = path;
        object->effects.front()->notifyEvent(event);
    };
}

void setTempoGrid(int& tempoGrid) {
    // Any nonzero value becomes 0, and 0 becomes 1.
    tempoGrid = tempoGrid != 0 ? 0 : 1;
    System::Log::info("Edit::EditCommand::setTempoGrid", "set tempo grid enable=%d", tempoGrid);
}

void setWaveform(int& displayWaveform) {
    displayWaveform = displayWaveform != 0 ? 0 : 1;
    System::Log::info("Edit::EditCommand::setWaveform", "set waveform enable=%d", displayWaveform);
}

} // namespace Edit::EditCommand
