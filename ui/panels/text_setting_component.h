#pragma once
// The text window ("テキスト編集"): the text of the text object that has the focus in the current
// scene, in one large edit field (Component::EffectTextSettingControl) with its scroll bar under a
// title bar whose menu button opens the window menu. While shown it follows the focus object and the
// current scene; hidden it binds nothing, and with "ShowWindowFocusTextObject" set (section
// "Window.setting.text") it shows itself when a text object gets the focus.
//
// One instance (System::Singleton) made by the entry function; recreateClient makes it again. While
// it lives it installs Edit::EditHooks::startTextEditing (the Edit menu's text command) and
// refreshTextWindow (the end of an update section that changed a text). UI thread only.

#include "core/config.h"
#include "core/event_service.h"
#include "ui/panels/text_setting_control.h"
#include "window/control/text_control.h"
#include "window/control/window_title_control.h"
#include "window/window_client.h"

#include <memory>

namespace Edit {
class Object;
}

namespace Component {

class EffectTextSettingComponent : public Window::WindowClientRenderTarget, public Event::EventInstance {
public:
    EffectTextSettingComponent();
    ~EffectTextSettingComponent() override;
    // The live window, null before its creation and after its release.
    static EffectTextSettingComponent* current();

    void procMouseWheel(int x, int y, int delta) override;
    void procPaint() override;
    void procMove() override;
    void appendWindowMenu(Window::PopupMenu& menu) override;
    void setVisible(bool visible) override;
    // Throws "singleton instance not created." without an instance.
    void recreateClient() override;
    // The title in the new language.
    void updateTexts() override;

    // Binds the text object, or unbinds (hidden, no object, no text object).
    void updateTarget(const std::shared_ptr<Edit::Object>& object);
    // Shows the hidden window when the option is on and object is a text object.
    void showIfTextObject(const std::shared_ptr<Edit::Object>& object);
    // The Edit menu's "テキストを編集": shown when hidden, pending keys dropped, the field focused.
    void startTextEditing(const std::shared_ptr<Edit::Object>& object);
    // The caption in the colour of a bound ("Text") or unbound ("TextDisable") window.
    void setCaptionBound(bool bound);

    int showWindowFocusTextObject = 0;
    System::Config::ParameterList settings{"Window.setting.text"};
    System::Config::Int showWindowFocusTextObjectParameter{settings, "ShowWindowFocusTextObject",
                                                           showWindowFocusTextObject, 0};

    Window::ControlContainer children;
    WindowTitleControl title;
    Control::LayoutControl area;
    Window::ControlContainer areaChildren;
    EffectTextSettingControl edit;
    Control::EditScrollBarControl scrollBar;

private:
    void onFocusChanged(const std::shared_ptr<Edit::Object>& object);
};

} // namespace Component
