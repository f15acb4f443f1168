/*
 * Builds the three-row slider groups and the two-colour swatch of the colour setting window.
 * EffectColorInputBase makes a label and a slider per row inside its own child container and joins
 * the three edit fields into one focus group. Each slider's begin and end go to the window's
 * gesture step, and each value change goes to the subclass's onValueChanged, which writes through
 * setColor or setHsv and then applyColor. refresh pulls the values back from the window.
 * Subclasses call it at the end of their own constructors, after setting ranges, because a virtual
 * call from the base constructor would not reach the override.
 */
#include "ui/panels/color_input_controls.h"

#include "core/color.h"
#include "media/style_set.h"
#include "media/text_resources.h"
#include "ui/panels/color_setting_component.h"
#include "ui/setting/setting_component.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Component {

namespace color_inputs {

using Brushes = Resource::StyleBrushList;

// The current colour as bytes, the form the RGB rows show.
Media::RGB8 bytesOf(const ColorSettingTarget::Color& c) { return System::Color::toRGB8(c[0], c[1], c[2]); }

// Middle grey against a colour: its luminance moved far to the other side.
Platform::ColorF contrastGrey(const ColorSettingTarget::Color& c) {
    // Luma weights of the three channels: white gives 1.0, moved down to 0.34; black gives 0.0,
    // moved up to 0.66.
    float l = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    l = l >= 0.5f ? l - 0.66f : l + 0.66f;
    // Near the middle the move overshoots: luma 0.5 gives -0.16, kept at 0.2; luma 0.4 gives 1.06,
    // kept at 0.8.
    l = std::clamp(l, 0.2f, 0.8f);
    return {l, l, l, 1};
}

// Alpha is fixed at 1, so the swatch never shows transparency.
Platform::ColorF colorOf(const ColorSettingTarget::Color& c) { return {c[0], c[1], c[2], 1}; }

} // namespace color_inputs

// pitch is one row plus a 2-pixel gap. The child container is built on this control's depth and
// rectangles, so the rows lay out and paint inside it.
EffectColorInputBase::EffectColorInputBase(Window::ControlContainer& container, EffectColorSettingComponent& window,
                                           const std::array<const wchar_t*, 3>& rowLabels)
    : WindowControlRenderTarget(container, 0, 0, 0, 0), owner(window), itemHeight(window.itemHeight),
      pitch(window.itemHeight + 2), children(container.owner, depth, &visibleRect, &fullRect),
      focusGroup(std::make_shared<std::vector<Control::EditFocusGroup*>>()) {
    for (size_t row = 0; row < rowLabels.size(); ++row) {
        // Rows start 2 pixels down and lie pitch apart; with itemHeight 20 the tops are 2, 24 and
        // 46.
        const int top = 2 + static_cast<int>(row) * pitch;
        // The label takes a square of itemHeight at the left, and the slider starts right after
        // it.
        labels.push_back(std::make_unique<Control::TextControl>(children, 0, top, itemHeight, itemHeight,
                                                                rowLabels[row], 1));
        auto slider = std::make_unique<Control::SliderInputControl>(children, itemHeight, top, itemHeight);
        slider->alwaysShowStepButtons = true;
        slider->edit.join(focusGroup);
        // Begin and end open and close the window's gesture step around one edit; the value
        // changes in between only write the colour.
        slider->changeBegin = [this](Control::SliderInputControl&) { owner.beginGestureStep(); };
        slider->changeEnd = [this](Control::SliderInputControl&) { owner.endGestureStep(); };
        // row is captured by value, so each slider reports its own index 0, 1 or 2.
        slider->valueChanged = [this, row](Control::SliderInputControl& s) { onValueChanged(row, s.getValue()); };
        sliders.push_back(std::move(slider));
    }
}

// Clearing here destroys the sliders, then the labels, while focusGroup and children still live;
// the default reverse member order would destroy focusGroup first.
EffectColorInputBase::~EffectColorInputBase() {
    sliders.clear();
    labels.clear();
}

// The text width is rounded up. For example, h 20, text 38.2 (ceil 39) and itemHeight 20 give 79
// pixels.
int EffectColorInputBase::minimumWidth() {
    Control::SliderInputControl& first = *sliders.front();
    Resource::TextLayout sample(first.textFormat->get(), L"-999.0");
    return first.h + static_cast<int>(std::ceil(sample.getSize().width)) + itemHeight;
}

void EffectColorInputBase::refresh() {
    // The drag options are the object setting window's; the step buttons always show here.
    const SettingComponent* setting = SettingComponent::current();
    for (auto& slider : sliders) {
        // With no setting window open, the cursor stays visible while dragging and the position
        // cursor shows.
        slider->hideCursorWhileDragging = setting && setting->slideMouseHidden != 0;
        slider->showPositionCursor = !setting || setting->sliderCursorHidden == 0;
        slider->hideStepButtons = false;
    }
}

void EffectColorInputBase::procMove() { children.updateChildLayout(); }

void EffectColorInputBase::procPaint() {
    if (!paintable())
        return;
    {
        // The background's paint scope ends before the labels and sliders paint themselves.
        Window::ControlPaintScope scope(*this);
        fillRectangle(0, 0, static_cast<float>(fullRect.w), static_cast<float>(fullRect.h),
                      brush(color_inputs::Brushes::Grouping));
    }
    for (auto& label : labels)
        label->procPaint();
    for (auto& slider : sliders)
        slider->procPaint();
}

