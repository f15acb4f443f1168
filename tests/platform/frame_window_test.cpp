/*
 * Checks that a frame window built on Qt widgets gives its window procedure the expected window
 * messages. It covers creation, sizing and paint coalescing, key and character translation,
 * pointer input, capture, context menus and closing, how a procedure's exception travels through
 * the main and modal loops, sends from a worker thread, and menus handled by handle. The fixture
 * makes one 300 x 200 window for each test. Its procedure records every message in `received`
 * before anything else, then passes the message to the test's optional `onMessage` hook or to the
 * default procedure. Tests clear `received` before the step they check and read it back with
 * `messagesOf` and `last`.
 */
#include "core/worker_thread.h"
#include "platform/window/frame_window.h"
#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "platform/window/message_loop.h"
#include "platform/window/window_messages.h"
#include "tests/support/ui_thread.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Platform::LPARAM;
using Platform::LRESULT;
using Platform::WPARAM;

// One call of the window procedure as it arrived. `received` keeps these in arrival order, so the
// tests can check both which messages came and in what sequence.
struct Received {
    uint32_t message;
    WPARAM wparam;
    LPARAM lparam;
};

class FrameWindowTest : public testing::Test {
protected:
    // Order matters here: the UI thread must exist before the queue is restarted and the window is
    // made. Because the procedure records a message before it consults the hook, `received` also
    // holds messages that a hook answers itself.
    void SetUp() override {
        ::Test::ensureUiThread();
        Platform::restartMessageQueue();
        Platform::FrameWindowOptions options;
        options.width = 300;
        options.height = 200;
        window = Platform::createFrameWindow(
            [this](Platform::WindowHandle w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
                received.push_back({m, wp, lp});
                // A hook, once set, answers every message on its own, including WM_GETMINMAXINFO.
                // It then decides whether the default procedure runs at all.
                if (onMessage)
                    return onMessage(w, m, wp, lp);
                // Without a hook, the minimum track size is set to 150 x 120.
                // CreationSizeAndPaintMessages checks that the frame widget's minimum size follows
                // it.
                if (m == Platform::WM_GETMINMAXINFO)
                    reinterpret_cast<Platform::MinMaxInfo*>(lp)->minTrackSize = {150, 120};
                return Platform::defWindowProc(w, m, wp, lp);
            },
            options);
        Platform::showWindow(window, Platform::SW_SHOW);
        // Processing events after showing lets the first size and paint work run before the test
        // body starts.
        QApplication::processEvents();
    }
    // The hook is cleared first, so the messages sent while the window is destroyed take the
    // default path. They then never reach a hook that throws or refuses WM_CLOSE.
    void TearDown() override {
        onMessage = nullptr;
        Platform::destroyFrameWindow(window);
        QApplication::processEvents();
        // Ctrl and Alt are set up in the platform's key state whatever the test pressed, then the
        // queue is restarted for the next test.
        Platform::setKeyDown(Platform::VK_CONTROL, false);
        Platform::setKeyDown(Platform::VK_MENU, false);
        Platform::restartMessageQueue();
    }
    // The widget that receives key and mouse events. Size limits and closing go through
    // `frameWidget` instead.
    QWidget* surface() { return Platform::windowWidget(window); }
    // Keeps arrival order and duplicates across all the given kinds. For example, a down, up, down
    // sequence returns three entries, and an empty list of kinds returns nothing.
    std::vector<uint32_t> messagesOf(std::initializer_list<uint32_t> kinds) {
        std::vector<uint32_t> found;
        for (const Received& r : received)
            for (uint32_t k : kinds)
                if (r.message == k)
                    found.push_back(r.message);
        return found;
    }
    // Searches from the newest entry and returns null when the kind never came. The pointer points
    // into `received`, so a `clear` or a later `push_back` invalidates it.
    const Received* last(uint32_t message) {
        for (auto it = received.rbegin(); it != received.rend(); ++it)
            if (it->message == message)
                return &*it;
        return nullptr;
    }
    // Press and release both go through `sendEvent`, which delivers synchronously. Their messages
    // are therefore already in `received` when this returns, with no pumping needed.
    void key(int qtKey, Qt::KeyboardModifiers mods, const QString& text = QString()) {
        QKeyEvent down(QEvent::KeyPress, qtKey, mods, text);
        QApplication::sendEvent(surface(), &down);
        QKeyEvent up(QEvent::KeyRelease, qtKey, mods, text);
        QApplication::sendEvent(surface(), &up);
    }

