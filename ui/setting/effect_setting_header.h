#pragma once
// The header row of one effect panel of the object setting window: the fold button, the effect's
// name and right-aligned toggle and command buttons (enable, preview lock, switch, preset and, for the
// input/output pair of a visual object, clipping and camera). Each toggle is an edit command of its
// own undo step on the window's focused object. A press on the row itself (not on a button) goes on
// to the panel, which selects itself and starts a reorder drag.
//
// Built and owned by the panel, which constructs it inside its header row once its effects are set;
// the constructor builds the row (buildHeaderRow). UI thread only.

#include "window/control/button_control.h"
#include "window/control/text_control.h"

#include <functional>
#include <memory>
#include <string>

namespace Edit {
class EditService;
class Object;
} // namespace Edit

namespace Component {

class EffectSettingPanel;

class EffectSettingHeader : public Window::WindowControlRenderTarget {
public:
    // Inside parent (the panel's header row) below its 2-pixel separator, full width, down to its
    // bottom; the buttons are the style's "SettingItemHeight" apart.
    EffectSettingHeader(EffectSettingPanel& panel, Window::WindowControl& parent);

    void procLeftDown(int x, int y) override;
    void procMouseEnter() override;
    void procMouseLeave() override;
    void procPaint() override;
    void procMove() override;

    // Fills the row for the panel's effects (fold handler, buttons, tooltips, title); run once.
    void buildHeaderRow();
    // The enable check's handler; placed as the next right-aligned button with its tooltip.
    void addEnableCheck(std::function<void(Control::CheckButtonControl&)> handler);
    // The switch button as the next right-aligned button.
    void addSwitchButton(const std::wstring& tooltip, std::function<void(Control::ButtonControl&)> handler);
    // The enable check and lock toggle from the effect's flags (the window's value refresh).
    void updateState();
    // The window's focused object; empty when none is shown.
    std::shared_ptr<Edit::Object> shownObject() const;
    // Whether the panel is the window's first one (one made before it is listed counts as first).
    bool isFirstPanel() const;

    EffectSettingPanel& panel;
    Edit::EditService& edit;
    int rowHeight;
    int buttonCount = 0;
    Control::IconButtonControl foldButton;
    Control::TextControl title;
    Control::CheckBitmapButtonControl lockToggle;
    Control::CheckButtonControl enableCheck;
    Control::CheckBitmapButtonControl cameraToggle;
    Control::CheckBitmapButtonControl clippingToggle;
    Control::BitmapButtonControl switchButton;
    Control::IconButtonControl presetButton;

private:
    // Flips the effect's folded flag, rebuilds the panel's rows and lays the window out again.
    void toggleFold();
    // The button as the next right-aligned one; the title ends left of it.
    void placeButton(Window::WindowControl& button);
};

} // namespace Component
