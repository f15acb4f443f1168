#pragma once
// Two drawn controls of the framework:
//   Component::WindowTitleControl  the title bar side windows draw at their top: an icon button at
//                                  the left opening the window's menu, the title, and buttons added
//                                  from the right; on a floating window dragging the title moves
//                                  the window, a click without a move runs onClick
//   Control::ZoomGaugeControl      the row of segments with which the timeline's zoom is set by
//                                  clicking, dragging or the wheel (a value of the zoom-step table)
// UI thread only.

#include "window/control/text_control.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Component {

class WindowTitleControl : public Window::WindowControlRenderTarget {
public:
    WindowTitleControl(Window::ControlContainer& container, int height, std::wstring caption, Platform::Bitmap* icon);
    ~WindowTitleControl() override;

    // The title: the owning client's translated title.
    void setTitle();
    // Buttons added from the right: the newest is the rightmost.
    Control::BitmapButtonControl* addBitmapButton(Platform::Bitmap* bitmap);
    Control::IconButtonControl* addIconButton(const Media::IconShape* icon);
    // A toggle showing on while checked and off while not.
    Control::CheckBitmapButtonControl* addCheckBitmapButton(Platform::Bitmap* on, Platform::Bitmap* off);
    // An icon button with the cross whose click hides the client and lays the windows out again.
    Control::IconButtonControl* addCloseButton(Window::WindowClient* client);

    void procLeftDown(int x, int y) override;
    void procMouseDrag(int x, int y) override;
    void procLeftUp(int x, int y) override;
    void procMouseEnter() override;
    void procMouseLeave() override;
    void procColorPick(const uint8_t* rgb) override;
    void procPaint() override;
    void procMove() override;

    int height;
    std::wstring caption;
    Platform::Bitmap* icon;
    std::function<void(WindowTitleControl&)> onClick;
    std::function<void(const uint8_t* rgb)> onColorPick;
    Window::ControlContainer children;
    Control::BitmapButtonControl iconButton;
    Control::TextControl titleText;
    Control::LayoutControl buttonArea;
    int buttonCount = 0;
    std::vector<std::unique_ptr<Control::BitmapButtonControl>> bitmapButtons;
    std::vector<std::unique_ptr<Control::IconButtonControl>> iconButtons;
    std::vector<std::unique_ptr<Control::CheckBitmapButtonControl>> checkButtons;

private:
    void placeButtonArea();
    Platform::Brush* titleBrush();
    Platform::Rect moveStart_{};
    Platform::Point pointerStart_{};
    bool moving_ = false;
    bool moved_ = false;
};

} // namespace Component

namespace Control {

class ZoomGaugeControl : public Window::WindowControlRenderTarget {
public:
    ZoomGaugeControl(ControlContainer& container, int x, int y, int w, int h);

    // The zoom at a position of the control (x relative to its left edge).
    int valueAt(int x) const;
    void procLeftDown(int x, int y) override;
    void procMouseDrag(int x, int y) override;
    void procMouseWheel(int x, int y, int delta) override;
    void procMouseEnter() override;
    void procMouseLeave() override;
    void procHover() override;
    void procPaint() override;
    void procMove() override;

    // The zoom in pixels per 10000 frames (the owner's Edit::FrameZoom value).
    int value = 10000;
    int segmentCount;
    int segmentWidth = 1;
    int offset = 0;
    int activeCount = 0;
    std::function<void(ZoomGaugeControl&, int zoom)> onChange;

private:
    void apply(int zoom);
};

} // namespace Control
