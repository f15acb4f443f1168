#include "core/singleton.h"
#include "platform/window/frame_window.h"
#include "platform/window/input.h"
#include "platform/window/window_messages.h"
#include "tests/support/ui_thread.h"
#include "tests/window/window_fixture.h"
#include "window/tool_tips.h"
#include "window/window_hooks.h"
#include "window/window_mouse.h"

#include <QApplication>
#include <QInputMethodEvent>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Platform::LPARAM;
using Platform::makeLParam;
using Window::WindowMouse;
using Window::WindowMouseService;

// A target that records every call it gets.
class Probe : public WindowMouse {
public:
    Probe(Platform::WindowHandle window, Window::Rect r, int depth, std::string name, std::vector<std::string>* log)
        : WindowMouse(window, &area, depth), area(r), name(std::move(name)), log(log) {}
    void note(const std::string& what) {
        log->push_back(name + (removed ? ":called after its removal: " : ":") + what);
        if (onCall)
            onCall(what);
    }
    void procMouseMove(int x, int y) override { note("move " + std::to_string(x) + "," + std::to_string(y)); }
    void procMouseDrag(int x, int y) override { note("drag " + std::to_string(x) + "," + std::to_string(y)); }
    void procEndDrag() override { note("enddrag"); }
    bool procDragKey(int vk) override {
        note("dragkey " + std::to_string(vk));
        return consumeDragKey;
    }
    void procKeyUp() override { note("keyup"); }
    void procLeftDown(int x, int y) override {
        note("leftdown " + std::to_string(x) + "," + std::to_string(y) + (service->doubleClick ? " double" : ""));
        if (dragOnPress)
            service->beginDrag(x, y, cursor);
    }
    void procLeftUp(int, int) override { note("leftup"); }
    void procRightDown(int, int) override {
        note("rightdown");
        if (dragOnPress)
            service->beginDrag(0, 0, nullptr);
    }
    void procRightUp(int, int) override { note("rightup"); }
    void procMouseEnter() override { note("enter"); }
    void procMouseLeave() override { note("leave"); }
    void procCaptureLost() override { note("lost"); }
    void procMouseWheel(int, int, int delta) override { note("wheel " + std::to_string(delta)); }
    bool procKeyDown(int vk) override {
        note("key " + std::to_string(vk));
        return true;
    }
    bool procChar(wchar_t c) override {
        note("char " + std::to_string(static_cast<int>(c)));
        return true;
    }
    void procKillFocus(WindowMouse*) override { note("killfocus"); }
    void procContextMenu(int, int) override { note("context"); }
    bool procDragOver(int, int, Window::DropTarget::DropData& data) override {
        note("dragover " + std::to_string(data.files.size()));
        return acceptDrop;
    }
    bool procDrop(int, int, Window::DropTarget::DropData&) override {
        note("drop");
        return acceptDrop;
    }
    void procDragLeave() override { note("dragleave"); }
    void procColorPick(const uint8_t* rgb) override { note(rgb ? "pick" : "pick none"); }
    void procHover() override { note("hover"); }
    bool acceptsWheel() override {
        if (onCall)
            onCall("acceptswheel");
        return true;
    }

    Window::Rect area;
    std::string name;
    std::vector<std::string>* log;
    bool dragOnPress = false;
    bool consumeDragKey = false;
    bool acceptDrop = false;
    WindowMouseService::MouseCursor* cursor = nullptr;
    // Run after each call is noted (and when asked whether it takes the wheel).
    std::function<void(const std::string&)> onCall;
    // Unregistered as a destroyed target is; its memory stays, so a later call shows in the log.
    bool removed = false;
};

