/*
 * Draws and drives an HSV colour picker: a hue ring around a saturation and value square, rendered
 * into an image buffer with 4 bytes per pixel. measure lays both parts out from the control's
 * size. updatePicture rebuilds the buffer only when the owner's hue or the diameter changes, and
 * procPaint draws the buffer, the hover outline and the markers. A press picks the ring or the
 * square and opens a gesture step on the owning component. Each drag position is written back as
 * hue, or as saturation and value, and endDrag closes the step on key up or on loss of capture.
 */
#include "ui/panels/color_circle_control.h"

#include "core/color.h"
#include "media/style_set.h"
#include "platform/draw/bitmap.h"
#include "ui/panels/color_setting_component.h"
#include "window/window_mouse.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace Component {

namespace color_circle {

constexpr int HoverReach = 9; // a press this close to the ring or the square still counts
constexpr int MinimumSquare = 2;

// Clamping before the cast keeps out-of-range values from wrapping.
uint8_t roundByte(double v) { return static_cast<uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); }

void drawRing(Media::ImageBuffer& picture, int diameter, int ringWidth, int angle) {
    // c is both the centre and the outer radius, measured from pixel corners.
    const double c = diameter / 2.0;
    const double inner = c - ringWidth;
    for (int i = 0; i < diameter; ++i) {
        uint8_t* row = picture.row(i);
        for (int j = 0; j < diameter; ++j) {
            const double x = j - c, y = i - c;
            const double d = std::hypot(x, y);
            // The exact centre is reached only when the ring fills the whole disc.
            if (d > c || d < inner || (x == 0 && y == 0))
                continue;
            // Measured from the downward direction towards the right: the hue rises clockwise.
            const double a = std::atan2(x, y);
            // p counts sixths of a turn. With angle 0, the top pixel gives a = π and p = 12, which
            // is case 0 with t = 0: pure red. With angle 60, p = 11 (case 5): yellow at the top,
            // so angle is the hue in degrees that stands at the top.
            const double p = (a + std::numbers::pi) * 3 / std::numbers::pi + (6 - angle / 60.0);
            const double whole = std::floor(p);
            const int t = static_cast<int>(std::round((p - whole) * 255));
            int r = 0, g = 0, b = 0;
            // Double modulo keeps the case in 0..5 when a large angle makes p negative.
            switch (((static_cast<long long>(whole) % 6) + 6) % 6) {
            case 0: r = 255, g = 0, b = t; break;
            case 1: r = 255 - t, g = 0, b = 255; break;
            case 2: r = 0, g = t, b = 255; break;
            case 3: r = 0, g = 255, b = 255 - t; break;
            case 4: r = t, g = 255, b = 0; break;
            default: r = 255, g = 255 - t, b = 0; break;
            }
            // e is the distance to the nearer edge scaled to 255, which smooths one pixel at each
            // edge. Half a pixel inside gives e = 128: each colour is halved and alpha is 128, so
            // the colour is premultiplied by alpha.
            const int e = static_cast<int>(std::round(std::min(d - inner, c - d) * 255));
            int alpha = 255;
            if (e < 255) {
                r = r * e / 255;
                g = g * e / 255;
                b = b * e / 255;
                alpha = e;
            }
            uint8_t* px = row + static_cast<size_t>(j) * 4;
            px[0] = static_cast<uint8_t>(r);
            px[1] = static_cast<uint8_t>(g);
            px[2] = static_cast<uint8_t>(b);
            px[3] = static_cast<uint8_t>(alpha);
        }
    }
}

void drawSquare(Media::ImageBuffer& picture, int side, int offset, float hue) {
    // Each channel moves from t (grey, s = 0) to t times the pure hue's channel (s = 1).
    const System::Color::RGBA base = System::Color::hsvToRgb(hue, 1, 1);
    const double last = side - 1;
    for (int j = 0; j < side; ++j) {
        // The top row gets value 255 and the bottom row 0. last is at least 1, because measure
        // clears the diameter for a smaller square and no drawing happens then.
        const double t = (side - j - 1) / last * 255;
        uint8_t* row = picture.row(offset + j);
        for (int i = 0; i < side; ++i) {
            const double s = i / last;
            uint8_t* px = row + static_cast<size_t>(offset + i) * 4;
            px[0] = roundByte(t * (1 + (base.r - 1) * s));
            px[1] = roundByte(t * (1 + (base.g - 1) * s));
            px[2] = roundByte(t * (1 + (base.b - 1) * s));
            px[3] = 255;
        }
    }
}

} // namespace color_circle

// The row's index in the style table is also the control's brush index; null for a key not in the
// table, and callers then skip that drawing.
Platform::Brush* colorPanelBrush(Window::WindowControlRenderTarget& control, const char* key) {
    const auto& table = Resource::StyleBrushList::table();
    for (size_t i = 0; i < table.size(); ++i)
        if (std::string_view(table[i].key) == key)
            return control.brush(i);
    return nullptr;
}

