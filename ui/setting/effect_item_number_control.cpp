/*
 * Builds the number-item row: a label button for the item's movement and two slider inputs, the
 * second placed and visible only when endShown says so. Slider gestures hold the undo step through
 * beginEditGesture and endEditGesture. Each value change goes through setPointValue, which writes
 * the focused item and matching peers in its own update section. The label's text part opens a
 * popup of movements, flags, the movement's setting and grouping; its icon opens the time-control
 * target or the setting input. Movement and flag commands open one undo step and push each changed
 * object's section before changing it.
 */
#include "ui/setting/effect_item_number_control.h"

#include "core/log.h"
#include "core/text.h"
#include "core/translate_service.h"
#include "core/ui_metrics.h"
#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "effect/movement.h"
#include "effect/movement_define.h"
#include "media/style_set.h"
#include "ui/menu/define_menu.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"
#include "ui/setting/setting_services.h"
#include "ui/setting/side_windows.h"
#include "window/window_menu.h"

#include <algorithm>
#include <regex>

namespace Component {

using SettingAccess::editService;
using SettingAccess::undoService;

namespace {

// Positions of the style icon list.
constexpr size_t TimeControlIcon = 20; // resource 159
constexpr size_t SettingsIcon = 16;    // resource 154

// A function-local static built once; edits keep a pointer to it as their inputPattern, so it has
// to outlive every slider.
const std::wregex& expressionCharacters() {
    // A single character class: digits, the point, parentheses and the operators + - * / % ^.
    static const std::wregex pattern(L"[0-9+\\-.*/%^()]");
    return pattern;
}

// A movement command's section: one undo step; at its end the panels are built again and the
// colour, text and time windows and the object refreshed.
void prepareMovementSection(Edit::UpdateSection& section, const std::shared_ptr<Edit::Object>& object) {
    section.settingRebuild = true;
    section.colorWindow = true;
    section.textWindow = true;
    section.objectEvent = true;
    section.timeWindow = true;
    section.targetObject = object;
    // The step is opened here, before any command pushes an object section, so every push in that
    // command lands in this one step.
    section.openUndoStep();
}

// Empty when the item has no parameters; otherwise its first parameter, formatted by
// toStringTrimmed.
std::wstring firstParameterText(const Effect::EffectItemNumber& item) {
    const auto params = item.movementParams();
    return params.empty() ? std::wstring() : System::toStringTrimmed(params[0]);
}

} // namespace

MovementLabelButton::MovementLabelButton(Window::ControlContainer& container, int width, std::wstring text,
                                         const Effect::EffectItemNumber& item)
    : TextIconButtonControl(container, width, std::move(text)), item_(item) {}

std::wstring MovementLabelButton::movementText(const Effect::EffectItemNumber& item) {
    const Effect::MovementBase* movement = item.movement;
    if (!movement)
        return {};
    std::wstring text = Translate::effectText(movement->name);
    // When the movement has default parameters but the item holds none, the text ends with " : "
    // and nothing after it.
    if (!movement->defaultParams.empty())
        text += L" : " + firstParameterText(item);
    return text;
}

void MovementLabelButton::procHover() {
    toolTipText = movementText(item_);
    TextIconButtonControl::procHover();
}

void configureItemSlider(Control::SliderInputControl& slider, const SettingComponent* window,
                         bool expressions, bool positionCursor) {
    slider.allowExpressions = expressions;
    slider.edit.inputPattern = expressions ? &expressionCharacters() : nullptr;
    // The position mark needs both the caller's request and a window whose sliderCursorHidden is
    // 0; with no window, it follows the request alone.
    slider.showPositionCursor = positionCursor && !(window && window->sliderCursorHidden != 0);
    // With no window, the cursor stays shown while dragging and the step buttons stay visible.
    slider.hideCursorWhileDragging = window && window->slideMouseHidden != 0;
    slider.hideStepButtons = window && window->sliderButtonHidden != 0;
    slider.procMove();
}

void setItemZeroText(Control::SliderInputControl& slider, const wchar_t* zeroText) {
    slider.setZeroText(zeroText ? Translate::effectText(zeroText) : std::wstring());
}

EffectItemNumberControl::EffectItemNumberControl(EffectItemEditContext& context,
                                                 Effect::EffectItemNumber& number)
    : EffectItemControl(context, number), valueCount(static_cast<int>(number.values.size())),
      labelButton(children, labelWidth, Translate::effectText(number.label), number),
      startSlider(children, 0, 0, 1), endSlider(children, 0, 0, 1) {
    labelButton.setPlacement(marginWidth, 0, std::max(labelWidth, 1), -2);
    labelButton.clickHandler = [this](Control::ButtonControl&) { showMovementMenu(); };
    labelButton.iconClickHandler = [this](Control::TextIconButtonControl&) { onIconClick(); };
    setLabelTexts();
    // end is 0 for the start slider and 1 for the end slider; it is captured by value, so each
    // slider writes to currentPoint plus its own offset.
    int end = 0;
    for (Control::SliderInputControl* slider : {&startSlider, &endSlider}) {
        configureItemSlider(*slider, settingWindow, true, true);
        setItemZeroText(*slider, number.zeroText());
        slider->edit.join(context.focusGroup());
        slider->changeBegin = [this](Control::SliderInputControl&) { beginEditGesture(true); };
        slider->changeEnd = [this](Control::SliderInputControl&) { endEditGesture(); };
        slider->valueChanged = [this, end](Control::SliderInputControl& s) {
            // The index is clamped to 0..valueCount-1: with 3 values and currentPoint 2, the end
            // slider asks for 3 and writes 2; with no values it is 0.
            setPointValue(std::clamp(currentPoint + end, 0, std::max(valueCount - 1, 0)), s.getValue());
        };
        ++end;
    }
    // The range is set before updateValue, so the first values land in the item's scaled range.
    applyRange();
    // currentPoint is the start slider's point; the end slider shows currentPoint + 1.
    currentPoint = getCurrentPoint();
    updateValue();
    procMove();
}

EffectItemNumberControl::~EffectItemNumberControl() = default;

void EffectItemNumberControl::setLabelTexts() {
    const Effect::MovementBase* movement = item->movement;
    // Without a movement, the label gets no tip and no icon.
    if (!movement)
        return;
    const bool hasParams = !movement->defaultParams.empty();
    labelButton.toolTipText = MovementLabelButton::movementText(*item);
    // A time-control movement takes the time icon even when it also has settings; a movement with
    // neither sets no icon.
    if (movement->timeControl) {
        labelButton.iconToolTipText = L"時間制御を編集";
        labelButton.iconBitmap = bitmaps ? bitmaps->get(TimeControlIcon) : nullptr;
    } else if (hasParams) {
        labelButton.iconToolTipText = L"設定値を変更";
        labelButton.iconBitmap = bitmaps ? bitmaps->get(SettingsIcon) : nullptr;
    }
    labelButton.procMove();
}

void EffectItemNumberControl::applyRange() {
    // Values are stored scaled: with scale 100 the step is 0.01, and a stored 250 shows as 2.5 in
    // updateValue.
    const double step = 1.0 / item->scale;
    for (Control::SliderInputControl* slider : {&startSlider, &endSlider})
        slider->setRange(item->defaultValue * step, item->minValue * step, item->maxValue * step, step);
}

void EffectItemNumberControl::setValueConverter(Converter toDisplay, Converter toValue, double step) {
    for (Control::SliderInputControl* slider : {&startSlider, &endSlider})
        slider->setValueConverter(toDisplay, toValue, step);
    applyRange();
    updateValue();
}

bool EffectItemNumberControl::endShown() const {
    // Mode 2 shows the end slider for two or more points, mode 1 only for exactly two; any other
    // mode, or no window, shows one slider.
    const int mode = settingWindow ? settingWindow->sectionViewMode : 0;
    return (mode == 2 && valueCount >= 2) || (mode == 1 && valueCount == 2);
}

int EffectItemNumberControl::getCurrentPoint() const {
    // With the end slider shown, the start point is capped one lower, so the end slider still has
    // a point: with 4 values the cap is 2. With no window the point is 0.
    const int last = std::max(endShown() ? valueCount - 2 : valueCount - 1, 0);
    return std::min(last, settingWindow ? settingWindow->shownPoint : 0);
}

void EffectItemNumberControl::updateValue() {
    const double scale = item->scale;
    // The marks tell whether a slider shows the object's first or last point; the converters read
    // them as their end flag, so they are set before the value.
    startSlider.startMark = currentPoint == 0;
    startSlider.endMark = currentPoint + 1 == valueCount;
    startSlider.setValue(item->values[item->clampValueIndex(currentPoint)] / scale);
    // While the end slider is hidden, its marks and value are left as they were.
    if (endShown()) {
        endSlider.startMark = false;
        endSlider.endMark = currentPoint + 2 == valueCount;
        endSlider.setValue(item->values[item->clampValueIndex(currentPoint + 1)] / scale);
    }
}

void EffectItemNumberControl::updateFrame() {
    const int point = getCurrentPoint();
    // While the point stays the same, nothing is set or repainted.
    if (point == currentPoint)
        return;
    currentPoint = point;
    updateValue();
    startSlider.procPaint();
    endSlider.procPaint();
}

int EffectItemNumberControl::widthShowingValues() {
    // The inverse of procMove: each slider is half of what the label and three margins leave, less
    // a pixel, and as high as the row less 2.
    const int slider = Control::SliderInputControl::widthShowingValues(Setting::SettingItemHeightPlus2 - 2);
    return 3 * settingItemMarginWidth() + settingItemHeaderWidth() + 2 * (slider + 1) + 1;
}

void EffectItemNumberControl::procMove() {
    const int height = -2;
    const int x0 = 2 * marginWidth + labelWidth;
    if (endShown()) {
        const int w = fullRect.w - 3 * marginWidth - labelWidth;
        // Below 6 pixels the halves drop to 1. With w 101, half is 49 and the end slider starts at
        // x0+52, which leaves a 3-pixel gap between the two sliders.
        const int half = w / 2 < 3 ? 1 : w / 2 - 1;
        startSlider.setPlacement(x0, 0, half, height);
        endSlider.setPlacement(x0 + w - half, 0, half, height);
        endSlider.visible = true;
    } else {
        startSlider.setPlacement(x0, 0, -marginWidth, height);
        // Out of the row: no area to paint or to hit.
        endSlider.setPlacement(0, fullRect.h + 1, 1, 1);
        endSlider.visible = false;
    }
    EffectItemControl::procMove();
}

void EffectItemNumberControl::setPointValue(int index, double x) {
    Edit::EditService* edit = editService();
    if (!edit)
        return;
    // Peers qualify only with the same movement and the same number of values, so index names the
    // same point in each of them.
    Effect::EffectItemNumber& own = *item;
    Edit::UpdateSection section(*edit);
    // Recording and step opening are off because the gesture opened the step; notify and propagate
    // keep their defaults.
    WriteOptions options;
    options.recordEffect = false;
    options.recordPeers = false;
    options.openStep = false;
    writeBack(
        section,
        [&own](const Effect::EffectItem& target) {
            auto* number = dynamic_cast<const Effect::EffectItemNumber*>(&target);
            return number && number->movement == own.movement && number->values.size() == own.values.size();
        },
        [x, index](Effect::EffectItem& target) {
            static_cast<Effect::EffectItemNumber&>(target).setValue(x, index);
        },
        options);
}

void EffectItemNumberControl::onIconClick() {
    // Both label handlers do nothing without a focused object or a movement.
    const std::shared_ptr<Edit::Object> focus = settingWindow ? settingWindow->focusObject : nullptr;
    const Effect::MovementBase* movement = item->movement;
    if (!focus || !movement)
        return;
    if (movement->timeControl) {
        // timeTarget is an optional hook; when it is unset, the icon click does nothing.
        if (sideWindowAccess().timeTarget)
            sideWindowAccess().timeTarget(focus, item);
    } else if (!movement->defaultParams.empty()) {
        if (Edit::EditService* edit = editService())
            Edit::EditCommand::inputMovementValue(*edit, focus, *item);
    }
}

void EffectItemNumberControl::showMovementMenu() {
    const std::shared_ptr<Edit::Object> focus = settingWindow ? settingWindow->focusObject : nullptr;
    const Effect::MovementBase* movement = item->movement;
    if (!focus || !movement)
        return;
    Effect::EffectItemNumber* number = item;
    Window::PopupMenu menu;
    Menu::insertMovementMenu(menu, *number, [this, focus](Effect::MovementDefine& definition) {
        updateMovement(focus, definition);
    });
    bool separated = false;
    // separate(false) adds a separator only before the first flag entry; separate(true) adds one
    // every time, so the setting and group entries are each set off.
    auto separate = [&](bool always) {
        if (always || !separated)
            menu.insertSeparator();
        separated = true;
    };
    using Number = Effect::EffectItemNumber;
    struct Flag {
        bool offered;
        const wchar_t* caption;
        uint32_t bit;
    };
    // A flag is offered when accelerate or decelerate is 0 or more, or when offersIgnoreMidPoints
    // is true; each entry's check reads that bit of the item's flags.
    for (const Flag& flag :
         {Flag{movement->accelerate >= 0, L"加速", Number::FlagAccelerate},
          Flag{movement->decelerate >= 0, L"減速", Number::FlagDecelerate},
          Flag{movement->offersIgnoreMidPoints(), L"中間点無視", Number::FlagIgnoreMidPoints}}) {
        if (!flag.offered)
            continue;
        separate(false);
        // The bit is copied so each menu lambda holds its own value rather than a reference to the
        // loop variable.
        const uint32_t bit = flag.bit;
        menu.insertItem(flag.caption, [this, focus, bit] { updateMovementFlag(focus, bit); })
            .check((number->flags & bit) != 0);
    }
    if (!movement->defaultParams.empty()) {
        separate(true);
        const std::wstring caption = L"設定 : " + firstParameterText(*number);
        menu.insertItem(caption.c_str(), [focus, number] {
            if (Edit::EditService* edit = editService())
                Edit::EditCommand::inputMovementValue(*edit, focus, *number);
        });
    }
    if (Effect::EffectItemNumberGroup* group = number->group) {
        separate(true);
        const std::wstring caption = L"グループ化 " + Effect::getNumberGroupLabelList(*group);
        menu.insertItem(caption.c_str(),
                        [focus, group, number] {
                            if (Edit::EditService* edit = editService())
                                Edit::EditCommand::toggleMovementGroup(*edit, focus, *group, *number);
                        })
            .check(group->linked != 0);
    }
    menu.show();
}

void EffectItemNumberControl::updateMovement(const std::shared_ptr<Edit::Object>& object,
                                             Effect::MovementDefine& definition) {
    Edit::EditService* edit = editService();
    Undo::UndoService* undo = undoService();
    if (!edit || !object || !definition.movement)
        return;
    System::Log::info("Component::EffectItemNumberControl::updateMovement",
                      "set move type [%s] layer=%d frame=%d", System::toUtf8(definition.getName()).c_str(),
                      object->layer, object->start);
    const Effect::MovementBase* chosen = definition.movement.get();
    Effect::EffectItemNumber* own = item;
    // The panels are built again when the section ends: nothing of this row is used after it.
    Edit::UpdateSection section(*edit);
    prepareMovementSection(section, object);
    applyToNumberItems([&](const std::shared_ptr<Edit::Object>& owner, Effect::EffectItemNumber* number) {
        // Items already on the chosen movement are skipped and not pushed, so choosing the current
        // movement records nothing.
        if (!owner || number->movement == chosen)
            return;
        if (undo)
            undo->pushObjectSection(owner);
        // changeMovement is given the owner's boundary count plus 2: an owner with 1 boundary
        // passes 3.
        number->changeMovement(chosen, owner->getBoundaryCount() + 2);
    });
    const SideWindowAccess& side = sideWindowAccess();
    // The time window opens only for a time-control movement, when the show hook exists and
    // returns true and timeTarget is set.
    if (chosen->timeControl && side.showTargetOnMovementChange && side.showTargetOnMovementChange() &&
        side.timeTarget)
        side.timeTarget(object, own);
}

void EffectItemNumberControl::updateMovementFlag(const std::shared_ptr<Edit::Object>& object, uint32_t bit) {
    Edit::EditService* edit = editService();
    Undo::UndoService* undo = undoService();
    if (!edit || !object)
        return;
    System::Log::info("Component::EffectItemNumberControl::updateMovementFlag",
                      "toggle move flag [%u] layer=%d frame=%d", bit, object->layer, object->start);
    const Effect::MovementBase* movement = item->movement;
    // Every matching item gets the same new state, the opposite of the focused item's bit, so
    // items that differed before end up equal.
    const bool on = (item->flags & bit) == 0;
    Edit::UpdateSection section(*edit);
    prepareMovementSection(section, object);
    applyToNumberItems([&](const std::shared_ptr<Edit::Object>& owner, Effect::EffectItemNumber* number) {
        // Only items on the focused item's movement take the flag.
        if (!owner || number->movement != movement)
            return;
        if (undo)
            undo->pushObjectSection(owner);
        number->setFlag(bit, on, owner->getBoundaryCount() + 2);
    });
}

} // namespace Component