class WindowMouseTest : public ::Test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        mouse = std::make_unique<System::Singleton<WindowMouseService>>();
        clock = 100000;
        WindowMouseService::tickCount = [this] { return clock; };
        Platform::FrameWindowOptions options;
        options.width = 400;
        options.height = 300;
        window = Platform::createFrameWindow(
            [](Platform::WindowHandle w, uint32_t m, Platform::WPARAM wp, Platform::LPARAM lp) -> Platform::LRESULT {
                if (auto* service = WindowMouseService::current())
                    if (service->dispatchMessage(w, m, wp, lp))
                        return 1; // handled: the test reads this
                return 0;
            },
            options);
        Platform::showWindow(window, Platform::SW_SHOW);
        pump();
    }
    void TearDown() override {
        probes.clear();
        Platform::destroyFrameWindow(window);
        mouse.reset();
        WindowTest::TearDown();
    }
    Probe& add(Window::Rect r, int depth, const std::string& name) {
        probes.push_back(std::make_unique<Probe>(window, r, depth, name, &log));
        return *probes.back();
    }
    // Sends a message to the dispatcher; true when it was handled.
    bool send(uint32_t message, int x, int y, Platform::WPARAM wparam = 0) {
        Platform::LRESULT result = 0;
        Platform::sendMessage(window, message, wparam, makeLParam(x, y), &result);
        return result != 0;
    }
    WindowMouseService& service() { return mouse->get(); }
    std::vector<std::string> take() { return std::exchange(log, {}); }

    std::unique_ptr<System::Singleton<WindowMouseService>> mouse;
    Platform::WindowHandle window = 0;
    std::vector<std::unique_ptr<Probe>> probes;
    std::vector<std::string> log;
    uint64_t clock = 0;
};

using Log = std::vector<std::string>;

TEST_F(WindowMouseTest, HitTestPrefersDepthThenTheNearestCentreAndDisabledTargetsShield) {
    Probe& back = add({0, 0, 400, 300}, 100, "back");
    Probe& a = add({10, 10, 100, 100}, 201, "a");   // centre (60, 60)
    Probe& b = add({50, 50, 100, 100}, 201, "b");   // centre (100, 100)
    Probe& deep = add({300, 0, 50, 50}, 300, "deep");
    EXPECT_EQ(service().hitTest(window, 70, 70), &a);
    WindowMouseService::dispatching = false;
    EXPECT_EQ(service().hitTest(window, 90, 90), &b);
    WindowMouseService::dispatching = false;
    EXPECT_EQ(service().hitTest(window, 320, 10), &deep);
    WindowMouseService::dispatching = false;
    EXPECT_EQ(service().hitTest(window, 390, 290), &back);
    WindowMouseService::dispatching = false;
    // Other windows' targets and invisible targets take no part.
    deep.visible = false;
    EXPECT_EQ(service().hitTest(window, 320, 10), &back);
    WindowMouseService::dispatching = false;
    EXPECT_EQ(service().hitTest(window + 999, 320, 10), nullptr);
    // While a hit test's target is being served, nested hit tests find nothing.
    EXPECT_EQ(service().hitTest(window, 390, 290), &back);
    EXPECT_EQ(service().hitTest(window, 390, 290), nullptr);
    WindowMouseService::dispatching = false;

    // A disabled control covering an enabled one: the click reaches neither.
    b.enabled = false;
    send(Platform::WM_LBUTTONDOWN, 100, 100);
    send(Platform::WM_LBUTTONUP, 100, 100);
    for (const std::string& line : take())
        EXPECT_EQ(line.find("leftdown"), std::string::npos) << line;
    EXPECT_FALSE(WindowMouseService::dispatching);
}

