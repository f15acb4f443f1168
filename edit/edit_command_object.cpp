// The commands that change what an object is made of: its group, name, effects, the enable and lock
// flags of its effects, the movement settings of its number items and the separation of its sound.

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
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_host.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/movement.h"

#include <algorithm>
#include <climits>

namespace Edit::EditCommand {

namespace {

// These flags suit changes to an object's effect chain: settings are rebuilt, and the time, color
// and text windows and object listeners refresh.
void requestChainRefresh(UpdateSection& section) {
    section.settingRebuild = true;
    section.timeWindow = true;
    section.colorWindow = true;
    section.textWindow = true;
    section.objectEvent = true;
}

// This lighter set suits flag-only changes: values refresh without a settings rebuild, and the
// text window is left alone.
void requestFlagRefresh(UpdateSection& section) {
    section.settingValues = true;
    section.timeWindow = true;
    section.colorWindow = true;
    section.objectEvent = true;
}

// Runs change; a failure puts back what the step recorded and ends the section without a step.
template <class Change> void wholeOrNothing(UpdateSection& section, Change&& change) {
    try {
        change();
    } catch (...) {
        if (auto* undo = undoService())
            undo->rollbackStep(section);
        section.undoOpen = false;
        // The exception still reaches the caller after the rollback, so the failure is not
        // swallowed.
        throw;
    }
}

// The comparison is by shared_ptr identity, so only the same object counts, never another object
// with equal content.
bool isTarget(const Scene& scene, const std::shared_ptr<Object>& object) {
    const auto targets = targetObjects(scene);
    return std::find(targets.begin(), targets.end(), object) != targets.end();
}

// This returns false when no hook is registered, so without one the target commands act on the
// clicked object only.
bool ctrlDown() {
    const auto& hook = editHooks().isCtrlDown;
    return hook && hook();
}

// This is true when the object found by lowerBoundEnd(start) starts at or before end; for example,
// with end 200 an object starting at 150 overlaps and one starting at 201 does not.
bool overlapsLayer(const Scene& scene, int layer, int start, int end) {
    const auto& list = scene.getLayer(layer);
    const auto it = list.lowerBoundEnd(start);
    return it != list.objects.end() && (*it)->start <= end;
}

// Track names of the separated objects end at this count.
constexpr int MaxSeparatedTracks = 50;

} // namespace

// This needs at least two selected objects, and all of them share one freshly made Group; it works
// on the selection, not on targetObjects.
void setGroup(EditService& service) {
    const auto selection = service.currentScene().selection;
    if (selection.size() < 2)
        return;
    System::Log::info("Edit::EditCommand::setGroup", "set group object num=%d",
                      static_cast<int>(selection.size()));
    UpdateSection section(service);
    beginStep(section);
    auto group = std::make_shared<Group>();
    for (const auto& object : selection) {
        if (auto* undo = undoService())
            undo->pushObjectGroup(object);
        Group::setGroup(*object, group);
    }
}

// Unlike setGroup, this uses targetObjects, and it opens a step even when the target list is
// empty.
void clearGroup(EditService& service) {
    const auto targets = targetObjects(service.currentScene());
    System::Log::info("Edit::EditCommand::clearGroup", "clear group object");
    UpdateSection section(service);
    beginStep(section);
    for (const auto& object : targets) {
        if (auto* undo = undoService())
            undo->pushObjectGroup(object);
        Group::removeObject(*object);
    }
}

void renameObject(EditService& service, const std::shared_ptr<Object>& object) {
    // The name is edited on a copy, so cancelling the dialog leaves the object untouched and opens
    // no undo step.
    std::wstring name = object->name;
    const auto& hook = editHooks().showTextDialog;
    if (!hook || !hook(L"オブジェクト名を変更", name))
        return;
    System::Log::info("Edit::EditCommand::renameObject", "rename object layer=%d frame=%d", object->layer,
                      object->start);
    UpdateSection section(service);
    section.timeWindow = true;
    section.objectEvent = true;
    beginStep(section);
    if (auto* undo = undoService())
        undo->pushObjectUpdate(object);
    object->name = name;
}

void setEffect(EditService& service, const std::shared_ptr<Object>& object, const wchar_t* name,
               const std::shared_ptr<Effect::EffectBase>& anchor, bool replace) {
    System::Log::info("Edit::EditCommand::setEffect", L"set effect [%ls] layer=%d frame=%d", name,
                      object->layer, object->start);
    UpdateSection section(service);
    requestChainRefresh(section);
    section.targetObject = object;
    beginStep(section);
    const Scene& scene = section.scene();
    // The change fans out as in loading an effect alias: objects sharing the anchor effect, or the
    // top effect when anchor is null, change too, with the given object first.
    auto others = anchor ? scene.getSameEffectList(*object, *anchor) : scene.getSameTopEffectList(*object);
    others.insert(others.begin(), {object, anchor});
    // If any target fails, all targets changed so far are rolled back together.
    wholeOrNothing(section, [&] {
        for (const auto& [target, own] : others) {
            if (auto* undo = undoService())
                undo->pushObjectEffect(target);
            EffectManager::setEffectByName(*target, name, own.get());
            // With replace, each target's counterpart of the anchor is removed after the new
            // effect is set by name.
            if (replace && own)
                EffectManager::removeEffect(*target, *own);
            EffectManager::fixOutputEffect(*target);
        }
    });
}

// This acts on this object alone, unlike setEffect, which also changes objects sharing the effect.
void removeEffect(EditService& service, const std::shared_ptr<Object>& object, Effect::EffectBase& effect) {
    System::Log::info("Edit::EditCommand::removeEffect", L"remove effect [%ls] layer=%d frame=%d",
                      effect.name, object->layer, object->start);
    UpdateSection section(service);
    requestChainRefresh(section);
    section.targetObject = object;
    beginStep(section);
    if (auto* undo = undoService())
        undo->pushObjectEffect(object);
    EffectManager::removeEffect(*object, effect);
}

// An empty list returns before any section or step is opened.
void setEnableObject(EditService& service, const std::vector<std::shared_ptr<Object>>& objects, bool enable) {
    if (objects.empty())
        return;
    System::Log::info("Edit::EditCommand::setEnableObject", "set enable effect num=%d enable=%d",
                      static_cast<int>(objects.size()), enable ? 1 : 0);
    UpdateSection section(service);
    requestFlagRefresh(section);
    beginStep(section);
    auto* undo = undoService();
    const auto set = [&](const std::shared_ptr<Effect::EffectBase>& effect) {
        if (undo)
            undo->pushEffectUpdate(effect);
        // disabled is stored as 0 or 1, the inverse of enable.
        effect->disabled = enable ? 0 : 1;
    };
    for (const auto& object : objects) {
        if (object->effects.empty())
            continue;
        // Objects whose chain starts with a filter have every effect toggled; otherwise only the
        // first effect changes. Objects with no effects are skipped.
        if (object->effects.front()->kind != Effect::KindFilter) {
            set(object->effects.front());
            continue;
        }
        for (const auto& effect : object->effects)
            set(effect);
    }
}

void setLockObject(EditService& service, const std::vector<std::shared_ptr<Object>>& objects, bool lock) {
    if (objects.empty())
        return;
    System::Log::info("Edit::EditCommand::setLockObject", "set lock effect num=%d lock=%d",
                      static_cast<int>(objects.size()), lock ? 1 : 0);
    UpdateSection section(service);
    requestFlagRefresh(section);
    beginStep(section);
    auto* undo = undoService();
    // Unlike enabling, locking always applies to every effect of each object.
    for (const auto& object : objects)
        for (const auto& effect : object->effects) {
            if (undo)
                undo->pushEffectUpdate(effect);
            effect->locked = lock ? 1 : 0;
        }
}

void setEnableObjectTarget(EditService& service, const std::shared_ptr<Object>& object, bool enable) {
    // With Ctrl held and the clicked object among the targets, all targets change; otherwise only
    // the clicked object does.
    if (ctrlDown() && isTarget(service.currentScene(), object))
        setEnableObject(service, targetObjects(service.currentScene()), enable);
    else
        setEnableObject(service, {object}, enable);
}

void setLockObjectTarget(EditService& service, const std::shared_ptr<Object>& object, bool lock) {
    if (ctrlDown() && isTarget(service.currentScene(), object))
        setLockObject(service, targetObjects(service.currentScene()), lock);
    else
        setLockObject(service, {object}, lock);
}

void setEnableEffect(EditService& service, const std::shared_ptr<Object>& object,
                     const std::shared_ptr<Effect::EffectBase>& effect, bool enable) {
    System::Log::info("Edit::EditCommand::setEnableEffect", L"set enable effect [%ls] layer=%d frame=%d enable=%d",
                      effect->name, object->layer, object->start, enable ? 1 : 0);
    UpdateSection section(service);
    requestFlagRefresh(section);
    section.targetObject = object;
    beginStep(section);
    if (auto* undo = undoService())
        undo->pushEffectUpdate(effect);
    effect->disabled = enable ? 0 : 1;
}

void setLockEffect(EditService& service, const std::shared_ptr<Object>& object,
                   const std::shared_ptr<Effect::EffectBase>& effect, bool lock) {
    System::Log::info("Edit::EditCommand::setLockEffect", L"set lock effect [%ls] layer=%d frame=%d lock=%d",
                      effect->name, object->layer, object->start, lock ? 1 : 0);
    UpdateSection section(service);
    requestFlagRefresh(section);
    section.targetObject = object;
    beginStep(section);
    auto* undo = undoService();
    const auto set = [&](const std::shared_ptr<Effect::EffectBase>& target) {
        if (undo)
            undo->pushEffectUpdate(target);
        target->locked = lock ? 1 : 0;
    };
    set(effect);
    // Locking an input effect also sets the output effect directly after it; effects of other
    // kinds change alone.
    if (effect->kind != Effect::KindInput)
        return;
    const auto& chain = object->effects;
    const auto it = std::find(chain.begin(), chain.end(), effect);
    // it+1 is compared with end first, so an input at the end of the chain is never dereferenced
    // past it.
    if (it != chain.end() && it + 1 != chain.end() && (*(it + 1))->kind == Effect::KindOutput)
        set(*(it + 1));
}

namespace {

// clipping or camera on object; setting one clears the other.
void setObjectFlag(EditService& service, const std::shared_ptr<Object>& object, bool clipping, bool enable) {
    UpdateSection section(service);
    requestChainRefresh(section);
    section.targetObject = object;
    beginStep(section);
    if (auto* undo = undoService())
        undo->pushObjectFlag(object);
    (clipping ? object->clipping : object->camera) = enable;
    if (enable)
        (clipping ? object->camera : object->clipping) = false;
}

} // namespace

void setEnableClippingObject(EditService& service, const std::shared_ptr<Object>& object, bool enable) {
    System::Log::info("Edit::EditCommand::setEnableClippingObject", "set enable clipping layer=%d frame=%d enable=%d",
                      object->layer, object->start, enable ? 1 : 0);
    setObjectFlag(service, object, true, enable);
}

void setEnableCameraObject(EditService& service, const std::shared_ptr<Object>& object, bool enable) {
    System::Log::info("Edit::EditCommand::setEnableCameraObject", "set enable camera layer=%d frame=%d enable=%d",
                      object->layer, object->start, enable ? 1 : 0);
    setObjectFlag(service, object, false, enable);
}

void setMovementSettings(EditService& service, const std::shared_ptr<Object>& object,
                         Effect::EffectItemNumber& item, const std::vector<double>& parameters) {
    System::Log::info("Edit::EditCommand::setMovementSettings", "set movement settings layer=%d frame=%d",
                      object->layer, object->start);
    UpdateSection section(service);
    section.timeWindow = true;
    section.objectEvent = true;
    section.targetObject = object;
    beginStep(section);
    // The whole object section is saved for undo, since members of a linked group other than item
    // may change too.
    if (auto* undo = undoService())
        undo->pushObjectSection(object);
    // In a linked group every member gets the parameters; the address checks skip setParams when
    // parameters already is that member's own vector.
    if (item.group && item.group->linked) {
        for (auto* member : item.group->members)
            if (&member->params() != &parameters)
                member->setParams(parameters);
    } else if (&item.params() != &parameters) {
        item.setParams(parameters);
    }
}

void inputMovementValue(EditService& service, const std::shared_ptr<Object>& object,
                        Effect::EffectItemNumber& item) {
    // An empty list means the item has no movement value to edit, so no dialog appears.
    std::vector<double> parameters = item.getMovementParams();
    const auto& hook = editHooks().showNumberDialog;
    if (parameters.empty() || !hook)
        return;
    const std::wstring title = Effect::translateEffect(item.movement->name);
    // The value is clamped before the int cast, since casting an out-of-range double is undefined;
    // for example 3e10 becomes INT_MAX.
    int value = static_cast<int>(std::clamp<double>(parameters.front(), INT_MIN, INT_MAX));
    if (!hook(title, L"設定値", value, INT_MIN, INT_MAX))
        return;
    // Only the first parameter is replaced; the rest are passed back unchanged.
    parameters.front() = value;
    setMovementSettings(service, object, item, parameters);
}

void toggleMovementGroup(EditService& service, const std::shared_ptr<Object>& object,
                         Effect::EffectItemNumberGroup& group, Effect::EffectItemNumber& item) {
    System::Log::info("Edit::EditCommand::toggleMovementGroup", "toggle move group layer=%d frame=%d",
                      object->layer, object->start);
    UpdateSection section(service);
    requestChainRefresh(section);
    section.targetObject = object;
    beginStep(section);
    if (auto* undo = undoService())
        undo->pushObjectSection(object);
    // linked flips between 0 and 1; the copying below runs only when it has just become linked.
    group.linked = group.linked ? 0 : 1;
    // Copying also needs item to belong to a linked group, which may differ from the group toggled
    // here.
    if (!group.linked || !item.group || !item.group->linked)
        return;
    // Members take item's movement, flags and lists and are resized to the boundary count plus 2
    // values; for example, 3 boundaries give 5.
    const int points = object->getBoundaryCount() + 2;
    for (auto* member : item.group->members) {
        if (member == &item)
            continue;
        member->movement = item.movement;
        member->flags = item.flags;
        member->lists = item.lists;
        member->resizeValues(points);
    }
}

bool canSeparateAudioObject(const Scene& scene) {
    const auto targets = targetObjects(scene);
    if (targets.size() != 1)
        return false;
    const auto& effects = targets.front()->effects;
    // This requires exactly one target whose first two effects both have video-and-audio media,
    // the first being an input with a nonzero getTrackCount(0).
    return effects.size() >= 2 && effects[0]->kind == Effect::KindInput &&
           effects[0]->media == Effect::MediaVideoAudio && effects[1]->media == Effect::MediaVideoAudio &&
           effects[0]->getTrackCount(0) != 0;
}

void separateAudioObject(EditService& service) {
    if (!canSeparateAudioObject(service.currentScene()))
        return;
    const std::shared_ptr<Object> source = targetObjects(service.currentScene()).front();
    // getTrackCount(1) is held within 1..50, so 0 still makes one object and 70 makes only 50.
    const int tracks = std::clamp(source->effects.front()->getTrackCount(1), 1, MaxSeparatedTracks);
    // The layers first: every new object must stand within the layers a file holds, or none is made.
    std::vector<int> layers;
    {
        const Scene& scene = service.currentScene();
        // j continues from the last chosen layer, so tracks take distinct layers in order,
        // skipping layers busy over the source's span; for example, with layer 3 free, layer 4
        // busy and layer 5 free, two tracks may land on 3 and 5.
        int j = source->layer;
        for (int i = 0; i < tracks; ++i, ++j) {
            while (j <= LayerObjectManager::MaxFileLayer &&
                   overlapsLayer(scene, j, source->start, source->end))
                ++j;
            // If any track runs past MaxFileLayer, the command returns before a section opens, so
            // nothing changes.
            if (j > LayerObjectManager::MaxFileLayer)
                return;
            layers.push_back(j);
        }
    }
    System::Log::info("Edit::EditCommand::separateAudioObject", "separate audio layer=%d", source->layer);
    UpdateSection section(service);
    section.layerRefresh = true;
    requestChainRefresh(section);
    section.targetObject = source;
    beginStep(section);
    auto* undo = undoService();
    Scene& scene = section.scene();
    wholeOrNothing(section, [&] {
        for (int i = 0; i < tracks; ++i) {
            std::shared_ptr<Object> made =
                scene.createEmptyObject(source->effectService, layers[i], source->start, source->end);
            made->clipping = source->clipping;
            made->camera = source->camera;
            made->boundaries = source->boundaries;
            // A failed copy removes the half-made object before rethrowing, since it has not yet
            // been recorded for undo.
            try {
                EffectManager::copyEffectsTo(*source, *made);
            } catch (...) {
                scene.removeObject(*made);
                throw;
            }
            // Only with several tracks is each copy's input effect told which track i it carries;
            // a single copy keeps its input as copied.
            if (tracks > 1 && made->effects.front()->kind == Effect::KindInput) {
                Effect::EffectEvent event;
                event.kind = Effect::EffectEvent::AudioSeparated;
                event.section = &section;
                event.object = made.get();
                event.effect = made->effects.front();
                event.source = source.get();
                event.track = i;
                made->effects.front()->notifyEvent(event);
            }
            if (undo) {
                undo->pushObjectCreate(made);
                undo->pushObjectEffect(made);
            }
            // Each copy ends with the AudioOutput built-in, and after the loop the source gets the
            // VideoOutput one.
            EffectManager::setEffectByName(*made, Effect::BuiltinName::AudioOutput);
            EffectManager::fixOutputEffect(*made);
        }
        // The source's effects are recorded for undo before its output changes.
        if (undo)
            undo->pushObjectEffect(source);
        EffectManager::setEffectByName(*source, Effect::BuiltinName::VideoOutput);
        EffectManager::fixOutputEffect(*source);
    });
}

} // namespace Edit::EditCommand
