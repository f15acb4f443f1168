#include "window/tool_tips.h"

#include "core/event_service.h"
#include "core/translate_service.h"
#include "platform/window/input.h"
#include "platform/window/popups.h"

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

} // namespace

void ToolTips::show(Platform::Point point, const std::wstring& message, int ms) {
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
    std::wstring shown = Translate::messageText(message);
    if (shown.size() > TextLimit)
        shown.resize(TextLimit);
    t.text = shown;
    Platform::showToolTipWindow(shown, point);
    t.visible = true;
    Platform::Rect r = Platform::toolTipWindowRect();
    Platform::Rect screen = Platform::virtualScreenRect();
    if (r.right > screen.right)
        Platform::showToolTipWindow(shown, {point.x - (r.right - screen.right), point.y});
}

void ToolTips::showAtCursor(const std::wstring& text, int ms) {
    Platform::Point p = Platform::cursorPos();
    show({p.x, p.y + Platform::cursorHeight()}, text, ms);
}

void ToolTips::showUnderControl(const Platform::Rect& r, const std::wstring& message, const std::wstring& detail) {
    std::wstring text = Translate::messageText(message) + L" " + detail;
    // Already translated: the table would not find the joined text.
    show({r.left, r.bottom + 1}, text, 3000);
}

void ToolTips::hide() {
    TipState& t = tip();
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

bool ToolTips::visible() { return tip().visible; }
const std::wstring& ToolTips::text() { return tip().text; }
int ToolTips::hideDelay() { return tip().hideDelay; }

} // namespace Window
