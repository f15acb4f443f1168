#pragma once
// The section gauge of the object setting window's top bar: the focused object's span as a track
// with its sections, mid-points, the shown section and the cursor frame, and the cursor position
// and the length as times below it. A press scrubs the cursor inside the object (or jumps to the
// section point under the pointer); the top bar's context menu adds, deletes and spreads mid-points
// and changes a section's length. The gauge never moves a mid-point by dragging.
//
// Built and owned by Component::SettingHeader; reads the window's object, section selection and
// "SectionViewMode" when it paints or builds its menu. UI thread only.

#include "window/window_control.h"

#include <memory>
#include <string>

namespace Edit {
class EditService;
class Object;
} // namespace Edit

namespace Component {
class SettingComponent;
}

namespace Control {

// The mapping between frames and pixels of the track: the object's span startFrame .. startFrame +
// length - 1 over track pixels 0 .. trackWidth - 1, the track starting margin pixels into the control.
// Degenerate spans (trackWidth < 2 or length < 2) map every frame to pixel 0 and every pixel to the
// start frame.
struct SettingGaugeSpan {
    int startFrame = 0;
    int length = 0;
    int trackWidth = 0;
    int margin = 0;

    // Track pixel of frame (truncating), -1 outside the object.
    int px(int frame) const;
    // Frame under control x (the nearest frame boundary to the pixel, truncating).
    int frameAt(int x) const;
    // Frame of section point k: 0 the start, k the (k-1)-th mid-point, n + 1 the end + 1.
    static int pointFrame(const Edit::Object& object, int k);
    // The section point nearest to frameAt(x) when it lies within 8 pixels of x, else -1; the start
    // and end points count.
    int hitTest(const Edit::Object& object, int x) const;
};

class SettingHeaderGaugeControl : public Window::WindowControlRenderTarget {
public:
    SettingHeaderGaugeControl(Window::WindowControl& parent, int x, int y, int w, int h,
                              Component::SettingComponent& window, Edit::EditService& edit);

    void procMouseMove(int x, int y) override;
    void procMouseDrag(int x, int y) override;
    void procLeftDown(int x, int y) override;
    void procMouseLeave() override;
    void procHover() override;
    void procPaint() override;
    void procMove() override;

    // The top bar's context menu (mid-point commands, then the window's entries).
    void showMenu();

    // Geometry of the track, computed from the control's size and the text line height.
    void updateTrackSize();
    // The span of the last computed geometry and its mappings (SettingGaugeSpan).
    SettingGaugeSpan span() const;
    int px(int frame) const;
    int frameAt(int x) const;
    // The section point within 8 pixels of control x, -1 none (also without an object).
    int hitTestPoint(int x) const;
    // The tooltip of a section point: its absolute time, then its time from the object's start.
    std::wstring pointToolTip(int point) const;
    // The section under control x: clamped to the sections, -1 in "SectionViewMode" 2.
    int sectionAt(int x) const;
    // The section the menu's length change acts on: the shown point in mode 2, else hoveredSection.
    int selectedSection() const;

    // Set by the top bar (object, startFrame, length) and by the window's frame handling.
    Edit::Object* object = nullptr;
    int length = 0;
    int startFrame = 0;
    int currentFrame = 0;

    int trackWidth = 0;
    int trackHeight = 0;
    int hoveredPoint = -1;
    int hoveredSection = -1;
    int bandHeight = 8;
    int margin = 12;
    int topMargin = 12;

    Component::SettingComponent& window;
    Edit::EditService& edit;

private:
    // The cursor to frame clamped to the object; nothing when it is already there.
    void setCurrentFrame(int frame);
    void scrub(int x);
};

} // namespace Control
