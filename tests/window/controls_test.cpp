#include "core/clipboard.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/text.h"
#include "core/ui_metrics.h"
#include "media/style_set.h"
#include "platform/window/input.h"
#include "platform/window/popups.h"
#include "tests/core/decimal_comma.h"
#include "tests/support/ui_thread.h"
#include "tests/window/window_fixture.h"
#include "window/control/button_control.h"
#include "window/control/edit_control.h"
#include "window/control/list_item_control.h"
#include "window/control/scroll_bar_control.h"
#include "window/control/slider_input_control.h"
#include "window/control/text_control.h"
#include "window/control/text_input_control.h"
#include "window/control/window_title_control.h"
#include "window/tool_tips.h"
#include "window/window_hooks.h"

#include <QApplication>
#include <QClipboard>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>
#include <cmath>
#include <limits>

namespace {

using ::Test::TestClient;
using Window::WindowClient;

// A main window of 800 × 600 filled by one client whose controls the tests place.
class ControlsTest : public ::Test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        startService();
        client = std::make_unique<TestClient>(&client, L"Controls", "Window.controls",
                                              WindowClient::DefaultLayout{0, 0, 1, 1, 4, true}, 0);
        Window::WindowService::current()->updateLayout();
        container = std::make_unique<Window::ControlContainer>(client.get(), 200, &client->rect, &client->rect);
    }
    void TearDown() override {
        Window::ToolTips::hide();
        container.reset();
        client.reset();
        WindowTest::TearDown();
    }
    QColor pixel(int x, int y) { return QColor(picture().pixel(x, y)); }
    // Client coordinates of a point of a control.
    int cx(const Window::WindowControl& c, int x) const { return c.fullRect.x + x; }
    int cy(const Window::WindowControl& c, int y) const { return c.fullRect.y + y; }

    std::unique_ptr<TestClient> client;
    std::unique_ptr<Window::ControlContainer> container;
};

