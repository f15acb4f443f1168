#pragma once
// What makes an object a text object for the side panels and the menus: its first effect is the
// built-in text effect (the very registration, not another effect that carries the same name).

#include <memory>

namespace Edit {
class Object;
}
namespace Effect {
class EffectBase;
class EffectItemText;
}

namespace Component {

struct TextEffectItem {
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect;
    Effect::EffectItemText* item = nullptr; // the effect's first text item (type code 4)

    explicit operator bool() const { return item != nullptr; }
};

// The object, its text effect and that effect's first text item; all empty when the object is no
// text object (or null).
TextEffectItem findTextEffectItem(const std::shared_ptr<Edit::Object>& object);

} // namespace Component
