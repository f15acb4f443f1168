#pragma once
// How the setting window's colour editors reach the colour setting window. That window belongs to the
// side panels, which fill these hooks while it exists; until they do the hooks are empty and the
// colour editor's icon does nothing. UI thread only.

#include <functional>
#include <memory>

namespace Edit {
class Object;
}
namespace Effect {
class EffectBase;
class EffectItemColor;
} // namespace Effect

namespace Component {

struct ColorWindowAccess {
    // The colour window edits item of effect in object; withPeers: also the same item of every
    // selected object with the same effect.
    std::function<void(const std::shared_ptr<Edit::Object>& object,
                       const std::shared_ptr<Effect::EffectBase>& effect, Effect::EffectItemColor& item,
                       bool withPeers)>
        setTargetItem;
    // The colour window shows its target's value again (after the item changed elsewhere).
    std::function<void()> updateFromTarget;
};

ColorWindowAccess& colorWindowAccess();

} // namespace Component
