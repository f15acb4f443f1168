#pragma once
// A 2-D render target on a premultiplied QImage (RGBA8888, or RGBA16FPx4 for float pictures),
// painted with QPainter. Drawing calls are valid between beginDraw and endDraw; a call outside them
// draws nothing and makes the next endDraw report WrongState. One target belongs to one thread at a
// time; targets that share an image must not draw at the same time.

#include "platform/draw/bitmap.h"
#include "platform/draw/brush.h"
#include "platform/draw/draw_object.h"
#include "platform/draw/draw_types.h"
#include "platform/draw/path_geometry.h"
#include "platform/draw/stroke_style.h"

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <memory>

namespace Platform {

class TextLayout;

// Result codes of endDraw, in the HRESULT style of the callers' error texts.
inline constexpr int32_t DrawOk = 0;
inline constexpr int32_t DrawErrorWrongState = static_cast<int32_t>(0x88990001u);

class DrawTarget : public DrawObject {
public:
    enum class Interpolation { NearestNeighbor, Linear };

    // Draws into an image owned by the caller, which must outlive the target.
    static DrawTarget* createForImage(QImage* image);
    // Draws into an image of its own, cleared to transparent.
    static DrawTarget* create(int width, int height,
                              QImage::Format format = QImage::Format_RGBA8888_Premultiplied);
    ~DrawTarget() override;

    void beginDraw();
    // Ends the painting (and presents a window target). Returns DrawOk, or DrawErrorWrongState when
    // no draw was open or a call was made outside one.
    int32_t endDraw();
    bool isDrawing() const { return painter_.isActive(); }

    QImage& image() { return *image_; }
    const QImage& image() const { return *image_; }
    int width() const { return image_->width(); }
    int height() const { return image_->height(); }

    // Per-primitive anti-aliasing (on by default) or aliased drawing.
    void setAntialias(bool on);

    void clear(const ColorF& color);
    void fillRectangle(const RectF& rect, const Brush& brush);
    void drawRectangle(const RectF& rect, const Brush& brush, float width,
                       const StrokeStyle* style = nullptr);
    void drawLine(PointF from, PointF to, const Brush& brush, float width,
                  const StrokeStyle* style = nullptr);
    void fillEllipse(PointF centre, float radiusX, float radiusY, const Brush& brush);
    void drawEllipse(PointF centre, float radiusX, float radiusY, const Brush& brush, float width,
                     const StrokeStyle* style = nullptr);
    void fillGeometry(const PathGeometry& geometry, const Brush& brush);
    void drawGeometry(const PathGeometry& geometry, const Brush& brush, float width,
                      const StrokeStyle* style = nullptr);
    // Fills any painter path (glyph outlines) with the brush.
    void fillPath(const QPainterPath& path, const Brush& brush);
    // Draws the source rectangle of the bitmap (all of it when null) scaled into the destination.
    void drawBitmap(const Bitmap& bitmap, const RectF& destination, float opacity, Interpolation mode,
                    const RectF* source = nullptr);
    // Draws a premultiplied image with its top-left corner at the point, unscaled.
    void drawImage(const QImage& image, PointF topLeft);
    // Draws a text layout with its top-left corner at the point; with clip, nothing beyond the
    // layout's maximum box is drawn.
    void drawTextLayout(PointF origin, const TextLayout& layout, const Brush& brush, bool clip);

    // Axis-aligned clips nest; every push needs its pop inside the same draw.
    void pushAxisAlignedClip(const RectF& rect, bool antialiased);
    void popAxisAlignedClip();

    // The painter of the open draw, for drawing this layer does not wrap.
    QPainter& painter() { return painter_; }

protected:
    explicit DrawTarget(QImage* image) : image_(image) {}
    // Called after a successful endDraw.
    virtual void present() {}
    // Called first by beginDraw: a target whose image is made late makes it here.
    virtual void prepareImage() {}

private:
    bool ready();
    QPen pen(const Brush& brush, float width, const StrokeStyle* style) const;

    QImage* image_;
    std::unique_ptr<QImage> own_;
    QPainter painter_;
    int clipDepth_ = 0;
    bool antialias_ = true;
    bool misuse_ = false;
};

} // namespace Platform