TEST_F(ControlsTest, TextButtonStatesInTheStyleColours) {
    Control::TextButtonControl button(*container, 20, 20, 120, 30, 0);
    button.text = L"OK";
    int clicks = 0;
    button.clickHandler = [&](Control::ButtonControl&) { ++clicks; };
    button.procPaint();
    // Idle: the body, the 2-pixel border, the text somewhere in the middle.
    EXPECT_EQ(pixel(cx(button, 5), cy(button, 5)), styleColor("ButtonBody"));
    // The 2-pixel border stroked half a pixel in: the edge pixel in Border, the next one half covered.
    EXPECT_EQ(pixel(cx(button, 0), cy(button, 15)), styleColor("Border"));
    int half = pixel(cx(button, 1), cy(button, 15)).red();
    EXPECT_GT(half, styleColor("ButtonBody").red());
    EXPECT_LT(half, styleColor("Border").red());
    int textPixels = 0;
    QImage image = picture();
    QColor text = styleColor("Text");
    for (int y = 5; y < 25; ++y)
        for (int x = 40; x < 80; ++x)
            textPixels += QColor(image.pixel(cx(button, x), cy(button, y))) == text;
    EXPECT_GT(textPixels, 5) << "the caption";
    // Hovered, pressed, then released: one click, at the press.
    move(cx(button, 10), cy(button, 10));
    EXPECT_TRUE(button.hovered);
    EXPECT_EQ(pixel(cx(button, 5), cy(button, 5)), styleColor("ButtonBodyHover"));
    press(cx(button, 10), cy(button, 10));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(button.pressed);
    EXPECT_EQ(pixel(cx(button, 5), cy(button, 5)), styleColor("ButtonBodyPress"));
    release(cx(button, 10), cy(button, 10));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.pressed);
    EXPECT_EQ(pixel(cx(button, 5), cy(button, 5)), styleColor("ButtonBodyHover"));
    // Disabled: its own body, its text dimmed, and clicks reach nobody.
    button.enabled = false;
    button.procPaint();
    EXPECT_EQ(pixel(cx(button, 5), cy(button, 5)), styleColor("ButtonBodyDisable"));
    press(cx(button, 10), cy(button, 10));
    release(cx(button, 10), cy(button, 10));
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, RepeatAndCheckButtons) {
    const auto& values = System::Singleton<Setting::SettingService>::get().system;
    Control::RepeatClickButtonControl repeat(*container, 10, 40, &Media::IconShapes::up);
    repeat.setPlacement(10, 10, 40, 20);
    std::vector<std::string> calls;
    std::vector<std::chrono::steady_clock::time_point> clickTimes;
    repeat.pressHandler = [&](Control::RepeatClickButtonControl&) { calls.push_back("press"); };
    repeat.clickHandler = [&](Control::ButtonControl&) {
        calls.push_back("click");
        clickTimes.push_back(std::chrono::steady_clock::now());
    };
    repeat.releaseHandler = [&](Control::RepeatClickButtonControl&) { calls.push_back("release"); };
    press(cx(repeat, 5), cy(repeat, 5));
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "click"})) << "the press clicks at once";
    // Held: the delay click, then repeats. Only lower bounds hold on any machine: a timer never fires
    // early beyond its coarse slack, while a loaded machine delivers it late. Repeats keep their
    // schedule, so one delivered late can be followed closely by the next: they are bounded from the
    // delay click on, not one by one.
    ASSERT_TRUE(::Test::pumpUntil([&] { return clickTimes.size() >= 4; }, 60000));
    release(cx(repeat, 5), cy(repeat, 5));
    const size_t clicksAtRelease = clickTimes.size();
    const auto atLeast = [](int ms) { return std::chrono::milliseconds(ms * 95 / 100 - 1); };
    EXPECT_GE(clickTimes[1] - clickTimes[0], atLeast(values.keyRepeatDelay)) << "the first repeat waits the delay";
    for (size_t i = 2; i < clicksAtRelease; ++i)
        EXPECT_GE(clickTimes[i] - clickTimes[1], atLeast(values.keyRepeatInterval * static_cast<int>(i - 1)))
            << "repeat " << i;
    pump(values.keyRepeatInterval * 2);
    EXPECT_EQ(clickTimes.size(), clicksAtRelease) << "no click after the release";
    EXPECT_EQ(calls.front(), "press");
    EXPECT_EQ(calls.back(), "release");
    EXPECT_FALSE(repeat.repeatTimer.isRunning());

    Control::CheckButtonControl check(*container, 100, 10, 30, 30);
    std::vector<bool> states;
    check.setCheckHandler([&](Control::CheckButtonControl& c) { states.push_back(c.checked); });
    check.procPaint();
    EXPECT_EQ(pixel(cx(check, 4), cy(check, 4)), styleColor("Grouping")) << "framed and unchecked";
    press(cx(check, 5), cy(check, 5));
    release(cx(check, 5), cy(check, 5));
    press(cx(check, 5), cy(check, 5)); // a second press (even a double click) toggles again
    release(cx(check, 5), cy(check, 5));
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    check.checked = true;
    check.hovered = false;
    check.procPaint();
    EXPECT_EQ(pixel(cx(check, 4), cy(check, 4)), styleColor("ButtonBody")) << "framed and checked";
    check.framed = false;
    check.procPaint();
    EXPECT_EQ(pixel(cx(check, 4), cy(check, 4)), styleColor("Grouping")) << "unframed never shows the body idle";
}

