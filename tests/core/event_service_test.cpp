/*
 * Tests the event service's listener lists and its command dispatcher. Listeners are added to a
 * list under an owner pointer, fire in the order they were added, and are removed by owner from
 * every list at once. The tests cover removal from inside a firing, after a listener throws, and
 * from other threads. EventInstance subscribes and unsubscribes through the service returned by
 * EventService::current(). The fixture tests pass numbered commands to processEventCommandMessage,
 * which fires lists, calls the hooks in commandHooks, frees heap payloads passed as intptr_t, and
 * logs a warning for any type it cannot handle.
 */
#include "core/event_service.h"
#include "core/exception.h"
#include "media/image_buffer.h"
#include "platform/window/message_box.h"
#include "tests/support/error_boxes.h"
#include "tests/support/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Event::EventService;

// Records which listener ran and the argument it received; the defaulted == lets EXPECT_EQ compare
// whole call vectors.
struct Call {
    std::string who;
    int value;
    bool operator==(const Call&) const = default;
};

TEST(EventService, FiresInOrderAddedAndOneRemovalTakesAllEntriesOfAnOwner) {
    EventService service;
    int a = 0, b = 0;
    std::vector<Call> calls;
    service.addListener(service.frameEvent, &a, [&](int& frame) { calls.push_back({"a1", frame}); });
    service.addListener(service.frameEvent, &b, [&](int& frame) { calls.push_back({"b", frame}); });
    // A second entry under the same owner &a stays a separate entry, so it fires third, after b.
    service.addListener(service.frameEvent, &a, [&](int& frame) { calls.push_back({"a2", frame}); });
    service.fireEvent(service.frameEvent, 7);
    EXPECT_EQ(calls, (std::vector<Call>{{"a1", 7}, {"b", 7}, {"a2", 7}}));
    // One removal by owner drops both a1 and a2, so the next firing reaches only b.
    service.removeListener(&a);
    calls.clear();
    service.fireEvent(service.frameEvent, 8);
    EXPECT_EQ(calls, (std::vector<Call>{{"b", 8}}));
}

TEST(EventService, OwnerDisappearsFromEveryListAtOnce) {
    EventService service;
    int owner = 0, other = 0;
    service.addListener(service.frameEvent, &owner, [](int&) {});
    service.addListener(service.sceneEvent, &owner, [](int&) {});
    // This entry has a different owner, so sceneEvent keeps a count of 1 while every list owned
    // only by &owner drops to 0.
    service.addListener(service.sceneEvent, &other, [](int&) {});
    service.addListener(service.playEvent, &owner, [](bool&) {});
    service.addListener(service.beginEvent, &owner, [] {});
    // The lists differ in signature: no argument, one argument, or two. Removal by owner has to
    // reach each of these kinds.
    service.addListener(service.focusObjectEvent, &owner, [](std::shared_ptr<Edit::Object>&) {});
    service.addListener(service.videoResultEvent, &owner, [](Render::RenderTaskType&, int&) {});
    service.addListener(service.projectSaveEvent, &owner, [] {});
    service.removeListener(&owner);
    EXPECT_EQ(service.listenerCount(service.frameEvent), 0u);
    EXPECT_EQ(service.listenerCount(service.sceneEvent), 1u);
    EXPECT_EQ(service.listenerCount(service.playEvent), 0u);
    EXPECT_EQ(service.listenerCount(service.beginEvent), 0u);
    EXPECT_EQ(service.listenerCount(service.focusObjectEvent), 0u);
    EXPECT_EQ(service.listenerCount(service.videoResultEvent), 0u);
    EXPECT_EQ(service.listenerCount(service.projectSaveEvent), 0u);
}

TEST(EventService, ArgumentsArePassedByReference) {
    EventService service;
    int owner = 0;
    std::shared_ptr<Edit::Object> focus;
    service.addListener(service.focusObjectEvent, &owner, [](std::shared_ptr<Edit::Object>& object) {
        // The listener overwrites the caller's shared_ptr through the reference. The no-op deleter
        // means the made-up address is never deleted when focus goes out of scope.
        object = std::shared_ptr<Edit::Object>(reinterpret_cast<Edit::Object*>(0x10), [](Edit::Object*) {});
    });
    // focus is passed as an lvalue, and the check below passes only if fireEvent binds it by
    // reference rather than copying it.
    service.fireEvent(service.focusObjectEvent, focus);
    EXPECT_NE(focus.get(), nullptr);
}

