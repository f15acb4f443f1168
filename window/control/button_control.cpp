/*
 * Implements the button controls drawn on a render target. ButtonControl supplies the shared state
 * colours, border, tooltip and click. A click fires on the left press, not on release. The
 * subclasses differ only in what they paint over the body: centred or drop-down text, an icon
 * shape, a bitmap, a check mark, on/off bitmaps or styled text. RepeatClickButtonControl keeps
 * clicking on a timer until it loses capture. TextIconButtonControl adds a child mouse area over a
 * square at its right end that has its own click handler and tooltip. A slider at the end turns
 * vertical drag into a value change.
 */
#include "window/control/button_control.h"

#include "core/setting_service.h"
#include "core/singleton.h"
#include "media/style_set.h"
#include "media/text_resources.h"
#include "platform/window/input.h"
#include "window/tool_tips.h"

#include <algorithm>
#include <cmath>

namespace Control {

using Brushes = Resource::StyleBrushList;

namespace {

// Text sizes are rounded up, so a 40.2 px label counts as 41 px when centring.
int ceilInt(float v) { return static_cast<int>(std::ceil(v)); }

// Gives null when no setting service exists; callers then use their own defaults.
const Setting::SettingService::System* systemValues() {
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    return settings ? &settings->system : nullptr;
}

} // namespace

void showHoverToolTip(const std::wstring& text) { Window::ToolTips::showAtCursor(text, 0); }

// ---- ButtonControl -----------------------------------------------------------------------------

ButtonControl::ButtonControl(ControlContainer& container, int x, int y, int w, int h)
    : WindowControlRenderTarget(container, x, y, w, h) {}

ButtonControl::ButtonControl(Window::WindowControl& parent, int x, int y, int w, int h)
    : WindowControlRenderTarget(parent, x, y, w, h) {}

// Disabled takes precedence over pressed, and pressed over hovered.
Platform::Brush* ButtonControl::stateBrush() {
    if (!enabled)
        return brush(Brushes::ButtonBodyDisable);
    if (pressed)
        return brush(Brushes::ButtonBodyPress);
    if (hovered)
        return brush(Brushes::ButtonBodyHover);
    return brush(Brushes::ButtonBody);
}

Platform::Brush* ButtonControl::textBrush() { return brush(enabled ? Brushes::Text : Brushes::TextDisable); }

void ButtonControl::drawBorder() { drawRectangle(0, 0, fullRect.w, fullRect.h, brush(Brushes::Border), 2); }

// The click fires on the press. The repaint comes first so the pressed body is drawn before the
// handler runs.
void ButtonControl::procLeftDown(int, int) {
    if (service && service->pressed == this)
        service->takePress();
    procPaint();
    if (clickHandler)
        clickHandler(*this);
}

// Repaints on each change of hover or capture so the body follows stateBrush.
void ButtonControl::procMouseEnter() { procPaint(); }
void ButtonControl::procMouseLeave() { procPaint(); }
void ButtonControl::procCaptureLost() { procPaint(); }

void ButtonControl::procHover() {
    if (!toolTipText.empty())
        showHoverToolTip(toolTipText);
}

// ---- TextButtonControl -------------------------------------------------------------------------

TextButtonControl::TextButtonControl(ControlContainer& container, int x, int y, int w, int h, int style)
    : ButtonControl(container, x, y, w, h), textStyle(style) {}

TextButtonControl::TextButtonControl(ControlContainer& container, int width, std::wstring buttonText)
    : ButtonControl(container, 0, 0, width, 0), text(std::move(buttonText)) {}

TextButtonControl::TextButtonControl(ControlContainer& container) : ButtonControl(container, 0, 0, 0, 0) {
    setRect(0, 0, 0, 0);
}

// textStyle 0 centres the text. Style 1 sets it at th/6 from the left and adds a drop-down
// triangle. Style 2 centres it and trims it to W-4. Other values leave the text at the 3 px
// minimum. For example, with W=100, H=24 and text of 30×14, style 0 gives x 35 and y 5.
void TextButtonControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    int W = fullRect.w, H = fullRect.h;
    fillRectangle(0, 0, static_cast<float>(W), static_cast<float>(H), stateBrush());
    Resource::TextFormat& format = (*textFormats)[Resource::TextFormatList::Control];
    Resource::TextLayout layout(format.get(), text.c_str());
    Platform::SizeF size = layout.getSize();
    int tw = ceilInt(size.width), th = ceilInt(size.height);
    int x = 0, y = 0;
    switch (textStyle) {
    case 0:
        x = (W - tw) / 2;
        y = (H - th) / 2;
        break;
    case 1:
        x = th / 6;
        y = (H - th) / 2;
        break;
    case 2:
        // x uses the width measured before trimming, so text wider than the button gives a
        // negative x that is clamped to 3.
        layout.setTrimming(W - 4, format.getTrimmingSign());
        x = (W - tw) / 2;
        y = (H - th) / 2;
        break;
    default: break;
    }
    x = std::max(x, 3);
    y = std::max(y, 3);
    drawTextLayout(layout.get(), static_cast<float>(x), static_cast<float>(y), textBrush(), true);
    if (textStyle == 1) {
        // Gives a downward triangle 3v wide and 2v tall, ending th/4 from the right edge. With th
        // 15, v is 3, so it is 9 px wide and 6 px tall.
        float v = th / 5.0f, x0 = W - th * 0.25f, yc = H * 0.5f;
        float triangle[6] = {x0, yc - v, x0 - 3 * v, yc - v, x0 - 1.5f * v, yc + v};
        fillPath(triangle, brush(Brushes::Text));
    }
    drawBorder();
}

