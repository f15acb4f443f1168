/*
 * Routes the program's window messages for pointer, keys, IME and file drops to WindowMouse
 * targets. Each target is a rectangle that joins the live service when constructed and leaves it
 * when destroyed. dispatchMessage picks a path per message. hitTestIf chooses the deepest enabled
 * visible target under the point, or the pressed one while a press lasts, and hands out at most
 * one target per message. The service keeps single roles (focus, pressed, hover, drop target, key
 * holder, colour-pick requester) that removeMouse clears. HeldTarget entries are nulled when their
 * target goes, so a handler may destroy targets during dispatch. Cursors load on first use.
 */
#include "window/window_mouse.h"

#include "core/exception.h"
#include "core/log.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "platform/window/frame_window.h"
#include "window/tool_tips.h"
#include "window/window_hooks.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace Window {

namespace {

// The service new targets join: set by its constructor, cleared by its destructor. A target built
// while none lives stays unregistered.
WindowMouseService* liveService = nullptr;

// A monotonic clock, so tick differences do not jump when the wall clock is changed.
uint64_t steadyMilliseconds() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Null without a setting service; callers then use fixed values.
Setting::SettingService::System* systemValues() {
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    return settings ? &settings->system : nullptr;
}

// 500 ms when no settings exist.
int doubleClickTime() {
    auto* values = systemValues();
    return values ? values->doubleClickTime : 500;
}

} // namespace

// Set by hitTestIf when it hands out a target. It is reset at the end of the outermost
// dispatchMessage, and while it is set, later hit tests return null.
bool WindowMouseService::dispatching = false;
// Assignable, so the clock read by beginPress, onMouseMove and onMouseWheel can be replaced.
std::function<uint64_t()> WindowMouseService::tickCount = steadyMilliseconds;
// Empty means an Alt+left press is never turned into a right press.
std::function<bool()> WindowMouseService::altLeftClickToRightClick;

// ---- WindowMouse -------------------------------------------------------------------------------

WindowMouse::WindowMouse(Platform::WindowHandle window, Rect* rect, int depth)
    : service(liveService), rect(rect), depth(depth), window(window) {
    // Registered only when a service was live at construction; the target keeps that service.
    if (service)
        service->addMouse(this);
}

WindowMouse::~WindowMouse() {
    ToolTips::targetDestroyed(this);
    // Removal is skipped once this service is no longer the live one; a destroyed service has
    // already nulled the pointer.
    if (service && service == liveService)
        service->removeMouse(this);
}

void WindowMouse::procMouseMove(int, int) {}
void WindowMouse::procMouseDrag(int, int) {}
void WindowMouse::procEndDrag() {}
bool WindowMouse::procDragKey(int) { return false; }
void WindowMouse::procKeyUp() {}
void WindowMouse::procLeftDown(int, int) {}
void WindowMouse::procLeftUp(int, int) {}
void WindowMouse::procRightDown(int, int) {}
void WindowMouse::procRightUp(int, int) {}
void WindowMouse::procMouseEnter() {}
void WindowMouse::procMouseLeave() {}
void WindowMouse::procCaptureLost() {}
void WindowMouse::procMouseWheel(int, int, int) {}
// Every target accepts the wheel by default; onMouseWheel also requires takesWheel.
bool WindowMouse::acceptsWheel() { return true; }
bool WindowMouse::procKeyDown(int) { return false; }
bool WindowMouse::procChar(wchar_t) { return false; }

// The composed text goes through procChar one character at a time, so a target that only overrides
// procChar still receives it.
void WindowMouse::procImeResult(const std::wstring& text) {
    for (wchar_t c : text)
        procChar(c);
}

void WindowMouse::procKillFocus(WindowMouse*) {}
void WindowMouse::procContextMenu(int, int) {}
bool WindowMouse::procFocusIme(ImeState*) { return false; }
bool WindowMouse::procDragOver(int, int, DropTarget::DropData&) { return false; }
bool WindowMouse::procDrop(int, int, DropTarget::DropData&) { return false; }
void WindowMouse::procDragLeave() {}
void WindowMouse::procColorPick(const uint8_t*) {}
void WindowMouse::procHover() {}

// Leave and hover notices are requested again only while this target is the hovered one.
void WindowMouse::trackMouseEvent() {
    if (service && service->hover == this)
        Platform::trackMouseEvent(window, Platform::TME_LEAVE | Platform::TME_HOVER);
}

void WindowMouse::beginColorPick() {
    if (service)
        service->beginColorPick(this);
}

// ---- cursors -----------------------------------------------------------------------------------

