/*
 * Tests the edit service through its fixture: update and read sections, the lock they take and
 * release, which event lists fire when a section closes, cursor clamping and focus following,
 * selection and click rules, custom frame steps, and scene switching and naming. Most tests call
 * listen() to count events, run one operation, then compare the counters and the scene state. A
 * closing stress test runs read sections on a worker thread against update sections on the test
 * thread.
 */
#include "core/text.h"
#include "core/worker_thread.h"
#include "tests/edit/edit_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

namespace {

using Edit::UpdateSection;

class EditServiceTest : public Test::EditFixture {
protected:
    // Counts every firing of the lists an update section can fire.
    void listen() {
        // Every list except selectionEvent adds to fired, so a test can check that nothing at all
        // fired; selections are counted apart because selection tests expect them on their own.
        events->addListener(events->objectEvent, this, [this](std::shared_ptr<Edit::Object>&) { ++fired; });
        events->addListener(events->layerStateEvent, this, [this] { ++fired; });
        events->addListener(events->sceneEvent, this, [this](int&) { ++fired; });
        events->addListener(events->focusObjectEvent, this, [this](std::shared_ptr<Edit::Object>& o) {
            ++fired;
            focusSeen = o;
            ++focusCalls;
        });
        events->addListener(events->frameEvent, this, [this](int& f) {
            ++fired;
            frameSeen = f;
        });
        events->addListener(events->layerEvent, this, [this](int&) { ++fired; });
        events->addListener(events->selectionEvent, this, [this] { ++selections; });
    }
    // Removes every listener owned by this, including ones the tests add themselves; it runs
    // before the base destructor resets events, so the event service still exists here.
    ~EditServiceTest() override { events->removeListener(this); }

