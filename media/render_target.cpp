/*
 * Implements the drawing state of a window or control: begin and end calls are counted on the
 * owner, so only the outermost pair reaches the owner's target, and each DrawScope saves the
 * rectangle and origin, moves them, may push a clip, and puts everything back when it is
 * destroyed. The drawing helpers add originX/originY to the control coordinates and forward to
 * `target`. Stroked shapes also move by half a pixel so that integer edges land on pixel centres.
 * WindowTemporaryImage copies a strip of the owner's target into a bitmap, and popImage later
 * paints it back inside its own nested draw.
 */
#include "media/render_target.h"

#include "core/exception.h"
#include "core/log.h"

#include "media/text_resources.h"
#include <exception>

namespace Media {

namespace {
inline Platform::PointF point(float x, float y) {
    return {x, y};
}
} // namespace

// Each instance starts as its own owner, so its nesting and begin/end counts live on itself until
// owner is pointed at a window-level instance.
RenderTarget::RenderTarget() : owner(this) {}

// For example, two nested draws move nestingCount 0→1 (the target's beginDraw is issued) and then
// 1→2; only the matching end that brings it back to 0 issues endDraw.
void RenderTarget::beginDraw() {
    if (owner->nestingCount == 0) {
        owner->target->beginDraw();
        ++owner->beginCount;
    }
    ++owner->nestingCount;
}

void RenderTarget::endDraw() {
    if (--owner->nestingCount != 0)
        return;
    // endCount is raised before the target's endDraw runs, so a failing end is still counted.
    ++owner->endCount;
    int32_t result = owner->target->endDraw();
    if (result != Platform::DrawOk)
        throw System::makeHresultException("target->EndDraw", "Media::RenderTarget::endDraw", result);
}

RenderTarget::DrawScope::DrawScope(RenderTarget& target, int left, int top, int right, int bottom,
                                   bool absolute)
    : owner_(*target.owner), target_(target), savedX_(target.x), savedY_(target.y), savedWidth_(target.width),
      savedHeight_(target.height), savedOriginX_(target.originX), savedOriginY_(target.originY) {
    // The draw is opened before any early return below, so the destructor's endDraw is always
    // balanced.
    target.beginDraw();
    if (absolute) {
        target.x = left;
        target.y = top;
        target.width = right - left;
        target.height = bottom - top;
        target.originX = left;
        target.originY = top;
        // When the absolute rectangle equals the saved one, no clip is pushed and clipped_ stays
        // false, so the destructor pops nothing; the origin is still set to the corner.
        if (target.x == savedX_ && target.y == savedY_ && target.width == savedWidth_ &&
            target.height == savedHeight_)
            return;
    } else {
        // Relative move, for example: current x=100 with left=10 and right=50 gives x=110,
        // width=40 and originX=110.
        target.x += left;
        target.y += top;
        target.width = right - left;
        target.height = bottom - top;
        target.originX = target.x;
        target.originY = target.y;
    }
    // The clip is given in the window's coordinates (x, y) to (x + width, y + height), not
    // relative to the origin.
    owner_.target->pushAxisAlignedClip({static_cast<float>(target.x), static_cast<float>(target.y),
                                        static_cast<float>(target.x + target.width),
                                        static_cast<float>(target.y + target.height)},
                                       false);
    clipped_ = true;
}

RenderTarget::DrawScope::~DrawScope() noexcept(false) {
    // The clip is popped before the draw is ended, while the target is still inside its begin/end
    // pair.
    if (clipped_)
        owner_.target->popAxisAlignedClip();
    // The rectangle and origin are restored before endDraw, so they are back even when endDraw
    // throws.
    target_.x = savedX_;
    target_.y = savedY_;
    target_.width = savedWidth_;
    target_.height = savedHeight_;
    target_.originX = savedOriginX_;
    target_.originY = savedOriginY_;
    // Outside of unwinding, a failing endDraw propagates from this destructor, which is allowed by
    // noexcept(false).
    if (std::uncaught_exceptions() == 0) {
        target_.endDraw();
        return;
    }
    // Unwinding already: a failing end of the draw is logged instead of ending the program.
    try {
        target_.endDraw();
    } catch (const std::exception& e) {
        System::Log::error("Media::RenderTarget::DrawScope::~DrawScope", "%s", e.what());
    }
}

void RenderTarget::drawRectangle(int left, int top, int right, int bottom, const Platform::Brush* brush,
                                 int w, const Platform::StrokeStyle* style) {
    // For example, left=0, right=10 and originX=20 put the outline at 20.5 to 29.5, so a 1-pixel
    // stroke covers columns 20 through 29 and stays inside the box.
    target->drawRectangle(
        {left + 0.5f + originX, top + 0.5f + originY, right - 0.5f + originX, bottom - 0.5f + originY},
        *brush, static_cast<float>(w), style);
}

void RenderTarget::drawLine(int x1, int y1, int x2, int y2, const Platform::Brush* brush, int w,
                            const Platform::StrokeStyle* style) {
    target->drawLine(point(x1 + 0.5f + originX, y1 + 0.5f + originY),
                     point(x2 + 0.5f + originX, y2 + 0.5f + originY), *brush, static_cast<float>(w), style);
}

void RenderTarget::drawBitmap(const Platform::Bitmap* bitmap, int left, int top, int right, int bottom,
                              float opacity) {
    // Bitmap edges are not moved by half a pixel, because they lie on pixel boundaries and not on
    // pixel centres.
    target->drawBitmap(*bitmap,
                       {static_cast<float>(left + originX), static_cast<float>(top + originY),
                        static_cast<float>(right + originX), static_cast<float>(bottom + originY)},
                       opacity, Platform::DrawTarget::Interpolation::Linear);
}

void RenderTarget::fillRectangle(float left, float top, float right, float bottom,
                                 const Platform::Brush* brush) {
    target->fillRectangle({left + originX, top + originY, right + originX, bottom + originY}, *brush);
}

void RenderTarget::fillRectangle(const Platform::Brush* brush) {
    // Uses x and y, the rectangle's window position; inside a scope the origin equals that corner,
    // so this covers the control's box.
    target->fillRectangle({static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
                           static_cast<float>(y + height)},
                          *brush);
}

void RenderTarget::fillGradientRectangle(int left, int top, int right, int bottom, Platform::Brush* brush) {
    // For example, top=0, bottom=20 and originY=5 give middle=15; start and end lie on that line
    // at the box's left and right edges.
    float middle = (top + bottom) / 2.0f + originY;
    brush->setStartPoint(point(static_cast<float>(left + originX), middle));
    brush->setEndPoint(point(static_cast<float>(right + originX), middle));
    fillRectangle(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                  static_cast<float>(bottom), brush);
}

void RenderTarget::fillVerticalGradientRectangle(int left, int top, int right, int bottom, Platform::Brush* brush) {
    float middle = (left + right) / 2.0f + originX;
    brush->setStartPoint(point(middle, static_cast<float>(top + originY)));
    brush->setEndPoint(point(middle, static_cast<float>(bottom + originY)));
    fillRectangle(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                  static_cast<float>(bottom), brush);
}

void RenderTarget::fillCircle(int cx, int cy, int diameter, const Platform::Brush* brush) {
    // The centre is on the pixel centre and the radius is half the diameter, so a diameter of 7
    // gives a radius of 3.5.
    target->fillEllipse(point(cx + 0.5f + originX, cy + 0.5f + originY), diameter / 2.0f, diameter / 2.0f,
                        *brush);
}

void RenderTarget::drawPath(const float* points, int count, const Platform::Brush* brush, float w,
                            const Platform::StrokeStyle* style) {
    // points holds count (x, y) pairs. endFigure(true) closes the outline back to the first point,
    // so count 1 makes a single-point figure.
    if (count <= 0)
        return;
    Platform::Ref<Platform::PathGeometry> path(Platform::PathGeometry::create());
    path->beginFigure(point(points[0] + originX, points[1] + originY));
    for (int i = 1; i < count; ++i)
        path->addLine(point(points[i * 2] + originX, points[i * 2 + 1] + originY));
    path->endFigure(true);
    if (!path->close())
        throw System::makeHresultException("slink->Close", "Media::RenderTarget::drawPath",
                                           System::Hresult::DrawWrongState);
    target->drawGeometry(*path, *brush, w, style);
}

// Reads exactly three points (six floats) and fills them as a closed triangle.
void RenderTarget::fillPath(const float* points, const Platform::Brush* brush) {
    Platform::Ref<Platform::PathGeometry> path(Platform::PathGeometry::create());
    path->beginFigure(point(points[0] + originX, points[1] + originY));
    path->addLine(point(points[2] + originX, points[3] + originY));
    path->addLine(point(points[4] + originX, points[5] + originY));
    path->endFigure(true);
    if (!path->close())
        throw System::makeHresultException("slink->Close", "Media::RenderTarget::fillPath",
                                           System::Hresult::DrawWrongState);
    target->fillGeometry(*path, *brush);
}

void RenderTarget::drawIcon(const IconShape& icon, float px, float py, float sx, float sy,
                            const Platform::Brush* brush) {
    // Unit coordinates are scaled by sx and sy and moved by px and py. The triangle gets the
    // origin through fillPath, while the rectangles and lines add it directly.
    if (icon.triangle) {
        const float* t = icon.triangle;
        float mapped[6] = {sx * t[0] + px, sy * t[1] + py, sx * t[2] + px,
                           sy * t[3] + py, sx * t[4] + px, sy * t[5] + py};
        fillPath(mapped, brush);
    }
    if (icon.rectangles)
        for (const auto& r : *icon.rectangles)
            target->fillRectangle({sx * r.left + px + originX, sy * r.top + py + originY,
                                   sx * r.right + px + originX, sy * r.bottom + py + originY},
                                  *brush);
    if (icon.lines) {
        Platform::Ref<Platform::StrokeStyle> round(Resource::StrokeStyleList::roundStyle());
        // Line widths scale with sy only, and the lines are drawn with round stroke ends.
        for (const auto& l : *icon.lines)
            target->drawLine(point(sx * l.x1 + px + originX, sy * l.y1 + py + originY),
                             point(sx * l.x2 + px + originX, sy * l.y2 + py + originY), *brush, l.width * sy,
                             round.get());
    }
}

void RenderTarget::drawTextLayout(const Platform::TextLayout* layout, float px, float py,
                                  const Platform::Brush* brush, bool clip) {
    target->drawTextLayout(point(px + originX, py + originY), *layout, *brush, clip);
}

void WindowTemporaryImage::pushImage(RenderTarget& control, const int* left, const int* top, int x, int width,
                                     int height) {
    render_ = &control;
    left_ = left;
    top_ = top;
    // The bitmap is reused when the size is unchanged. A failed create leaves bitmap_ null, so
    // popImage then does nothing.
    if (!bitmap_ || width != width_ || height != height_) {
        bitmap_.reset(Platform::Bitmap::create(width, height));
        if (!bitmap_)
            throw System::makeHresultException("render->target->CreateBitmap",
                                               "Media::WindowTemporaryImage::pushImage",
                                               System::Hresult::OutOfMemory);
    }
    x_ = x;
    y_ = 0;
    width_ = width;
    height_ = height;
    Platform::DrawTarget* target = control.owner->target;
    // The source is the window target's region from (*left + x, *top) to (*left + x + width, *top
    // + height); y_ is 0, so the strip begins at the control's top.
    if (!bitmap_->copyFromTarget(0, 0, *target, *left + x, *top, *left + x + width, *top + height))
        throw System::makeHresultException("image->CopyFromRenderTarget",
                                           "Media::WindowTemporaryImage::pushImage",
                                           System::Hresult::DrawWrongState);
}

void WindowTemporaryImage::popImage() {
    if (!render_ || !bitmap_)
        return;
    // Opening its own nested draw lets this work both inside an open draw and on its own.
    // Nearest-neighbour at 1:1 size returns the saved pixels unchanged.
    render_->beginDraw();
    float left = static_cast<float>(*left_ + x_), top = static_cast<float>(*top_ + y_);
    render_->owner->target->drawBitmap(*bitmap_, {left, top, left + width_, top + height_}, 1.0f,
                                       Platform::DrawTarget::Interpolation::NearestNeighbor);
    render_->endDraw();
}

} // namespace Media