void WindowMouseService::MouseCursor::updateWindowCursor(WindowMouseService& service) {
    // Nothing happens when the wanted cursor is already applied, so repeated calls neither reload
    // nor reset it.
    MouseCursor* cursor = service.currentCursor;
    if (!cursor || cursor == service.appliedCursor)
        return;
    // Resource 0, the hidden cursor, is never loaded: the constructor marks it loaded with the
    // handle it was built with.
    if (!cursor->loaded && cursor->resource != 0) {
        cursor->handle = cursor->system ? Platform::loadSystemCursor(cursor->resource)
                                        : Platform::loadProgramCursor(cursor->resource);
        // A failed load throws and leaves loaded false, so the next call tries again.
        if (!cursor->handle)
            throw System::makeLastErrorException("LoadCursor",
                                                 "Window::WindowMouseService::MouseCursor::updateWindowCursor");
        cursor->loaded = true;
    }
    // The window of the last pointer message is preferred over the main window; the main window's
    // class cursor is updated as well.
    Platform::setCursor(service.pointerWindow ? service.pointerWindow : service.window, cursor->handle);
    if (service.window)
        Platform::setClassCursor(service.window, cursor->handle);
    // Remembered so the early return above can skip the next call for the same cursor.
    service.appliedCursor = cursor;
}

// ---- service -----------------------------------------------------------------------------------

WindowMouseService::WindowMouseService() {
    // The order must match the MouseCursor index constants used on cursors_ (Hidden, Arrow,
    // ColorPick and the others). The second argument picks a system cursor rather than a program
    // resource.
    cursors_ = {
        MouseCursor(0, true),                         // hidden
        MouseCursor(Platform::IDC_ARROW, true),       // arrow
        MouseCursor(Platform::IDC_SIZEWE, true),      // size we
        MouseCursor(Platform::IDC_SIZENS, true),      // size ns
        MouseCursor(Platform::IDC_SIZEALL, true),     // size all
        MouseCursor(Platform::IDC_HAND, true),        // hand
        MouseCursor(Platform::IDC_IBEAM, true),       // ibeam
        MouseCursor(Platform::IDC_NO, true),          // no
        MouseCursor(Platform::IDC_WAIT, true),        // wait
        MouseCursor(Platform::IDC_APPSTARTING, true), // app starting
        MouseCursor(129, false),                      // program 129
        MouseCursor(143, false),                      // program 143
        MouseCursor(130, false),                      // colour pick
        MouseCursor(32652, true),
        MouseCursor(32653, true),
        MouseCursor(32657, true),
        MouseCursor(32658, true),
    };
    cursors_[MouseCursor::Hidden].loaded = true;
    // The arrow is both the default and the current cursor until setMainWindow or a target changes
    // it.
    defaultCursor = currentCursor = &cursors_[MouseCursor::Arrow];
    // A newer service replaces an older one as the service that new targets join.
    liveService = this;
}

WindowMouseService::~WindowMouseService() {
    // Targets outliving the service lose their back-pointer, so their destructors do not call
    // removeMouse on a destroyed service.
    for (WindowMouse* target : targets)
        target->service = nullptr;
    if (liveService == this)
        liveService = nullptr;
}

WindowMouseService* WindowMouseService::current() { return liveService; }

void WindowMouseService::setMainWindow(Platform::WindowHandle handle) {
    window = handle;
    defaultCursor = currentCursor = &cursors_[MouseCursor::Arrow];
}

// ---- the target list ---------------------------------------------------------------------------

// Each target knows its place in the list, so neither step searches it.
void WindowMouseService::addMouse(WindowMouse* target) {
    // A target already at its recorded index is not added twice.
    const size_t at = target->listIndex_;
    if (at < targets.size() && targets[at] == target)
        return;
    target->listIndex_ = targets.size();
    targets.push_back(target);
}

// Swap and pop. Example: removing A from [A, B, C] moves C to index 0, rewrites its index, and
// leaves [C, B].
void WindowMouseService::removeMouse(WindowMouse* target) {
    const size_t at = target->listIndex_;
    if (at < targets.size() && targets[at] == target) {
        WindowMouse* last = targets.back();
        targets[at] = last;
        last->listIndex_ = at;
        targets.pop_back();
    }
    // Every role and every held entry naming the target is then cleared, so later steps of the
    // current dispatch see null instead of a destroyed target.
    target->listIndex_ = WindowMouse::NotListed;
    for (WindowMouse** role :
         {&focus, &pressed, &hover, &dropTarget, &keyHoldTarget, &colorPickTarget, &lastWheelTarget, &lastLeftDownTarget})
        if (*role == target)
            *role = nullptr;
    for (HeldTarget* held : held_)
        if (held->target_ == target)
            held->target_ = nullptr;
    target->service = nullptr;
}

