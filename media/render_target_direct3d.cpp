/*
 * Implements a 2-D drawing target over a processor-side image, which is either one it owns or one
 * the caller supplies. Geometry is drawn moved by an offset. A DrawScope holds the 2-D service's
 * lock from begin to end, and after ending the draw it hands the image to the optional upload
 * before releasing the lock.
 */
#include "media/render_target_direct3d.h"

#include "core/log.h"
#include "media/direct2d_service.h"

namespace Media {

RenderTargetDirect3D::RenderTargetDirect3D(int width, int height, QImage::Format format, Upload upload)
    : own_(std::make_unique<QImage>(std::max(width, 1), std::max(height, 1), format)),
      upload_(std::move(upload)) {
    own_->fill(Qt::transparent);
    target_.reset(Platform::DrawTarget::createForImage(own_.get()));
}

RenderTargetDirect3D::RenderTargetDirect3D(QImage* image)
    : target_(Platform::DrawTarget::createForImage(image)) {}

void RenderTargetDirect3D::drawGeometry(const QPainterPath& geometry, const Platform::Brush* fill, float x,
                                        float y, const Platform::Brush* stroke, float strokeWidth,
                                        const Platform::StrokeStyle* strokeStyle) {
    Platform::Ref<Platform::PathGeometry> moved(Platform::PathGeometry::fromPath(geometry.translated(x, y)));
    if (stroke && strokeWidth > 0)
        target_->drawGeometry(*moved, *stroke, strokeWidth, strokeStyle);
    if (fill)
        target_->fillGeometry(*moved, *fill);
}

RenderTargetDirect3D::DrawScope::DrawScope(RenderTargetDirect3D& target)
    : target_(target), lock_(Direct2DService::Get().multithreadLock()) {
    target_.target_->beginDraw();
}

void RenderTargetDirect3D::DrawScope::end() {
    if (ended_)
        return;
    // ended_ is set first, so if anything below throws, the destructor's call to end does not
    // repeat it.
    ended_ = true;
    target_.target_->endDraw(); // the result is not checked: the picture keeps what was drawn
    // The lock stays held through the upload and is released when end leaves, even when the upload
    // throws.
    struct Unlock {
        std::unique_lock<std::mutex>& lock;
        ~Unlock() { lock.unlock(); }
    } unlock{lock_};
    if (target_.upload_)
        target_.upload_(target_.target_->image());
}

RenderTargetDirect3D::DrawScope::~DrawScope() {
    try {
        end();
    } catch (const std::exception& e) {
        System::Log::error("Media::RenderTargetDirect3D::DrawScope", "%s", e.what());
    }
}

} // namespace Media