EffectColorInputRGBControl::EffectColorInputRGBControl(Window::ControlContainer& container,
                                                       EffectColorSettingComponent& window)
    : EffectColorInputBase(container, window, {L"R", L"G", L"B"}) {
    // Every row takes the whole byte range in steps of 1; refresh then sets the values from the
    // current colour.
    for (auto& slider : sliders)
        slider->setRange(0, 0, 255, 1);
    refresh();
}

void EffectColorInputRGBControl::refresh() {
    EffectColorInputBase::refresh();
    const Media::RGB8 bytes = color_inputs::bytesOf(owner.currentColor);
    sliders[0]->setValue(bytes.r);
    sliders[1]->setValue(bytes.g);
    sliders[2]->setValue(bytes.b);
}

void EffectColorInputRGBControl::onValueChanged(size_t row, double v) {
    ColorSettingTarget::Color colour = owner.currentColor;
    // The value is truncated, so 127.9 from a drag stores 127/255. Only the edited channel
    // changes; the other two keep the current colour.
    colour[row] = static_cast<float>(std::trunc(v)) / 255.0f;
    owner.setColor(colour);
    owner.applyColor();
}

EffectColorInputHSVControl::EffectColorInputHSVControl(Window::ControlContainer& container,
                                                       EffectColorSettingComponent& window)
    : EffectColorInputBase(container, window, {L"H", L"S", L"V"}) {
    // Hue is in degrees and saturation and value in percent; refresh scales the window's 0..1
    // fractions up, and onValueChanged divides them back.
    sliders[0]->setRange(0, 0, 360, 0.1);
    sliders[1]->setRange(0, 0, 100, 0.1);
    sliders[2]->setRange(0, 0, 100, 0.1);
    refresh();
}

void EffectColorInputHSVControl::refresh() {
    EffectColorInputBase::refresh();
    sliders[0]->setValue(owner.hue * 360.0);
    sliders[1]->setValue(owner.saturation * 100.0);
    sliders[2]->setValue(owner.value * 100.0);
}

void EffectColorInputHSVControl::onValueChanged(size_t row, double v) {
    float h = owner.hue, s = owner.saturation, val = owner.value;
    // Hue is divided by 360 and the others by 100, so 180 and 50 both give 0.5. A value that is
    // not finite leaves everything untouched, and an overshoot such as 101 % is kept at 1.
    const float scaled = static_cast<float>(row == 0 ? v / 360 : v / 100);
    if (!std::isfinite(scaled))
        return;
    (row == 0 ? h : row == 1 ? s : val) = std::clamp(scaled, 0.0f, 1.0f);
    // All three components go to setHsv: the edited one, plus the other two as the window holds
    // them.
    owner.setHsv(h, s, val);
    owner.applyColor();
}

EffectColorPreviewControl::EffectColorPreviewControl(Window::ControlContainer& container,
                                                     EffectColorSettingComponent& window)
    : WindowControlRenderTarget(container, 0, 0, 0, 0), owner(window) {}

// The previous-colour corner is the lower right quarter; for 80 × 60 it starts at (60, 45) by
// integer division.
void EffectColorPreviewControl::procMove() {
    cornerX = fullRect.w * 3 / 4;
    cornerY = fullRect.h * 3 / 4;
}

// Repaints only when the pointer crosses the corner's edge, not on every move.
void EffectColorPreviewControl::procMouseMove(int x, int y) {
    const bool over = x >= cornerX && y >= cornerY;
    if (over != hover) {
        hover = over;
        procPaint();
    }
}

void EffectColorPreviewControl::procMouseLeave() {
    if (!hover)
        return;
    hover = false;
    procPaint();
}

void EffectColorPreviewControl::procLeftDown(int x, int y) {
    // The press's own position decides, also when no move came before it.
    hover = x >= cornerX && y >= cornerY;
    // Only a press on the corner swaps; a press anywhere else does nothing.
    if (hover)
        owner.swapColors();
}

void EffectColorPreviewControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    const float w = static_cast<float>(fullRect.w), h = static_cast<float>(fullRect.h);
    const auto solid = [](const Platform::ColorF& c) {
        return Platform::Ref<Platform::Brush>(Platform::Brush::createSolid(c));
    };
    const auto current = solid(color_inputs::colorOf(owner.currentColor));
    const auto currentEdge = solid(color_inputs::contrastGrey(owner.currentColor));
    // The current colour leaves 3 pixels free at the right and bottom. fillRectangle takes control
    // coordinates, while target->drawRectangle is given originX and originY added, with 0.5 insets
    // for the 1-pixel edge.
    fillRectangle(0, 0, w - 3, h - 3, current.get());
    target->drawRectangle({originX + 0.5f, originY + 0.5f, originX + w - 3 - 0.5f, originY + h - 3 - 0.5f},
                          *currentEdge, 1);
    const auto previous = solid(color_inputs::colorOf(owner.previousColor));
    const auto previousEdge = solid(color_inputs::contrastGrey(owner.previousColor));
    const float cx = static_cast<float>(cornerX), cy = static_cast<float>(cornerY);
    // Drawn after the current colour, so the corner lies over it.
    fillRectangle(cx, cy, w, h, previous.get());
    target->drawRectangle({originX + cx, originY + cy, originX + w, originY + h}, *previousEdge, 1.5f);
    if (hover) {
        const Platform::RectF frame{originX + cx + 1, originY + cy + 1, originX + w - 1, originY + h - 1};
        // The wider edge brush goes first and the hover brush on top of it; a key with no brush is
        // skipped.
        for (const auto& [key, width] : {std::pair{"AnchorEdge", 3.0f}, std::pair{"AnchorHover", 2.0f}})
            if (Platform::Brush* outline = colorPanelBrush(*this, key))
                target->drawRectangle(frame, *outline, width);
    }
}

} // namespace Component
