#pragma once
// The editor row of a colour item (type 7, and 14 which may be unset, "未指定"): the label (a click
// offers the preset colours, its icon opens the colour window on the item), a six-digit hex field,
// the screen pick button, a swatch and the colour as decimal "r,g,b".
//
// Hex typing is one edit gesture from the first change to the end of editing: the undo step opens at
// its start with the effect and every same-effect peer recorded, every six-digit text writes the
// colour to the item and the peers at once, and the end commits. Only 0-9, a-f and A-F can be typed.
//
// A screen pick writes nothing when it starts; the colour it delivers is one undo step (written like
// a preset colour, to the peers too); a cancelled pick leaves the item as it was, set or unset.
// UI thread only.

#include "core/color.h"
#include "effect/effect_item.h"
#include "ui/setting/effect_item_control.h"
#include "window/control/button_control.h"
#include "window/control/text_control.h"
#include "window/control/text_input_control.h"

namespace Component {

class EffectItemColorControl : public EffectItemControl<Effect::EffectItemColor> {
public:
    EffectItemColorControl(EffectItemEditContext& context, Effect::EffectItemColor& item);

    void updateValue() override;
    // The pick's result: rgb null when it was cancelled.
    void procColorPick(const uint8_t* rgb) override;

    void showPresetColorMenu();
    void beginScreenPick();
    // One accepted field text inside the typing gesture; a text that is no colour changes nothing.
    void applyHexText(const std::wstring& text);
    // A preset or picked colour as one undo step; null writes nothing.
    void applyPickedColor(const Media::RGB8* colour);
    void paintSwatch(Control::RectControl& swatch);

    bool pickMode = false;
    Control::TextIconButtonControl labelButton;
    Control::ButtonInputControl hexField;
    Control::BitmapButtonControl pickButton;
    Control::RectControl swatch;
    Control::TextControl valueText;
};

} // namespace Component
