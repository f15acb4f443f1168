/*
 * Implements the per-kind halves that Undo::UndoItemTemplate calls for each undo record: capture
 * copies chosen fields of an object, layer, effect or colour window into a record, changed
 * compares the before and after records (some kinds drop unchanged parts so the history holds
 * less), and restore writes one record back. Each restore also sets request flags on the
 * UpdateSection for the lists and windows the change touches. Moves of objects and layers go
 * through the scene (insertObject, moveLayer, insertLayer, deleteLayer) rather than only rewriting
 * an index. ColorSettingTarget owns a shared cell that points at itself and is cleared in its
 * destructor, so colour records holding the cell read null once the window is destroyed.
 */
#include "edit/undo_items.h"

#include "core/exception.h"
#include "edit/layer.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"

namespace Edit {

namespace {

// Flags the list of the object's current layer for later work instead of doing it now: a sort
// after a time change, a purge after the object left it. It reads object.layer as it is at the
// call, so callers must call it before the layer changes.
void markSlot(Scene& scene, Object& object, bool sort, bool purge) {
    LayerObjectList& list = scene.getLayer(object.layer);
    if (sort)
        list.sortPending = true;
    if (purge)
        list.purgePending = true;
    // An object with a layer range marks its list's ranges on every call, whatever else was asked.
    if (object.layerRange)
        list.rangesPending = true;
}

// Puts the object on layer, or takes it off the timeline for a negative layer.
void placeOn(Scene& scene, const std::shared_ptr<Object>& object, int layer) {
    if (layer >= 0) {
        scene.insertObject(object, layer);
    } else if (object->layer != -1) {
        // Removal marks the old list for a purge while object.layer still names it, then sets -1.
        // An object already at -1 is left alone, so removing twice does nothing more.
        markSlot(scene, *object, false, true);
        object->layer = -1;
    }
}

// The four refresh requests shared by the effect, flag and layer-range restores.
void requestEffectWindows(UpdateSection& section) {
    section.settingRebuild = true;
    section.timeWindow = true;
    section.colorWindow = true;
    section.textWindow = true;
}

} // namespace

// Boundaries are copied only when the object has some, so an object without any leaves the
// optional absent.
void ObjectUndoUpdate::capture(Object& object, ObjectUndoUpdate& data) {
    data.layer = object.layer;
    data.start = object.start;
    data.end = object.end;
    data.name = object.name;
    if (!object.boundaries.empty())
        data.boundaries = object.boundaries;
}

// Boundaries are kept only when both sides hold the same non-zero count and the lists differ.
// Example: {10,20,30} to {10,25,30} returns true and keeps both. Equal lists, or counts 3 and 4,
// drop both, and then layer, start, end and name decide; restore then leaves the boundaries
// untouched.
bool ObjectUndoUpdate::changed(ObjectUndoUpdate& before, ObjectUndoUpdate& after) {
    const size_t countBefore = before.boundaries ? before.boundaries->size() : 0;
    const size_t countAfter = after.boundaries ? after.boundaries->size() : 0;
    if (countBefore == countAfter && countBefore > 0 && *before.boundaries != *after.boundaries)
        return true;
    before.boundaries.reset();
    after.boundaries.reset();
    return before.layer != after.layer || before.start != after.start || before.end != after.end ||
           before.name != after.name;
}

void ObjectUndoUpdate::restore(const std::shared_ptr<Object>& object, const ObjectUndoUpdate& data,
                               UpdateSection& section) {
    section.layerRefresh = true;
    section.settingSectionReset = true;
    section.timeWindow = true;
    object->start = data.start;
    object->end = data.end;
    // The sort flag must reach the list the object is on now, before placeOn can move it
    // elsewhere.
    markSlot(section.scene(), *object, true, false);
    if (data.layer != object->layer)
        placeOn(section.scene(), object, data.layer);
    object->name = data.name;
    if (data.boundaries)
        object->boundaries = *data.boundaries;
}

// Only the layer is recorded; a record that is never captured keeps the default -1.
void ObjectUndoCreateDelete::capture(Object& object, ObjectUndoCreateDelete& data) { data.layer = object.layer; }

bool ObjectUndoCreateDelete::changed(ObjectUndoCreateDelete& before, ObjectUndoCreateDelete& after) {
    return before.layer != after.layer;
}

// Undoing a create restores -1, so placeOn takes the object off the timeline. Undoing a delete
// restores the captured layer, so it goes back on.
void ObjectUndoCreateDelete::restore(const std::shared_ptr<Object>& object, const ObjectUndoCreateDelete& data,
                                     UpdateSection& section) {
    section.layerRefresh = true;
    placeOn(section.scene(), object, data.layer);
}

void ObjectUndoSection::capture(Object& object, ObjectUndoSection& data) { data.boundaries = object.boundaries; }

// Whole-vector compare; unlike ObjectUndoUpdate, nothing is dropped.
bool ObjectUndoSection::changed(ObjectUndoSection& before, ObjectUndoSection& after) {
    return before.boundaries != after.boundaries;
}

void ObjectUndoSection::restore(const std::shared_ptr<Object>& object, const ObjectUndoSection& data,
                                UpdateSection& section) {
    section.settingSectionReset = true;
    section.timeWindow = true;
    object->boundaries = data.boundaries;
}

void ObjectUndoGroup::capture(Object& object, ObjectUndoGroup& data) { data.group = object.group; }

// Compares group pointers, not the groups' contents.
bool ObjectUndoGroup::changed(ObjectUndoGroup& before, ObjectUndoGroup& after) { return before.group != after.group; }

// Goes through Group::setGroup rather than assigning object.group, and requests no refresh.
void ObjectUndoGroup::restore(const std::shared_ptr<Object>& object, const ObjectUndoGroup& data, UpdateSection&) {
    Group::setGroup(*object, data.group);
}

// Copies the shared pointers, so the record holds which effects there are and in what order, not
// their values.
void ObjectUndoEffect::capture(Object& object, ObjectUndoEffect& data) { data.effects = object.effects; }

bool ObjectUndoEffect::changed(ObjectUndoEffect& before, ObjectUndoEffect& after) {
    return before.effects != after.effects;
}

void ObjectUndoEffect::restore(const std::shared_ptr<Object>& object, const ObjectUndoEffect& data,
                               UpdateSection& section) {
    requestEffectWindows(section);
    object->effects = data.effects;
}

void ObjectUndoFlag::capture(Object& object, ObjectUndoFlag& data) {
    data.clipping = object.clipping;
    data.camera = object.camera;
}

bool ObjectUndoFlag::changed(ObjectUndoFlag& before, ObjectUndoFlag& after) {
    return before.clipping != after.clipping || before.camera != after.camera;
}

void ObjectUndoFlag::restore(const std::shared_ptr<Object>& object, const ObjectUndoFlag& data,
                             UpdateSection& section) {
    requestEffectWindows(section);
    object->clipping = data.clipping;
    object->camera = data.camera;
}

// An object without a layer range item records 0, the same value that means all layers.
void ObjectUndoLayerRange::capture(Object& object, ObjectUndoLayerRange& data) {
    auto* item = object.getLayerRangeItem();
    data.layerCount = item ? item->value : 0;
}

bool ObjectUndoLayerRange::changed(ObjectUndoLayerRange& before, ObjectUndoLayerRange& after) {
    return before.layerCount != after.layerCount;
}

void ObjectUndoLayerRange::restore(const std::shared_ptr<Object>& object, const ObjectUndoLayerRange& data,
                                   UpdateSection& section) {
    section.layerRefresh = true;
    requestEffectWindows(section);
    section.scene().getLayer(object->layer).rangesPending = true;
    // The value is written back only if the object has a range item now.
    if (auto* item = object->getLayerRangeItem())
        item->value = data.layerCount;
}

void LayerUndoUpdate::capture(Layer& layer, LayerUndoUpdate& data) {
    data.x = layer.x;
    data.y = layer.y;
    data.volume = layer.volume;
    data.balance = layer.balance;
    data.hide = layer.hide;
    data.lock = layer.lock;
    data.name = layer.name;
}

bool LayerUndoUpdate::changed(LayerUndoUpdate& before, LayerUndoUpdate& after) {
    // != is true when either float is not a number, as wanted.
    return before.x != after.x || before.y != after.y || before.volume != after.volume ||
           before.balance != after.balance || before.hide != after.hide || before.lock != after.lock ||
           before.name != after.name;
}

void LayerUndoUpdate::restore(const std::shared_ptr<Layer>& layer, const LayerUndoUpdate& data,
                              UpdateSection& section) {
    section.objectEvent = true;
    section.layerEvent = true;
    section.timeWindow = true;
    layer->x = data.x;
    layer->y = data.y;
    layer->volume = data.volume;
    layer->balance = data.balance;
    layer->hide = data.hide;
    layer->lock = data.lock;
    layer->name = data.name;
}

void LayerUndoMove::capture(Layer& layer, LayerUndoMove& data) { data.index = layer.index; }

bool LayerUndoMove::changed(LayerUndoMove& before, LayerUndoMove& after) { return before.index != after.index; }

// Moves from the layer's current index to the recorded one, so layer->index must be current when
// this runs.
void LayerUndoMove::restore(const std::shared_ptr<Layer>& layer, const LayerUndoMove& data, UpdateSection& section) {
    section.layerRefresh = true;
    section.objectEvent = true;
    section.layerEvent = true;
    section.timeWindow = true;
    section.scene().moveLayer(layer->index, data.index);
}

void LayerUndoCreateDelete::capture(Layer& layer, LayerUndoCreateDelete& data) { data.index = layer.index; }

bool LayerUndoCreateDelete::changed(LayerUndoCreateDelete& before, LayerUndoCreateDelete& after) {
    return before.index != after.index;
}

void LayerUndoCreateDelete::restore(const std::shared_ptr<Layer>& layer, const LayerUndoCreateDelete& data,
                                    UpdateSection& section) {
    section.layerRefresh = true;
    section.objectEvent = true;
    section.layerEvent = true;
    section.timeWindow = true;
    // -1 means the layer was absent on that side. Undoing a create (before -1) deletes it at its
    // current index; undoing a delete (before 3) sets index 3 and inserts it at 3.
    if (data.index == -1) {
        section.scene().deleteLayer(layer->index);
    } else {
        layer->index = data.index;
        section.scene().insertLayer(data.index, layer);
    }
}

} // namespace Edit

