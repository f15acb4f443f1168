#pragma once
// Shared set-up of the window framework tests: the services a window needs (settings, 2-D and GPU
// services, drawing resources) made once for the process, and per test a fresh event service, mouse
// service and window service with its main window of a known size. Helpers send synthetic Qt input
// to a window's client area and read its drawing surface back.

#include "core/event_service.h"
#include "core/singleton.h"
#include "media/render_target_window.h"
#include "platform/window/message_loop.h"
#include "window/window_client.h"
#include "window/window_control.h"
#include "window/window_mouse.h"
#include "window/window_service.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace Test {

// Makes the process-wide services once (the settings service, the 2-D and Direct3D services and the
// drawing resources); they stay for the process.
void ensureDrawingServices();

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The window service (and its main window); the settings ini's window sections come from the
    // test's own text, written before.
    void startService(int clientWidth = 800, int clientHeight = 600);
    void stopService();
    // Runs queued messages and paints.
    void pump(int ms = 0);

    Platform::WindowHandle mainWindow() const;
    QWidget* surface(Platform::WindowHandle window = 0) const;
    // Synthetic input in client coordinates of the window (0: the main window).
    void press(int x, int y, Qt::MouseButton button = Qt::LeftButton, Platform::WindowHandle window = 0);
    void release(int x, int y, Qt::MouseButton button = Qt::LeftButton, Platform::WindowHandle window = 0);
    void move(int x, int y, Qt::MouseButtons buttons = Qt::NoButton, Platform::WindowHandle window = 0);
    void wheel(int x, int y, int delta, Platform::WindowHandle window = 0);
    void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString(),
             Platform::WindowHandle window = 0);
    // The drawing surface of the window as an image (premultiplied RGBA8888).
    QImage picture(Platform::WindowHandle window = 0) const;
    // The colour of a style key (the first colour of its value).
    static QColor styleColor(const char* key, int index = 0);

    std::unique_ptr<System::Singleton<Event::EventService>> events;
    std::unique_ptr<System::Singleton<Window::WindowMouseService>> mouse;
    std::unique_ptr<System::Singleton<Window::WindowService>> windows;
};

// A client filling its rectangle with one style colour, made again on the same slot when it is
// switched between docked and floating.
class TestClient : public Window::WindowClientRenderTarget {
public:
    TestClient(std::unique_ptr<TestClient>* slot, const wchar_t* title, const char* section,
               const DefaultLayout& layout, int kind = 1);
    void procPaint() override;
    void procMove() override;
    void recreateClient() override;

    std::unique_ptr<TestClient>* slot;
    const char* sectionKey;
    DefaultLayout defaults;
    int clientKind;
    size_t fillBrush = 0; // Resource::StyleBrushList::Background
    int paints = 0;
    int moves = 0;
    std::function<void()> onMove;
};

// A control that counts its presses and takes them as a button does.
class ClickControl : public Window::WindowControlRenderTarget {
public:
    ClickControl(Window::ControlContainer& container, int x, int y, int w, int h);
    void procLeftDown(int x, int y) override;
    void procPaint() override;
    int clicks = 0;
};

} // namespace Test