    int fired = 0;
    int focusCalls = 0;
    int selections = 0;
    int frameSeen = -100;
    // Starts as a non-null dummy object, so a test expecting nullptr proves the focus listener
    // actually passed nullptr instead of never running.
    std::shared_ptr<Edit::Object> focusSeen = std::make_shared<Edit::Object>(nullptr, -1, 0, 0);
};

TEST_F(EditServiceTest, ConstructionMakesSceneZeroCurrent) {
    EXPECT_EQ(scene().id, 0);
    // The current scene is scene 0 of the project, and the undo service points at that scene's own
    // history.
    EXPECT_EQ(edit().project.getScene(0).get(), &scene());
    EXPECT_EQ(undo().getHistory(), &scene().undoHistory);
}

TEST_F(EditServiceTest, AnEmptySectionFiresNothingAndReleasesTheLock) {
    listen();
    { UpdateSection section(edit()); }
    EXPECT_EQ(fired, 0);
    // try_lock succeeding shows that closing the section released the exclusive lock.
    EXPECT_TRUE(edit().editLock.try_lock());
    edit().editLock.unlock();
}

TEST_F(EditServiceTest, PlaybackStopsBeforeTheLockIsTaken) {
    bool lockFree = false;
    // The hook checks the lock while it runs, so lockFree is only true if playback is stopped
    // before the section takes the lock.
    Edit::editHooks().stopPlayback = [&] {
        lockFree = edit().editLock.try_lock();
        if (lockFree)
            edit().editLock.unlock();
    };
    const uint64_t before = Edit::editCounter;
    { UpdateSection section(edit()); }
    EXPECT_TRUE(lockFree);
    // Even an empty section raises the edit counter by exactly one.
    EXPECT_EQ(Edit::editCounter, before + 1);
}

TEST_F(EditServiceTest, RemovedFocusIsClearedAndAnnounced) {
    auto object = createObject(0, 0, 9);
    edit().setFocusObject(object);
    listen();
    {
        UpdateSection section(edit());
        section.layerRefresh = true;
        section.scene().removeObject(*object);
    }
    // Removing the focused object inside a section clears the focus and announces it once, with
    // nullptr.
    EXPECT_EQ(scene().focusObject, nullptr);
    EXPECT_EQ(focusCalls, 1);
    EXPECT_EQ(focusSeen, nullptr);
}

TEST_F(EditServiceTest, ListenersOwnedByASectionGoWithIt) {
    int calls = 0;
    {
        auto read = edit().beginReadSection();
        events->addListener(events->selectionEvent, &read, [&] { ++calls; });
        // Fires while the read section is open, so its listener runs once; the update section's
        // listener is removed with the section before anything fires, which leaves calls at 1 and
        // no listeners on the list.
        events->fireEvent(events->selectionEvent);
    }
    {
        UpdateSection section(edit());
        events->addListener(events->selectionEvent, &section, [&] { ++calls; });
    }
    events->fireEvent(events->selectionEvent);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(events->listenerCount(events->selectionEvent), 0u);
}

TEST_F(EditServiceTest, ListenersRunAfterTheLockIsReleased) {
    listen();
    bool opened = false;
    // Opening an update section on a thread that holds the lock throws, so reaching opened shows
    // the lock was released before listeners run.
    events->addListener(events->sceneEvent, this, [&](int&) {
        // A listener may open a section of its own.
        UpdateSection inner(edit());
        opened = true;
    });
    {
        UpdateSection section(edit());
        section.sceneEvent = true;
    }
    EXPECT_TRUE(opened);
}

TEST_F(EditServiceTest, AFailingListenerDoesNotEndTheSectionOrTheProgram) {
    bool laterRan = false;
    events->addListener(events->objectEvent, this, [](std::shared_ptr<Edit::Object>&) {
        throw std::runtime_error("listener failed");
    });
    events->addListener(events->layerStateEvent, this, [&] { laterRan = true; });
    Edit::editHooks().rebuildSettingPanels = [] { throw std::runtime_error("window failed"); };
    // A throwing listener and a throwing hook are caught: the later layerStateEvent listener still
    // runs and the lock is free afterwards.
    EXPECT_NO_THROW({
        UpdateSection section(edit());
        section.settingRebuild = true;
        section.objectEvent = true;
        section.layerEvent = true;
    });
    EXPECT_TRUE(laterRan);
    EXPECT_TRUE(edit().editLock.try_lock());
    edit().editLock.unlock();
}

TEST_F(EditServiceTest, ProjectListenersRunWithoutTheLock) {
    int calls = 0;
    events->addListener(events->projectLoadEvent, this, [&] {
        EXPECT_TRUE(edit().editLock.try_lock());
        edit().editLock.unlock();
        ++calls;
    });
    // resetProject fires projectLoadEvent, and its listener can take the lock, so the lock is not
    // held then.
    edit().resetProject();
    EXPECT_EQ(calls, 1);
}

TEST_F(EditServiceTest, CursorFrameAndLayerAreClamped) {
    createObject(0, 0, 99);
    createObject(3, 0, 9);
    listen();
    // The cursor is clamped to the last object frame: -5 becomes 0, 500 becomes 99; layer 10
    // becomes 3, the highest layer holding an object.
    edit().setCurrentFrame(-5);
    EXPECT_EQ(scene().cursorFrame, 0);
    EXPECT_EQ(frameSeen, 0);
    edit().setCurrentFrame(500);
    EXPECT_EQ(scene().cursorFrame, 99);
    EXPECT_TRUE(edit().setCurrentLayer(10));
    EXPECT_EQ(scene().cursorLayer, 3);
    const int before = fired;
    // Setting the layer it already has returns false and fires nothing.
    EXPECT_FALSE(edit().setCurrentLayer(3));
    EXPECT_EQ(fired, before);
}

TEST_F(EditServiceTest, FocusFollowsTheCursorOntoTheNextObject) {
    edit().moveFrameFollowFocusObject = 1;
    auto first = createObject(0, 0, 9);
    auto second = createObject(0, 20, 29);
    edit().setFocusObject(first);
    listen();
    // Frame 15 lies in the gap between the objects, so focus stays on first; frame 25 lies inside
    // second, which takes the focus with one event.
    edit().setCurrentFrame(15);
    EXPECT_EQ(scene().focusObject, first);
    EXPECT_EQ(focusCalls, 0);
    edit().setCurrentFrame(25);
    EXPECT_EQ(scene().focusObject, second);
    EXPECT_EQ(focusCalls, 1);
}

TEST_F(EditServiceTest, Selection) {
    auto free = createObject(0, 0, 9);
    auto locked = createObject(1, 0, 9);
    scene().getLayer(1).layer->lock = true;
    listen();
    // Selecting on a locked layer reports true and fires one selection event but leaves the
    // selection empty.
    EXPECT_TRUE(edit().selectObject(locked, true));
    EXPECT_TRUE(scene().selection.empty());
    EXPECT_EQ(selections, 1);
    EXPECT_TRUE(edit().selectObject(free, false));
    // Selecting an already selected object returns false; the second clearSelection fires nothing
    // because nothing is selected.
    EXPECT_FALSE(edit().selectObject(free, true));
    EXPECT_EQ(scene().selection.size(), 1u);
    EXPECT_TRUE(free->selected);
    edit().clearSelection(true);
    EXPECT_FALSE(free->selected);
    EXPECT_EQ(selections, 2);
    edit().clearSelection(true);
    EXPECT_EQ(selections, 2);
}

TEST_F(EditServiceTest, SelectionWithGroup) {
    auto a = createObject(0, 0, 9);
    auto b = createObject(1, 0, 9);
    auto c = createObject(3, 0, 9);
    auto group = std::make_shared<Edit::Group>();
    for (auto* o : {a.get(), b.get(), c.get()})
        Edit::Group::setGroup(*o, group);
    scene().getLayer(1).layer->lock = true;
    // The group's member on locked layer 1 is skipped; selectionLastLayer becomes 3, the layer of
    // the last member selected.
    EXPECT_TRUE(scene().selectObjectWithGroup(a));
    EXPECT_TRUE(a->selected);
    EXPECT_FALSE(b->selected);
    EXPECT_TRUE(c->selected);
    EXPECT_EQ(scene().selectionLastLayer, 3);
    scene().rememberedAnchor = nullptr;
    // Selecting c again changes nothing, returns false and leaves rememberedAnchor untouched.
    EXPECT_FALSE(scene().selectObjectWithGroup(c));
    EXPECT_EQ(scene().rememberedAnchor, nullptr);
}

TEST_F(EditServiceTest, ClicksHoldTheKeyStateOfTheWindow) {
    auto a = createObject(0, 0, 9);
    listen();
    int code = 0;
    std::vector<int> held;
    Edit::editHooks().getKeyHoldCode = [&](Window::WindowMouse&) { return code; };
    Edit::editHooks().setKeyHoldTarget = [&](Window::WindowMouse&, int c) { held.push_back(c); };
    auto& control = *reinterpret_cast<Window::WindowMouse*>(this); // never dereferenced by the service
    edit().clickSelectObject(control, a, true);
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(held, (std::vector<int>{17}));
    edit().clickSelectObject(control, a, false); // already selected: nothing
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(held.size(), 1u);

    // Each row gives the Ctrl state, whether a control has focus, the code the window holds,
    // whether the click clears the selection and the hold code set afterwards (0 when none); with
    // Ctrl down and code 0, for example, the selection stays and hold 17 is set.
    const struct {
        bool ctrl, focus;
        int code;
        bool cleared;
        int newHold;
    } cases[] = {
        {true, false, 0, false, 17},      {true, false, 17, false, 0},      {true, false, 0x10000, true, 0},
        {false, true, 0, false, 0x10000}, {false, true, 0x10000, false, 0}, {false, true, 17, true, 0},
        {false, false, 0, true, 0},
    };
    for (const auto& c : cases) {
        // Each row starts from a selected object and an empty hold list, so its result depends
        // only on its own inputs.
        edit().selectObject(a, false);
        held.clear();
        code = c.code;
        Edit::editHooks().isCtrlDown = [&] { return c.ctrl; };
        Edit::editHooks().hasFocusControl = [&] { return c.focus; };
        edit().resetSelectionOnClick(control);
        EXPECT_EQ(scene().selection.empty(), c.cleared) << c.ctrl << c.focus << c.code;
        EXPECT_EQ(held.empty() ? 0 : held.front(), c.newHold) << c.ctrl << c.focus << c.code;
    }
}

TEST_F(EditServiceTest, CustomFrameMoves) {
    createObject(0, 0, 299);
    edit().setCurrentFrame(100);
    const struct {
        const wchar_t* text;
        int direction;
        int expected;
    } cases[] = {{L"5f", 1, 105}, {L"1.5", -1, 60}, {L"f", 1, 60}, {L"-3", 1, 60}, {L"2", 1, 120},
                 {L"99999999999999999999f", 1, 120}};
    for (const auto& c : cases) {
        edit().moveCustomFrame(c.text, c.direction);
        EXPECT_EQ(scene().cursorFrame, c.expected) << c.text;
    }
}

// The scanner of step texts against the expression it replaces, on every short text over the
// characters that matter.
TEST(EditServiceSteps, StepUnitsMatchTheirExpression) {
    // The second group is either a fraction or a trailing f; any match without f counts as
    // seconds, so plain digits are seconds too.
    const std::wregex pattern(L"^([0-9]+)([.]?[0-9]+|f)?$");
    using Unit = Edit::EditService::StepUnit;
    std::wstring text;
    std::function<void()> grow = [&] {
        std::wsmatch match;
        Unit expected = Unit::None;
        if (std::regex_match(text, match, pattern))
            expected = match[2].matched && match[2].str() == L"f" ? Unit::Frames : Unit::Seconds;
        ASSERT_EQ(Edit::EditService::customStepUnit(text), expected) << System::toUtf8(text);
        // Recursion stops at six characters; over the four characters "1.fa" that is 5461 texts,
        // the empty one included.
        if (text.size() == 6)
            return;
        for (wchar_t c : std::wstring(L"1.fa")) {
            text.push_back(c);
            grow();
            text.pop_back();
        }
    };
    grow();
}

TEST_F(EditServiceTest, SceneFilterAndToolTip) {
    auto filter = Edit::EditService::makeSceneFilter(3);
    for (int id : {0, 3, 1, 4}) {
        auto scene = edit().project.getOrCreateScene(id);
        // Of ids 0, 3, 1 and 4 the filter made for 3 accepts only 1 and 4, rejecting scene 0 and
        // the scene it was made for.
        EXPECT_EQ(filter(scene), id == 1 || id == 4) << id;
    }
    Edit::Scene& scene = *edit().project.getScene(1);
    scene.name = L"Opening";
    scene.lastFrame = 299;
    std::wstring shown;
    Edit::editHooks().showToolTip = [&](const std::wstring& text) { shown = text; };
    scene.showToolTip();
    // Last frame 299 gives 300 frames, which at 30 fps is 10 seconds.
    EXPECT_EQ(shown, L"Opening\nTotalTime: 00:00:10\nVideo: 1920 x 1080 / 30fps\nAudio: 44.1khz\n");
}

TEST_F(EditServiceTest, LayerNames) {
    // Default names count from one: index 0 is Layer1 and 41 is Layer42; a layer's own name
    // replaces the default.
    EXPECT_EQ(edit().getLayerName(0), L"Layer1");
    EXPECT_EQ(edit().getLayerName(41), L"Layer42");
    scene().getLayer(0).layer->name = L"BGM";
    EXPECT_EQ(edit().getLayerName(0), L"BGM");
}

TEST_F(EditServiceTest, SceneSwitchRunsInsideTheCallersSection) {
    listen();
    int seenId = -1;
    events->addListener(events->sceneEvent, this, [&](int& id) { seenId = id; });
    // Switching to scene 4 makes it and fires sceneEvent with its id; the name of scene 9, which
    // was never made, is empty.
    edit().updateScene(4);
    EXPECT_EQ(scene().id, 4);
    EXPECT_EQ(seenId, 4);
    EXPECT_EQ(edit().getSceneName(4), L"Scene4");
    EXPECT_EQ(edit().getSceneName(9), L"");
}

// Switching to a scene that does not exist yet adds it to the project (it is saved with it); switching
// between scenes that exist changes no project data.
TEST_F(EditServiceTest, ASceneMadeBySwitchingToItMarksTheProjectModified) {
    const struct {
        int id;
        bool modified;
    } cases[] = {{4, true}, {0, false}, {4, false}};
    for (const auto& c : cases) {
        undo().modified = false;
        edit().updateScene(c.id);
        EXPECT_EQ(scene().id, c.id);
        EXPECT_EQ(undo().modified, c.modified) << c.id;
    }
}

// Read sections on a worker thread and update sections on this thread, hammered: every read sees a refreshed
// scene (sorted, no object off its layer) and nothing deadlocks.
TEST_F(EditServiceTest, ReadSectionsAndUpdateSectionsDoNotInterleave) {
    for (int i = 0; i < 20; ++i)
        createObject(0, i * 10, i * 10 + 5);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> inconsistent{0};
    Worker::WorkerThread worker("EditReadTest");
    worker.addTask(0, [&] {
        while (!stop) {
            auto read = edit().beginReadSection();
            const auto& list = read.scene().getLayer(0);
            int last = -1;
            for (const auto& object : list.objects) {
                // A read that saw a half-done update would find starts out of order, an object
                // whose layer is not 0, or a count other than 20.
                if (object->layer != 0 || object->start <= last)
                    ++inconsistent;
                last = object->start;
            }
            if (list.objects.size() != 20)
                ++inconsistent;
            ++reads;
        }
    });
    for (int round = 0; round < 2000; ++round) {
        UpdateSection section(edit());
        section.layerRefresh = true;
        auto& objects = section.scene().getLayer(0).objects;
        // Swap two objects' places and take one off and back on, so a half-done change is visible.
        std::swap(objects.front()->start, objects.back()->start);
        std::swap(objects.front()->end, objects.back()->end);
        auto moved = objects.front();
        section.scene().removeObject(*moved);
        section.scene().insertObject(moved, 0);
        section.scene().getLayer(0).sortPending = true;
    }
    // Let the reader finish at least a few rounds, bounded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits up to 60 seconds for at least ten reads so the check below is not run on a reader that
    // never got in.
    while (reads < 10 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    stop = true;
    ASSERT_TRUE(worker.waitTask());
    EXPECT_GE(reads.load(), 10);
    EXPECT_EQ(inconsistent.load(), 0);
    EXPECT_EQ(scene().getLayer(0).objects.size(), 20u);
}

} // namespace