// Joins held_ at construction, so removeMouse can null target_ while a handler runs.
WindowMouseService::HeldTarget::HeldTarget(WindowMouseService& service, WindowMouse* target)
    : service_(service), target_(target) {
    service_.held_.push_back(this);
}

// Entries are usually destroyed in reverse order of construction, so the last one is popped;
// otherwise the list is searched.
WindowMouseService::HeldTarget::~HeldTarget() {
    auto& held = service_.held_;
    if (!held.empty() && held.back() == this)
        held.pop_back();
    else if (auto it = std::find(held.begin(), held.end(), this); it != held.end())
        held.erase(it);
}

// While a target is pressed, it gets the message wherever the pointer is, and the predicate is not
// asked. Otherwise the greatest depth wins, and equal depths go to the smaller distance between
// the point and the rectangle's centre. Example: at point (10,10), a depth-1 rectangle at (0,0) of
// size 20x20 has distance 0. One of size 40x40 has distance 20. The first wins, but a depth-2
// target would win at any distance.
WindowMouse* WindowMouseService::hitTestIf(Platform::WindowHandle handle, int x, int y,
                                           const std::function<bool(WindowMouse&)>& predicate) {
    WindowMouse* result = nullptr;
    if (pressed) {
        result = pressed;
    } else {
        // The predicate calls targets, which may add or remove targets: the list is read by index,
        // and what it holds across a call is held.
        HeldTarget best(*this, nullptr);
        int bestDistance = 0;
        for (size_t i = 0; i < targets.size();) {
            WindowMouse* target = targets[i];
            if (target->visible && target->window == handle && target->rect && target->rect->contains(x, y)) {
                HeldTarget candidate(*this, target);
                // The candidate is checked after the predicate, because the predicate may have
                // destroyed the target.
                if ((!predicate || predicate(*target)) && candidate) {
                    const Rect& r = *target->rect;
                    int distance = std::abs(r.x + r.w / 2 - x) + std::abs(r.y + r.h / 2 - y);
                    if (!best || target->depth > best->depth ||
                        (target->depth == best->depth && distance < bestDistance)) {
                        best.target_ = target;
                        bestDistance = distance;
                    }
                }
            }
            // A target removed meanwhile gave its place to the last one, which is looked at next.
            if (i < targets.size() && targets[i] == target)
                ++i;
        }
        // A disabled target shields what lies beneath it.
        result = best && best->enabled ? best.get() : nullptr;
    }
    // Once one hit test of the message has returned a target, every later one in it, nested
    // dispatches included, returns null.
    if (dispatching)
        return nullptr;
    if (result)
        dispatching = true;
    return result;
}

WindowMouse* WindowMouseService::hitTest(Platform::WindowHandle handle, int x, int y) {
    return hitTestIf(handle, x, y, nullptr);
}

// A null cursor restores the default one.
void WindowMouseService::setCursor(MouseCursor* cursor) {
    currentCursor = cursor ? cursor : defaultCursor;
    applyCursor();
}

// grabX and grabY are relative to the pressed rectangle, and the origin is kept in window
// coordinates. Example: a rectangle at x 100 grabbed at 5 gives origin 105; the pointer at 130
// then drags by 25. Without a pressed target, only a drag already running may change its cursor.
void WindowMouseService::beginDrag(int grabX, int grabY, MouseCursor* cursor) {
    if (pressed) {
        pressed->pressed = true;
        dragMode = true;
        dragStarted = false;
        dragOriginX = pressed->rect->x + grabX;
        dragOriginY = pressed->rect->y + grabY;
    } else if (!dragMode) {
        return;
    }
    if (cursor)
        currentCursor = cursor;
    // For a hidden-cursor drag, the screen position is saved so onMouseMove can keep putting the
    // pointer back there.
    if (currentCursor == &cursors_[MouseCursor::Hidden])
        savedCursorPos = Platform::cursorPos();
}

// Starts the drag without the threshold check, so the button-up reports a drag.
void WindowMouseService::takePress() {
    if (!pressed)
        return;
    pressed->pressed = true;
    dragStarted = true;
}

// procEndDrag runs only for a press begun with beginDrag. The cursor returns to the default but is
// not applied here.
void WindowMouseService::endPress() {
    if (pressed) {
        pressed->pressed = false;
        if (dragMode) {
            dragMode = false;
            pressed->procEndDrag();
        }
    }
    currentCursor = defaultCursor;
}

