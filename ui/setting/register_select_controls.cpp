/*
 * Registers the list-choice editors (select, select button, font, combo file, mask and scene),
 * each built by editorMaker with the item cast to its class.
 */
#include "ui/setting/item_control_factory.h"
#include "ui/setting/item_editor_support.h"

#include "ui/setting/effect_item_select_controls.h"

namespace Component {

void registerSelectControls() {
    using Kind = Effect::ItemControlKind;
    registerItemControl(Kind::Select, editorMaker<EffectItemSelectControl, Effect::EffectItemSelect>());
    registerItemControl(Kind::SelectButton,
                        editorMaker<EffectItemSelectButtonControl, Effect::EffectItemSelectButton>());
    registerItemControl(Kind::FontSelect,
                        editorMaker<EffectItemFontSelectControl, Effect::EffectItemFontSelect>());
    registerItemControl(Kind::ComboFile,
                        editorMaker<EffectItemComboFileControl, Effect::EffectItemComboFile>());
    registerItemControl(Kind::MaskSelect,
                        editorMaker<EffectItemMaskSelectControl, Effect::EffectItemMaskSelect>());
    // The scene editor's text and menu come from sceneItemText and sceneMenuScenes, where id 0
    // means no scene.
    registerItemControl(Kind::Scene, editorMaker<EffectItemSceneControl, Effect::EffectItemScene>());
}

} // namespace Component
