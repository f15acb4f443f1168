/*
 * Draws the section gauge and handles its mouse input. It is a track mapping the focused object's
 * frames to pixels, with the section boundaries (points) as ticks, a highlighted section, markers
 * for the window's shownPoint, the cursor line and a time readout. SettingGaugeSpan is a plain
 * value built from the control's startFrame, length, trackWidth and margin, and every frame and
 * pixel conversion goes through it. procMove sets the margins from the height, and updateTrackSize
 * must run before a conversion because trackWidth comes from the current rect. A click jumps the
 * scene cursor to a point or scrubs the track through the edit service; showMenu adds section
 * commands to the window's menu.
 */
#include "ui/setting/setting_header_gauge_control.h"

#include "core/log.h"
#include "core/text.h"
#include "core/wide_format.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "media/resource_service.h"
#include "media/style_set.h"
#include "media/text_resources.h"
#include "ui/setting/setting_component.h"
#include "window/tool_tips.h"
#include "window/window_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace Control {

using Brushes = Resource::StyleBrushList;

namespace {

// Half-width in pixels of the range around x in which a point counts as hit.
constexpr int HitPixels = 8;
// The selected brush of a bar kind follows its gradient.
constexpr size_t ObjectVideoSelect = Brushes::ObjectVideo + 1;

Resource::TextFormat& textFormat() {
    return Resource::ResourceService::Get().textFormats[Resource::TextFormatList::Control];
}

// "-mm:ss.cc" of a span in seconds, the minutes not limited to two digits.
std::wstring spanText(double t) {
    const double a = std::fabs(t);
    wchar_t text[64];
    // Minutes are the total seconds divided by 60 with no modulus, so 3725.5 s gives "62:05.50".
    // Centiseconds are truncated, so 1.239 s gives "00:01.23".
    System::formatTo(text, 64, L"%ls%02d:%02d.%02d", t < 0 ? L"-" : L"", static_cast<int>(a) / 60,
                     static_cast<int>(a) % 60, static_cast<int>(a * 100) % 100);
    return text;
}

} // namespace

int SettingGaugeSpan::px(int frame) const {
    // With a track under 2 pixels or an object under 2 frames, every frame maps to 0, which keeps
    // the divisions by (length - 1) and (trackWidth - 1) from dividing by zero. Otherwise a frame
    // outside [startFrame, startFrame + length) returns -1.
    if (trackWidth < 2 || length < 2)
        return 0;
    const int64_t d = static_cast<int64_t>(frame) - startFrame;
    if (d < 0 || d >= length)
        return -1;
    // The first frame maps to 0 and the last to trackWidth - 1, relative to the track rather than
    // the control. With length 101 and trackWidth 201, startFrame + 50 maps to 50 * 200 / 100 =
    // 100. The 64-bit product keeps it from overflowing.
    return static_cast<int>(d * (trackWidth - 1) / (length - 1));
}

int SettingGaugeSpan::frameAt(int x) const {
    if (trackWidth < 2 || length < 2)
        return startFrame;
    // This is the inverse of px for an x measured from the control's edge, hence the margin
    // subtracted. Half a track width is added before the division so that it rounds. With length
    // 101, trackWidth 201, margin 10 and x 110: (100 * 100 + 100) / 200 = 50. There is no clamp,
    // so an x outside the track yields a frame outside the object.
    const int64_t offset = (static_cast<int64_t>(length) - 1) * (static_cast<int64_t>(x) - margin) + trackWidth / 2;
    return static_cast<int>(startFrame + offset / (trackWidth - 1));
}

int SettingGaugeSpan::pointFrame(const Edit::Object& object, int k) {
    // Point 0 is the object's start, points 1..n are start plus the stored boundary offsets, and
    // any point past n is end + 1. With start 100, end 199 and boundaries {40}, the points are
    // 100, 140 and 200.
    const int n = object.getBoundaryCount();
    if (k <= 0)
        return object.start;
    if (k > n)
        return object.end + 1;
    return object.start + object.boundaries[k - 1];
}

int SettingGaugeSpan::hitTest(const Edit::Object& object, int x) const {
    const int g = frameAt(x);
    const int s = object.getSectionIndex(g);
    const int64_t before = std::llabs(static_cast<int64_t>(g) - pointFrame(object, s));
    const int64_t after = std::llabs(static_cast<int64_t>(g) - pointFrame(object, s + 1));
    // The frame under x lies in section s, between points s and s + 1; the nearer of the two is
    // the candidate, and a tie goes to s.
    const int candidate = after < before ? s + 1 : s;
    const int p = pointFrame(object, candidate);
    // The candidate counts only if its frame lies within the frames under x - HitPixels and x +
    // HitPixels; otherwise the result is -1.
    return frameAt(x - HitPixels) <= p && p <= frameAt(x + HitPixels) ? candidate : -1;
}