ColorCircleGeometry ColorCircleGeometry::measure(int w, int h) {
    ColorCircleGeometry g;
    // Leaves a 2-pixel margin.
    g.diameter = std::max(0, std::min(w, h) - 2);
    g.ringWidth = g.diameter / 8;
    // 0.70710677 is about 1/√2, which fits the square inside the ring's inner circle, less 4
    // pixels. For a 202×202 control: diameter 200, ring 25, square (150·0.7071 = 106) − 4 = 102,
    // offset 49, x0 = 1.
    g.squareSide = std::max(0, static_cast<int>((g.diameter - 2 * g.ringWidth) * 0.70710677) - 4);
    g.squareOffset = (g.diameter - g.squareSide) / 2;
    // A square under two pixels has no saturation or value step to map a position to.
    if (g.squareSide < color_circle::MinimumSquare)
        g.diameter = 0;
    // With diameter 0, x0 and y0 fall at the control's centre.
    g.x0 = (w - g.diameter) / 2;
    g.y0 = (h - g.diameter) / 2;
    return g;
}

void buildColorCirclePicture(Media::ImageBuffer& picture, const ColorCircleGeometry& geometry, float hue, int angle) {
    picture.format = 28;
    picture.resize(geometry.diameter, geometry.diameter);
    // Zeroed so that pixels outside the ring and the square stay transparent.
    std::fill(picture.data.data(), picture.data.data() + picture.data.size, uint8_t{0});
    if (geometry.diameter == 0)
        return;
    color_circle::drawRing(picture, geometry.diameter, geometry.ringWidth, angle);
    color_circle::drawSquare(picture, geometry.squareSide, geometry.squareOffset, hue);
}

EffectColorCircleControl::EffectColorCircleControl(Window::ControlContainer& container,
                                                   EffectColorSettingComponent& window)
    : WindowControlRenderTarget(container, 0, 0, 0, 0), owner(window) {
    picture.format = 28;
}

void EffectColorCircleControl::procMove() {
    geometry = ColorCircleGeometry::measure(fullRect.w, fullRect.h);
    updatePicture();
}

bool EffectColorCircleControl::updatePicture() {
    const int d = geometry.diameter;
    if (d == 0)
        return false;
    // Only the hue and the size are checked here.
    if (cachedHue != owner.hue || picture.width != d || picture.height != d) {
        buildColorCirclePicture(picture, geometry, owner.hue, owner.colorCircleAngle);
        cachedHue = owner.hue;
    }
    return true;
}

int EffectColorCircleControl::zoneAt(int x, int y) const {
    const int d = geometry.diameter;
    if (d == 0)
        return ZoneNone;
    const int px = x - geometry.x0, py = y - geometry.y0;
    const float dist = std::hypot(px - d / 2.0f, py - d / 2.0f);
    const int rw = geometry.ringWidth;
    // Negative inside the ring band, otherwise the distance to it. With d = 200 and rw = 25, a
    // point 100 pixels out gives |100 − 87| − 12 = 1.
    const int ring = std::abs(static_cast<int>(dist) - (d - rw) / 2) - rw / 2;
    const int qo = geometry.squareOffset, q = geometry.squareSide;
    // The larger of the per-axis overshoots: negative inside the square, otherwise the distance
    // outside along the worse axis.
    const int square = std::max(std::max(qo - px, px - qo - q), std::max(qo - py, py - qo - q));
    if (ring >= color_circle::HoverReach && square >= color_circle::HoverReach)
        return ZoneNone;
    // Within reach, the part the point is nearer to wins.
    return ring < square ? ZoneRing : ZoneSquare;
}

void EffectColorCircleControl::procMouseMove(int x, int y) {
    if (geometry.diameter == 0)
        return;
    const int zone = zoneAt(x, y);
    if (zone != hoverZone) {
        hoverZone = zone;
        procPaint();
    }
}

void EffectColorCircleControl::procMouseLeave() {
    hoverZone = ZoneNone;
    procPaint();
}

void EffectColorCircleControl::procLeftDown(int x, int y) {
    // A second press during a drag is ignored.
    if (dragZone != ZoneNone || geometry.diameter == 0)
        return;
    // The press's own position decides, also when no move came before it.
    hoverZone = zoneAt(x, y);
    if (hoverZone == ZoneNone)
        return;
    dragZone = hoverZone;
    if (service)
        service->beginDrag(0, 0, service->cursor(Window::WindowMouseService::MouseCursor::ColorPick));
    // Records whether the owner opened a step, so endDrag closes it only then.
    stepOpen_ = owner.beginGestureStep();
    applyPosition(x, y);
}

void EffectColorCircleControl::procMouseDrag(int x, int y) {
    if (dragZone != ZoneNone)
        applyPosition(x, y);
}

void EffectColorCircleControl::procKeyUp() { endDrag(); }

void EffectColorCircleControl::procCaptureLost() { endDrag(); }

void EffectColorCircleControl::endDrag() {
    if (dragZone == ZoneNone)
        return;
    dragZone = ZoneNone;
    if (stepOpen_) {
        stepOpen_ = false;
        owner.endGestureStep();
    }
    // -1 means no move was recorded. The container coordinates are made local by subtracting the
    // control's origin.
    if (service && service->lastMoveLParam != -1)
        hoverZone = zoneAt(Platform::xFromLParam(service->lastMoveLParam) - fullRect.x,
                           Platform::yFromLParam(service->lastMoveLParam) - fullRect.y);
    procPaint();
}

