// Section points of an object kept in step with the values of its number items: add and delete a
// boundary, split an object in two, join it to the one before it.

#include "edit/object_section.h"

#include "edit/effect_manager.h"
#include "edit/object.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/movement.h"

namespace Edit {

namespace {

// Items are looked up by address; a null map, or an item missing from it, gives null.
const Effect::EffectItemNumber::PointValue* find(const ItemValueMap* map, const Effect::EffectItemNumber& item) {
    if (!map)
        return nullptr;
    auto it = map->find(&item);
    return it != map->end() ? &it->second : nullptr;
}

} // namespace

void ObjectSection::addSection(Object& object, int frame, const ItemValueMap* snapshot) {
    // k is the index of the new point; a negative k means no boundary was added, and then the
    // items are left untouched so they stay in step.
    const int k = object.insertBoundary(frame);
    if (k < 0)
        return;
    // Each number item takes a value at k: the snapshot's value for it when there is one, else
    // null.
    object.forEachNumberItem(
        [&](size_t, size_t, Effect::EffectItemNumber& item) { item.insertValue(k, find(snapshot, item)); });
}

void ObjectSection::deleteSection(Object& object, int k) {
    if (!object.eraseBoundary(k))
        return;
    object.forEachNumberItem([&](size_t, size_t, Effect::EffectItemNumber& item) {
        // Items with a fixed value count (valueCount >= 0) or with FlagIgnoreMidPoints are left as
        // they are.
        if (item.movement->valueCount >= 0 || (item.flags & Effect::EffectItemNumber::FlagIgnoreMidPoints))
            return;
        const size_t index = item.clampValueIndex(k); // throws for an item without values
        item.values.erase(item.values.begin() + static_cast<std::ptrdiff_t>(index));
    });
}

bool ObjectSection::splitAt(const Object& object, int frame, Object& left, Object& right) {
    if (!(object.start < frame && frame <= object.end))
        return false;
    for (Object* half : {&left, &right}) {
        half->clipping = object.clipping;
        half->camera = object.camera;
        half->layer = object.layer;
        half->start = object.start;
        half->end = object.end;
        half->boundaries = object.boundaries;
        EffectManager::copyEffectsTo(object, *half);
    }
    // Both values are read from the full copies before any boundary is dropped, and they become
    // left's end point n + 1 and right's start point 0.
    const ItemValueMap leftValues = EffectManager::getItemValuesAt(left, frame - 1, false);
    const ItemValueMap rightValues = EffectManager::getItemValuesAt(right, frame, false);
    const int n = object.getBoundaryCount();
    left.forEachNumberItem([&](size_t, size_t, Effect::EffectItemNumber& item) {
        item.resetPointValue(n + 1, find(&leftValues, item));
    });
    right.forEachNumberItem([&](size_t, size_t, Effect::EffectItemNumber& item) {
        item.resetPointValue(0, find(&rightValues, item));
    });
    // Boundaries go from the last down, so erasing one does not renumber those still to visit.
    // Left drops offsets whose frame g is at or after frame - 1, right those at or before frame.
    // Example: start 10, offsets {5, 20}, frame 20: left keeps 15 and right keeps 30, which is
    // offset 10 after the shift below.
    for (int k = n; k >= 1; --k) {
        const int g = object.start + object.boundaries[k - 1];
        if (g + 1 >= frame)
            deleteSection(left, k);
        if (frame >= g)
            deleteSection(right, k);
    }
    left.end = frame - 1;
    right.start = frame;
    for (auto& offset : right.boundaries)
        offset -= frame - object.start;
    return true;
}

bool ObjectSection::joinPrevious(Object& object, Object& previous) {
    if (previous.layer != object.layer || previous.end + 1 != object.start)
        return false;
    // Both end values are read before previous grows, while point n + 1 is still each object's own
    // last point.
    const ItemValueMap objectEnd =
        EffectManager::getPointValues(object, object, object.getBoundaryCount() + 1, &previous);
    const ItemValueMap previousEnd = EffectManager::getPointValues(previous, previous, previous.getBoundaryCount() + 1);
    previous.end = object.end;
    // The junction boundary takes previous's old end values; after it, the new last point takes
    // object's end values.
    addSection(previous, object.start, &previousEnd);
    const int last = previous.getBoundaryCount() + 1;
    previous.forEachNumberItem([&](size_t, size_t, Effect::EffectItemNumber& item) {
        item.resetPointValue(last, find(&objectEnd, item));
    });
    return true;
}

} // namespace Edit