TEST(EventService, ListenerMayRemoveItselfAndOthersWhileItsListFires) {
    EventService service;
    int a = 0, b = 0, c = 0;
    std::vector<std::string> calls;
    // During its call, a removes b before b's turn comes, then removes itself.
    service.addListener(service.selectionEvent, &a, [&] {
        calls.push_back("a");
        service.removeListener(&b);
        service.removeListener(&a);
    });
    service.addListener(service.selectionEvent, &b, [&] { calls.push_back("b"); });
    service.addListener(service.selectionEvent, &c, [&] {
        calls.push_back("c");
        // c appends a new entry to the list that is firing. The expectation below shows the new
        // entry does not run in the same pass.
        service.addListener(service.selectionEvent, &c, [&] { calls.push_back("c-added"); });
    });
    service.fireEvent(service.selectionEvent);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"})) << "removed entries do not run, added ones wait";
    calls.clear();
    service.removeListener(&b); // nothing left of b: harmless
    service.fireEvent(service.selectionEvent);
    // a and b are gone; c-added runs after c because new entries are appended to the end.
    EXPECT_EQ(calls, (std::vector<std::string>{"c", "c-added"}));
}

TEST(EventService, ListenerExceptionLeavesTheFiringAndTheListUsable) {
    EventService service;
    int a = 0, b = 0;
    bool bRan = false;
    // The throw passes out of fireEvent and ends the pass, so b, which comes later, does not run.
    service.addListener(service.layerStateEvent, &a, [] { throw std::runtime_error("listener failed"); });
    service.addListener(service.layerStateEvent, &b, [&] { bRan = true; });
    EXPECT_THROW(service.fireEvent(service.layerStateEvent), std::runtime_error);
    EXPECT_FALSE(bRan);
    service.removeListener(&a); // must not wait for the call that threw
    service.fireEvent(service.layerStateEvent);
    // After the throw the list still works: the removal went through and b now runs.
    EXPECT_TRUE(bRan);
}

TEST(EventService, RemoveFromAnotherThreadWaitsForTheRunningCallAndNoRemovedListenerRunsAfter) {
    EventService service;
    int owner = 0, other = 0;
    std::atomic<bool> entered{false}, release{false}, removeReturned{false};
    std::atomic<bool> returnedWhileRunning{false};
    std::atomic<int> laterCalls{0}, otherCalls{0};
    // This call blocks until release is set, with a 30-second bound, so a call is still running
    // while the other thread removes its owner.
    service.addListener(service.frameEvent, &owner, [&](int&) {
        entered = true;
        ::Test::waitUntil([&] { return release.load(); }, 30000);
        // Set only if removeListener had already returned while this call was still running.
        if (removeReturned)
            returnedWhileRunning = true;
    });
    service.addListener(service.frameEvent, &other, [&](int&) { ++otherCalls; });
    // The owner's second entry sits after other's. It would run later in the same firing unless
    // removal takes it out first.
    service.addListener(service.frameEvent, &owner, [&](int&) { ++laterCalls; });

    std::thread firing([&] { service.fireEvent(service.frameEvent, 1); });
    // The remover starts only once the firing thread is inside the blocking call.
    ASSERT_TRUE(::Test::waitUntil([&] { return entered.load(); }));
    std::thread remover([&] {
        service.removeListener(&owner);
        removeReturned = true;
    });
    // The entries are gone from the list before removeListener waits for the running call.
    ASSERT_TRUE(::Test::waitUntil([&] { return service.listenerCount(service.frameEvent) == 1; }));
    // The entries are already gone, but the call that was started is still blocked, so
    // removeListener must still be waiting.
    EXPECT_FALSE(removeReturned) << "removeListener returned while a removed listener was running";
    // Releasing lets the blocked call finish. Only then can removeListener return, and the firing
    // moves on to other alone.
    release = true;
    remover.join();
    firing.join();
    EXPECT_FALSE(returnedWhileRunning);
    EXPECT_EQ(laterCalls, 0) << "the owner's later entry was removed before the firing reached it";
    // other ran exactly once, in the single firing.
    EXPECT_EQ(otherCalls, 1);
}

