/*
 * Runs a window-message queue on top of Qt's event loop. Windows are handles mapped to procedures.
 * Posted messages, and messages sent from other threads, wait in queues under one mutex, and a
 * custom event posted to a Dispatcher object makes the UI thread drain them. attachUiThread must
 * run first, on the UI thread. runMessageLoop then runs a QEventLoop until WM_QUIT or an escaping
 * exception ends it, and afterwards the queues are discarded. Timers and readable descriptors turn
 * into WM_TIMER messages and callbacks on the UI thread.
 */
#include "platform/window/message_loop.h"

#include "platform/system/thread_sanitizer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Platform {

namespace {

// A single event type serves every wake, and at most one such event is pending at a time
// (wakePending).
const QEvent::Type WakeEvent = static_cast<QEvent::Type>(QEvent::User + 0x4B5);

struct Message {
    WindowHandle window;
    uint32_t message;
    WPARAM wparam;
    LPARAM lparam;
};

// A message sent from another thread; lives on the sender's stack until done is set.
struct SendRecord {
    Message message;
    std::thread::id sender;
    LRESULT result = 0;
    // False when the message did not run: the window is gone, the procedure threw, the loop ended,
    // or the UI thread waits on the sender.
    bool ok = false;
    // Set under the mutex; the sender waits on sendDone until it is true, then may leave the scope
    // that holds the record.
    bool done = false;
};

struct WindowEntry {
    std::shared_ptr<WindowProc> proc;
    QWidget* widget = nullptr;
    bool enabled = true;
    void* userData = nullptr;
};

struct WaitableEntry {
    Waitable waitable;
    std::shared_ptr<std::function<void()>> callback;
    // Parented to the dispatcher and deleted later by unregisterWaitable.
    QSocketNotifier* notifier;
};

struct TimerEntry {
    std::unique_ptr<QTimer> timer;
    TimerProc proc = nullptr;
    // True while a WM_TIMER for this timer sits in the queue, so a slow UI thread gets at most one
    // per timer instead of a backlog.
    bool queued = false;
};

class Dispatcher : public QObject {
public:
    bool event(QEvent* e) override;
};

// Shared by every thread; guarded by mutex except where marked UI thread only.
struct State {
    std::mutex mutex;
    std::condition_variable sendDone;
    std::thread::id uiThread;
    // Set once by attachUiThread; onUiThread is false before that.
    bool attached = false;
    bool wakePending = false;
    // Set when runMessageLoop ends; posting and sending fail until restartMessageQueue clears it.
    bool ended = false;
    bool exiting = false; // the running loop was asked to end: dispatch nothing more
    bool quitRequested = false;
    int quitCode = 0;
    std::deque<Message> posted;
    std::deque<SendRecord*> sent;
    std::unordered_map<WindowHandle, WindowEntry> windows;
    // Handles start at 1, so 0 can address the thread itself (WM_QUIT, WM_TIMER) and mean no
    // window.
    WindowHandle nextWindow = 1;
    WindowHandle main = 0;
    std::exception_ptr pending;
    // Threads the UI thread waits for (UiWaitScope), one entry per scope.
    std::vector<std::thread::id> uiWaitingOn;

