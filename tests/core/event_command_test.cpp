// Event commands handed from worker threads to the UI thread through the main window.

#include "core/event_service.h"
#include "core/exception.h"
#include "core/worker_thread.h"
#include "platform/window/message_loop.h"
#include "tests/support/error_boxes.h"
#include "tests/support/ui_thread.h"
#include "window/dialog/message_box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// Each test gets a fresh message queue and a main window whose procedure forwards every message to
// dispatchEventCommand, so commands posted or sent from workers run when this thread pumps
// messages.
class EventCommandLoopTest : public testing::Test {
protected:
    void SetUp() override {
        ::Test::ensureUiThread();
        Platform::restartMessageQueue();
        uiThread = std::this_thread::get_id();
        mainWindow = Platform::createWindow(
            [](Platform::WindowHandle, uint32_t message, Platform::WPARAM w, Platform::LPARAM l) -> Platform::LRESULT {
                Event::dispatchEventCommand(message, w, l);
                return 0;
            });
        Platform::setMainWindow(mainWindow);
    }
    void TearDown() override {
        Platform::setMainWindow(0);
        Platform::destroyWindow(mainWindow);
    }
    std::thread::id uiThread;
    Platform::WindowHandle mainWindow = 0;
    Event::EventService service;
    // The main window above stands in for the window service's; so does this for its error boxes.
    ::Test::DialogErrorBoxes errorBoxes;
};

TEST_F(EventCommandLoopTest, PostedAndSentCommandsFromWorkersRunOnTheUiThread) {
    int owner = 0;
    std::atomic<int> frames{0}, preLoads{0};
    std::atomic<bool> offUiThread{false};
    // Values 1 to 10 are posted below, so the preview frames add up to 1 + 2 + ... + 10 = 55.
    service.addListener(service.videoResultEvent, &owner, [&](Render::RenderTaskType& kind, int& value) {
        offUiThread = offUiThread || std::this_thread::get_id() != uiThread;
        if (kind == Render::RenderTaskType::Preview)
            frames += value;
    });
    service.addListener(service.preLoadEvent, &owner, [&] { ++preLoads; });
    std::atomic<bool> hookRan{false};
    // The hook records that it ran and whether it ran off the UI thread; the worker reads the
    // first right after its send returns.
    service.commandHooks.callEditSection = [&](intptr_t) {
        offUiThread = offUiThread || std::this_thread::get_id() != uiThread;
        hookRan = true;
    };

    Worker::WorkerThread worker("RenderVideoWorker");
    std::atomic<bool> sendReturned{false}, ranBeforeSendReturned{false}, sent{false};
    int picture = 0;
    worker.addTask(1, [&] {
        for (int i = 1; i <= 10; ++i)
            EXPECT_TRUE(Event::postEventCommand(Event::VideoResult, i));
        EXPECT_TRUE(Event::postEventCommand(Event::PreLoad, 0));
        // Unlike a post, a send waits until the UI thread has run the command, so hookRan is
        // already true when it returns.
        sent = Event::sendEventCommand(Event::EditSection, reinterpret_cast<intptr_t>(&picture));
        ranBeforeSendReturned = hookRan.load();
        sendReturned = true;
    });
    // Runs messages on this thread, the UI thread, until the worker's send has returned and all
    // eleven posted commands have run.
    ASSERT_TRUE(::Test::pumpUntil([&] { return sendReturned && frames == 55 && preLoads == 1; }));
    EXPECT_TRUE(sent);
    EXPECT_TRUE(ranBeforeSendReturned) << "a sent command has run when the send returns";
    EXPECT_FALSE(offUiThread);
}

TEST_F(EventCommandLoopTest, ErrorsPostedFromWorkersAreShownOnTheUiThread) {
    ::Test::BoxAnswerer boxes;
    ::Test::LogRecorder log;
    Worker::WorkerThread worker("OutputFileWorker");
    worker.addTask(0, [] {
        // printf-style formatting on the worker: %d takes 12 and %ls takes the wide text.
        EXPECT_TRUE(Dialog::postError(L"frame %d of %ls failed", 12, L"出力"));
        EXPECT_TRUE(Dialog::postException(System::Exception("codec failed.")));
    });
    ASSERT_TRUE(::Test::pumpUntil([&] { return boxes.count() == 2; }));
    auto shown = boxes.shown();
    EXPECT_EQ(shown[0].request.text, L"frame 12 of 出力 failed");
    EXPECT_EQ(shown[0].request.caption, L"Korvel Zandri2");
    EXPECT_EQ(shown[1].request.text, L"codec failed.");
    EXPECT_EQ(shown[1].request.caption, L"Korvel Zandri2 [2.0beta25] : Application Exception");
    for (auto& s : shown) {
        EXPECT_TRUE(s.onUiThread);
        EXPECT_EQ(s.request.owner, mainWindow);
        // The main window is disabled while each box is up and is enabled again afterwards, as
        // checked after the loop.
        EXPECT_FALSE(s.mainWindowEnabled) << "boxes over the main window run in a modal scope";
    }
    EXPECT_TRUE(Platform::isWindowEnabled(mainWindow));
}