TEST(EventService, ConcurrentAddRemoveAndFireNeverCallsARemovedListener) {
    EventService service;
    std::atomic<bool> stopFiring{false};
    std::atomic<int> violations{0}, calls{0};
    std::thread firing([&] {
        while (!stopFiring) {
            int frame = 3;
            service.fireEvent(service.frameEvent, frame);
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // The flag is captured by value as a shared_ptr, so the listener can read it after
                // the worker has moved on. Any call made after the removal sees false.
                auto alive = std::make_shared<std::atomic<bool>>(true);
                int owner = 0;
                service.addListener(service.frameEvent, &owner, [&, alive](int&) {
                    ++calls;
                    if (!*alive)
                        ++violations;
                });
                // Adding and removing right away, 4 workers times 2000, gives 8000 short-lived
                // entries racing against the busy firing thread.
                service.removeListener(&owner);
                *alive = false; // from here on a call would touch a dead subscriber
            }
        });
    }
    for (auto& w : workers)
        w.join();
    // Firing stops only after all workers are joined, so it overlaps every add and remove.
    stopFiring = true;
    firing.join();
    EXPECT_EQ(violations, 0);
    // Every one of the 8000 entries was removed.
    EXPECT_EQ(service.listenerCount(service.frameEvent), 0u);
}

// Adds listeners through EventInstance, which takes no owner argument. The test below shows the
// subscriber's own address is used as the owner and that its entries go when it is destroyed.
class Subscriber : public Event::EventInstance {
public:
    explicit Subscriber(std::vector<int>& seen) {
        // seen is captured by reference; in the test the vector outlives the subscriber.
        addListener(eventService()->frameEvent, [&seen](int& frame) { seen.push_back(frame); });
        // Layer values are negated so both lists can write to one vector: layer 2 is stored as -2.
        addListener(eventService()->layerEvent, [&seen](int& layer) { seen.push_back(-layer); });
    }
};

TEST(EventInstance, SubscribesWithItsAddressAndUnsubscribesWhenDestroyed) {
    EventService service;
    // Constructing a service makes it current; Subscriber finds its service without being handed
    // one.
    EXPECT_EQ(EventService::current(), &service);
    std::vector<int> seen;
    {
        Subscriber subscriber(seen);
        service.fireEvent(service.frameEvent, 5);
        service.fireEvent(service.layerEvent, 2);
        EXPECT_EQ(service.listenerCount(service.frameEvent), 1u);
    }
    EXPECT_EQ(service.listenerCount(service.frameEvent), 0u);
    EXPECT_EQ(service.listenerCount(service.layerEvent), 0u);
    // Fired after the subscriber's destruction, this adds nothing, so seen stays {5, -2}.
    service.fireEvent(service.frameEvent, 6);
    EXPECT_EQ(seen, (std::vector<int>{5, -2}));
}

TEST(EventService, CurrentIsClearedWithTheService) {
    { EventService service; }
    // Once the service is destroyed, current() returns null again.
    EXPECT_EQ(EventService::current(), nullptr);
}

// Event commands run directly, as the main window's procedure runs them on the UI thread.
class EventCommandTest : public testing::Test {
protected:
    // SetUp runs before every test, so each command runs on the UI thread from
    // ::Test::ensureUiThread().
    void SetUp() override { ::Test::ensureUiThread(); }
    // A fresh service per test. The log recorder collects the lines that tests check through
    // log.lines().
    EventService service;
    ::Test::LogRecorder log;
    ::Test::DialogErrorBoxes errorBoxes; // commands 6 and 7 show the window layer's boxes
};

