/*
 * Registers the makers for the Number, Integer and LayerRange kinds. Each maker checks the item's
 * class with dynamic_cast before building its editor, where editorMaker would use static_cast.
 */
#include "ui/setting/item_control_factory.h"

#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "ui/setting/effect_item_integer_control.h"
#include "ui/setting/effect_item_number_control.h"
#include "ui/setting/effect_setting.h"

#include <memory>

namespace Component {

void registerNumberControls() {
    using Kind = Effect::ItemControlKind;
    registerItemControl(Kind::Number, [](Effect::EffectItem& item, EffectSettingPanel&,
                                         EffectItemEditContext& context) {
        // An item that is not of the expected class gives an empty control, so it shows no row
        // rather than an editor bound to the wrong type.
        auto* number = dynamic_cast<Effect::EffectItemNumber*>(&item);
        return number ? std::make_shared<EffectItemNumberControl>(context, *number) : Effect::ItemControl();
    });
    registerItemControl(Kind::Integer,
                        [](Effect::EffectItem& item, EffectSettingPanel&, EffectItemEditContext& context) {
                            auto* integer = dynamic_cast<Effect::EffectItemInteger*>(&item);
                            return integer ? std::make_shared<EffectItemIntegerControl>(context, *integer)
                                           : Effect::ItemControl();
                        });
    registerItemControl(Kind::LayerRange, [](Effect::EffectItem& item, EffectSettingPanel&,
                                             EffectItemEditContext& context) {
        auto* range = dynamic_cast<Effect::EffectItemLayerRange*>(&item);
        return range ? std::make_shared<EffectItemLayerRangeControl>(context, *range) : Effect::ItemControl();
    });
}

} // namespace Component
