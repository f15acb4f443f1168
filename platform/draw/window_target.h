#pragma once
// The render target of a window: a back-buffer image of the window's pixel size. Drawing may happen
// at any time on the UI thread; every successful endDraw asks the window to repaint, and the window
// shows the back buffer when Qt asks it to paint. The buffer is made (cleared to transparent) at the
// first draw or paint after a size is set, not when the size is set: a window sized several times
// before it is first painted writes its megabytes once, when they are shown. UI thread only.

#include "platform/draw/draw_target.h"

#include <QPointer>
#include <QWidget>

namespace Platform {

class WindowTarget : public DrawTarget {
public:
    // A size of 0 × 0 takes the window's current size in device pixels. The window is not owned;
    // the target stops presenting when the window goes away.
    static WindowTarget* create(QWidget* window, int width = 0, int height = 0);
    ~WindowTarget() override;

    QWidget* window() const { return window_; }
    // A new back buffer of this size, cleared to transparent; earlier content is lost. Ignored while
    // a draw is open.
    void resize(int width, int height);
    // The back buffer's size, whether it is made yet or not (image() is null until it is; the
    // DrawTarget's own width() and height() read the image).
    int width() const { return width_; }
    int height() const { return height_; }
    bool hasBackBuffer() const { return !back_.isNull(); }
    // Number of times the back buffer was handed to the window (paint events served).
    int presentCount() const { return presented_; }

protected:
    void present() override;
    void prepareImage() override;

private:
    class Presenter;
    WindowTarget(QWidget* window, int width, int height);

    QPointer<QWidget> window_;
    QImage back_; // null until the first draw or paint after a resize
    int width_ = 1;
    int height_ = 1;
    Presenter* presenter_ = nullptr;
    int presented_ = 0;
};

} // namespace Platform
