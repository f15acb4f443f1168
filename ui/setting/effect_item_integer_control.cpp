/*
 * Builds the slider rows for integer items: the plain integer editor and, through the protected
 * constructor's flag, the layer-range editor that derives from it. Each slider change rounds the
 * value and writes it in its own update section, with propagation, notification, effect recording
 * and step opening all off. The undo step belongs to the gesture that changeBegin and changeEnd
 * bracket through virtual methods. The layer-range subclass overrides those methods to record the
 * focused object's layer range. It also flags that layer's control ranges for recomputation in
 * every section.
 */
#include "ui/setting/effect_item_integer_control.h"

#include "core/translate_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "effect/effect_item.h"
#include "ui/setting/effect_item_number_control.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"
#include "ui/setting/setting_services.h"

#include <algorithm>
#include <cmath>

namespace Component {

using SettingAccess::editService;
using SettingAccess::undoService;

EffectItemIntegerControl::EffectItemIntegerControl(EffectItemEditContext& context,
                                                   Effect::EffectItemInteger& integer)
    : EffectItemIntegerControl(context, integer, false) {}

EffectItemIntegerControl::EffectItemIntegerControl(EffectItemEditContext& context,
                                                   Effect::EffectItemInteger& integer, bool layerRange)
    : EffectItemControl(context, integer),
      label(children, marginWidth, 0, std::max(labelWidth, 1), -2, Translate::effectText(integer.label), 0),
      slider(children, 2 * marginWidth + labelWidth, 0, 1) {
    // For the layer range, expressions and the position mark are both off; the other slider flags
    // still follow the window's settings.
    configureItemSlider(slider, settingWindow, !layerRange, !layerRange);
    // The layer range's 0 acts on all layers, always shown as "---".
    if (layerRange)
        slider.setZeroText(L"---");
    else
        setItemZeroText(slider, integer.zeroText());
    slider.edit.join(context.focusGroup());
    // Step 1 keeps the slider on whole numbers between the item's min and max.
    slider.setRange(integer.defaultValue, integer.min, integer.max, 1);
    // These lambdas run only after construction, so the subclass's overrides of beginGesture and
    // endGesture are the ones they reach.
    slider.changeBegin = [this](Control::SliderInputControl&) { beginGesture(); };
    slider.changeEnd = [this](Control::SliderInputControl&) { endGesture(); };
    slider.valueChanged = [this](Control::SliderInputControl& s) {
        Edit::EditService* edit = editService();
        if (!edit)
            return;
        // Halves away from zero: 2.5 is 3, -2.5 is -3.
        const auto value = static_cast<int32_t>(std::lround(s.getValue()));
        // The section is opened before prepareSection, so the layer-range subclass can set its
        // flags on it before the write.
        Edit::UpdateSection section(*edit);
        prepareSection(section);
        // Every option is off: the gesture already holds the undo step, so this write opens and
        // records nothing of its own.
        WriteOptions options;
        options.notify = false;
        options.propagate = false;
        options.recordEffect = false;
        options.openStep = false;
        writeItems<Effect::EffectItemInteger>(
            section, [value](Effect::EffectItemInteger& target) { target.value = value; }, options);
    };
    // The item's current value is shown first; procMove then lays out the slider.
    setSliderValue();
    procMove();
}

EffectItemIntegerControl::~EffectItemIntegerControl() = default;

void EffectItemIntegerControl::setSliderValue() {
    slider.setValue(item->value);
}

void EffectItemIntegerControl::updateValue() {
    setSliderValue();
}

void EffectItemIntegerControl::procMove() {
    // x is the label's right edge plus a margin; the negative width and height follow the same
    // form the label uses for its height.
    slider.setPlacement(2 * marginWidth + labelWidth, 0, -marginWidth, -2);
    EffectItemControl::procMove();
}

void EffectItemIntegerControl::beginGesture() {
    beginEditGesture(false);
}

void EffectItemIntegerControl::endGesture() {
    endEditGesture();
}

// The plain integer row needs no extra section flags.
void EffectItemIntegerControl::prepareSection(Edit::UpdateSection&) {}

EffectItemLayerRangeControl::EffectItemLayerRangeControl(EffectItemEditContext& context,
                                                         Effect::EffectItemInteger& range)
    : EffectItemIntegerControl(context, range, true) {}

// A row destroyed mid-drag still commits the step it opened, so stepOpen is not left set; the
// qualified call names this class's endGesture explicitly.
EffectItemLayerRangeControl::~EffectItemLayerRangeControl() {
    if (rangeGestureOpen_)
        EffectItemLayerRangeControl::endGesture();
}

// The gesture records the object's layer range, not the effect's values.
void EffectItemLayerRangeControl::beginGesture() {
    Undo::UndoService* undo = undoService();
    const std::shared_ptr<Edit::Object> focus = settingWindow ? settingWindow->focusObject : nullptr;
    // A second begin while one is open, or a missing undo service or focus, is ignored, and
    // endGesture then does nothing because no step was marked open.
    if (rangeGestureOpen_ || !undo || !focus)
        return;
    rangeGestureOpen_ = true;
    // stepOpen is set before beginStep here and cleared after commitStep in endGesture, so it
    // brackets the whole gesture.
    undo->stepOpen = true;
    undo->beginStep();
    // The range is pushed once, at the start, so undoing restores the value from before the drag.
    undo->pushObjectLayerRange(focus);
}

void EffectItemLayerRangeControl::endGesture() {
    if (!rangeGestureOpen_)
        return;
    // The flag is cleared before the commit, so a repeated end does nothing, even when the undo
    // service is gone.
    rangeGestureOpen_ = false;
    if (Undo::UndoService* undo = undoService()) {
        undo->commitStep();
        undo->stepOpen = false;
    }
}

// The control ranges of the object's layer are computed again before the windows refresh.
void EffectItemLayerRangeControl::prepareSection(Edit::UpdateSection& section) {
    section.layerRefresh = true;
    const std::shared_ptr<Edit::Object> focus = settingWindow ? settingWindow->focusObject : nullptr;
    // getLayer is reached only for a focused object whose layer index is 0 or more; otherwise only
    // the refresh flag is set.
    if (focus && focus->layer >= 0)
        section.scene().getLayer(focus->layer).rangesPending = true;
}

} // namespace Component
