/*
 * A multi-line text field: the text lives in a wide string that is rebuilt into a text layout
 * after every change, with caret, anchor and selection indices into it, scroll offsets, and a
 * caret blink timer. procKeyDown handles movement keys and turns clipboard and delete keys into
 * the control codes that procChar handles. procChar and procImeResult edit the text and then share
 * afterEdit, which collapses the selection, restarts the blink, scrolls the caret into view, moves
 * the IME window, repaints and calls changeHandler. Pointer input hit-tests inside a 4-pixel
 * padding. EditFocusGroup passes focus around a ring on Tab, and EditScrollBarControl keeps a
 * scroll bar and scrollY in step in both directions.
 */
#include "window/control/edit_control.h"

#include "core/clipboard.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "media/style_set.h"
#include "platform/window/frame_window.h"
#include "platform/window/input.h"
#include "window/tool_tips.h"
#include "window/window_menu.h"

#include <algorithm>
#include <cmath>

namespace Control {

using Brushes = Resource::StyleBrushList;

namespace {

// UTF-16 surrogate halves: a character outside the basic plane is a high unit followed by a low
// one, and caret moves and deletions below keep such a pair together.
bool isHigh(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The 20 word delimiters; characters from 256 up never delimit.
bool isDelimiter(wchar_t c) {
    switch (c) {
    case L' ': case L',': case L'(': case L')': case L'{': case L'}': case L'[': case L']': case L'=':
    case L'+': case L'-': case L'/': case L'*': case L'<': case L'>': case L'#': case L'|': case L'"':
    case L'\n': case L'\t':
        return true;
    default:
        return false;
    }
}

// Falls back to 500 ms when no setting service instance exists.
int caretBlinkTime() {
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    return settings ? settings->system.caretBlinkTime : 500;
}

bool shiftDown() { return Platform::isKeyDown(Platform::VK_SHIFT); }
bool ctrlDown() { return Platform::isKeyDown(Platform::VK_CONTROL); }

} // namespace

// ---- focus group -------------------------------------------------------------------------------

EditFocusGroup::~EditFocusGroup() {
    // The remaining members no longer pass the focus by Tab.
    if (group)
        group->clear();
    // The clear above empties the vector every member shares, so their moveGroupFocus stops at its
    // size check; this drops only this member's share.
    group.reset();
}

// Tab order is join order; joining the same vector twice lists this member twice.
void EditFocusGroup::join(std::shared_ptr<std::vector<EditFocusGroup*>> shared) {
    group = std::move(shared);
    group->push_back(this);
}

// Steps round the ring from this member, skipping any that cannot take focus. Example with three
// members, this at index 0, backward: it tries index 2, then 1. Returns false when alone, when not
// listed, or when no other member qualifies.
bool EditFocusGroup::moveGroupFocus(bool backward) {
    if (!group || group->size() <= 1)
        return false;
    int n = static_cast<int>(group->size());
    auto at = std::find(group->begin(), group->end(), this);
    if (at == group->end())
        return false;
    int e = static_cast<int>(at - group->begin());
    int d = backward ? -1 : 1;
    for (int i = 1; i < n; ++i) {
        // Adding n keeps the index non-negative on backward steps, since d*i is never below
        // -(n-1).
        EditFocusGroup* candidate = (*group)[(e + n + d * i) % n];
        if (candidate->canTakeGroupFocus()) {
            // This member loses focus first, so its selection and blink timer are cleared before
            // the candidate takes the focus.
            setGroupFocus(false);
            candidate->setGroupFocus(true);
            return true;
        }
    }
    return false;
}

// ---- construction and layout -------------------------------------------------------------------

EditControl::EditControl(ControlContainer& container)
    : WindowControlRenderTarget(container, 0, 0, 0, 0),
      textFormat(&(*textFormats)[Resource::TextFormatList::EditControl]), backgroundBrush(brush(Brushes::Background)) {
    // updateScroll hit-tests the caret in textLayout, so the layout must be built before the
    // scroll is computed.
    setRect(0, 0, 0, 0);
    updateTextLayout();
    updateScroll();
}

EditControl::EditControl(ControlContainer& container, int x, int width)
    : WindowControlRenderTarget(container, x, 0, width, 0),
      textFormat(&(*textFormats)[Resource::TextFormatList::EditControl]), backgroundBrush(brush(Brushes::Background)) {
    updateTextLayout();
    updateScroll();
}

// The blink callback captures this, so the timer is cleared before the control goes away.
EditControl::~EditControl() { caretTimer.clear(); }

float EditControl::lineHeight() { return textFormat->getLineHeight(); }

// The 4-pixel padding on each side is subtracted, giving 0 below 9 pixels: width 8 gives 0, width
// 20 gives 12.
int EditControl::innerWidth() const { return visibleRect.w < 9 ? 0 : visibleRect.w - 8; }
int EditControl::innerHeight() const { return visibleRect.h < 9 ? 0 : visibleRect.h - 8; }

// Turns CR and CRLF into LF ("a\r\nb\rc" becomes "a\nb\nc"), so every index and line scan sees
// only '\n'. It then clamps the caret, rebuilds the layout and records its size.
void EditControl::updateTextLayout() {
    if (text.find(L'\r') != std::wstring::npos) {
        std::wstring normal;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == L'\r') {
                normal.push_back(L'\n');
                if (i + 1 < text.size() && text[i + 1] == L'\n')
                    ++i;
            } else {
                normal.push_back(text[i]);
            }
        }
        text = std::move(normal);
    }
    textLength = static_cast<int>(text.size());
    caret = std::clamp(caret, 0, textLength);
    // The selection is kept unless it now reaches past the end of the text; in that case it is
    // dropped and the anchor is set to the caret.
    if (hasSelection() && selectionEnd > textLength) {
        anchor = caret;
        selectionStart = selectionEnd = 0;
    }
    textLayout.reset(Resource::TextLayout::create(textFormat->get(), text.c_str(), 0));
    Platform::TextMetrics metrics = textLayout->metrics();
    // The line count gates the selection highlight in procPaint.
    hitTestCapacity = static_cast<int>(metrics.lineCount);
    contentWidth = static_cast<int>(std::ceil(metrics.widthIncludingTrailingWhitespace));
    contentHeight = static_cast<int>(std::ceil(metrics.height));
}

