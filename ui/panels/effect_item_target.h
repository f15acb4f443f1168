#pragma once
// One parameter item of one effect of one object, as the colour, time-control and text windows edit
// it, and the lookups those windows share. UI thread.

#include <memory>
#include <string>
#include <vector>

namespace Edit {
class Object;
}
namespace Effect {
class EffectBase;
class EffectItem;
}
namespace Undo {
class UndoService;
}

namespace Component {

struct EffectItemTarget {
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect; // the object's effect that holds item
    Effect::EffectItem* item = nullptr;         // not owned; valid while effect is held
    // The same effect in the other selected objects; empty when the target was taken alone.
    std::vector<std::shared_ptr<Effect::EffectBase>> peers;

    explicit operator bool() const { return item != nullptr; }

    // "<effect> [<label>]", then " (複数)" with peers; translated through the Effect table.
    std::wstring getCaption() const;
    // Records the effect, then each peer, into the current undo step.
    void pushUndo(Undo::UndoService& undo) const;
};

// The display name of effect in object's chain: an output effect shows the object's first effect.
std::wstring getEffectDisplayName(const Edit::Object& object, const Effect::EffectBase& effect);

// The effect of object whose item list holds item (by pointer); empty when none does.
std::shared_ptr<Effect::EffectBase> findEffectOfItem(const Edit::Object& object, const Effect::EffectItem* item);

// Every number item of every effect of object whose movement is time-controlled, in effect and
// item order; of a linked group of two or more, only its first member. peers stay empty.
std::vector<EffectItemTarget> getTimeCurveItems(const std::shared_ptr<Edit::Object>& object);

// "<effect> [<labels>]": a linked group lists every member's label, from this item on, cyclically.
std::wstring getNumberItemCaption(const EffectItemTarget& target);

} // namespace Component
