/*
 * Makes and resizes the target a window draws into. The handle overload looks up the handle's
 * widget and hands off to the widget overload. That overload builds the target, records its pixel
 * size and binds the brush and bitmap lists to it.
 */
#include "media/render_target_window.h"

#include "core/exception.h"

namespace Media {

RenderTargetWindow::RenderTargetWindow() = default;

// Members go in reverse order: the target, then the bitmaps, then the brushes, each list from its
// last entry to its first.
RenderTargetWindow::~RenderTargetWindow() = default;

void RenderTargetWindow::createRenderTarget(Platform::WindowHandle handle) {
    QWidget* widget = Platform::windowWidget(handle);
    // A handle with no widget throws before any member changes.
    if (!widget)
        throw System::makeHresultException("Direct2D.factory->CreateHwndRenderTarget",
                                           "Media::RenderTargetWindow::createRenderTarget",
                                           System::Hresult::InvalidWindowHandle);
    createRenderTarget(widget);
    // The handle is recorded only after the target was made, so a throw leaves it as it was.
    hwnd = handle;
}

void RenderTargetWindow::createRenderTarget(QWidget* w) {
    // Resetting first releases any target held from before.
    windowTarget.reset(Platform::WindowTarget::create(w));
    if (!windowTarget)
        throw System::makeHresultException("Direct2D.factory->CreateHwndRenderTarget",
                                           "Media::RenderTargetWindow::createRenderTarget",
                                           System::Hresult::Fail);
    window = w;
    // The plain pointer aliases the target owned by windowTarget.
    target = windowTarget.get();
    width = windowTarget->width();
    height = windowTarget->height();
    brushes.target = target;
    bitmaps.target = target;
}

void RenderTargetWindow::resizeRenderTarget(int newWidth, int newHeight) {
    if (newWidth == width && newHeight == height)
        return;
    width = newWidth;
    height = newHeight;
    // The size is recorded even when no target exists yet.
    if (windowTarget)
        windowTarget->resize(newWidth, newHeight);
}

} // namespace Media