    // Zero until SetUp creates the window.
    Platform::WindowHandle window = 0;
    std::vector<Received> received;
    // The test's own procedure. While it is set, it replaces the default handling entirely.
    std::function<LRESULT(Platform::WindowHandle, uint32_t, WPARAM, LPARAM)> onMessage;
};

TEST_F(FrameWindowTest, CreationSizeAndPaintMessages) {
    // WM_GETMINMAXINFO must be the very first message, ahead of WM_CREATE, so that the minimum
    // size is known while the window is being created.
    EXPECT_EQ(received.at(0).message, Platform::WM_GETMINMAXINFO);
    EXPECT_EQ(received.at(1).message, Platform::WM_CREATE);
    EXPECT_EQ(Platform::frameWidget(window)->minimumSize(), QSize(150, 120));
    // Painting is delivered from the event loop, so the test pumps until the first WM_PAINT
    // arrives.
    ASSERT_TRUE(::Test::pumpUntil([&] { return last(Platform::WM_PAINT) != nullptr; }));
    const Received* size = last(Platform::WM_SIZE);
    ASSERT_NE(size, nullptr);
    Platform::Rect client = Platform::clientRect(window);
    // WM_SIZE packs the client width in the low word and the height in the high word of `lparam`.
    // The last WM_SIZE must match the client rectangle as it is now.
    EXPECT_EQ(Platform::loWord(size->lparam), client.width());
    EXPECT_EQ(Platform::hiWord(size->lparam), client.height());
    // Invalidations are coalesced into one WM_PAINT.
    received.clear();
    // Two invalidations come before any pumping. The 50 ms pump with a predicate that never holds
    // just runs events for that time.
    Platform::invalidateWindow(window);
    Platform::invalidateWindow(window);
    ::Test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(messagesOf({Platform::WM_PAINT}).size(), 1u);
}

