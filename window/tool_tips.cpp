#include "window/tool_tips.h"

#include "core/event_service.h"
#include "core/translate_service.h"
#include "platform/window/input.h"
#include "platform/window/popups.h"
#include "window/window_menu.h"

#include <memory>

namespace Window {

namespace {

struct TipState {
    bool initialized = false;
    bool visible = false;
    int hideDelay = 0;
    std::wstring text;
    std::unique_ptr<System::Timer> hideTimer;
    Event::EventService* listening = nullptr;
    // The target the tip belongs to, its window and its rectangle there when the tip was shown.
    const WindowMouse* owner = nullptr;
    Platform::WindowHandle ownerWindow = 0;
    Rect region;
    int quiet = 0;
};

TipState& tip() {
    static TipState state;
    return state;
}

constexpr size_t TextLimit = 1023;

void initialize() {
    TipState& t = tip();
    Event::EventService* events = Event::EventService::current();
    if (events && t.listening != events) {
        // At the end of the application the tip goes.
        events->addListener(events->endEvent, &t, [] { ToolTips::hide(); });
        t.listening = events;
    }
    if (!t.hideTimer)
        t.hideTimer = std::make_unique<System::Timer>();
    t.initialized = true;
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w &&
           a.y < b.y + b.h && b.y < a.y + a.h;
}

// The target a tip shown now is for: the one whose message is being handled.
const WindowMouse* currentOwner() {
    WindowMouseService* service = WindowMouseService::current();
    return service ? service->toolTipOwner() : nullptr;
}

void showFor(const WindowMouse* owner, Platform::Point point, const std::wstring& shown, int ms) {
    TipState& t = tip();
    initialize();
    if (ms > 0) {
        t.hideDelay = ms;
        t.hideTimer->set(static_cast<uint32_t>(ms), [] {
            TipState& s = tip();
            if (s.visible && s.hideDelay != 0)
                ToolTips::hide();
        });
    } else if (ms < 0) {
        t.hideDelay = ms;
    } else if (t.hideDelay != 0) {
        t.hideDelay = 0;
        t.hideTimer->clear();
    }
    // A tip would cover the menu, which has the pointer's attention.
    if (PopupMenu::tracking) {
        ToolTips::hide();
        return;
    }
    t.text = shown.size() > TextLimit ? shown.substr(0, TextLimit) : shown;
    t.owner = owner;
    t.ownerWindow = owner ? owner->window : 0;
    t.region = owner && owner->rect ? *owner->rect : Rect{};
    t.visible = Platform::showToolTipWindow(t.text, point);
    if (!t.visible) {
        ToolTips::hide();
        return;
    }
    Platform::Rect r = Platform::toolTipWindowRect();
    Platform::Rect screen = Platform::virtualScreenRect();
    if (r.right > screen.right)
        Platform::showToolTipWindow(t.text, {point.x - (r.right - screen.right), point.y});
}

} // namespace

void ToolTips::show(Platform::Point point, const std::wstring& message, int ms) {
    showFor(currentOwner(), point, Translate::messageText(message), ms);
}

void ToolTips::showAtCursor(const std::wstring& text, int ms) {
    Platform::Point p = Platform::cursorPos();
    show({p.x, p.y + Platform::cursorHeight()}, text, ms);
}

void ToolTips::showUnderControl(const Platform::Rect& r, const std::wstring& message, const std::wstring& detail) {
    // Already translated: the table would not find the joined text.
    showFor(nullptr, {r.left, r.bottom + 1}, Translate::messageText(message) + L" " + detail, 3000);
}

void ToolTips::hide() {
    TipState& t = tip();
    t.owner = nullptr;
    t.ownerWindow = 0;
    if (!t.visible)
        return;
    t.visible = false;
    t.hideDelay = 0;
    if (t.hideTimer)
        t.hideTimer->clear();
    Platform::hideToolTipWindow();
}

void ToolTips::hideUntilMove() {
    if (tip().visible && tip().hideDelay <= 0)
        hide();
}

// The window's tip goes away by itself when a menu opens (the menu bar's too).
bool ToolTips::visible() { return tip().visible && Platform::toolTipWindowVisible(); }
const std::wstring& ToolTips::text() { return tip().text; }
int ToolTips::hideDelay() { return tip().hideDelay; }
const WindowMouse* ToolTips::owner() { return tip().visible ? tip().owner : nullptr; }

void ToolTips::targetLeft(const WindowMouse* target) {
    if (target && tip().owner == target)
        hide();
}

void ToolTips::targetDestroyed(const WindowMouse* target) {
    if (target && tip().owner == target)
        hide();
}

void ToolTips::windowDrawn(Platform::WindowHandle window, const Rect& drawn) {
    const TipState& t = tip();
    if (!t.visible || !t.owner || t.quiet > 0 || window != t.ownerWindow || !overlaps(drawn, t.region))
        return;
    // What the pointer's own messages draw (a hover look, a pressed button, a drag) is the target
    // answering the pointer the tip follows anyway.
    if (WindowMouseService* service = WindowMouseService::current(); service && service->handlingPointer())
        return;
    hide();
}

ToolTips::QuietDraw::QuietDraw() { ++tip().quiet; }
ToolTips::QuietDraw::~QuietDraw() { --tip().quiet; }

} // namespace Window
