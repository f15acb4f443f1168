/*
 * Implements a window title bar, with an icon button, the title text and a row of buttons added at
 * its right end, and a zoom gauge that picks a zoom from a table of steps. The added buttons live
 * in buttonArea, a box whose left edge moves left by one title height for each button. Each add
 * call raises buttonCount, places the area again, then creates the button in the newest slot. In a
 * floating window, a press on the title drags the window, and a release without movement counts as
 * a click; elsewhere onClick runs on the press. The gauge turns a pointer x into a zoom and passes
 * it to onChange only when it differs from value.
 */
#include "window/control/window_title_control.h"

#include "core/tables.h"
#include "media/style_set.h"
#include "platform/window/frame_window.h"
#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "window/tool_tips.h"
#include "window/window_client.h"
#include "window/window_floating.h"
#include "window/window_menu.h"
#include "window/window_service.h"

#include <algorithm>
#include <cmath>

namespace Component {

using Brushes = Resource::StyleBrushList;

WindowTitleControl::WindowTitleControl(Window::ControlContainer& container, int titleHeight, std::wstring text,
                                       Platform::Bitmap* image)
    : WindowControlRenderTarget(container, 0, 0, 0, titleHeight), height(titleHeight), caption(std::move(text)),
      icon(image), children(container.owner, depth, &visibleRect, &fullRect),
      iconButton(children, 2, 2, titleHeight - 4, titleHeight - 4, image, false, nullptr),
      titleText(children, titleHeight + 2, 0, 0, 0, L"", 0), buttonArea(children, -1, 2, 0, -2) {
    // The area itself is not a mouse target; its buttons get the input.
    if (service)
        service->removeMouse(&buttonArea);
    Window::WindowClient* client = container.owner;
    // In a floating window, the window's system menu opens at the icon's lower-left corner in
    // screen coordinates, and the chosen command is posted back as WM_SYSCOMMAND. A docked window
    // gets the client's own window menu instead.
    iconButton.clickHandler = [this, client](Control::ButtonControl&) {
        if (!client)
            return;
        if (client->floatingWindow) {
            Window::WindowFloating* floating = client->floatingWindow.get();
            Platform::Point corner =
                Platform::clientToScreen(floating->hwnd, {iconButton.fullRect.x, iconButton.fullRect.y + iconButton.fullRect.h});
            int command = Platform::trackPopupMenu(floating->systemMenu, corner, floating->hwnd);
            if (command)
                Platform::postMessage(floating->hwnd, Platform::WM_SYSCOMMAND, static_cast<Platform::WPARAM>(command), 0);
            return;
        }
        Window::PopupMenu menu;
        client->appendWindowMenu(menu);
        menu.show();
    };
    setTitle();
}

WindowTitleControl::~WindowTitleControl() {
    // The added buttons are destroyed in the destructor body, before any member is destroyed, so
    // buttonArea and children still exist while the buttons go.
    bitmapButtons.clear();
    iconButtons.clear();
    checkButtons.clear();
}

void WindowTitleControl::setTitle() {
    Window::WindowClient* client = container->owner;
    titleText.text = client ? client->getTitle() : caption;
}

void WindowTitleControl::placeButtonArea() {
    // The area starts buttonCount title heights from the right edge: with a height of 24 and 3
    // buttons, x = -72.
    buttonArea.setPlacement(-(buttonCount * height), 2, 0, -2);
    children.updateChildLayout();
}

Control::BitmapButtonControl* WindowTitleControl::addBitmapButton(Platform::Bitmap* bitmap) {
    ++buttonCount;
    placeButtonArea();
    // The new button sits in the last slot, at height * (buttonCount - 1) inside the area, and is
    // height - 4 wide, which leaves a 4-pixel gap. Example: the second button widens the area to x
    // = -48 and lands at 24 within it.
    bitmapButtons.push_back(std::make_unique<Control::BitmapButtonControl>(
        buttonArea, height * (buttonCount - 1), 0, height - 4, 0, bitmap, false, titleBrush()));
    return bitmapButtons.back().get();
}

Control::IconButtonControl* WindowTitleControl::addIconButton(const Media::IconShape* shape) {
    ++buttonCount;
    placeButtonArea();
    iconButtons.push_back(
        std::make_unique<Control::IconButtonControl>(buttonArea, height * (buttonCount - 1), 0, height - 4, 0, shape, false));
    iconButtons.back()->bodyBrush = titleBrush();
    return iconButtons.back().get();
}

Control::CheckBitmapButtonControl* WindowTitleControl::addCheckBitmapButton(Platform::Bitmap* on,
                                                                           Platform::Bitmap* off) {
    ++buttonCount;
    placeButtonArea();
    checkButtons.push_back(std::make_unique<Control::CheckBitmapButtonControl>(buttonArea, height * (buttonCount - 1),
                                                                               0, height - 4, 0, false));
    checkButtons.back()->onBitmap = on;
    checkButtons.back()->offBitmap = off;
    return checkButtons.back().get();
}

Control::IconButtonControl* WindowTitleControl::addCloseButton(Window::WindowClient* client) {
    Control::IconButtonControl* button = addIconButton(&Media::IconShapes::cross);
    // Like the header's close button, this hides the client and lays out again; a null or already
    // hidden client is left alone.
    button->clickHandler = [client](Control::ButtonControl&) {
        if (!client || client->isHidden())
            return;
        client->setVisible(false);
        if (client->service)
            client->service->updateLayout();
    };
    return button;
}

Platform::Brush* WindowTitleControl::titleBrush() {
    // The hover colour is used only when the title has a click handler.
    return brush(hovered && onClick ? Brushes::ButtonBodyHover : Brushes::TitleHeader);
}

void WindowTitleControl::procLeftDown(int x, int y) {
    Window::WindowClient* client = container->owner;
    // The window rectangle and the screen cursor are saved at the press. Each drag then moves the
    // window by the total offset from these, not by small steps.
    if (client && client->floatingWindow && service) {
        // The title moves the window; a press released without a move is a click.
        service->beginDrag(x, y, nullptr);
        moveStart_ = Platform::windowRect(client->floatingWindow->hwnd);
        pointerStart_ = Platform::cursorPos();
        moving_ = true;
        moved_ = false;
        return;
    }
    if (onClick)
        onClick(*this);
}

void WindowTitleControl::procMouseDrag(int, int) {
    Window::WindowClient* client = container->owner;
    // The control moves with the window, so its own coordinates would not follow the pointer;
    // screen positions are used instead. Example: a press at (500,300) on a window whose left edge
    // is 100, then the pointer at (530,290), puts the window's left edge at 130 and moves it 10
    // pixels up.
    if (!moving_ || !client || !client->floatingWindow)
        return;
    Platform::Point now = Platform::cursorPos();
    int dx = now.x - pointerStart_.x, dy = now.y - pointerStart_.y;
    // No movement leaves moved_ false, so the release still counts as a click.
    if (dx == 0 && dy == 0)
        return;
    moved_ = true;
    Platform::moveWindow(client->floatingWindow->hwnd, moveStart_.left + dx, moveStart_.top + dy, moveStart_.width(),
                         moveStart_.height());
}

void WindowTitleControl::procLeftUp(int, int) {
    // Only a press that started a move can become a click here; in a docked window onClick already
    // ran on the press.
    bool click = moving_ && !moved_;
    moving_ = false;
    if (click && onClick)
        onClick(*this);
}

void WindowTitleControl::procMouseEnter() {
    if (onClick)
        procPaint();
}

void WindowTitleControl::procMouseLeave() {
    if (onClick)
        procPaint();
}

void WindowTitleControl::procColorPick(const uint8_t* rgb) {
    if (onColorPick)
        onColorPick(rgb);
}

void WindowTitleControl::procMove() { children.updateChildLayout(); }

void WindowTitleControl::procPaint() {
    if (!paintable())
        return;
    // The icon and check buttons take this colour as idleBrush and the icon buttons as bodyBrush,
    // so the hover colour runs across the whole bar.
    Platform::Brush* background = titleBrush();
    {
        Window::ControlPaintScope scope(*this);
        fillRectangle(0, 0, static_cast<float>(fullRect.w), static_cast<float>(fullRect.h), background);
    }
    iconButton.idleBrush = background;
    iconButton.procPaint();
    titleText.procPaint();
    for (auto& button : bitmapButtons) {
        button->idleBrush = background;
        button->procPaint();
    }
    for (auto& button : iconButtons) {
        button->bodyBrush = background;
        button->procPaint();
    }
    for (auto& button : checkButtons) {
        button->idleBrush = background;
        button->procPaint();
    }
}

} // namespace Component

