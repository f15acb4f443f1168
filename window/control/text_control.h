#pragma once
// Small controls without editing logic:
//   TextControl         a static label (never an input target: what lies below it gets the input)
//   TitleHeaderControl  the header bar of a side window with a menu button and a close button
//                       (invisible in a floating window, which has a real title bar)
//   LayoutControl       an invisible container placing its children in a fractional part of its box
//   RectControl         a filled rectangle with an optional paint callback
// UI thread only.

#include "window/control/button_control.h"

#include <functional>
#include <string>

namespace Window {
class PopupMenu;
}

namespace Control {

class TextControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    TextControl(ControlContainer& container, int x, int y, int w, int h, std::wstring text, int alignment);
    TextControl(Window::WindowControl& parent, int x, int y, int w, int h, std::wstring text, int alignment);
    void procPaint() override;

    std::wstring text;
    int alignment; // 0 left and centred vertically, 1 centred, 2 left and trimmed, other top-left
    Resource::TextFormat* textFormat;
    Platform::Brush* textBrush;
    Platform::Brush* backgroundBrush = nullptr;
    Platform::Brush* borderBrush = nullptr;
};

class TitleHeaderControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    TitleHeaderControl(ControlContainer& container, std::wstring title);
    void procPaint() override;
    // TitleHeaderHeight + 2.
    static int headerHeight();

    std::wstring title;
    std::wstring subtitle;
    std::function<void(Window::PopupMenu&)> menuExtender;
    IconButtonControl menuButton;
    IconButtonControl closeButton;
};

class LayoutControl : public Window::WindowControl {
public:
    LayoutControl(ControlContainer& container, int x, int y, int w, int h);
    void updateRect() override;
    void procPaint() override {}

    float leftFraction = 0, topFraction = 0, rightFraction = 1, bottomFraction = 1;
};

class RectControl : public Window::WindowControlRenderTarget {
public:
    RectControl(ControlContainer& container, int x, int y, int w, int h);
    void procPaint() override;

    Platform::Brush* fillBrush = nullptr;
    std::function<void(RectControl&)> paintHandler;
};

} // namespace Control