void EditControl::updateScroll() {
    float x = 0, y = 0;
    auto box = textLayout->hitTestTextPosition(static_cast<uint32_t>(caret), false, &x, &y);
    int lh = static_cast<int>(std::ceil(lineHeight()));
    int mx = std::min(visibleRect.w / 4, 2 * lh);
    int my = std::min(visibleRect.h / 4, lh);
    int iw = innerWidth(), ih = innerHeight();
    scrollX = std::max(scrollX, static_cast<int>(std::trunc(box.left + box.width)) + mx - iw);
    scrollX = std::min(scrollX, static_cast<int>(std::trunc(box.left)) - mx);
    scrollY = std::max(scrollY, static_cast<int>(std::trunc(box.top + box.height)) + my - ih);
    scrollY = std::min(scrollY, static_cast<int>(std::trunc(box.top)) - my);
    scrollX = std::max(scrollX, 0);
    scrollY = std::max(scrollY, 0);
    // Centring comes after the clamp to 0, so it can give a negative offset: content 100 wide in
    // iw 192 gives scrollX -46, which moves the text right.
    if (centreX && contentWidth + mx / 2 < iw)
        scrollX = (contentWidth - iw) / 2;
    if (centreY && contentHeight + my / 2 < ih)
        scrollY = (contentHeight - ih) / 2;
    // No scrolling beyond the content's end plus half a margin; the max with 0 keeps a negative
    // centring offset.
    scrollX = std::min(scrollX, std::max(mx / 2 + contentWidth - iw, 0));
    scrollY = std::min(scrollY, std::max(contentHeight + my / 2 - ih, 0));
    if (scrollHandler)
        scrollHandler(*this);
}