TEST_F(FrameWindowTest, KeysBecomeKeyAndCharacterMessagesAsALayoutTranslatesThem) {
    // One key stroke: the Qt key, its modifiers, the text Qt would carry, the expected key
    // message, the virtual key, and the characters expected, in order, from WM_CHAR or WM_SYSCHAR.
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers mods;
        QString text;
        uint32_t keyMessage;
        int vk;
        std::vector<int> characters;
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", Platform::WM_KEYDOWN, 'A', {'a'}},
        {Qt::Key_A, Qt::ControlModifier, "\x01", Platform::WM_KEYDOWN, 'A', {1}},
        {Qt::Key_V, Qt::ControlModifier, "", Platform::WM_KEYDOWN, 'V', {22}},
        {Qt::Key_Return, Qt::NoModifier, "\r", Platform::WM_KEYDOWN, Platform::VK_RETURN, {13}},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", Platform::WM_KEYDOWN, Platform::VK_BACK, {8}},
        {Qt::Key_Backspace, Qt::ControlModifier, "", Platform::WM_KEYDOWN, Platform::VK_BACK, {127}},
        {Qt::Key_Delete, Qt::NoModifier, "\x7f", Platform::WM_KEYDOWN, Platform::VK_DELETE, {}},
        {Qt::Key_Left, Qt::NoModifier, "", Platform::WM_KEYDOWN, Platform::VK_LEFT, {}},
        {Qt::Key_5, Qt::KeypadModifier, "5", Platform::WM_KEYDOWN, Platform::VK_NUMPAD0 + 5, {'5'}},
        {Qt::Key_Plus, Qt::KeypadModifier, "+", Platform::WM_KEYDOWN, Platform::VK_ADD, {'+'}},
        {Qt::Key_Semicolon, Qt::NoModifier, ";", Platform::WM_KEYDOWN, Platform::VK_OEM_1, {';'}},
        {Qt::Key_X, Qt::AltModifier, "x", Platform::WM_SYSKEYDOWN, 'X', {'x'}},
        {Qt::Key_F10, Qt::NoModifier, "", Platform::WM_SYSKEYDOWN, Platform::VK_F10, {}},
    };
    // The characters come from the key and modifiers, not only from Qt's text. Ctrl+V with empty
    // text still gives 22, since V is the 22nd letter, just as Ctrl+A gives 1. Ctrl+Backspace
    // gives 127 where plain Backspace gives 8. Delete gives no character despite its text. Alt
    // turns X into WM_SYSKEYDOWN, and F10 alone is a system key too.
    for (const Case& c : cases) {
        received.clear();
        key(c.qtKey, c.mods, c.text);
        std::vector<int> characters;
        int vk = 0;
        uint32_t keyMessage = 0;
        // The last key message of the stroke and its `wparam` give the key message and virtual
        // key. Characters are gathered from both WM_CHAR and WM_SYSCHAR.
        for (const Received& r : received) {
            if (r.message == Platform::WM_KEYDOWN || r.message == Platform::WM_SYSKEYDOWN) {
                keyMessage = r.message;
                vk = static_cast<int>(r.wparam);
            }
            if (r.message == Platform::WM_CHAR || r.message == Platform::WM_SYSCHAR)
                characters.push_back(static_cast<int>(r.wparam));
        }
        // The Qt key is streamed with each failure so the message shows which case failed.
        EXPECT_EQ(keyMessage, c.keyMessage) << c.qtKey;
        EXPECT_EQ(vk, c.vk) << c.qtKey;
        EXPECT_EQ(characters, c.characters) << c.qtKey;
    }
    // A key whose character is discarded by its key handler gives no WM_CHAR.
    onMessage = [](Platform::WindowHandle, uint32_t m, WPARAM, LPARAM) -> LRESULT {
        // Returning 0 without the default procedure, after discarding, drops the character that
        // the key down would have produced.
        if (m == Platform::WM_KEYDOWN)
            Platform::discardCharMessages();
        return 0;
    };
    received.clear();
    key(Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_TRUE(messagesOf({Platform::WM_CHAR}).empty());
}

