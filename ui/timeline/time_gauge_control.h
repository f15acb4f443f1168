#pragma once
// The ruler above the timeline's object area: a tick every few pixels, a time label at every tenth,
// the frame range selection and the cursor frame, following the timeline's zoom and scroll. Presses
// and the wheel go on to the object area (which moves the cursor); its context menu clears the frame
// range selection. Built and owned by Component::EditComponent; UI thread only.

#include "window/window_control.h"

namespace Edit {
class EditService;
}

namespace Component {

class EditComponent;

class TimeGaugeControl : public Window::WindowControlRenderTarget {
public:
    TimeGaugeControl(Window::ControlContainer& container, EditComponent& owner);

    void procLeftDown(int x, int y) override;
    void procRightDown(int x, int y) override;
    void procMouseWheel(int x, int y, int delta) override;
    void procContextMenu(int x, int y) override;
    void procPaint() override;

    // The tick steps in frames at a zoom and display scale: {minor, major}.
    static int minorStep(int zoom, float displayScale);

    EditComponent& component;
    Edit::EditService& edit;
    Window::WindowControl* target = nullptr;

private:
    // Hands the press on to the target at the converted point.
    void forwardPress(int x, int y, bool left);
};

} // namespace Component