// Returns false when nothing changes: there is no focus, or the taker already has it. The flags
// are cleared before procKillFocus, so that handler already sees no focus.
bool WindowMouseService::releaseFocus(WindowMouse* taker) {
    if (!focus || focus == taker)
        return false;
    WindowMouse* old = focus;
    old->focused = false;
    focus = nullptr;
    old->procKillFocus(taker);
    dissociateIme();
    // The key value 0x10000 marks a hold that lasts while some target has focus (see
    // checkKeyHold), so losing focus ends it with procKeyUp.
    if (keyHoldTarget && keyHoldKey == 0x10000) {
        WindowMouse* holder = keyHoldTarget;
        keyHoldTarget = nullptr;
        holder->procKeyUp();
    }
    currentCursor = defaultCursor;
    applyCursor();
    return true;
}

void WindowMouseService::dissociateIme() {
    // Repeated calls do nothing once the IME is no longer associated.
    if (!imeAssociated)
        return;
    Platform::imeAssociate(imeWindow, false);
    imeAssociated = false;
    ime.associated = false;
}

void WindowMouseService::takeFocus(WindowMouse* taker) {
    // The taker is held across releaseFocus: if the old focus's procKillFocus destroys it, nothing
    // takes focus. A null taker only releases.
    HeldTarget target(*this, taker);
    releaseFocus(nullptr);
    if (!target)
        return;
    focus = target.get();
    target->focused = true;
    Platform::setFocus(target->window);
    // releaseFocus has usually dissociated the IME, so it is associated with the new window. When
    // the taker already had focus, the association stays.
    if (!imeAssociated) {
        Platform::imeAssociate(target->window, true);
        imeAssociated = true;
        imeWindow = target->window;
        ime.associated = true;
        ime.window = target->window;
    }
}

// A key of 0x10000 ties the hold to focus. Any other value is a virtual key that WM_KEYUP matches
// and checkKeyHold polls.
void WindowMouseService::setKeyHold(WindowMouse* target, int key) {
    keyHoldTarget = target;
    keyHoldKey = key;
}

// Called on activation and after a popup menu, when a key-up may have gone elsewhere. The holder
// is cleared before procKeyUp, so a re-entrant check cannot end the hold twice.
void WindowMouseService::checkKeyHold() {
    if (!keyHoldTarget)
        return;
    bool ended = keyHoldKey == 0x10000 ? focus == nullptr : !Platform::isKeyDown(keyHoldKey);
    if (!ended)
        return;
    WindowMouse* holder = keyHoldTarget;
    keyHoldTarget = nullptr;
    holder->procKeyUp();
}

void WindowMouseService::clearHover() {
    // hover is cleared and the tips are told before any handler runs; procMouseLeave follows only
    // when the target had been told it was entered.
    if (!hover)
        return;
    WindowMouse* old = hover;
    hover = nullptr;
    ToolTips::targetLeft(old);
    if (old->hovered) {
        old->hovered = false;
        // The target may go in its handler.
        const Platform::WindowHandle window = old->window;
        old->procMouseLeave();
        Platform::trackMouseEvent(window, Platform::TME_CANCEL | Platform::TME_LEAVE | Platform::TME_HOVER);
    }
}

// During file-drag messages the drop target owns the tip. Otherwise a target with a real press
// owns it, else the hovered one.
WindowMouse* WindowMouseService::toolTipOwner() const {
    using namespace Platform;
    if (currentMessage == WM_DRAGOVER_FILES || currentMessage == WM_DROP_FILES)
        return dropTarget;
    if (pressed && pressed->pressed)
        return pressed;
    return hover;
}

// Wheel and key messages do not count as pointer handling here.
bool WindowMouseService::handlingPointer() const {
    using namespace Platform;
    switch (currentMessage) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEHOVER:
    case WM_MOUSELEAVE:
    case WM_CAPTURECHANGED:
    case WM_DRAGOVER_FILES:
    case WM_DROP_FILES:
    case WM_DRAGLEAVE_FILES: return true;
    default: return false;
    }
}

void WindowMouseService::beginColorPick(WindowMouse* requester) {
    // A second request from the same requester changes nothing.
    if (colorPickTarget == requester)
        return;
    // The previous requester hears null, a press ends with procCaptureLost, and the drag and hover
    // end. The pick begins only if the requester survived those handlers.
    HeldTarget target(*this, requester);
    if (colorPickTarget)
        colorPickTarget->procColorPick(nullptr);
    if (pressed) {
        WindowMouse* old = pressed;
        pressed = nullptr;
        if (old->pressed) {
            old->pressed = false;
            old->procCaptureLost();
        }
    }
    dragMode = false;
    clearHover();
    if (!target)
        return;
    colorPickTarget = target.get();
    setCursor(&cursors_[MouseCursor::ColorPick]);
}