TEST_F(FrameWindowTest, PointerMessagesCaptureAndTheSystemsAnswers) {
    QWidget* s = surface();
    // Builds a mouse event in surface coordinates, gives it the matching global point, and sends
    // it synchronously.
    auto mouse = [&](QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, s->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(s, &e);
    };
    // Makes the window active, waiting at most 2000 ms. The wait's result is not checked.
    Platform::activateWindow(window);
    ::Test::pumpUntil([&] { return Platform::isActiveWindow(window); }, 2000);
    received.clear();
    mouse(QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {10, 20}, Qt::LeftButton, Qt::NoButton);
    // A double click arrives as a second press: the program detects double clicks itself.
    mouse(QEvent::MouseButtonDblClick, {10, 20}, Qt::LeftButton, Qt::LeftButton);
    // Only button messages are filtered here, so the double click must show up as a second
    // WM_LBUTTONDOWN rather than as any other message.
    EXPECT_EQ(messagesOf({Platform::WM_LBUTTONDOWN, Platform::WM_LBUTTONUP}),
              (std::vector<uint32_t>{Platform::WM_LBUTTONDOWN, Platform::WM_LBUTTONUP, Platform::WM_LBUTTONDOWN}));
    const Received* down = last(Platform::WM_LBUTTONDOWN);
    // `lparam` carries client coordinates: the (10, 20) given to the event.
    EXPECT_EQ(Platform::xFromLParam(down->lparam), 10);
    EXPECT_EQ(Platform::yFromLParam(down->lparam), 20);
    EXPECT_TRUE(down->wparam & Platform::MK_LBUTTON);
    // Releases the button after the double click, so it is not left down for the capture and
    // context menu steps.
    mouse(QEvent::MouseButtonRelease, {10, 20}, Qt::LeftButton, Qt::NoButton);

    // Capture: releasing it (or another window taking it) tells the window that had it.
    received.clear();
    // Releasing capture sends one WM_CAPTURECHANGED. The second release, with no capture held,
    // must send nothing more, so the count stays at 1.
    Platform::setCapture(window);
    EXPECT_EQ(Platform::captureWindow(), window);
    Platform::releaseCapture();
    EXPECT_EQ(messagesOf({Platform::WM_CAPTURECHANGED}).size(), 1u);
    Platform::releaseCapture();
    EXPECT_EQ(messagesOf({Platform::WM_CAPTURECHANGED}).size(), 1u);

    // The right button's release left to the system opens the context menu at the screen point.
    received.clear();
    mouse(QEvent::MouseButtonPress, {30, 40}, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, {30, 40}, Qt::RightButton, Qt::NoButton);
    // No hook is set, so the default procedure handles the right button release and produces
    // WM_CONTEXTMENU.
    const Received* context = last(Platform::WM_CONTEXTMENU);
    ASSERT_NE(context, nullptr);
    // The point is in screen coordinates: client (30, 40) mapped through `clientToScreen`.
    Platform::Point screen = Platform::clientToScreen(window, {30, 40});
    EXPECT_EQ(Platform::xFromLParam(context->lparam), screen.x);
    EXPECT_EQ(Platform::yFromLParam(context->lparam), screen.y);

    // The close box asks the procedure; its default destroys the window (WM_DESTROY).
    received.clear();
    // Answering 0 to WM_CLOSE without the default procedure refuses the close, while every other
    // message still gets default handling.
    onMessage = [](Platform::WindowHandle w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
        return m == Platform::WM_CLOSE ? 0 : Platform::defWindowProc(w, m, wp, lp);
    };
    // The first close is refused: WM_CLOSE arrives once and the window still exists.
    Platform::frameWidget(window)->close();
    EXPECT_EQ(messagesOf({Platform::WM_CLOSE}).size(), 1u);
    EXPECT_TRUE(Platform::isWindow(window)) << "refused";
    // With the hook gone, the default procedure destroys the window on close. This gives one
    // WM_DESTROY, after which the handle is no longer a window.
    onMessage = nullptr;
    Platform::frameWidget(window)->close();
    EXPECT_EQ(messagesOf({Platform::WM_DESTROY}).size(), 1u);
    EXPECT_FALSE(Platform::isWindow(window));
}

TEST_F(FrameWindowTest, AProceduresExceptionTakesTheLoopsPathNotQtsDispatch) {
    onMessage = [](Platform::WindowHandle, uint32_t m, WPARAM, LPARAM) -> LRESULT {
        if (m == Platform::WM_KEYDOWN)
            throw std::runtime_error("key handler failed");
        return 0;
    };
    // The key is sent from a zero-delay timer, so its procedure runs inside `runMessageLoop`
    // rather than before the loop starts.
    QTimer::singleShot(0, [&] { key(Qt::Key_Q, Qt::NoModifier, "q"); });
    try {
        // The loop must leave by rethrowing the procedure's exception. Returning normally counts
        // as a failure.
        Platform::runMessageLoop();
        ADD_FAILURE() << "the loop ended without the exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "key handler failed");
    }
    // Characters of the failed key were not delivered after the failure.
    EXPECT_TRUE(messagesOf({Platform::WM_CHAR}).empty());
}

TEST_F(FrameWindowTest, AnExceptionInsideAModalLoopEndsThatLoopAndGoesThroughItsOpener) {
    onMessage = [](Platform::WindowHandle, uint32_t m, WPARAM, LPARAM) -> LRESULT {
        if (m == Platform::WM_USER)
            throw std::runtime_error("inside the dialog");
        return 0;
    };
    // Set only when the opener catches the exception after its modal loop has ended.
    bool openerSawIt = false;
    QDialog dialog;
    // The inner block ends the ModalLoopScope before `rethrowPendingException` runs. The scope's
    // callback, which rejects the dialog, is how an exception inside the modal loop ends `exec`.
    auto opener = [&] {
        {
            Platform::ModalLoopScope scope([&] { dialog.reject(); });
            // Posted once `exec` is running. The hook throws on WM_USER inside the dialog's loop,
            // the scope rejects the dialog, and the exception is held for the opener.
            QTimer::singleShot(0, [&] { Platform::postMessage(window, Platform::WM_USER, 0, 0); });
            dialog.exec();
        }
        try {
            Platform::rethrowPendingException();
        } catch (const std::runtime_error&) {
            openerSawIt = true;
        }
    };
    opener();
    EXPECT_TRUE(openerSawIt);
    // The exception went through the opener and did not end the main loop. The modal depth returns
    // to 0 once the scope is gone.
    EXPECT_FALSE(Platform::messageLoopEnded());
    EXPECT_EQ(Platform::modalLoopDepth(), 0);
}