namespace Control {

namespace {

constexpr int StepCount = static_cast<int>(System::Table::zoomSteps.size());

// An out-of-range index gives the first or last table entry.
int stepAt(int index) { return System::Table::zoomSteps[std::clamp(index, 0, StepCount - 1)]; }

} // namespace

ZoomGaugeControl::ZoomGaugeControl(ControlContainer& container, int x, int y, int w, int h)
    : WindowControlRenderTarget(container, x, y, w, h), segmentCount(StepCount - 1) {
    procMove();
}

void ZoomGaugeControl::procMove() {
    segmentCount = StepCount - 1;
    int W = fullRect.w;
    // Each gap between adjacent table entries gets an equal whole-pixel segment, with the leftover
    // split on both sides. Example: W 100 and 8 entries give 7 segments of 14 pixels with offset
    // (100 - 98) / 2 = 1.
    segmentWidth = W / segmentCount;
    if (segmentWidth < 2)
        segmentWidth = 1;
    offset = (W - segmentCount * segmentWidth) / 2;
}

int ZoomGaugeControl::valueAt(int x) const {
    // The +1 shifts the scale, so the segment starting at offset maps to entries 1 and 2. With a
    // segment width of 14 and an offset of 1, x = 8 gives t = 1.5, so k = 1, f = 0.5 and the zoom
    // is midway between entries 1 and 2. Outside the segments, the nearest clamped table entry is
    // used.
    float t = static_cast<float>(x - offset) / static_cast<float>(segmentWidth) + 1.0f;
    float whole = 0;
    float f = std::modf(t, &whole);
    int k = static_cast<int>(whole);
    if (k >= 0 && k < segmentCount)
        return static_cast<int>(std::round((1 - f) * stepAt(k) + f * stepAt(k + 1)));
    return stepAt(std::clamp(k, 0, segmentCount));
}

void ZoomGaugeControl::apply(int zoom) {
    if (zoom != value && onChange)
        onChange(*this, zoom);
}

void ZoomGaugeControl::procLeftDown(int x, int) {
    // Starting a drag keeps the drag events coming while the button is held; the press itself
    // applies a zoom too.
    if (service)
        service->beginDrag(0, 0, nullptr);
    apply(valueAt(x));
}

void ZoomGaugeControl::procMouseDrag(int x, int) { apply(valueAt(x)); }

void ZoomGaugeControl::procMouseWheel(int, int, int delta) {
    // The entry at or below the current value, one step along the wheel.
    int index = 0;
    // The index is the last entry at or below value, or 0 when every entry is above it. A step
    // below 0 or past the end is clamped by stepAt, so the wheel stops at either end of the table.
    for (int i = 0; i < StepCount; ++i)
        if (stepAt(i) <= value)
            index = i;
    apply(stepAt(index + (delta > 0 ? 1 : -1)));
}

void ZoomGaugeControl::procMouseEnter() { procPaint(); }
void ZoomGaugeControl::procMouseLeave() { procPaint(); }

void ZoomGaugeControl::procHover() { showHoverToolTip(L"レイヤー表示の拡大率を変更"); }

void ZoomGaugeControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    float H = static_cast<float>(fullRect.h);
    fillRectangle(0, 0, static_cast<float>(fullRect.w), H, brush(Resource::StyleBrushList::Background));
    for (int i = 0; i < segmentCount; ++i) {
        // Segments before activeCount are drawn in the active colour; each colour has a separate
        // hovered variant.
        bool active = i < activeCount;
        size_t key = active ? (hovered ? Resource::StyleBrushList::ZoomGaugeHover : Resource::StyleBrushList::ZoomGauge)
                            : (hovered ? Resource::StyleBrushList::ZoomGaugeOffHover : Resource::StyleBrushList::ZoomGaugeOff);
        float left = static_cast<float>(offset + i * segmentWidth);
        // One pixel wide at least, also when the gauge is narrower than two pixels a segment.
        fillRectangle(left, 2, left + std::max(segmentWidth - 1, 1), H - 2, brush(key));
    }
}

} // namespace Control
