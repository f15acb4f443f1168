#pragma once
// The player bar along the bottom of the preview window: a time counter, a track bar over the
// scene's frames and the playback and cursor buttons. It shows the cursor frame (the play frame
// while playing), the timeline's visible range and the frame-range selection, and drives the player
// and the cursor.
//
// Threads: UI thread only.

#include "core/event_service.h"
#include "window/control/button_control.h"
#include "window/control/scroll_bar_control.h"
#include "window/window_control.h"

#include <array>
#include <string>

namespace Component {

class TimeCounterControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    TimeCounterControl(Window::ControlContainer& container);
    void procPaint() override;

    // The counter's text for a frame of a rate / scale scene.
    static std::wstring text(int frame, int rate, int scale);
    // The width the widest text takes, plus 2 pixels.
    int preferredWidth();
};

class PlayerNavigateControl : public Window::WindowControlRenderTarget, public Event::EventInstance {
public:
    // The bar spans the container's width, height pixels high at its bottom.
    PlayerNavigateControl(Window::ControlContainer& container, int height);

    void procPaint() override;
    void procMove() override;

    // Track bar from the scene (range, position, highlighted ranges); repaints when anything changed.
    void update();
    // Enables the frame and section buttons for the cursor and the focus object.
    void updateButtons();
    // The range buttons: the cursor becomes the start (end) of the frame-range selection.
    void setRangeStart();
    void setRangeEnd();

    int barHeight;
    Window::ControlContainer children;
    TimeCounterControl counter;
    Control::TrackBarControl track;
    Control::IconButtonControl playButton;
    Control::IconButtonControl stopButton;
    Control::RepeatClickButtonControl previousFrameButton;
    Control::RepeatClickButtonControl nextFrameButton;
    Control::IconButtonControl previousSectionButton;
    Control::IconButtonControl nextSectionButton;
    Control::IconButtonControl rangeStartButton;
    Control::IconButtonControl rangeEndButton;

private:
    void setPlayingLook(bool playing);
    // What the track bar was last set from: length, position and the two ranges.
    std::array<int, 6> shown_ = {-1, -1, -1, -1, -2, -2};
};

} // namespace Component
