#pragma once
// The drawing object of a top-level window: its back-buffer target and its style set (brushes and
// icon bitmaps made on first use on that target). The window service and each floating window derive
// from it. UI thread only.

#include "media/render_target.h"
#include "media/style_set.h"
#include "platform/draw/window_target.h"
#include "platform/window/message_loop.h"

class QWidget;

namespace Media {

class RenderTargetWindow : public RenderTarget {
public:
    RenderTargetWindow();
    ~RenderTargetWindow() override;

    // Makes the window's target at the window's pixel size (a target held from before is released)
    // and binds both lists to it. The handle's widget is where the target presents; a handle without
    // one throws.
    void createRenderTarget(Platform::WindowHandle handle);
    void createRenderTarget(QWidget* window);
    // A new size of the window's client area: the back buffer follows.
    void resizeRenderTarget(int width, int height);

    Platform::WindowHandle hwnd = 0;
    QWidget* window = nullptr;
    Resource::StyleBrushList brushes;
    Resource::StyleBitmapList bitmaps;
    Platform::Ref<Platform::WindowTarget> windowTarget;
};

} // namespace Media