// ---- TextButtonWheelControl --------------------------------------------------------------------

TextButtonWheelControl::TextButtonWheelControl(ControlContainer& container, int x, int y, int w, int h)
    : TextButtonControl(container, x, y, w, h, 1) {}

// The wheel is taken only while the pointer is over the button, and only when a handler exists.
void TextButtonWheelControl::procMouseEnter() {
    if (wheelHandler)
        takesWheel = true;
    procPaint();
}

void TextButtonWheelControl::procMouseLeave() {
    if (wheelHandler)
        takesWheel = false;
    procPaint();
}

// Needs a handler and hover; wheelFilter can still turn the wheel away.
bool TextButtonWheelControl::acceptsWheel() {
    if (!wheelHandler || !hovered)
        return false;
    return wheelFilter ? wheelFilter(*this) : true;
}

void TextButtonWheelControl::procMouseWheel(int, int, int delta) {
    if (wheelHandler && hovered)
        wheelHandler(*this, delta);
}

// ---- IconButtonControl -------------------------------------------------------------------------

IconButtonControl::IconButtonControl(ControlContainer& container, int x, int y, int w, int h,
                                     const Media::IconShape* shape, bool isFramed)
    : ButtonControl(container, x, y, w, h), icon(shape), framed(isFramed) {}

IconButtonControl::IconButtonControl(Window::WindowControl& parent, int x, int y, int w, int h,
                                     const Media::IconShape* shape, bool isFramed)
    : ButtonControl(parent, x, y, w, h), icon(shape), framed(isFramed) {}

// The body uses bodyBrush only when it is set with iconBrush and the button is idle. Otherwise a
// framed or iconBrush button gets the state colour, and an unframed button without iconBrush gets
// bodyBrush alone. The icon takes iconBrush, else the text colour when framed, else the state
// colour, so a bare icon itself shows hover and press.
void IconButtonControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    float W = static_cast<float>(fullRect.w), H = static_cast<float>(fullRect.h);
    if (framed || iconBrush) {
        bool idle = !hovered && !pressed;
        fillRectangle(0, 0, W, H, bodyBrush && iconBrush && idle ? bodyBrush : stateBrush());
    } else if (bodyBrush) {
        fillRectangle(0, 0, W, H, bodyBrush);
    }
    Platform::Brush* colour = iconBrush ? iconBrush : framed ? textBrush() : stateBrush();
    if (icon)
        drawIcon(*icon, 0, 0, W, H, colour);
    if (framed)
        drawBorder();
}

