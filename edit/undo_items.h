#pragma once
// The kinds of undo items: what each records of its target, how it tells a change and how it puts a
// state back. Every kind is an Undo::UndoItemTemplate<Target, Data>; Data has
//     static void capture(Target&, Data&);
//     static bool changed(Data& before, Data& after);   // may drop what did not change
//     static void check(const Target&, const Data&);     // throws when restore would throw
//     static void restore(const std::shared_ptr<Target>&, const Data&, Edit::UpdateSection&);
//
// Threads: UI thread; restores run while the update section holds the edit lock.

#include "edit/undo_item.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Effect {
class EffectBase;
class EffectItem;
} // namespace Effect

namespace Edit {

class Object;
class Group;
class Layer;
class UpdateSection;

struct ObjectUndoUpdate {
    int32_t layer = 0;
    int32_t start = 0;
    int32_t end = 0;
    std::wstring name;
    std::optional<std::vector<int32_t>> boundaries; // absent until captured from an object with some

    static void capture(Object& object, ObjectUndoUpdate& data);
    static bool changed(ObjectUndoUpdate& before, ObjectUndoUpdate& after);
    static void check(const Object&, const ObjectUndoUpdate&) {}
    static void restore(const std::shared_ptr<Object>& object, const ObjectUndoUpdate& data, UpdateSection& section);
};

struct ObjectUndoCreateDelete {
    int32_t layer = -1; // -1: not on the timeline

    static void capture(Object& object, ObjectUndoCreateDelete& data);
    static bool changed(ObjectUndoCreateDelete& before, ObjectUndoCreateDelete& after);
    static void check(const Object&, const ObjectUndoCreateDelete&) {}
    static void restore(const std::shared_ptr<Object>& object, const ObjectUndoCreateDelete& data, UpdateSection& section);
};

struct ObjectUndoSection {
    std::vector<int32_t> boundaries;

    static void capture(Object& object, ObjectUndoSection& data);
    static bool changed(ObjectUndoSection& before, ObjectUndoSection& after);
    static void check(const Object&, const ObjectUndoSection&) {}
    static void restore(const std::shared_ptr<Object>& object, const ObjectUndoSection& data, UpdateSection& section);
};

struct ObjectUndoGroup {
    std::shared_ptr<Group> group;

    static void capture(Object& object, ObjectUndoGroup& data);
    static bool changed(ObjectUndoGroup& before, ObjectUndoGroup& after);
    static void check(const Object&, const ObjectUndoGroup&) {}
    static void restore(const std::shared_ptr<Object>& object, const ObjectUndoGroup& data, UpdateSection& section);
};

struct ObjectUndoEffect {
    std::vector<std::shared_ptr<Effect::EffectBase>> effects;

    static void capture(Object& object, ObjectUndoEffect& data);
    static bool changed(ObjectUndoEffect& before, ObjectUndoEffect& after);
    static void check(const Object&, const ObjectUndoEffect&) {}
    static void restore(const std::shared_ptr<Object>& object, const ObjectUndoEffect& data, UpdateSection& section);
};

struct ObjectUndoFlag {
    bool clipping = false;
    bool camera = true;

    static void capture(Object& object, ObjectUndoFlag& data);
    static bool changed(ObjectUndoFlag& before, ObjectUndoFlag& after);
    static void check(const Object&, const ObjectUndoFlag&) {}
    static void restore(const std::shared_ptr<Object>& object, const ObjectUndoFlag& data, UpdateSection& section);
};

struct ObjectUndoLayerRange {
    int32_t layerCount = 0; // 0: all layers

    static void capture(Object& object, ObjectUndoLayerRange& data);
    static bool changed(ObjectUndoLayerRange& before, ObjectUndoLayerRange& after);
    static void check(const Object&, const ObjectUndoLayerRange&) {}
    static void restore(const std::shared_ptr<Object>& object, const ObjectUndoLayerRange& data, UpdateSection& section);
};

struct LayerUndoUpdate {
    int32_t x = 0;
    int32_t y = 0;
    float volume = 0;
    float balance = 0;
    bool hide = false;
    bool lock = false;
    std::wstring name;

    static void capture(Layer& layer, LayerUndoUpdate& data);
    static bool changed(LayerUndoUpdate& before, LayerUndoUpdate& after);
    static void check(const Layer&, const LayerUndoUpdate&) {}
    static void restore(const std::shared_ptr<Layer>& layer, const LayerUndoUpdate& data, UpdateSection& section);
};

struct LayerUndoMove {
    int32_t index = 0;

