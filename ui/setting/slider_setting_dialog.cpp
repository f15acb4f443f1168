/*
 * Shows the slider movement dialog prefilled from the two referenced ints and writes the chosen
 * basis and sensitivity back into them only on OK.
 */
#include "ui/setting/slider_setting_dialog.h"

#include "window/dialog/dialog_item.h"

namespace Dialog {

SliderSettingDialog::SliderSettingDialog(int& moveMode, int& moveRatio) : moveMode_(moveMode), moveRatio_(moveRatio) {
    title = L"スライダーの移動量の設定";
}

bool SliderSettingDialog::show() {
    auto* basis = addListBox(L"スライダーの移動量の基準", moveMode_);
    basis->addItem(L"固定の移動量");
    basis->addItem(L"数値の範囲とスクリーンの幅");
    basis->addItem(L"数値の範囲とスライダーの幅");
    auto* ratio = addInteger(L"スライダーの移動量の感度", moveRatio_, 1, 1000);
    // A failed or cancelled dialog returns before either reference is touched.
    if (!create(0))
        return false;
    moveMode_ = basis->selected;
    moveRatio_ = ratio->value;
    return true;
}

} // namespace Dialog
