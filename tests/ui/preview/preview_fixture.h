#pragma once
// The preview window as a user meets it, on top of the timeline's program fixture: a scene with a
// tone, the window's picture read back, the level meter's lit pixels.

#include "tests/support/temp_dir.h"
#include "tests/ui/timeline/timeline_fixture.h"
#include "window/window_control.h"

#include <QImage>
#include <QRect>

#include <string>

namespace Component {
class LevelMeterControl;
}

namespace PreviewTest {

// A 44100 Hz stereo 16-bit WAV of a 440 Hz sine at half scale, seconds long, written into dir.
std::string writeSineWave(const ::Test::TempDir& dir, const char* name, double seconds);
// The current scene set to 640 x 360 at 30 fps, as the scene dialog sets it.
void setScene640x360();
// The current scene at 640 x 360, 30 fps, a red figure and the tone file from frame 0, the cursor
// at 0 and its frame on show in the preview.
bool makeToneScene(const std::string& tone);
// The main window's picture as last painted.
QImage shot();
QRect toQRect(const Window::Rect& r);
// Whether the left bar's bottom pixel shows the green zone's first (lit) colour.
bool greenLit(const Component::LevelMeterControl& meter);

} // namespace PreviewTest
