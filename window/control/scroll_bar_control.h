#pragma once
// The range controls of the widget library. Neither moves itself: input computes a requested value
// and hands it to the owner's changeCallback; the owner applies it with the setter (or not), which
// recomputes the fractions and pixel positions; the owner repaints.
//
// Control::ScrollBarControl shows which inclusive part [visibleStart, visibleEnd] of [rangeMin,
// rangeMax] is visible: two auto-repeating arrow buttons (lineStep), page clicks beside the thumb,
// the wheel (lineStep), and a draggable thumb (a sub-target at depth 300) that overhangs its exact
// extent by 3 pixels at each end. Control::TrackBarControl is the player's horizontal position bar:
// a position, a draggable knob and two highlighted sub-ranges. UI thread only.

#include "window/control/button_control.h"

#include <functional>

namespace Control {

class ScrollBarControl : public Window::WindowControlRenderTarget {
public:
    // The thumb, a sub-target above the bar.
    class BarMouse : public Window::WindowMouse {
    public:
        explicit BarMouse(ScrollBarControl& owner);
        void procLeftDown(int x, int y) override;
        void procMouseDrag(int x, int y) override;
        void procMouseEnter() override;
        void procMouseLeave() override;
        void procCaptureLost() override;
        ScrollBarControl& owner;
        Window::Rect area;
    };

    // Vertical when h < 1 (arrows up and down); horizontal when w < 1 (arrows left and right);
    // otherwise vertical exactly when w < h, with arrows without icons.
    ScrollBarControl(ControlContainer& container, int x, int y, int w, int h);
    ~ScrollBarControl() override;

    // Clamps into the range and recomputes; no repaint, no callback.
    void setPosition(int start, int end);
    // The middle of the visible part at a fraction of the range, its length kept.
    void setPositionRatio(float fraction);
    // The one way input moves the bar: clamps and, when it differs, calls changeCallback.
    void requestStart(int start);

    void procLeftDown(int x, int y) override;
    void procMouseWheel(int x, int y, int delta) override;
    void procPaint() override;
    void procMove() override;

    Platform::Brush* backgroundBrush;
    int rangeMin = 0, rangeMax = 0;
    int visibleStart = 0, visibleEnd = 0;
    int lineStep = 1;
    bool vertical;
    int arrowSize = 0;
    int trackLength = 0;
    float visibleStartFraction = 0.0f, visibleEndFraction = 1.0f;
    float thumbStart = 0, thumbEnd = 0;
    int dragStartPosition = 0;
    std::function<void(ScrollBarControl&, int requestedStart)> changeCallback;
    Window::ControlContainer children;
    RepeatClickButtonControl upButton;
    RepeatClickButtonControl downButton;
    BarMouse barMouse;

private:
    void updateThumb();
    Platform::Brush* thumbBrush();
};

class TrackBarControl : public Window::WindowControlRenderTarget {
public:
    class BarMouse : public Window::WindowMouse {
    public:
        explicit BarMouse(TrackBarControl& owner);
        void procLeftDown(int x, int y) override;
        void procMouseDrag(int x, int y) override;
        void procMouseEnter() override;
        void procMouseLeave() override;
        void procCaptureLost() override;
        TrackBarControl& owner;
        Window::Rect area;
    };

    TrackBarControl(ControlContainer& container, int x, int y, int w, int h);

    // The range [min(n, 0), max(n, 0)]; position and sub-ranges clamped into it.
    void setRange(int n);
    void setHighlightRange(int start, int end);
    void setHighlightRange2(int start, int end);
    void updatePositions();
    void requestPosition(int value);

    void procLeftDown(int x, int y) override;
    void procPaint() override;
    void procMove() override;

    int rangeMin = 0, rangeMax = 0;
    int position = 0;
    int highlightStart = 0, highlightEnd = 0;
    int highlightStart2 = 0, highlightEnd2 = 0;
    int trackLength = 0;
    float knobHalfWidth = 3;
    float insetY = 0;
    float positionFraction = 0;
    float positionX = 0;
    int dragStartPosition = 0;
    float highlightFractions[2] = {0, 0}, highlightX[2] = {0, 0};
    float highlightFractions2[2] = {0, 0}, highlightX2[2] = {0, 0};
    std::function<void(TrackBarControl&, int requestedPosition)> changeCallback;
    BarMouse barMouse;

private:
    void clampRange(int& start, int& end, float (&fractions)[2]);
    Platform::Brush* knobBrush();
};

} // namespace Control