TEST_F(WindowMouseTest, PressesDragsAndDoubleClicks) {
    add({0, 0, 100, 100}, 201, "plain");
    Probe& drag = add({200, 0, 100, 100}, 201, "drag");
    drag.dragOnPress = true;

    // Without beginDrag: the press, no release, and the button-up goes on to the window.
    EXPECT_FALSE(send(Platform::WM_LBUTTONDOWN, 10, 10));
    EXPECT_FALSE(send(Platform::WM_LBUTTONUP, 10, 10));
    EXPECT_EQ(take(), (Log{"plain:enter", "plain:move 10,10", "plain:leftdown 10,10"}));

    // With beginDrag: small moves inside the double-click time are ignored; the drag then reports
    // positions relative to the grab point; the release is taken.
    clock += 5000;
    send(Platform::WM_LBUTTONDOWN, 210, 20);
    take();
    send(Platform::WM_MOUSEMOVE, 212, 21);
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(service().dragStarted);
    clock += 600; // longer than the double-click time: one pixel starts it
    send(Platform::WM_MOUSEMOVE, 213, 21);
    EXPECT_EQ(take(), (Log{"drag:drag 3,1"}));
    EXPECT_TRUE(send(Platform::WM_LBUTTONUP, 213, 21));
    EXPECT_EQ(take(), (Log{"drag:leftup", "drag:lost"}));
    EXPECT_EQ(service().pressed, nullptr);

    // Double click: the same pixel within the time; one pixel away is a new click.
    clock += 5000;
    send(Platform::WM_LBUTTONDOWN, 20, 20);
    send(Platform::WM_LBUTTONUP, 20, 20);
    clock += 100;
    send(Platform::WM_LBUTTONDOWN, 20, 20);
    EXPECT_TRUE(service().doubleClick);
    send(Platform::WM_LBUTTONUP, 20, 20);
    clock += 100;
    send(Platform::WM_LBUTTONDOWN, 21, 20);
    EXPECT_FALSE(service().doubleClick);
    send(Platform::WM_LBUTTONUP, 21, 20);
    Log lines = take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "plain:leftdown 20,20 double"), lines.end());

    // Keys during a drag go to the drag first; an arrow starts the drag without movement.
    clock += 5000;
    send(Platform::WM_LBUTTONDOWN, 250, 50);
    take();
    drag.consumeDragKey = true;
    EXPECT_TRUE(send(Platform::WM_KEYDOWN, 0, 0, Platform::VK_RIGHT));
    EXPECT_TRUE(service().dragStarted);
    EXPECT_EQ(take(), (Log{"drag:dragkey 39"}));
    // The program ends the press: procEndDrag.
    service().endPress();
    EXPECT_EQ(take(), (Log{"drag:enddrag"}));
    send(Platform::WM_LBUTTONUP, 250, 50);
}

