/*
 * Paints and wires up the small controls: a text label, a side window's header with its menu and
 * close buttons, a box that places itself at fractions of its base rectangle, and a filled
 * rectangle with a paint callback. Each control that paints checks paintable() and draws inside a
 * ControlPaintScope. The header paints its own strips and text first and then asks its two buttons
 * to paint over them. The label and the header take themselves off the service's mouse targets
 * when built, so the pointer's input goes to whatever lies beneath them.
 */
#include "window/control/text_control.h"

#include "core/translate_service.h"
#include "core/ui_metrics.h"
#include "media/style_set.h"
#include "window/window_client.h"
#include "window/window_menu.h"
#include "window/window_service.h"

#include <algorithm>
#include <cmath>

namespace Control {

using Brushes = Resource::StyleBrushList;

namespace {

// Text extents are fractional; rounding up gives a layout 10.2 wide a full 11 pixels when it is
// centred.
int ceilToInt(float v) { return static_cast<int>(std::ceil(v)); }

} // namespace

// ---- TextControl -------------------------------------------------------------------------------

TextControl::TextControl(ControlContainer& container, int x, int y, int w, int h, std::wstring labelText, int align)
    : WindowControlRenderTarget(container, x, y, w, h), text(std::move(labelText)), alignment(align),
      textFormat(&(*textFormats)[Resource::TextFormatList::Control]), textBrush(brush(Brushes::Text)) {
    // A label is never an input target.
    if (service)
        service->removeMouse(this);
}

// The same setup as the container constructor, for a label placed inside another control; it also
// leaves the mouse targets.
TextControl::TextControl(Window::WindowControl& parent, int x, int y, int w, int h, std::wstring labelText, int align)
    : WindowControlRenderTarget(parent, x, y, w, h), text(std::move(labelText)), alignment(align),
      textFormat(&(*textFormats)[Resource::TextFormatList::Control]), textBrush(brush(Brushes::Text)) {
    if (service)
        service->removeMouse(this);
}

void TextControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    int W = fullRect.w, H = fullRect.h;
    Resource::TextLayout layout(textFormat->get(), text.c_str());
    Platform::SizeF size = layout.getSize();
    int tw = ceilToInt(size.width), th = ceilToInt(size.height);
    // The text moves in by 2 pixels only when a border is drawn, which keeps it clear of the
    // 2-pixel frame drawn last.
    int pad = borderBrush ? 2 : 0;
    int x = pad, y = pad;
    switch (alignment) {
    // Vertical centring: a box 20 high with text 14 high and no border gives y = 0 + (20 - 14) / 2
    // = 3.
    case 0: y = pad + (H - th) / 2; break;
    case 1:
        x = pad + (W - tw) / 2;
        y = pad + (H - th) / 2;
        break;
    case 2:
        // The text is cut to W - 4 with the format's trimming sign, so a long label ends in that
        // sign instead of running past the box.
        layout.setTrimming(W - 4, textFormat->getTrimmingSign());
        y = pad + (H - th) / 2;
        break;
    default: break;
    }
    // The background goes down before the text so that the text stays on top; the border is drawn
    // after both.
    if (backgroundBrush)
        fillRectangle(0, 0, static_cast<float>(W), static_cast<float>(H), backgroundBrush);
    drawTextLayout(layout.get(), static_cast<float>(x), static_cast<float>(y), textBrush, true);
    if (borderBrush)
        drawRectangle(0, 0, W, H, borderBrush, 2);
}

// ---- TitleHeaderControl ------------------------------------------------------------------------

int TitleHeaderControl::headerHeight() { return Setting::TitleHeaderHeight + 2; }