// ---- RepeatClickButtonControl ------------------------------------------------------------------

RepeatClickButtonControl::RepeatClickButtonControl(ControlContainer& container)
    : IconButtonControl(container, 0, 0, 0, 0, nullptr, false) {
    setRect(0, 0, 0, 0);
}

RepeatClickButtonControl::RepeatClickButtonControl(ControlContainer& container, const Media::IconShape* shape)
    : IconButtonControl(container, 0, 0, 0, 0, shape, false) {
    setRect(0, 0, 0, 0);
}

RepeatClickButtonControl::RepeatClickButtonControl(ControlContainer& container, int x, int width,
                                                   const Media::IconShape* shape)
    : IconButtonControl(container, x, 0, width, 0, shape, true) {}

// The timer's callbacks capture this, so they are cleared before the button goes.
RepeatClickButtonControl::~RepeatClickButtonControl() { repeatTimer.clear(); }

void RepeatClickButtonControl::click() {
    if (clickHandler)
        clickHandler(*this);
}

// pressHandler runs before the first click. The first click is immediate. After keyRepeatDelay
// (500 without settings) it clicks again and sets the timer anew with keyRepeatInterval (100
// without settings).
void RepeatClickButtonControl::procLeftDown(int, int) {
    if (pressHandler)
        pressHandler(*this);
    if (service && service->pressed == this)
        service->takePress();
    procPaint();
    click();
    const auto* values = systemValues();
    uint32_t delay = values ? static_cast<uint32_t>(values->keyRepeatDelay) : 500;
    uint32_t interval = values ? static_cast<uint32_t>(values->keyRepeatInterval) : 100;
    repeatTimer.set(delay, [this, interval] {
        click();
        repeatTimer.set(interval, [this] { click(); });
    });
}

// Losing capture is the release: repeats stop before releaseHandler is told.
void RepeatClickButtonControl::procCaptureLost() {
    repeatTimer.clear();
    procPaint();
    if (releaseHandler)
        releaseHandler(*this);
}

// ---- BitmapButtonControl -----------------------------------------------------------------------

BitmapButtonControl::BitmapButtonControl(ControlContainer& container, int x, int y, int w, int h,
                                         Platform::Bitmap* image, bool isFramed, Platform::Brush* idle)
    : ButtonControl(container, x, y, w, h), bitmap(image), framed(isFramed), idleBrush(idle) {}

BitmapButtonControl::BitmapButtonControl(Window::WindowControl& parent, int x, int y, int w, int h,
                                         Platform::Bitmap* image, bool isFramed, Platform::Brush* idle)
    : ButtonControl(parent, x, y, w, h), bitmap(image), framed(isFramed), idleBrush(idle) {}

// Without idleBrush there is no body fill at all. With one, the state colour is used only when
// framed, hovered or pressed.
void BitmapButtonControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    int W = fullRect.w, H = fullRect.h;
    if (idleBrush)
        fillRectangle(0, 0, static_cast<float>(W), static_cast<float>(H),
                      framed || hovered || pressed ? stateBrush() : idleBrush);
    if (bitmap)
        drawBitmap(bitmap, 0, 0, W, H, 1.0f);
    if (framed)
        drawBorder();
}

// ---- CheckButtonControl and its kinds ----------------------------------------------------------

CheckButtonControl::CheckButtonControl(ControlContainer& container, int x, int y, int w, int h)
    : ButtonControl(container, x, y, w, h), idleBrush(brush(Brushes::Grouping)) {}

CheckButtonControl::CheckButtonControl(Window::WindowControl& parent, int x, int y, int w, int h)
    : ButtonControl(parent, x, y, w, h), idleBrush(brush(Brushes::Grouping)) {}