TEST_F(WindowMouseTest, KeysFocusShortcutsAndInputMethodResults) {
    Probe& a = add({0, 0, 100, 100}, 201, "a");
    std::vector<int> shortcuts;
    Window::windowHooks().processShortcutKey = [&](int vk) {
        shortcuts.push_back(vk);
        return vk == 'S';
    };
    // Without a focus, keys go to the shortcut keys; system keys always.
    EXPECT_TRUE(send(Platform::WM_KEYDOWN, 0, 0, 'S'));
    EXPECT_FALSE(send(Platform::WM_KEYDOWN, 0, 0, 'T'));
    EXPECT_FALSE(send(Platform::WM_CHAR, 0, 0, 't'));
    EXPECT_TRUE(send(Platform::WM_SYSKEYDOWN, 0, 0, 'S'));
    EXPECT_TRUE(send(Platform::WM_SYSCHAR, 0, 0, 's'));
    EXPECT_EQ(shortcuts, (std::vector<int>{'S', 'T', 'S'}));

    // With a focus: keys and characters go to it.
    service().takeFocus(&a);
    EXPECT_TRUE(a.focused);
    EXPECT_TRUE(send(Platform::WM_KEYDOWN, 0, 0, 'T'));
    EXPECT_TRUE(send(Platform::WM_CHAR, 0, 0, 't'));
    EXPECT_EQ(take(), (Log{"a:key 84", "a:char 116"}));
    // An input-method result reaches the focus character by character.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromStdWString(L"日本"));
    QApplication::sendEvent(Platform::windowWidget(window), &commit);
    EXPECT_EQ(take(), (Log{"a:char 26085", "a:char 26412"}));

    // A key hold ends when its key comes up; the focus hold when the focus leaves.
    service().setKeyHold(&a, Platform::VK_CONTROL);
    send(Platform::WM_KEYUP, 0, 0, 'X');
    EXPECT_TRUE(take().empty());
    send(Platform::WM_KEYUP, 0, 0, Platform::VK_CONTROL);
    EXPECT_EQ(take(), (Log{"a:keyup"}));
    service().setKeyHold(&a, 0x10000);
    send(Platform::WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(take(), (Log{"a:killfocus", "a:keyup"}));
    EXPECT_EQ(service().focus, nullptr);
}

TEST_F(WindowMouseTest, WheelStaysWithItsTargetDuringAScroll) {
    // A scrolled panel with a wheel control inside it.
    Probe& panel = add({0, 0, 100, 200}, 201, "panel");
    Probe& inner = add({0, 100, 100, 50}, 202, "inner");
    panel.takesWheel = inner.takesWheel = true;
    auto wheelAt = [&](int x, int y, int delta) {
        Platform::Point screen = Platform::clientToScreen(window, {x, y});
        Platform::sendMessage(window, Platform::WM_MOUSEWHEEL, Platform::makeWParam(0, delta),
                              makeLParam(screen.x, screen.y));
    };
    wheelAt(50, 50, 120);
    clock += 50;
    wheelAt(50, 120, -120); // the content moved under the pointer: still the panel
    clock += 600;           // after a pause longer than the double-click time, the control
    wheelAt(50, 120, -120);
    EXPECT_EQ(take(), (Log{"panel:wheel 120", "panel:wheel -120", "inner:wheel -120"}));
}

TEST_F(WindowMouseTest, RightButtonContextMenuAndAltLeftClick) {
    Probe& a = add({0, 0, 100, 100}, 201, "a");
    Probe& b = add({100, 0, 100, 100}, 201, "b");
    a.takesRightButton = b.takesRightButton = true;
    b.takesContextMenu = true;
    // A right press that moved the keyboard focus: handled, so no context menu follows.
    service().takeFocus(&a);
    send(Platform::WM_RBUTTONDOWN, 150, 50);
    EXPECT_TRUE(send(Platform::WM_RBUTTONUP, 150, 50));
    take();
    // Without a focus change: not handled, the window's procedure makes the context menu.
    send(Platform::WM_RBUTTONDOWN, 150, 50);
    EXPECT_FALSE(send(Platform::WM_RBUTTONUP, 150, 50));
    Platform::Point screen = Platform::clientToScreen(window, {150, 50});
    send(Platform::WM_CONTEXTMENU, screen.x, screen.y);
    EXPECT_EQ(take(), (Log{"b:rightdown", "b:context"}));

    // Alt + left button acts as the right button when the setting is on.
    WindowMouseService::altLeftClickToRightClick = [] { return true; };
    Platform::setKeyDown(Platform::VK_MENU, true);
    send(Platform::WM_LBUTTONDOWN, 150, 50);
    send(Platform::WM_LBUTTONUP, 150, 50);
    Platform::setKeyDown(Platform::VK_MENU, false);
    WindowMouseService::altLeftClickToRightClick = nullptr;
    Log lines = take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "b:rightdown"), lines.end());
}