// Places the IME composition window at the caret in window coordinates (padding plus 4 across and
// 5 down) and bounds it by the full rectangle. It is skipped unless this control is focused and
// the IME is associated.
void EditControl::updateImePosition() {
    if (!focused || !service || !service->imeAssociated)
        return;
    float x = 0, y = 0;
    textLayout->hitTestTextPosition(static_cast<uint32_t>(caret), false, &x, &y);
    Platform::setImeCompositionWindow(
        window, {fullRect.x + static_cast<int>(x) - scrollX + 4, fullRect.y + static_cast<int>(y) - scrollY + 5},
        {fullRect.x, fullRect.y, fullRect.x + fullRect.w, fullRect.y + fullRect.h});
}

// Takes layout coordinates, so callers subtract the padding and add the scroll. A hit on a
// character's trailing half returns the index after it.
int EditControl::getTextPosition(float x, float y) {
    bool trailing = false, inside = false;
    auto hit = textLayout->hitTestPoint(x, y, &trailing, &inside);
    int position = static_cast<int>(hit.textPosition);
    if (trailing && position < textLength)
        ++position;
    return position;
}

// A caret that lands on a low surrogate is moved past it, so it never splits a pair.
void EditControl::setCaret(int index) {
    caret = std::clamp(index, 0, textLength);
    if (caret < textLength && isLow(text[caret]))
        ++caret;
}

// With extend the selection spans anchor to caret in either order; otherwise the anchor follows
// the caret and the selection is emptied.
void EditControl::extendSelection(bool extend) {
    if (extend) {
        anchor = std::clamp(anchor, 0, textLength);
        selectionStart = std::min(anchor, caret);
        selectionEnd = std::max(anchor, caret);
    } else {
        anchor = caret;
        selectionStart = selectionEnd = 0;
    }
}

// Aims half a line above the caret box's top, in the caret's column, then lines-1 heights further
// up. Example: box top 32, height 16 gives y0=24. On the first line y0 is -8, which lies above the
// hit line's top of 0, so the caret stays.
void EditControl::editCursorUp(int lines) {
    float x = 0, y = 0;
    auto box = textLayout->hitTestTextPosition(static_cast<uint32_t>(caret), false, &x, &y);
    float y0 = box.top - 0.5f * box.height;
    bool trailing = false, inside = false;
    auto hit = textLayout->hitTestPoint(box.left, y0 - (lines - 1) * box.height, &trailing, &inside);
    if (hit.top > y0)
        return; // already on the first line
    setCaret(static_cast<int>(hit.textPosition) + (trailing ? 1 : 0));
}

// Aims at the middle of the next line (top plus 1.5 heights). If the hit line ends above that
// point, there is no line below and the caret stays.
void EditControl::editCursorDown(int lines) {
    float x = 0, y = 0;
    auto box = textLayout->hitTestTextPosition(static_cast<uint32_t>(caret), false, &x, &y);
    float y0 = box.top + 1.5f * box.height;
    bool trailing = false, inside = false;
    auto hit = textLayout->hitTestPoint(box.left, y0 + (lines - 1) * box.height, &trailing, &inside);
    if (y0 > hit.top + hit.height)
        return; // already on the last line
    setCaret(static_cast<int>(hit.textPosition) + (trailing ? 1 : 0));
}

// Scans back from i-1 for '\n'. In "ab\ncd", i=4 gives 3, and i=3 also gives 3 because the newline
// before it ends the scan.
int EditControl::lineStart(int i) const {
    if (i <= 0 || text.empty())
        return 0;
    int from = std::min(textLength - 1, i - 1);
    for (int k = from; k >= 0; --k)
        if (text[k] == L'\n')
            return k + 1;
    return 0;
}

// The index of the first '\n' at or after i, or the text length; in "ab\ncd", i=1 gives 2.
int EditControl::lineEnd(int i) const {
    if (i >= textLength)
        return textLength;
    size_t at = text.find(L'\n', static_cast<size_t>(std::max(i, 0)));
    return at == std::wstring::npos ? textLength : static_cast<int>(at);
}

