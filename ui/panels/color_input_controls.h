#pragma once
// The slider groups and the swatch of the colour setting window:
//   EffectColorInputRGBControl  R, G, B rows, 0 to 255 in steps of 1, the bytes of the current colour
//   EffectColorInputHSVControl  H 0 to 360, S and V 0 to 100, in steps of 0.1, the window's hue,
//                               saturation and value (kept apart from the colour, so a black or grey
//                               colour keeps its hue)
//   EffectColorPreviewControl   the current colour with the previous one in its lower right corner; a
//                               click on the corner swaps the two, one undo step with the items
// A slider edit (a drag or a typed value) is one undo step. UI thread only.

#include "window/control/slider_input_control.h"
#include "window/control/text_control.h"

#include <array>
#include <memory>
#include <vector>

namespace Component {

class EffectColorSettingComponent;

class EffectColorInputBase : public Window::WindowControlRenderTarget {
public:
    EffectColorInputBase(Window::ControlContainer& container, EffectColorSettingComponent& window,
                         const std::array<const wchar_t*, 3>& labels);
    ~EffectColorInputBase() override;

    void procPaint() override;
    void procMove() override;
    // The slider values from the window, and the setting window's slider options.
    virtual void refresh();
    // The group's narrowest useful width: label, the text "-999.0" and the step buttons' room.
    int minimumWidth();

    EffectColorSettingComponent& owner;
    int itemHeight;
    int pitch;
    Window::ControlContainer children;
    std::vector<std::unique_ptr<Control::TextControl>> labels;
    std::vector<std::unique_ptr<Control::SliderInputControl>> sliders;
    std::shared_ptr<std::vector<Control::EditFocusGroup*>> focusGroup;

protected:
    // The row's slider value changed by the user.
    virtual void onValueChanged(size_t row, double value) = 0;
};

class EffectColorInputRGBControl : public EffectColorInputBase {
public:
    EffectColorInputRGBControl(Window::ControlContainer& container, EffectColorSettingComponent& window);
    void refresh() override;

protected:
    void onValueChanged(size_t row, double value) override;
};

class EffectColorInputHSVControl : public EffectColorInputBase {
public:
    EffectColorInputHSVControl(Window::ControlContainer& container, EffectColorSettingComponent& window);
    void refresh() override;

protected:
    void onValueChanged(size_t row, double value) override;
};

class EffectColorPreviewControl : public Window::WindowControlRenderTarget {
public:
    EffectColorPreviewControl(Window::ControlContainer& container, EffectColorSettingComponent& window);

    void procMouseMove(int x, int y) override;
    void procLeftDown(int x, int y) override;
    void procMouseLeave() override;
    void procPaint() override;
    void procMove() override;

    EffectColorSettingComponent& owner;
    int cornerX = 0, cornerY = 0;
    bool hover = false;
};

} // namespace Component
