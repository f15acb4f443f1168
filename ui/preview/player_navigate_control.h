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

// The speaker button: a vertical drag sets the playback volume (0..100 %); its menu the tens.
class VolumeButtonControl : public SliderButtonControl {
public:
    explicit VolumeButtonControl(Window::ControlContainer& container);
    int getValue() override;
    std::wstring getValueText() override;
    void setValue(int startValue, int delta) override;
    void procContextMenu(int x, int y) override;
    // Stores the volume and hands it to the sound output.
    static void setVolume(int percent);
};

// The magnifier button: a vertical drag with the left button zooms the preview (1 % a step, from
// the fit zoom when it shows at fit); with the right button it scrolls the picture.
class ZoomButtonControl : public Control::BitmapButtonControl {
public:
    explicit ZoomButtonControl(Window::ControlContainer& container);
    void procLeftDown(int x, int y) override;
    void procRightDown(int x, int y) override;
    void procMouseDrag(int x, int y) override;
    void procCaptureLost() override;
    // The zoom steps menu.
    void procContextMenu(int x, int y) override;
    // The zoom after a drag of dy pixels from a zoom (fit already replaced by its percentage).
    static int dragZoom(int startZoom, int dy);

    bool scrolling = false;
    int startZoom = 0;
    int startScrollX = 0, startScrollY = 0;
};

class PlayerNavigateControl : public Window::WindowControlRenderTarget, public Event::EventInstance {
public:
    // The bar spans the container's width, height pixels high at its bottom.
    PlayerNavigateControl(Window::ControlContainer& container, int height);

    void procPaint() override;
    void procMove() override;
    void procContextMenu(int x, int y) override;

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
    VolumeButtonControl volumeButton;
    ZoomButtonControl zoomButton;

private:
    void setPlayingLook(bool playing);
    // What the track bar was last set from: length, position and the two ranges.
    std::array<int, 6> shown_ = {-1, -1, -1, -1, -2, -2};
};

} // namespace Component