void EffectColorCircleControl::applyPosition(int x, int y) {
    const int d = geometry.diameter;
    if (d == 0)
        return;
    float h = owner.hue, s = owner.saturation, v = owner.value;
    if (dragZone == ZoneRing) {
        const float rx = x - geometry.x0 - d / 2.0f;
        const float ry = y - geometry.y0 - d / 2.0f;
        // The exact centre has no direction, so the hue is left as it is.
        if (rx == 0 && ry == 0)
            return;
        // Clockwise from the top, where the base angle's hue stands.
        const float turns = std::atan2(rx, -ry) / (2 * std::numbers::pi_v<float>) + owner.colorCircleAngle / 360.0f + 1;
        h = turns - std::floor(turns);
        // Float rounding can leave exactly 1, which is wrapped to 0.
        if (h >= 1)
            h = 0;
    } else {
        const float last = static_cast<float>(geometry.squareSide - 1);
        s = std::clamp((x - geometry.x0 - geometry.squareOffset) / last, 0.0f, 1.0f);
        v = std::clamp(1 - (y - geometry.y0 - geometry.squareOffset) / last, 0.0f, 1.0f);
    }
    if (!std::isfinite(h) || !std::isfinite(s) || !std::isfinite(v))
        return;
    // The HSV values are set before applyColor, which pushes the colour.
    owner.setHsv(h, s, v);
    owner.applyColor();
}

void EffectColorCircleControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    // The background is filled even when there is no picture to draw.
    fillRectangle(0, 0, static_cast<float>(fullRect.w), static_cast<float>(fullRect.h),
                  brush(Resource::StyleBrushList::Grouping));
    if (!updatePicture())
        return;
    const int d = geometry.diameter;
    Platform::Bitmap* bitmap = nullptr;
    // The bitmap may stay null; held releases it at the end of the scope.
    picture.createRenderTargetBitmap(bitmap, target, 1);
    Platform::Ref<Platform::Bitmap> held(bitmap);
    if (bitmap)
        drawBitmap(bitmap, geometry.x0, geometry.y0, geometry.x0 + d, geometry.y0 + d, 1.0f);

    // The direct target calls below take target coordinates, so the control's origin is added
    // here.
    const float cx = geometry.x0 + d / 2.0f + originX, cy = geometry.y0 + d / 2.0f + originY;
    const float rw = static_cast<float>(geometry.ringWidth);
    Platform::Brush* hoverBrush = colorPanelBrush(*this, "AnchorHover");
    Platform::Brush* anchor = colorPanelBrush(*this, "Anchor");
    Platform::Brush* edge = colorPanelBrush(*this, "AnchorEdge");
    if (hoverBrush && hoverZone == ZoneRing) {
        // Outlines the ring's outer and inner circles.
        target->drawEllipse({cx, cy}, d / 2.0f, d / 2.0f, *hoverBrush, 1.5f);
        target->drawEllipse({cx, cy}, (d - 2 * rw) / 2, (d - 2 * rw) / 2, *hoverBrush, 1.5f);
    } else if (hoverBrush && hoverZone == ZoneSquare) {
        const float half = geometry.squareSide / 2.0f + 0.5f;
        target->drawRectangle({cx - half, cy - half, cx + half, cy + half}, *hoverBrush, 1.2f);
    }
    if (!anchor || !edge)
        return;
    // The hue marker: a bar across the ring.
    const float theta = (owner.hue - owner.colorCircleAngle / 360.0f) * 2 * std::numbers::pi_v<float>;
    const float dx = std::sin(theta), dy = -std::cos(theta);
    const float mx = cx + dx * (d - rw) / 2, my = cy + dy * (d - rw) / 2;
    // The bar spans the ring's width less 2 pixels and is 3 pixels thick.
    const float along = (rw - 2) / 2, across = 1.5f;
    const Platform::PointF corners[4] = {{mx - dx * along - dy * across, my - dy * along + dx * across},
                                         {mx + dx * along - dy * across, my + dy * along + dx * across},
                                         {mx + dx * along + dy * across, my + dy * along - dx * across},
                                         {mx - dx * along + dy * across, my - dy * along - dx * across}};
    for (int i = 0; i < 4; ++i)
        target->drawLine(corners[i], corners[(i + 1) % 4], *anchor, 2);
    // The saturation and value marker.
    const float q = static_cast<float>(geometry.squareSide);
    // Saturation 0 is the left edge and value 1 the top, as in applyPosition.
    const Platform::PointF point{cx + (owner.saturation - 0.5f) * q, cy + (0.5f - owner.value) * q};
    // The thicker edge ellipse goes first and the thinner anchor over it, which leaves an outline
    // around the marker.
    target->drawEllipse(point, 3.5f, 3.5f, *edge, 4);
    target->drawEllipse(point, 3.5f, 3.5f, *anchor, 2);
}

} // namespace Component