// Replaces clickHandler, so any earlier click handler is lost. The state flips and repaints before
// checkHandler runs, so the handler reads the new checked value.
void CheckButtonControl::setCheckHandler(std::function<void(CheckButtonControl&)> handler) {
    checkHandler = std::move(handler);
    clickHandler = [](ButtonControl& button) {
        auto& check = static_cast<CheckButtonControl&>(button);
        check.checked = !check.checked;
        check.procPaint();
        if (check.checkHandler)
            check.checkHandler(check);
    };
}

void CheckButtonControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    // A framed checked button keeps the state colour as if active. Otherwise the provider wins
    // over idleBrush, which starts as the Grouping brush, and a null result skips the fill.
    Platform::Brush* body = hovered || pressed || (framed && checked)
                                ? stateBrush()
                                : (idleBrushProvider ? idleBrushProvider() : idleBrush);
    if (body)
        fillRectangle(0, 0, static_cast<float>(fullRect.w), static_cast<float>(fullRect.h), body);
    drawContent();
    if (framed)
        drawBorder();
}

// Draws straight on target, so it adds originX/originY itself. With a 20 px shorter side the tick
// runs (4,10) to (8,15) to (16,5) and is 2.2 px wide.
void CheckButtonControl::drawContent() {
    if (!checked)
        return;
    float m = static_cast<float>(std::min(fullRect.w, fullRect.h));
    Platform::Brush* text = brush(Brushes::Text);
    float ox = static_cast<float>(originX), oy = static_cast<float>(originY);
    target->drawLine({0.2f * m + ox, 0.5f * m + oy}, {0.4f * m + ox, 0.75f * m + oy}, *text, 0.11f * m);
    target->drawLine({0.4f * m + ox, 0.75f * m + oy}, {0.8f * m + ox, 0.25f * m + oy}, *text, 0.11f * m);
}

CheckBitmapButtonControl::CheckBitmapButtonControl(ControlContainer& container, int x, int y, int w, int h,
                                                   bool isFramed)
    : CheckButtonControl(container, x, y, w, h) {
    framed = isFramed;
}

CheckBitmapButtonControl::CheckBitmapButtonControl(Window::WindowControl& parent, int x, int y, int w, int h,
                                                   bool isFramed)
    : CheckButtonControl(parent, x, y, w, h) {
    framed = isFramed;
}

void CheckBitmapButtonControl::drawContent() {
    Platform::Bitmap* image = checked ? onBitmap : offBitmap;
    if (image)
        drawBitmap(image, 0, 0, fullRect.w, fullRect.h, 1.0f);
}

CheckTextButtonControl::CheckTextButtonControl(ControlContainer& container, int x, int y, int w, int h)
    : CheckButtonControl(container, x, y, w, h) {}

// Plain labels use the shared control format. Bold or italic labels get their own format, which is
// rebuilt only when the shared format or either flag changes.
Platform::TextFormat* CheckTextButtonControl::labelFormat() {
    Platform::TextFormat* control = (*textFormats)[Resource::TextFormatList::Control].get();
    if (!boldText && !italicText)
        return control;
    if (!styled_ || styledFrom_ != control || styledBold_ != boldText || styledItalic_ != italicText) {
        // An italic sans "I" is still a bare stroke: the italic label takes the serif face, whose
        // "I" has its bars.
        const std::wstring family = italicText ? L"serif" : control->familyName();
        styled_ = Platform::Ref<Platform::TextFormat>(
            Platform::TextFormat::create(family, control->fontSize(), boldText, italicText));
        styledFrom_ = control;
        styledBold_ = boldText;
        styledItalic_ = italicText;
    }
    return styled_.get();
}

void CheckTextButtonControl::drawContent() {
    Resource::TextLayout layout(labelFormat(), text.c_str());
    Platform::SizeF size = layout.getSize();
    int x = std::max((fullRect.w - ceilInt(size.width)) / 2, 2);
    int y = std::max((fullRect.h - ceilInt(size.height)) / 2, 2);
    // Checked labels use the text colour and unchecked ones the disabled colour, so the label
    // itself shows the state.
    drawTextLayout(layout.get(), static_cast<float>(x), static_cast<float>(y),
                   brush(checked ? Brushes::Text : Brushes::TextDisable), true);
}