namespace Effect {

// Clones each item, so the record owns copies that later edits to the effect do not reach.
void EffectUndoUpdate::capture(EffectBase& effect, EffectUndoUpdate& data) {
    data.items.clear();
    data.items.reserve(effect.items.size());
    for (const EffectItem* item : effect.items)
        data.items.push_back(item->clone());
    data.disabled = effect.disabled != 0;
    data.locked = effect.locked != 0;
}

// Slots are paired by index, so the counts must match. Each equal pair is reset to null on both
// sides, leaving only changed items. Example: with 5 items and only item 2 edited, slots 0, 1, 3
// and 4 end null in both records.
bool EffectUndoUpdate::changed(EffectUndoUpdate& before, EffectUndoUpdate& after) {
    if (before.items.size() != after.items.size())
        throw System::makeException("Effect::EffectUndoUpdate::commit", "different number of items.");
    bool itemChanged = false;
    for (size_t i = 0; i < before.items.size(); ++i) {
        if (before.items[i] && after.items[i] && before.items[i]->equals(*after.items[i])) {
            before.items[i].reset();
            after.items[i].reset();
            continue;
        }
        // A long text keeps only its changed middle in the undo history.
        auto* beforeText = dynamic_cast<EffectItemText*>(before.items[i].get());
        auto* afterText = dynamic_cast<EffectItemText*>(after.items[i].get());
        if (beforeText && afterText)
            beforeText->reduceToDifference(*afterText);
        itemChanged = true;
    }
    return itemChanged || before.disabled != after.disabled || before.locked != after.locked;
}

void EffectUndoUpdate::check(const EffectBase& effect, const EffectUndoUpdate& data) {
    if (data.items.size() != effect.items.size())
        throw System::makeException("Effect::EffectUndoUpdate::restore", "different number of items.");
}

void EffectUndoUpdate::restore(const std::shared_ptr<EffectBase>& effect, const EffectUndoUpdate& data,
                               Edit::UpdateSection& section) {
    // Runs the count check itself as well, so it also throws when called without checkRestore.
    check(*effect, data);
    section.settingRebuild = true;
    section.timeWindow = true;
    section.colorWindow = true;
    section.textWindow = true;
    // Only stored slots are copied, so unchanged items keep their current values. copyValue writes
    // into the existing item objects, so pointers to them stay valid.
    for (size_t i = 0; i < data.items.size(); ++i)
        if (data.items[i])
            effect->items[i]->copyValue(*data.items[i]);
    effect->disabled = data.disabled;
    effect->locked = data.locked;
}

// Example: slots {null, null, clone, null} give true for index 2 and false for index 1 (the loop
// meets slot 2). All slots null give false.
bool EffectUndoUpdate::holdsOnly(size_t index) const {
    bool any = false;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i])
            continue;
        if (i != index)
            return false;
        any = true;
    }
    return any;
}

} // namespace Effect

