#pragma once
// The input targets of the program's own drawn windows and their one dispatcher.
//
// Every rectangle that reacts to the mouse or the keyboard is a Window::WindowMouse: the window
// service (its separators), each dockable client, each control and sub-part of a control. The one
// Window::WindowMouseService keeps the list of them and turns the messages of the framework windows
// into calls of their virtual operations: it hit-tests the pointer (deeper targets first, then the
// nearest centre), keeps the pressed target (capture), the hovered target, the keyboard focus, the
// file drop target, a key-hold target and a colour-pick requester, detects double clicks and the
// start of a drag itself, routes the wheel, sends keys to the focused target or to the shortcut
// keys, feeds input-method results, and owns the mouse cursor of the windows.
//
// Targets do not own one another: each unregisters itself when destroyed (the service forgets it
// in every role without notifying anybody). Registering and unregistering take constant time, so a
// window of many thousand controls is built and torn down in time linear in its controls. A
// handler may destroy targets, itself included: the dispatcher drops what it held of a target that
// went during a call and calls it no further. The service is created before the window service and
// released after it. UI thread only.

#include "platform/window/input.h"
#include "platform/window/window_messages.h"
#include "window/drop_target.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Window {

class WindowMouseService;

// A rectangle {x, y, w, h} in pixels of a window's client area.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// What a target gets when an input-method composition starts while it has the focus.
struct ImeState {
    bool associated = false;
    Platform::WindowHandle window = 0;
    // The composition font last set, to be changed only when it differs.
    std::wstring fontFace;
    int fontHeight = 0;
};

class WindowMouse {
public:
    // Registers the target with the live mouse service. rect points into the owner's storage and
    // must live as long as the target; window may be 0 until the owner's window exists.
    WindowMouse(Platform::WindowHandle window, Rect* rect, int depth);
    virtual ~WindowMouse();
    WindowMouse(const WindowMouse&) = delete;
    WindowMouse& operator=(const WindowMouse&) = delete;

    // The operations the dispatcher calls; coordinates are relative to the target's rectangle
    // origin, drag positions relative to the drag origin. Defaults do nothing.
    virtual void procMouseMove(int x, int y);
    virtual void procMouseDrag(int x, int y);
    virtual void procEndDrag();
    virtual bool procDragKey(int vk);
    virtual void procKeyUp();
    virtual void procLeftDown(int x, int y);
    virtual void procLeftUp(int x, int y);
    virtual void procRightDown(int x, int y);
    virtual void procRightUp(int x, int y);
    virtual void procMouseEnter();
    virtual void procMouseLeave();
    virtual void procCaptureLost();
    virtual void procMouseWheel(int x, int y, int delta);
    virtual bool acceptsWheel();
    virtual bool procKeyDown(int vk);
    virtual bool procChar(wchar_t character);
    // Calls procChar for each character in order.
    virtual void procImeResult(const std::wstring& text);
    virtual void procKillFocus(WindowMouse* taker);
    virtual void procContextMenu(int x, int y);
    virtual bool procFocusIme(ImeState* state);
    virtual bool procDragOver(int x, int y, DropTarget::DropData& data);
    virtual bool procDrop(int x, int y, DropTarget::DropData& data);
    virtual void procDragLeave();
    // rgb: three bytes R, G, B, or null when the pick was cancelled.
    virtual void procColorPick(const uint8_t* rgb);
    virtual void procHover();

    // Asks for leave and hover notifications again while this is the hover target.
    void trackMouseEvent();
    // Makes this target the colour-pick requester.
    void beginColorPick();
    // Moves the target into another window (its owner moved between the main and a floating one).
    void setWindow(Platform::WindowHandle handle) { window = handle; }

    bool pressed = false;
    bool hovered = false;
    bool focused = false;
    bool enabled = true;
    bool visible = true;
    bool takesContextMenu = false;
    bool takesRightButton = false;
    bool takesWheel = false;
    bool takesDrop = false;
    WindowMouseService* service = nullptr;
    Rect* rect = nullptr;
    int depth = 0;
    Platform::WindowHandle window = 0;

private:
    friend class WindowMouseService;
    static constexpr size_t NotListed = static_cast<size_t>(-1);
    // The target's place in its service's list.
    size_t listIndex_ = NotListed;
};

class WindowMouseService {
public:
    // The cursor table: each entry loaded at its first use.
    class MouseCursor {
    public:
        enum Id {
            Hidden,
            Arrow,
            SizeWE,
            SizeNS,
            SizeAll,
            Hand,
            IBeam,
            No,
            Wait,
            AppStarting,
            Program129,
            Program143,
            ColorPick,
            System32652,
            System32653,
            System32657,
            System32658,
            Count
        };
        MouseCursor(int resource, bool system) : resource(resource), system(system) {}
        // Applies currentCursor to the windows when it differs from appliedCursor. A cursor that
        // cannot be loaded throws "LoadCursor" (place
        // "Window::WindowMouseService::MouseCursor::updateWindowCursor").
        static void updateWindowCursor(WindowMouseService& service);

        int resource; // system cursor id or program cursor resource; 0 for the hidden cursor
        bool system;
        Platform::CursorHandle handle = 0;
        bool loaded = false;
    };

    WindowMouseService();
    ~WindowMouseService();
    WindowMouseService(const WindowMouseService&) = delete;
    WindowMouseService& operator=(const WindowMouseService&) = delete;

    // The live service, null before its creation and after its release.
    static WindowMouseService* current();

    // The main window, whose cursor the service sets; the default and current cursor become the arrow.
    void setMainWindow(Platform::WindowHandle handle);

