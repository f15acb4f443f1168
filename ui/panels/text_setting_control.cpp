/*
 * Implements the text window's edit field on top of EditControl. Keys pass first through
 * filterKey. Typed changes reach commitText through the change handler, while edits made here go
 * through refreshAfterEdit, which ends in commitText; commitText writes the whole text into the
 * bound item inside an update section with one undo step. bindTarget and clearTarget set and drop
 * the object, effect and item together, and refreshFromItem pulls the item's text back after
 * outside updates such as an undo. Ctrl+Space locates the tag around the caret with findTag and
 * fieldUnderCaret, then shows a colour, font or word menu whose choice is written into the text.
 */
#include "ui/panels/text_setting_control.h"

#include "core/color.h"
#include "core/exception.h"
#include "core/file.h"
#include "core/file_name.h"
#include "core/log.h"
#include "core/text.h"
#include "core/translate_service.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/palette.h"
#include "media/direct2d_service.h"
#include "media/style_config.h"
#include "platform/window/frame_window.h"
#include "platform/window/input.h"
#include "ui/menu/define_menu.h"
#include "ui/menu/shortcut_service.h"
#include "ui/panels/text_effect_item.h"
#include "ui/panels/text_setting_component.h"
#include "ui/setting/setting_services.h"
#include "window/dialog/message_box.h"
#include "window/tool_tips.h"
#include "window/window_menu.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <limits>
#include <regex>
#include <string_view>

