/*
 * Implements the shared window test fixture. ensureDrawingServices makes the process-wide services
 * once and never frees them. SetUp clears the ini singleton and resets the input switches.
 * startService then creates the event, mouse and window services in that order and sizes the main
 * window's client area, and TearDown destroys them in reverse order and restores keys, clock,
 * hooks and the message queue. The input helpers build Qt events in client coordinates and deliver
 * them synchronously with sendEvent before calling Platform::rethrowPendingException. picture
 * reads back the render target of the main window or of a floating client.
 */
#include "tests/window/window_fixture.h"

#include "core/ini_file.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "media/direct2d_service.h"
#include "media/direct3d_service.h"
#include "media/resource_service.h"
#include "media/style_config.h"
#include "media/style_set.h"
#include "platform/window/frame_window.h"
#include "platform/window/input.h"
#include "tests/support/ui_thread.h"
#include "window/window_floating.h"
#include "window/window_hooks.h"

#include <chrono>

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QWheelEvent>

namespace Test {

void ensureDrawingServices() {
    ensureUiThread();
    // The static pointers guard creation across tests, so each service is made at most once per
    // process and outlives every fixture.
    static System::Singleton<Setting::SettingService>* settings = nullptr;
    static Media::Direct2DService* direct2d = nullptr;
    static System::Singleton<Resource::ResourceService>* resources = nullptr;
    if (!settings)
        settings = new System::Singleton<Setting::SettingService>();
    // exists() is checked as well, so a 2-D service made elsewhere is not duplicated.
    if (!direct2d && !Media::Direct2DService::exists())
        direct2d = new Media::Direct2DService();
    // The Direct3D service is found through instance() on every call rather than a stored pointer.
    if (!Media::Direct3DService::instance())
        new Media::Direct3DService();
    if (!resources)
        resources = new System::Singleton<Resource::ResourceService>();
}

void WindowTest::SetUp() {
    ensureDrawingServices();
    // Emptying the ini keeps one test's window sections from reaching the next test's
    // startService.
    System::Singleton<System::IniFile>::get().clear();
    // Restores input defaults that an earlier test may have switched off or filtered.
    Window::WindowService::inputEnabled = 1;
    Window::WindowService::inputFilter = nullptr;
}

void WindowTest::TearDown() {
    // The services go first, before the hooks and key states they may still use are reset.
    stopService();
    Platform::setPopupMenuHook(nullptr);
    // Key states set with setKeyDown persist otherwise, so a held Alt or Shift would leak into the
    // next test.
    Platform::setKeyDown(Platform::VK_SHIFT, false);
    Platform::setKeyDown(Platform::VK_CONTROL, false);
    Platform::setKeyDown(Platform::VK_MENU, false);
    Platform::setKeyDown(Platform::VK_LBUTTON, false);
    Platform::setKeyDown(Platform::VK_RBUTTON, false);
    // Mouse tests swap in a fake clock; this puts back a real millisecond steady clock.
    Window::WindowMouseService::tickCount = [] {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    };
    // Default-constructed hooks drop any lambdas that capture the finished test's locals.
    Window::windowHooks() = Window::WindowHooks();
    Platform::restartMessageQueue();
}

void WindowTest::startService(int clientWidth, int clientHeight) {
    // Order matters: the mouse and window services are made after the event service, and
    // stopService destroys them in reverse.
    events = std::make_unique<System::Singleton<Event::EventService>>();
    mouse = std::make_unique<System::Singleton<Window::WindowMouseService>>();
    windows = std::make_unique<System::Singleton<Window::WindowService>>();
    QMainWindow* top = Platform::frameWidget(mainWindow());
    ASSERT_NE(top, nullptr);
    pump();
    QWidget* client = surface();
    // extraHeight is the frame's non-client part, e.g. a 640-high frame with a 600-high client
    // gives 40, so asking for 800×600 resizes the frame to 800×640.
    int extraHeight = top->height() - client->height();
    top->resize(clientWidth, clientHeight + extraHeight);
    // The resize is asynchronous; the test stops here unless the client reaches the exact size.
    ASSERT_TRUE(pumpUntil([&] { return client->width() == clientWidth && client->height() == clientHeight; }));
    Platform::activateWindow(mainWindow());
    // Only EXPECT, so a window that never becomes active is reported while the test still runs.
    EXPECT_TRUE(pumpUntil([&] { return Platform::isActiveWindow(mainWindow()); }, 2000));
    pump();
}

void WindowTest::stopService() {
    windows.reset();
    mouse.reset();
    events.reset();
    // Runs the events left by the destroyed services before the next step.
    pump();
}

void WindowTest::pump(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // do-while: pump(0) still runs one full pass; the second processEvents handles events posted
    // by the first pass's handlers.
    do {
        QApplication::processEvents(QEventLoop::AllEvents);
        QApplication::sendPostedEvents();
        QApplication::processEvents(QEventLoop::AllEvents);
    } while (std::chrono::steady_clock::now() < end);
    Platform::rethrowPendingException();
}

Platform::WindowHandle WindowTest::mainWindow() const {
    auto* service = Window::WindowService::current();
    // 0 before startService or after stopService.
    return service ? service->mainWindow : 0;
}

QWidget* WindowTest::surface(Platform::WindowHandle window) const {
    return Platform::windowWidget(window ? window : mainWindow());
}

namespace {

void sendMouse(QWidget* target, QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The global position is mapped from the local one so both agree.
    QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

} // namespace

void WindowTest::press(int x, int y, Qt::MouseButton button, Platform::WindowHandle window) {
    // After a press the held-buttons set contains the pressed button.
    sendMouse(surface(window), QEvent::MouseButtonPress, QPointF(x, y), button, button);
    Platform::rethrowPendingException();
}

void WindowTest::release(int x, int y, Qt::MouseButton button, Platform::WindowHandle window) {
    // After a release no button is held.
    sendMouse(surface(window), QEvent::MouseButtonRelease, QPointF(x, y), button, Qt::NoButton);
    Platform::rethrowPendingException();
}

void WindowTest::move(int x, int y, Qt::MouseButtons buttons, Platform::WindowHandle window) {
    sendMouse(surface(window), QEvent::MouseMove, QPointF(x, y), Qt::NoButton, buttons);
    Platform::rethrowPendingException();
}

void WindowTest::wheel(int x, int y, int delta, Platform::WindowHandle window) {
    QWidget* target = surface(window);
    QPointF local(x, y);
    // angleDelta carries the step (120 is one notch in Qt's convention); the pixel delta is empty.
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
    Platform::rethrowPendingException();
}

void WindowTest::key(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text, Platform::WindowHandle window) {
    QWidget* target = surface(window);
    QKeyEvent down(QEvent::KeyPress, qtKey, modifiers, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, qtKey, modifiers, text);
    QApplication::sendEvent(target, &up);
    // Then the modifiers come up too, so that neither the program nor Qt keeps them held.
    for (auto [modifier, qtModifierKey] : {std::pair{Qt::ControlModifier, Qt::Key_Control},
                                           std::pair{Qt::ShiftModifier, Qt::Key_Shift}, std::pair{Qt::AltModifier, Qt::Key_Alt}}) {
        if (!(modifiers & modifier))
            continue;
        QKeyEvent released(QEvent::KeyRelease, qtModifierKey, Qt::NoModifier);
        QApplication::sendEvent(target, &released);
    }
    Platform::rethrowPendingException();
}

QImage WindowTest::picture(Platform::WindowHandle window) const {
    Platform::WindowHandle handle = window ? window : mainWindow();
    auto* service = Window::WindowService::current();
    // .copy() gives a deep copy, so later drawing into the target does not change the returned
    // image.
    if (service && handle == service->mainWindow)
        return service->windowTarget->image().copy();
    // Floating clients have their own window and target, matched by handle; an unmatched handle
    // yields a null image.
    for (auto& ref : service->orderedClients())
        if (ref.client && ref.client->floatingWindow && ref.client->floatingWindow->hwnd == handle)
            return ref.client->floatingWindow->windowTarget->image().copy();
    return QImage();
}

QColor WindowTest::styleColor(const char* key, int index) {
    auto colors = Resource::parseColorList(Media::StyleConfig::readText("Color", key));
    // The index is clamped to the last colour: with two colours, index 5 reads colour 1.
    const auto& c = colors.at(std::min<size_t>(index, colors.size() - 1));
    return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

// ---- test client and control -------------------------------------------------------------------

TestClient::TestClient(std::unique_ptr<TestClient>* s, const wchar_t* clientTitle, const char* section,
                       const DefaultLayout& layout, int kind)
    : WindowClientRenderTarget(clientTitle, section, layout, kind), slot(s), sectionKey(section), defaults(layout),
      clientKind(kind) {}

void TestClient::procPaint() {
    // Counted before the checks, so hidden or empty clients still count a paint.
    ++paints;
    if (isHidden() || rect.w <= 0 || rect.h <= 0)
        return;
    Media::RenderTarget::DrawScope scope(*this, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true);
    fillRectangle(brush(fillBrush));
}

void TestClient::procMove() {
    ++moves;
    if (onMove)
        onMove();
}

void TestClient::recreateClient() {
    std::unique_ptr<TestClient>* s = slot;
    const wchar_t* t = title;
    const char* section = sectionKey;
    DefaultLayout layout = defaults;
    int k = clientKind;
    size_t fill = fillBrush;
    // reset destroys this object, so every member needed afterwards was copied into locals first;
    // paints, moves and onMove are not carried over.
    s->reset(); // this object is gone from here on
    *s = std::make_unique<TestClient>(s, t, section, layout, k);
    (*s)->fillBrush = fill;
}

ClickControl::ClickControl(Window::ControlContainer& container, int x, int y, int w, int h)
    : WindowControlRenderTarget(container, x, y, w, h) {}

void ClickControl::procLeftDown(int, int) {
    ++clicks;
    // takePress runs only when the control is attached to a service.
    if (service)
        service->takePress();
}

void ClickControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    // The pressed state chooses the press brush.
    fillRectangle(brush(pressed ? Resource::StyleBrushList::ButtonBodyPress : Resource::StyleBrushList::ButtonBody));
}

} // namespace Test
