#pragma once
// The colour setting window ("色設定"): edits one colour item (type 7, or 14 which may be unset) of
// one effect of one object, and, when the target was taken with the selected objects, the same item
// of the same effect of each of them. A wheel, RGB and HSV slider groups, a swatch of the current and
// the previous colour, a palette and a screen pick write into the items at once, each inside an
// update section with undo; a drag, a slider edit or a swatch swap is one undo step.
//
// The target comes from the colour item editor of the object setting window (through
// Component::sideWindowAccess().colorTarget, with the selected objects), from the title's target
// menu, and from the focus object's input effect when the focus changes while the window shows.
// The window holds the object and the effect, so a removed object stays valid while targeted.
//
// One instance (System::Singleton) made by the entry function after the object setting window;
// recreateClient makes it again. While it lives it fills sideWindowAccess().colorTarget and
// Edit::EditHooks::refreshColorWindow. Settings: section "Window.setting.color" of the settings
// ini ("ColorCircleAngle", "SelectPalette"), read when made, written when destroyed. UI thread only.

#include "core/config.h"
#include "core/event_service.h"
#include "edit/undo_items.h"
#include "ui/panels/color_circle_control.h"
#include "ui/panels/color_input_controls.h"
#include "ui/panels/color_palette_control.h"
#include "ui/panels/effect_item_target.h"
#include "window/control/text_control.h"
#include "window/control/window_title_control.h"
#include "window/window_client.h"

#include <array>
#include <memory>
#include <string>

namespace Undo {
class UndoService;
}

namespace Component {

class EffectColorSettingComponent : public Window::WindowClientRenderTarget,
                                    public Event::EventInstance,
                                    public ColorSettingTarget {
public:
    EffectColorSettingComponent();
    ~EffectColorSettingComponent() override;
    // The live window, null before its creation and after its release.
    static EffectColorSettingComponent* current();

    void procPaint() override;
    void procMove() override;
    void appendWindowMenu(Window::PopupMenu& menu) override;
    // Throws "singleton instance not created." without an instance.
    void recreateClient() override;
    // The title (the target's caption or the window's name) in the new language.
    void updateTexts() override;
    // Room for the wheel and the palette side by side, each with a palette row as high as a slider
    // row, below the title and the slider groups.
    Window::Dock::PixelSize minimumSize() override;

    // Takes item of object as the target (with the same item of the selected objects when withPeers)
    // and shows the window; an item in none of the object's effects changes nothing.
    void setTargetItem(const std::shared_ptr<Edit::Object>& object, Effect::EffectItem* item, bool withPeers);
    // The colour from the target item again, and the controls refreshed.
    void updateFromTarget();
    // The current colour and the hue, saturation and value triple, without writing anything. A colour
    // of the same three bytes changes nothing; black keeps hue and saturation, a grey keeps the hue.
    void setColor(const Color& rgba);
    // The triple set as it is (the hue stays at s = 0 and v = 0) and the current colour made from it.
    void setHsv(float h, float s, float v);
    // Writes the current colour into the target and its peers (or only repaints without a target).
    void applyColor();
    void redrawColorControls();
    void updateTitle();
    void setFocusObject(const std::shared_ptr<Edit::Object>& object);
    void showTargetMenu();
    // The title's screen pick and its result (rgb null: none).
    void beginScreenPick();
    void onColorPicked(const uint8_t* rgb);
    // The options item: asks the base angle of the wheel.
    void askCircleAngle();
    // Swaps the current and the previous colour; with a target one undo step.
    void swapColors();

    // A control's gesture (wheel drag, slider edit): with a target, an undo step opened with the
    // target's effects. false when there is no target (nothing opened).
    bool beginGestureStep();
    void endGestureStep();

    bool hasTarget() const { return target.item != nullptr; }

    Color getCurrentColor() const override { return currentColor; }
    Color getPreviousColor() const override { return previousColor; }
    void setColors(const Color& current, const Color& previous) override;

    int colorCircleAngle = 60;
    std::wstring selectPalette;
    System::Config::ParameterList settings{"Window.setting.color"};
    System::Config::Int colorCircleAngleParameter{settings, "ColorCircleAngle", colorCircleAngle, 60};
    System::Config::String selectPaletteParameter{settings, "SelectPalette", selectPalette, L""};

    EffectItemTarget target;
    Color currentColor{0, 0, 0, 1};
    Color previousColor{0, 0, 0, 1};
    Color copiedColor{0, 0, 0, 1};
    float hue = 0, saturation = 0, value = 0;
    int margin;
    int itemHeight;

    Window::ControlContainer children;
    WindowTitleControl titleBar;
    Control::RectControl separator;
    EffectColorPreviewControl preview;
    EffectColorInputRGBControl rgbInput;
    EffectColorCircleControl circle;
    EffectColorInputHSVControl hsvInput;
    EffectColorPaletteControl palette;
    Control::BitmapButtonControl* paletteButton = nullptr;
    Control::BitmapButtonControl* pickButton = nullptr;
    Control::IconButtonControl* menuButton = nullptr;

private:
    void installAccess();
    void removeAccess();
    void layoutChildren();
    // The side of the colour swatches, and the top of the wheel and the palette.
    int swatchSide() const;
    int wheelTop() const;
    EffectColorPaletteOwner paletteOwner();
    // The colour and the triple from it (black keeps hue and saturation, a grey keeps the hue).
    void takeColor(const Color& rgba);
    bool stepOpenedHere_ = false;
};

} // namespace Component
