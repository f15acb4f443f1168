#pragma once
// A 2-D target on a GPU picture: drawing goes into a premultiplied image of the picture's size, which
// is handed to the picture's upload when the draw scope ends. Made by ResourceBuffer::getSurface, or
// directly on an image for drawing that stays in processor memory. One drawing into one picture;
// the draw scope holds the 2-D service's lock for its whole life, so drawings from several threads
// run one after another.

#include "platform/draw/draw_target.h"

#include <QImage>
#include <functional>
#include <memory>
#include <mutex>

namespace Media {

class RenderTargetDirect3D {
public:
    using Upload = std::function<void(const QImage&)>;

    // A transparent image of the size in the format (RGBA8888 or RGBA16FPx4, premultiplied); upload
    // (may be empty) receives the finished image at the end of every draw scope.
    RenderTargetDirect3D(int width, int height, QImage::Format format, Upload upload);
    // Draws into the caller's image, which must outlive the target; nothing is uploaded.
    explicit RenderTargetDirect3D(QImage* image);
    RenderTargetDirect3D(const RenderTargetDirect3D&) = delete;
    RenderTargetDirect3D& operator=(const RenderTargetDirect3D&) = delete;

    Platform::DrawTarget& target() { return *target_; }
    QImage& image() { return target_->image(); }

    // Draws the geometry moved by (x, y): the stroke first (when given and wider than 0), then the
    // fill over its inner half.
    void drawGeometry(const QPainterPath& geometry, const Platform::Brush* fill, float x, float y,
                      const Platform::Brush* stroke, float strokeWidth,
                      const Platform::StrokeStyle* strokeStyle);

    // Lock, begin; at the end: end, upload, unlock.
    class DrawScope {
    public:
        explicit DrawScope(RenderTargetDirect3D& target);
        // Ends drawing and uploads; an upload failure throws here. Called at most once.
        void end();
        // Ends a scope not ended before; an upload failure is logged there, not thrown.
        ~DrawScope();
        DrawScope(const DrawScope&) = delete;
        DrawScope& operator=(const DrawScope&) = delete;

    private:
        RenderTargetDirect3D& target_;
        std::unique_lock<std::mutex> lock_;
        bool ended_ = false;
    };

private:
    std::unique_ptr<QImage> own_;
    Platform::Ref<Platform::DrawTarget> target_;
    Upload upload_;
};

} // namespace Media