bool WindowMouseService::endColorPick() {
    // Returns false when no pick is running. The requester and cursor are reset before
    // procColorPick, so its handler may start a new pick.
    if (!colorPickTarget)
        return false;
    WindowMouse* requester = colorPickTarget;
    colorPickTarget = nullptr;
    resetCursor();
    applyCursor();
    // The last pointer position over the program's windows decides; the pixel is read where the
    // pointer is now (which may be outside the program, when the pick ends by deactivation).
    bool inside = requester->rect && lastMoveLParam != -1 &&
                  requester->rect->contains(Platform::xFromLParam(lastMoveLParam), Platform::yFromLParam(lastMoveLParam));
    Platform::Point screen = Platform::cursorPos();
    // Releasing over the requester itself answers null, like a cancel.
    if (inside) {
        requester->procColorPick(nullptr);
        return true;
    }
    std::wstring reason;
    std::optional<uint32_t> pixel = Platform::screenPixel(screen, &reason);
    // On failure the reason is logged and shown at the cursor for 3000 ms, and the requester gets
    // null.
    if (!pixel) {
        System::Log::warn("Window::WindowMouseService::endColorPick", L"%ls", reason.c_str());
        ToolTips::showAtCursor(reason, 3000);
        requester->procColorPick(nullptr);
        return true;
    }
    // The pixel's bytes go out in order from bits 16–23 down to 0–7: a value of 0x00112233 gives
    // {0x11, 0x22, 0x33}.
    uint8_t rgb[3] = {static_cast<uint8_t>(*pixel >> 16), static_cast<uint8_t>(*pixel >> 8),
                      static_cast<uint8_t>(*pixel)};
    requester->procColorPick(rgb);
    return true;
}

// Unlike endColorPick, no pixel is read: the requester always gets null.
void WindowMouseService::cancelColorPick() {
    if (!colorPickTarget)
        return;
    WindowMouse* requester = colorPickTarget;
    colorPickTarget = nullptr;
    resetCursor();
    applyCursor();
    requester->procColorPick(nullptr);
}

// ---- dispatch ----------------------------------------------------------------------------------

bool WindowMouseService::beginPress(Platform::WindowHandle handle, uint32_t message, Platform::LPARAM lparam) {
    // Returns true for a double click: the same button message at the very same client position
    // within doubleClickTime. Example: with 500 ms, a second left press at (5,5) 300 ms after one
    // at (5,5) is a double click, while one at (6,5) starts a new press. The tick is not renewed
    // on a double click, so a third press is timed from the first.
    ToolTips::hideUntilMove();
    if (Platform::focusWindow() != handle)
        Platform::setFocus(handle);
    uint64_t now = tickCount();
    if (message == lastButtonMessage && now - lastButtonTick < static_cast<uint64_t>(doubleClickTime()) &&
        lparam == lastButtonLParam) {
        doubleClick = true;
        return true;
    }
    lastButtonMessage = message;
    lastButtonTick = now;
    lastButtonLParam = lparam;
    doubleClick = false;
    // A move to the press position first, as its own message (its hit test is its own).
    if (lparam != lastMoveLParam)
        dispatchMessage(handle, Platform::WM_MOUSEMOVE, Platform::mouseKeyState(), lparam);
    return false;
}

// The old pressed target hears procCaptureLost only if it held a real press; any change of target
// ends drag mode.
void WindowMouseService::switchPressed(const HeldTarget& target) {
    if (target.get() == pressed)
        return;
    if (pressed && pressed->pressed) {
        pressed->pressed = false;
        pressed->procCaptureLost();
    }
    dragMode = false;
    pressed = target.get();
}

bool WindowMouseService::pressRight(Platform::WindowHandle handle, int x, int y) {
    // Only targets with takesRightButton are hit, and whether focus moved is kept for
    // WM_RBUTTONUP's answer.
    HeldTarget target(*this, hitTestIf(handle, x, y, [](WindowMouse& t) { return t.takesRightButton; }));
    focusChangedByRightDown = releaseFocus(target.get());
    switchPressed(target);
    if (target && !target->pressed)
        target->procRightDown(x - target->rect->x, y - target->rect->y);
    applyCursor();
    // True only when a target now holds a real press, set through beginDrag or takePress.
    return pressed && pressed->pressed;
}

