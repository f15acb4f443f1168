/*
 * Registers the makers for the check, check-button, button, string, text, file and media-file
 * kinds, all through editorMaker. It also sets the maker for group label rows.
 */
#include "ui/setting/item_control_factory.h"
#include "ui/setting/item_editor_support.h"

#include "ui/setting/effect_item_text_controls.h"
#include "ui/setting/effect_setting.h"

namespace Component {

void registerCheckControls() {
    using Kind = Effect::ItemControlKind;
    registerItemControl(Kind::Check, editorMaker<EffectItemCheckControl, Effect::EffectItemCheck>());
    registerItemControl(Kind::CheckButton,
                        editorMaker<EffectItemCheckButtonControl, Effect::EffectItemCheckButton>());
    registerItemControl(Kind::Button, editorMaker<EffectItemButtonControl, Effect::EffectItemButton>());
    registerItemControl(Kind::String, editorMaker<EffectItemStringControl, Effect::EffectItemString>());
    registerItemControl(Kind::Text, editorMaker<EffectItemTextControl, Effect::EffectItemText>());
    registerItemControl(Kind::File, editorMaker<EffectItemFileControl, Effect::EffectItemFile>());
    registerItemControl(Kind::MediaFile,
                        editorMaker<EffectItemMediaFileControl, Effect::EffectItemMediaFile>());
    // groupLabelMaker is its own slot, apart from the kind table. removeItemControlFactory, which
    // clears only the table and the dispatcher, leaves it set.
    groupLabelMaker() = [](EffectItemEditContext& context,
                           Effect::EffectItem* item) -> std::shared_ptr<EffectItemBaseControl> {
        return std::make_shared<EffectItemGroupLabelControl>(context, item);
    };
}

} // namespace Component
