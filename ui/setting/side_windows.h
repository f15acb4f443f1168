#pragma once
// What the editors ask of the side windows that edit one item at a time: the time-control window
// (a number item's movement curve) and the colour window (a colour item). The side windows fill
// these while they live; an empty member does nothing (the editor's icon then does nothing).
// UI thread only.

#include <functional>
#include <memory>

namespace Edit {
class Object;
}
namespace Effect {
class EffectItem;
}

namespace Component {

struct SideWindowAccess {
    // The time-control window takes item of object as its target (setTargetItem) and shows it.
    std::function<void(const std::shared_ptr<Edit::Object>& object, Effect::EffectItem* item)> timeTarget;
    // The colour window takes item of object as its target and shows it.
    std::function<void(const std::shared_ptr<Edit::Object>& object, Effect::EffectItem* item)> colorTarget;
    // The time-control window's "ShowWindowTargetMovement": a movement chosen shows its target.
    std::function<bool()> showTargetOnMovementChange;
};

inline SideWindowAccess& sideWindowAccess() {
    static SideWindowAccess access;
    return access;
}

} // namespace Component
