#pragma once
// The five menu-order editors of the Setting menu: effects and aliases (one list, one order), track
// movements, time-control presets, preset colours and fonts. Each is made on the caller's stack
// with its title and shown once.

#include "ui/dialogs/menu_define_dialog.h"

namespace Effect {
class EffectMenuDefine;
class MovementDefine;
class MovementParamsDefine;
class PresetColorDefine;
} // namespace Effect
namespace Media {
class FontDefine;
}

namespace Dialog {

class EffectMenuDialog : public MenuDefineDialog<Effect::EffectMenuDefine> {
public:
    using MenuDefineDialog::MenuDefineDialog;
    static constexpr const wchar_t* Title = L"オブジェクト追加メニューの設定";

protected:
    void loadDefineItems(DialogItemListView<Row>& rows) override;
};

class MovementMenuDialog : public MenuDefineDialog<Effect::MovementDefine> {
public:
    using MenuDefineDialog::MenuDefineDialog;
    static constexpr const wchar_t* Title = L"トラックバー移動メニューの設定";

protected:
    void loadDefineItems(DialogItemListView<Row>& rows) override;
};

class MovementParamsMenuDialog : public MenuDefineDialog<Effect::MovementParamsDefine> {
public:
    using MenuDefineDialog::MenuDefineDialog;
    static constexpr const wchar_t* Title = L"時間制御メニューの設定";

protected:
    void loadDefineItems(DialogItemListView<Row>& rows) override;
};

class PresetColorMenuDialog : public MenuDefineDialog<Effect::PresetColorDefine> {
public:
    using MenuDefineDialog::MenuDefineDialog;
    static constexpr const wchar_t* Title = L"プリセット色メニューの設定";

protected:
    void loadDefineItems(DialogItemListView<Row>& rows) override;
};

class FontMenuDialog : public MenuDefineDialog<Media::FontDefine> {
public:
    using MenuDefineDialog::MenuDefineDialog;
    static constexpr const wchar_t* Title = L"フォントメニューの設定";

protected:
    void loadDefineItems(DialogItemListView<Row>& rows) override;
};

} // namespace Dialog