// Both buttons are squares headerHeight() - 4 on a side, 2 pixels from the top; the menu button is
// at the left and the close button has x = -headerHeight().
TitleHeaderControl::TitleHeaderControl(ControlContainer& container, std::wstring headerTitle)
    : WindowControlRenderTarget(container, 0, 0, 0, headerHeight()), title(std::move(headerTitle)),
      menuButton(*this, 2, 2, headerHeight() - 4, headerHeight() - 4, &Media::IconShapes::menu, false),
      closeButton(*this, -headerHeight(), 2, headerHeight() - 4, headerHeight() - 4, &Media::IconShapes::cross, false) {
    if (service)
        service->removeMouse(this);
    Window::WindowClient* client = container.owner;
    if (client && client->isFloating()) {
        // The floating window has a real title bar.
        visible = menuButton.visible = closeButton.visible = false;
        // The header and both buttons are hidden and the rectangle collapses to zero width and
        // height at its corner.
        setRect(fullRect.x, fullRect.y, fullRect.x, fullRect.y);
        return;
    }
    // The buttons take the header's colour, so only their icons stand out from the strip.
    for (IconButtonControl* button : {&menuButton, &closeButton}) {
        button->bodyBrush = brush(Brushes::TitleHeader);
        button->iconBrush = brush(Brushes::Text);
    }
    // The menu is built fresh on each click, so the grouping check mark shows the client's current
    // state. The item that calls setFloating(true) appears only when client->kind is not 0.
    // menuExtender can add items before the menu is shown.
    menuButton.clickHandler = [this, client](ButtonControl&) {
        Window::PopupMenu menu;
        if (client) {
            if (client->kind != 0)
                menu.insertItem(L"ウィンドウを分離", [client] { client->setFloating(true); });
            auto group = menu.insertItem(L"ウィンドウのグループ化", [client] {
                if (client->service)
                    client->service->toggleGroup(client);
            });
            group.check(client->isGrouped());
        }
        if (menuExtender)
            menuExtender(menu);
        menu.show();
    };
    // A null client or one that is already hidden is left alone; otherwise the client is hidden
    // and the service lays the windows out again without it.
    closeButton.clickHandler = [client](ButtonControl&) {
        if (!client || client->isHidden())
            return;
        client->setVisible(false);
        if (client->service)
            client->service->updateLayout();
    };
}

void TitleHeaderControl::procPaint() {
    if (!paintable())
        return;
    {
        Window::ControlPaintScope scope(*this);
        float W = static_cast<float>(fullRect.w), H = static_cast<float>(fullRect.h);
        // The top T pixels are the title strip; the 2 extra pixels of headerHeight() below it are
        // filled with the background brush.
        int T = Setting::TitleHeaderHeight;
        fillRectangle(0, 0, W, static_cast<float>(T), brush(Brushes::TitleHeader));
        fillRectangle(0, static_cast<float>(T), W, H, brush(Brushes::Background));
        Resource::TextFormat& format = (*textFormats)[Resource::TextFormatList::ControlSmall];
        std::wstring shown = Translate::menuText(title);
        Resource::TextLayout layout(format.get(), shown.c_str());
        Platform::SizeF size = layout.getSize();
        // The text starts just past the square menu button, whose side is the header height minus
        // 4. The y formula centres the text in T: with T = 24 and text 16 high, y = (24 - 16) / 2
        // + 1 = 5.
        int x = fullRect.h + 2;
        drawTextLayout(layout.get(), static_cast<float>(x), static_cast<float>((T - ceilToInt(size.height)) / 2 + 1),
                       brush(Brushes::Text), true);
        if (!subtitle.empty()) {
            Resource::TextLayout sub(format.get(), subtitle.c_str());
            Platform::SizeF subSize = sub.getSize();
            // On the same line after the title.
            int subX = x + ceilToInt(size.width) + 9;
            drawTextLayout(sub.get(), static_cast<float>(subX), static_cast<float>((T - ceilToInt(subSize.height)) / 2 + 1),
                           brush(Brushes::Text), true);
        }
    }
    // The buttons paint after the scope has closed, over the finished header.
    menuButton.procPaint();
    closeButton.procPaint();
}

// ---- LayoutControl -----------------------------------------------------------------------------

LayoutControl::LayoutControl(ControlContainer& container, int x, int y, int w, int h)
    : WindowControl(container, x, y, w, h) {}

void LayoutControl::updateRect() {
    int bx = base ? base->x : 0, by = base ? base->y : 0, bw = base ? base->w : 0, bh = base ? base->h : 0;
    int left = (x < 0 ? bx + bw : bx) + x;
    int top = (y < 0 ? by + bh : by) + y;
    int right = std::max(w > 0 ? left + w : bx + bw + w, left);
    int bottom = std::max(h > 0 ? top + h : by + bh + h, top);
    int boxW = right - left, boxH = bottom - top;
    setRect(left + static_cast<int>(std::trunc(boxW * leftFraction)), top + static_cast<int>(std::trunc(boxH * topFraction)),
            left + static_cast<int>(std::trunc(boxW * rightFraction)),
            top + static_cast<int>(std::trunc(boxH * bottomFraction)));
}

// ---- RectControl -------------------------------------------------------------------------------

RectControl::RectControl(ControlContainer& container, int x, int y, int w, int h)
    : WindowControlRenderTarget(container, x, y, w, h) {}

// The fill goes down first, so whatever paintHandler draws inside the same scope appears on top of
// it.
void RectControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    if (fillBrush)
        fillRectangle(0, 0, static_cast<float>(fullRect.w), static_cast<float>(fullRect.h), fillBrush);
    if (paintHandler)
        paintHandler(*this);
}

} // namespace Control
