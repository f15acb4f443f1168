/*
 * Draws the ruler above the timeline's object area and hands its mouse input to another control.
 * Painting reads the current scene's zoom, scroll frame, frame range and cursor frame, and uses
 * the owning EditComponent's frameToX so the range and cursor line up with the object area.
 * Presses and wheel turns are passed to target with their points moved into target's coordinates,
 * and a press also hands over the mouse service's pressed control. The context menu offers
 * clearing the frame range and then appends the owner's window menu.
 */
#include "ui/timeline/time_gauge_control.h"

#include "core/wide_format.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "edit/edit_service.h"
#include "edit/scene.h"
#include "media/resource_service.h"
#include "media/style_set.h"
#include "ui/timeline/edit_component.h"
#include "window/window_menu.h"

#include <algorithm>
#include <cmath>

namespace Component {

using Brushes = Resource::StyleBrushList;

TimeGaugeControl::TimeGaugeControl(Window::ControlContainer& container, EditComponent& owner)
    : Window::WindowControlRenderTarget(container, 0, 0, 0, 0), component(owner), edit(owner.edit) {
    takesContextMenu = true;
    takesRightButton = true;
    takesWheel = true;
}

// Zoom is pixels per frame times 10000, so this gives the frames that span about 10 × displayScale
// pixels, never below 1. At scale 1.0 and zoom 10000 (1 px per frame) it gives 10; at zoom 20000
// it gives 5. A zoom of 0 or less is treated as 1.
int TimeGaugeControl::minorStep(int zoom, float displayScale) {
    const int64_t scaled = std::lround(displayScale * 10.0);
    return static_cast<int>(std::max<int64_t>(1, scaled * 10000 / std::max(1, zoom)));
}

// Forwards only while this control holds the press. Repointing pressed to target lets the drag and
// release that follow reach target directly. For example, with the gauge at y 0 and target at y
// 20, a press at y 8 reaches target at y -12.
void TimeGaugeControl::forwardPress(int x, int y, bool left) {
    auto* mouse = Window::WindowMouseService::current();
    if (!target || !mouse || mouse->pressed != this)
        return;
    mouse->pressed = target;
    const int tx = x + fullRect.x - target->fullRect.x, ty = y + fullRect.y - target->fullRect.y;
    if (left)
        target->procLeftDown(tx, ty);
    else
        target->procRightDown(tx, ty);
}

void TimeGaugeControl::procLeftDown(int x, int y) { forwardPress(x, y, true); }

void TimeGaugeControl::procRightDown(int x, int y) { forwardPress(x, y, false); }

void TimeGaugeControl::procMouseWheel(int x, int y, int delta) {
    if (target)
        target->procMouseWheel(x + fullRect.x - target->fullRect.x, y + fullRect.y - target->fullRect.y, delta);
}

// The clear item re-reads the current scene when clicked, not the scene captured for the menu. It
// does nothing when there is no range. Otherwise it repaints and fires rangeSelectEvent with -1,
// -1 so listeners also see the range cleared.
void TimeGaugeControl::procContextMenu(int, int) {
    Window::PopupMenu menu;
    auto& scene = edit.currentScene();
    auto item = menu.insertItem(L"フレーム範囲選択を解除", [this] {
        auto& s = edit.currentScene();
        if (s.rangeStart == -1 && s.rangeEnd == -1)
            return;
        s.rangeStart = -1;
        s.rangeEnd = -1;
        procPaint();
        if (auto* events = Event::EventService::current())
            events->fireEvent(events->rangeSelectEvent, -1, -1);
    });
    item.enable(scene.rangeStart >= 0 && scene.rangeEnd >= 0);
    menu.insertSeparator();
    component.appendWindowMenu(menu);
    menu.show();
}

void TimeGaugeControl::procPaint() {
    if (!paintable() || fullRect.w <= 0 || fullRect.h <= 0)
        return;
    const auto& scene = edit.currentScene();
    const int W = fullRect.w, H = fullRect.h;
    Window::ControlPaintScope scope(*this);
    fillRectangle(0, 0, static_cast<float>(W), static_cast<float>(H), brush(Brushes::Background));
    auto& format = Resource::ResourceService::Get().textFormats[Resource::TextFormatList::TimeGauge];
    const int halfH = static_cast<int>(H * 0.5), threeQuarterH = static_cast<int>(H * 0.75);
    // Places the label's baseline area so the text ends just above the middle line where major
    // ticks start.
    const int labelY = static_cast<int>(std::round(H * 0.5 - format.getLineHeight())) + 1;
    // Both range ends must be set. The lower half is first shaded as outside, then start to end+1
    // as selected, so the end frame is drawn inclusively.
    if (scene.rangeStart >= 0 && scene.rangeEnd >= 0) {
        fillRectangle(0, static_cast<float>(halfH + 1), static_cast<float>(W), static_cast<float>(H),
                      brush(Brushes::FrameRangeOutside));
        fillRectangle(static_cast<float>(component.frameToX(scene.rangeStart)), static_cast<float>(halfH + 1),
                      static_cast<float>(component.frameToX(scene.rangeEnd + 1)), static_cast<float>(H),
                      brush(Brushes::FrameRangeSelect));
    }
    const auto* settings = System::Singleton<Setting::SettingService>::instance();
    const float displayScale = settings ? settings->system.displayScale : 1.0f;
    const int minor = minorStep(scene.displayZoom.zoom, displayScale);
    const int64_t major = static_cast<int64_t>(minor) * 10;
    // Starts at the major tick at or before the left edge, so labels stay on multiples of major.
    // For example, with displayFrame 37 and major 100, drawing starts at frame 0, at x -37.
    int64_t frame = scene.displayFrame - scene.displayFrame % major;
    auto xOf = [&](int64_t f) { return static_cast<int>(((f - scene.displayFrame) * scene.displayZoom.zoom + 5000) / 10000); };
    for (int x = xOf(frame); x < W; frame += minor, x = xOf(frame)) {
        const bool isMajor = frame % major == 0;
        if (isMajor) {
            // scale/rate is seconds per frame. At scale 1 and rate 30, frame 3000 is 100 s,
            // labelled 00:01:40.00.
            const double seconds = static_cast<double>(scene.scale) * static_cast<double>(frame) / std::max(1, scene.rate);
            const int64_t s = static_cast<int64_t>(seconds);
            wchar_t label[64];
            System::formatTo(label, 64, L"%02d:%02d:%02d.%02d", static_cast<int>(s / 3600), static_cast<int>(s % 3600 / 60),
                          static_cast<int>(s % 60), static_cast<int>(static_cast<int64_t>(seconds * 100) % 100));
            Resource::TextLayout layout(format.get(), label);
            drawTextLayout(layout.get(), static_cast<float>(x), static_cast<float>(labelY), brush(Brushes::Text), false);
        }
        // Labels left of the edge are still drawn so they show partly clipped; ticks are drawn
        // only from x 0.
        if (x >= 0)
            drawLine(x, isMajor ? halfH : threeQuarterH, x, H, brush(Brushes::Border), 1);
    }
    const int left = component.frameToX(scene.cursorFrame), right = component.frameToX(scene.cursorFrame + 1);
    if (right >= 0 && left < W) {
        // A cursor frame at most one pixel wide is a line; a wider one is filled across its full
        // frame.
        if (right - left <= 1)
            drawLine(left, 0, left, H, brush(Brushes::FrameCursor), 1);
        else
            fillRectangle(static_cast<float>(left), 0, static_cast<float>(right), static_cast<float>(H),
                          brush(Brushes::FrameCursorWide));
    }
}

} // namespace Component