namespace Component {

// Copying is deleted, so each cell points at exactly one window.
ColorSettingTarget::ColorSettingTarget() : link_(std::make_shared<ColorSettingTarget*>(this)) {}

// After this, ColorSetting::get returns null, and capture and restore skip the window.
ColorSettingTarget::~ColorSettingTarget() { *link_ = nullptr; }

// With no window, the record keeps its zeroed colours. If the window is gone on both sides,
// changed is false and commit drops the item.
void ColorSettingUndoUpdate::capture(ColorSetting& setting, ColorSettingUndoUpdate& data) {
    if (ColorSettingTarget* window = setting.get()) {
        data.current = window->getCurrentColor();
        data.previous = window->getPreviousColor();
    }
}

// Four components: R, G, B, A.
bool ColorSettingUndoUpdate::changed(ColorSettingUndoUpdate& before, ColorSettingUndoUpdate& after) {
    // Element by element: != is true when either float is not a number.
    for (size_t i = 0; i < 4; ++i)
        if (before.current[i] != after.current[i] || before.previous[i] != after.previous[i])
            return true;
    return false;
}

void ColorSettingUndoUpdate::restore(const std::shared_ptr<ColorSetting>& setting, const ColorSettingUndoUpdate& data,
                                     Edit::UpdateSection& section) {
    // The flags are set even when the window is gone.
    section.settingValues = true;
    section.colorWindow = true;
    if (ColorSettingTarget* window = setting->get())
        window->setColors(data.current, data.previous);
}

} // namespace Component
