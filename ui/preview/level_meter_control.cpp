/*
 * Draws the two-channel level meter into its own render target. procMove turns the control size
 * and the dB thresholds into pixel heights, and procPaint/paintBar use those heights. A change of
 * size or thresholds therefore shows only after procMove runs again. Each bar is split at its
 * level into lit and dim bands of the green, yellow and red zones, cut by tick gaps every 5 dB and
 * topped by a peak mark and an average mark. Brushes come from the style file and are cached per
 * key and index.
 */
#include "ui/preview/level_meter_control.h"

#include "media/style_config.h"
#include "media/style_set.h"
#include "platform/draw/brush.h"
#include "platform/draw/draw_target.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Component {

LevelMeterControl::LevelMeterControl(Window::ControlContainer& container, int x, int y, int w, int h)
    : WindowControlRenderTarget(container, x, y, w, h) {}

// Maps -60..0 dB linearly onto 0..height pixels, clamped at both ends and rounded. Example: d =
// -20 with height 300 gives 40/60 × 300 = 200; d = -70 clamps to 0.
int LevelMeterControl::levelHeight(float d, int height) {
    return int(std::lroundf(float(height) * std::clamp((d + 60) / 60, 0.0f, 1.0f)));
}

void LevelMeterControl::procMove() {
    const int width = fullRect.w, height = fullRect.h;
    // There are two bars with a 2 px margin on the left and a 4 px step between them. For a width
    // of 100, each bar is (100 - 6) / 2 = 47 px, with the left bar at x 2 and the right bar at 47
    // + 4 = 51.
    barWidth = std::max((width - 6) / 2, 1);
    meterHeight = std::max(height, 1);
    // A mark is half a percent of the meter height, but never less than 3 px.
    markHeight = std::max(height / 200, 3);
    yellowHeight = levelHeight(float(std::clamp(thresholdYellow, -60, 0)), meterHeight);
    redHeight = levelHeight(float(std::clamp(thresholdRed, -60, 0)), meterHeight);
}

const Platform::Brush* LevelMeterControl::colour(const char* key, int index) {
    // One brush per style colour, made once for the program's life.
    static std::map<std::pair<std::string, int>, Platform::Ref<Platform::Brush>> made;
    // operator[] inserts an empty slot on the first lookup, and the brush is made then. An index
    // past the end of the style list takes the last colour. An unreadable or empty entry leaves
    // opaque black.
    auto& slot = made[{key, index}];
    if (!slot) {
        Platform::ColorF c{0, 0, 0, 1};
        try {
            const auto colours = Resource::parseColorList(Media::StyleConfig::readText("Color", key));
            if (!colours.empty())
                c = colours[std::min<size_t>(size_t(index), colours.size() - 1)];
        } catch (const std::exception&) {
        }
        slot.reset(Platform::Brush::createSolid(c));
    }
    return slot.get();
}

void LevelMeterControl::paintBar(int left, const float* values) {
    const int bottom = fullRect.h;
    const float ox = float(originX), oy = float(originY);
    // band fills pixel rows from..to counted upward from the bottom, so the top edge is bottom -
    // to. A range where to is not above from draws nothing.
    auto band = [&](int from, int to, const Platform::Brush* brush) {
        if (to > from)
            target->fillRectangle({float(left) + ox, float(bottom - to) + oy, float(left + barWidth) + ox,
                                   float(bottom - from) + oy},
                                  *brush);
    };
    const int Y = yellowHeight, R = redHeight, top = meterHeight;
    const int L = levelHeight(values[0], meterHeight);
    // Colour index 0 is the lit shade and index 1 the dim one. The zone that holds the level L is
    // split at L. Example: with Y = 200 and R = 285, L = 150 gives lit green 0..150, dim green
    // 150..200, dim yellow 200..285 and dim red above.
    if (L < Y) {
        band(0, L, colour("LevelMeterGreen", 0));
        band(L, Y, colour("LevelMeterGreen", 1));
        band(Y, R, colour("LevelMeterYellow", 1));
        band(R, top, colour("LevelMeterRed", 1));
    } else if (L < R) {
        band(0, Y, colour("LevelMeterGreen", 0));
        band(Y, L, colour("LevelMeterYellow", 0));
        band(L, R, colour("LevelMeterYellow", 1));
        band(R, top, colour("LevelMeterRed", 1));
    } else {
        band(0, Y, colour("LevelMeterGreen", 0));
        band(Y, R, colour("LevelMeterYellow", 0));
        band(R, L, colour("LevelMeterRed", 0));
        band(L, top, colour("LevelMeterRed", 1));
    }
    const Platform::Brush* background = colour("Background", 0);
    // Eleven 1 px lines in the background colour, at -5, -10, … -55 dB, cut the bar into segments.
    for (int d = -5; d >= -55; d -= 5) {
        const int h = levelHeight(float(d), meterHeight);
        band(h, h + 1, background);
    }
    auto mark = [&](float d, const Platform::Brush* brush) {
        const int h = levelHeight(d, meterHeight);
        band(std::max(h - markHeight, 0), h, brush);
    };
    // The peak mark takes the lit colour of the zone its height falls in. The average mark is
    // drawn last, in the background colour, so it stays visible over any band.
    const int peak = levelHeight(values[2], meterHeight);
    mark(values[2], peak < Y ? colour("LevelMeterGreen", 0) : peak < R ? colour("LevelMeterYellow", 0)
                                                                        : colour("LevelMeterRed", 0));
    mark(values[1], background);
}

void LevelMeterControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    fillRectangle(colour("Background", 0));
    // The left channel draws at x 2 and the right channel after the left bar plus 4 px.
    paintBar(2, record.left);
    paintBar(barWidth + 4, record.right);
}

} // namespace Component
