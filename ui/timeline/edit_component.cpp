/*
 * Runs the timeline client window: it builds the scene button, time gauge, layer header, object
 * area, zoom gauge and two scroll bars, binds its display flags to the settings, and listens to
 * the event service for cursor, layer, object, scene, playback and layer-state changes. The view
 * state itself (first layer, first frame, zoom, cursor, range) lives in the current Scene.
 * setFirstLayer and setFirstFrame recompute the visible counts and scroll ranges from the client
 * size, write the result back to the scene and report whether the matching scroll bar changed.
 * Callers feed those results to redrawParts, which repaints only the affected children inside one
 * draw scope.
 */
#include "ui/timeline/edit_component.h"

#include "core/exception.h"
#include "core/log.h"
#include "core/render_task_type.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/tables.h"
#include "core/text.h"
#include "core/translate_service.h"
#include "core/ui_metrics.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"
#include "media/resource_service.h"
#include "media/style_set.h"
#include "platform/window/input.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"
#include "window/window_menu.h"
#include "window/window_service.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Dialog {

// The BPM grid of the current scene: tempo, beats per bar and the time of the first beat.
class GridTempDialog : public DialogTemplate {
public:
    // Only the title is set here; showGridTempoDialog adds the three fields before creating it.
    GridTempDialog() { title = L"グリッド(BPM)の設定"; }
};

} // namespace Dialog

namespace Component {

using Brushes = Resource::StyleBrushList;

namespace {

// Location text for the exception thrown when the setting service does not exist.
constexpr const char* Place = "Component::EditComponent::EditComponent";

// Built from the stored edit-window placement; a nonzero shown value means the window starts
// visible.
Window::WindowClient::DefaultLayout defaultLayout() {
    const auto& p = System::Table::editPlacement;
    return {p.left, p.top, p.right, p.bottom, p.area, p.shown != 0};
}

// Null when no setting service exists, so callers must check it before reading the layout.
const System::IniFile::SectionRef* styleLayout() {
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    return settings ? &settings->styleLayout : nullptr;
}

// A required style metric: the settings reader's error when it is missing or not an integer, and the
// same error for a size below one pixel (a row height of 0 would divide by zero everywhere).
int styleMetric(const char* key) {
    // Without a setting service the constructor cannot read any metric, so it throws with this
    // component's location.
    const auto* layout = styleLayout();
    if (!layout)
        throw System::makeException(Place, "setting service not created.");
    const auto& value = layout->findValue(key);
    const int metric = value.toInt();
    // A value that parses but is below one pixel is reported with the same source name and message
    // as the reader's own toInt failure, plus where the value was found.
    if (metric < 1)
        throw System::makeExceptionFormat("System::IniFile::VALUE::toInt", "ini file parameter invalid format(int).",
                                          L"%ls", value.getPlaceText().c_str());
    return metric;
}

// Expects lo <= hi; for example clamp64(7, 0, 5) gives 5 and clamp64(-3, 0, 5) gives 0.
int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return std::max(lo, std::min(v, hi)); }

} // namespace

// ---- scene button --------------------------------------------------------------------------------

EditComponent::SceneButtonControl::SceneButtonControl(Window::ControlContainer& container, EditComponent& component)
    : Control::TextButtonControl(container, 0, 0, 0, 0, 0), owner(component) {
    // Lets right clicks on the button reach procContextMenu.
    takesContextMenu = true;
}

// The tooltip comes from the current scene, not from the button text.
void EditComponent::SceneButtonControl::procHover() { owner.scene().showToolTip(); }

void EditComponent::SceneButtonControl::procContextMenu(int, int) {
    Window::PopupMenu menu;
    // The menu is built for whichever scene is current at the time of the click.
    Edit::Scene::insertSceneMenu(owner.edit.currentScenePointer(), menu, -1);
    menu.show();
}

// ---- construction --------------------------------------------------------------------------------

