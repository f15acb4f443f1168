#pragma once
// The editors of the item kinds, by Effect::ItemControlKind. The object setting window installs the
// dispatch into Effect::itemControlFactory while it lives; each editor family registers its makers
// from its own register function (called once by installItemControlFactory). A kind without a maker
// makes no row. UI thread only.

#include "effect/effect_item.h"

#include <functional>

namespace Component {

class EffectSettingPanel;
struct EffectItemEditContext;

using ItemControlMaker =
    std::function<Effect::ItemControl(Effect::EffectItem& item, EffectSettingPanel& panel, EffectItemEditContext& context)>;

// Replaces the maker of kind (an empty maker removes it).
void registerItemControl(Effect::ItemControlKind kind, ItemControlMaker maker);
// The maker of kind, empty when none.
const ItemControlMaker& itemControlMaker(Effect::ItemControlKind kind);

// The families, each in its own file: numbers (Number, Integer, LayerRange); colours (Color);
// list choices (Select, SelectButton, FontSelect, ComboFile, MaskSelect, Scene); checks, buttons,
// texts and files (Check, CheckButton, Button, Text, String, File, MediaFile).
void registerNumberControls();
void registerColorControls();
void registerSelectControls();
void registerCheckControls();

// Registers every family and sets Effect::itemControlFactory to the table; remove clears both.
void installItemControlFactory();
void removeItemControlFactory();

} // namespace Component