TEST_F(ControlsTest, ScrollBarGeometryAndRequests) {
    Control::ScrollBarControl bar(*container, 10, 10, 16, 0); // vertical, to the bottom
    bar.setPlacement(10, 10, 16, 220);
    bar.procMove();
    EXPECT_TRUE(bar.vertical);
    EXPECT_EQ(bar.arrowSize, 16);
    EXPECT_EQ(bar.trackLength, 220 - 32);
    bar.rangeMin = 0;
    bar.rangeMax = 99;
    bar.setPosition(0, 9);
    EXPECT_FLOAT_EQ(bar.thumbStart, bar.trackLength * 0.0f - 3);
    EXPECT_FLOAT_EQ(bar.thumbEnd, bar.trackLength * 0.1f + 3);
    std::vector<int> requests;
    bar.changeCallback = [&](Control::ScrollBarControl& b, int start) {
        requests.push_back(start);
        b.setPosition(start, start + 9);
    };
    bar.setPosition(10, 19);
    // Page forward requests the last visible line; page back one page; the wheel a line; delta 0
    // counts as forward.
    bar.procLeftDown(5, 200);
    bar.setPosition(10, 19);
    bar.procLeftDown(5, 16);
    bar.setPosition(10, 19);
    bar.procMouseWheel(0, 0, 120);
    bar.procMouseWheel(0, 0, 0);
    EXPECT_EQ(requests, (std::vector<int>{19, 1, 9, 10}));
    // A request equal to the start calls nothing.
    requests.clear();
    bar.requestStart(bar.visibleStart);
    EXPECT_TRUE(requests.empty());
    // The thumb drag: the full track moves the whole range.
    bar.setPosition(0, 9);
    bar.barMouse.procLeftDown(0, 0);
    bar.barMouse.procMouseDrag(0, bar.trackLength);
    EXPECT_EQ(requests.back(), 90) << "clamped to the last start";
    // The whole range visible: setPositionRatio changes nothing, every request gives rangeMin.
    bar.setPosition(0, 99);
    bar.setPositionRatio(0.5f);
    EXPECT_EQ(bar.visibleStart, 0);
    requests.clear();
    bar.requestStart(40);
    EXPECT_TRUE(requests.empty());
    // Arrow lengths: 20 × 16 gets 7 and a track of 6; 5 pixels high no arrows.
    bar.setPlacement(10, 10, 16, 20);
    bar.procMove();
    EXPECT_EQ(bar.arrowSize, 7);
    EXPECT_EQ(bar.trackLength, 6);
    bar.setPlacement(10, 10, 16, 5);
    bar.procMove();
    EXPECT_EQ(bar.arrowSize, 0);
    // The thumb in ButtonBody over the background.
    bar.setPlacement(10, 10, 16, 220);
    bar.procMove();
    bar.setPosition(0, 49);
    bar.procPaint();
    EXPECT_EQ(pixel(cx(bar, 8), cy(bar, 16 + 30)), styleColor("ButtonBody"));
    EXPECT_EQ(pixel(cx(bar, 8), cy(bar, 16 + 150)), styleColor("Background"));
}

TEST_F(ControlsTest, TrackBarRangeAndKnob) {
    Control::TrackBarControl track(*container, 10, 100, 300, 24);
    track.setRange(-50);
    EXPECT_EQ(track.rangeMin, -50);
    EXPECT_EQ(track.rangeMax, 0);
    track.setRange(100);
    std::vector<int> requests;
    track.changeCallback = [&](Control::TrackBarControl& t, int p) {
        requests.push_back(p);
        t.position = p;
        t.positionFraction = static_cast<float>(p - t.rangeMin) / (t.rangeMax - t.rangeMin + 1);
        t.updatePositions();
    };
    track.barMouse.procLeftDown(0, 0);
    track.barMouse.procMouseDrag(track.trackLength, 0);
    EXPECT_EQ(requests.back(), 100) << "a drag of the track's length moves the whole range";
    track.setHighlightRange(20, 40);
    track.procPaint();
    int x = track.fullRect.x + static_cast<int>((track.highlightX[0] + track.highlightX[1]) / 2);
    EXPECT_EQ(pixel(x, track.fullRect.y + 2), styleColor("TrackBarRange"));
}

TEST_F(ControlsTest, EditControlTypingSelectionAndPixels) {
    Control::EditControl edit(*container, 20, 300);
    edit.setPlacement(20, 20, 300, 30);
    edit.text = L"hello world";
    edit.updateTextLayout();
    edit.updateScroll();
    press(cx(edit, 10), cy(edit, 15));
    release(cx(edit, 10), cy(edit, 15));
    EXPECT_TRUE(edit.focused);
    // A double click selects the word; another one the whole line.
    press(cx(edit, 10), cy(edit, 15));
    release(cx(edit, 10), cy(edit, 15));
    EXPECT_EQ(edit.selectionStart, 0);
    EXPECT_EQ(edit.selectionEnd, 5);
    // The selection in TextSelect, the focus border in BorderFocus.
    edit.procPaint();
    EXPECT_EQ(pixel(cx(edit, 0), cy(edit, 15)), styleColor("BorderFocus"));
    QImage image = picture();
    int selected = 0;
    QColor select = styleColor("TextSelect");
    for (int x = 5; x < 30; ++x)
        selected += QColor(image.pixel(cx(edit, x), cy(edit, 6))) == select;
    EXPECT_GT(selected, 10);
    // The shipped style keeps selected text readable (a contrast of 4.5:1, as for body text).
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double text = luminance(styleColor("Text")), back = luminance(select);
    EXPECT_GE((std::max(text, back) + 0.05) / (std::min(text, back) + 0.05), 4.5);
    EXPECT_EQ(QColor(image.pixel(cx(edit, 250), cy(edit, 15))), styleColor("Background"));
    // Typing replaces the selection.
    key(Qt::Key_H, Qt::NoModifier, "H");
    EXPECT_EQ(edit.text, L"H world");
    EXPECT_FALSE(edit.hasSelection());
    // Ctrl+A selects everything and leaves the caret; Shift+Right then selects from the old anchor.
    int caret = edit.caret;
    key(Qt::Key_A, Qt::ControlModifier, "\x01");
    EXPECT_EQ(edit.selectionEnd, edit.textLength);
    EXPECT_EQ(edit.caret, caret);
    // Leaving the control drops the selection.
    press(500, 400);
    release(500, 400);
    EXPECT_FALSE(edit.focused);
    EXPECT_FALSE(edit.hasSelection());
}

