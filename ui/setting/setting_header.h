#pragma once
// The top bar of the object setting window: the section gauge, a button applying a preset to the
// whole object and a button adding a filter effect at the end of its chain. The wheel over the bar
// steps the cursor frame inside the focused object; its context menu is the gauge's.
//
// Built and owned by the window (Component::SettingComponent), which calls updateHeader after every
// change of the shown object and setCurrentFrame when the cursor moves. UI thread only.

#include "ui/setting/setting_header_gauge_control.h"
#include "window/control/button_control.h"

namespace Component {

// The filter list the window offers an object: 203 for a filter object, else 201.
int filterListKind(const Edit::Object& object);
// The media class that list is filtered by: the first effect's, or for an input of both classes
// followed by its output, the output's.
int filterListMedia(const Edit::Object& object);

class SettingHeader : public Window::WindowControlRenderTarget {
public:
    // At x 0, y 0 of container, right edge left of the window's scroll bar ("ScrollBarSize"),
    // height window.headerHeight.
    SettingHeader(Window::ControlContainer& container, SettingComponent& window);

    void procMouseWheel(int x, int y, int delta) override;
    void procContextMenu(int x, int y) override;
    void procPaint() override;

    // The gauge takes the window's object, its start and length (and for another object the scene's
    // cursor frame); the buttons are enabled exactly when an object is shown. Repaints.
    void updateHeader();
    // The gauge's cursor frame; repaints the gauge.
    void setCurrentFrame(int frame);

    SettingComponent& window;
    Edit::EditService& edit;
    int margin;
    int buttonSize;
    Control::SettingHeaderGaugeControl gauge;
    Control::IconButtonControl presetButton;
    Control::IconButtonControl addFilterButton;
};

} // namespace Component