    static void capture(Layer& layer, LayerUndoMove& data);
    static bool changed(LayerUndoMove& before, LayerUndoMove& after);
    static void check(const Layer&, const LayerUndoMove&) {}
    static void restore(const std::shared_ptr<Layer>& layer, const LayerUndoMove& data, UpdateSection& section);
};

struct LayerUndoCreateDelete {
    int32_t index = -1; // -1: the record is not in the scene

    static void capture(Layer& layer, LayerUndoCreateDelete& data);
    static bool changed(LayerUndoCreateDelete& before, LayerUndoCreateDelete& after);
    static void check(const Layer&, const LayerUndoCreateDelete&) {}
    static void restore(const std::shared_ptr<Layer>& layer, const LayerUndoCreateDelete& data,
                        UpdateSection& section);
};

} // namespace Edit

namespace Effect {

struct EffectUndoUpdate {
    std::vector<std::unique_ptr<EffectItem>> items; // a clone per item, empty where nothing changed
    bool disabled = false;
    bool locked = false;

    static void capture(EffectBase& effect, EffectUndoUpdate& data);
    // Throws "different number of items." (Effect::EffectUndoUpdate::commit) for unequal slot counts.
    static bool changed(EffectUndoUpdate& before, EffectUndoUpdate& after);
    // Throws "different number of items." (Effect::EffectUndoUpdate::restore) when the effect's item
    // count no longer matches.
    static void check(const EffectBase& effect, const EffectUndoUpdate& data);
    static void restore(const std::shared_ptr<EffectBase>& effect, const EffectUndoUpdate& data,
                        Edit::UpdateSection& section);
    // Every stored clone is at index (and at least one is stored).
    bool holdsOnly(size_t index) const;
};

} // namespace Effect

namespace Component {

// The colour setting window as its undo item sees it: a current and a previous colour, R, G, B, A
// floats each. The window implements it; the edit model knows nothing more of the window.
class ColorSettingTarget {
public:
    using Color = std::array<float, 4>;

    ColorSettingTarget();
    ColorSettingTarget(const ColorSettingTarget&) = delete;
    ColorSettingTarget& operator=(const ColorSettingTarget&) = delete;

    virtual Color getCurrentColor() const = 0;
    virtual Color getPreviousColor() const = 0;
    // Sets both colours, writing nothing into any item (the item's own undo items do that).
    virtual void setColors(const Color& current, const Color& previous) = 0;

    // The cell undo items reach the window through; it reads null once the window is gone.
    const std::shared_ptr<ColorSettingTarget*>& link() const { return link_; }

protected:
    virtual ~ColorSettingTarget();

private:
    std::shared_ptr<ColorSettingTarget*> link_;
};

// What a colour item holds of the window: the window while it lives. A window made again
// (recreateClient) is another window: the items of the old one then capture and restore nothing.
struct ColorSetting {
    std::shared_ptr<ColorSettingTarget*> window;
    ColorSettingTarget* get() const { return window ? *window : nullptr; }
};

struct ColorSettingUndoUpdate {
    ColorSettingTarget::Color current{};
    ColorSettingTarget::Color previous{};

    static void capture(ColorSetting& setting, ColorSettingUndoUpdate& data);
    // Any of the eight floats differs (a float that is not a number differs too).
    static bool changed(ColorSettingUndoUpdate& before, ColorSettingUndoUpdate& after);
    static void check(const ColorSetting&, const ColorSettingUndoUpdate&) {}
    // Asks for the setting values and the colour window refresh; sets both colours.
    static void restore(const std::shared_ptr<ColorSetting>& setting, const ColorSettingUndoUpdate& data,
                        Edit::UpdateSection& section);
};

} // namespace Component

namespace Undo {

template <class Target, class Data>
class UndoItemTemplate : public UndoItem {
public:
    explicit UndoItemTemplate(std::shared_ptr<Target> target) : target(std::move(target)) {}

    bool commit() override {
        captureAfter();
        return Data::changed(before, after);
    }
    void captureBefore() override { Data::capture(*target, before); }
    void captureAfter() override { Data::capture(*target, after); }
    void checkRestore(bool useBefore) const override { Data::check(*target, useBefore ? before : after); }
    void undo(Edit::UpdateSection& section) override { restore(before, section); }
    void redo(Edit::UpdateSection& section) override { restore(after, section); }

    std::shared_ptr<Target> target;
    Data before;
    Data after;

private:
    void restore(const Data& data, Edit::UpdateSection& section) { Data::restore(target, data, section); }
};

} // namespace Undo