SettingHeaderGaugeControl::SettingHeaderGaugeControl(Window::WindowControl& parent, int x, int y, int w, int h,
                                                     Component::SettingComponent& window, Edit::EditService& edit)
    : Window::WindowControlRenderTarget(parent, x, y, w, h), window(window), edit(edit) {}

SettingGaugeSpan SettingHeaderGaugeControl::span() const {
    return {startFrame, length, trackWidth, margin};
}

int SettingHeaderGaugeControl::px(int frame) const { return span().px(frame); }

int SettingHeaderGaugeControl::frameAt(int x) const { return span().frameAt(x); }

int SettingHeaderGaugeControl::hitTestPoint(int x) const {
    return object ? span().hitTest(*object, x) : -1;
}

void SettingHeaderGaugeControl::updateTrackSize() {
    // The track keeps margin free on both sides, and one text line free below for the readout.
    trackWidth = std::max(0, fullRect.w - 2 * margin);
    trackHeight = std::max(0, fullRect.h - topMargin - static_cast<int>(std::ceil(textFormat().getLineHeight())));
}

int SettingHeaderGaugeControl::sectionAt(int x) const {
    // Sections are never hovered in mode 2, where the selection is the window's shownPoint
    // instead. The clamp folds a frame past the last boundary into the last counted section.
    if (!object || window.sectionViewMode == 2)
        return -1;
    const int s = object->getSectionIndex(frameAt(x));
    return std::clamp(s, 0, std::max(0, window.sectionCount - 1));
}

int SettingHeaderGaugeControl::selectedSection() const {
    return window.sectionViewMode == 2 ? window.shownPoint : hoveredSection;
}

void SettingHeaderGaugeControl::procMove() {
    const int h = fullRect.h;
    // All metrics scale with the height. At 36 pixels, bandHeight is lround(4.5) + 2 = 7, margin
    // is 9 and topMargin is 8.
    bandHeight = static_cast<int>(std::lround(h * 0.125)) + 2;
    margin = static_cast<int>(std::lround(h * 0.25));
    topMargin = static_cast<int>(std::lround(h / 4.5));
}

void SettingHeaderGaugeControl::procMouseMove(int x, int) {
    if (!object)
        return;
    updateTrackSize();
    const int point = hitTestPoint(x);
    bool repaint = false;
    if (point != hoveredPoint) {
        hoveredPoint = point;
        repaint = true;
        // Mouse tracking starts only when a point becomes hovered, which is what lets procHover
        // show its tooltip.
        if (point >= 0)
            trackMouseEvent();
    }
    const int section = sectionAt(x);
    if (section != hoveredSection) {
        hoveredSection = section;
        repaint = true;
    }
    // The hand cursor is set again on every move over a point, not only on entering it.
    if (auto* mouse = Window::WindowMouseService::current(); mouse && hoveredPoint >= 0)
        mouse->setCursor(mouse->cursor(Window::WindowMouseService::MouseCursor::Hand));
    if (repaint)
        procPaint();
}

void SettingHeaderGaugeControl::setCurrentFrame(int frame) {
    if (!object)
        return;
    // The frame is clamped into the object, so dragging past either end pins the cursor there. No
    // call is made when the frame is unchanged.
    frame = std::clamp(frame, object->start, object->end);
    if (frame != edit.currentScene().cursorFrame)
        edit.setCurrentFrame(frame);
}

void SettingHeaderGaugeControl::scrub(int x) {
    updateTrackSize();
    setCurrentFrame(frameAt(x));
}

void SettingHeaderGaugeControl::procLeftDown(int x, int) {
    if (!object)
        return;
    updateTrackSize();
    // The hover is recomputed from x instead of relying on the last move. The drag cursor is a
    // hand over a point and an arrow elsewhere.
    hoveredPoint = hitTestPoint(x);
    auto* mouse = Window::WindowMouseService::current();
    using Cursor = Window::WindowMouseService::MouseCursor;
    if (mouse)
        mouse->beginDrag(0, 0, mouse->cursor(hoveredPoint >= 0 ? Cursor::Hand : Cursor::Arrow));
    if (hoveredPoint >= 0)
        setCurrentFrame(SettingGaugeSpan::pointFrame(*object, hoveredPoint));
    else
        scrub(x);
}