namespace Component {

namespace TextSettingControlFile {

// The default codes of the Undo and Redo commands (Ctrl+Z, Ctrl+Shift+Z).
constexpr int UndoCommand = 0x405A;
constexpr int RedoCommand = 0x605A;

// No variation selectors: the text drawing takes them for glyphs of their own.
const std::wregex& typedCharacters() {
    // Static, so it is built once on first use. The class matches any single character outside the
    // selector range, which keeps selectors out of typed input.
    static const std::wregex pattern(L"[^\uFE00-\uFE0F]");
    return pattern;
}

// Line feed, carriage return, line separator and paragraph separator.
bool isLineTerminator(wchar_t c) { return c == L'\n' || c == L'\r' || c == 0x2028 || c == 0x2029; }

// One complete tag of a kind the text drawing knows: "<", the kind, anything on one line, ">".
bool isWholeTag(const std::wstring& text) {
    // "<#>" passes with empty parameters; "<>" is too short.
    if (text.size() < 3 || text.front() != L'<' || text.back() != L'>')
        return false;
    if (std::wstring_view(L"#@srwcp?").find(text[1]) == std::wstring_view::npos)
        return false;
    // Only the characters between the kind and ">" are checked for line breaks.
    return std::none_of(text.begin() + 2, text.end() - 1, isLineTerminator);
}

// A relative value: a sign, then digits (what follows them is ignored). Nothing without digits or
// outside the int range.
std::optional<int64_t> parseRelative(const std::wstring& field) {
    // "+12px" gives 12, "-7" gives -7; "12" without a sign and "+" without digits give nothing.
    if (field.empty() || (field[0] != L'+' && field[0] != L'-'))
        return std::nullopt;
    int64_t value = 0;
    size_t i = 1;
    for (; i < field.size() && field[i] >= L'0' && field[i] <= L'9'; ++i) {
        value = value * 10 + (field[i] - L'0');
        // Capped at the int maximum plus one so the magnitude of the int minimum still fits, and a
        // long run of digits cannot overflow int64.
        if (value > int64_t{std::numeric_limits<int>::max()} + 1)
            return std::nullopt;
    }
    if (i == 1)
        return std::nullopt;
    if (field[0] == L'-')
        value = -value;
    // "-2147483648" passes this check while "+2147483648" is rejected.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return value;
}

bool isInt(int64_t value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// A menu shows line breaks of a word entry as the file writes them.
std::wstring menuTextOf(const std::wstring& text) {
    std::wstring shown;
    for (wchar_t c : text) {
        if (c == L'\n')
            shown += L"\\n";
        else
            shown.push_back(c);
    }
    return shown;
}

std::wstring hexOf(const std::array<float, 4>& color) {
    // Only the first three components are used; alpha is dropped.
    const std::string hex = System::Color::toHexText(System::Color::toRGB8(color[0], color[1], color[2]));
    return std::wstring(hex.begin(), hex.end());
}

// The bytes of a file that exists, empty when it cannot be read.
std::string readBytes(const std::wstring& path) {
    // Any exception, from opening, sizing or reading, gives an empty string, the same as an empty
    // file.
    try {
        System::File file;
        file.open(path.c_str(), System::File::ModeRead);
        const int64_t size = file.size();
        std::string bytes(static_cast<size_t>(size), '\0');
        file.readBlock(bytes.data(), size);
        return bytes;
    } catch (const std::exception&) {
        return {};
    }
}

bool exists(const std::wstring& path) {
    std::error_code error;
    // A path that cannot be checked counts as missing, because the error code is swallowed.
    return std::filesystem::is_regular_file(System::toUtf8(path), error);
}

} // namespace TextSettingControlFile


EffectTextSettingControl::EffectTextSettingControl(Window::ControlContainer& container,
                                                   EffectTextSettingComponent& window, int x, int width)
    : EditControl(container, x, width), owner(window) {
    // A true result from filterKey means the key was handled here.
    keyFilter = [this](int vk) { return filterKey(vk); };
    changeHandler = [this](Control::EditControl&) { commitText(); };
    inputPattern = &TextSettingControlFile::typedCharacters();
    // Disabled until a target is bound.
    enabled = false;
    takesDrop = true;
}

EffectTextSettingControl::~EffectTextSettingControl() = default;

// ---- binding

void EffectTextSettingControl::clampSelection() {
    // With text length 5, caret 9, selectionStart 7 and selectionEnd 2: caret and start become 5,
    // and the end is clamped to [5, 5], so it is 5 too.
    const int length = static_cast<int>(text.size());
    caret = std::clamp(caret, 0, length);
    anchor = std::clamp(anchor, 0, length);
    selectionStart = std::clamp(selectionStart, 0, length);
    selectionEnd = std::clamp(selectionEnd, selectionStart, length);
}

void EffectTextSettingControl::bindTarget(const TextEffectItem& target) {
    // Rebinding the same target keeps the caret and selection.
    if (target.object == object && target.effect == effect && target.item == item)
        return;
    object = target.object;
    effect = target.effect;
    item = target.item;
    // target.item must not be null here.
    text = item->text;
    // A new text: nothing of the old selection stays.
    caret = anchor = 0;
    selectionStart = selectionEnd = 0;
    // The layout is rebuilt before clamping and scrolling, which depend on the new text.
    updateTextLayout();
    clampSelection();
    updateScroll();
    enabled = true;
    procPaint();
}

bool EffectTextSettingControl::clearTarget() {
    if (!item)
        return false;
    object.reset();
    effect.reset();
    item = nullptr;
    text.clear();
    caret = anchor = 0;
    selectionStart = selectionEnd = 0;
    updateTextLayout();
    updateScroll();
    // Keys typed into a field without a target would go nowhere.
    if (focused && service)
        service->releaseFocus(nullptr);
    enabled = false;
    procPaint();
    return true;
}

void EffectTextSettingControl::refreshFromItem() {
    if (!item)
        return;
    // The target counts as removed when its object has left the layers (layer below 0) or the
    // effect is no longer among the object's effects.
    const bool removed = object->layer < 0 ||
                         std::find(object->effects.begin(), object->effects.end(), effect) == object->effects.end();
    if (removed) {
        if (clearTarget())
            owner.setCaptionBound(false);
        return;
    }
    text = item->text;
    updateTextLayout();
    // An undo may have shortened the text under the caret and the selection.
    clampSelection();
    updateScroll();
    procPaint();
}

void EffectTextSettingControl::startEditing() {
    if (!item)
        return;
    showCaret();
    takeFocus();
    updateImePosition();
    procPaint();
}

// ---- writing back

void EffectTextSettingControl::commitText() {
    Edit::EditService* edit = SettingAccess::editService();
    if (!item || !edit)
        return;
    // The section marks the time window and the object for refresh; the undo step is opened and
    // the effect pushed before item->text is overwritten, so the undo takes the state before the
    // change.
    Edit::UpdateSection section(*edit);
    section.timeWindow = true;
    section.objectEvent = true;
    section.targetObject = object;
    section.openUndoStep();
    if (Undo::UndoService* undo = SettingAccess::undoService())
        undo->pushEffectUpdate(effect);
    item->text = text;
    effect->notifyItemUpdate(&section, object.get(), effect, item);
}

void EffectTextSettingControl::refreshAfterEdit() {
    // Layout comes before clampSelection because the text changed; committing comes last, after
    // the field shows the change.
    updateTextLayout();
    clampSelection();
    showCaret();
    updateScroll();
    updateImePosition();
    procPaint();
    hidePointer();
    commitText();
}

// ---- keys

bool EffectTextSettingControl::filterKey(int vk) {
    if (!item)
        return false;
    // Only Ctrl is checked, so Ctrl+Shift or Ctrl+Alt with these keys takes the same paths.
    if (Platform::isKeyDown(Platform::VK_CONTROL)) {
        switch (vk) {
        case Platform::VK_SPACE: complete(); return true;
        case Platform::VK_LEFT: adjustPositionTag(-1, 0); return true;
        case Platform::VK_RIGHT: adjustPositionTag(+1, 0); return true;
        case Platform::VK_UP: adjustPositionTag(0, -1); return true;
        case Platform::VK_DOWN: adjustPositionTag(0, +1); return true;
        case Platform::VK_ADD: adjustSizeTag(+1); return true;
        case Platform::VK_SUBTRACT: adjustSizeTag(-1); return true;
        default: break;
        }
    }
    auto* shortcuts = Window::ShortcutService::current();
    const int command = shortcuts ? shortcuts->getCommand(vk) : 0;
    // Every other key is left to the edit control.
    if (command != TextSettingControlFile::UndoCommand && command != TextSettingControlFile::RedoCommand)
        return false;
    // The restored text comes back through the refresh at the end of the undo's section.
    if (Undo::UndoService* undo = SettingAccess::undoService()) {
        if (command == TextSettingControlFile::UndoCommand)
            undo->undoText(*item);
        else
            undo->redoText(*item);
    }
    // The key is consumed even without an undo service.
    return true;
}

void EffectTextSettingControl::complete() {
    // Drops the character the Ctrl+Space press would produce, so no space is typed.
    Platform::discardCharMessages();
    const int length = static_cast<int>(text.size());
    // With the caret on a "<", the word menu is shown, not a tag menu.
    const bool atTagStart = caret < length && text[caret] == L'<';
    if (!atTagStart) {
        if (const auto tag = findTag(caret); tag && tag->first + 1 < tag->second) {
            // For "<#ff0000>" at 0 the span is (0, 8), giving from 2 and to 7, the first and last
            // parameter characters.
            const int from = tag->first + 2, to = tag->second - 1;
            switch (text[tag->first + 1]) {
            case L'#':
                if (showColorMenu(from, to))
                    return;
                break;
            case L'@':
                if (showFontMenu(from, to, 0))
                    return;
                break;
            case L's':
                if (showFontMenu(from, to, 1))
                    return;
                break;
            default: break;
            }
        }
    }
    // Reached when the kind has no menu or its menu declined the field under the caret.
    showWordMenu();
}

// ---- tags

std::optional<EffectTextSettingControl::TagSpan> EffectTextSettingControl::findTag(int position) const {
    const int length = static_cast<int>(text.size());
    if (length == 0)
        return std::nullopt;
    const int p = std::clamp(position, 0, length);
    // A position at the end of the text starts on the last character.
    int start = std::min(p, length - 1);
    for (;; --start) {
        const wchar_t c = text[start];
        // Walks back until "<", a control character or the start, and also stops at a ">" that is
        // not at the position itself, so a caret on a tag's ">" still finds the tag.
        if (c < 32 || c == L'<' || (c == L'>' && start != p) || start == 0)
            break;
    }
    if (text[start] != L'<')
        return std::nullopt;
    int end = std::min(p, length - 1);
    for (;; ++end) {
        const wchar_t c = text[end];
        // For "ab<s+1>c" at 4 the backward walk stops at 2 and the forward walk stops at the ">"
        // at 6, giving (2, 6).
        if (c < 32 || c == L'>' || end == length - 1 || (c == L'<' && end != p))
            break;
    }
    if (text[end] != L'>')
        return std::nullopt;
    return TagSpan{start, end};
}

int EffectTextSettingControl::addTagValue(wchar_t kind, int field, int delta, int position) {
    const auto tag = findTag(position);
    if (!tag || tag->first + 1 >= tag->second || text[tag->first + 1] != kind)
        return 0;
    const int end = tag->second;
    int fieldStart = tag->first + 2, fieldEnd = end, index = 0;
    // For "<p+0,+3>" with field 1 the comma at 4 moves fieldStart to 5, and fieldEnd stays at the
    // ">", so the field is "+3".
    for (int i = tag->first + 2; i < end - 1; ++i) {
        if (text[i] != L',')
            continue;
        if (index == field) {
            fieldEnd = i;
            break;
        }
        ++index;
        fieldStart = i + 1;
    }
    // Nothing changes for a field past the parameter count or an empty field.
    if (index != field || fieldStart >= fieldEnd)
        return 0;
    const auto value = TextSettingControlFile::parseRelative(text.substr(fieldStart, fieldEnd - fieldStart));
    if (!value || !TextSettingControlFile::isInt(*value + delta))
        return 0;
    const int64_t changed = *value + delta;
    // Non-negative results get an explicit "+" so the value stays relative: "+3" with -5 becomes
    // "-2" and returns 0, while "+9" with +1 becomes "+10" and returns 1.
    const std::wstring written = (changed >= 0 ? L"+" : L"") + std::to_wstring(changed);
    text.replace(static_cast<size_t>(fieldStart), static_cast<size_t>(fieldEnd - fieldStart), written);
    return static_cast<int>(written.size()) - (fieldEnd - fieldStart);
}

int EffectTextSettingControl::insertTagBefore(const std::wstring& tag, int position) {
    const int length = static_cast<int>(text.size());
    const int p = std::clamp(position, 0, length);
    // A tag of the same kind that ends right before the position is reused, not doubled; tag[1] is
    // the kind.
    if (p > 0 && text[p - 1] == L'>')
        if (const auto found = findTag(p - 1); found && found->first + 1 < found->second && text[found->first + 1] == tag[1])
            return 0;
    text.insert(static_cast<size_t>(p), tag);
    return static_cast<int>(tag.size());
}

int EffectTextSettingControl::insertTagAfter(const std::wstring& tag, int position) {
    const int length = static_cast<int>(text.size());
    const int p = std::clamp(position, 0, length);
    // The same check for a tag of the same kind that starts at the position.
    if (p < length && text[p] == L'<')
        if (const auto found = findTag(p); found && found->first + 1 < found->second && text[found->first + 1] == tag[1])
            return 0;
    text.insert(static_cast<size_t>(p), tag);
    return static_cast<int>(tag.size());
}

void EffectTextSettingControl::wrapSelection(const std::wstring& tag, const std::vector<std::pair<int, int>>& changes) {
    if (!item || !hasSelection())
        return;
    const bool caretAtEnd = caret >= selectionEnd;
    int s = selectionStart, e = selectionEnd;
    const int n = insertTagBefore(tag, s);
    s += n;
    e += n;
    // The closing tag goes at the shifted end, where only later text moves, so its length is not
    // tracked.
    insertTagAfter(tag, e);
    // The opening tag takes each change, the closing one takes it back, so what follows keeps its place.
    for (const auto& [field, delta] : changes) {
        // s - 1 is the opening tag's ">", which findTag accepts, whether the tag was inserted or
        // already there.
        const int d = addTagValue(tag[1], field, delta, s - 1);
        s += d;
        e += d;
    }
    for (const auto& [field, delta] : changes)
        addTagValue(tag[1], field, -delta, e);
    selectionStart = s;
    selectionEnd = e;
    // The caret stays at whichever end of the selection it was on.
    caret = caretAtEnd ? e : s;
    anchor = caretAtEnd ? s : e;
    refreshAfterEdit();
}

void EffectTextSettingControl::adjustPositionTag(int dx, int dy) { wrapSelection(L"<p+0,+0>", {{0, dx}, {1, dy}}); }

void EffectTextSettingControl::adjustSizeTag(int delta) { wrapSelection(L"<s+0>", {{0, delta}}); }

// ---- inserting

void EffectTextSettingControl::insertText(const std::wstring& inserted, const std::wstring& closeText) {
    clampSelection();
    if (hasSelection()) {
        // The closing text goes in first, at the end, so selectionStart is still right for the
        // opening one.
        if (!closeText.empty())
            text.insert(static_cast<size_t>(selectionEnd), closeText);
        text.insert(static_cast<size_t>(selectionStart), inserted);
        caret = selectionStart;
    } else {
        text.insert(static_cast<size_t>(caret), inserted);
    }
    const int length = static_cast<int>(inserted.size());
    if (TextSettingControlFile::isWholeTag(inserted)) {
        // The tag's parameters are what the user types next.
        caret += 2;
        selectionStart = caret;
        // Inserting "<#ffffff>" at caret 4 moves the caret to 6 and selects 6 to 12, the six
        // parameter characters.
        selectionEnd = caret + length - 3;
    } else {
        selectionStart = caret;
        selectionEnd = caret + length;
    }
    anchor = caret;
    refreshAfterEdit();
}

void EffectTextSettingControl::replaceSelection(const std::wstring& value) {
    if (!hasSelection())
        return;
    deleteSelection();
    anchor = caret;
    // Clearing the selection makes insertText take its branch that inserts at the caret.
    selectionStart = selectionEnd = 0;
    insertText(value, L"");
}

// ---- menus

EffectTextSettingControl::FieldUnderCaret EffectTextSettingControl::fieldUnderCaret(int from, int to) const {
    // The end starts at to + 1, the ">". For "<#ff0000,00ff00>" with the caret at 10, the comma at
    // 8 is before the caret, so the field is index 1, from 9 to 15.
    FieldUnderCaret field{from, to + 1, 0};
    for (int i = from; i < to; ++i) {
        if (text[i] != L',')
            continue;
        if (caret < i && field.start < i) {
            field.end = i;
            break;
        }
        field.start = i + 1;
        ++field.index;
    }
    // The end is never before the start.
    field.end = std::max(field.end, field.start);
    return field;
}

void EffectTextSettingControl::selectField(const FieldUnderCaret& field) {
    selectionStart = anchor = field.start;
    selectionEnd = caret = field.end;
    updateScroll();
    procPaint();
    hidePointer();
}

bool EffectTextSettingControl::showColorMenu(int from, int to) {
    const FieldUnderCaret field = fieldUnderCaret(from, to);
    // Colour tags offer the menu only for their first two fields.
    if (field.index > 1)
        return false;
    selectField(field);
    std::optional<std::wstring> chosen;
    Window::PopupMenu menu;
    // The choice is only recorded; it is written after the menu closes.
    Menu::insertPresetColorMenu(menu, [&chosen](Effect::PresetColorDefine& define) {
        chosen = TextSettingControlFile::hexOf(define.color);
    });
    menu.show();
    // The menu may have run a command that unbound the window.
    if (chosen && item)
        replaceSelection(*chosen);
    return true;
}

bool EffectTextSettingControl::showFontMenu(int from, int to, int fieldIndex) {
    const FieldUnderCaret field = fieldUnderCaret(from, to);
    // Font tags ("@" field 0, "s" field 1) offer the menu only in that one field.
    if (field.index != fieldIndex)
        return false;
    selectField(field);
    std::optional<std::wstring> chosen;
    Window::PopupMenu menu;
    Menu::insertFontMenu(
        menu, [&chosen](Media::FontDefine& font) { chosen = font.name(); }, Media::StyleConfig::defaultFamily());
    menu.show();
    if (chosen && item)
        replaceSelection(*chosen);
    return true;
}

void EffectTextSettingControl::loadWordList() {
    const std::wstring user = System::FileName::expanded(L"%Default%/default.word");
    const std::wstring installed = System::FileName::expanded(L"%AppInstall%/default.word");
    // The user's file is preferred over the installed one.
    const std::wstring& path = TextSettingControlFile::exists(user) ? user : installed;
    words.clear();
    // With neither file present the list stays empty.
    if (!TextSettingControlFile::exists(path))
        return;
    bool more = false;
    // more is set when the file holds more entries than the limit.
    words = parseWordList(TextSettingControlFile::readBytes(path), MaxWordListEntries, &more);
    if (more)
        System::Log::warn("Component::EffectTextSettingControl::loadWordList",
                          L"%ls: more than %d entries; the word menu lists the first %d", path.c_str(),
                          static_cast<int>(MaxWordListEntries), static_cast<int>(MaxWordListEntries));
}

void EffectTextSettingControl::showWordMenu() {
    // An empty list is looked for again next time: the file may have come meanwhile.
    if (words.empty())
        loadWordList();
    const WordItem* chosen = nullptr;
    Window::PopupMenu menu;
    for (const WordItem& word : words) {
        const std::wstring caption = Translate::menuText(word.label) + L"\t" + TextSettingControlFile::menuTextOf(word.text);
        // The caption is already translated: the item is appended as it is.
        const int id = menu.registerCommand([&chosen, &word] { chosen = &word; });
        // A failed append throws with the system's last error.
        if (!Platform::appendMenu(menu.menu, Platform::MF_STRING, static_cast<uintptr_t>(id), caption))
            throw System::makeLastErrorException("InsertMenu", "Component::EffectTextSettingControl::showWordMenu");
    }
    menu.show();
    if (chosen && item)
        insertText(chosen->text, chosen->closeText);
}

// ---- dropped files

namespace TextSettingControlFile {

bool isTextFile(const Window::DropTarget::DropData& data) {
    // Only the first dropped file decides, by its extension.
    return !data.files.empty() && System::FileName::getExtension(data.files.front().c_str()) == L"txt";
}

} // namespace TextSettingControlFile

bool EffectTextSettingControl::procDragOver(int, int, Window::DropTarget::DropData& data) {
    if (!item || !TextSettingControlFile::isTextFile(data))
        return false;
    Platform::Point below = Platform::cursorPos();
    // The tooltip is placed one cursor height below the cursor.
    below.y += Platform::cursorHeight();
    Window::ToolTips::show(below, L"テキストを追加", -1);
    data.accept = true;
    return true;
}

bool EffectTextSettingControl::procDrop(int, int, Window::DropTarget::DropData& data) {
    if (!item || !TextSettingControlFile::isTextFile(data))
        return false;
    std::wstring content;
    // When the file cannot be read, an error is posted and the drop is refused.
    if (!System::File::read(data.files.front().c_str(), content)) {
        Dialog::postError(L"ファイルの読み込みに失敗しました");
        return false;
    }
    clampSelection();
    // At the caret, which stays where it is; the layout turns CR LF and CR into LF.
    text.insert(static_cast<size_t>(caret), content);
    // The inserted text is committed as one undo step.
    refreshAfterEdit();
    data.accept = true;
    return true;
}

} // namespace Component
