#pragma once
// The effect chain of an object: which effect may stand where, placing new effects from the registry,
// removing and reordering them, their default values, copying a chain, the values of every number
// item at a frame or a point, and the object's kind for the timeline.
//
// The chain holds the top effect first: a media object has input, output (index 1), filters; a
// filter-effect object has filters; a control object has its control effect and filters.
//
// None of this takes the edit lock or records undo: callers run inside an Edit::UpdateSection and push
// ObjectUndoEffect before the list changes and EffectUndoUpdate for each effect whose values change.
// Failures throw before the list changes (except setOutputEffect on an empty list, which has already
// added the paired input).

#include "effect/effect_item_number.h"

#include <functional>
#include <memory>
#include <unordered_map>

namespace Effect {
class MoveEffect;
class EffectBase;
class EffectDefine;
class EffectService;
} // namespace Effect

namespace Edit {

class Object;
class Scene;

// Number item -> {value, point}; point is -1 unless a time-control movement gave a section.
using ItemValueMap = std::unordered_map<const Effect::EffectItemNumber*, Effect::EffectItemNumber::PointValue>;

class EffectManager {
public:
    // Whether an effect of media m may stand behind a top effect whose filter media is holder.
    static bool accepts(uint8_t holder, uint8_t m);

    // Dispatch by the define's kind; an alias define throws "invalid effect type.". Returns the index.
    static size_t setEffectByDefine(Object& object, Effect::EffectDefine& define);
    static size_t setInputEffect(Object& object, Effect::EffectDefine& define);
    static size_t setOutputEffect(Object& object, Effect::EffectDefine& define);
    static size_t setFilterEffect(Object& object, Effect::EffectDefine& define);
    static size_t setControlEffect(Object& object, Effect::EffectDefine& define);
    // Places the named effect with its define's default values (an input with its default output),
    // then moves it before `before` when given.
    static void setEffectByName(Object& object, const wchar_t* name, Effect::EffectBase* before = nullptr);
    static void resetEffectParameter(Object& object, Effect::EffectBase& effect);
    static void removeEffect(Object& object, Effect::EffectBase& effect);
    static void fixOutputEffect(Object& object);
    static void moveEffectUp(Object& object, Effect::EffectBase& effect);
    static void moveEffectDown(Object& object, Effect::EffectBase& effect);
    static void moveEffectBefore(Object& object, Effect::EffectBase& effect, Effect::EffectBase* before);
    // Gives every number item of effect the object's point count (boundaries + 2) of values.
    static void setSectionCount(Object& object, Effect::EffectBase& effect);

    static ItemValueMap getItemValuesAt(const Object& object, int frame, bool linear);
    // Values at a point of layout's sections; keyed by the items at the same places of other when given.
    static ItemValueMap getPointValues(const Object& object, const Object& layout, int point,
                                       const Object* other = nullptr);
    // New instances of the same defines with the same values and flags; the layer-range flag too.
    static void copyEffectsTo(const Object& object, Object& target);
    // 1..10; throws "not exist effect." / "illegal top effect.".
    static int getObjectType(const Object& object);
    // The layer count of a layer-range object's control effect (0: all layers).
    static int getLayerRangeCount(const Object& object);

    // The placement effect: the second effect when the top one is an input, else the top one, when it
    // is an Effect::MoveEffect; empty otherwise.
    static std::shared_ptr<Effect::MoveEffect> getMoveEffect(const Object& object);
    // The index of the first effect of the chain for which predicate holds; -1 when none does.
    static int findEffectIndex(const Object& object, const std::function<bool(const Effect::EffectBase&)>& predicate);

    // The registry the chain is made from: the object's own, else the process-wide one.
    static Effect::EffectService& registry(const Object& object);
};

} // namespace Edit