TEST_F(EventCommandLoopTest, PostedExceptionEndsTheLoopThroughItsHandler) {
    Worker::WorkerThread worker("RenderAudioWorker");
    worker.addTask(0, [] {
        // The exception travels as a heap pointer in the command value; the worker deletes it only
        // when the post fails, otherwise the UI thread's handler takes it over.
        auto* posted = new System::Exception("device lost.");
        if (!Event::postEventCommand(Event::RethrowException, reinterpret_cast<intptr_t>(posted)))
            delete posted;
    });
    // The handler rethrows the exception on the UI thread, out of runMessageLoop itself, so the
    // loop has to be entered here.
    try {
        Platform::runMessageLoop();
        FAIL() << "the exception must escape the loop";
    } catch (const System::Exception& e) {
        EXPECT_STREQ(e.what(), "device lost.");
    }
    EXPECT_TRUE(Platform::messageLoopEnded());
}

TEST_F(EventCommandLoopTest, SendAfterTheLoopEndedFailsSoWorkersCanBeJoined) {
    // The quit message ends the loop at once with code 0; after that, posts and sends from the
    // worker all return false, so the send cannot block.
    Platform::postQuitMessage(0);
    EXPECT_EQ(Platform::runMessageLoop(), 0);
    Worker::WorkerThread worker("RenderObjectWorkerVideo");
    std::promise<bool> result;
    std::atomic<bool> posted{true}, postedError{true};
    worker.addTask(0, [&] {
        posted = Event::postEventCommand(Event::PreLoad, 0);
        postedError = Dialog::postError(L"late");
        result.set_value(Event::sendEventCommand(Event::EditSection, 0));
    });
    auto future = result.get_future();
    // A ten-second bound turns a blocked send into a test failure instead of a hang.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the send blocked";
    EXPECT_FALSE(future.get());
    EXPECT_FALSE(posted);
    EXPECT_FALSE(postedError);
    worker.stop();
}

class CountedException : public std::exception {
public:
    // Counts destructor runs through the referenced int, so the test can see whether a dropped
    // payload was freed.
    explicit CountedException(int& destroyed) : destroyed_(destroyed) {}
    ~CountedException() override { ++destroyed_; }
    const char* what() const noexcept override { return "dropped"; }

private:
    int& destroyed_;
};

TEST_F(EventCommandLoopTest, CommandsDroppedUnrunStillFreeTheirPayload) {
    ::Test::BoxAnswerer boxes;
    int destroyed = 0;
    // The quit message is queued before the three commands, so the loop ends without running them;
    // only the two CountedException payloads are counted, giving 2, and the wide string payload is
    // not counted.
    Platform::postQuitMessage(0);
    ASSERT_TRUE(Event::postEventCommand(Event::ShowException, reinterpret_cast<intptr_t>(new CountedException(destroyed))));
    ASSERT_TRUE(Event::postEventCommand(Event::RethrowException, reinterpret_cast<intptr_t>(new CountedException(destroyed))));
    ASSERT_TRUE(Event::postEventCommand(Event::ShowError, reinterpret_cast<intptr_t>(new std::wstring(L"late"))));
    EXPECT_EQ(Platform::runMessageLoop(), 0);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(boxes.count(), 0u) << "nothing runs after WM_QUIT";
}

TEST_F(EventCommandLoopTest, CommandsForADestroyedWindowFreeTheirPayload) {
    int destroyed = 0;
    ASSERT_TRUE(Event::postEventCommand(Event::ShowException, reinterpret_cast<intptr_t>(new CountedException(destroyed))));
    // The command is still queued for the destroyed window. The marker's message is posted after
    // it, so once the marker has run, the earlier command has been dropped and its payload freed,
    // making destroyed 1.
    Platform::destroyWindow(mainWindow);
    bool ran = false;
    auto marker = Platform::createWindow([&](Platform::WindowHandle, uint32_t, Platform::WPARAM, Platform::LPARAM) -> Platform::LRESULT {
        ran = true;
        return 0;
    });
    ASSERT_TRUE(Platform::postMessage(marker, Platform::WM_USER + 1, 0, 0));
    ASSERT_TRUE(::Test::pumpUntil([&] { return ran; }));
    EXPECT_EQ(destroyed, 1);
    Platform::destroyWindow(marker);
}

} // namespace