TEST_F(EventCommandTest, ResultCommandsFireTheirLists) {
    int owner = 0;
    std::vector<std::pair<int, int>> video, audio;
    int preLoads = 0;
    service.addListener(service.videoResultEvent, &owner,
                        [&](Render::RenderTaskType& kind, int& value) { video.emplace_back(int(kind), value); });
    service.addListener(service.audioResultEvent, &owner,
                        [&](Render::RenderTaskType& kind, int& value) { audio.emplace_back(int(kind), value); });
    service.addListener(service.preLoadEvent, &owner, [&] { ++preLoads; });
    // The message value 120 reaches the video list together with a task kind chosen by the
    // dispatcher, which the expectation below shows as 1.
    service.processEventCommandMessage(Event::VideoResult, 120);
    service.processEventCommandMessage(Event::AudioResult, 33);
    service.processEventCommandMessage(Event::PreLoad, 0);
    // Both result commands pair the message value with kind 1.
    EXPECT_EQ(video, (std::vector<std::pair<int, int>>{{1, 120}}));
    EXPECT_EQ(audio, (std::vector<std::pair<int, int>>{{1, 33}}));
    EXPECT_EQ(preLoads, 1);
    // Handled commands log nothing.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(EventCommandTest, HookedCommandsReachTheirHooksWithTheirPayload) {
    std::vector<std::string> calls;
    intptr_t editCallback = 0;
    void* editRecord = nullptr;
    const Media::ImageBuffer* image = nullptr;
    // Each hook records its name and keeps its payload, so both the order and the values can be
    // checked. The comma operator keeps each body to one expression.
    service.commandHooks.callEditSection = [&](intptr_t callback) { calls.push_back("edit"), editCallback = callback; };
    service.commandHooks.callEditSectionParam = [&](void* record) { calls.push_back("param"), editRecord = record; };
    service.commandHooks.updateLayout = [&] { calls.push_back("layout"); };
    service.commandHooks.setClipboardImage = [&](const Media::ImageBuffer& i) { calls.push_back("image"), image = &i; };
    service.commandHooks.outputFileEnd = [&] { calls.push_back("output"); };
    int record = 0;
    // The value 0x1234 reaches the hook as the callback argument, unchanged.
    service.processEventCommandMessage(Event::EditSection, 0x1234);
    // The record's address travels as intptr_t and comes back as the same pointer.
    service.processEventCommandMessage(Event::EditSectionParam, reinterpret_cast<intptr_t>(&record));
    service.processEventCommandMessage(Event::UpdateLayout, 0);
    auto posted = std::make_shared<Media::ImageBuffer>();
    const Media::ImageBuffer* sentImage = posted.get();
    // The payload is a heap-allocated shared_ptr copy. The dispatcher has to delete it after
    // calling the hook, otherwise use_count would stay at 2.
    service.processEventCommandMessage(Event::ClipboardImage,
                                       reinterpret_cast<intptr_t>(new std::shared_ptr<Media::ImageBuffer>(posted)));
    service.processEventCommandMessage(Event::OutputFileEnd, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"edit", "param", "layout", "image", "output"}));
    EXPECT_EQ(editCallback, 0x1234);
    EXPECT_EQ(editRecord, &record);
    // The hook receives the posted ImageBuffer itself, not a copy of it.
    EXPECT_EQ(image, sentImage);
    EXPECT_EQ(posted.use_count(), 1) << "the message's reference is released";
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(EventCommandTest, CommandsWithoutTheirServiceWarnAndDoNothing) {
    ::Test::BoxAnswerer boxes;
    auto picture = std::make_shared<Media::ImageBuffer>();
    // No hooks are set. Only type 9 is given a heap shared_ptr, to check that an unhandled payload
    // is still freed.
    for (int type : {3, 4, 8, 9, 10})
        service.processEventCommandMessage(
            type, type == 9 ? reinterpret_cast<intptr_t>(new std::shared_ptr<Media::ImageBuffer>(picture)) : 0);
    EXPECT_EQ(picture.use_count(), 1) << "an unhandled picture is freed too";
    auto lines = log.lines();
    // One warning per type, five in all.
    ASSERT_EQ(lines.size(), 5u);
    for (auto& line : lines) {
        EXPECT_EQ(line.type, "WARN");
        EXPECT_EQ(line.tag, "Event::EventService::processEventCommandMessage");
    }
    // The third warning belongs to type 8 and names that number.
    EXPECT_EQ(lines[2].text, "no handler for EventCommandType 8.");
    // Missing handlers only log; they show no message box.
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(EventCommandTest, UnknownTypesWarnAndDoNothingElse) {
    ::Test::BoxAnswerer boxes;
    int owner = 0, fired = 0;
    service.addListener(service.preLoadEvent, &owner, [&] { ++fired; });
    // 11 and 12 lie just past the types tested above, 1000 far beyond, and -1 below zero. All four
    // give the same warning.
    for (int type : {11, 12, 1000, -1})
        service.processEventCommandMessage(type, 0);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    for (auto& line : lines) {
        EXPECT_EQ(line.type, "WARN");
        EXPECT_EQ(line.tag, "Event::EventService::processEventCommandMessage");
        EXPECT_EQ(line.text, "unknown EventCommandType.");
    }
    // An unknown type fires no list, not even the one listened to here.
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(boxes.count(), 0u);
}

// Counts its destructions, to see that the dispatcher frees what was posted.
class CountedException : public std::exception {
public:
    // The counter is held by reference, so its value survives the object's deletion.
    explicit CountedException(int& destroyed) : destroyed_(destroyed) {}
    ~CountedException() override { ++destroyed_; }
    // This text is compared unchanged with what the dispatcher rethrows and shows.
    const char* what() const noexcept override { return "render failed.\n\n[Place]\nRender::X::y()"; }

private:
    int& destroyed_;
};

TEST_F(EventCommandTest, PostedExceptionIsRethrownOnTheUiThreadAndFreed) {
    int destroyed = 0;
    // Passed as a raw pointer; the dispatcher takes ownership and must delete it.
    auto* posted = new CountedException(destroyed);
    try {
        // The command rethrows the posted error as a System::Exception carrying the same what()
        // text.
        service.processEventCommandMessage(Event::RethrowException, reinterpret_cast<intptr_t>(posted));
        FAIL() << "type 5 must throw";
    } catch (const System::Exception& e) {
        EXPECT_STREQ(e.what(), "render failed.\n\n[Place]\nRender::X::y()");
    }
    // The posted object is destroyed exactly once, even though the call ended by throwing.
    EXPECT_EQ(destroyed, 1);
}

TEST_F(EventCommandTest, PostedExceptionIsShownWithTheExceptionCaptionAndFreed) {
    ::Test::BoxAnswerer boxes;
    int destroyed = 0;
    // The box is shown and the posted exception deleted within this call.
    service.processEventCommandMessage(Event::ShowException, reinterpret_cast<intptr_t>(new CountedException(destroyed)));
    EXPECT_EQ(destroyed, 1);
    auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].request.caption, L"Korvel Zandri2 [2.0beta25] : Application Exception");
    EXPECT_EQ(shown[0].request.text, L"render failed.\n\n[Place]\nRender::X::y()") << "no backup notice";
    // The flags are masked so that only the error-icon bit is checked.
    EXPECT_EQ(shown[0].request.flags & Platform::MB_ICONERROR, Platform::MB_ICONERROR);
    auto errors = log.withType("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].tag, "Dialog::showException");
    // The dialog also logs an ERROR line: a fixed prefix, then the shown text.
    EXPECT_EQ(errors[0].text, "show exception dialog.\nrender failed.\n\n[Place]\nRender::X::y()");
}

TEST_F(EventCommandTest, PostedErrorTextIsShownUnchangedEvenWithPercentSigns) {
    ::Test::BoxAnswerer boxes;
    // The text holds printf-style specifiers. They come through verbatim only if the text is never
    // used as a format string.
    service.processEventCommandMessage(Event::ShowError, reinterpret_cast<intptr_t>(new std::wstring(L"100% %s %d 失敗")));
    auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].request.text, L"100% %s %d 失敗");
    // The plain caption, without the exception caption's suffix.
    EXPECT_EQ(shown[0].request.caption, L"Korvel Zandri2");
    auto errors = log.withType("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].tag, "Dialog::showError");
    // The log line carries the same text, non-ASCII characters included.
    EXPECT_EQ(errors[0].text, "show error dialog.\n100% %s %d 失敗");
}

} // namespace