TEST_F(ControlsTest, EditControlKeysAndCharacters) {
    Control::EditControl edit(*container, 20, 300);
    edit.setPlacement(20, 20, 300, 60);
    edit.takeFocus();
    auto set = [&](const std::wstring& text, int caret) {
        edit.text = text;
        edit.caret = caret;
        edit.anchor = caret;
        edit.selectionStart = edit.selectionEnd = 0;
        edit.updateTextLayout();
    };
    // Line ends are stored as "\n".
    set(L"a\r\nb\rc", 0);
    EXPECT_EQ(edit.text, L"a\nb\nc");
    // An emoji is one character: Backspace removes it, Left never stops inside it.
    set(L"x😀y", 2);
    edit.procChar(8);
    EXPECT_EQ(edit.text, L"xy");
    // Shift+Delete with a selection cuts; without one it is Backspace; Ctrl+Delete to the line end.
    set(L"abc def", 3);
    edit.selectionStart = 0;
    edit.selectionEnd = 3;
    Platform::setKeyDown(Platform::VK_SHIFT, true);
    edit.procKeyDown(Platform::VK_DELETE);
    Platform::setKeyDown(Platform::VK_SHIFT, false);
    EXPECT_EQ(edit.text, L" def");
    std::wstring clipboard;
    ASSERT_TRUE(System::Clipboard::getText(clipboard));
    EXPECT_EQ(clipboard, L"abc");
    set(L"one\ntwo", 1);
    Platform::setKeyDown(Platform::VK_CONTROL, true);
    edit.procKeyDown(Platform::VK_DELETE);
    Platform::setKeyDown(Platform::VK_CONTROL, false);
    EXPECT_EQ(edit.text, L"o\ntwo");
    // Up on the first line and Down on the last line stay.
    set(L"first\nsecond", 2);
    edit.procKeyDown(Platform::VK_UP);
    EXPECT_EQ(edit.caret, 2);
    edit.procKeyDown(Platform::VK_DOWN);
    EXPECT_EQ(edit.lineStart(edit.caret), 6);
    int onSecond = edit.caret;
    edit.procKeyDown(Platform::VK_DOWN);
    EXPECT_EQ(edit.caret, onSecond);
    // The single-line pattern: Enter deletes the selection and inserts nothing; a pasted line
    // break disappears.
    static const std::wregex singleLine(L"[^\r\n]");
    edit.inputPattern = &singleLine;
    set(L"abc", 3);
    edit.selectionStart = 1;
    edit.selectionEnd = 3;
    edit.procChar(13);
    EXPECT_EQ(edit.text, L"a");
    System::Clipboard::setText(L"x\ny");
    edit.procChar(22);
    EXPECT_EQ(edit.text, L"axy");
    edit.inputPattern = nullptr;
    // Tab without a group types a tab; in a group of one it does nothing and is not consumed.
    set(L"", 0);
    EXPECT_TRUE(edit.procChar(9));
    EXPECT_EQ(edit.text, L"\t");
    edit.join(std::make_shared<std::vector<Control::EditFocusGroup*>>());
    EXPECT_FALSE(edit.procChar(9));
    // A short single line centred vertically scrolls to a negative offset.
    edit.centreY = true;
    set(L"x", 0);
    edit.updateScroll();
    EXPECT_LT(edit.scrollY, 0);
    // Page Down in a box lower than one line moves one line.
    edit.centreY = false;
    edit.setPlacement(20, 20, 300, 10);
    set(L"a\nb\nc", 0);
    edit.procKeyDown(Platform::VK_NEXT);
    EXPECT_EQ(edit.caret, 2);
}

