#pragma once
// The header row of one effect panel of the object setting window: the fold button, the effect's
// name and right-aligned toggle and command buttons (enable, preview lock, switch, preset and, for the
// input/output pair of a visual object, clipping and camera). Each toggle is an edit command of its
// own undo step on the window's focused object. A press on the row itself (not on a button) goes on
// to the panel, which selects itself and starts a reorder drag.
//
// Built and owned by the panel; the panel calls buildHeaderRow once while it builds. UI thread only.

#include "window/control/button_control.h"
#include "window/control/text_control.h"

#include <memory>

namespace Edit {
class EditService;
class Object;
} // namespace Edit
namespace Effect {
class EffectBase;
}

namespace Component {

// What the header row asks of its panel. The panel implements it and outlives the header.
class EffectSettingHeaderOwner {
public:
    // The window's focused object; empty when none is shown.
    virtual std::shared_ptr<Edit::Object> headerObject() const = 0;
    // The panel, which takes a press on the row itself (its procLeftDown with panel coordinates).
    virtual Window::WindowControl& headerPanel() = 0;
    // Paints the panel's effect background over the header's rectangle (inside the header's scope).
    virtual void paintHeaderBackground(Window::WindowControlRenderTarget& header) = 0;
    // The background brush of the buttons: GroupingSelect highlighted, else GroupingHover or Grouping.
    virtual size_t headerButtonBrush() const = 0;
    // Flips the effect's folded flag, rebuilds the panel's rows and lays the window out again.
    virtual void toggleFold() = 0;

protected:
    ~EffectSettingHeaderOwner() = default;
};

// The panel's effects: effect, and for a pair panel its output.
struct EffectHeaderRow {
    std::shared_ptr<Effect::EffectBase> effect;
    std::shared_ptr<Effect::EffectBase> output; // empty for a single-effect panel
    bool firstPanel = false;                    // the window's first panel
};

class EffectSettingHeader : public Window::WindowControlRenderTarget {
public:
    // Inside the panel at (x, y), width w (<= 0 from the panel's right edge), height rowHeight (the
    // style's "SettingItemHeight").
    EffectSettingHeader(Window::WindowControl& panel, int x, int y, int w, int rowHeight,
                        EffectSettingHeaderOwner& owner, Edit::EditService& edit);

    void procLeftDown(int x, int y) override;
    void procMouseEnter() override;
    void procMouseLeave() override;
    void procPaint() override;
    void procMove() override;

    // Fills the row for the panel's effects (fold handler, buttons, tooltips, title).
    void buildHeaderRow(const EffectHeaderRow& row);
    // The enable check's handler; placed as the next right-aligned button with its tooltip.
    void addEnableCheck(std::function<void(Control::CheckButtonControl&)> handler);
    // The switch button as the next right-aligned button.
    void addSwitchButton(const std::wstring& tooltip, std::function<void(Control::ButtonControl&)> handler);
    // The enable check and lock toggle from the effect's flags (after edits elsewhere, undo).
    void refreshToggles();

    EffectSettingHeaderOwner& owner;
    Edit::EditService& edit;
    int rowHeight;
    int buttonCount = 0;
    EffectHeaderRow effects;
    Control::IconButtonControl foldButton;
    Control::TextControl title;
    Control::CheckBitmapButtonControl lockToggle;
    Control::CheckButtonControl enableCheck;
    Control::CheckBitmapButtonControl cameraToggle;
    Control::CheckBitmapButtonControl clippingToggle;
    Control::BitmapButtonControl switchButton;
    Control::IconButtonControl presetButton;

private:
    // The button as the next right-aligned one; the title ends left of it.
    void placeButton(Window::WindowControl& button);
};

} // namespace Component