bool WindowMouseService::onMouseMove(Platform::WindowHandle handle, Platform::LPARAM lparam) {
    if (lparam != lastMoveLParam)
        ToolTips::hideUntilMove();
    // During a hidden-cursor drag, repeated positions are not filtered, because the pointer keeps
    // being put back to the same place.
    bool hiddenDrag = dragMode && currentCursor == &cursors_[MouseCursor::Hidden];
    if (!hiddenDrag) {
        if (lparam == lastMoveLParam)
            return true;
        lastMoveLParam = lparam;
    } else if (dragStarted) {
        // An endless horizontal drag: the pointer stays where the drag began and the movement adds up.
        Platform::Point now = Platform::cursorPos();
        // Example: saved x 500 and pointer at 503 lower the origin by 3, which moves the drag 3 to
        // the right, and put the pointer back to 500.
        if (!(now == savedCursorPos)) {
            dragOriginX += savedCursorPos.x - now.x;
            Platform::setCursorPos(savedCursorPos);
            return true;
        }
    }
    // During a colour pick only the last position is tracked; no target sees the move.
    if (colorPickTarget)
        return true;
    int x = Platform::xFromLParam(lparam), y = Platform::yFromLParam(lparam);
    if (dragMode) {
        // Example with drag width and height 6 and a press at (10,10): a move to (13,12) is small
        // and is ignored within doubleClickTime of the press, but starts the drag after it. A move
        // to (16,10) starts it at once, and no movement never does.
        if (!dragStarted) {
            int dx = std::abs(x - Platform::xFromLParam(lastButtonLParam));
            int dy = std::abs(y - Platform::yFromLParam(lastButtonLParam));
            if (dx == 0 && dy == 0)
                return true;
            auto* values = systemValues();
            int dragWidth = values ? std::max(1, values->dragWidth) : 6;
            int dragHeight = values ? std::max(1, values->dragHeight) : 6;
            bool small = dx < dragWidth && dy < dragHeight;
            if (small && tickCount() - lastButtonTick < static_cast<uint64_t>(doubleClickTime()))
                return true;
            dragStarted = true;
        }
        // hitTest returns the pressed target here, so the drag reaches it wherever the pointer is,
        // with offsets from the drag origin.
        WindowMouse* target = hitTest(handle, x, y);
        if (target && target->pressed)
            target->procMouseDrag(x - dragOriginX, y - dragOriginY);
        applyCursor();
        return true;
    }
    // The cursor falls back to the default before the hovered target's handlers, which may choose
    // another.
    currentCursor = defaultCursor;
    HeldTarget target(*this, hitTest(handle, x, y));
    // A change of target first ends the old hover, then enters the new one and asks for leave and
    // hover notices on its window.
    if (target.get() != hover) {
        clearHover();
        if (target) {
            hover = target.get();
            target->hovered = true;
            const Platform::WindowHandle window = target->window;
            target->procMouseEnter();
            Platform::trackMouseEvent(window, Platform::TME_LEAVE | Platform::TME_HOVER);
        }
    }
    if (target)
        target->procMouseMove(x - target->rect->x, y - target->rect->y);
    applyCursor();
    return true;
}

bool WindowMouseService::onLeftDown(Platform::WindowHandle handle, Platform::LPARAM lparam) {
    // A click during a colour pick ends it and goes no further.
    if (colorPickTarget) {
        endColorPick();
        return false;
    }
    // The double-click answer is not used here; the doubleClick flag keeps it.
    beginPress(handle, Platform::WM_LBUTTONDOWN, lparam);
    Platform::setCapture(handle);
    int x = Platform::xFromLParam(lparam), y = Platform::yFromLParam(lparam);
    // When the hook agrees and Alt is down, the left press is treated exactly as a right press.
    if (altLeftClickToRightClick && altLeftClickToRightClick() && Platform::isKeyDown(Platform::VK_MENU))
        return pressRight(handle, x, y);
    HeldTarget target(*this, hitTest(handle, x, y));
    lastLeftDownTarget = target.get();
    releaseFocus(target.get());
    switchPressed(target);
    if (target && !target->pressed)
        target->procLeftDown(x - target->rect->x, y - target->rect->y);
    applyCursor();
    // True only when the target took a real press in procLeftDown.
    return pressed && pressed->pressed;
}

