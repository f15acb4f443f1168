/*
 * Implements a field that shows its value on a flat button and becomes an inline text editor when
 * clicked, and a text strip with a clear box at its right end. In ButtonInputControl the button
 * and the edit share one child container, and only one of them is visible at a time. beginEdit
 * hides the button and gives the edit focus; losing focus calls endEdit, which swaps them back.
 * The changing flag brackets the user's typing: the first change calls changeBegin, and the next
 * beginEdit or endEdit calls changeEnd. Typed text reaches text only through setInputText.
 */
#include "window/control/text_input_control.h"

#include "media/style_set.h"
#include "platform/window/input.h"

#include <cmath>

namespace Control {

using Brushes = Resource::StyleBrushList;

// ---- ButtonInputControl ------------------------------------------------------------------------

ButtonInputControl::ButtonInputControl(ControlContainer& container, int x, int width)
    : WindowControlRenderTarget(container, x, 0, width, 0),
      textFormat(&(*textFormats)[Resource::TextFormatList::EditControl]),
      children(container.owner, depth, &visibleRect, &fullRect), button(children, *this), edit(children, *this) {
    // The edit stays hidden until beginEdit shows it in place of the button.
    edit.centreX = edit.centreY = true;
    edit.visible = false;
    // This runs on every change in the editor. An empty text falls back to defaultText, and a text
    // the pattern matches is committed at once, so commitHandler can run on each keystroke.
    // updateEdit is false so the editor keeps what the user typed. A text that does not match
    // leaves the value as it was.
    edit.changeHandler = [this](EditControl& e) {
        if (!changing) {
            changing = true;
            if (changeBegin)
                changeBegin(*this);
        }
        if (e.text.empty() && !defaultText.empty())
            setInputText(defaultText, false, true);
        if (pattern && std::regex_search(e.text, *pattern))
            setInputText(e.text, false, true);
    };
    // This lays out the two children right away, before any move arrives.
    procMove();
}

// Example with the pattern ^(\d+)$: "12" gives "12", "12a" gives defaultText, and a match without
// a first group gives an empty text. With no pattern at all the result is always defaultText. The
// return value is always true.
bool ButtonInputControl::setInputText(const std::wstring& s, bool updateEdit, bool notify) {
    std::wsmatch match;
    if (pattern && std::regex_search(s, match, *pattern))
        text = match.size() > 1 && match[1].matched ? match[1].str() : std::wstring();
    else
        text = defaultText;
    // The resulting value is copied back to the editor only on request.
    if (updateEdit) {
        edit.text = text;
        edit.updateTextLayout();
        edit.updateScroll();
    }
    if (notify && commitHandler)
        commitHandler(*this);
    return true;
}

// Any change bracket still open is closed before a new edit starts.
void ButtonInputControl::beginEdit() {
    if (changing) {
        changing = false;
        if (changeEnd)
            changeEnd(*this);
    }
    button.visible = false;
    edit.visible = true;
    edit.text = text;
    edit.updateTextLayout();
    // With everything selected, the caret at the end and the anchor at 0, the first key typed
    // replaces the old value.
    edit.selectAll();
    edit.caret = edit.textLength;
    edit.anchor = 0;
    if (edit.scrollBar)
        edit.takesWheel = true;
    if (edit.contextMenuEnabled)
        edit.takesRightButton = true;
    edit.updateScroll();
    // The edit is visible by now, so Edit::setGroupFocus hands this call to EditControl instead of
    // calling beginEdit again.
    edit.setGroupFocus(true);
    button.procPaint();
    edit.procPaint();
}

void ButtonInputControl::endEdit() {
    if (changing) {
        changing = false;
        if (changeEnd)
            changeEnd(*this);
    }
    button.visible = true;
    edit.visible = false;
    // Focus is released only while the edit holds it, which leaves another control's focus alone.
    if (service && service->focus == &edit)
        service->releaseFocus(nullptr);
    button.procPaint();
    if (service) {
        service->resetCursor();
        service->applyCursor();
    }
}

void ButtonInputControl::procMove() { children.updateChildLayout(); }

void ButtonInputControl::procPaint() {
    if (!paintable())
        return;
    if (edit.visible)
        edit.procPaint();
    else
        button.procPaint();
}

ButtonInputControl::Button::Button(ControlContainer& container, ButtonInputControl& field)
    : ButtonControl(container, 0, 0, 0, 0), owner(field) {}

// Any press on the button starts editing.
void ButtonInputControl::Button::procLeftDown(int, int) { owner.beginEdit(); }

void ButtonInputControl::Button::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    float W = static_cast<float>(fullRect.w), H = static_cast<float>(fullRect.h);
    // A disabled field shows only a grouping fill, without text.
    if (!enabled) {
        fillRectangle(0, 0, W, H, brush(Brushes::Grouping));
        return;
    }
    fillRectangle(0, 0, W, H,
                  brush(pressed ? Brushes::BorderFocus : hovered ? Brushes::ButtonBodyHover : Brushes::ButtonBody));
    // The placeholder is shown only while the value is empty.
    const std::wstring& shown = owner.text.empty() ? owner.placeholderText : owner.text;
    Resource::TextLayout layout(owner.textFormat->get(), shown.c_str());
    Platform::SizeF size = layout.getSize();
    int x = (fullRect.w - static_cast<int>(std::ceil(size.width))) / 2;
    int y = (fullRect.h - static_cast<int>(std::ceil(size.height))) / 2;
    drawTextLayout(layout.get(), static_cast<float>(x), static_cast<float>(y), brush(Brushes::Text), true);
}

