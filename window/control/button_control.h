#pragma once
// The push and toggle buttons of the widget library. Every button is a control drawn with its
// window's style brushes: the body in the state brush (ButtonBodyDisable when disabled, else
// ButtonBodyPress while pressed, ButtonBodyHover while hovered, ButtonBody), texts in Text (or
// TextDisable), a 2-pixel Border. A button acts when the left button goes down (clickHandler); its
// owner sets the public members and repaints it with procPaint. Hovering shows toolTipText.
//
//   TextButtonControl        text centred, drop-down look (textStyle 1), trimmed (2) or top-left
//   TextButtonWheelControl   a text button that takes the wheel while hovered (wheelHandler)
//   IconButtonControl        a vector icon, framed or flat (a flat icon lights up with the state)
//   RepeatClickButtonControl clicks again after the keyboard repeat delay, then at its rate
//   BitmapButtonControl      a bitmap over the button
//   Component::SliderButtonControl  a bitmap button whose vertical drag changes a value
//   CheckButtonControl       toggles checked on each click (setCheckHandler), a check mark
//   CheckBitmapButtonControl two bitmaps for on and off
//   CheckTextButtonControl   a label, bright when checked
//   TextIconButtonControl    a text button with a clickable bitmap square at its right end
//
// UI thread only. Brushes and bitmaps are borrowed from the window's style lists or the caller.

#include "core/timer.h"
#include "media/icon_shapes.h"
#include "media/resource_service.h"
#include "window/window_control.h"

#include <functional>
#include <string>

namespace Control {

using Window::ControlContainer;

class ButtonControl : public Window::WindowControlRenderTarget {
public:
    ButtonControl(ControlContainer& container, int x, int y, int w, int h);
    ButtonControl(Window::WindowControl& parent, int x, int y, int w, int h);

    void procLeftDown(int x, int y) override;
    void procMouseEnter() override;
    void procMouseLeave() override;
    void procCaptureLost() override;
    void procHover() override;

    // The body brush of the state, and Text or TextDisable.
    Platform::Brush* stateBrush();
    Platform::Brush* textBrush();
    // The 2-pixel border around the whole button (in a paint scope).
    void drawBorder();

    std::function<void(ButtonControl&)> clickHandler;
    std::wstring toolTipText;
};

class TextButtonControl : public ButtonControl, public Resource::FontResource {
public:
    TextButtonControl(ControlContainer& container, int x, int y, int w, int h, int textStyle);
    TextButtonControl(ControlContainer& container, int width, std::wstring text);
    explicit TextButtonControl(ControlContainer& container);
    void procPaint() override;

    std::wstring text;
    int textStyle = 0; // 0 centred, 1 drop-down, 2 centred and trimmed, other top-left
};

class TextButtonWheelControl : public TextButtonControl {
public:
    TextButtonWheelControl(ControlContainer& container, int x, int y, int w, int h);
    void procMouseEnter() override;
    void procMouseLeave() override;
    bool acceptsWheel() override;
    void procMouseWheel(int x, int y, int delta) override;

    std::function<void(TextButtonWheelControl&, int delta)> wheelHandler;
    std::function<bool(TextButtonWheelControl&)> wheelFilter;
};

class IconButtonControl : public ButtonControl {
public:
    IconButtonControl(ControlContainer& container, int x, int y, int w, int h, const Media::IconShape* icon,
                      bool framed);
    IconButtonControl(Window::WindowControl& parent, int x, int y, int w, int h, const Media::IconShape* icon,
                      bool framed);
    void procPaint() override;

    const Media::IconShape* icon;
    bool framed;
    Platform::Brush* bodyBrush = nullptr;
    Platform::Brush* iconBrush = nullptr;
};

class RepeatClickButtonControl : public IconButtonControl {
public:
    // Zero rectangle, unframed, no icon (the scroll bar's arrows).
    explicit RepeatClickButtonControl(ControlContainer& container);
    // Zero rectangle, unframed (the slider input's step buttons).
    RepeatClickButtonControl(ControlContainer& container, const Media::IconShape* icon);
    // Full height at x, framed.
    RepeatClickButtonControl(ControlContainer& container, int x, int width, const Media::IconShape* icon);
    ~RepeatClickButtonControl() override;
    void procLeftDown(int x, int y) override;
    void procCaptureLost() override;