EditComponent::EditComponent()
    : Window::WindowClientRenderTarget(L"レイヤー編集", "Window.edit", defaultLayout(), 1),
      Event::EventInstance(Event::EventService::current()), edit(System::Singleton<Edit::EditService>::get()),
      undo(System::Singleton<Undo::UndoService>::instance()), timeGaugeHeight(styleMetric("TimeGaugeHeight")),
      layerHeaderWidth(styleMetric("LayerHeaderWidth")), layerHeightStyle(styleMetric("LayerHeight")),
      scrollBarSize(std::max(1, Setting::ScrollBarSize)), layerHeight(layerHeightStyle),
      layerHeightMin(layerHeightStyle), layerHeightMax(layerHeightStyle), children(this, 200, &rect, &rect),
      layerScrollBar(children, 0, 0, 0, 0), cornerBox(children, 0, 0, 0, 0), sceneButton(children, *this),
      timeGauge(children, *this), layerHeader(children, *this), objectArea(children, *this),
      zoomGauge(children, 0, 0, 0, 0), frameScrollBar(children, 0, 0, 0, 0) {
    // The initializer list has already read the three required style metrics, so a bad style
    // layout has thrown before this point. layerHeightMin and layerHeightMax both start at the
    // style row height.
    installTimelineViewHooks();
    // Each entry binds one int member to a settings key with its initial value.
    struct Flag {
        const char* key;
        int* value;
        int initial;
    };
    const Flag flags[] = {{"DisplayLayerRange", &displayLayerRange, 1},
                          {"TempoGrid", &tempoGrid, 0},
                          {"ShowMoveObjectTime", &showMoveObjectTime, 1},
                          {"LayerWheelMode", &layerWheelMode, 0},
                          {"DisplayObjectNameFromHead", &displayObjectNameFromHead, 0},
                          {"DisplayWaveform", &displayWaveform, 1},
                          {"HideObjectNameWaveform", &hideObjectNameWaveform, 0},
                          {"DisplayAbsoluteWaveform", &displayAbsoluteWaveform, 0},
                          {"displayScrollBarUp", &displayScrollBarUp, 0},
                          {"SeparateVideoAudio", &separateVideoAudio, 0}};
    // The created Config::Int objects are owned by settingParameters_ and registered in settings.
    for (const auto& flag : flags)
        settingParameters_.push_back(std::make_unique<System::Config::Int>(settings, flag.key, *flag.value, flag.initial));
    // With an ini file the binding ties the parameters to it; without one each parameter is reset
    // instead.
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        binding_ = std::make_unique<System::Config::Binding>(settings, *ini);
    else
        for (auto* parameter : settings.parameters)
            parameter->reset();

    cornerBox.fillBrush = brush(Brushes::Background);
    // The vertical bar moves layers: the frame stays.
    layerScrollBar.changeCallback = [this](Control::ScrollBarControl&, int v) {
        // The first layer is kept within 0 .. range - visible; for example range 100 with 30 rows
        // visible allows 0 .. 70.
        setScroll(std::clamp(v, 0, std::max(0, layerScrollRange - visibleLayerCount)), scene().displayFrame);
    };
    frameScrollBar.changeCallback = [this](Control::ScrollBarControl&, int v) {
        // Same clamp for frames; the first layer is left as it is.
        setScroll(scene().displayLayer, std::clamp(v, 0, std::max(0, frameScrollRange - visibleFrameCount)));
    };
    zoomGauge.onChange = [this](Control::ZoomGaugeControl&, int zoom) {
        // The gauge value gets the clamping limiter and is applied around the cursor frame, so the
        // cursor keeps its x position.
        Edit::FrameZoom z(zoom);
        z.setLimiter(Edit::FrameZoom::clampLimiter());
        setFrameZoom(z, scene().cursorFrame, false);
    };
    sceneButton.clickHandler = [this](Control::ButtonControl&) { showSceneListMenu(); };
    timeGauge.target = &objectArea;

    // The name is copied so the button keeps showing it until a scene change replaces it.
    sceneName = scene().name;
    sceneButton.text = sceneName;
    // Without a style layout the list stays empty, min and max stay at the style height, and
    // setLayerHeight can only use that height.
    if (const auto* layout = styleLayout())
        layerHeightList = readLayerHeightList(*layout);
    // The range of allowed heights widens to cover every menu entry.
    for (const auto& entry : layerHeightList) {
        layerHeightMin = std::min(layerHeightMin, entry.height);
        layerHeightMax = std::max(layerHeightMax, entry.height);
    }
    layerHeader.rowHeight = layerHeight;
    objectArea.rowHeight = layerHeight;
    // Needs the row height set first, because both offsets are derived from it.
    setTextOffsets();
    layerHeader.repaintRow = [this](int layer) { repaintRow(layer); };
    objectArea.hoverMarker.repaintRow = [this](int layer) { repaintRow(layer); };
    objectArea.focusMarker.repaintRow = [this](int layer) { repaintRow(layer); };
    // The client rectangle may still be empty here; procMove recomputes the ranges once the window
    // has a size.
    applyFrameZoom(scene().displayZoom);

    auto* events = eventService();
    // Without an event service no listener is added, and the view changes only through direct
    // calls.
    if (events) {
        addListener(events->frameEvent, [this](int frame) { onCursorFrameChanged(frame); });
        addListener(events->layerEvent, [this](int layer) { onCursorLayerChanged(layer); });
        addListener(events->objectEvent, [this](std::shared_ptr<Edit::Object>) { refreshView(-1); });
        addListener(events->sceneEvent, [this](int) { onSceneChanged(); });
        addListener(events->videoResultEvent, [this](Render::RenderTaskType type, int frame) {
            // Only playback results move the view; other render results are ignored.
            if (type == Render::RenderTaskType::Playback)
                onPlaybackFrame(frame);
        });
        addListener(events->playEvent, [this](bool playing) {
            if (!playing) {
                // Once playback stops, the temporary image is put back and the objects are
                // repainted.
                objectArea.restoreTemporaryImage();
                redrawParts(true, false, false, false, -1);
            }
        });
        addListener(events->layerStateEvent, [this] { layerHeader.procPaint(); });
    }
    placeParts();
}

