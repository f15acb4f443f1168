#pragma once
// The slider movement settings of the object setting window: the basis of a slider drag's amount
// and its sensitivity. OK stores both into the members given; cancel changes nothing. UI thread.

#include "window/dialog/dialog_template.h"

namespace Dialog {

class SliderSettingDialog : public DialogTemplate {
public:
    SliderSettingDialog(int& moveMode, int& moveRatio);
    // True (values stored) on OK.
    bool show();

private:
    int& moveMode_;
    int& moveRatio_;
};

} // namespace Dialog