// Selects the run of non-delimiters around i. In "f(ab, c)", i=3 selects indices 2 to 4 ("ab").
// When the same word is already selected, as on a repeated double click, it widens to the whole
// line. An i on a delimiter selects the word before it.
void EditControl::selectWordAt(int i) {
    int start = 0;
    if (i > 0 && !text.empty()) {
        for (int k = std::min(i - 1, textLength - 1); k >= 0; --k)
            if (isDelimiter(text[k])) {
                start = k + 1;
                break;
            }
    }
    int end = textLength;
    if (i < textLength)
        for (int k = std::max(i, 0); k < textLength; ++k)
            if (isDelimiter(text[k])) {
                end = k;
                break;
            }
    if (hasSelection() && selectionStart == start && selectionEnd == end) {
        selectionStart = lineStart(i);
        selectionEnd = lineEnd(i);
    } else {
        selectionStart = start;
        selectionEnd = end;
    }
}

void EditControl::selectAll() {
    selectionStart = 0;
    selectionEnd = textLength;
}

// ---- editing -----------------------------------------------------------------------------------

void EditControl::deleteRange(int a, int b) {
    // The start is clamped into the text and the end into start..length. A caret after the start
    // moves back by the removed count, but not below the start: caret 10 with range 4..7 goes to
    // 7, and caret 5 goes to 4.
    int d = std::clamp(a, 0, textLength);
    int e = std::clamp(b, d, textLength) - d;
    if (e <= 0)
        return;
    if (d < caret)
        caret = std::max(d, caret - e);
    text.erase(static_cast<size_t>(d), static_cast<size_t>(e));
    updateTextLayout();
}

// The selection is emptied before deleteRange so that updateTextLayout inside it does not check
// the old bounds.
void EditControl::deleteSelection() {
    if (!hasSelection())
        return;
    int start = selectionStart, end = selectionEnd;
    selectionStart = selectionEnd = 0;
    deleteRange(start, end);
    anchor = caret;
}

// With inputPattern set, only the concatenated matches are kept: the pattern [0-9] turns "a1b23"
// into "123". The text goes in at the caret and the caret ends after it. Callers remove the
// selection first.
void EditControl::insertText(const std::wstring& s) {
    std::wstring kept;
    if (!inputPattern) {
        kept = s;
    } else {
        for (std::wsregex_iterator it(s.begin(), s.end(), *inputPattern), end; it != end; ++it)
            kept += it->str();
    }
    if (kept.empty())
        return;
    text.insert(static_cast<size_t>(caret), kept);
    caret += static_cast<int>(kept.size());
    updateTextLayout();
}

// The selection is removed before the pattern check, so a rejected character still deletes the
// selected text.
void EditControl::typeCharacter(wchar_t c) {
    deleteSelection();
    std::wstring one(1, c);
    if (inputPattern && !std::regex_match(one, *inputPattern))
        return;
    text.insert(static_cast<size_t>(caret), one);
    ++caret;
    updateTextLayout();
}

// The caret is shown at once and the blink interval restarts; each time the timer fires the
// visibility flips and only the caret box is redrawn.
void EditControl::showCaret() {
    caretVisible = true;
    caretTimer.set(static_cast<uint32_t>(caretBlinkTime()), [this] {
        caretVisible = !caretVisible;
        drawCaret(caretVisible);
    });
}

// Hides the mouse pointer while the keyboard is used.
void EditControl::hidePointer() {
    if (!service)
        return;
    service->setCursor(service->cursor(Window::WindowMouseService::MouseCursor::Hidden));
}

// The shared tail of every edit. The scroll is updated before the IME position and the paint,
// because both use the new offsets.
void EditControl::afterEdit() {
    anchor = caret;
    selectionStart = selectionEnd = 0;
    showCaret();
    updateScroll();
    updateImePosition();
    procPaint();
    hidePointer();
    if (changeHandler)
        changeHandler(*this);
}

// ---- keys and characters -----------------------------------------------------------------------