// A window that cannot paint is asked again by every box shown over it: its exception goes to the
// paint error handler and neither ends the box it paints under nor reaches the box's opener.
TEST_F(FrameWindowTest, APaintsExceptionGoesToThePaintHandlerAndEndsNoLoop) {
    // Every paint throws, so each invalidation while the dialog is open produces a fresh failure
    // for the paint error handler.
    onMessage = [](Platform::WindowHandle, uint32_t m, WPARAM, LPARAM) -> LRESULT {
        if (m == Platform::WM_PAINT)
            throw std::invalid_argument("RGB argument is invalid.");
        return 0;
    };
    // The destructor clears the handler on every exit path, including an ASSERT returning early,
    // so later tests never call a handler that refers to this test's locals.
    struct Reset {
        ~Reset() { Platform::setPaintErrorHandler(nullptr); }
    } reset;
    std::vector<std::string> reported;
    // The handler rethrows the exception it is given to read its text, and checks that the failure
    // is reported against this test's window.
    Platform::setPaintErrorHandler([&](Platform::WindowHandle w, std::exception_ptr error) {
        EXPECT_EQ(w, window);
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            reported.push_back(e.what());
        }
    });
    bool endedByItsButton = false;
    QDialog dialog;
    {
        // If a paint error ended the modal loop, this callback would reject the dialog before the
        // 200 ms timer. `endedByItsButton` being true shows that only the timer's `accept` ended
        // it.
        Platform::ModalLoopScope scope([&] { dialog.reject(); });
        QTimer::singleShot(0, [&] { Platform::invalidateWindow(window); });
        QTimer::singleShot(200, [&] {
            endedByItsButton = true;
            dialog.accept();
        });
        dialog.exec();
    }
    // Paint failures are never held as pending exceptions, so there is nothing left for an opener
    // to rethrow.
    EXPECT_NO_THROW(Platform::rethrowPendingException());
    EXPECT_TRUE(endedByItsButton);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported[0], "RGB argument is invalid.");
    // Without a handler the text goes to standard error; the main loop goes on as well.
    Platform::setPaintErrorHandler(nullptr);
    reported.clear();
    testing::internal::CaptureStderr();
    QTimer::singleShot(0, [&] { Platform::invalidateWindow(window); });
    // The quit message with code 7 comes 100 ms later. `runMessageLoop` must return that code even
    // though paints kept failing meanwhile.
    QTimer::singleShot(100, [] { Platform::postQuitMessage(7); });
    EXPECT_EQ(Platform::runMessageLoop(), 7);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("RGB argument is invalid."), std::string::npos);
    EXPECT_TRUE(reported.empty());
}

TEST_F(FrameWindowTest, ASendFromAWorkerTheUiThreadWaitsForFailsInsteadOfHanging) {
    // A worker thread whose task sends to the window, which belongs to the UI thread.
    Worker::WorkerThread worker("SendingWorker");
    std::promise<bool> started;
    std::atomic<bool> result{true};
    // Task 1 signals that it has started and then sends. `result` starts true, so only a failed
    // send makes it false.
    worker.addTask(1, [&] {
        started.set_value(true);
        result = Platform::sendMessage(window, Platform::WM_USER, 0, 0);
    });
    // Waits until the task is running, so that `waitTask` below is called while the send is in
    // progress.
    started.get_future().wait();
    // The UI thread flushes the worker while its task sends to a window.
    EXPECT_TRUE(worker.waitTask());
    EXPECT_FALSE(result.load());
    // A send while nobody waits still reaches the window.
    std::atomic<bool> later{false};
    // This time the UI thread pumps instead of waiting, so the send is delivered and returns true.
    worker.addTask(2, [&] { later = Platform::sendMessage(window, Platform::WM_USER, 0, 0); });
    ASSERT_TRUE(::Test::pumpUntil([&] { return later.load(); }));
    // Stops the worker before its tasks' references to local variables go out of scope.
    worker.stop();
}

