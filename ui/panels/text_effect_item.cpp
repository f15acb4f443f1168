#include "ui/panels/text_effect_item.h"

#include "edit/object.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"

namespace Component {

TextEffectItem findTextEffectItem(const std::shared_ptr<Edit::Object>& object) {
    if (!object || object->effects.empty())
        return {};
    const std::shared_ptr<Effect::EffectBase>& effect = object->effects.front();
    // The name pointer is the built-in's own string: a script effect named the same is not it.
    if (!effect || effect->name != Effect::BuiltinName::TextInput)
        return {};
    for (Effect::EffectItem* item : effect->items)
        if (item && item->type == 4)
            if (auto* text = dynamic_cast<Effect::EffectItemText*>(item))
                return {object, effect, text};
    return {};
}

} // namespace Component