bool EditControl::procKeyDown(int vk) {
    // A key the filter takes also has its character messages discarded, so procChar does not act
    // on it as well.
    if (keyFilter && keyFilter(vk)) {
        Platform::discardCharMessages();
        return true;
    }
    bool ctrl = ctrlDown(), shift = shiftDown();
    switch (vk) {
    case Platform::VK_PRIOR:
    case Platform::VK_NEXT: {
        // A page is the number of whole lines in the inner height, at least 1: height 100 with
        // 16-pixel lines moves 6 lines.
        int k = std::max(1, static_cast<int>(std::trunc(innerHeight() / std::max(lineHeight(), 1.0f))));
        if (vk == Platform::VK_PRIOR)
            editCursorUp(k);
        else
            editCursorDown(k);
        break;
    }
    case Platform::VK_END: caret = ctrl ? textLength : lineEnd(caret); break;
    case Platform::VK_HOME: caret = ctrl ? 0 : lineStart(caret); break;
    case Platform::VK_LEFT:
        // One unit back; landing on a low half whose previous unit is a high half steps over the
        // whole pair. The min with the length pulls back a caret that is past the end.
        caret = std::max(std::min(caret - 1, textLength), 0);
        if (caret > 0 && isLow(text[caret]) && isHigh(text[caret - 1]))
            --caret;
        break;
    case Platform::VK_UP: editCursorUp(1); break;
    case Platform::VK_RIGHT:
        caret = std::min(caret + 1, textLength);
        if (caret < textLength && isLow(text[caret]))
            ++caret;
        break;
    case Platform::VK_DOWN: editCursorDown(1); break;
    // Ctrl+Insert copies (code 3) and Shift+Insert pastes (22). Shift+Delete cuts (24) when there
    // is a selection and otherwise backspaces (8). Any other Delete deletes forward (127).
    case Platform::VK_INSERT:
        if (ctrl)
            return procChar(3);
        if (shift)
            return procChar(22);
        return false;
    case Platform::VK_DELETE:
        if (shift && !ctrl)
            return procChar(hasSelection() ? 24 : 8);
        return procChar(127);
    default:
        return false;
    }
    // Movement keys finish here: Shift grows the selection from the anchor, and any other movement
    // collapses it.
    extendSelection(shift);
    showCaret();
    updateScroll();
    updateImePosition();
    procPaint();
    hidePointer();
    return true;
}

// Takes ASCII control codes: 1 (Ctrl+A) select all, 3 (Ctrl+C) copy, 8 backspace, 9 tab, 13 enter,
// 22 (Ctrl+V) paste, 24 (Ctrl+X) cut, 127 delete. Other codes below 32 are consumed and do
// nothing.
bool EditControl::procChar(wchar_t c) {
    switch (c) {
    case 1:
        selectAll();
        updateScroll();
        procPaint();
        hidePointer();
        return true;
    case 3:
        if (hasSelection())
            System::Clipboard::setText(text.substr(selectionStart, selectionEnd - selectionStart));
        return true;
    case 8:
        if (hasSelection()) {
            deleteSelection();
        } else if (caret > 0) {
            // Backspace removes both halves when the two units before the caret form a surrogate
            // pair.
            int count = caret >= 2 && isHigh(text[caret - 2]) && isLow(text[caret - 1]) ? 2 : 1;
            deleteRange(caret - count, caret);
        }
        afterEdit();
        return true;
    case 9:
        // In a focus group Tab moves the focus (Shift goes backward) and inserts nothing; when no
        // member can take it, false leaves the key unhandled.
        if (group)
            return moveGroupFocus(shiftDown());
        typeCharacter(L'\t');
        afterEdit();
        return true;
    case 13:
        typeCharacter(L'\n');
        afterEdit();
        return true;
    case 22: {
        std::wstring pasted;
        // The selection is replaced only if the clipboard read succeeds; afterEdit runs either
        // way.
        if (System::Clipboard::getText(pasted)) {
            deleteSelection();
            insertText(pasted);
        }
        afterEdit();
        return true;
    }
    case 24:
        if (hasSelection()) {
            System::Clipboard::setText(text.substr(selectionStart, selectionEnd - selectionStart));
            deleteSelection();
        }
        afterEdit();
        return true;
    case 127:
        if (hasSelection()) {
            deleteSelection();
        } else if (ctrlDown()) {
            deleteRange(caret, lineEnd(caret));
        } else if (caret < textLength) {
            int count = caret + 1 < textLength && isHigh(text[caret]) && isLow(text[caret + 1]) ? 2 : 1;
            deleteRange(caret, caret + count);
        }
        afterEdit();
        return true;
    default:
        if (c < 32)
            return true;
        typeCharacter(c);
        afterEdit();
        return true;
    }
}

