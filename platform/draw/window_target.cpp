/*
 * Keeps a window's back buffer and shows it. The DrawTarget base draws into back_, and present()
 * asks the window to update after a draw. Presenter, an event filter on the window, paints back_
 * over it on each paint event and swallows the event. resize only records the size and drops the
 * image. prepareImage allocates the image lazily, when a draw or a paint first needs it.
 */
#include "platform/draw/window_target.h"

#include <QEvent>
#include <QPaintEvent>

namespace Platform {

// Paints the back buffer in the window's paint events, before the window's own handler.
class WindowTarget::Presenter : public QObject {
public:
    explicit Presenter(WindowTarget* target) : target_(target) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == target_->window_) {
            target_->prepareImage();
            QPainter painter(target_->window_);
            // Source composition copies transparent pixels as they are instead of blending them
            // over what the window holds.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            qreal ratio = target_->window_->devicePixelRatioF();
            // The destination rectangle is in logical pixels: a 200 × 100 buffer at ratio 2 fills
            // 100 × 50.
            painter.drawImage(QRectF(0, 0, target_->back_.width() / ratio, target_->back_.height() / ratio),
                              target_->back_);
            ++target_->presented_;
            // Returning true consumes the event, so the window's own paintEvent does not run.
            return true;
        }
        return false;
    }

private:
    WindowTarget* target_;
};

WindowTarget* WindowTarget::create(QWidget* window, int width, int height) {
    if (width <= 0 || height <= 0) {
        qreal ratio = window ? window->devicePixelRatioF() : 1.0;
        // Without a window the size falls back to 1 × 1.
        width = window ? static_cast<int>(window->width() * ratio) : 1;
        height = window ? static_cast<int>(window->height() * ratio) : 1;
    }
    return new WindowTarget(window, width, height);
}

WindowTarget::WindowTarget(QWidget* window, int width, int height) : DrawTarget(&back_), window_(window) {
    resize(width, height);
    if (window) {
        presenter_ = new Presenter(this);
        window->installEventFilter(presenter_);
        // The back buffer covers every pixel, so Qt need not erase first.
        window->setAttribute(Qt::WA_OpaquePaintEvent);
    }
}

WindowTarget::~WindowTarget() {
    // window_ is a QPointer and reads null once the window is destroyed, so the filter is removed
    // only from a live window.
    if (window_ && presenter_)
        window_->removeEventFilter(presenter_);
    delete presenter_;
}

void WindowTarget::resize(int width, int height) {
    if (isDrawing())
        return; // the painter is on the old buffer; the owner resizes between draws
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    // The new image is not made here. prepareImage creates it at the next draw or paint, so
    // repeated resizes allocate nothing.
    back_ = QImage();
}

void WindowTarget::prepareImage() {
    if (!back_.isNull())
        return;
    back_ = QImage(width_, height_, QImage::Format_RGBA8888_Premultiplied);
    back_.fill(Qt::transparent);
}

void WindowTarget::present() {
    if (window_)
        window_->update();
}

} // namespace Platform