ButtonInputControl::Edit::Edit(ControlContainer& container, ButtonInputControl& field)
    : EditControl(container), owner(field) {
    setPlacement(0, 0, 0, 0);
}

bool ButtonInputControl::Edit::procKeyDown(int vk) {
    // Return and Escape both release focus, and the kill-focus path ends the edit. What the change
    // handler has already committed stays in place.
    if (vk == Platform::VK_RETURN || vk == Platform::VK_ESCAPE) {
        if (service)
            service->releaseFocus(nullptr);
        return true;
    }
    return EditControl::procKeyDown(vk);
}

// The base handler runs first, then the owner swaps back to the button.
void ButtonInputControl::Edit::procKillFocus(Window::WindowMouse* taker) {
    EditControl::procKillFocus(taker);
    owner.endEdit();
}

void ButtonInputControl::Edit::setGroupFocus(bool on) {
    // When group focus reaches the hidden edit, it goes through beginEdit, which shows the edit
    // and comes back here with the edit visible.
    if (on && !visible) {
        owner.beginEdit();
        return;
    }
    EditControl::setGroupFocus(on);
}

// This follows the owner and not the edit's own visibility, so keyboard group focus can open a
// field that is still showing its button.
bool ButtonInputControl::Edit::canTakeGroupFocus() { return owner.visible && owner.enabled; }

// ---- TextClearButtonControl --------------------------------------------------------------------

TextClearButtonControl::TextClearButtonControl(ControlContainer& container, int x)
    : WindowControlRenderTarget(container, x, 0, 0, 0) {}

void TextClearButtonControl::procMouseEnter() {
    // The box appears only when there is a clear action and clearFilter, if set, allows it.
    if (clearAction && (!clearFilter || clearFilter()))
        clearShown = true;
    procPaint();
}

void TextClearButtonControl::procMouseLeave() {
    if (clearAction) {
        clearShown = false;
        overClear = false;
    }
    procPaint();
}

void TextClearButtonControl::procMouseMove(int x, int) {
    if (!clearShown)
        return;
    // The pointer is over the box in the last H - 2 pixels: with W 100 and H 20, from x = 82. The
    // control repaints only when that state changes.
    bool over = x >= fullRect.w - fullRect.h + 2;
    if (over != overClear) {
        overClear = over;
        procPaint();
    }
}

void TextClearButtonControl::procLeftDown(int, int) {
    // A press outside the box does nothing. The box is hidden before clearAction runs.
    if (!overClear)
        return;
    clearShown = false;
    overClear = false;
    if (clearAction)
        clearAction();
}

void TextClearButtonControl::procHover() {
    if (hoverHandler)
        hoverHandler();
}

void TextClearButtonControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    int W = fullRect.w, H = fullRect.h;
    Resource::TextLayout layout((*textFormats)[Resource::TextFormatList::Control].get(), text.c_str());
    Platform::SizeF size = layout.getSize();
    if (backgroundProvider)
        if (Platform::Brush* background = backgroundProvider())
            fillRectangle(0, 0, static_cast<float>(W), static_cast<float>(H), background);
    drawTextLayout(layout.get(), 0, static_cast<float>((H - static_cast<int>(std::ceil(size.height))) / 2),
                   brush(Brushes::Text), true);
    if (clearShown) {
        // The clear box is H - 4 wide and inset 2 pixels at top and bottom: with W 100 and H 20 it
        // spans x 84 to 100 and holds a 16-pixel cross.
        float x0 = static_cast<float>(W - H + 4);
        fillRectangle(x0, 2, static_cast<float>(W), static_cast<float>(H - 2),
                      brush(overClear ? Brushes::ButtonBodyHover : Brushes::ButtonBody));
        float side = static_cast<float>(H - 4);
        drawIcon(Media::IconShapes::cross, x0, 2, side, side, brush(Brushes::Text));
        drawRectangle(W - H + 4, 2, W, H - 2, brush(Brushes::Border), 1);
    }
}

} // namespace Control
