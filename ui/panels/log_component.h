#pragma once
// The log window: the latest lines the logger keeps for viewing (System::Logger's view list), the
// newest at the bottom, each in the colour of its log type. While the view is shown with an area, a
// 200 ms timer registered with the message loop as a wait handle looks at the logger's line counter
// and, when lines were added, scrolls to the newest; nothing is read or painted while the counter
// stands still or the current scene plays. Two scroll bars, the wheel and a right-button drag scroll;
// the context menu copies the log (oldest first, each line ended by CR LF), clears it and opens the
// log settings dialog.
//
// Every read of the logger's lines holds the logger's mutex. The lines are UTF-8.
//
// One instance (System::Singleton) made by the entry function; recreateClient makes it again. UI
// thread only (the logger is written from any thread).

#include "core/log.h"
#include "core/sync.h"
#include "platform/draw/draw_object.h"
#include "window/control/scroll_bar_control.h"
#include "window/control/text_control.h"
#include "window/window_client.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Component {

class LogComponent;

class LogViewControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    struct Line {
        const System::Log::Type* type;
        std::string text;
    };

    LogViewControl(Window::ControlContainer& container, LogComponent& owner, int x, int y, int w, int h);
    // Stops and unregisters the timer.
    ~LogViewControl() override;

    // Visible line count and the timer (running exactly while shown with an area).
    void procMove() override;
    void procPaint() override;
    // One timer period: a changed line counter scrolls to the newest line and repaints.
    void tick();

    LogComponent& owner;
    int lineHeight;
    int horizontalOffset = 0;
    // The line at the top, counted from the oldest; may be negative while fewer lines than fit.
    int firstLine = 0;
    int visibleLines = 1;
    int lineCount = 0;
    int lastSerial = 0;
    bool timerActive = false;
    // The lines of the last paint, newest first.
    std::vector<Line> lines;
    Sync::Timer timer;

private:
    void setTimerActive(bool active);
    // Under the logger's mutex: the shown lines only.
    void gatherLines();
    Platform::Brush* typeBrush(uint32_t colour);

    std::vector<std::pair<uint32_t, Platform::Ref<Platform::Brush>>> typeBrushes_;
};

class LogComponent : public Window::WindowClientRenderTarget {
public:
    LogComponent();
    ~LogComponent() override;
    // The live window, null before its creation and after its release.
    static LogComponent* current();

    void procMouseDrag(int x, int y) override;
    void procRightDown(int x, int y) override;
    void procMouseWheel(int x, int y, int delta) override;
    void procContextMenu(int x, int y) override;
    void procPaint() override;
    void procMove() override;
    // Throws "singleton instance not created." without an instance.
    void recreateClient() override;

    // A log line as shown and copied: each "<lambda...>::operator ()" as "<lambda>", UTF-8 to wide.
    static std::wstring shortenLine(const std::string& line);
    // The logger's lines oldest first, each ended by CR LF (read under the logger's mutex).
    static std::wstring logText();
    // "ログをコピー" and "ログをクリア".
    void copyLog();
    void clearLog();
    // The first line kept within the lines, then both bars' ranges and visible parts.
    void updateScrollBars();

    int scrollBarSize;
    int horizontalBarHeight;
    Window::ControlContainer children;
    Control::TitleHeaderControl header;
    Control::ScrollBarControl verticalBar;
    Control::ScrollBarControl horizontalBar;
    LogViewControl view;
    int dragVerticalOrigin = 0;
    int dragHorizontalOrigin = 0;

private:
    // The horizontal offset's upper end.
    int horizontalMaximum() const;
};

} // namespace Component