EditComponent::~EditComponent() = default;

EditComponent* EditComponent::current() { return System::Singleton<EditComponent>::instance(); }

std::vector<EditComponent::LayerHeightEntry> EditComponent::readLayerHeightList(
    const System::IniFile::SectionRef& layout) {
    std::vector<LayerHeightEntry> list;
    // Reads LayerHeightMenu0 to LayerHeightMenu9 in order and stops at the first empty value, a
    // value without exactly two comma parts, or a non-integer height. Entries after such a gap are
    // never read. For example "name,24" becomes {L"name", 24}.
    for (int i = 0; i < 10; ++i) {
        const std::string key = "LayerHeightMenu" + std::to_string(i);
        const auto& value = layout.findValue(key.c_str());
        if (value.text.empty())
            break;
        const auto parts = value.split(",");
        if (parts.size() != 2)
            break;
        int height = 0;
        try {
            height = parts[1].toInt();
        } catch (const std::exception&) {
            break;
        }
        list.push_back({System::toWide(parts[0].text), height});
    }
    return list;
}

Edit::Scene& EditComponent::scene() const { return edit.currentScene(); }

int EditComponent::frameToX(int frame) const {
    const auto& s = scene();
    // The zoom is in pixels per 10000 frames, rounded to the nearest pixel for frames at or after
    // displayFrame. For example, zoom 20000 and three frames in gives (60000 + 5000) / 10000 = 6.
    return static_cast<int>((static_cast<int64_t>(frame - s.displayFrame) * s.displayZoom.zoom + 5000) / 10000);
}

int EditComponent::xToFrame(int x) const {
    const auto& s = scene();
    // Truncates, so it is not an exact inverse of frameToX. For example, zoom 20000 and x 7 give
    // 70000 / 20000 = 3 frames after displayFrame. A zoom below 1 is treated as 1.
    return static_cast<int>(static_cast<int64_t>(x) * 10000 / std::max(1, s.displayZoom.zoom) + s.displayFrame);
}

// ---- layout and paint ------------------------------------------------------------------------------

// The parts straight in the client's container; the rectangles are those of the nested rows (main area,
// top row, layer rows, bottom strip).
void EditComponent::placeParts() {
    const int S = scrollBarSize, T = timeGaugeHeight, W = layerHeaderWidth;
    // When the bars are on top, the first S pixels hold the zoom gauge and frame bar and
    // everything else moves down by S. Otherwise they sit in the bottom strip at -S.
    const int top = displayScrollBarUp ? S : 0;
    const int bottom = displayScrollBarUp ? 0 : -S;
    layerScrollBar.setPlacement(-S, 0, S, 0);
    cornerBox.setPlacement(0, top, W, T);
    sceneButton.setPlacement(0, top + 2, W - 3, T - 6);
    timeGauge.setPlacement(W, top, -S, T);
    layerHeader.setPlacement(0, top + T, W, bottom);
    objectArea.setPlacement(W, top + T, -S, bottom);
    zoomGauge.setPlacement(0, displayScrollBarUp ? 0 : -S, W, S);
    frameScrollBar.setPlacement(W, displayScrollBarUp ? 0 : -S, -S, S);
}

void EditComponent::procMove() {
    // A resize forces both scroll ranges to be recomputed from the new size, then the zoom is
    // reapplied and the children are laid out again.
    setFirstLayer(scene().displayLayer, true);
    setFirstFrame(scene().displayFrame, true);
    applyFrameZoom(scene().displayZoom);
    children.updateChildLayout();
}

void EditComponent::procPaint() {
    // The same guard (hidden, empty rectangle, no render target) precedes every direct paint in
    // this class.
    if (isHidden() || rect.w <= 0 || rect.h <= 0 || !target)
        return;
    // One draw scope covers the whole client, and each child paints into it.
    Media::RenderTarget::DrawScope scope(*this, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true);
    fillRectangle(brush(Brushes::Background));
    for (Window::WindowControl* child : children.children)
        child->procPaint();
}

std::wstring EditComponent::getTitle() { return Translate::menuText(L"レイヤー編集"); }

std::wstring EditComponent::getTabTitle() { return getTitle(); }

