/*
 * Builds the setting-window rows for check boxes, toggle and push buttons, one-line and multi-line
 * text, file and media-source pickers, and the foldable group heading. Each constructor places its
 * parts in the row's value area, wires the control handlers and fills the row from the item. Text,
 * file and scene changes open an Edit::UpdateSection and go through writeItems limited to the
 * focused object, then redraw from the item; checks use the base row's setters. The multi-line row
 * copies the item's text back whenever it differs, so outside changes replace stale field content.
 * Folding flips an item's hidden flag and rebuilds the owning panel, which destroys the row
 * itself.
 */
#include "ui/setting/effect_item_text_controls.h"

#include "core/translate_service.h"
#include "core/ui_metrics.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effects/object/input_common.h"
#include "media/icon_shapes.h"
#include "media/resource_service.h"
#include "media/style_set.h"
#include "media/text_resources.h"
#include "platform/window/input.h"
#include "ui/menu/shortcut_service.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/item_editor_support.h"
#include "ui/setting/item_editor_texts.h"
#include "ui/setting/setting_component.h"
#include "ui/setting/setting_services.h"

#include <cmath>
#include <optional>
#include <regex>

namespace Component {

using Brushes = Resource::StyleBrushList;

namespace {

// The default codes of the Undo and Redo commands (Ctrl+Z, Ctrl+Shift+Z).
constexpr int TextUndoCommand = 0x405A;
constexpr int TextRedoCommand = 0x605A;

// The string row's input pattern, matching one character that is neither a carriage return nor a
// line feed; the regex is a function-local static, so the pointer kept by each field stays valid
// for the program's life.
const std::wregex& oneLineCharacters() {
    static const std::wregex pattern(L"[^\r\n]");
    return pattern;
}
// No variation selectors: the text renderer takes them for glyphs of their own.
const std::wregex& textCharacters() {
    static const std::wregex pattern(L"[^\uFE00-\uFE0F]");
    return pattern;
}

// Options for rows that change only the focused object: propagate is off so the write does not
// reach other selected objects, and notify is passed in (the string row passes false, the text and
// file rows true).
WriteOptions focusObjectWrite(bool notify) {
    WriteOptions options;
    options.propagate = false;
    options.notify = notify;
    return options;
}

// The name field of the file rows: resting on it is resting on the row, and its background marks the
// selected effect.
void setUpNameField(EffectItemBaseControl& row, Control::TextClearButtonControl& name) {
    name.hoverHandler = [&row] {
        if (row.hoverAction)
            row.hoverAction();
    };
    // Evaluated at each paint, so the brush follows selection changes without a rebuild; a null
    // selectedEffect never counts as selected.
    name.backgroundProvider = [&row, &name] {
        const bool selected =
            EffectSettingPanel::selectedEffect && EffectSettingPanel::selectedEffect == row.effect->get();
        return name.brush(selected ? Brushes::GroupingSelect : Brushes::Grouping);
    };
}

} // namespace

// ---- check

EffectItemCheckControl::EffectItemCheckControl(EffectItemEditContext& context, Effect::EffectItemCheck& check)
    : EffectItemControl(context, check), box(children, 0, 0, 0, 0),
      label(children, 0, 0, 0, 0, Translate::effectText(check.label), 0) {
    const int side = editorItemHeight();
    placeInValueArea(*this, box, 0, side);
    placeInValueArea(*this, label, side + marginWidth, 0);
    // The box's new state is stored as exactly 1 or 0, inside one update section.
    box.setCheckHandler([this](Control::CheckButtonControl& button) {
        Edit::UpdateSection section(*SettingAccess::editService());
        setCheckValue(section, button.checked ? 1 : 0);
    });
    // A press anywhere else on the row is a press on the box.
    clickAction = [this] { box.clickHandler(box); };
    updateValue();
}

void EffectItemCheckControl::updateValue() {
    // Any non-zero stored value shows as checked, so a stored 2 shows checked and the next press
    // stores 0.
    box.checked = item->value != 0;
    box.procPaint();
}

// ---- check button

EffectItemCheckButtonControl::EffectItemCheckButtonControl(EffectItemEditContext& context,
                                                           Effect::EffectItemCheckButton& check)
    : EffectItemControl(context, check), button(children, 0, 0, 0, 0) {
    // The part of a row this button covers, taken from the item, so several button items can share
    // one row.
    spanFrom = check.rowStart;
    spanTo = check.rowEnd;
    button.text = Translate::effectText(check.label);
    button.boldText = check.boldLabel;
    button.italicText = check.italicLabel;
    placeInValueArea(*this, button, 0, 0);
    button.setCheckHandler([this](Control::CheckButtonControl& pressed) {
        Edit::UpdateSection section(*SettingAccess::editService());
        setCheckButtonValue(section, pressed.checked ? 1 : 0);
    });
    clickAction = [this] { button.clickHandler(button); };
    updateValue();
}

void EffectItemCheckButtonControl::updateValue() {
    button.checked = item->value != 0;
    button.procPaint();
}

// ---- button

EffectItemButtonControl::EffectItemButtonControl(EffectItemEditContext& context,
                                                 Effect::EffectItemButton& pushItem)
    : EffectItemControl(context, pushItem), button(children, 0, 0, 0, 0, 0) {
    spanFrom = pushItem.rowStart;
    spanTo = pushItem.rowEnd;
    button.text = Translate::effectText(pushItem.label);
    placeInValueArea(*this, button, 0, 0);
    // The effect's callback does its own edit (its own section and undo step) when it needs one.
    button.clickHandler = [this](Control::ButtonControl&) {
        // An item without a callback gives a button that does nothing.
        if (item->callback)
            item->callback();
    };
}

// ---- string

EffectItemStringControl::EffectItemStringControl(EffectItemEditContext& context,
                                                 Effect::EffectItemString& string)
    : EffectItemControl(context, string), label(children, 0, 0, 0, 0, Translate::effectText(string.label), 0),
      field(children) {
    placeInValueArea(*this, label, 0, labelWidth);
    // The field starts at the value column, to the right of the label's fixed labelWidth column.
    placeInValueArea(*this, field, valueColumn(*this), 0);
    field.centreY = true;
    field.backgroundBrush = field.brush(Brushes::Grouping);
    field.inputPattern = &oneLineCharacters();
    // Every change the field reports goes to storeText, which writes only when the text really
    // differs.
    field.changeHandler = [this](Control::EditControl&) { storeText(); };
    updateValue();
}

void EffectItemStringControl::updateValue() {
    // Equal text skips relayout and repaint, as happens right after storeText has written the
    // field's own text.
    if (field.text == item->text)
        return;
    field.text = item->text;
    field.updateTextLayout();
    field.procPaint();
}

void EffectItemStringControl::storeText() {
    // Enter and refused characters end an edit without a change: no step for them.
    if (field.text == item->text)
        return;
    // One section per committed change, so each change is a single undo step of the focused
    // object; notify is off, so the effect is not told.
    Edit::UpdateSection section(*SettingAccess::editService());
    const std::wstring text = field.text;
    writeItems<Effect::EffectItemString>(
        section, [&text](Effect::EffectItemString& target) { target.text = text; }, focusObjectWrite(false));
}

// ---- text

EffectItemTextControl::EffectItemTextControl(EffectItemEditContext& context, Effect::EffectItemText& textItem)
    : EffectItemControl(context, textItem, 4 * editorRowHeight()), field(children),
      scrollBar(children, &field, 0, 0) {
    // The field stops a scroll-bar width short of the value area; the bar is placed that width
    // plus a margin in from the right edge.
    placeInValueArea(*this, field, 0, -Setting::ScrollBarSize);
    scrollBar.setPlacement(-(marginWidth + Setting::ScrollBarSize), 0, Setting::ScrollBarSize, -2);
    field.backgroundBrush = field.brush(Brushes::Grouping);
    scrollBar.backgroundBrush = scrollBar.brush(Brushes::Grouping);
    field.inputPattern = &textCharacters();
    field.changeHandler = [this](Control::EditControl&) { storeText(); };
    // Each key reaches handleKey first; true means it was the undo or redo command and the field
    // must not take it.
    field.keyFilter = [this](int vk) { return handleKey(vk); };
    // No label column: the label shows as the field's tooltip.
    field.hoverHandler = [this](Control::EditControl&) {
        Control::showHoverToolTip(Translate::effectText(item->label));
    };
    // The field is filled at its first paint.
}

bool EffectItemTextControl::takeItemText() {
    // Layout and scroll are both renewed so the caret and scroll range match the new text; callers
    // decide whether to paint.
    if (field.text == item->text)
        return false;
    field.text = item->text;
    field.updateTextLayout();
    field.updateScroll();
    return true;
}

void EffectItemTextControl::updateValue() {
    if (takeItemText())
        field.procPaint();
}

void EffectItemTextControl::procPaint() {
    // Picks up any newer item text before the base paint draws the row, which is how the field
    // gets its first content.
    takeItemText();
    EffectItemBaseControl::procPaint();
}

void EffectItemTextControl::storeText() {
    if (field.text == item->text)
        return;
    Edit::UpdateSection section(*SettingAccess::editService());
    // The section carries the textWindow flag, and notify is on, so the effect hears of every text
    // change.
    section.textWindow = true;
    const std::wstring text = field.text;
    writeItems<Effect::EffectItemText>(
        section, [&text](Effect::EffectItemText& target) { target.text = text; }, focusObjectWrite(true));
}

bool EffectItemTextControl::handleKey(int vk) {
    // A change made elsewhere since the last paint is what the key edits.
    if (takeItemText())
        field.procPaint();
    auto* shortcuts = Window::ShortcutService::current();
    // Without a shortcut service every key maps to command 0, which is neither command, so the key
    // goes on to the field.
    const int command = shortcuts ? shortcuts->getCommand(vk) : 0;
    if (command != TextUndoCommand && command != TextRedoCommand)
        return false;
    // The undo service rewrites item->text itself; takeItemText below copies the result into the
    // field.
    if (command == TextUndoCommand)
        SettingAccess::undoService()->undoText(*item);
    else
        SettingAccess::undoService()->redoText(*item);
    // The undone text shows at once, and the next key edits it.
    if (takeItemText())
        field.procPaint();
    return true;
}

// ---- file

EffectItemFileControl::EffectItemFileControl(EffectItemEditContext& context, Effect::EffectItemFile& file)
    : EffectItemControl(context, file), label(children, labelWidth, Translate::effectText(file.label)),
      name(children, 0) {
    placeInValueArea(*this, label, 0, labelWidth);
    placeInValueArea(*this, name, valueColumn(*this), 0);
    label.clickHandler = [this](Control::ButtonControl&) {
        // The dialog opens at the current path with the item's own filter; an empty result writes
        // nothing, so the stored file is kept.
        std::wstring path = chooseOpenFile(item->path, item->filter);
        if (!path.empty())
            updateFile(path);
    };
    // The clear button is offered only while a path is set; clearing writes an empty path as its
    // own step.
    name.clearFilter = [this] { return !item->path.empty(); };
    name.clearAction = [this] { updateFile(L""); };
    setUpNameField(*this, name);
    updateValue();
}

void EffectItemFileControl::updateValue() {
    // The shown text is the file name of the path, else the item's translated empty text, else a
    // fixed translated fallback.
    if (!item->path.empty())
        name.text = Effect::fileNameOf(item->path);
    else if (!item->emptyText.empty())
        name.text = Translate::effectText(item->emptyText);
    else
        name.text = Translate::effectText(L"未選択");
    name.procPaint();
}

void EffectItemFileControl::updateFile(const std::wstring& path) {
    Edit::UpdateSection section(*SettingAccess::editService());
    writeItems<Effect::EffectItemFile>(
        section, [&path](Effect::EffectItemFile& target) { target.setFilePath(path.c_str()); },
        focusObjectWrite(true));
    updateValue();
}

void EffectItemFileControl::setSecondButton(const std::wstring& text, std::function<void()> onClick) {
    Resource::TextLayout layout(
        Resource::ResourceService::Get().textFormats[Resource::TextFormatList::Control].get(), text.c_str());
    // Width is the measured text rounded up plus one margin each side; text of 37.2 pixels with
    // marginWidth 4 gives 38 + 8 = 46.
    const int width = static_cast<int>(std::ceil(layout.getSize().width)) + 2 * marginWidth;
    // A second call replaces the earlier button: assigning the unique_ptr destroys the old one.
    secondButton = std::make_unique<Control::TextButtonControl>(children, 0, 0, 0, 0, 0);
    secondButton->text = text;
    secondButton->clickHandler = [onClick = std::move(onClick)](Control::ButtonControl&) {
        if (onClick)
            onClick();
    };
    // The button takes the value area's right end; the name field ends 2 pixels before it.
    secondButton->setPlacement(-(marginWidth + width), 0, width, -2);
    // The name field is placed again so its right end sits 2 pixels before the new button.
    placeInValueArea(*this, name, valueColumn(*this), -(width + 2));
    secondButton->procPaint();
    name.procPaint();
}

// ---- media source

EffectItemMediaFileControl::EffectItemMediaFileControl(EffectItemEditContext& context,
                                                       Effect::EffectItemMediaFile& media)
    : EffectItemControl(context, media), label(children, labelWidth, Translate::effectText(media.label)),
      name(children, 0) {
    label.toolTipText = Translate::effectText(L"ファイル・シーンから選択");
    placeInValueArea(*this, label, 0, labelWidth);
    placeInValueArea(*this, name, valueColumn(*this), 0);
    label.clickHandler = [this](Control::ButtonControl&) { showMediaMenu(); };
    // Clearing is offered while either a file or a scene (index 0 or more) is the source.
    name.clearFilter = [this] { return !item->path.empty() || item->scene >= 0; };
    name.clearAction = [this] { updateFile(L""); };
    setUpNameField(*this, name);
    updateValue();
}

void EffectItemMediaFileControl::updateValue() {
    // A path wins over a scene; with neither (scene below 0) the fallback text shows.
    if (!item->path.empty())
        name.text = Effect::fileNameOf(item->path);
    else if (item->scene < 0)
        name.text = Translate::effectText(L"未選択");
    else
        name.text = sceneShownName(*SettingAccess::editService(), item->scene);
    name.procPaint();
}

void EffectItemMediaFileControl::updateFile(const std::wstring& path) {
    Edit::UpdateSection section(*SettingAccess::editService());
    writeItems<Effect::EffectItemMediaFile>(
        section, [&path](Effect::EffectItemMediaFile& target) { target.setFilePath(path.c_str()); },
        focusObjectWrite(true));
    updateValue();
}

void EffectItemMediaFileControl::chooseScene(int id) {
    Edit::UpdateSection section(*SettingAccess::editService());
    writeItems<Effect::EffectItemMediaFile>(
        section, [id](Effect::EffectItemMediaFile& target) { target.setScene(id); }, focusObjectWrite(true));
    updateValue();
}

void EffectItemMediaFileControl::chooseMediaFile(const wchar_t* filter) {
    std::wstring path = chooseOpenFile(item->path, filter);
    if (!path.empty())
        updateFile(path);
}

void EffectItemMediaFileControl::showMediaMenu() {
    // The choice is acted on once the menu has closed.
    const wchar_t* filter = nullptr;
    std::optional<int> scene;
    // Callbacks only record the pick in locals; after the menu returns a file kind goes first, a
    // scene second, and closing with no pick changes nothing.
    showPopupMenu([&](Window::BaseMenu& menu) {
        menu.insertItem(L"画像ファイルから選択",
                        [&filter] { filter = Effect::inputFileFilter(Effect::InputFilter::Image); });
        menu.insertItem(L"動画ファイルから選択",
                        [&filter] { filter = Effect::inputFileFilter(Effect::InputFilter::Video); });
        menu.insertSeparator();
        // The current scene is passed in, and a scene picked from the submenu lands in scene.
        insertSceneSubMenu(menu, item->scene, scene);
    });
    if (filter)
        chooseMediaFile(filter);
    else if (scene)
        chooseScene(*scene);
}

// ---- group label

EffectItemGroupLabelControl::EffectItemGroupLabelControl(EffectItemEditContext& context,
                                                         Effect::EffectItem* item)
    : EffectItemBaseControl(context),
      foldItem(item ? item : ((*effect)->items.empty() ? nullptr : (*effect)->items.front())),
      foldButton(children, 0, 0, 0, 0, nullptr, false), heading(children, 0, 0, 0, 0, L"", 0) {
    const int side = editorItemHeight();
    placeInValueArea(*this, foldButton, 0, side);
    placeInValueArea(*this, heading, side + 2, 0);
    // Only a type-203 item gives its own label as heading; a null item shows the effect's display
    // name.
    const bool isGroupLabel = item && item->type == 203;
    heading.text =
        isGroupLabel ? Translate::effectText(item->label) : std::wstring((*effect)->getDisplayName());
    // A missing fold item shows the unfolded icon, and toggleFold then does nothing.
    const bool folded = foldItem && foldItem->hidden != 0;
    foldButton.icon = folded ? &Media::IconShapes::right : &Media::IconShapes::down;
    foldButton.clickHandler = [this](Control::ButtonControl&) { toggleFold(); };
    clickAction = [this] { toggleFold(); };
}

void EffectItemGroupLabelControl::toggleFold() {
    if (!foldItem)
        return;
    // Logical not stores 0 or 1, so any non-zero hidden value becomes 0.
    foldItem->hidden = !foldItem->hidden;
    // Rebuilding the rows destroys this row: nothing of it is used afterwards.
    EffectSettingPanel* owner = panel;
    SettingComponent* window = settingWindow;
    owner->rebuildItems();
    // With no setting window the rows are still rebuilt, but no relayout or repaint follows.
    if (window) {
        window->layoutPanels();
        window->procMove();
        window->procPaint();
    }
}

} // namespace Component