// Composed IME text replaces the selection and passes through the same pattern filter as pasted
// text.
void EditControl::procImeResult(const std::wstring& result) {
    deleteSelection();
    insertText(result);
    afterEdit();
}

// ---- pointer -----------------------------------------------------------------------------------

void EditControl::takeFocus() {
    if (service && service->focus != this)
        service->takeFocus(this);
}

// While focused, the control takes the wheel (if it has a scroll bar) and the right button (if a
// context menu is enabled); procKillFocus undoes both. A double click selects the word at the
// caret, and Shift+click extends from the anchor.
void EditControl::procLeftDown(int x, int y) {
    showCaret();
    if (scrollBar)
        takesWheel = true;
    if (contextMenuEnabled)
        takesRightButton = true;
    takeFocus();
    if (service)
        service->beginDrag(0, 0, service->cursor(Window::WindowMouseService::MouseCursor::IBeam));
    setCaret(getTextPosition(static_cast<float>(x + scrollX - 4), static_cast<float>(y + scrollY - 4)));
    if (service && service->doubleClick) {
        selectWordAt(caret);
    } else {
        extendSelection(shiftDown());
    }
    updateImePosition();
    procPaint();
}

// Scrolls automatically while the pointer is outside the box by a quarter of its coordinate. x=-20
// scrolls left by 5, and x=W+40 scrolls right by 10. The result is clamped and centred as in
// updateScroll, and the caret follows the pointer clamped to the box.
void EditControl::procMouseDrag(int x, int y) {
    int W = fullRect.w, H = fullRect.h;
    int lh = static_cast<int>(std::ceil(lineHeight()));
    int mx = std::min(visibleRect.w / 4, 2 * lh), my = std::min(visibleRect.h / 4, lh);
    int iw = innerWidth(), ih = innerHeight();
    int sx = scrollX, sy = scrollY;
    if (x < -3)
        sx += x / 4;
    else if (x >= W + 4)
        sx += (x - W) / 4;
    if (y < -3)
        sy += y / 4;
    else if (y >= H + 4)
        sy += (y - H) / 4;
    sx = std::clamp(sx, 0, std::max(contentWidth + mx / 2 - iw, 0));
    sy = std::clamp(sy, 0, std::max(contentHeight + my / 2 - ih, 0));
    if (centreX && contentWidth + mx / 2 < iw)
        sx = (contentWidth - iw) / 2;
    if (centreY && contentHeight + my / 2 < ih)
        sy = (contentHeight - ih) / 2;
    if (sx != scrollX || sy != scrollY) {
        scrollX = sx;
        scrollY = sy;
        if (scrollHandler)
            scrollHandler(*this);
    }
    // The pointer is clamped to the box, so dragging outside selects up to the visible edge.
    int position = getTextPosition(static_cast<float>(std::clamp(x, 0, W) + scrollX - 4),
                                   static_cast<float>(std::clamp(y, 0, H) + scrollY - 4));
    setCaret(std::clamp(position, 0, textLength));
    anchor = std::clamp(anchor, 0, textLength);
    selectionStart = std::min(anchor, caret);
    selectionEnd = std::max(anchor, caret);
    procPaint();
}

// Shows the I-beam over the field only while it has the focus.
void EditControl::procMouseMove(int, int) {
    if (focused && service)
        service->currentCursor = service->cursor(Window::WindowMouseService::MouseCursor::IBeam);
}

// The press is claimed before the menu opens; every item acts through procChar.
void EditControl::procRightDown(int, int) {
    if (service)
        service->takePress();
    Window::PopupMenu menu;
    appendEditMenu(menu);
    menu.show();
}

// Cut, copy and delete are offered only when there is a selection, and select all only when there
// is none. Paste is always listed.
void EditControl::appendEditMenu(Window::PopupMenu& menu) {
    if (hasSelection()) {
        menu.insertItem(L"切り取り", [this] { procChar(24); });
        menu.insertItem(L"コピー", [this] { procChar(3); });
    }
    menu.insertItem(L"貼り付け", [this] { procChar(22); });
    if (hasSelection())
        menu.insertItem(L"削除", [this] { procChar(127); });
    else
        menu.insertItem(L"すべてを選択", [this] { procChar(1); });
}