    // UI thread only.
    Dispatcher* dispatcher = nullptr;
    // Points at the QEventLoop local to runMessageLoop, and is null outside it.
    QEventLoop* loop = nullptr;
    std::unordered_map<uint64_t, WaitableEntry> waitables;
    uint64_t nextWaitable = 1;
    std::unordered_map<uintptr_t, TimerEntry> timers;
    uintptr_t nextTimer = 1;
    // Exit actions of the open modal loops, with the innermost last.
    std::vector<std::function<void()>> modalExits;
};

// An atomic function pointer, so the hook can be swapped from any thread without the mutex. It
// sees each posted message that is dropped without running.
std::atomic<DiscardHook> discardHook{nullptr};

void discard(const Message& m) {
    if (auto hook = discardHook.load())
        hook(m.window, m.message, m.wparam, m.lparam);
}

// Never destroyed: worker threads may still post while the process ends.
State& state() {
    static State* s = new State;
    return *s;
}

// Caller holds the mutex.
void wakeLocked(State& s) {
    // Before attachUiThread there is nothing to post to; attachUiThread posts the wake itself if
    // messages are already waiting.
    if (!s.dispatcher)
        return;
    if (s.wakePending) {
        // The wake may sit behind a Qt event whose handler runs a nested loop. Qt's loops send posted
        // events only when something was posted since they began, so nudge the UI thread's
        // dispatcher: any loop running there then reaches the wake, nested ones included.
        if (auto* dispatcher = QAbstractEventDispatcher::instance(s.dispatcher->thread()))
            dispatcher->wakeUp();
        return;
    }
    s.wakePending = true;
    // The event is made here and read on the UI thread; Qt's queue between them is not instrumented.
    auto* wake = new QEvent(WakeEvent);
    sanitizerRelease(s.dispatcher);
    QCoreApplication::postEvent(s.dispatcher, wake);
}

// Caller holds the mutex.
void releaseSendersLocked(State& s, WindowHandle onlyWindow) {
    // A window of 0 releases every sender. Each released record gets ok false and done true and
    // leaves the queue, and notify_all lets each waiting sender check its own record.
    for (auto it = s.sent.begin(); it != s.sent.end();) {
        if (onlyWindow == 0 || (*it)->message.window == onlyWindow) {
            (*it)->ok = false;
            (*it)->done = true;
            it = s.sent.erase(it);
        } else {
            ++it;
        }
    }
    s.sendDone.notify_all();
}

// A modal loop of the program ends first and its runner rethrows; the main loop ends only when the
// exception reaches a handler that no modal loop encloses.
void escaped(std::exception_ptr error) {
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const RefusedAction&) {
            return; // the user was told; the handler that asked has ended
        } catch (...) {
            // any other exception takes the path below
        }
    }
    State& s = state();
    std::function<void()> exitModal;
    {
        std::lock_guard lock(s.mutex);
        // Only the first exception is kept; a later one is dropped while the first is still
        // pending.
        if (!s.pending)
            s.pending = error;
        // With no modal loop open, exiting makes drain, deliverMessage and deliverPaint stop
        // running procedures until the main loop has returned with -1.
        if (!s.modalExits.empty())
            exitModal = s.modalExits.back();
        else if (s.loop)
            s.exiting = true;
    }
    // Runs after the mutex is released, since an exit action such as rejecting a dialog may call
    // back into functions that take it.
    if (exitModal) {
        exitModal();
        return;
    }
    if (s.loop)
        s.loop->exit(-1);
}

// Caller holds the mutex.
bool uiWaitsOnLocked(const State& s, std::thread::id thread) {
    for (std::thread::id waiting : s.uiWaitingOn)
        if (waiting == thread)
            return true;
    return false;
}

// The posted messages are taken out under the lock and shown to the discard hook after it is
// released. Every blocked sender gets false.
void endLoop(State& s) {
    std::deque<Message> dropped;
    {
        std::lock_guard lock(s.mutex);
        s.ended = true;
        s.exiting = false;
        dropped.swap(s.posted);
        releaseSendersLocked(s, 0);
    }
    for (const Message& m : dropped)
        discard(m);
}

// Runs one message on the UI thread. Returns false when the procedure threw or the window is gone
// (a posted message for a gone window is discarded).
bool dispatch(const Message& m, LRESULT& result, bool posted) {
    State& s = state();
    result = 0;
    try {
        // Handle 0 addresses the thread. Only WM_QUIT and WM_TIMER do anything here; any other
        // message sent to it counts as run.
        if (m.window == 0) {
            if (m.message == WM_QUIT) {
                // The end of the program ends every modal loop too (innermost first): a box must not
                // keep a quit (a shutdown signal) waiting for the user.
                std::vector<std::function<void()>> modalExits;
                {
                    std::lock_guard lock(s.mutex);
                    s.quitRequested = true;
                    // The exit code travels in wparam; runMessageLoop returns it.
                    s.quitCode = static_cast<int>(m.wparam);
                    modalExits = s.modalExits;
                    if (s.loop)
                        s.exiting = true;
                }
                for (auto it = modalExits.rbegin(); it != modalExits.rend(); ++it)
                    (*it)();
                if (s.loop)
                    s.loop->exit(static_cast<int>(m.wparam));
            } else if (m.message == WM_TIMER) {
                {
                    std::lock_guard lock(s.mutex);
                    auto it = s.timers.find(m.wparam);
                    if (it != s.timers.end())
                        it->second.queued = false;
                }
                // The procedure was stored in lparam when the timer fired, so this message still
                // runs it even if the timer was killed since.
                if (auto proc = reinterpret_cast<TimerProc>(m.lparam))
                    proc(m.wparam);
            }
            return true;
        }
        std::shared_ptr<WindowProc> proc;
        {
            std::lock_guard lock(s.mutex);
            auto it = s.windows.find(m.window);
            if (it != s.windows.end())
                proc = it->second.proc;
        }
        // A gone window or an empty procedure returns false, so a cross-thread sender learns that
        // the message did not run.
        if (!proc || !*proc) {
            if (posted)
                discard(m);
            return false;
        }
        result = (*proc)(m.window, m.message, m.wparam, m.lparam);
        return true;
    } catch (...) {
        // The exception is stored and ends the innermost loop; the result stays 0.
        escaped(std::current_exception());
        return false;
    }
}