void EditComponent::recreateClient() { System::Singleton<EditComponent>::recreateInstance(); }

Window::Dock::PixelSize EditComponent::minimumSize() {
    // Side windows shown beside the timeline never take it below a working view of its layers.
    return {layerHeaderWidth + MinimumAreaHeaders * layerHeaderWidth + scrollBarSize,
            timeGaugeHeight + MinimumLayerRows * layerHeight + scrollBarSize};
}

// ---- view ------------------------------------------------------------------------------------------

void EditComponent::updateScrollBar(Control::ScrollBarControl& bar, int range, int first, int visible) {
    // The min/max pair stays ordered even if a negative range is passed.
    bar.rangeMin = std::min(range, 0);
    bar.rangeMax = std::max(range, 0);
    // Reapplies the bar's current visible span under the new range before moving it to the
    // requested one.
    bar.setPosition(bar.visibleStart, bar.visibleEnd);
    bar.setPosition(first, first + visible);
}

bool EditComponent::setFirstLayer(int layer, bool forced) {
    auto& s = scene();
    // The rows below the time gauge and above the scroll bar, counting a partly shown row. For
    // example, height 300, gauge 24 and bar 16 leave 260 / 20 + 1 = 14 rows at a row height of 20.
    const int rows = rect.h - timeGaugeHeight - scrollBarSize;
    visibleLayerCount = std::max(0, rows / std::max(1, layerHeight) + 1);
    if (rows / std::max(1, layerHeight) + 1 <= 0)
        visibleLayerCount = 0;
    // The range covers the last used layer plus half a view, and at least one view. It grows on
    // its own but only shrinks when forced; for example, lastUsedLayer 40 with 14 visible gives
    // 47.
    const int candidate = std::max(visibleLayerCount, s.lastUsedLayer + visibleLayerCount / 2);
    if (candidate > layerScrollRange || forced)
        layerScrollRange = candidate;
    const int first = std::clamp(layer, 0, std::max(0, layerScrollRange - visibleLayerCount));
    // The scene gets the clamped values even when the bar needs no update.
    s.displayLayer = first;
    s.visibleLayers = visibleLayerCount;
    // False means the bar already shows exactly this, and callers skip the redraw.
    if (layerScrollBar.rangeMin == 0 && layerScrollBar.rangeMax == layerScrollRange &&
        layerScrollBar.visibleStart == first && layerScrollBar.visibleEnd == first + visibleLayerCount)
        return false;
    updateScrollBar(layerScrollBar, layerScrollRange, first, visibleLayerCount);
    return true;
}

bool EditComponent::setFirstFrame(int frame, bool forced) {
    auto& s = scene();
    // The track width in frames plus one. For example, 800 pixels at zoom 20000 gives 401. A
    // non-positive width gives 0, and the count is capped at INT32_MAX / 2.
    const int64_t product =
        static_cast<int64_t>(rect.w - layerHeaderWidth - scrollBarSize) * 10000 / std::max(1, s.displayZoom.zoom) + 1;
    visibleFrameCount = product > 0 ? static_cast<int>(std::min<int64_t>(product, INT32_MAX / 2)) : 0;
    // Same growth rule as the layers, except that a candidate equal to the current range also
    // replaces it.
    const int candidate = std::max(visibleFrameCount, s.lastFrame + visibleFrameCount / 2);
    if (candidate >= frameScrollRange || forced)
        frameScrollRange = candidate;
    const int first = std::clamp(frame, 0, std::max(0, frameScrollRange - visibleFrameCount));
    // The view-range event fires whenever the first frame or the count changes, even when the bar
    // already matches.
    const bool viewChanged = first != s.displayFrame || visibleFrameCount != s.visibleFrames;
    s.displayFrame = first;
    s.visibleFrames = visibleFrameCount;
    if (viewChanged)
        fireViewRange();
    if (frameScrollBar.rangeMin == 0 && frameScrollBar.rangeMax == frameScrollRange &&
        frameScrollBar.visibleStart == first && frameScrollBar.visibleEnd == first + visibleFrameCount)
        return false;
    updateScrollBar(frameScrollBar, frameScrollRange, first, visibleFrameCount);
    // The bar's line step is reset to 100 frames on every update.
    frameScrollBar.lineStep = 100;
    return true;
}

void EditComponent::fireViewRange() {
    int first = scene().displayFrame, count = scene().visibleFrames;
    if (auto* events = eventService())
        events->fireEvent(events->viewRangeEvent, first, count);
}

void EditComponent::setScroll(int layer, int frame) {
    // Each axis redraws only when its own bar changed.
    const bool a = setFirstLayer(layer, false);
    const bool b = setFirstFrame(frame, false);
    if (a || b)
        redrawParts(false, a, b, false, -1);
}