bool WindowMouseService::onMouseWheel(Platform::WindowHandle handle, Platform::WPARAM wparam, Platform::LPARAM lparam) {
    // Wheel positions come in screen coordinates and are converted first.
    uint64_t now = tickCount();
    Platform::Point p =
        Platform::screenToClient(handle, {Platform::xFromLParam(lparam), Platform::yFromLParam(lparam)});
    uint64_t pause = static_cast<uint64_t>(doubleClickTime());
    // Within doubleClickTime of the last wheel, only the last wheel target may take it. Example:
    // with 500 ms, wheeling over A at 0 ms and then over B at 200 ms skips B; at 600 ms B takes
    // it.
    HeldTarget target(*this, hitTestIf(handle, p.x, p.y, [&](WindowMouse& t) {
        return t.takesWheel && t.acceptsWheel() && (&t == lastWheelTarget || now - lastWheelTick > pause);
    }));
    // Any wheel releases focus unless the wheel target has it, also when no target took it.
    releaseFocus(target.get());
    if (target) {
        lastWheelTarget = target.get();
        lastWheelTick = now;
        target->procMouseWheel(p.x - target->rect->x, p.y - target->rect->y, Platform::wheelDelta(wparam));
    }
    applyCursor();
    return true;
}

bool WindowMouseService::onKeyDown(Platform::WPARAM key) {
    // Any key ends a colour pick as a cancel.
    cancelColorPick();
    int vk = static_cast<int>(key);
    if (dragMode && pressed) {
        // Arrow keys mark a drag started, so later moves skip the threshold; the pressed target
        // may take the key first.
        if (vk >= Platform::VK_LEFT && vk <= Platform::VK_DOWN)
            dragStarted = true;
        if (pressed->procDragKey(vk))
            return true;
    }
    // With a focused target its answer is final, even false; only without focus do keys reach the
    // shortcut registry.
    if (focus)
        return focus->procKeyDown(vk);
    return windowHooks().processShortcutKey(vk);
}

bool WindowMouseService::onDrop(Platform::WindowHandle handle, uint32_t message, Platform::LPARAM lparam) {
    // A leave ends the drop target with procDragLeave and hides the tip.
    if (message == Platform::WM_DRAGLEAVE_FILES) {
        ToolTips::hide();
        if (dropTarget) {
            WindowMouse* old = dropTarget;
            dropTarget = nullptr;
            old->procDragLeave();
        }
        return true;
    }
    // For drag-over and drop, lparam carries the DropData; missing data or no files are ignored.
    auto* data = reinterpret_cast<DropTarget::DropData*>(lparam);
    if (!data || data->files.empty())
        return true;
    Platform::Point p = Platform::screenToClient(handle, data->point);
    HeldTarget target(*this, hitTestIf(handle, p.x, p.y, [](WindowMouse& t) { return t.takesDrop; }));
    if (message == Platform::WM_DROP_FILES)
        ToolTips::hide();
    // A change of target leaves the old one first.
    if (target.get() != dropTarget) {
        ToolTips::hide();
        if (dropTarget)
            dropTarget->procDragLeave();
        dropTarget = target.get();
    }
    if (!target)
        return true;
    int x = p.x - target->rect->x, y = p.y - target->rect->y;
    if (message == Platform::WM_DRAGOVER_FILES) {
        // A drag-over the target accepts also activates the window if it is not active.
        if (target->procDragOver(x, y, *data)) {
            data->accept = true;
            if (!Platform::isActiveWindow(handle))
                Platform::activateWindow(handle);
        }
    } else if (target->procDrop(x, y, *data)) {
        data->accept = true;
    }
    return true;
}

// A lost capture ends the press with procCaptureLost, clears both drag flags and restores the
// cursor.
void WindowMouseService::captureChanged() {
    if (pressed) {
        WindowMouse* old = pressed;
        pressed = nullptr;
        if (old->pressed) {
            old->pressed = false;
            old->procCaptureLost();
        }
    }
    dragMode = false;
    dragStarted = false;
    resetCursor();
    applyCursor();
}