// Runs the messages queued when it starts; later ones wait for the next wake so Qt's own events
// (painting, input, timers) are not starved by a procedure that keeps posting.
void drain() {
    State& s = state();
    size_t budget;
    {
        std::lock_guard lock(s.mutex);
        // Cleared before the queue sizes are read, so a post made during the drain posts a fresh
        // wake instead of relying on this one.
        s.wakePending = false;
        // The budget is fixed on entry. For example, 3 posted and 1 sent give 4 turns, and
        // whatever arrives meanwhile waits for the wake posted at the end.
        budget = s.posted.size() + s.sent.size();
    }
    for (; budget > 0; --budget) {
        SendRecord* record = nullptr;
        Message m{};
        {
            std::lock_guard lock(s.mutex);
            // A loop that has ended, or has been asked to end, runs nothing more; what is left
            // stays queued for endLoop.
            if (s.ended || s.exiting)
                return;
            // Sent messages go before posted ones because their senders are blocked.
            if (!s.sent.empty()) {
                record = s.sent.front();
                s.sent.pop_front();
                m = record->message;
            } else if (!s.posted.empty()) {
                m = s.posted.front();
                s.posted.pop_front();
            } else {
                return;
            }
        }
        LRESULT result = 0;
        bool ok = dispatch(m, result, record == nullptr);
        // The record lives on the sender's stack, and once done is set the sender may return;
        // nothing touches the record after this block.
        if (record) {
            std::lock_guard lock(s.mutex);
            record->result = result;
            record->ok = ok;
            record->done = true;
            s.sendDone.notify_all();
        }
    }
    std::lock_guard lock(s.mutex);
    // Anything still queued gets another wake, so Qt's own events run before the next batch.
    if (!s.exiting && (!s.posted.empty() || !s.sent.empty()))
        wakeLocked(s);
}

bool Dispatcher::event(QEvent* e) {
    // Pairs with the sanitizerRelease in wakeLocked.
    sanitizerAcquire(this);
    if (e->type() == WakeEvent) {
        drain();
        return true;
    }
    return QObject::event(e);
}

bool onUiThread(State& s) { return s.attached && s.uiThread == std::this_thread::get_id(); }

} // namespace

// Only the first call counts. The dispatcher is created on the calling thread, so drains and the
// notifiers parented to it run there.
void attachUiThread() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.attached)
        return;
    s.uiThread = std::this_thread::get_id();
    s.attached = true;
    s.dispatcher = new Dispatcher;
    s.wakePending = false;
    if (!s.posted.empty() || !s.sent.empty())
        wakeLocked(s);
}

bool isUiThread() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return onUiThread(s);
}

WindowHandle createWindow(WindowProc proc, QWidget* widget) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    WindowHandle handle = s.nextWindow++;
    // The procedure is held by shared_ptr, so a dispatch in progress keeps it alive after the
    // entry is erased.
    s.windows[handle] = WindowEntry{std::make_shared<WindowProc>(std::move(proc)), widget, true};
    return handle;
}