bool EditComponent::setCursorLayer(int layer) {
    // Paint leaves the layer lists as the commands made them; a row picked past the last one gets its
    // list now, so the cursor can stand on it as on any row the view shows.
    const int wanted = std::clamp(layer, 0, Edit::LayerObjectManager::MaxFileLayer);
    if (wanted >= scene().getLayerCount()) {
        // The missing layer list is created inside an update section on the current scene.
        Edit::UpdateSection section(edit);
        section.scene().ensureLayer(wanted);
    }
    return edit.setCurrentLayer(wanted);
}

bool EditComponent::setView(int layer, int frame, int cursorFrame, int cursorLayer) {
    auto& s = scene();
    bool a = setFirstLayer(layer, false);
    const bool b = setFirstFrame(frame, false);
    bool cursorMoved = false;
    // The cursor stays within 0 .. lastFrame. Moving it also updates the range anchor, which with
    // Shift can extend the range selection.
    cursorFrame = std::clamp(cursorFrame, 0, std::max(0, s.lastFrame));
    if (cursorFrame != s.cursorFrame) {
        s.cursorFrame = cursorFrame;
        updateRangeAnchor(cursorFrame);
        cursorMoved = true;
    }
    // -1 leaves the cursor layer alone; a layer change counts as a layer redraw.
    if (cursorLayer != -1)
        a = setCursorLayer(cursorLayer) || a;
    if (!a && !b && !cursorMoved)
        return false;
    redrawParts(false, a, b, cursorMoved, -1);
    return true;
}

void EditComponent::applyFrameZoom(const Edit::FrameZoom& zoom) {
    auto& s = scene();
    // When given the scene's own zoom, it only supplies a missing limiter. Otherwise it copies the
    // zoom value and limiter, defaulting to the clamping limiter.
    if (&zoom != &s.displayZoom) {
        s.displayZoom.zoom = zoom.zoom;
        s.displayZoom.setLimiter(zoom.limiter ? zoom.limiter : Edit::FrameZoom::clampLimiter());
    } else if (!s.displayZoom.limiter) {
        s.displayZoom.setLimiter(Edit::FrameZoom::clampLimiter());
    }
    zoomGauge.value = s.displayZoom.zoom;
    // A new zoom changes how many frames fit, so the frame range and bar are recomputed.
    setFirstFrame(s.displayFrame, false);
}

void EditComponent::setFrameZoom(const Edit::FrameZoom& zoom, int frame, bool frameIsFirst) {
    auto& s = scene();
    // The anchor's pixel under the old zoom; the new first frame keeps that pixel. For example,
    // displayFrame 100, anchor 150 and zoom 10000 give px 50. At zoom 20000 the first frame
    // becomes 150 - 50 * 10000 / 20000 = 125.
    const int64_t px = (static_cast<int64_t>(frame - s.displayFrame) * s.displayZoom.zoom + 5000) / 10000;
    // The copy keeps the argument from aliasing s.displayZoom while applyFrameZoom overwrites it.
    const Edit::FrameZoom copy = zoom;
    applyFrameZoom(copy);
    const int64_t first = frameIsFirst ? frame : frame - px * 10000 / std::max(1, s.displayZoom.zoom);
    // Clamped to half the int range here; setFirstFrame then clamps again to the scroll range.
    setFirstFrame(static_cast<int>(clamp64(first, INT32_MIN / 2, INT32_MAX / 2)), false);
    // Only the zoom gauge, frame bar, time gauge and object area are repainted, and without the
    // hidden/empty check.
    Media::RenderTarget::DrawScope scope(*this, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true);
    zoomGauge.procPaint();
    frameScrollBar.procPaint();
    timeGauge.procPaint();
    objectArea.procPaint();
}

void EditComponent::stepFrameZoom(int delta, int frame) {
    setFrameZoom(Edit::FrameZoom::step(scene().displayZoom.zoom, delta), frame, false);
}

void EditComponent::setLayerHeight(int height) {
    // The rows are recounted with the new height before the children get it and the whole window
    // repaints.
    layerHeight = std::clamp(height, layerHeightMin, layerHeightMax);
    setFirstLayer(scene().displayLayer, false);
    layerHeader.rowHeight = layerHeight;
    objectArea.rowHeight = layerHeight;
    setTextOffsets();
    procPaint();
}

void EditComponent::setTextOffsets() {
    auto& formats = Resource::ResourceService::Get().textFormats;
    const float headerLine = formats[Resource::TextFormatList::Control].getLineHeight();
    layerHeader.textOffset = static_cast<int>((layerHeight - headerLine) * 0.5f);
    const float objectLine = formats[Resource::TextFormatList::LayerObject].getLineHeight();
    objectArea.nameOffset = 6 - static_cast<int>(((layerHeight - 6) - objectLine) * -0.5f);
}

