/*
 * Registers the colour editor as the maker for the Color kind.
 */
#include "ui/setting/item_control_factory.h"

#include "ui/setting/effect_item_color_control.h"
#include "ui/setting/item_editor_support.h"

namespace Component {

void registerColorControls() {
    registerItemControl(Effect::ItemControlKind::Color,
                        editorMaker<EffectItemColorControl, Effect::EffectItemColor>());
}

} // namespace Component