    // Appends the target to targets; a listed target stays where it is. Constant time.
    void addMouse(WindowMouse* target);
    // Forgets the target in every role, without notifications; the last target of the list takes
    // its place. A target not listed is forgotten in its roles alone. Constant time.
    void removeMouse(WindowMouse* target);

    // The dispatcher: true when the message was handled and goes no further.
    bool dispatchMessage(Platform::WindowHandle window, uint32_t message, Platform::WPARAM wparam,
                         Platform::LPARAM lparam);
    WindowMouse* hitTest(Platform::WindowHandle window, int x, int y);
    WindowMouse* hitTestIf(Platform::WindowHandle window, int x, int y,
                           const std::function<bool(WindowMouse&)>& predicate);

    // The press of the pressed target becomes a drag (or takes the release): the drag origin is the
    // target's rectangle origin plus the grab offset; cursor null keeps the current one.
    void beginDrag(int grabX, int grabY, MouseCursor* cursor);
    // Marks the pressed target's press as taken without a drag (buttons).
    void takePress();
    // Ends a press from the program's side (procEndDrag when it was a drag).
    void endPress();
    // Releases the keyboard focus unless taker holds it; true when a focus was released.
    bool releaseFocus(WindowMouse* taker);
    // The target takes the keyboard focus (and the input method is made available).
    void takeFocus(WindowMouse* target);
    // The target reacts to the release of the key (0x10000: until the focus leaves).
    void setKeyHold(WindowMouse* target, int key);
    void checkKeyHold();
    void clearHover();
    void beginColorPick(WindowMouse* target);
    // Ends an active pick by reading the screen pixel under the pointer; true when one was active.
    bool endColorPick();
    void cancelColorPick();
    // Sets the current cursor (null: the default) and applies it.
    void setCursor(MouseCursor* cursor);
    void resetCursor() { currentCursor = defaultCursor; }
    void applyCursor() { MouseCursor::updateWindowCursor(*this); }
    MouseCursor* cursor(MouseCursor::Id id) { return &cursors_[id]; }
    // Turns the input method of the window off (the focused control does not want it).
    void dissociateIme();
    // The target a tool tip shown now belongs to: the drop target while files are dragged over the
    // windows, the pressed target during a press, else the hovered one.
    WindowMouse* toolTipOwner() const;
    // Whether a message of the pointer (moves, buttons, hover and leave, capture, file drags) is
    // being handled.
    bool handlingPointer() const;

    MouseCursor* defaultCursor = nullptr;
    MouseCursor* currentCursor = nullptr;
    MouseCursor* appliedCursor = nullptr;
    Platform::WindowHandle window = 0;
    std::vector<WindowMouse*> targets;
    bool imeAssociated = false;
    Platform::WindowHandle imeWindow = 0;
    ImeState ime;
    WindowMouse* focus = nullptr;
    WindowMouse* pressed = nullptr;
    WindowMouse* hover = nullptr;
    WindowMouse* dropTarget = nullptr;
    WindowMouse* keyHoldTarget = nullptr;
    WindowMouse* colorPickTarget = nullptr;
    int keyHoldKey = 0;
    bool dragMode = false;
    int dragOriginX = 0, dragOriginY = 0;
    bool dragStarted = false;
    Platform::Point savedCursorPos;
    uint32_t lastButtonMessage = 0;
    uint64_t lastButtonTick = 0;
    Platform::LPARAM lastButtonLParam = -1;
    Platform::LPARAM lastMoveLParam = -1;
    uint64_t lastWheelTick = 0;
    WindowMouse* lastWheelTarget = nullptr;
    WindowMouse* lastLeftDownTarget = nullptr;
    bool doubleClick = false;
    bool focusChangedByRightDown = false;
    bool lastSysKeyResult = false;
    // The window of the last pointer message (its cursor is set too).
    Platform::WindowHandle pointerWindow = 0;

    // The message being handled (0 outside the dispatcher).
    uint32_t currentMessage = 0;

    // Set while a hit test has handed out a target and that message is being handled: nested
    // messages (a popup menu, a modal dialog pumped from a handler) then reach no target.
    static bool dispatching;
    // Milliseconds of a steady clock (tests replace it).
    static std::function<uint64_t()> tickCount;
    // Read at every left press: Alt + left button acts as the right button (edit setting).
    static std::function<bool()> altLeftClickToRightClick;

private:
    // A target the dispatcher holds across calls into targets: null once the target is removed
    // meanwhile. Scoped on the UI thread's stack, so they end in the reverse order of their start.
    class HeldTarget {
    public:
        HeldTarget(WindowMouseService& service, WindowMouse* target);
        ~HeldTarget();
        HeldTarget(const HeldTarget&) = delete;
        HeldTarget& operator=(const HeldTarget&) = delete;
        WindowMouse* get() const { return target_; }
        WindowMouse* operator->() const { return target_; }
        explicit operator bool() const { return target_ != nullptr; }

    private:
        friend class WindowMouseService;
        WindowMouseService& service_;
        WindowMouse* target_;
    };

    std::vector<MouseCursor> cursors_;
    std::vector<HeldTarget*> held_;

    bool beginPress(Platform::WindowHandle window, uint32_t message, Platform::LPARAM lparam);
    void switchPressed(const HeldTarget& target);
    bool pressRight(Platform::WindowHandle window, int x, int y);
    bool onMouseMove(Platform::WindowHandle window, Platform::LPARAM lparam);
    bool onLeftDown(Platform::WindowHandle window, Platform::LPARAM lparam);
    bool onMouseWheel(Platform::WindowHandle window, Platform::WPARAM wparam, Platform::LPARAM lparam);
    bool onKeyDown(Platform::WPARAM key);
    bool onDrop(Platform::WindowHandle window, uint32_t message, Platform::LPARAM lparam);
    void captureChanged();
};

} // namespace Window
