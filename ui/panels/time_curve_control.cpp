/*
 * Edits the time curve of one number item, which is stored as a flat vector of doubles and held
 * here as a list of ControlAnchor points; pointsOfParams and paramsOfPoints convert between the
 * two forms. hitTest turns the pointer position into a hovered part. procLeftDown either starts a
 * part drag, opening one undo step and saving dragStart, or starts scrubbing the timeline.
 * procMouseDrag then calls dragPart or seek, and endDrag closes whichever is running. Menu actions
 * change points and write them back through writeUndoable. procPaint draws the plot, the guides,
 * the cursor, the sampled curve and the points.
 */
#include "ui/panels/time_curve_control.h"

#include "core/log.h"
#include "core/singleton.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/movement.h"
#include "effect/time_curve.h"
#include "media/resource_service.h"
#include "media/style_set.h"
#include "media/text_resources.h"
#include "platform/window/input.h"
#include "ui/panels/time_setting_component.h"
#include "window/window_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Component {

namespace time_curve_control {

using Brushes = Resource::StyleBrushList;
// Style brushes past the framework's named ones (the table's order).
constexpr size_t CurveBrushAnchor = 63;
constexpr size_t CurveBrushAnchorIn = 65;
constexpr size_t CurveBrushAnchorOut = 66;
constexpr size_t CurveBrushAnchorSelect = 67;

// Smallest gap in x kept between neighbouring points: addPoint steps by it to find a free x, and
// dragPart keeps each inner point at least this far from both neighbours.
constexpr double CurveStep = 1e-7;
// Hit radius in pixels: hitTest only takes a part whose truncated distance is strictly below it.
constexpr int CurveHitPixels = 12;
// Snap reach in pixels for snapTime and snapValue, compared against the curve distance scaled by
// the plot size.
constexpr float CurveSnapPixels = 8;

// Rounding half away from zero to an int.
int roundCurvePixel(double v) { return static_cast<int>(std::lround(v)); }

// Either singleton may be null; every caller in this file checks the pointer before using it.
Edit::EditService* curveEditService() { return System::Singleton<Edit::EditService>::instance(); }
Undo::UndoService* curveUndoService() { return System::Singleton<Undo::UndoService>::instance(); }

// Guards writeParams against NaN and infinity. An empty vector passes, and it is written as the
// default curve.
bool curveValuesFinite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace time_curve_control

using namespace time_curve_control;

EffectTimeSettingControl::EffectTimeSettingControl(Window::ControlContainer& container, int x, int y, int w, int h,
                                                   EffectTimeSettingComponent& window)
    : WindowControlRenderTarget(container, x, y, w, h), owner(window) {
    takesContextMenu = true;
}

EffectTimeSettingControl::~EffectTimeSettingControl() = default;

// ---- Conversion

std::vector<EffectTimeSettingControl::ControlAnchor>
EffectTimeSettingControl::pointsOfParams(const std::vector<double>& p) {
    // An empty or malformed vector gives the default curve: ends at (0,0) and (1,1), each with a
    // 0.25 diagonal handle. For example, 6 values give this default.
    if (p.size() < 4 || p.size() % 4 != 0)
        return {{0, 0, 0.25, 0.25}, {1, 1, 0.25, 0.25}};
    // Four values are only the handles of the two fixed end points.
    if (p.size() == 4)
        return {{0, 0, p[0], p[1]}, {1, 1, p[2], p[3]}};
    std::vector<ControlAnchor> out;
    // Each group of four values is x, y, hx, hy, in stored order; no sorting or clamping is
    // applied when reading.
    for (size_t i = 0; i + 3 < p.size(); i += 4)
        out.push_back({p[i], p[i + 1], p[i + 2], p[i + 3]});
    return out;
}

std::vector<double> EffectTimeSettingControl::paramsOfPoints(const std::vector<ControlAnchor>& pts) {
    // Fewer than two points is stored as the empty vector, which reads back as the default curve.
    if (pts.size() < 2)
        return {};
    // Ends at the corners with diagonal handles collapse to {}. For example,
    // {0,0,.25,.25},{1,1,.25,.25} gives {}. The test only checks hx == hy on each end, so
    // different diagonal lengths also give {}.
    if (pts.size() == 2 && pts[0].x == 0 && pts[0].y == 0 && pts[1].x == 1 && pts[1].y == 1) {
        if (pts[0].hx == pts[0].hy && pts[1].hx == pts[1].hy)
            return {};
        // Ends at the corners with off-diagonal handles use the short 4-value form.
        return {pts[0].hx, pts[0].hy, pts[1].hx, pts[1].hy};
    }
    // Every other shape uses the 4n form. This includes two points whose ends have moved in y.
    std::vector<double> out;
    out.reserve(pts.size() * 4);
    for (const auto& a : pts)
        out.insert(out.end(), {a.x, a.y, a.hx, a.hy});
    return out;
}

// ---- Target and writes

bool EffectTimeSettingControl::setTarget(const std::shared_ptr<Edit::Object>& target,
                                         const std::shared_ptr<Effect::EffectBase>& targetEffect,
                                         Effect::EffectItemNumber* targetItem) {
    // The same object, effect and item leave the points untouched and return false.
    if (target == object && targetEffect == effect && targetItem == item)
        return false;
    object = target;
    effect = targetEffect;
    item = targetItem;
    // With no item, the points are read from Effect::noNumberList.
    buildPoints(item ? item->curve() : Effect::noNumberList);
    procPaint();
    return true;
}

bool EffectTimeSettingControl::clearTarget() {
    // Returns false when nothing is bound, so callers only refresh the title when the binding
    // really changes.
    if (!item)
        return false;
    object.reset();
    effect.reset();
    item = nullptr;
    // Hover is reset together with the points so that no stale index survives into the next
    // hitTest or drawPoint.
    hoverKind = PartNone;
    hoverIndex = -1;
    points.clear();
    procPaint();
    return true;
}

void EffectTimeSettingControl::buildPoints(const std::vector<double>& params) { points = pointsOfParams(params); }

std::vector<double> EffectTimeSettingControl::buildParams() const { return paramsOfPoints(points); }

// Not undoable by itself: writeUndoable and dragPart wrap it in an edit section. A non-finite
// vector is logged and dropped without changing anything.
void EffectTimeSettingControl::writeParams(const std::vector<double>& params) {
    if (!item)
        return;
    // A non-finite number would reach the render arithmetic of every frame.
    if (!curveValuesFinite(params)) {
        System::Log::error("Component::EffectTimeSettingControl::writeParams", "non-finite curve value refused.");
        return;
    }
    // In a linked group the vector goes to every non-null member of group->members, and the item
    // is written only through that list.
    Effect::EffectItemNumberGroup* group = item->group;
    if (group && group->linked) {
        for (Effect::EffectItemNumber* member : group->members)
            if (member)
                member->setCurve(params);
        return;
    }
    item->setCurve(params);
}

// Rebuilds the points from the incoming vector, then writes that vector as it is. Paste and
// presets come through here.
void EffectTimeSettingControl::setParams(const std::vector<double>& params) {
    if (!item)
        return;
    buildPoints(params);
    writeUndoable(params);
}

// Writes the vector derived from the current points, after addPoint or deletePoint has changed
// them.
void EffectTimeSettingControl::commitPoints() { writeUndoable(buildParams()); }

// Opens an undo step in an edit section and pushes the effect's undo item before the write. It
// then writes and repaints; the section ends when the function returns.
void EffectTimeSettingControl::writeUndoable(const std::vector<double>& params) {
    Edit::EditService* edit = curveEditService();
    if (!item || !edit)
        return;
    Edit::UpdateSection section(*edit);
    section.objectEvent = true;
    section.timeWindow = true;
    section.targetObject = object;
    section.openUndoStep();
    if (Undo::UndoService* undo = curveUndoService())
        undo->pushEffectUpdate(effect);
    writeParams(params);
    procPaint();
}

// Non-finite input is refused. x is kept inside [CurveStep, 1 - CurveStep] and y inside [0, 1].
void EffectTimeSettingControl::addPoint(double x, double y) {
    if (!item || !std::isfinite(x) || !std::isfinite(y))
        return;
    const double clamped = std::clamp(x, CurveStep, 1.0 - CurveStep);
    y = std::clamp(y, 0.0, 1.0);
    const auto taken = [this](double at) {
        return std::any_of(points.begin(), points.end(), [at](const ControlAnchor& a) { return a.x == at; });
    };
    x = clamped;
    // Walks up by CurveStep to an x no point already uses. If that leaves (0,1), it walks down
    // from the clamped value instead; if both fail, the clamped x is kept. Example: with points at
    // 0, 0.5 and 1, a request at 0.5 lands at 0.5 + 1e-7.
    while (taken(x) && x > 0 && x < 1)
        x += CurveStep;
    if (!(x > 0 && x < 1)) {
        x = clamped;
        while (taken(x) && x > 0 && x < 1)
            x -= CurveStep;
        if (!(x > 0 && x < 1))
            x = clamped;
    }
    // The new handle is flat (hy 0) with length 1/(n+3). Two existing points give 0.2; three give
    // 1/6.
    const double handle = 1.0 / (static_cast<double>(points.size()) + 3.0);
    points.push_back({x, y, handle, 0});
    // A stable sort by x places the new point between its neighbours while keeping the order of
    // equal x values.
    std::stable_sort(points.begin(), points.end(), [](const ControlAnchor& a, const ControlAnchor& b) { return a.x < b.x; });
    commitPoints();
}

void EffectTimeSettingControl::deletePoint(int index) {
    const int n = static_cast<int>(points.size());
    // Index 0 and index n-1 (the ends), out-of-range indices and the menu's -1 (no inner point
    // hovered) are all refused.
    if (!item || index <= 0 || index >= n - 1)
        return;
    points.erase(points.begin() + index);
    commitPoints();
}

// Copies the stored form, so copying the default curve yields an empty buffer, and pasting that
// restores the default.
void EffectTimeSettingControl::copyCurve() { copyBuffer = buildParams(); }

void EffectTimeSettingControl::pasteCurve() { setParams(copyBuffer); }

// timeCursor is the frame's fraction of the object's span. Example: start 100, end 200, frame 150
// gives 0.5. A zero span divides by 1. Outside the object the cursor becomes -1, repainting only
// when it was visible before.
void EffectTimeSettingControl::setCurrentFrame(int frame) {
    if (!item || !object)
        return;
    const int start = object->start, end = object->end;
    if (start <= frame && frame <= end) {
        timeCursor = static_cast<float>(frame - start) / static_cast<float>(std::max(end - start, 1));
        procPaint();
    } else if (timeCursor >= 0) {
        timeCursor = -1;
        procPaint();
    }
}

// ---- Geometry

float EffectTimeSettingControl::screenX(double x) const {
    // Curve x 0..1 maps to Margin..Margin+plotWidth.
    return static_cast<float>(plotWidth) * static_cast<float>(x) + Margin;
}

// y is flipped so progress 1 sits at the top: y=1 maps to Margin and y=0 to plotHeight+Margin.
float EffectTimeSettingControl::screenY(double y) const {
    return (1.0f - static_cast<float>(y)) * static_cast<float>(plotHeight) + Margin;
}

// Samples the stored vector through Effect::applyCurve, so the drawn line follows the same vector
// the item holds. Example: plotWidth 300 gives k 100, that is 101 samples and 202 floats. A plot
// narrower than 3 pixels gives no samples.
std::vector<float> EffectTimeSettingControl::curveSamples() const {
    std::vector<float> samples;
    const int k = plotWidth / 3;
    if (points.size() < 2 || k <= 0)
        return samples;
    const std::vector<double> params = buildParams();
    samples.reserve(static_cast<size_t>(k + 1) * 2);
    for (int j = 0; j <= k; ++j) {
        const double x = static_cast<double>(j) / k;
        samples.push_back(screenX(x));
        samples.push_back(screenY(Effect::applyCurve(params, x)));
    }
    return samples;
}

// Plot size is the control size minus a margin on each side. It can reach zero or below, which
// plotUsable and procPaint check.
void EffectTimeSettingControl::procMove() {
    plotWidth = fullRect.w - 2 * Margin;
    plotHeight = fullRect.h - 2 * Margin;
}

// ---- Input

void EffectTimeSettingControl::hitTest(int mx, int my) {
    // Picks the nearest part within CurveHitPixels. Because the comparison is strict, the first
    // part tested wins a tie. For each point the order is out handle, in handle, then the point
    // itself; the first point has no in handle and the last has no out handle.
    int kind = PartNone, index = -1;
    const int n = static_cast<int>(points.size());
    if (item && n >= 2) {
        int best = CurveHitPixels;
        const auto test = [&](float px, float py, int part, int i) {
            const float dx = static_cast<float>(mx) - px, dy = static_cast<float>(my) - py;
            const int d = static_cast<int>(std::sqrt(dx * dx + dy * dy));
            if (d < best) {
                best = d;
                kind = part;
                index = i;
            }
        };
        for (int i = 0; i < n; ++i) {
            const ControlAnchor& a = points[static_cast<size_t>(i)];
            const float sx = screenX(a.x), sy = screenY(a.y);
            // Handle tips in pixels: the out tip is at the point plus (W*hx, -H*hy), and the in
            // tip mirrors it through the point.
            const float dx = static_cast<float>(plotWidth) * static_cast<float>(a.hx);
            const float dy = -static_cast<float>(plotHeight) * static_cast<float>(a.hy);
            if (i < n - 1)
                test(sx + dx, sy + dy, PartOut, i);
            if (i > 0)
                test(sx - dx, sy - dy, PartIn, i);
            test(sx, sy, (i > 0 && i < n - 1) ? PartInner : PartEnd, i);
        }
    }
    // Repaints only when the hovered part or index actually changes.
    if (kind != hoverKind || index != hoverIndex) {
        hoverKind = kind;
        hoverIndex = index;
        procPaint();
    }
}

void EffectTimeSettingControl::procMouseMove(int x, int y) {
    lastX_ = x;
    lastY_ = y;
    hitTest(x, y);
}

// frame = start + round((x - Margin) * (end - start) / plotWidth), clamped to the object. Example:
// start 0, end 100, width 200, x 110 gives frame 50. The 64-bit product keeps long objects from
// overflowing int.
void EffectTimeSettingControl::seek(int x) {
    Edit::EditService* edit = curveEditService();
    if (!object || !edit)
        return;
    const int start = object->start, end = object->end;
    const int64_t product = static_cast<int64_t>(x - Margin) * (static_cast<int64_t>(end) - start);
    const float offset = static_cast<float>(product) / static_cast<float>(std::max(plotWidth, 1));
    const int64_t frame = static_cast<int64_t>(start) + static_cast<int64_t>(std::round(offset));
    edit->setCurrentFrame(static_cast<int>(std::clamp<int64_t>(frame, start, end)));
}

// Ignored while the plot has no area, because every later pixel division would then divide by
// zero.
void EffectTimeSettingControl::procLeftDown(int x, int y) {
    if (!plotUsable())
        return;
    // The hover of the press point: a press without a move before it (after a menu) still finds it.
    lastX_ = x;
    lastY_ = y;
    hitTest(x, y);
    auto* mouse = Window::WindowMouseService::current();
    // Requiring dragKind == PartNone keeps a second press during a drag from opening another undo
    // step.
    if (hoverKind != PartNone && dragKind == PartNone && hoverIndex >= 0 &&
        hoverIndex < static_cast<int>(points.size())) {
        dragKind = hoverKind;
        dragIndex = hoverIndex;
        dragStart = points[static_cast<size_t>(dragIndex)];
        // The drag origin is the press point, and dragPart reads its arguments as offsets from it,
        // applied to dragStart.
        if (mouse)
            mouse->beginDrag(x, y, mouse->cursor(Window::WindowMouseService::MouseCursor::SizeAll));
        // One undo step, with the effect pushed once, covers the whole drag. endDrag commits it.
        if (Undo::UndoService* undo = curveUndoService()) {
            undo->stepOpen = true;
            undo->beginStep();
            undo->pushEffectUpdate(effect);
        }
        return;
    }
    if (hoverKind == PartNone && item) {
        scrubbing_ = true;
        // The drag origin is (0,0), so procMouseDrag's x stays a control coordinate for seek.
        if (mouse)
            mouse->beginDrag(0, 0, nullptr);
        seek(x);
    }
}

// Candidates are the time cursor and, when section times are shown, each boundary as a fraction of
// the object length; the nearest one wins. It snaps only within CurveSnapPixels. Example: width
// 400, cursor 0.5, x 0.51 gives 4 px, so x becomes 0.5.
void EffectTimeSettingControl::snapTime(ControlAnchor& a) const {
    double candidate = timeCursor;
    double d = std::fabs(candidate - a.x);
    if (owner.displaySectionTime && object) {
        const double length = std::max(object->end - object->start, 1);
        for (int32_t offset : object->boundaries) {
            const double t = offset / length;
            if (std::fabs(t - a.x) < d) {
                candidate = t;
                d = std::fabs(t - a.x);
            }
        }
    }
    if (plotWidth * d < CurveSnapPixels)
        a.x = candidate;
}

// Candidates are the nearer of 0 and 1, the mid-point positions when shown, and every other
// point's y. Example: height 200 with y 0.97 is 6 px from 1, so y becomes 1.0.
void EffectTimeSettingControl::snapValue(ControlAnchor& a, int index) const {
    double candidate = a.y < 0.5 ? 0.0 : 1.0;
    double d = std::fabs(candidate - a.y);
    const auto consider = [&](double v) {
        if (std::fabs(v - a.y) < d) {
            candidate = v;
            d = std::fabs(v - a.y);
        }
    };
    if (owner.displaySectionPosition)
        for (double v : owner.midPointPositions())
            consider(v);
    for (size_t i = 0; i < points.size(); ++i)
        if (static_cast<int>(i) != index)
            consider(points[i].y);
    if (plotHeight * d < CurveSnapPixels)
        a.y = candidate;
}

// Rebuilds the dragged point from dragStart plus the pixel offsets, snaps and clamps it, then
// writes the result without a new undo step.
void EffectTimeSettingControl::dragPart(int dx, int dy) {
    const int n = static_cast<int>(points.size());
    if (dragIndex < 0 || dragIndex >= n)
        return;
    const double W = plotWidth, H = plotHeight;
    const bool shift = Platform::isKeyDown(Platform::VK_SHIFT);
    ControlAnchor a = points[static_cast<size_t>(dragIndex)];
    const ControlAnchor& s = dragStart;
    switch (dragKind) {
    case PartEnd:
        // An end point moves only in y; its x is pinned to 0 or 1 further down.
        a.y = s.y - dy / H;
        snapTime(a);
        snapValue(a, dragIndex);
        break;
    case PartInner:
        // With Shift held, an inner point moves only along the larger of its two pixel offsets.
        if (shift) {
            if (std::abs(dx) >= std::abs(dy))
                dy = 0;
            else
                dx = 0;
        }
        a.x = s.x + dx / W;
        a.y = s.y - dy / H;
        snapTime(a);
        snapValue(a, dragIndex);
        break;
    case PartIn:
        // The in handle is the mirror of the stored handle, so its offsets are applied with
        // opposite signs.
        a.hx = s.hx - dx / W;
        a.hy = s.hy + dy / H;
        break;
    case PartOut:
        a.hx = s.hx + dx / W;
        a.hy = s.hy - dy / H;
        break;
    default:
        return;
    }
    // With Shift held, a handle keeps only its larger pixel component, which makes it horizontal
    // or vertical.
    if ((dragKind == PartIn || dragKind == PartOut) && shift) {
        if (std::fabs(static_cast<float>(H * a.hy)) > std::fabs(static_cast<float>(W * a.hx)))
            a.hx = 0;
        else
            a.hy = 0;
    }
    if (dragIndex == 0) {
        a.x = 0;
    } else if (dragIndex == n - 1) {
        a.x = 1;
    } else {
        double lo = points[static_cast<size_t>(dragIndex - 1)].x + CurveStep;
        double hi = points[static_cast<size_t>(dragIndex + 1)].x - CurveStep;
        // When the neighbours are closer than two steps, the point sits at the midpoint of the
        // allowed range.
        if (lo > hi)
            lo = hi = (lo + hi) / 2;
        a.x = std::clamp(a.x, lo, hi);
    }
    a.y = std::clamp(a.y, 0.0, 1.0);
    a.hx = std::max(a.hx, 0.0);
    // The first point's handle tip y + hy is held within 0..1. Example: y 0.2 with hy 1.0 gives hy
    // 0.8.
    if (dragIndex == 0) {
        a.hx = std::min(a.hx, 1.0);
        a.hy = std::clamp(a.y + a.hy, 0.0, 1.0) - a.y;
    } else if (dragIndex == n - 1) {
        a.hx = std::min(a.hx, 1.0);
        a.hy = a.y - std::clamp(a.y - a.hy, 0.0, 1.0);
    } else {
        // An inner handle is limited to the larger distance to an edge on each axis, and hy keeps
        // its sign.
        a.hx = std::min(a.hx, std::max(a.x, 1 - a.x));
        a.hy = std::copysign(std::min(std::fabs(a.hy), std::max(a.y, 1 - a.y)), a.hy);
    }
    points[static_cast<size_t>(dragIndex)] = a;
    Edit::EditService* edit = curveEditService();
    if (!edit)
        return;
    // This section opens no undo step of its own; the writes fall into the step opened in
    // procLeftDown.
    Edit::UpdateSection section(*edit);
    section.objectEvent = true;
    section.timeWindow = true;
    section.targetObject = object;
    writeParams(buildParams());
    procPaint();
}

// A part drag takes precedence over scrubbing; fewer than two points ignores the drag.
void EffectTimeSettingControl::procMouseDrag(int x, int y) {
    if (!plotUsable() || !item)
        return;
    if (dragKind != PartNone) {
        if (points.size() >= 2)
            dragPart(x, y);
        return;
    }
    if (scrubbing_)
        seek(x);
}

// Always ends scrubbing. A part drag also commits its undo step, and hover is re-tested at the
// last pointer position because the part has moved.
void EffectTimeSettingControl::endDrag() {
    scrubbing_ = false;
    if (dragKind == PartNone)
        return;
    dragKind = PartNone;
    dragIndex = -1;
    if (Undo::UndoService* undo = curveUndoService()) {
        undo->commitStep();
        undo->stepOpen = false;
    }
    hitTest(lastX_, lastY_);
}

void EffectTimeSettingControl::procKeyUp() { endDrag(); }

void EffectTimeSettingControl::procCaptureLost() { endDrag(); }

void EffectTimeSettingControl::procContextMenu(int mx, int my) {
    const bool bound = item != nullptr;
    const int hovered = hoverKind == PartInner ? hoverIndex : -1;
    // Pointer converted to curve coordinates when the menu opens. With a zero-size plot these
    // values are not finite, but the add entry is then disabled, and addPoint refuses such values
    // anyway.
    const double x = (mx - Margin) / static_cast<double>(plotWidth);
    const double y = 1.0 - (my - Margin) / static_cast<double>(plotHeight);
    Window::PopupMenu menu;
    menu.insertItem(L"制御点を追加", [this, x, y] { addPoint(x, y); }).enable(bound && plotUsable());
    menu.insertItem(L"制御点を削除", [this, hovered] { deletePoint(hovered); }).enable(bound && hovered >= 0);
    menu.insertSeparator();
    menu.insertItem(L"コピー", [this] { copyCurve(); }).enable(bound);
    menu.insertItem(L"貼り付け", [this] { pasteCurve(); }).enable(bound);
    menu.insertSeparator();
    owner.appendWindowMenu(menu);
    menu.show();
}

// ---- Paint

void EffectTimeSettingControl::drawPoint(int index, int highlight) {
    const int n = static_cast<int>(points.size());
    const ControlAnchor& a = points[static_cast<size_t>(index)];
    const float sx = screenX(a.x), sy = screenY(a.y);
    const float dx = static_cast<float>(plotWidth) * static_cast<float>(a.hx);
    const float dy = -static_cast<float>(plotHeight) * static_cast<float>(a.hy);
    const float length = std::sqrt(dx * dx + dy * dy);
    const float scale = length >= 4 ? 1 - 4 / length : 0;
    // Drawing coordinates are offset by the control's origin on the shared target.
    const float ox = static_cast<float>(originX), oy = static_cast<float>(originY);
    Platform::DrawTarget* t = target;
    const auto at = [&](float px, float py) { return Platform::PointF{px + ox, py + oy}; };
    t->fillEllipse(at(sx, sy), 4, 4, *brush(CurveBrushAnchor));
    Platform::Brush* line = brush(highlight ? CurveBrushAnchorSelect : CurveBrushAnchor);
    if (index > 0) {
        t->drawLine(at(sx, sy), at(sx - scale * dx, sy - scale * dy), *line, 2);
        t->drawEllipse(at(sx - dx, sy - dy), 3.5f, 3.5f, *brush(CurveBrushAnchorOut), 2);
    }
    if (index < n - 1) {
        t->drawLine(at(sx, sy), at(sx + scale * dx, sy + scale * dy), *line, 2);
        t->drawEllipse(at(sx + dx, sy + dy), 3.5f, 3.5f, *brush(CurveBrushAnchorIn), 2);
    }
    if (highlight == PartOut)
        t->fillEllipse(at(sx + dx, sy + dy), 4.5f, 4.5f, *brush(CurveBrushAnchorIn));
    else if (highlight == PartIn)
        t->fillEllipse(at(sx - dx, sy - dy), 4.5f, 4.5f, *brush(CurveBrushAnchorOut));
    else if (highlight == PartEnd || highlight == PartInner)
        t->fillEllipse(at(sx, sy), 5, 5, *brush(CurveBrushAnchorSelect));
}

// Painting runs as fill, frame, centre guides, section guides, time cursor, curve, points and
// hovered part, so later items are drawn over earlier ones.
void EffectTimeSettingControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    fillRectangle(brush(Brushes::Background));
    const int W = plotWidth, H = plotHeight;
    if (W <= 0 || H <= 0)
        return;
    fillRectangle(Margin, Margin, static_cast<float>(W + 11), static_cast<float>(H + 11), brush(Brushes::Grouping));
    drawRectangle(Margin, Margin, W + 11, H + 11, brush(Brushes::Border), 1);
    Platform::Brush* half = brush(Brushes::BorderHalf);
    const Platform::StrokeStyle* dotted = Resource::ResourceService::Get().strokeStyles[Resource::StrokeStyleList::Dotted].createResource();
    // (H + 20) / 2 equals Margin + H/2, the plot's vertical centre; the next line does the same
    // for x.
    drawLine(Margin, (H + 20) / 2, W + Margin, (H + 20) / 2, half, 1, dotted);
    drawLine((W + 20) / 2, Margin, (W + 20) / 2, H + Margin, half, 1, dotted);
    if (points.size() < 2)
        return;
    if (item && object) {
        const double length = std::max(object->end - object->start, 1);
        std::vector<int> times;
        if (owner.displaySectionTime)
            for (int32_t offset : object->boundaries) {
                const int x = roundCurvePixel(offset / length * W + Margin);
                times.push_back(x);
                drawLine(x, Margin, x, H + Margin, half, 1);
            }
        std::vector<int> positions;
        if (owner.displaySectionPosition)
            for (double v : owner.midPointPositions()) {
                const int y = roundCurvePixel((1 - v) * H + Margin);
                positions.push_back(y);
                drawLine(Margin, y, W + Margin, y, half, 1);
            }
        // Dots are drawn where the i-th time line meets the i-th position line, but only when both
        // lists have the same length.
        if (owner.displaySectionTime && owner.displaySectionPosition && times.size() == positions.size())
            for (size_t j = 0; j < times.size(); ++j)
                target->fillEllipse({static_cast<float>(times[j] + originX), static_cast<float>(positions[j] + originY)},
                                    3, 3, *half);
    }
    if (timeCursor >= 0) {
        const int x = roundCurvePixel(W * timeCursor) + Margin;
        drawLine(x, 0, x, fullRect.h, brush(Brushes::FrameCursor), 1);
    }
    const std::vector<float> samples = curveSamples();
    Platform::Brush* anchor = brush(CurveBrushAnchor);
    for (size_t j = 2; j + 1 < samples.size(); j += 2)
        target->drawLine({samples[j - 2] + originX, samples[j - 1] + originY},
                         {samples[j] + originX, samples[j + 1] + originY}, *anchor, 1.0f);
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        drawPoint(i, 0);
    // The hovered point is drawn a second time on top of the others, with its part highlighted.
    if (hoverKind != PartNone && hoverIndex >= 0 && hoverIndex < static_cast<int>(points.size()))
        drawPoint(hoverIndex, hoverKind);
}

} // namespace Component
