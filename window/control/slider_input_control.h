#pragma once
// A number editor: a flat bar showing the value, changed by dragging across it (a finer mode with
// Shift, a direct-positioning mode, arrow keys during the drag), by the step buttons at its ends,
// or by clicking it and typing a value, which may be an arithmetic expression evaluated by the
// default script engine. The value is an integer count of steps, so every value shown is an exact
// multiple of the step and repeated changes never drift. An optional pair of conversion functions
// shows the value on another scale. changing brackets each change by the user between changeBegin
// and changeEnd. UI thread only.

#include "window/control/edit_control.h"

#include <functional>
#include <regex>
#include <string>

namespace Control {

class SliderInputControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    class SliderButton : public ButtonControl {
    public:
        SliderButton(ControlContainer& container, SliderInputControl& slider);
        void procMouseMove(int x, int y) override;
        void procMouseDrag(int x, int y) override;
        bool procDragKey(int vk) override;
        void procLeftDown(int x, int y) override;
        void procLeftUp(int x, int y) override;
        void procCaptureLost() override;
        void procPaint() override;
        // Takes the modifier state; true when it changed since the last update.
        bool updateModifiers();

        SliderInputControl& slider;
        int dragStartValue = 0;
        int dragStartX = 0;
        bool fineMode = false;
        bool directMode = false;
    };

    class SliderEdit : public EditControl {
    public:
        SliderEdit(ControlContainer& container, SliderInputControl& slider);
        bool procKeyDown(int vk) override;
        void procMouseWheel(int x, int y, int delta) override;
        void procKillFocus(Window::WindowMouse* taker) override;
        void setGroupFocus(bool on) override;
        bool canTakeGroupFocus() override;
        SliderInputControl& slider;
    };

    // At (x, y), to the container's right edge, h high.
    SliderInputControl(ControlContainer& container, int x, int y, int h);
    // The width the widest value text takes in the sliders' font (numberFieldWidth), and the width a
    // slider h high needs to show it between its step buttons.
    static int fieldWidth();
    static int widthShowingValues(int h) { return fieldWidth() + 2 * (h / 2); }

    void setRange(double defaultValue, double minimum, double maximum, double step);
    // Sets the value (no repaint, no valueChanged).
    void setValue(double v);
    double getValue();
    void setValueConverter(std::function<double(double, bool)> toSlider, std::function<double(double, bool)> fromSlider,
                           double step);
    // The text of a typed value: a number, or with allowExpressions an expression for the script
    // engine; throws std::logic_error (invalid_argument, out_of_range) when it is no number.
    double evaluate(const std::wstring& s);
    // The typed text applied (delta steps added); an unreadable text keeps the value, an empty one
    // takes the default.
    void parseText(const std::wstring& s, int delta);
    void beginEdit();
    void applyValue(int n);
    void computeDragSteps();
    void formatValue();
    // What the bar shows for 0 instead of the number (empty: the number); the value's text follows.
    void setZeroText(std::wstring zero);
    // The text the bar shows: the zero text for 0 when there is one, else the value's text.
    const std::wstring& shownText() const { return value == 0 && !zeroText.empty() ? zeroText : text; }

    void procPaint() override;
    void procMove() override;

    int numberFieldWidth = 0;
    int value;
    int defaultValue = 0;
    int minValue = 0, maxValue = 0;
    int denominator = 1;
    int decimals = 0;
    float dragSpeed = 1.0f;
    int dragSnap = 1;
    int fineStep = 1;
    bool hideCursorWhileDragging = false;
    bool hideStepButtons = false;
    bool alwaysShowStepButtons = false;
    std::wstring text;
    std::wstring zeroText;
    Resource::TextFormat* textFormat;
    bool startMark = false, endMark = false;
    bool showPositionCursor = false;
    bool changing = false;
    bool allowExpressions = false;
    bool hasConverter = false;
    double converterStep = 0;
    std::function<double(double, bool)> toSlider;
    std::function<double(double, bool)> fromSlider;
    std::function<void(SliderInputControl&)> valueChanged;
    std::function<void(SliderInputControl&)> changeBegin;
    std::function<void(SliderInputControl&)> changeEnd;
    Window::ControlContainer children;
    RepeatClickButtonControl decrementButton;
    RepeatClickButtonControl incrementButton;
    SliderButton sliderButton;
    SliderEdit edit;

private:
    bool endFlag() const { return endMark && !startMark; }
    void begin();
    void end();
};

} // namespace Control
