#pragma once
// The object setting window: the focused object's effect chain as a stack of effect panels under a
// top bar with the section gauge, with a vertical scroll bar. It owns what the editors share: the
// section point the numeric editors show (shownPoint) and the one nearest to the cursor
// (activePoint), the effect copy buffer, and the settings of section "Setting" of the settings ini.
//
// One instance (System::Singleton) made by the entry function; recreateClient makes it again. The
// edit model reaches it through the hooks it installs (Edit::EditHooks: section reset, panel rebuild,
// value refresh; Effect::AnchorEditAccess: the section an anchor click selects and what the preview
// shows). UI thread only.

#include "core/config.h"
#include "core/event_service.h"
#include "window/control/scroll_bar_control.h"
#include "window/control/text_control.h"
#include "window/window_client.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Edit {
class Object;
}
namespace Effect {
class EffectBase;
}
namespace Window {
class PopupMenu;
}

namespace Component {

class EffectSettingPanel;
class SettingHeader;

class SettingComponent : public Window::WindowClientRenderTarget, public Event::EventInstance {
public:
    SettingComponent();
    ~SettingComponent() override;
    // The live window, null before its creation and after its release.
    static SettingComponent* current();

    void procMouseDrag(int x, int y) override;
    void procRightDown(int x, int y) override;
    void procMouseWheel(int x, int y, int delta) override;
    void procContextMenu(int x, int y) override;
    void procPaint() override;
    void procMove() override;
    void appendWindowMenu(Window::PopupMenu& menu) override;
    void setVisible(bool visible) override;
    // Throws "singleton instance not created." without an instance.
    void recreateClient() override;
    // Wide enough for the value fields of two-point items to show every value whole beside their
    // labels; the top bar and a few rows high.
    Window::Dock::PixelSize minimumSize() override;

    void setObject(const std::shared_ptr<Edit::Object>& object);
    void setFrame(int frame);
    void setSectionByFrame(int frame);
    void updateItemFrames();
    void rebuildPanels();
    void layoutPanels();
    void setScroll(int position);
    void updateScrollBar(int position);
    // The settings refresh after an option changed: sections, panels, layout, paint.
    void refreshSettings();
    // The object-changed listener's work; object empty: any object.
    void onObjectChanged(const std::shared_ptr<Edit::Object>& object);
    // The three refreshes an update section asks for.
    void resetSectionCount() { sectionCount = 0; }
    void dropPanels();
    void updateValues();
    // The top scroll position of the panels.
    int scrollPosition() const { return panelContainer.scrollY; }
    // The panel index of effect (as its effect or paired effect), -1 when none.
    int panelIndexOf(const Effect::EffectBase* effect) const;
    // The header at the top (the section gauge's bar) repaints with the object and the frame.
    void refreshHeader();

    // Settings of section "Setting".
    int sectionViewMode = 2;
    int slideMouseHidden = 0;
    int sliderButtonHidden = 0;
    int sliderCursorHidden = 0;
    int sliderMoveMode = 1;
    int sliderMoveRatio = 100;
    int displayPositionByFrame = 0;
    int sliderDirectMove = 0;
    int visibleSubGroupLabel = 1;
    System::Config::ParameterList settings{"Setting"};
    System::Config::Int sectionViewModeParameter{settings, "SectionViewMode", sectionViewMode, 2};
    System::Config::Int slideMouseHiddenParameter{settings, "SlideMouseHidden", slideMouseHidden, 0};
    System::Config::Int sliderButtonHiddenParameter{settings, "SliderButtonHidden", sliderButtonHidden, 0};
    System::Config::Int sliderCursorHiddenParameter{settings, "SliderCursorHidden", sliderCursorHidden, 0};
    System::Config::Int sliderMoveModeParameter{settings, "SliderMoveMode", sliderMoveMode, 1};
    System::Config::Int sliderMoveRatioParameter{settings, "SliderMoveRatio", sliderMoveRatio, 100};
    System::Config::Int displayPositionByFrameParameter{settings, "DisplayPositionByFrame", displayPositionByFrame, 0};
    System::Config::Int sliderDirectMoveParameter{settings, "SliderDirectMove", sliderDirectMove, 0};
    System::Config::Int visibleSubGroupLabelParameter{settings, "VisibleSubGroupLabel", visibleSubGroupLabel, 1};

    std::shared_ptr<Edit::Object> focusObject;
    int shownPoint = 0;
    int activePoint = 0;
    int sectionCount = 0;
    std::vector<std::shared_ptr<Effect::EffectBase>> copyBuffer;
    std::vector<std::unique_ptr<EffectSettingPanel>> panels;
    int panelsHeight = 0;
    int headerHeight;
    int dragScrollOrigin = 0;
    Window::ControlContainer children;
    Control::LayoutControl panelArea;
    // The panels' container: panelArea's box, moved up by the scroll position.
    Window::ControlContainer panelContainer;
    // The top bar with the section gauge.
    std::unique_ptr<SettingHeader> header;
    Control::ScrollBarControl scrollBar;

private:
    // Drops every panel (and the height they took).
    void clearPanels();
    // Destroys the panels, in time linear in their rows.
    void destroyPanels();
    void installHooks();
    void removeHooks();
    // What the preview's render workers read, kept beside the UI thread's members.
    void publishShown();

    std::atomic<const Edit::Object*> shownObject_{nullptr};
    std::atomic<int> shownSection_{0};
    std::atomic<int> shownMode_{2};
};

} // namespace Component
