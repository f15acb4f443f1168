/*
 * Builds and drives the editor row of a colour item. The constructor lays the label button, hex
 * field, pick button, swatch and value text out in one line and wires each control's handler to a
 * method here; updateValue then pushes the item's current colour back into the field, the text and
 * the swatch. Typed hex goes through the base's edit gesture, so beginEditGesture opens the undo
 * step and applyHexText writes without recording again. Presets and screen picks go through
 * applyPickedColor, which opens its own step. pickMode is set between beginScreenPick and
 * procColorPick and switches the value text to the pick prompt.
 */
#include "ui/setting/effect_item_color_control.h"

#include "core/translate_service.h"
#include "edit/update_section.h"
#include "effect/palette.h"
#include "media/style_set.h"
#include "platform/draw/brush.h"
#include "ui/menu/define_menu.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/item_editor_support.h"
#include "ui/setting/item_editor_texts.h"
#include "ui/setting/setting_component.h"
#include "ui/setting/setting_services.h"
#include "ui/setting/side_windows.h"

#include <optional>
#include <regex>

namespace Component {

namespace {

// Positions of the style's bitmap list.
constexpr size_t PickIcon = 19;  // the eyedropper
constexpr size_t ColorIcon = 21; // the three colour discs

// The field hands over a text of six hexadecimal digits, or the empty text; only those digits can be
// typed (a letter past f would make a pair such as "1z" that is no colour).
const std::wregex& hexPattern() {
    // Anchored, so a partial text such as four digits fails the whole-field check; the empty
    // alternative lets a clearable item be emptied (see applyHexText).
    static const std::wregex pattern(L"^([0-9a-fA-F]{6}|)$");
    return pattern;
}
const std::wregex& hexCharacters() {
    // Tested per typed character, unlike hexPattern, which tests the whole field text.
    static const std::wregex pattern(L"[0-9a-fA-F]");
    return pattern;
}

} // namespace

EffectItemColorControl::EffectItemColorControl(EffectItemEditContext& context,
                                               Effect::EffectItemColor& colorItem)
    : EffectItemControl(context, colorItem),
      labelButton(children, labelWidth, Translate::effectText(colorItem.label)), hexField(children, 0, 0),
      pickButton(children, 0, 0, 0, 0, nullptr, false, nullptr), swatch(children, 0, 0, 0, 0),
      valueText(children, 0, 0, 0, 0, L"", 0) {
    // Worked example: with labelWidth 100, marginWidth 4 and an item height of 22, the hex field
    // is 96 wide, the pick button starts 98 past hexLeft, the swatch 120 past it and the value
    // text 146 past it.
    const int height = editorItemHeight();
    // The hex field ends two pixels before the pick button, the pick button and the swatch are
    // squares of the item height, the "r,g,b" text takes the rest.
    const int hexLeft = valueColumn(*this);
    const int hexWidth = labelWidth - marginWidth;
    const int pickLeft = hexLeft + hexWidth + 2;
    placeInValueArea(*this, labelButton, 0, labelWidth);
    placeInValueArea(*this, hexField, hexLeft, hexWidth);
    placeInValueArea(*this, pickButton, pickLeft, height);
    placeInValueArea(*this, swatch, pickLeft + height, height);
    placeInValueArea(*this, valueText, pickLeft + 2 * height + marginWidth, 0);

    // A click on the label text opens the preset menu; the label's icon has its own handler below.
    labelButton.clickHandler = [this](Control::ButtonControl&) { showPresetColorMenu(); };
    labelButton.iconToolTipText = Translate::effectText(L"色を編集");
    labelButton.iconBitmap = labelButton.bitmaps ? labelButton.bitmaps->get(ColorIcon) : nullptr;
    // The colour window edits the item, with the same item of the selected objects.
    labelButton.iconClickHandler = [this](Control::TextIconButtonControl&) {
        auto& access = sideWindowAccess();
        // Does nothing until colorTarget has been filled, or while the row has no setting window.
        if (access.colorTarget && settingWindow)
            access.colorTarget(settingWindow->focusObject, item);
    };

    hexField.pattern = &hexPattern();
    hexField.edit.inputPattern = &hexCharacters();
    // Only the clearable item type shows a placeholder for the empty, unset state.
    if (item->type == 14)
        hexField.placeholderText = Translate::effectText(L"未指定");
    // The first change opens one undo step with the effect and its peers recorded, so every commit
    // during the typing lands in that step.
    hexField.changeBegin = [this](Control::ButtonInputControl&) { beginEditGesture(true); };
    hexField.commitHandler = [this](Control::ButtonInputControl& field) { applyHexText(field.text); };
    // The step is committed before updateValue, so an incomplete text left in the field is
    // replaced by the item's stored colour.
    hexField.changeEnd = [this](Control::ButtonInputControl&) {
        endEditGesture();
        updateValue();
    };
    hexField.edit.join(context.focusGroup());

    pickButton.bitmap = pickButton.bitmaps ? pickButton.bitmaps->get(PickIcon) : nullptr;
    pickButton.toolTipText = Translate::effectText(L"画面上から色を取得");
    pickButton.clickHandler = [this](Control::ButtonControl&) { beginScreenPick(); };

    swatch.paintHandler = [this](Control::RectControl& rect) { paintSwatch(rect); };
    // Fills the field, the text and the swatch from the item before the row is first shown.
    updateValue();
}

void EffectItemColorControl::updateValue() {
    hexField.setInputText(colorHexText(*item), !hexField.edit.visible, false);
    // While a screen pick waits, the value text shows the click prompt instead of r,g,b.
    valueText.text = pickMode ? Translate::messageText(L"マウスクリックで色を取得") : colorValueText(*item);
    hexField.procPaint();
    swatch.procPaint();
    valueText.procPaint();
}

void EffectItemColorControl::applyHexText(const std::wstring& text) {
    // Only the clearable type turns an empty text into unset; for any other type an empty text
    // goes to readHexColor like any other text.
    const bool makeUnset = item->type == 14 && text.empty();
    Media::RGB8 colour;
    // Returns before any section is made, so a rejected text causes no refresh and no undo entry.
    if (!makeUnset && !readHexColor(text, colour))
        return;
    Edit::UpdateSection section(*SettingAccess::editService());
    markItemChange(section, *this);
    section.colorWindow = true;
    // The gesture opened in changeBegin has already opened the undo step and recorded the effect
    // and every peer, so this write neither opens nor records again, and the effect is not told.
    // Only propagation stays on, so the peers take each colour as it is typed.
    WriteOptions inGesture;
    inGesture.notify = false;
    inGesture.recordPeers = false;
    inGesture.recordEffect = false;
    inGesture.openStep = false;
    writeItems<Effect::EffectItemColor>(
        section,
        [&](Effect::EffectItemColor& target) {
            // Unset also zeroes the channels, so an unset item stores 0,0,0.
            if (makeUnset) {
                target.red = target.green = target.blue = 0;
                target.unset = 1;
            } else {
                target.red = colour.r;
                target.green = colour.g;
                target.blue = colour.b;
                target.unset = 0;
            }
        },
        inGesture);
    // The colour window follows through the section's colour window refresh.
    if (!peerItems().empty())
        updateValue();
}

void EffectItemColorControl::beginScreenPick() {
    // Set before beginColorPick so the prompt shows while the pick waits; nothing is written until
    // procColorPick.
    pickMode = true;
    beginColorPick();
    updateValue();
}

void EffectItemColorControl::procColorPick(const uint8_t* rgb) {
    // Cleared first, so the refresh in either branch shows the colour text again instead of the
    // prompt.
    pickMode = false;
    // A cancelled pick only refreshes; the item keeps its value and its unset state.
    if (!rgb) {
        updateValue();
        return;
    }
    // The pick delivers three bytes: red, green, blue.
    const Media::RGB8 colour{rgb[0], rgb[1], rgb[2]};
    applyPickedColor(&colour);
}

void EffectItemColorControl::applyPickedColor(const Media::RGB8* colour) {
    // Unlike applyHexText, this write uses the default options: the section opens its own undo
    // step, the effect and the peers are recorded, and the effect is told.
    Edit::UpdateSection section(*SettingAccess::editService());
    markItemChange(section, *this);
    section.settingValues = true;
    section.colorWindow = true;
    // A null colour leaves the section with its refresh flags but writes nothing.
    if (colour)
        setColorValue(section, colour->r, colour->g, colour->b);
    updateValue();
}

void EffectItemColorControl::showPresetColorMenu() {
    // The choice runs after the menu closed; the effect is held until then.
    std::shared_ptr<Effect::EffectBase> keep = effectPointer();
    // Stays empty when the menu closes without a choice, so nothing is written.
    std::optional<Media::RGB8> chosen;
    showPopupMenu([&](Window::BaseMenu& menu) {
        Menu::insertPresetColorMenu(menu, [&chosen](Effect::PresetColorDefine& define) {
            // The preset's three components go through System::Color::toRGB8 before they are kept.
            chosen = System::Color::toRGB8(define.color[0], define.color[1], define.color[2]);
        });
    });
    // The write happens here, outside the menu callback, as one undo step through
    // applyPickedColor.
    if (chosen)
        applyPickedColor(&*chosen);
}

void EffectItemColorControl::paintSwatch(Control::RectControl& rect) {
    const int w = rect.fullRect.w, h = rect.fullRect.h;
    // An unset item gets only a grey 1-pixel outline and no fill, so it shows as empty.
    if (item->unset) {
        Platform::Ref<Platform::Brush> grey(Platform::Brush::createSolid({0.66f, 0.66f, 0.66f, 1.0f}));
        rect.drawRectangle(0, 0, w, h, grey.get(), 1);
        return;
    }
    Platform::Ref<Platform::Brush> fill(
        Platform::Brush::createSolid({item->red / 255.0f, item->green / 255.0f, item->blue / 255.0f, 1.0f}));
    // The fill starts 1 pixel in, so the outline drawn after it frames it.
    rect.fillRectangle(1, 1, static_cast<float>(w - 1), static_cast<float>(h - 1), fill.get());
    // The outline's grey level is derived from the colour itself by swatchOutlineLevel.
    const float level = swatchOutlineLevel({item->red, item->green, item->blue});
    Platform::Ref<Platform::Brush> outline(Platform::Brush::createSolid({level, level, level, 1.0f}));
    rect.drawRectangle(0, 0, w, h, outline.get(), 1);
}

} // namespace Component
