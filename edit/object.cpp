/*
 * Implements an object's section geometry over its boundary offsets, its process-wide id counter,
 * lookups into its effect chain, and group membership. The section queries all build on
 * getSectionIndex, getSectionStart and getSectionLength, which insertBoundary combines to place a
 * new point. Group keeps raw member pointers, so the destructor and Group::removeObject keep the
 * set and the object's group pointer in step.
 */
#include "edit/object.h"

#include "edit/scene.h"
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"

#include <algorithm>
#include <atomic>

namespace Edit {

namespace {
// Objects are made on the UI thread, but an atomic costs nothing here and keeps ids unique even for
// the file readers of tests that run on other threads.
std::atomic<uint64_t> objectCounter{0};
} // namespace

// Pre-increment makes the first id 1, so lastId reads 0 before any object exists.
Object::Object(Effect::EffectService* registry, int32_t layer, int32_t start, int32_t end)
    : effectService(registry), id(++objectCounter), start(start), end(end), layer(layer) {}

Object::~Object() { Group::removeObject(*this); }

uint64_t Object::lastId() { return objectCounter.load(); }

Effect::EffectItemInteger* Object::getLayerRangeItem() const {
    if (effects.empty() || !effects.front())
        return nullptr;
    return dynamic_cast<Effect::EffectItemInteger*>(effects.front()->getLayerRange());
}

void Object::forEachNumberItem(
    const std::function<void(size_t, size_t, Effect::EffectItemNumber&)>& visit) const {
    for (size_t e = 0; e < effects.size(); ++e) {
        const auto& items = effects[e]->items;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->type == 1)
                visit(e, i, *static_cast<Effect::EffectItemNumber*>(items[i]));
    }
}

// Counts the offsets not above frame - start, widened to 64 bits so the subtraction cannot
// overflow. Example: start 10 with offsets {5, 12}: frame 15 gives 1, frame 14 gives 0, and frames
// before start give 0.
int Object::getSectionIndex(int frame) const {
    const int64_t offset = static_cast<int64_t>(frame) - start;
    return static_cast<int>(std::upper_bound(boundaries.begin(), boundaries.end(), offset,
                                             [](int64_t value, int32_t o) { return value < o; }) -
                            boundaries.begin());
}

int Object::getSectionPoint(int k) const {
    const int n = getBoundaryCount();
    if (k <= 0)
        return start;
    if (k > n)
        return end;
    return start + boundaries[k - 1];
}

int Object::getSectionStart(int k) const {
    const int n = getBoundaryCount();
    if (k <= 0)
        return start;
    if (k > n)
        return end + 1;
    return start + boundaries[k - 1];
}

// Example: 0..20 with offsets {5, 10} gives lengths 5, 5 and 10; without offsets k is ignored.
int Object::getSectionLength(int k) const {
    const int n = getBoundaryCount();
    if (n == 0)
        return end - start;
    if (k <= 0)
        return boundaries[0];
    if (k < n)
        return boundaries[k] - boundaries[k - 1];
    return end - start - boundaries[n - 1];
}

bool Object::canCreateSection(int frame) const {
    const int n = getBoundaryCount();
    for (int k = std::max(0, getSectionIndex(frame)); k <= n; ++k)
        if (getSectionLength(k) >= 2)
            return true;
    return false;
}

// The last section's length runs to end, so frame == end makes inside equal the length and is
// refused.
bool Object::canCreateSectionAt(int frame) const {
    const int k = getSectionIndex(frame);
    const int64_t inside = static_cast<int64_t>(frame) - getSectionStart(k);
    return inside > 0 && inside < getSectionLength(k);
}

// A section under two frames cannot hold a point strictly inside, so k skips it; frame is then
// clamped into S(k)+1 .. P(k+1)-1. Example: 0..20 with offsets {5, 6} and frame 5: section 1 is
// one frame long, so k becomes 2, frame becomes 7, and the offsets become {5, 6, 7}.
int Object::insertBoundary(int frame) {
    const int n = getBoundaryCount();
    int k = std::max(0, getSectionIndex(frame));
    while (k <= n && getSectionLength(k) < 2)
        ++k;
    if (k > n)
        return -1;
    const int s = getSectionStart(k);
    const int next = s + getSectionLength(k);
    if (frame <= s)
        frame = s + 1;
    const int32_t offset = std::min(frame, next - 1) - start;
    boundaries.insert(boundaries.begin() + k, offset);
    return k;
}

bool Object::eraseBoundary(int k) {
    if (k < 1 || k > getBoundaryCount())
        return false;
    boundaries.erase(boundaries.begin() + (k - 1));
    return true;
}

// The set entry is erased through the group pointer before that pointer is reset, which may
// release the group if this object was its last holder.
void Group::removeObject(Object& object) {
    if (!object.group)
        return;
    object.group->objects.erase(&object);
    object.group.reset();
}

void Group::setGroup(Object& object, const std::shared_ptr<Group>& group) {
    if (object.group == group)
        return;
    removeObject(object);
    if (!group)
        return;
    group->objects.insert(&object);
    object.group = group;
}

// Each member is looked up on its layer at its start, so the result holds the slot's own shared
// pointers; members the lookup misses are left out.
std::vector<std::shared_ptr<Object>> Group::getObjectList(const std::shared_ptr<Group>& group, Scene& scene) {
    std::vector<std::shared_ptr<Object>> result;
    if (!group)
        return result;
    for (Object* member : group->objects) {
        if (member->layer == -1)
            continue;
        const auto& found = scene.getLayer(member->layer).findNearestObject(member->start, member->start);
        if (found)
            result.push_back(found);
    }
    return result;
}

} // namespace Edit
