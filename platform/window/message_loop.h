#pragma once
// The UI thread's message model over Qt: window handles with a procedure each, message numbers,
// PostMessage/SendMessage from any thread, thread timers, and a message loop that also runs a
// callback when a registered waitable handle (eventfd, timerfd) is signalled and ends at WM_QUIT.
//
// The UI thread is the thread that calls attachUiThread(), after the QApplication (or
// QCoreApplication) exists. Messages are dispatched whenever that thread runs Qt's event loop:
// runMessageLoop(), a modal box, or a test that processes events.
//
// After runMessageLoop() has returned, the loop has ended for good: posts are refused, sends
// return false at once and the senders still waiting are released with false, so a worker that
// sends during shutdown can always be joined.

#include "platform/system/waitable.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <thread>

class QWidget;

namespace Platform {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// Message numbers the program stores or compares.
inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_USER = 0x0400;

// A window: 0 is none. Handles are never reused within a process, so a message to a destroyed
// window finds nothing instead of a newer window.
using WindowHandle = uintptr_t;
using WindowProc = std::function<LRESULT(WindowHandle, uint32_t message, WPARAM, LPARAM)>;
// The process-wide procedure of thread timers (lparam of their WM_TIMER messages).
using TimerProc = void (*)(uintptr_t id);

// Makes the calling thread the UI thread. Idempotent on that thread.
void attachUiThread();
bool isUiThread();

// Window handles. Any thread may create or destroy them; the procedure runs on the UI thread.
// widget (optional, not owned) is the Qt window shown for the handle.
WindowHandle createWindow(WindowProc proc, QWidget* widget = nullptr);
// Removes the handle; queued messages for it are dropped and waiting senders released with false.
// Sends WM_DESTROY to the procedure first when called on the UI thread.
void destroyWindow(WindowHandle window);
bool isWindow(WindowHandle window);
QWidget* windowWidget(WindowHandle window);
void setWindowWidget(WindowHandle window, QWidget* widget);
// Enabled state (the widget's, when it has one). A disabled window still receives messages.
bool isWindowEnabled(WindowHandle window);
void enableWindow(WindowHandle window, bool enabled);
void setForegroundWindow(WindowHandle window);
// One pointer per window for its owner (the receiver of its messages); null until set.
void setWindowUserData(WindowHandle window, void* data);
void* windowUserData(WindowHandle window);

// The program's main window: the owner of boxes and the target of event commands. 0 while none.
void setMainWindow(WindowHandle window);
WindowHandle mainWindow();

// Queues a message for a window (0: a thread message of the UI thread, such as WM_TIMER or
// WM_QUIT). Any thread. False when the window does not exist or the loop has ended.
bool postMessage(WindowHandle window, uint32_t message, WPARAM wparam, LPARAM lparam);
// Runs the window's procedure on the UI thread and returns when it has run. On the UI thread the
// procedure runs directly and its exceptions reach the caller. From another thread the message is
// queued ahead of posted ones while the caller waits; false (result 0) when the window does not
// exist, when the loop has ended or ends before the message ran, when the UI thread waits for the
// sending thread (UiWaitScope), or when the procedure threw (the exception then ends the loop as
// one that escaped it).
bool sendMessage(WindowHandle window, uint32_t message, WPARAM wparam, LPARAM lparam, LRESULT* result = nullptr);
// Called for every posted message that is dropped unrun (its window was destroyed, or the loop
// ended first), so the owner of a payload carried in lparam can free it. One per process; null
// removes it. Runs on the thread that drops the message, without locks held.
using DiscardHook = void (*)(WindowHandle window, uint32_t message, WPARAM wparam, LPARAM lparam);
void setDiscardHook(DiscardHook hook);

// An action the program refused after telling the user why (an edit while a plug-in keeps the
// render busy): thrown out of a procedure or handler, it ends that handler only. The exception path
// lets it go, and the loop and any modal loop run on.
class RefusedAction : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs the window's procedure on the UI thread for an input or window event the platform layer
// turns into a message. An exception the procedure throws does not go on through Qt's event
// dispatch: it takes the loop's exception path (reportException) and the result is 0.
LRESULT deliverMessage(WindowHandle window, uint32_t message, WPARAM wparam, LPARAM lparam);
// The same for a paint (WM_PAINT, WM_DRAWITEM). An exception from a paint does not take the loop's
// exception path: that would end the running box or loop at once, and a window that cannot paint is
// asked to paint again by every box shown about it. The paint error handler gets it instead, the
// window stays as it was and the result is 0.
LRESULT deliverPaint(WindowHandle window, uint32_t message, WPARAM wparam, LPARAM lparam);
// Receives the exception of a failed paint on the UI thread. Without a handler (or when it throws
// in turn) the exception's text goes to standard error. One per process; null removes it.
using PaintErrorHandler = std::function<void(WindowHandle window, std::exception_ptr error)>;
void setPaintErrorHandler(PaintErrorHandler handler);
// The exception path of the loop, for every handler Qt calls (events, signals): the exception
// ends the running modal loop of the program when there is one (its runner rethrows it, so it
// goes on through the code that opened the loop), else it ends runMessageLoop(), which rethrows it.
// A RefusedAction ends nothing.
void reportException(std::exception_ptr error);

// A modal loop the program runs (a dialog, a box, a popup menu, a file dialog), innermost last.
// exit ends that loop; the runner calls rethrowPendingException() once its loop has returned.
// Dispatching WM_QUIT ends every modal loop, and once it was dispatched (quitRequested()) a runner
// does not start its loop but returns as if cancelled. UI thread only.
class ModalLoopScope {
public:
    explicit ModalLoopScope(std::function<void()> exit);
    ~ModalLoopScope();
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;
};
// Number of modal loops the program runs now.
int modalLoopDepth();
// Whether WM_QUIT has been dispatched since the queue was (re)started: the program is ending.
bool quitRequested();

// While the UI thread waits for the given thread (a worker it flushes or stops), a message that
// thread sends to a window fails at once instead of waiting for a UI thread that cannot serve it;
// a send of that thread already waiting is released with failure when the scope begins. Scopes
// nest. UI thread only.
class UiWaitScope {
public:
    explicit UiWaitScope(std::thread::id thread);
    ~UiWaitScope();
    UiWaitScope(const UiWaitScope&) = delete;
    UiWaitScope& operator=(const UiWaitScope&) = delete;

private:
    std::thread::id thread_;
    bool active_ = false;
};

// Posts WM_QUIT with the exit code.
void postQuitMessage(int exitCode);

// Runs the loop on the UI thread until WM_QUIT and returns its exit code. An exception that
// escapes a procedure, a timer or a handle callback ends the loop and is rethrown from here.
// Once WM_QUIT is dispatched (or an exception escaped) no further message is dispatched, and
// when this returns the loop has ended for good.
int runMessageLoop();
bool messageLoopEnded();
// Rethrows and clears an exception that escaped a dispatch outside runMessageLoop() (a test
// pumping events, a modal box before the loop).
void rethrowPendingException();
// Messages waiting to be dispatched (posted and sent).
size_t queuedMessageCount();
// Forgets that the loop ended, so one process can run several loops (tests).
void restartMessageQueue();

// Waitable handles watched by the loop. The callback runs on the UI thread whenever the handle is
// signalled; an auto-reset handle is consumed first. Register and unregister on the UI thread;
// the waitable must stay open until unregistered. Returns an id (0 on failure, errno set).
uint64_t registerWaitable(Waitable waitable, std::function<void()> callback);
void unregisterWaitable(uint64_t id);

// Thread timers of the UI thread: id 0 makes a new timer and returns its id; an existing id is
// restarted with the new interval. Each expiry queues one WM_TIMER (wparam id, lparam proc) unless
// one is already queued; its dispatch calls proc(id). UI thread only: 0 with errno EPERM elsewhere.
uintptr_t setTimer(uintptr_t id, uint32_t intervalMs, TimerProc proc);
// Stops the timer. A WM_TIMER already queued stays and is still dispatched. False for an unknown
// id or off the UI thread (errno set).
bool killTimer(uintptr_t id);

} // namespace Platform
