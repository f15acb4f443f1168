/*
 * Implements the log window. LogViewControl draws the logger's view lines from the bottom up and
 * polls the logger's serial on a timer registered with the window service. LogComponent owns the
 * header, both scroll bars and the view, and turns bar moves, the wheel, a right-button drag and
 * menu commands into changes of firstLine and horizontalOffset. Each such change goes through
 * updateScrollBars, which clamps firstLine and sets both bars again, and then through procPaint.
 */
#include "ui/panels/log_component.h"

#include "core/clipboard.h"
#include "core/logger.h"
#include "core/singleton.h"
#include "core/tables.h"
#include "core/text.h"
#include "core/ui_metrics.h"
#include "edit/edit_service.h"
#include "edit/scene.h"
#include "media/style_set.h"
#include "ui/dialogs/setting_dialogs.h"
#include "window/dialog/dialog_item.h"
#include "window/window_menu.h"
#include "window/window_mouse.h"
#include "window/window_service.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>

namespace Component {

using Brushes = Resource::StyleBrushList;

namespace {

// The poll period of the view's timer; a burst of log lines is shown at most once per period.
constexpr uint32_t LogRefreshInterval = 200; // ms
constexpr int LogWheelLines = 3;
// How far past the view's width the text can be scrolled sideways, in pixels; lines are not
// measured, so the range is the same for every log.
constexpr int LogHorizontalExtent = 4096;

Window::WindowClient::DefaultLayout logDefaultLayout() {
    const auto& p = System::Table::logPlacement;
    return {p.left, p.top, p.right, p.bottom, p.area, p.shown != 0};
}

System::Logger* logLogger() {
    return System::Singleton<System::Logger>::instance();
}

int logScrollBarSize() {
    // A non-positive metric falls back to 20 pixels, which also makes the horizontal bar 11 high.
    return Setting::ScrollBarSize > 0 ? Setting::ScrollBarSize : 20;
}

} // namespace

// ---- LogViewControl

LogViewControl::LogViewControl(Window::ControlContainer& container, LogComponent& window, int x, int y, int w,
                               int h)
    : WindowControlRenderTarget(container, x, y, w, h), owner(window),
      lineHeight(std::max(
          1, static_cast<int>(std::ceil((*textFormats)[Resource::TextFormatList::Log].getLineHeight())))) {
    // The window takes the wheel, the right button and the menu; the view only shows.
    if (service)
        service->removeMouse(this);
}

LogViewControl::~LogViewControl() {
    setTimerActive(false);
    lines.clear();
}

void LogViewControl::setTimerActive(bool active) {
    // Repeated calls with the same state return here, so the wait handle is never registered twice
    // nor unregistered when it was not registered.
    if (active == timerActive)
        return;
    Window::WindowService* windows = Window::WindowService::current();
    if (active) {
        timer.setInterval(LogRefreshInterval);
        if (windows)
            windows->registerWaitHandle(timer.waitable(), [this] { tick(); });
    } else {
        if (windows)
            windows->unregisterWaitHandle(timer.waitable());
        timer.clear();
    }
    timerActive = active;
}

void LogViewControl::procMove() {
    // The extra line covers a partly shown one at the top; for example, a 100-pixel view with
    // 16-pixel lines shows 7.
    visibleLines = std::max(0, fullRect.h) / lineHeight + 1;
    setTimerActive(visible && !owner.isHidden() && fullRect.w > 0 && fullRect.h > 0);
}

void LogViewControl::tick() {
    timer.wait(0);
    const Edit::EditService* edit = System::Singleton<Edit::EditService>::instance();
    // During playback the serial is left unread, so lines added meanwhile appear at the first tick
    // after playback stops.
    if (edit && edit->currentScene().playing)
        return;
    System::Logger* logger = logLogger();
    if (!logger)
        return;
    const int serial = logger->viewSerial();
    if (serial == lastSerial)
        return;
    lastSerial = serial;
    {
        std::lock_guard lock(logger->mutex());
        lineCount = static_cast<int>(logger->viewLines().size());
    }
    // Setting firstLine to the full count lets updateScrollBars clamp it down to lineCount −
    // visibleLines, which puts the newest line at the bottom.
    firstLine = lineCount;
    owner.updateScrollBars();
    owner.procPaint();
}

void LogViewControl::gatherLines() {
    lines.clear();
    System::Logger* logger = logLogger();
    if (!logger)
        return;
    std::lock_guard lock(logger->mutex());
    const auto& store = logger->viewLines();
    const int n = static_cast<int>(store.size());
    // The store is newest first, so gathering begins n − firstLine − visibleLines from the newest.
    // With firstLine at its maximum n − visibleLines this is 0, and a negative firstLine (fewer
    // lines than fit) also gives 0.
    const int first = std::max(0, n - firstLine - visibleLines);
    for (int i = first; i < n && static_cast<int>(lines.size()) < visibleLines; ++i) {
        const auto& line = store[static_cast<size_t>(i)];
        lines.push_back({line.type, line.text});
    }
}

Platform::Brush* LogViewControl::typeBrush(uint32_t colour) {
    for (auto& [key, made] : typeBrushes_)
        if (key == colour)
            return made.get();
    // Brushes are cached per colour in a linear list; colour is 0xRRGGBB, so 0xFF8000 gives red
    // 1.0, green about 0.5 and blue 0.
    const Platform::ColorF rgb{static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                               static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                               static_cast<float>(colour & 0xFF) / 255.0f, 1.0f};
    typeBrushes_.emplace_back(colour, Platform::Ref<Platform::Brush>(Platform::Brush::createSolid(rgb)));
    return typeBrushes_.back().second.get();
}

void LogViewControl::procPaint() {
    if (!paintable() || owner.isHidden())
        return;
    Window::ControlPaintScope scope(*this);
    const int W = fullRect.w, H = fullRect.h;
    fillRectangle(0, 0, static_cast<float>(W), static_cast<float>(H), brush(Brushes::Background));
    gatherLines();
    Resource::TextFormat& format = (*textFormats)[Resource::TextFormatList::Log];
    std::wstring text;
    for (size_t k = 0; k < lines.size(); ++k) {
        text = LogComponent::shortenLine(lines[k].text);
        Resource::TextLayout layout(format.get(), text.c_str());
        // Line k is drawn k + 1 line heights above the bottom, so lines[0], the newest shown, sits
        // lowest and a partial line may be cut at the top.
        const int top = H - static_cast<int>(k + 1) * lineHeight;
        const uint32_t colour = lines[k].type ? lines[k].type->colour : 0xFFFFFF;
        drawTextLayout(layout.get(), static_cast<float>(-horizontalOffset), static_cast<float>(top),
                       typeBrush(colour), false);
    }
}

// ---- LogComponent

LogComponent* LogComponent::current() {
    return System::Singleton<LogComponent>::instance();
}

LogComponent::LogComponent()
    : WindowClientRenderTarget(L"ログ表示", "Window.log", logDefaultLayout(), 1),
      scrollBarSize(logScrollBarSize()), horizontalBarHeight(scrollBarSize / 2 + 1),
      children(this, 200, &rect, &rect), header(children, L"ログ"),
      verticalBar(children, -scrollBarSize, header.visible ? Control::TitleHeaderControl::headerHeight() : 0,
                  scrollBarSize, 0),
      horizontalBar(children, 0, -horizontalBarHeight, -scrollBarSize, horizontalBarHeight),
      view(children, *this, 0, header.visible ? Control::TitleHeaderControl::headerHeight() : 0,
           -scrollBarSize, -horizontalBarHeight) {
    verticalBar.lineStep = LogWheelLines;
    // A bar move sets the top line directly and goes through updateScrollBars, so the value is
    // clamped before painting.
    verticalBar.changeCallback = [this](Control::ScrollBarControl&, int start) {
        view.firstLine = start;
        updateScrollBars();
        procPaint();
    };
    horizontalBar.changeCallback = [this](Control::ScrollBarControl&, int start) {
        view.horizontalOffset = std::clamp(start, 0, horizontalMaximum());
        updateScrollBars();
        procPaint();
    };
    takesContextMenu = true;
    takesRightButton = true;
    takesWheel = true;
    procMove();
}

LogComponent::~LogComponent() = default;

void LogComponent::recreateClient() {
    System::Singleton<LogComponent>::recreateInstance();
}

std::wstring LogComponent::shortenLine(const std::string& line) {
    // The generated names of anonymous callables in a place: "<lambda" up to the first
    // ">::operator ()" after at least one more character.
    static constexpr std::string_view Open = "<lambda";
    static constexpr std::string_view Close = ">::operator ()";
    std::string shortened;
    size_t from = 0;
    for (;;) {
        const size_t start = line.find(Open, from);
        if (start == std::string::npos)
            break;
        // Searching from one past the end of "<lambda" demands at least one character in between.
        // For example, "f<lambda_1>::operator ()()" becomes "f<lambda>()", and an opening without
        // a later close is kept as it is.
        const size_t end = line.find(Close, start + Open.size() + 1);
        if (end == std::string::npos)
            break;
        shortened.append(line, from, start - from);
        shortened += "<lambda>";
        from = end + Close.size();
    }
    // from stays 0 only when nothing was replaced, so the line is converted unchanged.
    if (from == 0)
        return System::toWide(line);
    shortened.append(line, from, std::string::npos);
    return System::toWide(shortened);
}

std::wstring LogComponent::logText() {
    System::Logger* logger = logLogger();
    if (!logger)
        return {};
    // copyView holds the logger's mutex while it copies; the copy is newest first.
    const auto copied = logger->copyView();
    std::wstring text;
    for (auto it = copied.rbegin(); it != copied.rend(); ++it) {
        text += shortenLine(it->text);
        text += L"\r\n";
    }
    return text;
}

void LogComponent::copyLog() {
    System::Clipboard::setText(logText());
}

void LogComponent::clearLog() {
    if (System::Logger* logger = logLogger()) {
        std::lock_guard lock(logger->mutex());
        logger->viewLines().clear();
    }
    // The view's count goes at once, not at the next new line.
    view.lineCount = 0;
    view.firstLine = 0;
    updateScrollBars();
    procPaint();
}

int LogComponent::horizontalMaximum() const {
    return LogHorizontalExtent;
}

void LogComponent::updateScrollBars() {
    const int n = view.lineCount;
    const int visible = view.visibleLines;
    // At most the newest lines at the bottom; a drag past the oldest stops with the oldest at the top.
    view.firstLine = std::max(std::min(view.firstLine, n - visible), std::min(0, n - visible));
    // An empty log gives the range −1 … 0; a single line gives 0 … 0.
    verticalBar.rangeMin = std::min(n - 1, 0);
    verticalBar.rangeMax = n >= 2 ? n - 1 : 0;
    verticalBar.setPosition(view.firstLine, view.firstLine + visible - 1);
    const int width = std::max(0, view.fullRect.w);
    horizontalBar.rangeMin = 0;
    // The range is the view's width plus the extent, so the visible part, width pixels wide, can
    // move by horizontalMaximum().
    horizontalBar.rangeMax = width + LogHorizontalExtent;
    horizontalBar.setPosition(view.horizontalOffset, view.horizontalOffset + width);
}

void LogComponent::procMove() {
    children.updateChildLayout();
    updateScrollBars();
}

void LogComponent::procPaint() {
    if (isHidden() || rect.w <= 0 || rect.h <= 0)
        return;
    header.procPaint();
    verticalBar.procPaint();
    horizontalBar.procPaint();
    view.procPaint();
}

void LogComponent::procMouseWheel(int x, int y, int delta) {
    // The position is moved from client coordinates into the bar's own by the difference of the
    // two origins before the bar handles the wheel.
    verticalBar.procMouseWheel(x + rect.x - verticalBar.fullRect.x, y + rect.y - verticalBar.fullRect.y,
                               delta);
}

void LogComponent::procRightDown(int x, int y) {
    // The drag starts from the bars' visible starts, so it moves relative to where the view stood
    // at the press.
    dragVerticalOrigin = verticalBar.visibleStart;
    dragHorizontalOrigin = horizontalBar.visibleStart;
    if (auto* mouse = Window::WindowMouseService::current())
        mouse->beginDrag(x, y, mouse->cursor(Window::WindowMouseService::MouseCursor::SizeAll));
}

void LogComponent::procMouseDrag(int dx, int dy) {
    // Moving the mouse down by one line height lowers firstLine by one, bringing older lines into
    // view; integer division drops partial line heights.
    view.firstLine = dragVerticalOrigin - dy / view.lineHeight;
    // Dragging left increases the offset, which stays within 0 … horizontalMaximum().
    view.horizontalOffset = std::clamp(dragHorizontalOrigin - dx, 0, horizontalMaximum());
    updateScrollBars();
    procPaint();
}

void LogComponent::procContextMenu(int, int) {
    Window::PopupMenu menu;
    menu.insertItem(L"ログをコピー", [this] { copyLog(); });
    menu.insertItem(L"ログをクリア", [this] { clearLog(); });
    menu.insertSeparator();
    {
        Window::BaseMenu options(menu, L"オプション");
        options.insertItem(L"ログの設定", [] { Dialog::LogSettingDialog().show(); });
    }
    appendWindowMenu(menu);
    menu.show();
}

} // namespace Component
