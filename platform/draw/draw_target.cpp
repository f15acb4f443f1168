/*
 * Implements bitmaps and the drawing target on QPainter. beginDraw opens the painter on the
 * target's image; each drawing call first passes ready(), which records misuse when no draw is
 * open; endDraw pops clips left pushed, ends the painter, presents and reports recorded misuse
 * once. Pushed clips are painter save/restore pairs counted by clipDepth_, so every other call
 * that saves must restore within itself to keep the pops matched.
 */
#include "platform/draw/draw_target.h"

#include "platform/text/text_layout.h"

namespace Platform {

Bitmap* Bitmap::create(QImage image) {
    if (image.format() != QImage::Format_RGBA8888_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    return new Bitmap(std::move(image));
}

Bitmap* Bitmap::create(int width, int height) {
    // Sizes below 1 become 1, so create(0, 5) gives a 1 by 5 transparent image rather than a null
    // one.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    return new Bitmap(std::move(image));
}

bool Bitmap::copyFromTarget(int x, int y, const DrawTarget& target, int left, int top, int right,
                            int bottom) {
    const QImage& source = target.image();
    if (source.isNull())
        return false;
    QPainter painter(&image_);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // A QRect built from two corners includes both, so subtracting 1 makes right and bottom
    // exclusive: left 0, right 10 copies 10 columns. Source composition replaces the bitmap's
    // pixels, alpha included, instead of blending over them.
    painter.drawImage(QPoint(x, y), source, QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    return true;
}

DrawTarget* DrawTarget::createForImage(QImage* image) {
    return new DrawTarget(image);
}

DrawTarget* DrawTarget::create(int width, int height, QImage::Format format) {
    // Same 1-pixel minimum; the target keeps the raw pointer, and moving the unique_ptr into own_
    // leaves the image where it is.
    auto image = std::make_unique<QImage>(std::max(width, 1), std::max(height, 1), format);
    image->fill(Qt::transparent);
    auto* target = new DrawTarget(image.get());
    target->own_ = std::move(image);
    return target;
}

DrawTarget::~DrawTarget() {
    if (painter_.isActive())
        painter_.end();
}

void DrawTarget::beginDraw() {
    // prepareImage runs only when no draw is open, so a repeated beginDraw does not rebuild the
    // image under an active painter.
    if (!painter_.isActive())
        prepareImage();
    // A second beginDraw, or a null image, opens nothing and marks misuse for endDraw to report.
    if (painter_.isActive() || image_->isNull()) {
        misuse_ = true;
        return;
    }
    painter_.begin(image_);
    painter_.setRenderHint(QPainter::Antialiasing, antialias_);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    clipDepth_ = 0;
}

int32_t DrawTarget::endDraw() {
    if (!painter_.isActive()) {
        // Clearing misuse here keeps this error from being reported again by the next draw's
        // endDraw.
        misuse_ = false;
        return DrawErrorWrongState;
    }
    // Unpopped clips are undone before ending so the painter's save stack is balanced; ready()
    // passes because the painter is still active.
    while (clipDepth_ > 0)
        popAxisAlignedClip();
    painter_.end();
    bool failed = std::exchange(misuse_, false);
    present();
    return failed ? DrawErrorWrongState : DrawOk;
}

bool DrawTarget::ready() {
    if (!painter_.isActive()) {
        misuse_ = true;
        return false;
    }
    return true;
}

void DrawTarget::setAntialias(bool on) {
    antialias_ = on;
    if (painter_.isActive())
        painter_.setRenderHint(QPainter::Antialiasing, on);
}

QPen DrawTarget::pen(const Brush& brush, float width, const StrokeStyle* style) const {
    // Without a style, StrokeStyle::applyDefault sets the pen's remaining attributes.
    QPen pen(brush.toQBrush(), width);
    if (style)
        style->apply(pen);
    else
        StrokeStyle::applyDefault(pen);
    return pen;
}

void DrawTarget::clear(const ColorF& color) {
    if (!ready())
        return;
    // Clearing replaces the pixels inside the current clip, premultiplied.
    painter_.save();
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    // The fill spans the whole image but the clip still limits it, and Source composition writes
    // the colour with its alpha instead of blending.
    painter_.fillRect(QRectF(0, 0, width(), height()), toQColor(color));
    painter_.restore();
}

void DrawTarget::fillRectangle(const RectF& rect, const Brush& brush) {
    if (ready())
        painter_.fillRect(toQRect(rect), brush.toQBrush());
}

void DrawTarget::drawRectangle(const RectF& rect, const Brush& brush, float width, const StrokeStyle* style) {
    if (!ready())
        return;
    painter_.setPen(pen(brush, width, style));
    // No fill, so a brush left by an earlier call does not paint the rectangle's interior.
    painter_.setBrush(Qt::NoBrush);
    painter_.drawRect(toQRect(rect));
}

void DrawTarget::drawLine(PointF from, PointF to, const Brush& brush, float width, const StrokeStyle* style) {
    if (!ready())
        return;
    painter_.setPen(pen(brush, width, style));
    painter_.drawLine(toQPoint(from), toQPoint(to));
}

void DrawTarget::fillEllipse(PointF centre, float radiusX, float radiusY, const Brush& brush) {
    if (!ready())
        return;
    // No pen, so a pen left by an earlier stroke does not outline the ellipse.
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(brush.toQBrush());
    painter_.drawEllipse(toQPoint(centre), radiusX, radiusY);
}

void DrawTarget::drawEllipse(PointF centre, float radiusX, float radiusY, const Brush& brush, float width,
                             const StrokeStyle* style) {
    if (!ready())
        return;
    painter_.setPen(pen(brush, width, style));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawEllipse(toQPoint(centre), radiusX, radiusY);
}

void DrawTarget::fillGeometry(const PathGeometry& geometry, const Brush& brush) {
    fillPath(geometry.path(), brush);
}

void DrawTarget::fillPath(const QPainterPath& path, const Brush& brush) {
    if (ready())
        painter_.fillPath(path, brush.toQBrush());
}

void DrawTarget::drawGeometry(const PathGeometry& geometry, const Brush& brush, float width,
                              const StrokeStyle* style) {
    if (!ready())
        return;
    painter_.strokePath(geometry.path(), pen(brush, width, style));
}

void DrawTarget::drawBitmap(const Bitmap& bitmap, const RectF& destination, float opacity, Interpolation mode,
                            const RectF* source) {
    if (!ready())
        return;
    // Save and restore keep opacity and the smoothing hint from leaking into later calls; restore
    // returns smoothing to the true set by beginDraw.
    painter_.save();
    painter_.setOpacity(std::clamp(opacity, 0.0f, 1.0f));
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, mode == Interpolation::Linear);
    QRectF from = source ? toQRect(*source) : QRectF(0, 0, bitmap.width(), bitmap.height());
    painter_.drawImage(toQRect(destination), bitmap.image(), from);
    painter_.restore();
}

void DrawTarget::drawImage(const QImage& image, PointF topLeft) {
    if (ready())
        painter_.drawImage(toQPoint(topLeft), image);
}

void DrawTarget::drawTextLayout(PointF origin, const TextLayout& layout, const Brush& brush, bool clip) {
    if (!ready())
        return;
    painter_.save();
    // The layout box is intersected with any pushed clip, and the restore below removes it again.
    if (clip)
        painter_.setClipRect(QRectF(origin.x, origin.y, layout.maxWidth(), layout.maxHeight()),
                             Qt::IntersectClip);
    layout.draw(painter_, toQPoint(origin), brush.toQBrush());
    painter_.restore();
}

void DrawTarget::pushAxisAlignedClip(const RectF& rect, bool antialiased) {
    if (!ready())
        return;
    // This save is undone by the matching popAxisAlignedClip; clipDepth_ counts the saves it owns.
    painter_.save();
    QRectF r = toQRect(rect);
    // Aliased clips snap edges to whole pixels: a rectangle from 1.4 to 10.6 clips to 1 through
    // 11.
    if (!antialiased)
        r = QRectF(QPointF(std::round(r.left()), std::round(r.top())),
                   QPointF(std::round(r.right()), std::round(r.bottom())));
    painter_.setClipRect(r, Qt::IntersectClip);
    ++clipDepth_;
}

void DrawTarget::popAxisAlignedClip() {
    if (!ready())
        return;
    // A pop without a push marks misuse instead of restoring a save this layer did not make.
    if (clipDepth_ == 0) {
        misuse_ = true;
        return;
    }
    painter_.restore();
    --clipDepth_;
}

} // namespace Platform