// ---- TextIconButtonControl ---------------------------------------------------------------------

TextIconButtonControl::IconControl::IconControl(TextIconButtonControl& button)
    : WindowMouse(button.window, &area, 300), owner(button) {
    // Stays hidden until procMove finds an icon bitmap.
    visible = false;
}

// Icon presses go to iconClickHandler, not to the button's clickHandler.
void TextIconButtonControl::IconControl::procLeftDown(int, int) {
    if (owner.iconClickHandler)
        owner.iconClickHandler(owner);
}

void TextIconButtonControl::IconControl::procHover() {
    if (!owner.iconToolTipText.empty())
        showHoverToolTip(owner.iconToolTipText);
}

// The owner draws the icon square, so the owner repaints.
void TextIconButtonControl::IconControl::procMouseEnter() { owner.procPaint(); }
void TextIconButtonControl::IconControl::procMouseLeave() { owner.procPaint(); }
void TextIconButtonControl::IconControl::procCaptureLost() { owner.procPaint(); }

TextIconButtonControl::TextIconButtonControl(ControlContainer& container, int width, std::wstring buttonText)
    : ButtonControl(container, 0, 0, width, 0), text(std::move(buttonText)), iconControl(*this) {
    procMove();
}

// The icon square sits at the right end of visibleRect and has the rect's height as its side. For
// example, {10,5,120,24} gives {106,5,24,24}.
void TextIconButtonControl::procMove() {
    const Window::Rect& v = visibleRect;
    iconControl.visible = iconBitmap != nullptr;
    iconControl.area = {v.x + v.w - v.h, v.y, v.h, v.h};
}

void TextIconButtonControl::procPaint() {
    if (!paintable())
        return;
    // Recomputes the square before drawing, so a moved button or a newly set bitmap is picked up.
    procMove();
    Window::ControlPaintScope scope(*this);
    int W = fullRect.w, H = fullRect.h;
    fillRectangle(0, 0, static_cast<float>(W), static_cast<float>(H), stateBrush());
    Resource::TextLayout layout((*textFormats)[Resource::TextFormatList::Control].get(), text.c_str());
    Platform::SizeF size = layout.getSize();
    int x = std::max((W - ceilInt(size.width)) / 2, 3);
    int y = std::max((H - ceilInt(size.height)) / 2, 3);
    drawTextLayout(layout.get(), static_cast<float>(x), static_cast<float>(y), textBrush(), true);
    if (iconBitmap) {
        // The square in the control's own coordinates.
        int left = iconControl.area.x - fullRect.x, top = iconControl.area.y - fullRect.y, side = iconControl.area.w;
        // A hovered square gets a state fill and the full-opacity bitmap; otherwise the bitmap is
        // drawn at 0.7 opacity. It is inset 3 px on each side either way.
        if (iconControl.hovered) {
            size_t fill = !iconControl.enabled ? Brushes::ButtonBodyDisable
                          : iconControl.pressed ? Brushes::ButtonBodyPress
                                                : Brushes::ButtonBodyHover;
            fillRectangle(static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + side),
                          static_cast<float>(top + side), brush(fill));
            drawBitmap(iconBitmap, left + 3, top + 3, left + side - 3, top + side - 3, 1.0f);
        } else {
            drawBitmap(iconBitmap, left + 3, top + 3, left + side - 3, top + side - 3, 0.7f);
        }
    }
    drawBorder();
}

} // namespace Control

namespace Component {

void SliderButtonControl::procLeftDown(int x, int y) {
    if (service)
        service->beginDrag(x, y, service->cursor(Window::WindowMouseService::MouseCursor::Program143));
    procPaint();
    showToolTip(getValueText());
    // The start value is kept so each drag step is measured from it, not from the last step.
    dragStartValue = getValue();
}

void SliderButtonControl::procMouseDrag(int, int dy) {
    // Halves the vertical drag and flips its sign, with integer truncation: dy -10 gives 5 and dy
    // 7 gives -3.
    setValue(dragStartValue, dy / -2);
    showToolTip(getValueText());
}

} // namespace Component
