#pragma once
// The text editor of the widget library: single- or multi-line text drawn with the EditControl text
// format, a blinking caret, a selection, scrolling that keeps the caret in view, mouse selection
// with auto-scroll, word and then line selection by double click, the clipboard, a right-click
// edit menu, an optional character filter (an ECMAScript regular expression every typed character
// and inserted text goes through) and input-method support (the composition window at the caret).
// No undo of its own. Line breaks are stored as "\n" only.
//
// Text is held as wide characters (one per code point here), so a caret never falls inside a
// character; the surrogate rules of the editing primitives still hold for texts that carry UTF-16
// surrogate code units.
//
// Control::EditFocusGroup links the edit controls of one window so that Tab moves between them;
// Control::EditScrollBarControl is a vertical scroll bar bound to one edit control. UI thread only.

#include "core/timer.h"
#include "media/resource_service.h"
#include "media/text_resources.h"
#include "window/control/scroll_bar_control.h"

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace Window {
class PopupMenu;
}

namespace Control {

class EditScrollBarControl;

class EditFocusGroup {
public:
    virtual ~EditFocusGroup();
    virtual void setGroupFocus(bool on) = 0;
    virtual bool canTakeGroupFocus() = 0;
    // Shares the group and appends this member (Tab order).
    void join(std::shared_ptr<std::vector<EditFocusGroup*>> shared);
    // Tab: gives the focus to the next member (the previous one with backward) that can take it;
    // false when none did.
    bool moveGroupFocus(bool backward);

    std::shared_ptr<std::vector<EditFocusGroup*>> group;
};

class EditControl : public Window::WindowControlRenderTarget, public EditFocusGroup, public Resource::FontResource {
public:
    // Zero rectangle (the owner places it later).
    explicit EditControl(ControlContainer& container);
    // At x, full height of the container.
    EditControl(ControlContainer& container, int x, int width);
    ~EditControl() override;

    // Line ends normalised, the caret clamped, a selection past the end dropped, the layout made.
    void updateTextLayout();
    // Brings the caret into view and calls scrollHandler.
    void updateScroll();
    void updateImePosition();
    int getTextPosition(float x, float y);
    void editCursorUp(int lines);
    void editCursorDown(int lines);
    void deleteRange(int start, int end);
    void insertText(const std::wstring& s);
    void selectWordAt(int index);
    int lineStart(int index) const;
    int lineEnd(int index) const;
    void setCaret(int index);
    // After a caret move: the selection runs from the anchor to the caret, or none (anchor = caret).
    void extendSelection(bool extend);
    bool hasSelection() const { return selectionStart < selectionEnd; }
    void selectAll();
    // Takes the keyboard focus as a press does (caret shown and blinking).
    void takeFocus();

    void procMouseMove(int x, int y) override;
    void procMouseDrag(int x, int y) override;
    void procLeftDown(int x, int y) override;
    void procRightDown(int x, int y) override;
    void procMouseWheel(int x, int y, int delta) override;
    bool procKeyDown(int vk) override;
    bool procChar(wchar_t character) override;
    void procImeResult(const std::wstring& text) override;
    void procKillFocus(Window::WindowMouse* taker) override;
    bool procFocusIme(Window::ImeState* state) override;
    void procHover() override;
    void procPaint() override;
    virtual void appendEditMenu(Window::PopupMenu& menu);

    void setGroupFocus(bool on) override;
    bool canTakeGroupFocus() override;

    int selectionStart = 0, selectionEnd = 0;
    int scrollX = 0, scrollY = 0;
    Resource::TextFormat* textFormat;
    std::wstring text;
    int caret = 0;
    int anchor = 0;
    int textLength = 0;
    int contentWidth = 0, contentHeight = 0;
    int hitTestCapacity = 0;
    bool centreX = false, centreY = false;
    System::Timer caretTimer;
    bool caretVisible = false;
    bool contextMenuEnabled = false;
    EditScrollBarControl* scrollBar = nullptr;
    Platform::Ref<Platform::TextLayout> textLayout;
    Platform::Brush* backgroundBrush;
    std::function<void(EditControl&)> changeHandler;
    std::function<void(EditControl&)> scrollHandler;
    std::function<bool(int vk)> keyFilter;
    std::function<void(EditControl&)> hoverHandler;
    const std::wregex* inputPattern = nullptr;

protected:
    // What every user edit ends with: no selection, caret shown, scroll, repaint, changeHandler.
    void afterEdit();
    void deleteSelection();
    void typeCharacter(wchar_t c);
    void showCaret();
    void hidePointer();
    float lineHeight();
    int innerWidth() const;
    int innerHeight() const;
    // The caret's 1-pixel box in window coordinates, clipped to the visible rectangle.
    Window::Rect caretBox();
    void drawCaret(bool on);
};

class EditScrollBarControl : public ScrollBarControl {
public:
    EditScrollBarControl(ControlContainer& container, EditControl* edit, int x, int width);
    // Range and visible part from the edit's content and scroll.
    void synchronise();
    EditControl* edit;
};

} // namespace Control