TEST_F(WindowMouseTest, HoverLeaveAndEndlessDrag) {
    Probe& a = add({0, 0, 100, 100}, 201, "a");
    add({100, 0, 100, 100}, 201, "b");
    send(Platform::WM_MOUSEMOVE, 10, 10);
    send(Platform::WM_MOUSEMOVE, 10, 10); // unchanged position: dropped
    send(Platform::WM_MOUSEHOVER, 10, 10);
    send(Platform::WM_MOUSEMOVE, 110, 10);
    send(Platform::WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(take(), (Log{"a:enter", "a:move 10,10", "a:hover", "a:leave", "b:enter", "b:move 10,10", "b:leave"}));

    // A drag with the hidden cursor keeps the pointer where it began and adds up the movement.
    a.dragOnPress = true;
    a.cursor = service().cursor(WindowMouseService::MouseCursor::Hidden);
    Platform::Point start = Platform::clientToScreen(window, {50, 50});
    Platform::notePointerEvent(start);
    send(Platform::WM_LBUTTONDOWN, 50, 50);
    clock += 600;
    send(Platform::WM_MOUSEMOVE, 60, 50);
    EXPECT_TRUE(service().dragStarted);
    take();
    Platform::notePointerEvent({start.x + 30, start.y});
    send(Platform::WM_MOUSEMOVE, 80, 50); // moved: the pointer goes back, the origin shifts
    EXPECT_EQ(Platform::cursorPos(), start);
    send(Platform::WM_MOUSEMOVE, 50, 50);
    EXPECT_EQ(take(), (Log{"a:drag 30,0"}));
    send(Platform::WM_LBUTTONUP, 50, 50);
}

TEST_F(WindowMouseTest, FileDropsReachTheTargetThatTakesThem) {
    Probe& a = add({0, 0, 100, 100}, 201, "a");
    Probe& b = add({100, 0, 100, 100}, 201, "b");
    a.takesDrop = b.takesDrop = true;
    b.acceptDrop = true;
    Window::DropTarget target(window);
    // No files: refused without a message.
    EXPECT_FALSE(target.dragEnter(nullptr, Platform::clientToScreen(window, {50, 50})));
    EXPECT_TRUE(take().empty());
    std::vector<std::wstring> files{L"/tmp/a.png", L"/tmp/b.png", L"/tmp/c.wav"};
    EXPECT_FALSE(target.dragEnter(&files, Platform::clientToScreen(window, {50, 50})));
    EXPECT_TRUE(target.dragOver(Platform::clientToScreen(window, {150, 50})));
    target.drop(Platform::clientToScreen(window, {150, 50}));
    EXPECT_EQ(take(), (Log{"a:dragover 3", "a:dragleave", "b:dragover 3", "b:drop", "b:dragleave"}));
    EXPECT_TRUE(target.data.files.empty());
}

TEST_F(WindowMouseTest, ColourPickEndsAtTheNextClick) {
    Probe& a = add({0, 0, 100, 100}, 201, "a");
    Probe& b = add({100, 0, 100, 100}, 201, "b");
    // A click on the requester cancels; pointer moves reach nobody meanwhile.
    a.beginColorPick();
    EXPECT_EQ(service().currentCursor, service().cursor(WindowMouseService::MouseCursor::ColorPick));
    send(Platform::WM_MOUSEMOVE, 150, 50);
    EXPECT_TRUE(take().empty());
    send(Platform::WM_MOUSEMOVE, 50, 50);
    EXPECT_FALSE(send(Platform::WM_LBUTTONDOWN, 50, 50));
    EXPECT_EQ(take(), (Log{"a:pick none"}));
    EXPECT_EQ(service().colorPickTarget, nullptr);
    // Outside the requester the screen is read; this display refuses, which says why.
    a.beginColorPick();
    send(Platform::WM_MOUSEMOVE, 150, 50);
    send(Platform::WM_LBUTTONDOWN, 150, 50);
    EXPECT_EQ(take(), (Log{"a:pick none"}));
    EXPECT_TRUE(Window::ToolTips::visible());
    EXPECT_NE(Window::ToolTips::text().find(L"offscreen"), std::wstring::npos);
    Window::ToolTips::hide();
    // A key cancels too; another requester replaces the first.
    a.beginColorPick();
    b.beginColorPick();
    send(Platform::WM_KEYDOWN, 0, 0, 'A');
    EXPECT_EQ(take(), (Log{"a:pick none", "b:pick none"}));
}

// Every live target listed once, in the places a search that moves the last target into the gap
// gives (the order the hit test breaks its ties by), after any mix of adds and removes; the hit test
// then finds the target a plain walk over that list finds.
TEST_F(WindowMouseTest, AddsAndRemovesKeepEachLiveTargetInItsPlace) {
    std::mt19937 random(59);
    std::vector<WindowMouse*> expected;
    const auto pick = [&](int limit) { return std::uniform_int_distribution<int>(0, limit - 1)(random); };
    for (int step = 0; step < 3000; ++step) {
        if (probes.empty() || pick(5) < 3) {
            add({pick(350), pick(250), 20 + pick(100), 20 + pick(100)}, 201 + pick(3), std::to_string(step));
            expected.push_back(probes.back().get());
        } else {
            // Destroyed at a random place of the probes' own order (not the list's).
            const auto victim = probes.begin() + pick(static_cast<int>(probes.size()));
            const auto at = std::find(expected.begin(), expected.end(), victim->get());
            ASSERT_NE(at, expected.end());
            *at = expected.back();
            expected.pop_back();
            probes.erase(victim);
        }
        ASSERT_EQ(service().targets, expected) << "after step " << step;
        if (step % 50 != 0)
            continue;
        const int x = pick(400), y = pick(300);
        WindowMouse* walked = nullptr;
        int walkedDistance = 0;
        for (WindowMouse* target : expected) {
            if (!target->rect->contains(x, y))
                continue;
            const Window::Rect& r = *target->rect;
            const int distance = std::abs(r.x + r.w / 2 - x) + std::abs(r.y + r.h / 2 - y);
            if (!walked || target->depth > walked->depth ||
                (target->depth == walked->depth && distance < walkedDistance)) {
                walked = target;
                walkedDistance = distance;
            }
        }
        EXPECT_EQ(service().hitTest(window, x, y), walked) << "at " << x << "," << y << " after step " << step;
        WindowMouseService::dispatching = false;
    }
    // A target removed twice, or one never listed, leaves the list alone.
    ASSERT_FALSE(probes.empty());
    Probe& first = *probes.front();
    service().removeMouse(&first);
    std::erase(expected, &first);
    const auto listed = service().targets;
    service().removeMouse(&first);
    Probe outsider(window, {0, 0, 10, 10}, 201, "outsider", &log);
    service().removeMouse(&outsider);
    service().removeMouse(&outsider);
    EXPECT_EQ(service().targets, listed);
    EXPECT_EQ(std::count(service().targets.begin(), service().targets.end(), &first), 0);
}

// A target removed by another's handler (or its own) while a message is served gets no further
// call, holds no role afterwards, and the message goes on without it. "removed" is unregistered as
// a destroyed target is but keeps its memory, so a call it got after that shows in the log; the
// last case destroys it for real.
TEST_F(WindowMouseTest, ATargetRemovedWhileAMessageIsServedGetsNoFurtherCall) {
    using Action = std::function<void(Probe& a, Probe& removed)>;
    const auto wheelAt = [this](int x, int y) {
        const Platform::Point screen = Platform::clientToScreen(window, {x, y});
        Platform::sendMessage(window, Platform::WM_MOUSEWHEEL, Platform::makeWParam(0, -120),
                              makeLParam(screen.x, screen.y));
    };
    const auto dropAt = [this](Window::DropTarget& drop, int x, int y) {
        drop.dragOver(Platform::clientToScreen(window, {x, y}));
    };
    const struct {
        const char* name;
        // Which probe's call removes "removed" ("a" or "removed" itself) and on which call.
        bool byA;
        const char* call;
        Action arrange, act;
        Log expected;
        bool destroy = false;
    } cases[] = {
        {"the new hover target, by the old one's leave", true, "leave",
         [this](Probe&, Probe&) { send(Platform::WM_MOUSEMOVE, 10, 10); },
         [this](Probe&, Probe&) { send(Platform::WM_MOUSEMOVE, 110, 10); }, Log{"a:leave"}},
        {"the new hover target, by its own enter", false, "enter", nullptr,
         [this](Probe&, Probe&) { send(Platform::WM_MOUSEMOVE, 110, 10); }, Log{"removed:enter"}},
        {"the pressed target, by the focus's kill focus", true, "killfocus",
         [this](Probe& a, Probe&) { service().takeFocus(&a); },
         [this](Probe&, Probe&) {
             send(Platform::WM_LBUTTONDOWN, 150, 50);
             send(Platform::WM_LBUTTONUP, 150, 50);
         },
         Log{"removed:enter", "removed:move 50,50", "a:killfocus"}},
        {"the right-pressed target, by the focus's kill focus", true, "killfocus",
         [this](Probe& a, Probe&) { service().takeFocus(&a); },
         [this](Probe&, Probe&) {
             send(Platform::WM_RBUTTONDOWN, 150, 50);
             send(Platform::WM_RBUTTONUP, 150, 50);
         },
         Log{"removed:enter", "removed:move 50,50", "a:killfocus"}},
        {"the wheel target, by the focus's kill focus", true, "killfocus",
         [this](Probe& a, Probe&) { service().takeFocus(&a); },
         [wheelAt](Probe&, Probe&) { wheelAt(150, 50); }, Log{"a:killfocus"}},
        {"the wheel target, asked whether it takes the wheel: the one beneath takes it", false, "acceptswheel",
         nullptr, [wheelAt](Probe&, Probe&) { wheelAt(150, 50); }, Log{"back:wheel -120"}},
        {"the new drop target, by the old one's drag leave", true, "dragleave", nullptr,
         [this, dropAt](Probe&, Probe&) {
             Window::DropTarget drop(window);
             std::vector<std::wstring> files{L"/tmp/a.png"};
             drop.dragEnter(&files, Platform::clientToScreen(window, {50, 50}));
             dropAt(drop, 150, 50);
             drop.dragLeave();
         },
         Log{"a:dragover 1", "a:dragleave"}},
        {"the new colour-pick requester, by the old one's cancel", true, "pick none",
         [](Probe& a, Probe&) { a.beginColorPick(); },
         [](Probe&, Probe& removed) { removed.beginColorPick(); }, Log{"a:pick none"}},
        {"the target taking the focus, by the focus's kill focus", true, "killfocus",
         [this](Probe& a, Probe&) { service().takeFocus(&a); },
         [this](Probe&, Probe& removed) { service().takeFocus(&removed); }, Log{"a:killfocus"}},
        {"the new hover target, destroyed by its own enter", false, "enter", nullptr,
         [this](Probe&, Probe&) { send(Platform::WM_MOUSEMOVE, 110, 10); }, Log{"removed:enter"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        probes.clear();
        mouse.reset();
        mouse = std::make_unique<System::Singleton<WindowMouseService>>();
        clock += 5000;
        Probe& back = add({0, 0, 400, 300}, 100, "back");
        Probe& a = add({0, 0, 100, 100}, 201, "a");
        Probe& removed = add({100, 0, 100, 100}, 201, "removed");
        for (Probe* probe : {&back, &a, &removed})
            probe->takesWheel = probe->takesDrop = probe->takesRightButton = true;
        for (Probe* probe : {&back, &a, &removed})
            probe->dragOnPress = false;
        if (c.arrange)
            c.arrange(a, removed);
        take();
        bool fired = false;
        (c.byA ? a : removed).onCall = [this, &c, &removed, &fired](const std::string& call) {
            if (call != c.call || fired)
                return;
            fired = true;
            if (!c.destroy) {
                service().removeMouse(&removed);
                removed.removed = true;
                return;
            }
            // Last: this function goes with the probe.
            Probe* const victim = &removed;
            std::erase_if(probes, [victim](const auto& probe) { return probe.get() == victim; });
        };
        c.act(a, removed);
        EXPECT_EQ(take(), c.expected);
        EXPECT_FALSE(WindowMouseService::dispatching);
        WindowMouse* gone = &removed; // compared, never used: it may be destroyed
        auto& s = service();
        for (WindowMouse* role : {s.hover, s.pressed, s.focus, s.dropTarget, s.keyHoldTarget, s.colorPickTarget,
                                  s.lastWheelTarget, s.lastLeftDownTarget})
            EXPECT_NE(role, gone);
        EXPECT_EQ(std::count(s.targets.begin(), s.targets.end(), gone), 0);
        if (!c.destroy) {
            EXPECT_FALSE(removed.focused);
        }
        a.onCall = nullptr;
        send(Platform::WM_CAPTURECHANGED, 0, 0);
        s.cancelColorPick();
        take();
    }
}

} // namespace