// The wheel is handed to the scroll bar, with the point moved from this control's coordinates into
// the bar's.
void EditControl::procMouseWheel(int x, int y, int delta) {
    if (scrollBar)
        scrollBar->procMouseWheel(x + fullRect.x - scrollBar->fullRect.x, y + fullRect.y - scrollBar->fullRect.y, delta);
}

void EditControl::procHover() {
    if (hoverHandler)
        hoverHandler(*this);
}

// Undoes the input claims of procLeftDown, collapses the selection, stops the blink and repaints
// without the caret.
void EditControl::procKillFocus(Window::WindowMouse*) {
    if (scrollBar)
        takesWheel = false;
    if (contextMenuEnabled)
        takesRightButton = false;
    anchor = caret;
    selectionStart = selectionEnd = 0;
    caretTimer.clear();
    caretVisible = false;
    procPaint();
}

// Associates the IME with the window once for the mouse service, then places the composition
// window at the caret. The font is sent only when family or height differ from what state holds:
// size 14.5 is stored as -15 and sent as 15.
bool EditControl::procFocusIme(Window::ImeState* state) {
    if (service && !service->imeAssociated) {
        Platform::imeAssociate(window, true);
        service->imeAssociated = true;
        service->imeWindow = window;
    }
    float x = 0, y = 0;
    textLayout->hitTestTextPosition(static_cast<uint32_t>(caret), false, &x, &y);
    Platform::setImeCompositionWindow(
        window, {fullRect.x + static_cast<int>(x) - scrollX + 4, fullRect.y + static_cast<int>(y) - scrollY + 5},
        {fullRect.x, fullRect.y, fullRect.x + fullRect.w, fullRect.y + fullRect.h});
    Platform::TextFormat* format = textFormat->get();
    int height = -static_cast<int>(std::ceil(format->fontSize()));
    std::wstring family = format->familyName();
    if (state && (state->fontFace != family || state->fontHeight != height)) {
        state->fontFace = family;
        state->fontHeight = height;
        Platform::setImeCompositionFont(window, family, -height);
    }
    return true;
}

// Used by moveGroupFocus: gaining shows the caret and takes the focus, and losing runs the normal
// focus-loss path.
void EditControl::setGroupFocus(bool on) {
    if (on) {
        showCaret();
        takeFocus();
        procPaint();
    } else {
        procKillFocus(nullptr);
    }
}

// Hidden or disabled members are skipped in the Tab ring.
bool EditControl::canTakeGroupFocus() { return visible && enabled; }

// ---- painting ----------------------------------------------------------------------------------

Window::Rect EditControl::caretBox() {
    // A 1-pixel-wide box of the caret line's height in window coordinates, clipped to the visible
    // rectangle; a caret scrolled out of view gives a zero-size box.
    float x = 0, y = 0;
    auto box = textLayout->hitTestTextPosition(static_cast<uint32_t>(caret), false, &x, &y);
    int left = fullRect.x + static_cast<int>(std::trunc(x)) - scrollX + 4;
    int top = fullRect.y + static_cast<int>(std::round(box.top)) - scrollY + 4;
    int bottom = fullRect.y + static_cast<int>(std::round(box.top)) + static_cast<int>(std::round(box.height)) - scrollY + 4;
    const Window::Rect& v = visibleRect;
    int l = std::clamp(left, v.x, v.x + v.w), r = std::clamp(left + 1, v.x, v.x + v.w);
    int t = std::clamp(top, v.y, v.y + v.h), b = std::clamp(bottom, v.y, v.y + v.h);
    return {l, t, r - l, b - t};
}