void destroyWindow(WindowHandle window) {
    State& s = state();
    std::shared_ptr<WindowProc> proc;
    {
        std::lock_guard lock(s.mutex);
        auto it = s.windows.find(window);
        if (it == s.windows.end())
            return;
        // WM_DESTROY reaches the procedure only when the window is destroyed on the UI thread, and
        // it runs with the mutex released. Afterwards the entry is erased and senders to this
        // window get false.
        if (onUiThread(s))
            proc = it->second.proc;
    }
    if (proc && *proc)
        (*proc)(window, WM_DESTROY, 0, 0);
    std::lock_guard lock(s.mutex);
    s.windows.erase(window);
    if (s.main == window)
        s.main = 0;
    releaseSendersLocked(s, window);
}

bool isWindow(WindowHandle window) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.windows.count(window) != 0;
}

QWidget* windowWidget(WindowHandle window) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(window);
    return it == s.windows.end() ? nullptr : it->second.widget;
}

void setWindowWidget(WindowHandle window, QWidget* widget) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(window);
    if (it != s.windows.end())
        it->second.widget = widget;
}

// A widget's enabled state wins; without a widget, the flag stored by enableWindow answers.
bool isWindowEnabled(WindowHandle window) {
    QWidget* widget = windowWidget(window);
    if (widget)
        return widget->isEnabled();
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(window);
    return it != s.windows.end() && it->second.enabled;
}

void enableWindow(WindowHandle window, bool enabled) {
    QWidget* widget = nullptr;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        auto it = s.windows.find(window);
        if (it == s.windows.end())
            return;
        it->second.enabled = enabled;
        widget = it->second.widget;
    }
    if (widget)
        widget->setEnabled(enabled);
}

void setWindowUserData(WindowHandle window, void* data) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(window);
    if (it != s.windows.end())
        it->second.userData = data;
}

void* windowUserData(WindowHandle window) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(window);
    return it == s.windows.end() ? nullptr : it->second.userData;
}

void setForegroundWindow(WindowHandle window) {
    if (QWidget* widget = windowWidget(window)) {
        widget->raise();
        widget->activateWindow();
    }
}

void setMainWindow(WindowHandle window) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.main = window;
}

WindowHandle mainWindow() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.main;
}

bool postMessage(WindowHandle window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // The window must exist at posting time, though it may be gone by dispatch, when the message
    // is discarded.
    if (s.ended || (window != 0 && s.windows.count(window) == 0))
        return false;
    s.posted.push_back({window, message, wparam, lparam});
    wakeLocked(s);
    return true;
}

// On the UI thread the procedure runs at once, bypassing the queue, and its exceptions reach the
// caller. From another thread the record is queued and this thread blocks until a drain runs it or
// a release gives up on it.
bool sendMessage(WindowHandle window, uint32_t message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    State& s = state();
    if (result)
        *result = 0;
    std::shared_ptr<WindowProc> proc;
    SendRecord record{{window, message, wparam, lparam}, std::this_thread::get_id()};
    {
        std::unique_lock lock(s.mutex);
        auto it = s.windows.find(window);
        if (s.ended || it == s.windows.end())
            return false;
        if (!onUiThread(s)) {
            // The UI thread waits for this thread: the message could never run.
            if (uiWaitsOnLocked(s, record.sender))
                return false;
            s.sent.push_back(&record);
            wakeLocked(s);
            // wait releases the mutex while blocked and checks done after every notify.
            s.sendDone.wait(lock, [&record] { return record.done; });
            if (result)
                *result = record.result;
            return record.ok;
        }
        proc = it->second.proc;
    }
    if (!proc || !*proc)
        return false;
    LRESULT value = (*proc)(window, message, wparam, lparam);
    if (result)
        *result = value;
    return true;
}

void setDiscardHook(DiscardHook hook) { discardHook.store(hook); }

// Runs a procedure directly on the calling thread. Once the loop has been told to end it returns 0
// without running, and an exception is stored and ends a loop.
LRESULT deliverMessage(WindowHandle window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    State& s = state();
    std::shared_ptr<WindowProc> proc;
    {
        std::lock_guard lock(s.mutex);
        auto it = s.windows.find(window);
        if (it == s.windows.end() || s.exiting)
            return 0;
        proc = it->second.proc;
    }
    if (!proc || !*proc)
        return 0;
    try {
        return (*proc)(window, message, wparam, lparam);
    } catch (...) {
        escaped(std::current_exception());
        return 0;
    }
}

