#pragma once
// The time-control window: a title bar and the curve editor (EffectTimeSettingControl) of one
// time-controlled number item. It follows the focused object (the first such item of its first
// effect after the input), takes the item the number editor hands it, offers the object's other
// such items from a menu on the title, and applies and stores time-curve presets (.params files in
// "%Default%").
//
// One instance (System::Singleton) made by the entry function; recreateClient makes it again. While
// it lives it fills the number editor's side-window access (timeTarget, showTargetOnMovementChange)
// and the edit model's refreshTimeWindow hook. Settings: section "Window.setting.time" of the
// settings ini. UI thread only.

#include "core/config.h"
#include "core/event_service.h"
#include "window/control/window_title_control.h"
#include "window/window_client.h"

#include <memory>
#include <string>
#include <vector>

namespace Edit {
class Object;
}
namespace Effect {
class EffectItem;
class EffectItemNumber;
}
namespace Window {
class PopupMenu;
}

namespace Component {

class EffectTimeSettingControl;

class EffectTimeSettingComponent : public Window::WindowClientRenderTarget, public Event::EventInstance {
public:
    EffectTimeSettingComponent();
    ~EffectTimeSettingComponent() override;
    // The live window, null before its creation and after its release.
    static EffectTimeSettingComponent* current();

    // Binds the item of object (when one of its effects holds it), updates the title and shows the
    // window.
    void setTargetItem(const std::shared_ptr<Edit::Object>& object, Effect::EffectItem* item);
    // Follows a focused object: its first time-controlled number item, or nothing.
    void setTargetFromObject(const std::shared_ptr<Edit::Object>& object);
    void updateTitle();
    // The end of an edit section with the time-window flag: object empty means any object.
    void refreshTarget(const std::shared_ptr<Edit::Object>& object);
    // The menus of the title and of its preset button.
    void showTargetMenu();
    void showPresetMenu();
    // Stores the current curve as a preset file, asking for its name and label.
    void createPreset();
    // The mid-point positions of the target item's movement (0..1), empty without a target.
    std::vector<double> midPointPositions() const;

    void appendWindowMenu(Window::PopupMenu& menu) override;
    void procPaint() override;
    void procMove() override;
    void setVisible(bool visible) override;
    // Throws "singleton instance not created." without an instance.
    void recreateClient() override;
    // The title (the target's caption or the window's name) in the new language.
    void updateTexts() override;

    int displaySectionPosition = 1;
    int displaySectionTime = 1;
    int showWindowTargetMovement = 1;
    System::Config::ParameterList settings{"Window.setting.time"};
    System::Config::Int displaySectionPositionParameter{settings, "DisplaySectionPosition", displaySectionPosition, 1};
    System::Config::Int displaySectionTimeParameter{settings, "DisplaySectionTime", displaySectionTime, 1};
    System::Config::Int showWindowTargetMovementParameter{settings, "ShowWindowTargetMovement",
                                                          showWindowTargetMovement, 1};

    Window::ControlContainer children;
    std::unique_ptr<WindowTitleControl> title;
    std::unique_ptr<EffectTimeSettingControl> editor;
    // What the preset dialog showed last.
    std::wstring presetName;
    std::wstring presetLabel;

private:
    void installAccess();
    void removeAccess();
};

} // namespace Component
