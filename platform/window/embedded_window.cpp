/*
 * Embeds a foreign native window, given by its X window id, into one of the program's windows
 * through a Qt window container, and only on the xcb platform. embedWindow wraps the id in a
 * QWindow and creates a hidden, unfocusable container under the parent's widget. place and show
 * then size and reveal it. The destructor moves the foreign window back to the root before
 * deleting the container.
 */
#include "platform/window/embedded_window.h"

#include "platform/window/message_loop.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace Platform {

// QPointer becomes null if Qt deletes the object elsewhere, which place, show and isShown check.
struct EmbeddedWindow::Parts {
    QPointer<QWindow> window;
    QPointer<QWidget> container;
};

bool canEmbedWindows() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

std::wstring windowPlatformName() { return QGuiApplication::platformName().toStdWString(); }

uintptr_t nativeWindowId(WindowHandle window) {
    QWidget* surface = windowWidget(window);
    if (!surface || !canEmbedWindows())
        return 0;
    // The id is that of the top-level native window holding the widget, not of the widget itself.
    return static_cast<uintptr_t>(surface->window()->winId());
}

std::unique_ptr<EmbeddedWindow> embedWindow(WindowHandle parent, uintptr_t nativeId) {
    QWidget* surface = windowWidget(parent);
    if (!surface || nativeId == 0 || !canEmbedWindows())
        return nullptr;
    auto parts = std::make_unique<EmbeddedWindow::Parts>();
    parts->window = QWindow::fromWinId(static_cast<WId>(nativeId));
    if (!parts->window)
        return nullptr;
    // The container owns the foreign QWindow; deleting that QWindow leaves the X window alone.
    parts->container = QWidget::createWindowContainer(parts->window, surface);
    parts->container->setFocusPolicy(Qt::NoFocus);
    parts->container->hide();
    return std::unique_ptr<EmbeddedWindow>(new EmbeddedWindow(std::move(parts), nativeId));
}

EmbeddedWindow::EmbeddedWindow(std::unique_ptr<Parts> parts, uintptr_t nativeId)
    : parts_(std::move(parts)), nativeId_(nativeId) {}

EmbeddedWindow::~EmbeddedWindow() {
    // Back to the root window before the container (and later the frame) goes: an X window dies
    // with its parent.
    if (parts_->window) {
        parts_->window->hide();
        parts_->window->setParent(nullptr);
    }
    delete parts_->container.data();
}

void EmbeddedWindow::place(int x, int y, int width, int height) {
    QWidget* container = parts_->container;
    if (!container)
        return;
    const qreal scale = container->devicePixelRatioF();
    // Arguments are device pixels: with scale 2, x 301 becomes lround(150.5) = 151 logical pixels.
    // Negative sizes are clamped to 0 first.
    auto logical = [scale](int device) { return static_cast<int>(std::lround(device / scale)); };
    container->setGeometry(logical(x), logical(y), logical(std::max(0, width)), logical(std::max(0, height)));
}

void EmbeddedWindow::show(bool visible) {
    if (parts_->container)
        parts_->container->setVisible(visible);
}

bool EmbeddedWindow::isShown() const { return parts_->container && parts_->container->isVisible(); }

} // namespace Platform