namespace {

// UI thread only.
PaintErrorHandler& paintErrorHandler() {
    static PaintErrorHandler handler;
    return handler;
}

void printPaintError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "paint failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "paint failed\n");
    }
}

} // namespace

LRESULT deliverPaint(WindowHandle window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    State& s = state();
    std::shared_ptr<WindowProc> proc;
    {
        std::lock_guard lock(s.mutex);
        auto it = s.windows.find(window);
        if (it == s.windows.end() || s.exiting)
            return 0;
        proc = it->second.proc;
    }
    if (!proc || !*proc)
        return 0;
    try {
        return (*proc)(window, message, wparam, lparam);
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        PaintErrorHandler handler = paintErrorHandler(); // a copy: the handler may replace itself
        // A paint exception never goes through escaped, so painting cannot end a loop: it goes to
        // the handler, or is printed when there is none or the handler throws.
        if (!handler) {
            printPaintError(error);
            return 0;
        }
        try {
            handler(window, error);
        } catch (...) {
            printPaintError(error);
        }
        return 0;
    }
}

void setPaintErrorHandler(PaintErrorHandler handler) {
    paintErrorHandler() = std::move(handler);
}

void reportException(std::exception_ptr error) { escaped(std::move(error)); }

// Scopes must nest, because the destructor pops the last exit whichever scope it belongs to.
ModalLoopScope::ModalLoopScope(std::function<void()> exit) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.modalExits.push_back(std::move(exit));
}

ModalLoopScope::~ModalLoopScope() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.modalExits.empty())
        s.modalExits.pop_back();
}

bool quitRequested() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.quitRequested;
}

int modalLoopDepth() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(s.modalExits.size());
}

UiWaitScope::UiWaitScope(std::thread::id thread) : thread_(thread) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // A scope made off the UI thread, or one naming the UI thread itself, changes nothing and
    // leaves active_ false.
    if (!onUiThread(s) || thread == std::this_thread::get_id())
        return;
    active_ = true;
    s.uiWaitingOn.push_back(thread);
    // Sends of that thread already waiting would wait for ever.
    bool released = false;
    for (auto it = s.sent.begin(); it != s.sent.end();) {
        if ((*it)->sender == thread) {
            (*it)->ok = false;
            (*it)->done = true;
            it = s.sent.erase(it);
            released = true;
        } else {
            ++it;
        }
    }
    if (released)
        s.sendDone.notify_all();
}

// Only one matching entry is removed, so nested scopes naming the same thread each keep their own
// entry.
UiWaitScope::~UiWaitScope() {
    if (!active_)
        return;
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (auto it = s.uiWaitingOn.begin(); it != s.uiWaitingOn.end(); ++it) {
        if (*it == thread_) {
            s.uiWaitingOn.erase(it);
            break;
        }
    }
}

// Posted, not run at once: messages already queued run first, and once the queue has ended the
// quit is refused.
void postQuitMessage(int exitCode) { postMessage(0, WM_QUIT, static_cast<WPARAM>(exitCode), 0); }

// Returns -1 off the UI thread or after the loop has ended. A quit or exception that came before
// the call skips exec. The result is the requested quit code, otherwise exec's value, and a stored
// exception is rethrown instead of returning.
int runMessageLoop() {
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (!onUiThread(s) || s.ended)
            return -1;
    }
    QEventLoop loop;
    s.loop = &loop;
    int code = 0;
    bool quit = false;
    {
        std::lock_guard lock(s.mutex);
        quit = s.quitRequested || s.pending;
        code = s.quitCode;
    }
    if (!quit)
        code = loop.exec(QEventLoop::AllEvents);
    // Cleared before endLoop, so escaped and WM_QUIT no longer reach a loop that has returned.
    s.loop = nullptr;
    endLoop(s);
    std::exception_ptr error;
    {
        std::lock_guard lock(s.mutex);
        error = s.pending;
        s.pending = nullptr;
        if (s.quitRequested)
            code = s.quitCode;
    }
    if (error)
        std::rethrow_exception(error);
    return code;
}

bool messageLoopEnded() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.ended;
}

void rethrowPendingException() {
    State& s = state();
    std::exception_ptr error;
    {
        std::lock_guard lock(s.mutex);
        error = s.pending;
        s.pending = nullptr;
    }
    if (error)
        std::rethrow_exception(error);
}