// The answer differs per message: a button-up reports a drag (or a focus moved by the right
// press), and most others report whether the message was taken.
bool WindowMouseService::dispatchMessage(Platform::WindowHandle handle, uint32_t message, Platform::WPARAM wparam,
                                         Platform::LPARAM lparam) {
    using namespace Platform;
    // A target handed out by a hit test belongs to this message: the flag ends with it, also when a
    // handler throws.
    struct DispatchScope {
        WindowMouseService& service;
        uint32_t outerMessage;
        bool wasSet = WindowMouseService::dispatching;
        // Restores the outer message after a nested dispatch, such as beginPress's move; the flag
        // is cleared only by the scope that found it clear.
        ~DispatchScope() {
            service.currentMessage = outerMessage;
            if (!wasSet)
                WindowMouseService::dispatching = false;
        }
    } scope{*this, currentMessage};
    currentMessage = message;

    switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
        // Pointer messages record their window, so the cursor is set on it.
        pointerWindow = handle;
        break;
    default:
        break;
    }

    switch (message) {
    case WM_ACTIVATE:
        // Activation re-checks key holds, since a key-up may have gone elsewhere; deactivation
        // ends a colour pick by reading the pixel.
        if (loWord(wparam) != WA_INACTIVE)
            checkKeyHold();
        else
            endColorPick();
        return false;
    case WM_KILLFOCUS:
        releaseFocus(nullptr);
        return true;
    case WM_NCMOUSEMOVE:
    case WM_MOUSELEAVE:
        clearHover();
        return true;
    case WM_CONTEXTMENU: {
        cancelColorPick();
        Point p{xFromLParam(lparam), yFromLParam(lparam)};
        if (p.x == -1 && p.y == -1)
            p = cursorPos(); // from the keyboard
        p = screenToClient(handle, p);
        WindowMouse* target = hitTestIf(handle, p.x, p.y, [](WindowMouse& t) { return t.takesContextMenu; });
        if (target)
            target->procContextMenu(p.x - target->rect->x, p.y - target->rect->y);
        return true;
    }
    case WM_MOUSEMOVE:
        return onMouseMove(handle, lparam);
    case WM_LBUTTONDOWN:
        return onLeftDown(handle, lparam);
    case WM_LBUTTONUP: {
        // Whether the press became a drag is read before the handler. Releasing capture then ends
        // the press through WM_CAPTURECHANGED and captureChanged.
        bool dragged = dragStarted;
        int x = xFromLParam(lparam), y = yFromLParam(lparam);
        WindowMouse* target = hitTest(handle, x, y);
        if (target && target->pressed)
            target->procLeftUp(x - target->rect->x, y - target->rect->y);
        applyCursor();
        releaseCapture();
        return dragged;
    }
    case WM_RBUTTONDOWN: {
        cancelColorPick();
        beginPress(handle, WM_RBUTTONDOWN, lparam);
        setCapture(handle);
        return pressRight(handle, xFromLParam(lparam), yFromLParam(lparam));
    }
    case WM_RBUTTONUP: {
        bool dragged = dragStarted;
        // Also reports a focus change caused by the right press.
        bool focusMoved = focusChangedByRightDown;
        int x = xFromLParam(lparam), y = yFromLParam(lparam);
        WindowMouse* target = hitTestIf(handle, x, y, [](WindowMouse& t) { return t.takesRightButton; });
        if (target && target->pressed)
            target->procRightUp(x - target->rect->x, y - target->rect->y);
        applyCursor();
        releaseCapture();
        return focusMoved || dragged;
    }
    case WM_MOUSEWHEEL:
        return onMouseWheel(handle, wparam, lparam);
    case WM_CAPTURECHANGED:
        captureChanged();
        return true;
    case WM_MOUSEHOVER:
        // The hover notice reaches the hovered target only when it is not pressed.
        if (hover && !hover->pressed)
            hover->procHover();
        return true;
    case WM_KEYDOWN:
        return onKeyDown(wparam);
    case WM_KEYUP:
        // Only the key the holder waits for ends the hold; false lets the key go on.
        if (keyHoldTarget && static_cast<int>(wparam) == keyHoldKey) {
            WindowMouse* holder = keyHoldTarget;
            keyHoldTarget = nullptr;
            holder->procKeyUp();
        }
        return false;
    case WM_CHAR:
        return focus ? focus->procChar(static_cast<wchar_t>(wparam)) : false;
    case WM_SYSKEYDOWN: {
        cancelColorPick();
        // System keys go only to the shortcut registry; the answer is kept for the WM_SYSCHAR that
        // follows.
        lastSysKeyResult = windowHooks().processShortcutKey(static_cast<int>(wparam));
        return lastSysKeyResult;
    }
    case WM_SYSCHAR:
        return lastSysKeyResult;
    case WM_IME_STARTCOMPOSITION:
        // Unless the focused target takes the IME through procFocusIme, the IME is dissociated.
        if ((!focus || !focus->procFocusIme(&ime)) && imeAssociated)
            dissociateIme();
        return false;
    case WM_IME_COMPOSITION:
        // Only a finished composition is read, and it reaches the focus through procImeResult.
        if ((lparam & GCS_RESULTSTR) && focus && imeAssociated) {
            std::wstring text = imeResultString(focus->window);
            if (!text.empty())
                focus->procImeResult(text);
        }
        return false;
    case WM_IME_CHAR:
        // Marked as taken, because the composed text already reached the focus through
        // WM_IME_COMPOSITION.
        return true;
    case WM_DRAGOVER_FILES:
    case WM_DROP_FILES:
    case WM_DRAGLEAVE_FILES:
        return onDrop(handle, message, lparam);
    default:
        return false;
    }
}

} // namespace Window
