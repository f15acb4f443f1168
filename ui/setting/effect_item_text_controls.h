#pragma once
// The editor rows of the check, button, text, string and file kinds, and the group label row that
// folds a group of rows.
//
//   check          a check box and the label; a press anywhere on the row toggles it
//   check button   a toggle button over its part of a shared row
//   button         a push button over its part of a shared row; calls the item's callback
//   string         a one-line field; every change of its text is one undo step of the focused object
//   text           a multi-line field with its scroll bar; every change is one undo step and tells
//                  the effect. Its undo and redo keys (whatever keys the user gave those commands)
//                  undo only the field's own latest step. The field takes the item's text whenever
//                  the content differs, so a change made elsewhere (undo, the text window) shows
//                  before the next key and is never overwritten by it.
//   file           the label opens the file dialog; the name field shows the file and clears it; an
//                  effect may add a second button at the row's end
//   media source   the label's menu chooses a picture or movie file or one of the project's scenes;
//                  the name field shows the file or the scene and clears either
//   group label    a fold button and the heading; folding rebuilds the panel's rows, no undo step
//
// UI thread only.

#include "effect/effect_item.h"
#include "effect/effect_item_media.h"
#include "ui/setting/effect_item_control.h"
#include "window/control/button_control.h"
#include "window/control/edit_control.h"
#include "window/control/text_control.h"
#include "window/control/text_input_control.h"

#include <memory>

namespace Component {

class EffectItemCheckControl : public EffectItemControl<Effect::EffectItemCheck> {
public:
    EffectItemCheckControl(EffectItemEditContext& context, Effect::EffectItemCheck& item);
    void updateValue() override;

    Control::CheckButtonControl box;
    Control::TextControl label;
};

class EffectItemCheckButtonControl : public EffectItemControl<Effect::EffectItemCheckButton> {
public:
    EffectItemCheckButtonControl(EffectItemEditContext& context, Effect::EffectItemCheckButton& item);
    void updateValue() override;

    Control::CheckTextButtonControl button;
};

class EffectItemButtonControl : public EffectItemControl<Effect::EffectItemButton> {
public:
    EffectItemButtonControl(EffectItemEditContext& context, Effect::EffectItemButton& item);

    Control::TextButtonControl button;
};

class EffectItemStringControl : public EffectItemControl<Effect::EffectItemString> {
public:
    EffectItemStringControl(EffectItemEditContext& context, Effect::EffectItemString& item);
    void updateValue() override;
    // The field's text into the item as one undo step (nothing when they are equal).
    void storeText();

    Control::TextControl label;
    Control::EditControl field;
};

class EffectItemTextControl : public EffectItemControl<Effect::EffectItemText> {
public:
    EffectItemTextControl(EffectItemEditContext& context, Effect::EffectItemText& item);
    void updateValue() override;
    void procPaint() override;
    void storeText();
    // The field takes the item's text when the two differ; true when it did.
    bool takeItemText();
    // The undo and redo commands' keys act on the field's own latest step; true when the key was one.
    bool handleKey(int vk);

    Control::EditControl field;
    Control::EditScrollBarControl scrollBar;
};

class EffectItemFileControl : public EffectItemControl<Effect::EffectItemFile> {
public:
    EffectItemFileControl(EffectItemEditContext& context, Effect::EffectItemFile& item);
    void updateValue() override;
    void updateFile(const std::wstring& path) override;
    // A button with text at the row's end (its width from the text), clicked: onClick.
    void setSecondButton(const std::wstring& text, std::function<void()> onClick) override;

    Control::TextIconButtonControl label;
    Control::TextClearButtonControl name;
    std::unique_ptr<Control::TextButtonControl> secondButton;
};

class EffectItemMediaFileControl : public EffectItemControl<Effect::EffectItemMediaFile> {
public:
    EffectItemMediaFileControl(EffectItemEditContext& context, Effect::EffectItemMediaFile& item);
    void updateValue() override;
    // The file (empty: none) as the source, the scene dropped; one undo step of the focused object.
    void updateFile(const std::wstring& path) override;
    // The label's menu at the pointer: a picture file, a movie file, or a scene of the project.
    void showMediaMenu();
    // The open-file dialog at the item's path with filter; a chosen file goes to updateFile.
    void chooseMediaFile(const wchar_t* filter);
    // The scene as the source, the file dropped; one undo step of the focused object.
    void chooseScene(int id);

    Control::TextIconButtonControl label;
    Control::TextClearButtonControl name;
};

class EffectItemGroupLabelControl : public EffectItemBaseControl {
public:
    // item: a group label item, or null for the heading of the effect itself (its first item then
    // carries the fold flag). The fold flag is the item's hidden flag.
    EffectItemGroupLabelControl(EffectItemEditContext& context, Effect::EffectItem* item);
    // Inverts the fold flag and builds the panel's rows again (this row goes with them).
    void toggleFold();

    Effect::EffectItem* foldItem;
    Control::IconButtonControl foldButton;
    Control::TextControl heading;
};

} // namespace Component
