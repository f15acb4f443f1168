#pragma once
// The layer setting window: one layer of the current scene, its target, named in the title bar, with
// sliders for its X, Y, volume and balance and a lock toggle in the title bar. A slider gesture (a
// drag, a press on a step button, a typed value) is one undo step holding one layer-update item; each
// change within it writes in its own update section, so the timeline and the preview follow the drag.
// The lock toggle locks or unlocks the target, the layer the window shows.
//
// Settings: section "Window.layer.setting" of the settings ini, key "ClickLayerChangeTarget"
// (non-zero: the layer the user picks in the timeline becomes the target).
//
// One instance (System::Singleton) made by the entry function; recreateClient makes it again. While
// hidden it neither paints nor follows events; showing it binds the current layer. UI thread only.

#include "core/config.h"
#include "core/event_service.h"
#include "window/control/slider_input_control.h"
#include "window/control/text_control.h"
#include "window/control/window_title_control.h"
#include "window/window_client.h"

#include <array>
#include <memory>

namespace Edit {
class Layer;
}

namespace Component {

class LayerSettingComponent : public Window::WindowClientRenderTarget, public Event::EventInstance {
public:
    enum Row { RowX, RowY, RowVolume, RowBalance, RowCount };

    LayerSettingComponent();
    ~LayerSettingComponent() override;
    // The live window, null before its creation and after its release.
    static LayerSettingComponent* current();
    // The timeline's "レイヤーを設定": a hidden window is shown (and binds the current layer), a
    // shown one takes the current layer again.
    static void showCurrentLayer();

    // Chooses the target (force: the current layer; else only when the target left its slot) and
    // shows its values. Nothing while hidden.
    void updateTarget(bool force);

    void procPaint() override;
    void procMove() override;
    void appendWindowMenu(Window::PopupMenu& menu) override;
    void setVisible(bool visible) override;
    // Throws "singleton instance not created." without an instance.
    void recreateClient() override;
    // The row labels and the title (the layer's name, or the window's name while hidden) in the new
    // language.
    void updateTexts() override;
    // Wide enough for each row's label and a value field showing any value whole; the title and the
    // rows high.
    Window::Dock::PixelSize minimumSize() override;

    int clickLayerChangeTarget = 0;
    System::Config::ParameterList settings{"Window.layer.setting"};
    System::Config::Int clickLayerChangeTargetParameter{settings, "ClickLayerChangeTarget",
                                                        clickLayerChangeTarget, 0};

    // The shown layer; the edit model's shared empty record while the scene has no layer slot.
    std::shared_ptr<Edit::Layer> target;
    int marginWidth;
    int rowHeight;
    int labelWidth;
    Window::ControlContainer children;
    WindowTitleControl title;
    Control::RectControl strip;
    Control::LayoutControl rowArea;
    Window::ControlContainer rows;
    std::array<std::unique_ptr<Control::TextControl>, RowCount> labels;
    std::array<std::unique_ptr<Control::SliderInputControl>, RowCount> sliders;
    Control::CheckBitmapButtonControl* lockToggle = nullptr;

private:
    // The index the title names: the target's slot, or the cursor layer for the empty record.
    int shownIndex() const;
    // Before the first write: the empty record is replaced by a real slot at the cursor layer.
    void ensureTargetSlot();
    void beginGesture();
    void writeValue(Row row);
    void endGesture();
    void toggleLock();

    bool gestureOpen_ = false;
};

} // namespace Component
