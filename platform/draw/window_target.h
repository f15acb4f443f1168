#pragma once
// The render target of a window: a back-buffer image of the window's pixel size. Drawing may happen
// at any time on the UI thread; every successful endDraw asks the window to repaint, and the window
// shows the back buffer when Qt asks it to paint. UI thread only.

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
    // A new back buffer of this size, cleared to transparent; earlier content is lost.
    void resize(int width, int height);
    // Number of times the back buffer was handed to the window (paint events served).
    int presentCount() const { return presented_; }

protected:
    void present() override;

private:
    class Presenter;
    WindowTarget(QWidget* window, int width, int height);

    QPointer<QWidget> window_;
    QImage back_;
    Presenter* presenter_ = nullptr;
    int presented_ = 0;
};

} // namespace Platform
