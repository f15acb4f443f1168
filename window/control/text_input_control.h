#pragma once
// Two composite fields built from the button and edit controls.
//   ButtonInputControl      a value shown as a flat button that turns into a text editor when
//                           clicked; a typed text becomes the value only in the form the pattern
//                           allows (its first capture group is the value)
//   TextClearButtonControl  a text with a clear box at its right end while the pointer is over it
// UI thread only.

#include "window/control/edit_control.h"

#include <functional>
#include <regex>
#include <string>

namespace Control {

class ButtonInputControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    class Button : public ButtonControl {
    public:
        Button(ControlContainer& container, ButtonInputControl& owner);
        void procLeftDown(int x, int y) override;
        void procPaint() override;
        ButtonInputControl& owner;
    };
    class Edit : public EditControl {
    public:
        Edit(ControlContainer& container, ButtonInputControl& owner);
        bool procKeyDown(int vk) override;
        void procKillFocus(Window::WindowMouse* taker) override;
        void setGroupFocus(bool on) override;
        bool canTakeGroupFocus() override;
        ButtonInputControl& owner;
    };

    // At x, full height.
    ButtonInputControl(ControlContainer& container, int x, int width);

    // The pattern's first capture group (or empty) when found in s, else defaultText.
    bool setInputText(const std::wstring& s, bool updateEdit, bool notify);
    void beginEdit();
    void endEdit();
    void procPaint() override;
    void procMove() override;

    std::wstring text;
    std::wstring defaultText;
    std::wstring placeholderText;
    Resource::TextFormat* textFormat;
    bool changing = false;
    const std::wregex* pattern = nullptr;
    std::function<void(ButtonInputControl&)> commitHandler;
    std::function<void(ButtonInputControl&)> changeBegin;
    std::function<void(ButtonInputControl&)> changeEnd;
    Window::ControlContainer children;
    Button button;
    Edit edit;
};

class TextClearButtonControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    // At x, to the right edge, full height.
    TextClearButtonControl(ControlContainer& container, int x);
    void procMouseMove(int x, int y) override;
    void procLeftDown(int x, int y) override;
    void procMouseEnter() override;
    void procMouseLeave() override;
    void procHover() override;
    void procPaint() override;

    std::wstring text;
    bool clearShown = false;
    bool overClear = false;
    std::function<void()> hoverHandler;
    std::function<void()> clearAction;
    std::function<bool()> clearFilter;
    std::function<Platform::Brush*()> backgroundProvider;
};

} // namespace Control
