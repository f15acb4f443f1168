/*
 * Keeps a scene's layer slots and the objects on them. Edits only set a slot's purge, sort and
 * range flags, and updateLayers does the work later. An object that leaves a slot stays in that
 * slot's list, with another layer value, until the refresh drops it. insertLayer, deleteLayer and
 * moveLayer shift whole slots by adjacent swaps that renumber records and objects. The length
 * operations search each slot's sorted list for neighbours.
 */
#include "edit/layer_object_manager.h"

#include "edit/effect_manager.h"
#include "edit/object.h"

#include <algorithm>
#include <utility>

namespace Edit {

LayerObjectManager::LayerObjectManager() { layers.push_back(std::make_unique<LayerObjectList>(0)); }

LayerObjectManager::~LayerObjectManager() = default;

LayerObjectList& LayerObjectManager::getLayer(int index) {
    if (index < 0 || index >= getLayerCount())
        return LayerObjectList::emptyLayer();
    return *layers[index];
}

const LayerObjectList& LayerObjectManager::getLayer(int index) const {
    if (index < 0 || index >= getLayerCount())
        return LayerObjectList::emptyLayer();
    return *layers[index];
}

// Each appended slot takes its position as its index; with one slot, index 3 adds slots 1, 2 and
// 3.
void LayerObjectManager::ensureLayer(int index) {
    while (index >= 0 && getLayerCount() <= index)
        layers.push_back(std::make_unique<LayerObjectList>(getLayerCount()));
}

// Each step swaps two neighbours, swaps their record indexes back so each record matches its new
// position, and renumbers the objects of both. From 1 to 3 over A, B, C, D gives A, C, D, B.
bool LayerObjectManager::moveLayer(int from, int to) {
    const int count = getLayerCount();
    if (from == to || from < 0 || to < 0 || from >= count || to >= count)
        return false;
    const int step = from < to ? 1 : -1;
    for (int i = from; i != to; i += step) {
        const int j = i + step;
        std::swap(layers[i], layers[j]);
        std::swap(layers[i]->layer->index, layers[j]->layer->index);
        for (auto& object : layers[i]->objects)
            object->layer = i;
        for (auto& object : layers[j]->objects)
            object->layer = j;
    }
    return true;
}

int LayerObjectManager::occupiedLayerEnd() const {
    // Objects that left a slot stay in it until the refresh, with another layer: they do not count.
    for (int i = getLayerCount() - 1; i > 0; --i)
        for (const auto& object : layers[i]->objects)
            if (object->layer == i)
                return i;
    return 0;
}

std::shared_ptr<Layer>& LayerObjectManager::insertLayer(int index, std::shared_ptr<Layer> record) {
    // Past the used layers nothing needs to make room: the slot at index itself takes the record, so
    // no object moves and the inverse (deleteLayer at the same index) restores every slot exactly.
    const int last = occupiedLayerEnd();
    int at = index;
    // Inside the used layers the spare slot past them comes down to index. With objects on 0..4,
    // inserting at 2 moves slot 5 to 2, and the old 2..4 become 3..5. A negative index makes
    // moveLayer refuse, so the record lands on the spare slot.
    if (index <= last) {
        const int slot = last + 1;
        ensureLayer(slot);
        at = moveLayer(slot, index) ? index : slot;
    } else {
        ensureLayer(index);
    }
    LayerObjectList& list = *layers.at(at);
    // A displaced record gets index -1; without a record, resetLayer supplies what is returned.
    if (record) {
        if (list.layer != record)
            list.layer->index = -1;
        record->index = at;
        list.layer = std::move(record);
        return list.layer;
    }
    return list.resetLayer();
}

std::shared_ptr<Layer> LayerObjectManager::deleteLayer(int index) {
    if (index < 0 || index >= getLayerCount())
        return nullptr;
    const int last = occupiedLayerEnd();
    LayerObjectList* list = layers[index].get();
    // The list is emptied here rather than purged; rangesPending drops the cleared objects'
    // control ranges at the refresh.
    for (auto& object : list->objects)
        object->layer = -1;
    list->objects.clear();
    list->rangesPending = true;
    // The emptied slot goes to the end of the used layers; past them it stays where it is.
    if (index < last)
        moveLayer(index, last);
    // With objects up to 4, deleting 1 has left the empty slot at 4 and the old slots 2..4 at
    // 1..3.
    return list->resetLayer();
}

// Objects are detached before their slots are destroyed, so any still held elsewhere show layer
// -1.
void LayerObjectManager::clearLayers() {
    for (auto& list : layers)
        for (auto& object : list->objects)
            object->layer = -1;
    layers.clear();
    layers.push_back(std::make_unique<LayerObjectList>(0));
    updateLayers();
}

// Purge runs before the sort so departed objects are not sorted. Ranges are built from the sorted
// list, so they are ordered by start and, on a layer without overlaps, by end, as the search in
// forEachControlRange needs.
void LayerObjectManager::updateLayers() {
    lastUsedLayer = 0;
    lastFrame = 0;
    for (int a = 0; a < getLayerCount(); ++a) {
        LayerObjectList& list = *layers[a];
        if (list.purgePending) {
            list.removeObjectIf([a](const std::shared_ptr<Object>& o) { return o->layer != a; });
            list.purgePending = false;
        }
        if (list.sortPending) {
            std::sort(list.objects.begin(), list.objects.end(),
                      [](const std::shared_ptr<Object>& l, const std::shared_ptr<Object>& r) {
                          return l->start < r->start;
                      });
            // An object taken off and put back on the same layer in one section is appended twice;
            // equal pointers share a start, so after the sort they stand together.
            list.objects.erase(std::unique(list.objects.begin(), list.objects.end()), list.objects.end());
            list.sortPending = false;
        }
        if (list.rangesPending) {
            list.controlRanges.clear();
            for (auto& object : list.objects) {
                if (!object->layerRange)
                    continue;
                int count = EffectManager::getLayerRangeCount(*object);
                if (count == 0)
                    count = LayerObjectList::AllLayers;
                list.controlRanges.push_back({object->start, object->end, count});
            }
            list.rangesPending = false;
        }
        // In a sorted slot without overlaps the last object has the largest end, so one look per
        // slot gives lastFrame.
        if (!list.objects.empty()) {
            lastFrame = std::max(lastFrame, list.objects.back()->end);
            lastUsedLayer = a;
        }
    }
}

std::shared_ptr<Object>& LayerObjectManager::createEmptyObject(Effect::EffectService* registry, int layer,
                                                               int start, int end) {
    ensureLayer(layer);
    LayerObjectList& list = *layers.at(layer);
    list.sortPending = true;
    list.rangesPending = true;
    list.objects.push_back(std::make_shared<Object>(registry, layer, start, end));
    return list.objects.back();
}

std::shared_ptr<Object>& LayerObjectManager::createObject(const wchar_t* effectName, int layer, int start, int end,
                                                          Effect::EffectService* registry) {
    ensureLayer(layer);
    LayerObjectList& list = *layers.at(layer);
    list.sortPending = true;
    list.objects.push_back(std::make_shared<Object>(registry, layer, start, end));
    // On failure the object is detached and popped, leaving the slot's list as it was. layerRange
    // is read only once the effect is set.
    try {
        EffectManager::setEffectByName(*list.objects.back(), effectName);
    } catch (...) {
        list.objects.back()->layer = -1;
        list.objects.pop_back();
        throw;
    }
    if (list.objects.back()->layerRange)
        list.rangesPending = true;
    return list.objects.back();
}

// The old slot keeps the object until the refresh purges it there by its new layer.
void LayerObjectManager::insertObject(const std::shared_ptr<Object>& object, int layer) {
    ensureLayer(layer);
    if (object->layer != -1) {
        LayerObjectList& old = getLayer(object->layer);
        old.purgePending = true;
        if (object->layerRange)
            old.rangesPending = true;
    }
    object->layer = layer;
    LayerObjectList& list = *layers.at(layer);
    list.sortPending = true;
    if (object->layerRange)
        list.rangesPending = true;
    list.objects.push_back(object);
}

void LayerObjectManager::removeObject(Object& object) {
    LayerObjectList& list = getLayer(object.layer);
    list.purgePending = true;
    if (object.layerRange)
        list.rangesPending = true;
    object.layer = -1;
}

void LayerObjectManager::markMoved(Object& object) {
    LayerObjectList& list = getLayer(object.layer);
    list.sortPending = true;
    if (object.layerRange)
        list.rangesPending = true;
}

namespace {
// The first object of the layer after object (whose end >= object's end + 1), or null.
const Object* nextObject(const LayerObjectList& list, const Object& object) {
    auto it = list.lowerBoundEnd(object.end + 1);
    return it != list.objects.end() ? it->get() : nullptr;
}
} // namespace

// Objects with boundaries are left alone; span is length - 1, at least 0. Shrinking moves one end
// inward, and growing stops a frame short of the neighbour. Example: 10..19 grown to length 30
// would end at 39, but a next object at 25 makes it 24. With keepEnd and length 15 the start would
// be 5, and a previous object ending at 7 makes it 8.
void LayerObjectManager::fitObjectLength(Object& object, int length, bool keepEnd) {
    if (!object.boundaries.empty())
        return;
    const int span = length >= 2 ? length - 1 : 0;
    if (object.start + span == object.end)
        return;
    const LayerObjectList& list = getLayer(object.layer);
    if (span < object.end - object.start) {
        if (keepEnd)
            object.start = object.end - span;
        else
            object.end = object.start + span;
        return;
    }
    if (!keepEnd) {
        int newEnd = object.start + span;
        if (const Object* next = nextObject(list, object); next && newEnd >= next->start)
            newEnd = next->start - 1;
        object.end = newEnd;
    } else {
        int newStart = object.end - span;
        auto it = list.upperBoundStart(object.start - 1);
        if (it != list.objects.begin()) {
            const Object* previous = std::prev(it)->get();
            if (previous->end >= newStart)
                newStart = previous->end + 1;
        }
        object.start = newStart;
    }
}

void LayerObjectManager::scaleObjectLength(Object& object, int length) {
    int newEnd = object.start + length - 1;
    if (const Object* next = nextObject(getLayer(object.layer), object); next && newEnd >= next->start)
        newEnd = next->start - 1;
    if (newEnd == object.end)
        return;
    const float factor =
        static_cast<float>(newEnd - object.start) / static_cast<float>(std::max(1, object.end - object.start));
    int32_t m = 0;
    for (auto& offset : object.boundaries) {
        const auto v = static_cast<int32_t>(static_cast<float>(offset) * factor);
        m = std::max(m + 1, v);
        offset = m;
    }
    // Mid points keep a frame after the last of them; without any, one frame is a valid length.
    object.end = object.boundaries.empty() ? newEnd : std::max(newEnd, object.start + m + 1);
    markMoved(object);
}

// delta is the section's change in length after the end is clamped before the next object; it
// shifts the section's closing point and all later ones. Example: 0..20 with offsets {5, 10},
// section 1 set to length 8, gives end 23 and offsets {5, 13}.
void LayerObjectManager::setSectionLength(Object& object, int section, int length) {
    const int b = object.getSectionPoint(section);
    const int c = object.getSectionPoint(section + 1);
    int newEnd = object.end + (b + length - c);
    if (const Object* next = nextObject(getLayer(object.layer), object); next && newEnd >= next->start)
        newEnd = next->start - 1;
    const int delta = newEnd - object.end;
    for (size_t i = std::max(0, section); i < object.boundaries.size(); ++i)
        object.boundaries[i] += delta;
    object.end = newEnd;
    markMoved(object);
}

// Only slots with a lower index are scanned. lower_bound finds the first range ending at or after
// first, and the scan stops at one starting after last. reach uses 64 bits so a large count cannot
// overflow. A range on slot 2 with count 3 is exact for target 5, inexact for 4 and skipped for 6.
void LayerObjectManager::forEachControlRange(int target, int first, int last,
                                             const std::function<void(int, int, bool)>& callback) const {
    for (int i = 0; i < target && i < getLayerCount(); ++i) {
        const auto& ranges = layers[i]->controlRanges;
        auto it = std::lower_bound(ranges.begin(), ranges.end(), first,
                                   [](const ControlRange& r, int f) { return r.end < f; });
        for (; it != ranges.end() && it->start <= last; ++it) {
            const int64_t reach = static_cast<int64_t>(i) + it->layerCount;
            if (reach >= target)
                callback(it->start, it->end, reach == target);
        }
    }
}

} // namespace Edit
