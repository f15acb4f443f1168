#pragma once
// The timeline window: the current scene as numbered layer rows of objects along a frame axis. It
// owns the view model (first frame and layer, visible counts, zoom, row height, scroll ranges), the
// window's "Edit" settings, its options menu and the BPM grid dialog; the view values themselves live
// in the current Edit::Scene so every scene keeps its own view and the project file saves it.
//
// Parts: the time ruler (TimeGaugeControl), the layer header (EditLayerHeaderControl), the object area
// (EditLayerObjectControl), the zoom gauge, two scroll bars and the scene button.
//
// Made once by the entry function after the edit and render services, held by a
// System::Singleton<Component::EditComponent>; switching docked/floating destroys it and builds a new
// one in the same slot (recreateClient). Construction throws the settings reader's error when a style
// metric (TimeGaugeHeight, LayerHeaderWidth, LayerHeight) is missing, not an integer or below 1.
// Destruction saves the settings and removes the listeners.
//
// Threads: UI thread only. Paint never opens an update section: it reads the layer slots through
// Edit::LayerObjectManager::getLayer, which gives an empty slot past the last one.

#include "core/config.h"
#include "core/event_service.h"
#include "core/ini_file.h"
#include "edit/frame_zoom.h"
#include "ui/timeline/edit_layer_header_control.h"
#include "ui/timeline/edit_layer_object_control.h"
#include "ui/timeline/time_gauge_control.h"
#include "window/control/button_control.h"
#include "window/control/scroll_bar_control.h"
#include "window/control/text_control.h"
#include "window/control/window_title_control.h"
#include "window/window_client.h"
#include "window/window_control.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Edit {
class EditService;
class Scene;
} // namespace Edit
namespace Undo {
class UndoService;
}

namespace Component {

class EditComponent : public Window::WindowClientRenderTarget, public Event::EventInstance {
public:
    // The layer rows the dock keeps visible (minimumSize).
    static constexpr int MinimumLayerRows = 3;
    // The object area's least width, in layer header widths.
    static constexpr int MinimumAreaHeaders = 3;

    class SceneButtonControl : public Control::TextButtonControl {
    public:
        SceneButtonControl(Window::ControlContainer& container, EditComponent& owner);
        void procHover() override;
        void procContextMenu(int x, int y) override;
        EditComponent& owner;
    };

    struct LayerHeightEntry {
        std::wstring label;
        int height;
    };

    EditComponent();
    ~EditComponent() override;

    // The live window, null while none exists.
    static EditComponent* current();

    // Window client slots.
    void procPaint() override;
    void procMove() override;
    void appendWindowMenu(Window::PopupMenu& menu) override;
    std::wstring getTitle() override;
    std::wstring getTabTitle() override;
    void recreateClient() override;
    // The time gauge, three layer rows and the scroll bar high; the layer headers and an object area
    // three headers wide, with the scroll bar, across.
    Window::Dock::PixelSize minimumSize() override;

    // View operations.
    bool setFirstLayer(int layer, bool forced);
    bool setFirstFrame(int frame, bool forced);
    void setScroll(int layer, int frame);
    bool setView(int layer, int frame, int cursorFrame, int cursorLayer);
    // Makes a row the cursor layer (0..9999), giving it its layer list first when it has none yet;
    // true when the cursor layer changed.
    bool setCursorLayer(int layer);
    void applyFrameZoom(const Edit::FrameZoom& zoom);
    void setFrameZoom(const Edit::FrameZoom& zoom, int frame, bool frameIsFirst);
    // One step of the zoom table up (delta > 0) or down from the scene's zoom, keeping frame in place.
    void stepFrameZoom(int delta, int frame);
    void setLayerHeight(int height);
    void stepLayerHeight(int delta);
    int edgeScrollFrame(int x) const;
    void updateRangeAnchor(int frame);
    void selectFrameRange(int start, int end);
    void redrawParts(bool objects, bool layers, bool frames, bool cursorMoved, int layer);
    void refreshView(int layer);
    // Repaints one row of the header and the object area.
    void repaintRow(int layer);
    // The edit point of a window point: the layer and frame under (x, y) of the window's client area
    // (for the plug-in edit section); false outside the object area.
    bool pointToLayerFrame(int x, int y, int& layer, int& frame) const;
    // The BPM grid dialog: filled from the current scene; OK stores the values in the scene and as the
    // defaults of new scenes, cancel changes nothing.
    void showGridTempoDialog();

    // The zoom step table position of a zoom value (first step not below it; StepCount above all).
    static int zoomStepIndex(int zoom) { return Edit::FrameZoom::findZoomIndex(zoom); }
    // Reads the layer-height list from a style [Layout] section; stops at the first bad entry.
    static std::vector<LayerHeightEntry> readLayerHeightList(const System::IniFile::SectionRef& layout);

    Edit::Scene& scene() const;
    // x of a frame relative to the object area's left edge, and back.
    int frameToX(int frame) const;
    int xToFrame(int x) const;

    Edit::EditService& edit;
    Undo::UndoService* undo;

    // Settings of section "Edit" (flags 0 or 1).
    System::Config::ParameterList settings{"Edit"};
    int displayLayerRange = 1;
    int tempoGrid = 0;
    int showMoveObjectTime = 1;
    int layerWheelMode = 0;
    int displayObjectNameFromHead = 0;
    int displayWaveform = 1;
    int hideObjectNameWaveform = 0;
    int displayAbsoluteWaveform = 0;
    int displayScrollBarUp = 0;
    int separateVideoAudio = 0;

    // Style metrics.
    int timeGaugeHeight;
    int layerHeaderWidth;
    int layerHeightStyle;
    int scrollBarSize;

    int visibleLayerCount = 0;
    int visibleFrameCount = 0;
    int layerScrollRange = 0;
    int frameScrollRange = 0;
    int layerHeight;
    int layerHeightMin;
    int layerHeightMax;
    std::vector<LayerHeightEntry> layerHeightList;
    int lastPaintedCursorFrame = -1;
    int lastPaintedCursorLayer = -1;
    // Where a Shift range selection starts (the cursor frame when the scene became current).
    int rangeAnchor = 0;
    std::wstring sceneName;

    Window::ControlContainer children;
    Control::ScrollBarControl layerScrollBar;
    Control::RectControl cornerBox;
    SceneButtonControl sceneButton;
    TimeGaugeControl timeGauge;
    EditLayerHeaderControl layerHeader;
    EditLayerObjectControl objectArea;
    Control::ZoomGaugeControl zoomGauge;
    Control::ScrollBarControl frameScrollBar;

private:
    std::vector<std::unique_ptr<System::Config::Int>> settingParameters_;
    std::unique_ptr<System::Config::Binding> binding_;

    void placeParts();
    void setTextOffsets();
    void onCursorFrameChanged(int frame);
    void onCursorLayerChanged(int layer);
    void onSceneChanged();
    void onPlaybackFrame(int frame);
    void showSceneListMenu();
    void updateScrollBar(Control::ScrollBarControl& bar, int range, int first, int visible);
    void fireViewRange();
};

// Answers the generic plug-in host's questions about the timeline through the live window
// (ui/timeline/timeline_plugin_view.cpp); installed by the first window made.
void installTimelineViewHooks();

} // namespace Component
