#pragma once
// The level meter at the right edge of the preview: two bars (left, right channel) in dB from -60 at
// the bottom to 0 at the top, in green, yellow and red zones split at the player's thresholds, lit up
// to the bar level, with a peak mark and an average mark.
//
// Threads: UI thread only; the preview window writes the record and then paints.

#include "window/window_control.h"

#include <string>

namespace Component {

// {frame, left[4], right[4]}: per channel bar level, average mark, peak mark and a spare value, in dB.
struct LevelRecord {
    int frame = 0;
    float left[4] = {-60, -60, -60, -60};
    float right[4] = {-60, -60, -60, -60};
};

class LevelMeterControl : public Window::WindowControlRenderTarget {
public:
    LevelMeterControl(Window::ControlContainer& container, int x, int y, int w, int h);

    void procPaint() override;
    void procMove() override;
    void procMouseEnter() override { procPaint(); }
    void procMouseLeave() override { procPaint(); }

    // The pixel height of d dB in a meter height pixels high.
    static int levelHeight(float d, int height);

    LevelRecord record;
    int barWidth = 1, meterHeight = 1, markHeight = 3;
    int yellowHeight = 0, redHeight = 0;
    // The thresholds in dB (the player's settings), read at every layout.
    int thresholdYellow = -20, thresholdRed = -3;

private:
    void paintBar(int left, const float* values);
    const Platform::Brush* colour(const char* key, int index);
};

} // namespace Component