TEST_F(ControlsTest, SliderInputValuesDragsAndTyping) {
    Control::SliderInputControl slider(*container, 20, 20, 24);
    slider.setPlacement(20, 20, 400, 24);
    container->updateChildLayout();
    slider.setRange(0, 0, 100, 0.1);
    EXPECT_EQ(slider.denominator, 10);
    EXPECT_EQ(slider.decimals, 1);
    EXPECT_EQ(slider.text, L"0.0");
    int changed = 0, begun = 0, ended = 0;
    slider.valueChanged = [&](Control::SliderInputControl&) { ++changed; };
    slider.changeBegin = [&](Control::SliderInputControl&) { ++begun; };
    slider.changeEnd = [&](Control::SliderInputControl&) { ++ended; };
    // Expressions go to the script engine; 1/3 becomes 3 steps.
    slider.allowExpressions = true;
    Window::windowHooks().executeCalc = [](const std::string& text) {
        EXPECT_EQ(text, "1/3");
        return 1.0 / 3.0;
    };
    slider.parseText(L"1/3", 0);
    EXPECT_EQ(slider.value, 3);
    EXPECT_EQ(slider.text, L"0.3");
    // Not a number keeps the value; an empty text takes the default.
    Window::windowHooks().executeCalc = nullptr;
    slider.parseText(L"-", 0);
    slider.parseText(L".", 0);
    EXPECT_EQ(slider.value, 3);
    slider.parseText(L"", 0);
    EXPECT_EQ(slider.value, 0);
    // Ten digits with step 1: limited to the int range, then to the maximum.
    slider.setRange(0, 0, 1000, 1);
    slider.parseText(L"9999999999", 0);
    EXPECT_EQ(slider.value, 1000);
    EXPECT_EQ(begun, 1) << "one change bracket";
    // Formats: two decimals, zero text.
    slider.setRange(0, -100, 100, 0.01);
    for (auto [steps, expected] : std::vector<std::pair<int, const wchar_t*>>{{5, L"0.05"}, {123, L"1.23"}, {-7, L"-0.07"}, {0, L"0.00"}}) {
        slider.value = steps;
        slider.formatValue();
        EXPECT_EQ(slider.text, expected);
    }
    slider.zeroText = L"なし";
    slider.value = 0;
    slider.formatValue();
    EXPECT_EQ(slider.text, L"");
    // Drag steps for 0.01 on the range over the slider: the candidates 100, 50, 25, 5, 1.
    Window::windowHooks().sliderSettings = [] { return Window::SliderSettings{0, 100, false}; };
    slider.computeDragSteps();
    EXPECT_FLOAT_EQ(slider.dragSpeed, 100.0f) << "one whole unit per pixel";
    EXPECT_EQ(slider.dragSnap, 100);
    Window::windowHooks().sliderSettings = [] { return Window::SliderSettings{2, 100, false}; };
    slider.computeDragSteps();
    EXPECT_FLOAT_EQ(slider.dragSpeed, 50.0f) << "20000 steps over 400 pixels";
    EXPECT_EQ(slider.dragSnap, 50) << "100, then 50: no longer above the speed";
    EXPECT_EQ(slider.fineStep, 5) << "100, 50, 25, 5";
    // A drag: Right arrow adds one step without moving, later movement keeps it.
    slider.zeroText.clear();
    slider.setValue(0);
    slider.applyValue(0);
    Control::SliderInputControl::SliderButton& area = slider.sliderButton;
    int x = area.fullRect.x + 50, y = area.fullRect.y + 10;
    press(x, y);
    move(x + 10, y, Qt::LeftButton);
    int afterTen = slider.value;
    EXPECT_EQ(afterTen, 10 * 50 - (10 * 50) % 50) << "whole snaps of 50 steps";
    key(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(slider.value, afterTen + 1);
    move(x + 11, y, Qt::LeftButton);
    EXPECT_EQ(slider.value, 11 * 50 + 1);
    release(x + 11, y);
    EXPECT_EQ(ended, begun);
    // A click without movement opens text entry with all selected; Enter keeps the typed value.
    slider.setRange(0, 0, 100, 1);
    x = area.fullRect.x + 20;
    press(x, y);
    release(x, y);
    ASSERT_TRUE(slider.edit.visible);
    EXPECT_TRUE(slider.edit.focused);
    EXPECT_EQ(slider.edit.selectionEnd, slider.edit.textLength);
    key(Qt::Key_4, Qt::NoModifier, "4");
    key(Qt::Key_2, Qt::NoModifier, "2");
    EXPECT_EQ(slider.value, 42);
    // The wheel away from the user over the edit part: one step down.
    slider.edit.procMouseWheel(0, 0, 120);
    EXPECT_EQ(slider.value, 41);
    key(Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_FALSE(slider.edit.visible);
    EXPECT_EQ(slider.value, 41);
    EXPECT_EQ(ended, begun) << "leaving the field ends the typing gesture";
    EXPECT_FALSE(slider.changing);
    // Narrower than the number field and both buttons: no buttons unless asked for.
    slider.setPlacement(20, 20, slider.numberFieldWidth, 24);
    container->updateChildLayout();
    EXPECT_FALSE(slider.decrementButton.visible);
    slider.alwaysShowStepButtons = true;
    slider.procMove();
    EXPECT_TRUE(slider.decrementButton.visible);
}

// A typed text whose value is no finite number leaves the value alone, whether the script engine
// gives it or the plain reading does; plain numbers read the same under a decimal-comma locale.
TEST_F(ControlsTest, SliderInputIgnoresTextThatIsNoFiniteNumber) {
    Control::SliderInputControl slider(*container, 20, 20, 24);
    slider.setPlacement(20, 20, 400, 24);
    container->updateChildLayout();
    slider.setRange(0, -100, 100, 0.1);
    int changed = 0;
    slider.valueChanged = [&](Control::SliderInputControl&) { ++changed; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const wchar_t* text;
        bool expression;
        double engineResult;
    };
    for (const Case& c : {Case{L"0/0", true, nan}, Case{L"1/0", true, inf}, Case{L"-1/0", true, -inf},
                          Case{L"nan", false, 0}, Case{L"inf", false, 0}, Case{L"-infinity", false, 0}}) {
        SCOPED_TRACE(::testing::Message() << System::toUtf8(c.text));
        slider.allowExpressions = c.expression;
        Window::windowHooks().executeCalc = [&c](const std::string&) { return c.engineResult; };
        slider.setValue(4.2);
        changed = 0;
        slider.parseText(c.text, 0);
        // A wheel notch over the same text.
        slider.parseText(c.text, 1);
        EXPECT_EQ(slider.value, 42);
        EXPECT_EQ(slider.text, L"4.2");
        EXPECT_EQ(changed, 0);
    }
    Window::windowHooks().executeCalc = nullptr;
    slider.allowExpressions = false;
    {
        ::Test::DecimalCommaLocale comma;
        if (!comma.active())
            GTEST_SKIP() << "no decimal-comma locale could be made";
        slider.parseText(L"2.5", 0);
        EXPECT_EQ(slider.value, 25);
        EXPECT_EQ(slider.text, L"2.5");
        slider.allowExpressions = true;
        slider.parseText(L"-7.5", 0);
        EXPECT_EQ(slider.value, -75) << "an expression without an engine is read as a plain number";
    }
}

TEST_F(ControlsTest, LabelsHeadersLayoutsAndRects) {
    Control::TextButtonControl below(*container, 10, 10, 200, 30, 0);
    Control::TextControl label(*container, 10, 10, 200, 30, L"ラベル", 0);
    int clicks = 0;
    below.clickHandler = [&](Control::ButtonControl&) { ++clicks; };
    press(cx(below, 20), cy(below, 10));
    release(cx(below, 20), cy(below, 10));
    EXPECT_EQ(clicks, 1) << "a label is never an input target";
    label.borderBrush = label.brush(Resource::StyleBrushList::Border);
    label.backgroundBrush = label.brush(Resource::StyleBrushList::Background);
    label.procPaint();
    EXPECT_EQ(pixel(cx(label, 0), cy(label, 15)), styleColor("Border"));
    EXPECT_EQ(pixel(cx(label, 5), cy(label, 0)), styleColor("Border"));
    EXPECT_EQ(pixel(cx(label, 5), cy(label, 3)), styleColor("Background")) << "inside the border";

    Control::TitleHeaderControl header(*container, L"タイトル");
    EXPECT_EQ(header.fullRect.h, Setting::TitleHeaderHeight + 2);
    EXPECT_EQ(header.closeButton.fullRect.x + header.closeButton.fullRect.w, header.fullRect.x + header.fullRect.w - 4);
    header.procPaint();
    EXPECT_EQ(pixel(header.fullRect.x + 300, header.fullRect.y + 3), styleColor("TitleHeader"));
    EXPECT_EQ(pixel(header.fullRect.x + 300, header.fullRect.y + header.fullRect.h - 1), styleColor("Background"));
    // The close button hides the shown client; on a hidden one it does nothing.
    header.closeButton.clickHandler(header.closeButton);
    EXPECT_TRUE(client->isHidden());
    header.closeButton.clickHandler(header.closeButton);
    EXPECT_TRUE(client->isHidden());

    Control::LayoutControl layout(*container, 0, 0, 400, 200);
    layout.leftFraction = 0.5f;
    layout.updateRect();
    EXPECT_EQ(layout.fullRect.x, container->inner.x + 200);
    EXPECT_EQ(layout.fullRect.w, 200);
}

TEST_F(ControlsTest, ListItemRowsScrollAndSwap) {
    struct Row : Control::ListItemBase, Control::TextButtonControl {
        Row(Window::ControlContainer& c, int height, int order) : TextButtonControl(c, 0, 0, 0, height, 0), order(order) {
            control = this;
        }
        int getOrder() override { return order; }
        void setOrder(int o) override { order = o; }
        bool canMove() override { return true; }
        int order;
    };
    Control::ListItemControl list(*container, 0);
    list.setPlacement(10, 10, 300, 100);
    auto addRow = [&](int height) {
        auto row = std::make_unique<Row>(list.rowsContainer, height, static_cast<int>(list.rows.size()));
        row->list = &list;
        list.rows.push_back(std::move(row));
        list.layoutItems();
        list.procMove();
    };
    addRow(40);
    addRow(40);
    EXPECT_FALSE(list.scrollBar.visible);
    EXPECT_EQ(list.rows[0]->control->fullRect.w, 300);
    addRow(40);
    EXPECT_TRUE(list.scrollBar.visible);
    EXPECT_EQ(list.rows[0]->control->fullRect.w, 300 - Setting::ScrollBarSize);
    list.setScroll(1000);
    EXPECT_EQ(list.scrollPosition(), 120 - 100);
    list.setScroll(0);
    list.procMove();
    // Held 3 pixels above its top: no move; 5 pixels: swaps with the previous row.
    Row* second = static_cast<Row*>(list.rows[1].get());
    second->dragging = true;
    list.dragItem(second, second->fullRect.y - 3);
    EXPECT_EQ(list.indexOf(second), 1);
    list.dragItem(second, second->fullRect.y - 5);
    EXPECT_EQ(list.indexOf(second), 0);
    // The first row upward changes nothing.
    list.dragItem(second, second->fullRect.y - 20);
    EXPECT_EQ(list.indexOf(second), 0);
}

TEST_F(ControlsTest, InputFieldsTitleAndZoomGauge) {
    Control::ButtonInputControl colour(*container, 10, 100);
    colour.setPlacement(10, 10, 100, 24);
    static const std::wregex code(L"^([0-9a-zA-Z]{6}|)$");
    static const std::wregex chars(L"[0-9a-zA-Z]");
    colour.pattern = &code;
    colour.edit.inputPattern = &chars;
    colour.placeholderText = L"未指定";
    colour.defaultText = L"";
    colour.text = L"ff0000";
    int commits = 0;
    colour.commitHandler = [&](Control::ButtonInputControl&) { ++commits; };
    colour.beginEdit();
    colour.edit.procChar(1);
    for (wchar_t c : std::wstring(L"00ff0"))
        colour.edit.procChar(c);
    EXPECT_EQ(colour.text, L"ff0000") << "five characters leave the value";
    colour.edit.procChar(L'0');
    EXPECT_EQ(colour.text, L"00ff00");
    colour.edit.procKeyDown(Platform::VK_ESCAPE);
    EXPECT_FALSE(colour.edit.visible);
    EXPECT_EQ(colour.text, L"00ff00");
    colour.setInputText(L"red", false, false);
    EXPECT_EQ(colour.text, L"") << "a value that does not match becomes the default";
    EXPECT_GE(commits, 1);

    Control::TextClearButtonControl file(*container, 10);
    file.setPlacement(10, 60, 200, 20);
    int cleared = 0;
    file.clearAction = [&] { ++cleared; };
    bool allowed = false;
    file.clearFilter = [&] { return allowed; };
    move(cx(file, 10), cy(file, 10));
    EXPECT_FALSE(file.clearShown);
    move(500, 500);
    allowed = true;
    move(cx(file, 190), cy(file, 10));
    EXPECT_TRUE(file.clearShown);
    EXPECT_TRUE(file.overClear);
    press(cx(file, 190), cy(file, 10));
    release(cx(file, 190), cy(file, 10));
    EXPECT_EQ(cleared, 1);

    Component::WindowTitleControl title(*container, 24, L"タイトル", nullptr);
    auto* a = title.addIconButton(&Media::IconShapes::menu);
    auto* b = title.addIconButton(&Media::IconShapes::menu);
    auto* c = title.addCloseButton(client.get());
    int right = title.fullRect.x + title.fullRect.w;
    EXPECT_EQ(c->fullRect.x, right - 24);
    EXPECT_EQ(b->fullRect.x, right - 48);
    EXPECT_EQ(a->fullRect.x, right - 72) << "the first button three button widths from the right";

    Control::ZoomGaugeControl gauge(*container, 10, 200, 26 * 10, 20);
    std::vector<int> values;
    gauge.onChange = [&](Control::ZoomGaugeControl& g, int zoom) {
        values.push_back(zoom);
        g.value = zoom;
    };
    EXPECT_EQ(gauge.segmentCount, 26);
    EXPECT_EQ(gauge.valueAt(gauge.offset + 25 * 10 + 5), 100000) << "the right-most segment";
    EXPECT_EQ(gauge.valueAt(gauge.offset + 1000), 100000);
    int first = gauge.valueAt(gauge.offset + 5);
    EXPECT_GT(first, 30);
    EXPECT_LT(first, 40) << "between the second and third entries";
    gauge.value = 100000;
    gauge.procMouseWheel(0, 0, 120);
    EXPECT_TRUE(values.empty()) << "already at the largest step";
    gauge.procMouseWheel(0, 0, -120);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_LT(values[0], 100000);
    Control::ZoomGaugeControl narrow(*container, 10, 230, 40, 20);
    EXPECT_EQ(narrow.segmentWidth, 1);
}

// A control that notes its layouts and may do something then.
class LaidOut : public Window::WindowControl {
public:
    LaidOut(Window::ControlContainer& container, std::vector<std::string>& log, std::string name)
        : WindowControl(container, 0, 0, 10, 10), log(log), name(std::move(name)) {}
    LaidOut(Window::WindowControl& parent, std::vector<std::string>& log, std::string name)
        : WindowControl(parent, 0, 0, 5, 5), log(log), name(std::move(name)) {}
    void procPaint() override {}
    void procMove() override {
        log.push_back(name);
        if (onMove)
            onMove();
    }
    std::vector<std::string>& log;
    std::string name;
    std::function<void()> onMove;
};

// A control made inside a parent follows the parent and the parent's earlier children in its
// container's list; a layout pass passes over a child another child's procMove destroyed, and the
// next pass lays out a control made where the destroyed one was.
TEST_F(ControlsTest, ChildrenKeepTheirOrderAndALayoutPassPassesOverTheDestroyed) {
    std::vector<std::string> log;
    LaidOut parent(*container, log, "parent");
    LaidOut first(parent, log, "first");
    LaidOut later(*container, log, "later");
    LaidOut second(parent, log, "second");
    EXPECT_EQ(container->children,
              (std::vector<Window::WindowControl*>{&parent, &first, &second, &later}));

    // The destroyed control's memory stays, cleared: a call on it after its destruction would crash.
    alignas(LaidOut) unsigned char place[sizeof(LaidOut)];
    auto* doomed = new (place) LaidOut(*container, log, "doomed");
    LaidOut last(*container, log, "last");
    first.onMove = [&] {
        doomed->~LaidOut();
        std::memset(place, 0, sizeof place);
    };
    log.clear();
    container->updateChildLayout();
    EXPECT_EQ(log, (std::vector<std::string>{"parent", "first", "second", "later", "last"}));
    EXPECT_EQ(std::count(container->children.begin(), container->children.end(),
                         reinterpret_cast<Window::WindowControl*>(place)),
              0);
    first.onMove = nullptr;
    auto* again = new (place) LaidOut(*container, log, "again");
    log.clear();
    container->updateChildLayout();
    EXPECT_EQ(log, (std::vector<std::string>{"parent", "first", "second", "later", "last", "again"}));
    again->~LaidOut();

    // A control kept past its container (a handler held it while its owner went) forgets it.
    auto owned = std::make_unique<Window::ControlContainer>(client.get(), 200, &client->rect, &client->rect);
    auto kept = std::make_unique<LaidOut>(*owned, log, "kept");
    ASSERT_EQ(kept->container, owned.get());
    owned.reset();
    EXPECT_EQ(kept->container, nullptr);
    kept.reset();
}

} // namespace
