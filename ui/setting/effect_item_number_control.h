#pragma once
// The editor row of a number item: a label button naming the movement (its text part opens the
// movement menu, its icon the time-control curve or the movement's setting), and one slider input
// for the value at the shown section point, or two (the section's start and end values) when the
// window's "SectionViewMode" asks for them; a slider at 0 shows the item's zero text when it has
// one. The icon reaches the time-control window through sideWindowAccess (side_windows.h). A drag
// or a typing run is one undo step; each value change is written in its own update section to the
// focused object and to the same item of every selected object whose item has the same movement
// and number of values.
//
// UI thread only.

#include "ui/setting/effect_item_control.h"
#include "window/control/button_control.h"
#include "window/control/slider_input_control.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Effect {
class EffectItemNumber;
class MovementDefine;
} // namespace Effect

namespace Component {

// The options the item editors' sliders take from the window's "Setting" keys; expressions on
// allows typed arithmetic and its characters.
void configureItemSlider(Control::SliderInputControl& slider, const SettingComponent* window,
                         bool expressions, bool positionCursor);
// The slider shows an item's zero text for 0, translated as the labels are when the row is built
// (a language change builds the rows again); null: the number.
void setItemZeroText(Control::SliderInputControl& slider, const wchar_t* zeroText);

// The label button of a number row. Its text part's tip names the item's movement as it is when the
// tip shows: a movement's setting changes without the row being built again.
class MovementLabelButton : public Control::TextIconButtonControl {
public:
    MovementLabelButton(Window::ControlContainer& container, int width, std::wstring text,
                        const Effect::EffectItemNumber& item);
    void procHover() override;
    // The movement's name (translated), then " : " and its first setting when it has settings.
    static std::wstring movementText(const Effect::EffectItemNumber& item);

private:
    const Effect::EffectItemNumber& item_;
};

class EffectItemNumberControl : public EffectItemControl<Effect::EffectItemNumber> {
public:
    EffectItemNumberControl(EffectItemEditContext& context, Effect::EffectItemNumber& item);
    ~EffectItemNumberControl() override;

    void updateFrame() override;
    void updateValue() override;
    void setValueConverter(Converter toDisplay, Converter toValue, double step) override;
    void procMove() override;
    // The row width at which both sliders (start and end) show the widest value whole.
    static int widthShowingValues();

    // Whether the end slider is shown, and the point the start slider edits.
    bool endShown() const;
    int getCurrentPoint() const;
    // One value change: the value x at point index, in its own update section (the gesture holds
    // the undo step).
    void setPointValue(int index, double x);
    void showMovementMenu();
    // The menu's commands, one undo step each; the panels are built again afterwards.
    void updateMovement(const std::shared_ptr<Edit::Object>& object, Effect::MovementDefine& definition);
    void updateMovementFlag(const std::shared_ptr<Edit::Object>& object, uint32_t bit);

    int valueCount;
    int currentPoint = 0;
    MovementLabelButton labelButton;
    Control::SliderInputControl startSlider;
    Control::SliderInputControl endSlider;

private:
    void onIconClick();
    void applyRange();
    void setLabelTexts();
};

} // namespace Component
