/*
 * Makes detached copies of objects, measures the layers and frames they cover, looks for offsets
 * where the block lands on free frames or free layers, and places it back on a scene. updateSpan
 * fills layerRanges, which findFreeFrame and findFreeLayer read, so it must run before a search.
 * paste empties layerRanges, so a search after a paste needs updateSpan again. paste creates every
 * object through the scene inside an update section and records undo items when an undo service
 * exists. When any step fails, paste takes every object it made back off the scene.
 */
#include "edit/object_copy_buffer.h"

#include "core/singleton.h"
#include "edit/edit_service.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"

#include <algorithm>
#include <cstdint>

namespace Edit {

void ObjectCopyBuffer::pushObject(const std::shared_ptr<Object>& source) {
    // The copy keeps the source's effect registry, layer and frames; the name is not copied.
    auto copy = std::make_shared<Object>(source->effectService, source->layer, source->start, source->end);
    copy->clipping = source->clipping;
    copy->camera = source->camera;
    copy->boundaries = source->boundaries;
    EffectManager::copyEffectsTo(*source, *copy);
    // Points at the source's group to tell which copies belong together; not a member of it.
    copy->group = source->group;
    objects.push_back(std::move(copy));
}

void ObjectCopyBuffer::clear() {
    // The copies are no members of their groups: drop the pointers before the objects, whose
    // destructor would otherwise look for themselves in the sources' groups.
    for (auto& object : objects)
        object->group.reset();
    objects.clear();
    layerRanges.clear();
    minLayer = maxLayer = minFrame = maxFrame = 0;
}

// Each layer's range runs from its earliest start to its latest end, gaps included: objects on
// layer 2 at 10..20 and 5..8 and on layer 4 at 30..40 give ranges 2:{5,20} and 4:{30,40}, layers 2
// to 4 and frames 5 to 40.
void ObjectCopyBuffer::updateSpan() {
    layerRanges.clear();
    minLayer = maxLayer = minFrame = maxFrame = 0;
    if (objects.empty())
        return;
    minLayer = maxLayer = objects.front()->layer;
    minFrame = objects.front()->start;
    maxFrame = objects.front()->end;
    for (const auto& object : objects) {
        auto [it, inserted] = layerRanges.try_emplace(object->layer, Range{object->start, object->end});
        if (!inserted) {
            it->second.minStart = std::min(it->second.minStart, object->start);
            it->second.maxEnd = std::max(it->second.maxEnd, object->end);
        } else {
            // Later objects of a layer already seen cannot change the layer bounds, so these are
            // updated only on a new layer.
            minLayer = std::min(minLayer, object->layer);
            maxLayer = std::max(maxLayer, object->layer);
        }
        minFrame = std::min(minFrame, object->start);
        maxFrame = std::max(maxFrame, object->end);
    }
}

namespace {

// The object of layer that collides with [lo, hi]: the last one starting at or before hi, when it
// ends at or after lo; null when the frames are free.
const Object* collision(const Scene& scene, int64_t layer, int64_t lo, int64_t hi) {
    if (layer < 0 || layer >= scene.getLayerCount())
        return nullptr;
    const auto& list = scene.getLayer(static_cast<int>(layer));
    // hi is a 64-bit sum of a range and an offset, so it is clamped into int before the search.
    const int probe = static_cast<int>(std::clamp<int64_t>(hi, INT32_MIN, INT32_MAX));
    auto it = list.upperBoundStart(probe);
    if (it == list.objects.begin())
        return nullptr;
    const Object* last = std::prev(it)->get();
    return last->end >= lo ? last : nullptr;
}

} // namespace

bool ObjectCopyBuffer::findFreeFrame(const Scene& scene, int layerOffset, int& frameOffset) const {
    for (const auto& [layer, range] : layerRanges) {
        const int64_t lo = static_cast<int64_t>(range.minStart) + frameOffset;
        const int64_t hi = static_cast<int64_t>(range.maxEnd) + frameOffset;
        if (const Object* hit = collision(scene, static_cast<int64_t>(layer) + layerOffset, lo, hi)) {
            // The layer's range moves to start just after the hit: range 5..20 at offset 0, hit by
            // an object ending at 30, gives 0 + 30 - 5 + 1 = 26, so the range becomes 31..46; the
            // caller repeats until true.
            const int64_t next = static_cast<int64_t>(frameOffset) + (hit->end - lo + 1);
            // Capped at INT32_MAX, where fitsLimits then refuses the block.
            frameOffset = static_cast<int>(std::min<int64_t>(next, INT32_MAX));
            return false;
        }
    }
    return true;
}

bool ObjectCopyBuffer::findFreeLayer(const Scene& scene, int& layerOffset) const {
    for (const auto& [layer, range] : layerRanges) {
        // Frames are tested without an offset; each failing call moves the block down one layer.
        if (collision(scene, static_cast<int64_t>(layer) + layerOffset, range.minStart, range.maxEnd)) {
            ++layerOffset;
            return false;
        }
    }
    return true;
}

bool ObjectCopyBuffer::fitsLimits(int layerOffset, int frameOffset) const {
    for (const auto& object : objects) {
        // The sums are taken in 64 bits, so large offsets cannot wrap.
        const int64_t layer = static_cast<int64_t>(object->layer) + layerOffset;
        const int64_t start = static_cast<int64_t>(object->start) + frameOffset;
        const int64_t end = static_cast<int64_t>(object->end) + frameOffset;
        if (layer < 0 || layer > LayerObjectManager::MaxFileLayer || start < 0 || end > LayerObjectManager::MaxFileFrame)
            return false;
    }
    return true;
}

std::shared_ptr<Object> ObjectCopyBuffer::paste(UpdateSection& section, int layerOffset, int frameOffset,
                                                bool focusFirst) {
    // Emptied on every call, also when nothing is pasted.
    layerRanges.clear();
    if (objects.empty() || !fitsLimits(layerOffset, frameOffset))
        return nullptr;
    section.openUndoStep();
    auto* undo = System::Singleton<Undo::UndoService>::instance();
    Scene& scene = section.scene();
    GroupIdTable groups;
    std::vector<std::shared_ptr<Object>> made;
    try {
        for (const auto& p : objects) {
            auto object = scene.createEmptyObject(p->effectService, p->layer + layerOffset, p->start + frameOffset,
                                                  p->end + frameOffset);
            // Recorded at once, so a later failure, such as in copyEffectsTo, still removes this
            // object.
            made.push_back(object);
            object->clipping = p->clipping;
            object->camera = p->camera;
            object->boundaries = p->boundaries;
            EffectManager::copyEffectsTo(*p, *object);
            if (undo)
                undo->pushObjectCreate(object);
            if (p->group) {
                if (undo)
                    undo->pushObjectGroup(object);
                // getNumber gives each source group one number and getGroup makes one new group
                // per number, so copies that share a source group share one new group, and each
                // paste makes its own.
                Group::setGroup(*object, groups.getGroup(groups.getNumber(p->group)));
            }
        }
    } catch (...) {
        for (auto& object : made) {
            scene.removeObject(*object);
            Group::removeObject(*object);
        }
        section.layerRefresh = true;
        throw;
    }
    section.layerRefresh = true;
    // made is not empty here, since objects was not empty and no step threw; the focus event is
    // raised only when the focus changes.
    if (focusFirst && scene.focusObject != made.front()) {
        scene.focusObject = made.front();
        section.focusEvent = true;
    }
    return made.front();
}

std::shared_ptr<Object> ObjectCopyBuffer::pasteWithSection(EditService& service, int layerOffset, int frameOffset,
                                                           bool focusFirst) {
    UpdateSection section(service);
    section.layerRefresh = true;
    section.timeWindow = true;
    section.objectEvent = true;
    return paste(section, layerOffset, frameOffset, focusFirst);
}

} // namespace Edit