TEST_F(FrameWindowTest, MenusByHandle) {
    // After the inserts and appends below, `file` holds Open, Recent (inserted at position 1), the
    // separator and Save: 4 items.
    Platform::MenuHandle bar = Platform::createMenu();
    Platform::MenuHandle file = Platform::createPopupMenu();
    ASSERT_TRUE(Platform::insertMenu(bar, -1, Platform::MF_POPUP, file, L"&File"));
    ASSERT_TRUE(Platform::appendMenu(file, Platform::MF_STRING, 40000, L"Open\tCtrl+O"));
    ASSERT_TRUE(Platform::appendMenu(file, Platform::MF_SEPARATOR, 0, L""));
    ASSERT_TRUE(Platform::appendMenu(file, Platform::MF_STRING | Platform::MF_GRAYED, 40001, L"Save"));
    Platform::MenuHandle sub = Platform::createPopupMenu();
    ASSERT_TRUE(Platform::insertMenu(file, 1, Platform::MF_POPUP, sub, L"Recent"));
    ASSERT_TRUE(Platform::appendMenu(sub, Platform::MF_STRING, 40002, L"a"));
    EXPECT_EQ(Platform::menuItemCount(file), 4);
    EXPECT_EQ(Platform::subMenu(file, 1), sub);
    EXPECT_EQ(Platform::menuItemId(file, 0), 40000);
    // A popup item has no command id, so it reports -1.
    EXPECT_EQ(Platform::menuItemId(file, 1), -1);
    // Queries by command id through the menu bar search its submenus. Save was appended grayed, so
    // it reports as not enabled.
    EXPECT_FALSE(Platform::isMenuItemEnabled(bar, 40001)) << "found through the submenus";
    EXPECT_TRUE(Platform::checkMenuItem(bar, 40002, true));
    EXPECT_TRUE(Platform::isMenuItemChecked(sub, 40002));
    // An id that is in no menu makes the call return false.
    EXPECT_FALSE(Platform::enableMenuItem(bar, 49999, true));

    ASSERT_TRUE(Platform::setWindowMenu(window, bar));
    received.clear();
    // Opens the first top-level menu and chooses Open. WM_INITMENUPOPUP arrives during the call,
    // while WM_COMMAND is only posted and needs pumping.
    EXPECT_TRUE(Platform::openAndChooseMenuItem(window, 0, 40000));
    ASSERT_NE(last(Platform::WM_INITMENUPOPUP), nullptr);
    EXPECT_EQ(last(Platform::WM_COMMAND), nullptr) << "the command is posted";
    ::Test::pumpUntil([&] { return last(Platform::WM_COMMAND) != nullptr; });
    ASSERT_NE(last(Platform::WM_COMMAND), nullptr);
    // The chosen command id is in the low word of `wparam`.
    EXPECT_EQ(Platform::loWord(last(Platform::WM_COMMAND)->wparam), 40000);
    // Choosing a grayed item fails and produces no command.
    EXPECT_FALSE(Platform::openAndChooseMenuItem(window, 0, 40001)) << "grey";

    // Deleting an item with a submenu takes the submenu with it.
    EXPECT_TRUE(Platform::deleteMenu(file, 1));
    // Removing position 1 (Recent) also destroys its submenu. Destroying the bar then destroys
    // `file` in the same way.
    EXPECT_FALSE(Platform::isMenu(sub));
    EXPECT_TRUE(Platform::destroyMenu(bar));
    EXPECT_FALSE(Platform::isMenu(file));
}

} // namespace