void EditComponent::stepLayerHeight(int delta) {
    if (layerHeightList.empty())
        return;
    int index = 0;
    const int count = static_cast<int>(layerHeightList.size());
    // Stops at the current height or at the first larger entry. Between two entries a positive
    // step is reduced by one, so +1 lands on the next larger entry. For example, with 16, 24, 32
    // and a current height of 20, +1 gives 24 and -1 gives 16. Above every entry the index ends at
    // count and is clamped back.
    for (; index < count; ++index) {
        if (layerHeightList[index].height == layerHeight)
            break;
        if (layerHeightList[index].height > layerHeight) {
            if (delta > 0)
                --delta;
            break;
        }
    }
    const int target = std::clamp(index + delta, 0, count - 1);
    setLayerHeight(layerHeightList[target].height);
}

// x is relative to the object area. Past the left edge it goes back by the overshoot in frames,
// not below 0. Past the right edge it goes forward by overshoot + 1, up to range - visible. Inside
// the area it stays at displayFrame. For example, zoom 20000 and x -10 go back 5 frames.
int EditComponent::edgeScrollFrame(int x) const {
    const auto& s = scene();
    const int zoom = std::max(1, s.displayZoom.zoom);
    const int w = objectArea.fullRect.w;
    if (x < 0)
        return static_cast<int>(std::max<int64_t>(0, s.displayFrame - static_cast<int64_t>(-x) * 10000 / zoom));
    if (x >= w)
        return static_cast<int>(std::min<int64_t>(frameScrollRange - visibleFrameCount,
                                                  s.displayFrame + static_cast<int64_t>(x - w + 1) * 10000 / zoom));
    return s.displayFrame;
}

void EditComponent::updateRangeAnchor(int frame) {
    auto& s = scene();
    // With the range mode on and Shift held, the range spans the anchor and the frame, and the
    // anchor stays put. For example, anchor 10 with a Shift move to 4 gives 4..10. The event fires
    // only when the range changes.
    if (edit.moveFrameSelectRangeMode != 0 && Platform::isKeyDown(Platform::VK_SHIFT)) {
        int lo = std::min(rangeAnchor, frame), hi = std::max(rangeAnchor, frame);
        if (s.rangeStart != lo || s.rangeEnd != hi) {
            s.rangeStart = lo;
            s.rangeEnd = hi;
            if (auto* events = eventService())
                events->fireEvent(events->rangeSelectEvent, lo, hi);
        }
        return;
    }
    // Any other move makes this frame the anchor for the next Shift move.
    rangeAnchor = frame;
}

void EditComponent::selectFrameRange(int start, int end) {
    auto& s = scene();
    // A negative side is filled in: the start from an existing start no later than the end, else
    // 0; the end from an existing end no earlier than the start, else the last frame. Both
    // negative are stored as they are.
    if (start < 0 && end >= 0)
        start = s.rangeStart >= 0 && s.rangeStart <= end ? s.rangeStart : 0;
    else if (end < 0 && start >= 0)
        end = s.rangeEnd >= 0 && s.rangeEnd >= start ? s.rangeEnd : s.lastFrame;
    if (start >= 0 && end >= 0 && start > end)
        std::swap(start, end);
    // An unchanged range repaints nothing and fires no event.
    if (start == s.rangeStart && end == s.rangeEnd)
        return;
    s.rangeStart = start;
    s.rangeEnd = end;
    timeGauge.procPaint();
    if (auto* events = eventService())
        events->fireEvent(events->rangeSelectEvent, start, end);
}

void EditComponent::redrawParts(bool objects, bool layers, bool frames, bool cursorMoved, int layer) {
    if (isHidden() || rect.w <= 0 || rect.h <= 0 || !target)
        return;
    Media::RenderTarget::DrawScope scope(*this, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true);
    // A layer change always repaints every object row, so any single-row request is dropped.
    if (layers) {
        layerScrollBar.procPaint();
        layerHeader.procPaint();
        lastPaintedCursorLayer = scene().cursorLayer;
        objects = true;
        layer = -1;
    }
    if (frames || cursorMoved) {
        frameScrollBar.procPaint();
        timeGauge.procPaint();
        // The painted cursor frame and layer are recorded so the event handlers skip values
        // already shown.
        lastPaintedCursorFrame = scene().cursorFrame;
        objectArea.procPaint();
    } else if (objects) {
        // -1 repaints all rows; any other value repaints only that layer's row.
        if (layer == -1)
            objectArea.procPaint();
        else
            objectArea.paintObjectRow(layer);
    }
}