// On fills the caret box with the text brush. Off fills it with the background and redraws the
// layout clipped to the box, which erases only the caret.
void EditControl::drawCaret(bool on) {
    if (!focused || !visible || visibleRect.w <= 0 || visibleRect.h <= 0)
        return;
    Window::Rect box = caretBox();
    if (box.w <= 0 || box.h <= 0)
        return;
    // The blink changes nothing a tool tip over the field says.
    Window::ToolTips::QuietDraw quiet;
    Media::RenderTarget::DrawScope scope(*this, box.x, box.y, box.x + box.w, box.y + box.h, true);
    if (on) {
        fillRectangle(brush(Brushes::Text));
        return;
    }
    fillRectangle(backgroundBrush);
    // The same origin as procPaint, so the redrawn glyphs land exactly on the painted ones.
    originX = fullRect.x + 4 - scrollX;
    originY = fullRect.y + 4 - scrollY;
    drawTextLayout(textLayout.get(), 0, 0, brush(Brushes::Text), true);
}

// Draws the background, a 2-pixel border (BorderFocus while focused), then the selection boxes and
// the text inside the padded box clipped to the visible rectangle.
void EditControl::procPaint() {
    if (!paintable())
        return;
    {
        Window::ControlPaintScope scope(*this);
        int W = fullRect.w, H = fullRect.h;
        fillRectangle(backgroundBrush);
        drawRectangle(0, 0, W, H, brush(focused ? Brushes::BorderFocus : Brushes::Border), 2);
        // The inner box, clipped to the visible rectangle.
        int left = std::max(fullRect.x + 4, visibleRect.x), top = std::max(fullRect.y + 4, visibleRect.y);
        int right = std::min(fullRect.x + W - 4, visibleRect.x + visibleRect.w);
        int bottom = std::min(fullRect.y + H - 4, visibleRect.y + visibleRect.h);
        if (right > left && bottom > top) {
            Media::RenderTarget::DrawScope inner(*this, left, top, right, bottom, true);
            originX = fullRect.x + 4 - scrollX;
            originY = fullRect.y + 4 - scrollY;
            // The selection hit test is skipped when the layout reports no lines.
            if (hasSelection() && hitTestCapacity > 0) {
                Platform::Brush* select = brush(Brushes::TextSelect);
                for (const auto& box : textLayout->hitTestTextRange(static_cast<uint32_t>(selectionStart),
                                                                   static_cast<uint32_t>(selectionEnd - selectionStart)))
                    fillRectangle(box.left, box.top, box.left + box.width, box.top + box.height, select);
            }
            drawTextLayout(textLayout.get(), 0, 0, brush(Brushes::Text), true);
        }
    }
    // The caret is drawn after the paint scope closes, because drawCaret opens its own scope.
    if (focused && caretVisible)
        drawCaret(true);
}

// ---- scroll bar --------------------------------------------------------------------------------

EditScrollBarControl::EditScrollBarControl(ControlContainer& container, EditControl* target, int x, int width)
    : ScrollBarControl(container, x, 0, width, 0), edit(target) {
    // A page step is two line heights. Both directions are linked: the edit's scroll changes
    // update the bar, which replaces any scrollHandler set earlier, and moving the bar sets
    // scrollY and repaints the edit.
    lineStep = 2 * static_cast<int>(std::ceil(edit->textFormat->getLineHeight()));
    edit->scrollBar = this;
    edit->scrollHandler = [this](EditControl&) { synchronise(); };
    changeCallback = [this](ScrollBarControl&, int start) {
        edit->scrollY = start;
        edit->procPaint();
        synchronise();
    };
    synchronise();
}

// The range runs from 0 to the content height plus the smaller of a quarter of the height and one
// line. The thumb covers scrollY to scrollY plus the inner height: height 108 with 16-pixel lines
// gives a maximum of content+16 and a thumb 100 long. Below 9 pixels the range and thumb are
// empty.
void EditScrollBarControl::synchronise() {
    int h = edit->visibleRect.h;
    int g = h / 4;
    int c = std::min(g, static_cast<int>(std::ceil(edit->textFormat->getLineHeight())));
    int newMax = h >= 9 ? edit->contentHeight + c : 0;
    rangeMin = 0;
    rangeMax = newMax;
    setPosition(visibleStart, visibleEnd);
    if (h >= 9)
        setPosition(edit->scrollY, edit->scrollY + h - 8);
    else
        setPosition(edit->scrollY, edit->scrollY);
    procPaint();
}

} // namespace Control
