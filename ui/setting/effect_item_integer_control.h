#pragma once
// The editor rows of whole-number items: a label and one slider input. The integer editor writes the
// focused object's item and shows the item's zero text for 0 when it has one; the layer-range editor
// the number of layers a control object acts on (0 all, shown as "---"), refreshing the layers'
// control ranges. Neither copies the value to other selected objects nor tells the effect. A drag or
// a typing run is one undo step.
//
// UI thread only.

#include "ui/setting/effect_item_control.h"
#include "window/control/slider_input_control.h"
#include "window/control/text_control.h"

namespace Effect {
class EffectItemInteger;
}

namespace Component {

class EffectItemIntegerControl : public EffectItemControl<Effect::EffectItemInteger> {
public:
    EffectItemIntegerControl(EffectItemEditContext& context, Effect::EffectItemInteger& item);
    ~EffectItemIntegerControl() override;

    void updateValue() override;
    void procMove() override;

    Control::TextControl label;
    Control::SliderInputControl slider;

protected:
    // The layer-range editor: no expressions, no position mark, "---" for 0.
    EffectItemIntegerControl(EffectItemEditContext& context, Effect::EffectItemInteger& item,
                             bool layerRange);
    // The gesture's undo record, and the section flags of a value change.
    virtual void beginGesture();
    virtual void endGesture();
    virtual void prepareSection(Edit::UpdateSection& section);

private:
    void setSliderValue();
};

class EffectItemLayerRangeControl : public EffectItemIntegerControl {
public:
    EffectItemLayerRangeControl(EffectItemEditContext& context, Effect::EffectItemInteger& item);
    ~EffectItemLayerRangeControl() override;

protected:
    void beginGesture() override;
    void endGesture() override;
    void prepareSection(Edit::UpdateSection& section) override;

private:
    bool rangeGestureOpen_ = false;
};

} // namespace Component