void SettingHeaderGaugeControl::procMouseDrag(int x, int) {
    if (!object)
        return;
    // A drag always scrubs, even after a press on a point, and the cursor turns back to an arrow.
    if (auto* mouse = Window::WindowMouseService::current())
        mouse->setCursor(mouse->cursor(Window::WindowMouseService::MouseCursor::Arrow));
    scrub(x);
}

void SettingHeaderGaugeControl::procMouseLeave() {
    bool repaint = false;
    if (hoveredPoint != -1) {
        hoveredPoint = -1;
        repaint = true;
    }
    // While a popup menu is active, the section highlight stays, so the section the menu's
    // commands act on stays visible. showMenu's callback clears it.
    if (!Window::PopupMenu::active && hoveredSection != -1) {
        hoveredSection = -1;
        repaint = true;
    }
    if (repaint)
        procPaint();
}

std::wstring SettingHeaderGaugeControl::pointToolTip(int point) const {
    if (!object)
        return {};
    const auto& scene = edit.currentScene();
    // Seconds per frame is scale over rate, with the rate floored at 1 so it never divides by
    // zero: scale 1 and rate 30 give 1/30 s.
    const double frameSeconds = static_cast<double>(scene.scale) / std::max(1, scene.rate);
    const int p = SettingGaugeSpan::pointFrame(*object, point);
    wchar_t absolute[System::TimeTextSize];
    System::formatTimeCentisecond(absolute, p * frameSeconds);
    wchar_t text[128];
    // The point's absolute time comes first, then its offset from the object's start in
    // parentheses.
    System::formatTo(text, 128, L"%ls ( %ls )", absolute, spanText((p - startFrame) * frameSeconds).c_str());
    return text;
}

void SettingHeaderGaugeControl::procHover() {
    if (!object || hoveredPoint < 0 || object->layer < 0)
        return;
    Window::ToolTips::showAtCursor(pointToolTip(hoveredPoint), 0);
}

void SettingHeaderGaugeControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    fillRectangle(brush(Brushes::Grouping));
    updateTrackSize();
    // A zero-width track gets only the background fill.
    if (trackWidth == 0)
        return;
    const float ox = static_cast<float>(margin), oy = static_cast<float>(topMargin);
    const int tw = trackWidth, th = trackHeight, band = bandHeight;
    const auto line = [&](int x, int top, int bottom, size_t b) {
        drawLine(margin + x, topMargin + top, margin + x, topMargin + bottom, brush(b), 1);
    };
    fillRectangle(ox, oy, ox + tw, oy + band, brush(Brushes::Background));
    // The band at the top of the track stays background, and the area below gets the object bar's
    // gradient.
    fillGradientRectangle(margin, topMargin + band, margin + tw, topMargin + th, brush(Brushes::ObjectVideo));
    auto& format = textFormat();
    const auto rightText = [&](const std::wstring& text, int right, size_t b) {
        Resource::TextLayout layout(format.get(), text.c_str());
        const float w = layout.getSize().width;
        // The text is right-aligned at right, and its top sits just above the line that
        // updateTrackSize reserves below the track. The rounded-up width is returned so the next
        // text can be placed to its left.
        drawTextLayout(layout.get(), ox + right - w, oy + th - 1, brush(b), false);
        return static_cast<int>(std::ceil(w));
    };
    // Without an object, only the end lines and a placeholder readout are drawn.
    if (!object) {
        line(0, 0, th, Brushes::Border);
        line(tw - 1, 0, th, Brushes::Border);
        rightText(L"--:--.-- / --:--.--", tw - 1, Brushes::TextDisable);
        return;
    }
    const int count = window.sectionCount;
    const int mode = window.sectionViewMode;
    const int shown = window.shownPoint;
    const int n = object->getBoundaryCount();
    const auto pointX = [&](int k) { return px(SettingGaugeSpan::pointFrame(*object, k)); };
    int marked = hoveredSection;
    // A hovered section takes precedence. Otherwise, in mode 2 with at least two sections, the
    // shown section is highlighted.
    if (marked < 0 && count >= 2 && mode == 2 && shown != -1)
        marked = shown;
    if (marked >= 0) {
        const int left = pointX(marked);
        // The last section runs to the track's right end, because its end point is end + 1, which
        // px maps to -1.
        const int right = marked + 1 >= count ? tw - 1 : pointX(marked + 1);
        fillRectangle(ox + left, oy + band, ox + right, oy + th, brush(ObjectVideoSelect));
    }
    line(0, 0, th, Brushes::Border);
    line(tw - 1, 0, th, Brushes::Border);
    const auto midPoint = [&](int x, size_t b) {
        line(x, band, th, b);
        fillCircle(margin + x, topMargin + band / 2 - 1, 4, brush(b));
    };
    // Boundaries that land on the same pixel are drawn once. previous starts at -2, so the first
    // boundary always draws, even at pixel 0 or at the -1 of a degenerate track.
    int previous = -2;
    for (int k = 1; k <= n; ++k) {
        const int x = pointX(k);
        if (x != previous)
            midPoint(x, Brushes::Border);
        previous = x;
    }
    // A hovered end point highlights its end line; a hovered inner point redraws its tick in the
    // select brush.
    if (hoveredPoint == 0)
        line(0, 0, th, Brushes::BorderSelect);
    else if (hoveredPoint == n + 1)
        line(tw - 1, 0, th, Brushes::BorderSelect);
    else if (hoveredPoint > 0)
        midPoint(pointX(hoveredPoint), Brushes::BorderSelect);
    const auto marker = [&](int point) {
        // Points at or past count sit at the right end, for the same reason as the highlighted
        // section. The triangle's top runs from x - band + 2 to x + band - 1, and its tip is at
        // the band's bottom.
        const int x = point >= count ? tw - 1 : pointX(point);
        const float pts[6] = {static_cast<float>(margin + x - band + 2), oy + 1.0f,
                              static_cast<float>(margin + x + band - 1), oy + 1.0f,
                              static_cast<float>(margin + x) + 0.5f, oy + static_cast<float>(band)};
        fillPath(pts, brush(point == hoveredPoint ? Brushes::BorderSelect : Brushes::ObjectSection));
    };
    if (shown >= 0) {
        marker(shown);
        // In mode 2 both ends of the shown section get a marker; otherwise only the shown point
        // does.
        if (mode == 2)
            marker(shown + 1);
    }
    const auto& scene = edit.currentScene();
    const double frameSeconds = static_cast<double>(scene.scale) / std::max(1, scene.rate);
    // The length readout sits at the right edge. The cursor's elapsed time goes to its left and
    // turns grey when the cursor is outside the object; 100 frames at scale 1, rate 30 read
    // "00:03.33".
    const int lengthWidth = rightText(L" " + spanText(length * frameSeconds), tw - 1, Brushes::Text);
    const bool inside = startFrame <= currentFrame && currentFrame <= object->end;
    rightText(spanText((currentFrame - startFrame) * frameSeconds) + L" /", tw - 1 - lengthWidth,
              inside ? Brushes::Text : Brushes::TextDisable);
    // The cursor line is drawn only for a frame inside the object.
    if (const int64_t d = static_cast<int64_t>(currentFrame) - startFrame; d >= 0 && d < length)
        line(px(currentFrame), 0, th, Brushes::FrameCursor);
}

void SettingHeaderGaugeControl::showMenu() {
    Window::PopupMenu menu;
    if (const auto target = window.focusObject) {
        // Point, frame and selection are captured by value when the menu is built, so every
        // command acts on what was shown at that moment.
        const int p = window.shownPoint;
        const int n = target->getBoundaryCount();
        const int frame = currentFrame;
        const int selected = selectedSection();
        menu.insertItem(L"カーソル位置に中間点を追加", [this, target, frame] {
            Edit::EditCommand::createSection(edit, target, frame);
        }).enable(target->canCreateSectionAt(frame));
        menu.insertItem(L"中間点を削除", [this, target, p] {
            Edit::EditCommand::deleteSection(edit, target, p);
        }).enable(p >= 1 && p <= n);
        menu.insertSeparator();
        menu.insertItem(L"中間点を均等配置", [this, target] {
            Edit::EditCommand::changeSectionSpaceEvenly(edit, target);
        }).enable(window.sectionCount >= 2);
        menu.insertItem(L"選択区間の長さを変更", [this, target, selected] {
            Edit::EditCommand::changeSectionLength(edit, target, selected);
        }).enable(selected != -1);
        menu.insertSeparator();
    }
    window.appendWindowMenu(menu);
    // The callback clears the section hover that procMouseLeave keeps while a menu is active, then
    // repaints.
    menu.show([this] {
        hoveredSection = -1;
        procPaint();
    });
}

} // namespace Control