size_t queuedMessageCount() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.posted.size() + s.sent.size();
}

// Lets runMessageLoop run again. endLoop already emptied the queues, and posts refused while the
// loop was ended are not kept.
void restartMessageQueue() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.ended = false;
    s.quitRequested = false;
    s.quitCode = 0;
}

uint64_t registerWaitable(Waitable waitable, std::function<void()> callback) {
    State& s = state();
    // Off the UI thread or before attachUiThread the error is EPERM; a negative descriptor gives
    // EBADF.
    if (!isUiThread() || !s.dispatcher || waitable.fd < 0) {
        errno = waitable.fd < 0 ? EBADF : EPERM;
        return 0;
    }
    uint64_t id = s.nextWaitable++;
    auto* notifier = new QSocketNotifier(waitable.fd, QSocketNotifier::Read, s.dispatcher);
    s.waitables[id] = WaitableEntry{waitable, std::make_shared<std::function<void()>>(std::move(callback)), notifier};
    // Runs on the UI thread and reads waitables without the mutex, since that map is touched only
    // on the UI thread.
    QObject::connect(notifier, &QSocketNotifier::activated, s.dispatcher, [id] {
        State& st = state();
        auto it = st.waitables.find(id);
        if (it == st.waitables.end())
            return;
        if (it->second.waitable.autoReset && !consumeTimerFd(it->second.waitable.fd))
            return; // taken by another waiter
        auto callback = it->second.callback; // kept alive if the callback unregisters itself
        try {
            if (*callback)
                (*callback)();
        } catch (...) {
            escaped(std::current_exception());
        }
    });
    return id;
}

void unregisterWaitable(uint64_t id) {
    State& s = state();
    if (!isUiThread())
        return;
    auto it = s.waitables.find(id);
    if (it == s.waitables.end())
        return;
    // The notifier may be the one whose signal is running now: disable it and delete it later.
    it->second.notifier->setEnabled(false);
    it->second.notifier->deleteLater();
    s.waitables.erase(it);
}

uintptr_t setTimer(uintptr_t id, uint32_t intervalMs, TimerProc proc) {
    State& s = state();
    if (!isUiThread() || !s.dispatcher) {
        errno = EPERM;
        return 0;
    }
    std::lock_guard lock(s.mutex);
    auto it = s.timers.find(id);
    // A zero or unknown id creates a timer, and zero draws a fresh id from nextTimer. An existing
    // id keeps its QTimer and only gets the new procedure and interval.
    if (id == 0 || it == s.timers.end()) {
        if (id == 0)
            id = s.nextTimer++;
        TimerEntry entry;
        entry.timer = std::make_unique<QTimer>();
        uintptr_t timerId = id;
        // The timeout does not call the procedure. It posts one WM_TIMER to handle 0, so timer
        // procedures run in queue order with other messages.
        QObject::connect(entry.timer.get(), &QTimer::timeout, s.dispatcher, [timerId] {
            State& st = state();
            std::lock_guard guard(st.mutex);
            auto found = st.timers.find(timerId);
            if (found == st.timers.end() || found->second.queued || st.ended)
                return;
            found->second.queued = true;
            st.posted.push_back({0, WM_TIMER, timerId, reinterpret_cast<LPARAM>(found->second.proc)});
            wakeLocked(st);
        });
        it = s.timers.emplace(id, std::move(entry)).first;
    }
    it->second.proc = proc;
    // start also restarts a running timer, so after setTimer the next tick comes one full interval
    // later.
    it->second.timer->start(static_cast<int>(intervalMs));
    return id;
}

bool killTimer(uintptr_t id) {
    State& s = state();
    if (!isUiThread()) {
        errno = EPERM;
        return false;
    }
    std::unique_ptr<QTimer> timer;
    {
        std::lock_guard lock(s.mutex);
        auto it = s.timers.find(id);
        if (it == s.timers.end()) {
            errno = EINVAL;
            return false;
        }
        // The QTimer leaves the map under the lock, and is stopped and destroyed after the lock is
        // released.
        timer = std::move(it->second.timer);
        s.timers.erase(it);
    }
    timer->stop();
    return true;
}

} // namespace Platform