void EditComponent::refreshView(int layer) {
    // Runs on every object change. The waveform columns are dropped and both ranges are forced, so
    // they can also shrink.
    objectArea.dropWaveformColumns();
    auto& s = scene();
    const bool a = setFirstLayer(s.displayLayer, true);
    const bool b = setFirstFrame(s.displayFrame, true);
    // The cursor is pulled back inside a scene that has become shorter.
    const int clamped = std::clamp(s.cursorFrame, 0, std::max(0, s.lastFrame));
    const bool moved = clamped != s.cursorFrame;
    if (moved) {
        s.cursorFrame = clamped;
        updateRangeAnchor(clamped);
    }
    redrawParts(true, a, b, moved, layer);
}

void EditComponent::repaintRow(int layer) {
    if (isHidden() || rect.w <= 0 || rect.h <= 0 || !target)
        return;
    Media::RenderTarget::DrawScope scope(*this, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true);
    // The object row and its header row are repainted together.
    objectArea.paintObjectRow(layer);
    layerHeader.paintRow(layer);
}

bool EditComponent::pointToLayerFrame(int x, int y, int& layer, int& frame) const {
    const auto& area = objectArea.fullRect;
    // Outside the object area it returns false and leaves both outputs untouched.
    if (!area.contains(x, y))
        return false;
    // For example, 45 pixels down with rows of 20 is two rows below the first shown layer.
    layer = (y - area.y) / std::max(1, layerHeight) + scene().displayLayer;
    frame = xToFrame(x - area.x);
    return true;
}

void EditComponent::onCursorFrameChanged(int frame) {
    // Skips frames already painted, such as those coming from this window's own redraws.
    if (frame == lastPaintedCursorFrame)
        return;
    updateRangeAnchor(frame);
    const auto& s = scene();
    // A cursor outside the view recentres it; a frame exactly one view past the first still counts
    // as inside.
    if (frame < s.displayFrame || frame > s.displayFrame + visibleFrameCount)
        setFirstFrame(frame - visibleFrameCount / 2, false);
    if (isHidden() || rect.w <= 0 || rect.h <= 0 || !target)
        return;
    Media::RenderTarget::DrawScope scope(*this, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true);
    frameScrollBar.procPaint();
    timeGauge.procPaint();
    // Records the scene's cursor frame, which may differ from the event's frame.
    lastPaintedCursorFrame = s.cursorFrame;
    objectArea.procPaint();
}

void EditComponent::onCursorLayerChanged(int layer) {
    if (layer == lastPaintedCursorLayer)
        return;
    const auto& s = scene();
    // Like the frame case, then all layer parts are repainted.
    if (layer < s.displayLayer || layer > s.displayLayer + visibleLayerCount)
        setFirstLayer(layer - visibleLayerCount / 2, false);
    redrawParts(false, true, false, false, -1);
}

void EditComponent::onSceneChanged() {
    auto& s = scene();
    // A new scene brings its own zoom and view; the ranges are forced and the anchor restarts at
    // that scene's cursor.
    applyFrameZoom(s.displayZoom);
    setFirstLayer(s.displayLayer, true);
    setFirstFrame(s.displayFrame, true);
    sceneName = s.name;
    sceneButton.text = sceneName;
    rangeAnchor = s.cursorFrame;
    procPaint();
}

void EditComponent::onPlaybackFrame(int frame) {
    const auto& s = scene();
    // During playback a frame outside the view pages it so that frame becomes the first column,
    // not the centre.
    if (frame < s.displayFrame || frame > s.displayFrame + visibleFrameCount) {
        setFirstFrame(frame, false);
        objectArea.restoreTemporaryImage();
        if (!isHidden() && rect.w > 0 && rect.h > 0 && target) {
            Media::RenderTarget::DrawScope scope(*this, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true);
            frameScrollBar.procPaint();
            timeGauge.procPaint();
            lastPaintedCursorFrame = s.cursorFrame;
            objectArea.procPaint();
        }
    } else if (objectArea.hasTemporaryImage()) {
        objectArea.restoreTemporaryImage();
    } else {
        redrawParts(true, false, false, false, -1);
    }
    // The player cursor is drawn last, on top of whatever was painted.
    objectArea.drawPlayerCursor();
}

void EditComponent::showSceneListMenu() {
    Window::PopupMenu menu;
    const int currentId = scene().id;
    for (const auto& entry : edit.project.getSceneList()) {
        const int id = entry->id;
        // Each scene becomes one item, and the current scene is checked. The id is captured by
        // value for use after the loop.
        auto item = menu.insertItem(entry->name.c_str(), [this, id] { edit.updateScene(id); });
        item.check(id == currentId);
    }
    menu.show();
}

// ---- the window menu -------------------------------------------------------------------------------

