#pragma once
// The edit field of the text window: the text of the bound text object's text item, written back
// whole after every change as one undo step. Its own keys (Ctrl held, other modifiers not looked at):
// Space completes the tag field under the caret from the colour or font menu, or offers the word
// list (default.word); the arrows wrap the selection in relative position tags, numeric-keypad plus
// and minus in relative size tags, adjusting the tags already there instead of adding more. The undo
// and redo commands' keys undo and redo only a step of this item alone. A dropped .txt file is
// inserted at the caret.
//
// Binding: object, effect and item are held together; the item pointer lives while the effect is
// held and is the mark of a target. Caret, anchor and selection are kept inside the text after every
// binding and refresh (an undo elsewhere may shorten it). UI thread only.

#include "ui/panels/word_list.h"
#include "window/control/edit_control.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Edit {
class Object;
}
namespace Effect {
class EffectBase;
class EffectItemText;
}

namespace Component {

class EffectTextSettingComponent;
struct TextEffectItem;

class EffectTextSettingControl : public Control::EditControl {
public:
    // Positions of a tag's "<" and ">".
    using TagSpan = std::pair<int, int>;

    EffectTextSettingControl(Window::ControlContainer& container, EffectTextSettingComponent& owner, int x, int width);
    ~EffectTextSettingControl() override;

    bool hasTarget() const { return item != nullptr; }
    // Binds the three parts of target (which must be set); the text comes in with the caret at 0
    // when any part differs. Enables the field.
    void bindTarget(const TextEffectItem& target);
    // False when nothing was bound; else unbinds, empties and disables the field.
    bool clearTarget();
    // What an update section that asks the text window to refresh does: unbinds a removed object or
    // effect, else takes the item's text (caret and selection kept within it).
    void refreshFromItem();
    // Starts editing from outside (the Edit menu): the caret shown and blinking as after typing, the
    // keyboard focus here.
    void startEditing();

    bool filterKey(int vk);
    void commitText();
    // With a selection: closeText (when not empty) after it, text before it, the caret at its start;
    // else text at the caret. Then the inserted text is selected, or only the parameters of a whole
    // tag of a known kind.
    void insertText(const std::wstring& text, const std::wstring& closeText);
    using Control::EditControl::insertText;
    std::optional<TagSpan> findTag(int position) const;
    void adjustPositionTag(int dx, int dy);
    void adjustSizeTag(int delta);
    // The change of the text's length.
    int addTagValue(wchar_t kind, int field, int delta, int position);
    // The inserted length (0 when a tag of the kind already stands there).
    int insertTagBefore(const std::wstring& tag, int position);
    int insertTagAfter(const std::wstring& tag, int position);
    // The field of the parameters [from, to] under the caret applies: selects it and shows the menu.
    bool showColorMenu(int from, int to);
    bool showFontMenu(int from, int to, int field);
    void showWordMenu();
    void loadWordList();
    void refreshAfterEdit();
    // Caret, anchor and selection moved inside the text.
    void clampSelection();

    bool procDragOver(int x, int y, Window::DropTarget::DropData& data) override;
    bool procDrop(int x, int y, Window::DropTarget::DropData& data) override;

    EffectTextSettingComponent& owner;
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect;
    Effect::EffectItemText* item = nullptr;
    std::vector<WordItem> words;

private:
    struct FieldUnderCaret {
        int start = 0;
        int end = 0; // past the field
        int index = 0;
    };
    FieldUnderCaret fieldUnderCaret(int from, int to) const;
    // Selects the field, keeps the caret in view and hides the pointer: the menu then replaces it.
    void selectField(const FieldUnderCaret& field);
    // The selection replaced by value, which stays selected; nothing with an empty selection.
    void replaceSelection(const std::wstring& value);
    void complete();
    // The selection between an opening and a closing tag of tag's kind (added unless there), each
    // (field, delta) added to the opening tag and taken back by the closing one; one commit.
    void wrapSelection(const std::wstring& tag, const std::vector<std::pair<int, int>>& changes);
};

} // namespace Component
