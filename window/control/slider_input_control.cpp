/*
 * Implements a numeric field stored as an integer count of 1/denominator units, shown by a drag
 * area, an edit box that replaces it for typing, and optional step buttons. setRange derives
 * minValue, maxValue, denominator and decimals from the step, through an optional converter
 * between outside values and the slider's scale. Buttons, drags, arrow keys, typed text and the
 * edit's wheel all end in applyValue or parseText, which clamp, reformat and call valueChanged,
 * while setValue changes the value silently. begin and end bracket each gesture with changeBegin
 * and changeEnd, and the changing flag makes repeated calls fire once.
 */
#include "window/control/slider_input_control.h"

#include "core/exception.h"
#include "core/log.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/text.h"
#include "media/style_set.h"
#include "platform/window/input.h"
#include "window/window_hooks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace Control {

using Brushes = Resource::StyleBrushList;

namespace {

const std::wregex& numberPattern() {
    static const std::wregex pattern(L"[0-9+-.]");
    return pattern;
}

// Any of these characters sends the text to the expression hook before plain parsing.
const std::wregex& operatorPattern() {
    static const std::wregex pattern(L"[+-.*/%^()]");
    return pattern;
}

// Saturates rather than casting an out-of-range double: 1e12 gives INT_MAX.
int roundToInt(double v) {
    double r = std::round(v);
    if (r >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (r <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(r);
}

Window::SliderSettings sliderSettings() {
    auto& hooks = Window::windowHooks();
    // Falls back to default settings when no hook is installed.
    return hooks.sliderSettings ? hooks.sliderSettings() : Window::SliderSettings();
}

// 2 × n / 10 for odd counts, halves for even ones: 100, 50, 25, 5, 1.
int reduceStep(int n) { return n % 2 == 0 ? n / 2 : 2 * n / 10; }

} // namespace

// ---- the slider --------------------------------------------------------------------------------

SliderInputControl::SliderInputControl(ControlContainer& container, int x, int y, int h)
    : WindowControlRenderTarget(container, x, y, 0, h), value(INT_MAX),
      textFormat(&(*textFormats)[Resource::TextFormatList::EditControl]),
      children(container.owner, depth, &visibleRect, &fullRect),
      decrementButton(children, &Media::IconShapes::decrement), incrementButton(children, &Media::IconShapes::increment),
      sliderButton(children, *this), edit(children, *this) {
    // The width is measured once here; procMove compares against it to decide whether the step
    // buttons fit.
    numberFieldWidth = fieldWidth();
    edit.centreX = edit.centreY = true;
    edit.inputPattern = &numberPattern();
    edit.takesWheel = true;
    // Hidden until beginEdit; each change of its text is parsed and applied at once.
    edit.visible = false;
    edit.changeHandler = [this](EditControl& e) { parseText(e.text, 0); };
    for (RepeatClickButtonControl* button : {&decrementButton, &incrementButton}) {
        int step = button == &decrementButton ? -1 : 1;
        // Press and release bracket one gesture, so the repeated clicks of a held button report a
        // single begin and end.
        button->pressHandler = [this](RepeatClickButtonControl&) { begin(); };
        // Each click moves one unit, 1/denominator of a whole value.
        button->clickHandler = [this, step](ButtonControl&) { applyValue(value + step); };
        button->releaseHandler = [this](RepeatClickButtonControl&) { end(); };
    }
    procMove();
}

int SliderInputControl::fieldWidth() {
    Resource::TextFormat& format =
        Resource::ResourceService::Get().textFormats[Resource::TextFormatList::EditControl];
    // A sample of the widest expected number in the edit's text format.
    Resource::TextLayout sample(format.get(), L"-999999.000");
    return static_cast<int>(std::ceil(sample.getSize().width));
}

void SliderInputControl::begin() {
    // Already within a gesture: changeBegin is not called a second time.
    if (changing)
        return;
    changing = true;
    if (changeBegin)
        changeBegin(*this);
}

void SliderInputControl::end() {
    if (!changing)
        return;
    changing = false;
    if (changeEnd)
        changeEnd(*this);
}

void SliderInputControl::procMove() {
    int W = fullRect.w, H = fullRect.h;
    // Buttons show unless hidden, when forced or when the field fits beside two buttons H/2 wide:
    // H 24 and a field of 80 need W of at least 104.
    bool buttons = !hideStepButtons && (alwaysShowStepButtons || W >= numberFieldWidth + 2 * (H / 2));
    decrementButton.visible = incrementButton.visible = buttons;
    if (buttons) {
        int half = H / 2;
        decrementButton.setPlacement(0, 0, half, H);
        incrementButton.setPlacement(-half, 0, half, H);
        sliderButton.setPlacement(half, 0, -half, H);
        edit.setPlacement(half, 0, -half, H);
    } else {
        // Hidden buttons collapse to an empty rectangle at the corner and are left out of
        // updateRect below.
        decrementButton.setPlacement(0, 0, 0, 0);
        decrementButton.setRect(fullRect.x, fullRect.y, fullRect.x, fullRect.y);
        incrementButton.setRect(fullRect.x, fullRect.y, fullRect.x, fullRect.y);
        sliderButton.setPlacement(0, 0, 0, H);
        edit.setPlacement(0, 0, 0, H);
    }
    children.inner = fullRect;
    for (WindowControl* child : children.children) {
        if (buttons || (child != &decrementButton && child != &incrementButton))
            child->updateRect();
        child->procMove();
    }
    edit.updateScroll();
    // Last, since the default drag mode depends on the control's width.
    computeDragSteps();
}

void SliderInputControl::setRange(double defaultIn, double minimum, double maximum, double step) {
    double d = defaultIn, lo = minimum, hi = maximum;
    // With a converter, the bounds are mapped onto the slider's scale, the maximum with its flag
    // true, and the converter's step replaces the given one.
    if (hasConverter) {
        d = toSlider(defaultIn, false);
        lo = toSlider(minimum, false);
        hi = toSlider(maximum, true);
        step = converterStep;
    }
    // Step 0.01 with default 1, range 0..5 gives defaultValue 100, minValue 0, maxValue 500,
    // denominator 100 and decimals 2.
    defaultValue = roundToInt(d / step);
    minValue = roundToInt(lo / step);
    maxValue = roundToInt(hi / step);
    denominator = std::max(1, roundToInt(1 / step));
    decimals = static_cast<int>(std::trunc(std::log10(static_cast<double>(denominator))));
    setValue(defaultIn);
    computeDragSteps();
}

void SliderInputControl::setValue(double v) {
    if (hasConverter)
        v = toSlider(v, endFlag());
    // Repeating the current value returns at once; otherwise only the texts update, with no
    // valueChanged and no repaint.
    int r = std::clamp(roundToInt(v * denominator), minValue, std::max(minValue, maxValue));
    if (r == value)
        return;
    value = r;
    formatValue();
    edit.text = text;
    edit.updateTextLayout();
    edit.updateScroll();
}

double SliderInputControl::getValue() {
    double v = static_cast<double>(value) / denominator;
    return hasConverter ? fromSlider(v, endFlag()) : v;
}

void SliderInputControl::setValueConverter(std::function<double(double, bool)> to, std::function<double(double, bool)> from,
                                           double step) {
    toSlider = std::move(to);
    fromSlider = std::move(from);
    converterStep = step;
    hasConverter = true;
}

void SliderInputControl::computeDragSteps() {
    Window::SliderSettings settings = sliderSettings();
    double span = static_cast<double>(maxValue) - minValue;
    double pixels = 1;
    switch (settings.moveMode) {
    case 0:
        span = denominator;
        pixels = 1;
        break;
    case 1: {
        auto* service = System::Singleton<Setting::SettingService>::instance();
        pixels = service ? service->system.screenWidth : 1920;
        break;
    }
    default: pixels = std::max(visibleRect.w, 1); break;
    }
    // dragSpeed is units per pixel: mode 0 moves one whole value per pixel, mode 1 the full range
    // across the screen width (1920 when no setting service), otherwise across the control. It is
    // capped at ten whole values per pixel, scaled by moveRatio percent and floored at 0.05.
    double speed = std::min(span / pixels, 10.0 * denominator) * settings.moveRatio / 100.0;
    dragSpeed = static_cast<float>(std::max(speed, 0.05));
    dragSnap = denominator;
    // Mode 0, denominator 100, moveRatio 100: speed 100, so dragSnap stays 100, while fineStep
    // steps 100, 50, 25, 5 and stops at 5 because 10 × 5 is not above 100.
    while (dragSnap > dragSpeed && dragSnap > 1)
        dragSnap = reduceStep(dragSnap);
    fineStep = denominator;
    while (10.0 * fineStep > dragSpeed && fineStep > 1)
        fineStep = reduceStep(fineStep);
}

void SliderInputControl::formatValue() {
    // With zeroText set, a zero value formats as empty text.
    if (value == 0 && !zeroText.empty()) {
        text.clear();
        return;
    }
    // Through long long so INT_MIN's magnitude fits.
    long long magnitude = std::llabs(static_cast<long long>(value));
    std::wstring digits = std::to_wstring(magnitude);
    if (decimals > 0) {
        // Pads so a digit stays before the point: value -5 with two decimals becomes "005", then
        // "0.05", then "-0.05".
        if (static_cast<int>(digits.size()) <= decimals)
            digits.insert(0, static_cast<size_t>(decimals - static_cast<int>(digits.size()) + 1), L'0');
        digits.insert(digits.size() - static_cast<size_t>(decimals), 1, L'.');
    }
    text = value < 0 ? L"-" + digits : digits;
}

void SliderInputControl::setZeroText(std::wstring zero) {
    zeroText = std::move(zero);
    formatValue();
    // Left alone while the edit is open, so text being typed is not replaced.
    if (!edit.visible) {
        edit.text = text;
        edit.updateTextLayout();
        edit.updateScroll();
    }
}

void SliderInputControl::applyValue(int n) {
    // Clamped with an upper bound of at least minValue, then repainted and reported, unlike
    // setValue.
    n = std::clamp(n, minValue, std::max(minValue, maxValue));
    if (n == value)
        return;
    value = n;
    formatValue();
    edit.text = text;
    edit.updateTextLayout();
    edit.updateScroll();
    edit.procPaint();
    sliderButton.procPaint();
    if (valueChanged)
        valueChanged(*this);
}

double SliderInputControl::evaluate(const std::wstring& s) {
    if (allowExpressions && std::regex_search(s, operatorPattern())) {
        // Every change of the text is applied, so most expressions are evaluated half typed ("-",
        // "1+"): their failure is expected and falls through to a plain number. The error lines it
        // logged are kept back and written as verbose ones.
        std::vector<System::Log::HeldLine> lines;
        try {
            double result = 0;
            {
                // On success the held lines are replayed as they were logged.
                System::Log::HoldLines hold(lines);
                auto& hooks = Window::windowHooks();
                if (!hooks.executeCalc)
                    throw System::makeException("Plugin::ScriptService::executeCalc", "no default script plugin.");
                result = hooks.executeCalc(System::toUtf8(s));
            }
            System::Log::replay(lines);
            return result;
        } catch (const std::exception&) {
            for (System::Log::HeldLine& line : lines)
                if (line.type == &System::Log::Error)
                    line.type = &System::Log::Verbose;
            System::Log::replay(lines);
        }
    }
    std::optional<double> number = System::parseDouble(System::toUtf8(s));
    // invalid_argument is a logic_error, which parseText catches.
    if (!number)
        throw std::invalid_argument("not a number");
    return *number;
}

void SliderInputControl::parseText(const std::wstring& s, int delta) {
    // No end() here: typing ends with the edit's loss of focus.
    begin();
    double x = 0;
    try {
        x = evaluate(s);
    } catch (const std::logic_error&) {
        // Unparsable non-empty text keeps the current value; empty text resets to the clamped
        // default.
        if (!s.empty())
            return;
        int n = std::clamp(defaultValue, minValue, std::max(minValue, maxValue));
        if (n != value) {
            value = n;
            formatValue();
            if (valueChanged)
                valueChanged(*this);
        }
        return;
    }
    // NaN passes any clamp and neither it nor an infinity converts to an integer: no value at all.
    if (!std::isfinite(x))
        return;
    // Clamped into int range before rounding, so adding delta in long long cannot overflow:
    // "1.234" with denominator 100 and delta -1 gives 123 - 1 = 122.
    double d = std::clamp(x * denominator, -2147483648.0, 2147483647.0);
    long long n = static_cast<long long>(std::round(d)) + delta;
    int clamped = static_cast<int>(std::clamp<long long>(n, minValue, std::max(minValue, maxValue)));
    if (clamped == value)
        return;
    value = clamped;
    formatValue();
    if (valueChanged)
        valueChanged(*this);
}

void SliderInputControl::beginEdit() {
    // Closes any drag gesture; typing opens its own through parseText.
    end();
    sliderButton.visible = false;
    edit.visible = true;
    edit.text = text;
    edit.updateTextLayout();
    // Everything selected, with the caret at the end and the anchor at the start.
    edit.selectAll();
    edit.caret = edit.textLength;
    edit.anchor = 0;
    edit.updateScroll();
    edit.setGroupFocus(true);
    // Numbers need no input method.
    if (service)
        service->dissociateIme();
    edit.procPaint();
}

void SliderInputControl::procPaint() {
    if (!paintable())
        return;
    // Only one of edit and drag area is painted, whichever is visible.
    if (decrementButton.visible)
        decrementButton.procPaint();
    if (incrementButton.visible)
        incrementButton.procPaint();
    if (edit.visible)
        edit.procPaint();
    else
        sliderButton.procPaint();
}

// ---- the drag area -----------------------------------------------------------------------------

SliderInputControl::SliderButton::SliderButton(ControlContainer& container, SliderInputControl& owner)
    : ButtonControl(container, 0, 0, 0, 0), slider(owner) {}

bool SliderInputControl::SliderButton::updateModifiers() {
    // Shift means fine steps; direct mode is on unless Shift when the directMove setting is on,
    // and otherwise only while Alt is held.
    bool shift = Platform::isKeyDown(Platform::VK_SHIFT);
    bool fine = shift;
    bool direct = sliderSettings().directMove ? !shift : Platform::isKeyDown(Platform::VK_MENU);
    // Reports a change so a drag can restart from the current value instead of jumping.
    bool changed = fine != fineMode || direct != directMode;
    fineMode = fine;
    directMode = direct;
    return changed;
}

void SliderInputControl::SliderButton::procMouseMove(int, int) {
    // The cursor is set only when direct moving is off.
    if (!sliderSettings().directMove && service)
        service->currentCursor = service->cursor(Window::WindowMouseService::MouseCursor::Program129);
}

void SliderInputControl::SliderButton::procLeftDown(int x, int y) {
    slider.begin();
    if (service) {
        auto cursor = slider.hideCursorWhileDragging ? Window::WindowMouseService::MouseCursor::Hidden
                                                     : Window::WindowMouseService::MouseCursor::ColorPick;
        service->beginDrag(x, y, service->cursor(cursor));
    }
    dragStartValue = slider.value;
    dragStartX = x;
    updateModifiers();
    if (directMode) {
        int64_t span = static_cast<int64_t>(slider.maxValue) - slider.minValue;
        // Direct mode jumps to the pointer's proportion of the width, in 64 bits so span × x
        // cannot overflow: 0..1000, width 200, x 50 gives 250.
        slider.applyValue(static_cast<int>(slider.minValue + span * x / std::max(fullRect.w, 1)));
    }
    procPaint();
}

void SliderInputControl::SliderButton::procMouseDrag(int dx, int) {
    if (updateModifiers() && service) {
        // Starts again at the pointer.
        service->dragOriginX += dx;
        dragStartValue = slider.value;
        // The new start is the pointer's position inside the control, and dx becomes zero.
        dragStartX = service->dragOriginX - fullRect.x;
        dx = 0;
    }
    int n;
    if (directMode) {
        int pointer = service ? service->dragOriginX + dx - fullRect.x : dragStartX + dx;
        int64_t span = static_cast<int64_t>(slider.maxValue) - slider.minValue;
        n = static_cast<int>(slider.minValue + span * pointer / std::max(fullRect.w, 1));
    } else if (fineMode) {
        n = dragStartValue + dx * slider.fineStep;
    } else {
        int r = static_cast<int>(std::lround(dx * slider.dragSpeed));
        // Subtracting the remainder snaps the offset to multiples of dragSnap, toward zero: speed
        // 2, snap 5, dx 13 gives 26 - 1 = 25.
        n = dragStartValue + r - (r % slider.dragSnap);
    }
    slider.applyValue(n);
}

bool SliderInputControl::SliderButton::procDragKey(int vk) {
    if (vk == Platform::VK_LEFT) {
        slider.applyValue(slider.value - 1);
        // The start value moves too, so the next mouse move keeps the nudge.
        --dragStartValue;
        return true;
    }
    if (vk == Platform::VK_RIGHT) {
        slider.applyValue(slider.value + 1);
        ++dragStartValue;
        return true;
    }
    return false;
}

void SliderInputControl::SliderButton::procLeftUp(int, int) {
    // A press without a drag opens the editor; in direct mode only a double click does, since a
    // single press already set the value.
    if (service && !service->dragStarted && (!directMode || service->doubleClick))
        slider.beginEdit();
}

void SliderInputControl::SliderButton::procCaptureLost() {
    // The drag gesture ends here; procLeftUp does not call end.
    slider.end();
    procPaint();
}

void SliderInputControl::SliderButton::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    float W = static_cast<float>(fullRect.w), H = static_cast<float>(fullRect.h);
    if (!enabled) {
        // Disabled shows only the fill, without text.
        fillRectangle(0, 0, W, H, brush(Brushes::Grouping));
        return;
    }
    const std::wstring& shown = slider.shownText();
    if (pressed || hovered) {
        fillRectangle(0, 0, W, H, brush(pressed ? Brushes::ButtonBodySelect : Brushes::ButtonBodyHover));
        if (slider.showPositionCursor && slider.maxValue > slider.minValue && fullRect.w > 8) {
            // A 4-pixel bar at the value's share of W - 4: 50 of 0..100 with W 204 lies at x 100.
            float x = static_cast<float>(std::round(static_cast<double>(slider.value - slider.minValue) * (W - 4) /
                                                    (slider.maxValue - slider.minValue)));
            fillRectangle(x, 0, x + 4, H, brush(Brushes::SliderCursor));
        }
    } else {
        fillRectangle(0, 0, W, H, brush(Brushes::ButtonBody));
        if (fullRect.w > 8) {
            // The marks are double bars at the edges, drawn only when neither pressed nor hovered.
            if (slider.startMark) {
                fillRectangle(0, 0, 2, H, brush(Brushes::Border));
                fillRectangle(3, 0, 4, H, brush(Brushes::Border));
            }
            if (slider.endMark) {
                fillRectangle(W - 4, 0, W - 3, H, brush(Brushes::Border));
                fillRectangle(W - 2, 0, W, H, brush(Brushes::Border));
            }
        }
    }
    Resource::TextLayout layout(slider.textFormat->get(), shown.c_str());
    Platform::SizeF size = layout.getSize();
    int tx = (fullRect.w - static_cast<int>(std::ceil(size.width))) / 2;
    int ty = (fullRect.h - static_cast<int>(std::ceil(size.height))) / 2;
    drawTextLayout(layout.get(), static_cast<float>(tx), static_cast<float>(ty), brush(Brushes::Text), true);
}

// ---- the edit part -----------------------------------------------------------------------------

SliderInputControl::SliderEdit::SliderEdit(ControlContainer& container, SliderInputControl& owner)
    : EditControl(container), slider(owner) {}

bool SliderInputControl::SliderEdit::procKeyDown(int vk) {
    // Both keys only release focus; every keystroke has already applied its value, and
    // procKillFocus ends the edit.
    if (vk == Platform::VK_RETURN || vk == Platform::VK_ESCAPE) {
        if (service)
            service->releaseFocus(nullptr);
        return true;
    }
    return EditControl::procKeyDown(vk);
}

void SliderInputControl::SliderEdit::procMouseWheel(int, int, int delta) {
    // A wheel turn moves one unit, up for positive delta, then shows the formatted text.
    slider.parseText(text, delta > 0 ? -1 : 1);
    text = slider.text;
    updateTextLayout();
    updateScroll();
    procPaint();
}

void SliderInputControl::SliderEdit::procKillFocus(Window::WindowMouse* taker) {
    EditControl::procKillFocus(taker);
    // Enter, Escape or a click elsewhere: the typing gesture is over.
    slider.end();
    slider.sliderButton.visible = true;
    visible = false;
    slider.sliderButton.procPaint();
    if (service) {
        service->resetCursor();
        service->applyCursor();
    }
}

void SliderInputControl::SliderEdit::setGroupFocus(bool on) {
    // Focus reaching the hidden edit opens it through beginEdit, which calls back here once the
    // edit is visible.
    if (on && !visible) {
        slider.beginEdit();
        return;
    }
    EditControl::setGroupFocus(on);
}

// Takes group focus only while the slider is visible and enabled.
bool SliderInputControl::SliderEdit::canTakeGroupFocus() { return slider.visible && slider.enabled; }

} // namespace Control
