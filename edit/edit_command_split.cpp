// The commands that cut objects at frames: split, the cut of a frame range and trim. A target is never
// shortened in place: it is replaced by new parts made by the section-aware split, and removed.

#include "core/event_service.h"
#include "core/log.h"
#include "core/singleton.h"
#include "edit/edit_command.h"
#include "edit/edit_command_shared.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/object_copy_buffer.h"
#include "edit/object_section.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "effect/effect_base.h"

#include <algorithm>
#include <unordered_map>

namespace Edit::EditCommand {

namespace {

// A cut at x needs start < x <= end; x is the first frame of the right part, so x = start would
// leave nothing on the left. For 10..20, x = 10 fails and x = 20 leaves a right part of one frame.
bool straddles(const Object& object, int x) { return object.start < x && x <= object.end; }

// Tells a new part's input effect that it was cut from source, so a media input keeps its position.
void notifySplit(UpdateSection& section, const std::shared_ptr<Object>& part, const Object& source) {
    // Only a part whose first effect is of input kind receives the event; other parts are not
    // told.
    if (part->effects.empty() || part->effects.front()->kind != Effect::KindInput)
        return;
    Effect::EffectEvent event;
    event.kind = Effect::EffectEvent::CreatedBySplit;
    event.section = &section;
    event.object = part.get();
    event.effect = part->effects.front();
    event.source = &source;
    part->effects.front()->notifyEvent(event);
}

// Two new parts of target cut at x on its layer; false, with both new objects gone again, when x does
// not straddle it.
bool splitInto(UpdateSection& section, const Object& target, int x, std::shared_ptr<Object>& left,
               std::shared_ptr<Object>& right) {
    Scene& scene = section.scene();
    // Both new objects take the target's layer and full span; splitAt then shapes them.
    left = scene.createEmptyObject(target.effectService, target.layer, target.start, target.end);
    right = scene.createEmptyObject(target.effectService, target.layer, target.start, target.end);
    bool done = false;
    // If splitAt throws, both empty objects are removed from the scene before the exception goes
    // on, so no unfilled part stays behind.
    try {
        done = ObjectSection::splitAt(target, x, *left, *right);
    } catch (...) {
        scene.removeObject(*left);
        scene.removeObject(*right);
        throw;
    }
    // A refused split removes both new objects too; the target itself is never touched here.
    if (!done) {
        scene.removeObject(*left);
        scene.removeObject(*right);
        return false;
    }
    notifySplit(section, left, target);
    notifySplit(section, right, target);
    return true;
}

// Left and Right keep one side of a single cut; Outer and Middle are for a cut at two frames.
enum class Keep { Left, Right, Outer, Middle };

// One target cut at a (and the right part again at b for Outer and Middle): the kept parts stay (with
// create items and the target's group), the other parts go into buffer as copies, the target is removed.
void splitKeep(UpdateSection& section, const std::shared_ptr<Object>& target, Keep keep, int a, int b,
               ObjectCopyBuffer& buffer) {
    Scene& scene = section.scene();
    std::shared_ptr<Object> left, right, middle, last;
    // If the first cut fails, nothing new exists and the target stays as it was.
    if (!splitInto(section, *target, a, left, right))
        return;
    std::vector<std::shared_ptr<Object>> kept, buffered, dropped;
    std::shared_ptr<Object> focus;
    if (keep == Keep::Left || keep == Keep::Right) {
        kept = {keep == Keep::Left ? left : right};
        buffered = {keep == Keep::Left ? right : left};
        focus = kept.front();
    } else {
        // The right part is cut again at b. On failure both first-cut parts are removed and the
        // target stays. Example: target 0..99, a = 20, b = 50 gives 0..19, 20..49 and 50..99.
        if (!splitInto(section, *right, b, middle, last)) {
            scene.removeObject(*left);
            scene.removeObject(*right);
            return;
        }
        // right is only an intermediate; it is neither kept nor buffered, and it is removed last.
        dropped = {right};
        if (keep == Keep::Outer) {
            kept = {left, last};
            buffered = {middle};
            focus = last;
        } else {
            kept = {middle};
            buffered = {left, last};
            focus = middle;
        }
    }
    auto* undo = undoService();
    // Create records go only to kept parts, then the delete record of the target. Buffered parts
    // get none because they leave the scene within this same call.
    if (undo) {
        for (const auto& part : kept)
            undo->pushObjectCreate(part);
        undo->pushObjectDelete(target);
    }
    // Kept parts join the target's own group object itself, unlike splitObject, which makes new
    // groups.
    if (target->group) {
        for (const auto& part : kept) {
            if (undo)
                undo->pushObjectGroup(part);
            Group::setGroup(*part, target->group);
        }
    }
    // Focus passes to the kept part chosen above (the later part for Outer) only if the target
    // held it.
    if (scene.focusObject == target && scene.focusObject != focus) {
        scene.focusObject = focus;
        section.focusEvent = true;
    }
    // Parts go into the buffer before they are removed from the scene.
    for (const auto& part : buffered)
        buffer.pushObject(part);
    scene.removeObject(*target);
    for (const auto& part : buffered)
        scene.removeObject(*part);
    for (const auto& part : dropped)
        scene.removeObject(*part);
}

void endRangeSelection(EditService& service) {
    Scene& scene = service.currentScene();
    // With no range set, no event is fired.
    if (scene.rangeStart < 0 && scene.rangeEnd < 0)
        return;
    scene.rangeStart = -1;
    scene.rangeEnd = -1;
    if (auto* events = Event::EventService::current())
        events->fireEvent(events->rangeSelectEvent, -1, -1);
}

} // namespace

void splitObject(EditService& service, int frame) {
    const auto targets = targetObjects(service.currentScene());
    if (targets.empty())
        return;
    System::Log::info("Edit::EditCommand::splitObject", "split object num=%d frame=%d", static_cast<int>(targets.size()),
                      frame);
    UpdateSection section(service);
    section.layerRefresh = true;
    section.timeWindow = true;
    section.objectEvent = true;
    beginStep(section);
    Scene& scene = section.scene();
    auto* undo = undoService();
    // Keyed by the old group. Left parts of targets that shared a group join one new group, and
    // right parts join another, so no group spans the cut. Grouped A and B give {A-left, B-left}
    // and {A-right, B-right}.
    std::unordered_map<Group*, std::shared_ptr<Group>> leftGroups, rightGroups;
    for (const auto& target : targets) {
        if (!straddles(*target, frame))
            continue;
        std::shared_ptr<Object> left, right;
        if (!splitInto(section, *target, frame, left, right))
            continue;
        if (undo) {
            undo->pushObjectCreate(left);
            undo->pushObjectCreate(right);
        }
        if (target->group) {
            // Pointers to the part and its map let one body serve both sides.
            for (auto [part, groups] : {std::pair{&left, &leftGroups}, std::pair{&right, &rightGroups}}) {
                if (undo)
                    undo->pushObjectGroup(*part);
                auto& group = (*groups)[target->group.get()];
                if (!group)
                    group = std::make_shared<Group>();
                Group::setGroup(**part, group);
            }
        }
        removeObject(section, target);
        // Focus passes to the right part of a focused target.
        if (scene.focusObject == target && scene.focusObject != right) {
            scene.focusObject = right;
            section.focusEvent = true;
        }
    }
}

// Same rule as the cut itself: start < frame <= end.
bool canSplitAt(const Object& object, int frame) { return straddles(object, frame); }

void cutRange(EditService& service, bool closeGaps) {
    Scene& scene = service.currentScene();
    const auto targets = targetObjects(scene);
    if (scene.rangeStart < 0 || scene.rangeEnd < 0 || targets.empty())
        return;
    const int e = scene.rangeStart;
    // The range is inclusive, so f is one past its end: range 10..19 gives e = 10 and f = 20.
    const int f = scene.rangeEnd + 1;
    ObjectCopyBuffer& buffer = service.copyBuffer;
    // Cleared first, so the buffer ends up holding only the pieces cut here.
    buffer.clear();
    {
        UpdateSection section(service);
        section.settingSectionReset = true;
        section.layerRefresh = true;
        section.timeWindow = true;
        section.objectEvent = true;
        beginStep(section);
        // A target spanning both edges keeps its outer parts, one spanning only e keeps its left,
        // and one spanning only f keeps its right. A target wholly inside [e, f) goes to the
        // buffer whole; targets wholly outside are untouched.
        for (const auto& target : targets) {
            const bool atStart = straddles(*target, e);
            const bool atEnd = straddles(*target, f);
            if (atStart && atEnd) {
                splitKeep(section, target, Keep::Outer, e, f, buffer);
            } else if (atStart) {
                splitKeep(section, target, Keep::Left, e, 0, buffer);
            } else if (atEnd) {
                splitKeep(section, target, Keep::Right, f, 0, buffer);
            } else if (target->start >= e && target->end < f) {
                buffer.pushObject(target);
                removeObject(section, target);
            }
        }
        clearSelection(scene);
        // Without closeGaps the function leaves here, and the holes stay where the pieces were.
        if (!closeGaps)
            return;
        // The buffered objects still carry their old places, which mark the holes to close.
        removeObjectGaps(section, buffer.objects);
        // The cursor moves back by the whole range, within the frames the refresh above counted.
        int64_t cursor = scene.cursorFrame;
        // With e = 10 and f = 20: cursor 5 stays, 15 becomes 10, and 25 becomes 15.
        if (cursor > e)
            cursor = cursor <= f ? e : cursor - (f - e);
        // max(0, lastFrame) keeps the bounds ordered when lastFrame is negative.
        scene.cursorFrame = static_cast<int>(std::clamp<int64_t>(cursor, 0, std::max(0, scene.lastFrame)));
        section.frameEvent = true;
    }
    // Listeners of the range selection may read the scene: after the section.
    endRangeSelection(service);
}

// Adds to the selection every object on an unlocked layer that overlaps the inclusive range, then
// cuts the selection like cutObject does.
void cutRangeObject(EditService& service, bool closeGaps) {
    Scene& scene = service.currentScene();
    if (scene.rangeStart < 0 || scene.rangeEnd < 0)
        return;
    for (int i = 0; i <= scene.lastUsedLayer && i < scene.getLayerCount(); ++i) {
        const auto& list = scene.getLayer(i);
        if (list.layer->lock)
            continue;
        for (const auto& object : list.objects) {
            // The break requires each layer list to come in start order.
            if (object->start > scene.rangeEnd)
                break;
            // Objects already selected are skipped, so none enters the selection twice.
            if (object->end < scene.rangeStart || object->selected)
                continue;
            object->selected = true;
            scene.selection.push_back(object);
            // Keeps the highest selected layer and the layer-range flag, which adjustLayerRange
            // reads.
            scene.selectionLastLayer = std::max(scene.selectionLastLayer, object->layer);
            if (object->layerRange)
                scene.selectionHasLayerRange = true;
        }
    }
    cutObject(service, closeGaps);
}

void trimObject(EditService& service) {
    Scene& scene = service.currentScene();
    const auto targets = targetObjects(scene);
    if (scene.rangeStart < 0 || scene.rangeEnd < 0 || targets.empty())
        return;
    System::Log::info("Edit::EditCommand::trimObject", "clip object num=%d", static_cast<int>(targets.size()));
    // Keeps only what lies in [e, f) and moves each trimmed target back to where it started.
    const int e = scene.rangeStart;
    const int f = scene.rangeEnd + 1;
    ObjectCopyBuffer& buffer = service.copyBuffer;
    buffer.clear();
    {
        UpdateSection section(service);
        section.settingSectionReset = true;
        section.layerRefresh = true;
        section.timeWindow = true;
        section.objectEvent = true;
        beginStep(section);
        struct Place {
            int layer, start, end;
        };
        std::vector<Place> moved;
        for (const auto& target : targets) {
            // Only targets cut at e are moved later; a target cut only at f keeps its left part in
            // place, and targets wholly inside or outside are untouched.
            if (straddles(*target, e)) {
                moved.push_back({target->layer, target->start, target->end});
                if (straddles(*target, f))
                    splitKeep(section, target, Keep::Middle, e, f, buffer);
                else
                    splitKeep(section, target, Keep::Right, e, 0, buffer);
            } else if (straddles(*target, f)) {
                splitKeep(section, target, Keep::Left, f, 0, buffer);
            }
        }
        clearSelection(scene);
        // Layers are updated first so that the new parts can be found in the lists below.
        scene.updateLayers();
        auto* undo = undoService();
        for (const Place& place : moved) {
            const auto kept = scene.getLayer(place.layer).findNearestObject(place.start, place.end);
            if (!kept)
                continue;
            if (undo)
                undo->pushObjectUpdate(kept);
            // Example: target 0..99 with range 20..49 keeps 20..49; shift is 20, so the part moves
            // to 0..29.
            const int shift = kept->start - place.start;
            kept->start -= shift;
            kept->end -= shift;
            auto& list = scene.getLayer(kept->layer);
            // The same flags that markMoved sets.
            list.sortPending = true;
            if (kept->layerRange)
                list.rangesPending = true;
        }
    }
    // Called once the section has closed.
    endRangeSelection(service);
}

} // namespace Edit::EditCommand