    std::function<void(RepeatClickButtonControl&)> pressHandler;
    std::function<void(RepeatClickButtonControl&)> releaseHandler;
    System::Timer repeatTimer;

private:
    void click();
};

class BitmapButtonControl : public ButtonControl {
public:
    BitmapButtonControl(ControlContainer& container, int x, int y, int w, int h, Platform::Bitmap* bitmap, bool framed,
                        Platform::Brush* idleBrush);
    BitmapButtonControl(Window::WindowControl& parent, int x, int y, int w, int h, Platform::Bitmap* bitmap,
                        bool framed, Platform::Brush* idleBrush);
    void procPaint() override;

    Platform::Bitmap* bitmap;
    bool framed;
    Platform::Brush* idleBrush;
};

class CheckButtonControl : public ButtonControl {
public:
    CheckButtonControl(ControlContainer& container, int x, int y, int w, int h);
    CheckButtonControl(Window::WindowControl& parent, int x, int y, int w, int h);
    void procPaint() override;
    // What lies on the body.
    virtual void drawContent();
    // The click inverts checked, then calls the handler.
    void setCheckHandler(std::function<void(CheckButtonControl&)> handler);

    bool checked = false;
    bool framed = true;
    Platform::Brush* idleBrush;
    std::function<void(CheckButtonControl&)> checkHandler;
    std::function<Platform::Brush*()> idleBrushProvider;
};

class CheckBitmapButtonControl : public CheckButtonControl {
public:
    CheckBitmapButtonControl(ControlContainer& container, int x, int y, int w, int h, bool framed);
    CheckBitmapButtonControl(Window::WindowControl& parent, int x, int y, int w, int h, bool framed);
    void drawContent() override;
    Platform::Bitmap* onBitmap = nullptr;
    Platform::Bitmap* offBitmap = nullptr;
};

class CheckTextButtonControl : public CheckButtonControl, public Resource::FontResource {
public:
    CheckTextButtonControl(ControlContainer& container, int x, int y, int w, int h);
    void drawContent() override;
    std::wstring text;
    // The label in bold or italic: a style switch shows the style it turns on (a bare "I" of a sans
    // face is a plain stroke, which reads as a bar).
    bool boldText = false;
    bool italicText = false;

private:
    // The Control format in the label's style, made again when the format changes.
    Platform::TextFormat* labelFormat();
    Platform::Ref<Platform::TextFormat> styled_;
    Platform::TextFormat* styledFrom_ = nullptr;
    bool styledBold_ = false;
    bool styledItalic_ = false;
};

class TextIconButtonControl : public ButtonControl, public Resource::FontResource {
public:
    // The icon square: a bare input target whose rectangle is the square at the button's right end.
    class IconControl : public Window::WindowMouse {
    public:
        explicit IconControl(TextIconButtonControl& owner);
        void procLeftDown(int x, int y) override;
        void procHover() override;
        void procMouseEnter() override;
        void procMouseLeave() override;
        void procCaptureLost() override;
        TextIconButtonControl& owner;
        Window::Rect area;
    };

    TextIconButtonControl(ControlContainer& container, int width, std::wstring text);
    void procPaint() override;
    void procMove() override;

    std::wstring text;
    std::wstring iconToolTipText;
    Platform::Bitmap* iconBitmap = nullptr;
    std::function<void(TextIconButtonControl&)> iconClickHandler;
    IconControl iconControl;
};

// Shows a text below the cursor as the buttons do on hover (no hide time).
void showHoverToolTip(const std::wstring& text);

} // namespace Control

namespace Component {

// A bitmap button whose vertical drag changes a value: every 2 pixels up add 1, down subtract 1.
class SliderButtonControl : public Control::BitmapButtonControl {
public:
    using BitmapButtonControl::BitmapButtonControl;
    void procLeftDown(int x, int y) override;
    void procMouseDrag(int x, int y) override;

    virtual int getValue() = 0;
    virtual std::wstring getValueText() = 0;
    virtual void setValue(int startValue, int delta) = 0;

    int dragStartValue = 0;
};

} // namespace Component