void EditComponent::appendWindowMenu(Window::PopupMenu& menu) {
    auto repaint = [this] { procPaint(); };
    // Any nonzero value becomes 0, and 0 becomes 1.
    auto toggle = [](int& flag) { flag = flag != 0 ? 0 : 1; };
    menu.insertItem(L"グリッド(BPM)の表示", [this, repaint] {
            // The member is passed to the edit command, then the whole window is repainted.
            Edit::EditCommand::setTempoGrid(tempoGrid);
            repaint();
        }).check(tempoGrid != 0);
    menu.insertItem(L"音声波形の表示", [this, repaint] {
            Edit::EditCommand::setWaveform(displayWaveform);
            repaint();
        }).check(displayWaveform != 0);
    menu.insertSeparator();
    Window::BaseMenu options(menu, L"オプション");
    options.insertItem(L"グリッド(BPM)の設定", [this] { showGridTempoDialog(); });
    options.insertSeparator();
    struct Option {
        const wchar_t* caption;
        int* flag;
        bool repaint;
    };
    // The flags belong to the edit service or to this component. Entries marked true repaint at
    // once; the others show on the next paint.
    const Option items[] = {
        {L"選択オブジェクトの追従", &edit.moveFrameFollowFocusObject, false},
        {L"シングルクリックでオブジェクトをフォーカス(レイヤー)", &edit.singleClickFocusLayerObject, false},
        {L"クリック時にオブジェクトのグループを選択(レイヤー)", &edit.clickLayerObjectSelectGroup, false},
        {L"オブジェクトのスナップ(レイヤー)", &edit.layerObjectMoveSnap, false},
        {L"カーソル移動のスナップ(レイヤー)", &edit.cursorFrameMoveSnap, false},
        {L"マウスホイールで縦スクロール(レイヤー)", &layerWheelMode, false},
        {L"中間点追加・分割を現在のフレームで行う", &edit.addSectionSplitByCursorFrame, false},
        {L"動画ファイルのドラッグ＆ドロップ時に音声を分離", &separateVideoAudio, false},
        {L"空のシーンへのドラッグ＆ドロップ時にシーン設定を合わせる", &edit.adjustSceneByDropFile, false},
        {L"音声波形を絶対値で表示", &displayAbsoluteWaveform, true},
        {L"音声波形表示時はオブジェクト名を非表示", &hideObjectNameWaveform, true},
        {L"オブジェクト名を常に先頭から表示", &displayObjectNameFromHead, false},
        {L"オブジェクトの区間変更時に時間を表示", &showMoveObjectTime, false},
        {L"対象レイヤー範囲を表示", &displayLayerRange, true},
    };
    for (const auto& item : items) {
        int* flag = item.flag;
        const bool again = item.repaint;
        // The flag pointer and the repaint choice are captured by value, because items is local to
        // this call.
        options.insertItem(item.caption, [this, flag, again, toggle] {
                   toggle(*flag);
                   if (again)
                       procPaint();
               }).check(*flag != 0);
    }
    options.insertItem(L"スクロールバーを上側に表示", [this, toggle] {
               // Moving the bars changes the children's rectangles, so placement and layout must
               // run before the paint.
               toggle(displayScrollBarUp);
               placeParts();
               children.updateChildLayout();
               procPaint();
           }).check(displayScrollBarUp != 0);
    // The window's own entries follow these.
    Window::WindowClient::appendWindowMenu(menu);
}

void EditComponent::showGridTempoDialog() {
    Edit::Scene& current = scene();
    Dialog::GridTempDialog dialog;
    // The fields start from the current scene, with tempo limited to 1..1000, beats to 0..100 and
    // offset to ±3600.
    auto* tempo = dialog.addNumber(L"テンポ", current.tempoBpm, 1.0, 1000.0);
    auto* beat = dialog.addInteger(L"拍子", current.tempoBeat, 0, 100);
    auto* offset = dialog.addNumber(L"基準時間", current.tempoOffset, -3600.0, 3600.0);
    // Cancel leaves the scene and settings unchanged.
    if (!dialog.create(0))
        return;
    {
        // The update section is closed by the end of this block, before the repaint below.
        Edit::UpdateSection section(edit);
        section.settingValues = true;
        section.timeWindow = true;
        Edit::Scene& target = section.scene();
        target.tempoBpm = static_cast<float>(tempo->value);
        target.tempoBeat = beat->value;
        target.tempoOffset = static_cast<float>(offset->value);
        // New scenes start from the last values chosen.
        if (auto* settings = System::Singleton<Setting::SettingService>::instance()) {
            settings->tempoBeatPerMinute = target.tempoBpm;
            settings->tempoBeatTime = target.tempoBeat;
            settings->tempoOffsetTime = target.tempoOffset;
        }
    }
    // Without the grid shown the new values have nothing to repaint.
    if (tempoGrid != 0)
        procPaint();
}

} // namespace Component
