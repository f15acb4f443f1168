/*
 * Handles input on the timeline's object area. It maps pointer positions to rows, frames and
 * objects and finds which part of an object is under the pointer: body, start edge, end edge or
 * section point. It turns left and right presses, drags, arrow keys and the wheel into one of nine
 * press modes. A press runs procLeftDown or procRightDown, then recordPress (and openPress for
 * modes 1 to 4, which opens an undo step and measures the selection), then procMouseDrag or
 * procDragKey for each move, and ends in releasePress and closePress, which commits the step and
 * sets mode back to 0. The hover marker kept by procMouseMove and the press fields are the state
 * these calls share.
 */
#include "ui/timeline/edit_layer_object_control.h"

#include "core/wide_format.h"
#include "core/text.h"
#include "core/translate_service.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "effect/effect_base.h"
#include "platform/window/input.h"
#include "ui/timeline/edit_component.h"
#include "window/tool_tips.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Component {

namespace {

using Cursor = Window::WindowMouseService::MouseCursor;

bool ctrlDown() { return Platform::isKeyDown(Platform::VK_CONTROL); }
bool shiftDown() { return Platform::isKeyDown(Platform::VK_SHIFT); }

// Pixel to frame, 64-bit and truncating toward zero. At zoom 10000 one pixel is one frame; at zoom
// 20000 and displayFrame 300, x = 50 gives 325. A zoom below 1 counts as 1.
int64_t frameAt(const Edit::Scene& scene, int x) {
    return static_cast<int64_t>(x) * 10000 / std::max(1, scene.displayZoom.zoom) + scene.displayFrame;
}

// Keeps half the int range as headroom, so sums such as end + 1 or frame + offset made from the
// result stay within int.
int clampFrame(int64_t frame) { return static_cast<int>(std::clamp<int64_t>(frame, INT32_MIN / 2, INT32_MAX / 2)); }

// "%s%02d:%02d.%02d": sign, whole minutes, seconds, hundredths.
std::wstring formatLength(double seconds) {
    // Minutes are not wrapped into hours. For example, -75.456 s gives whole = 75 and hundredths =
    // 7545 % 100 = 45, printed as "-01:15.45".
    const bool negative = seconds < 0;
    const double a = std::fabs(seconds);
    const int64_t whole = static_cast<int64_t>(a);
    wchar_t text[64];
    System::formatTo(text, 64, L"%ls%02lld:%02d.%02d", negative ? L"-" : L"", static_cast<long long>(whole / 60),
                  static_cast<int>(whole % 60), static_cast<int>(static_cast<int64_t>(a * 100) % 100));
    return text;
}

std::wstring formatStart(double seconds) {
    wchar_t text[System::TimeTextSize];
    System::formatTimeCentisecond(text, seconds);
    return text;
}

} // namespace

// ---- markers ---------------------------------------------------------------------------------------

void EditLayerObjectControl::ObjectMarker::set(const std::shared_ptr<Edit::Object>& next) {
    // A null object clears the marker and repaints its row.
    if (!next) {
        clear();
        return;
    }
    // Setting the object already marked repaints nothing.
    if (next == object)
        return;
    // When the marker moves to another layer, the old row is repainted empty before the new row is
    // repainted.
    if (object && object->layer != next->layer)
        clear();
    object = next;
    if (repaintRow)
        repaintRow(object->layer);
}

void EditLayerObjectControl::ObjectMarker::clear() {
    if (!object)
        return;
    // The layer is read before the reset, because the object can't be read after it.
    const int layer = object->layer;
    object.reset();
    if (repaintRow)
        repaintRow(layer);
}

void EditLayerObjectControl::ObjectMarker::clearHoverObject() {
    // Objects whose layer is -1 stay marked with their region and section.
    if (!object || object->layer == -1)
        return;
    const int layer = object->layer;
    object.reset();
    region = 0;
    section = -1;
    if (repaintRow)
        repaintRow(layer);
}

// ---- construction ----------------------------------------------------------------------------------

EditLayerObjectControl::EditLayerObjectControl(Window::ControlContainer& container, EditComponent& component)
    : Window::WindowControlRenderTarget(container, 0, 0, 0, 0), Event::EventInstance(Event::EventService::current()),
      owner(component), edit(component.edit), undo(component.undo) {
    // These flags let the control receive context menus, right presses, the wheel and drops.
    takesContextMenu = true;
    takesRightButton = true;
    takesWheel = true;
    takesDrop = true;
    if (auto* events = eventService()) {
        addListener(events->focusObjectEvent, [this](std::shared_ptr<Edit::Object> object) { focusMarker.set(object); });
        addListener(events->sceneEvent, [this](int) {
            dropWaveformColumns();
            // Resetting without a repaint means set() below never sees the old object. It can't
            // return early on an equal pointer, and it doesn't repaint a row from the previous
            // scene.
            focusMarker.object.reset();
            focusMarker.set(edit.currentScene().focusObject);
        });
        addListener(events->selectionEvent, [this] { procPaint(); });
        // A waveform finished building in the background.
        addListener(events->preLoadEvent, [this] { procPaint(); });
    }
}

// ---- hit testing -----------------------------------------------------------------------------------

std::shared_ptr<Edit::Object> EditLayerObjectControl::objectAt(int x, int y) const {
    const auto& scene = edit.currentScene();
    // Negative y is above the first row and matches no object.
    if (y < 0)
        return nullptr;
    const int layer = y / std::max(1, rowHeight) + scene.displayLayer;
    if (layer < 0 || layer >= scene.getLayerCount())
        return nullptr;
    // Accepts objects within 8 pixels either side. At zoom 10000, displayFrame 0 and x = 100, the
    // search covers frames 92 to 108.
    const int a = clampFrame(frameAt(scene, x - 8)), b = clampFrame(frameAt(scene, x + 8));
    return scene.getLayer(layer).findNearestObject(a, b);
}

int EditLayerObjectControl::findSectionPointNear(const Edit::Object& object, int x) const {
    const auto& scene = edit.currentScene();
    const int n = object.getBoundaryCount();
    if (n == 0)
        return -1;
    // The section points are the start plus each sorted boundary offset. k = 1..n selects point k,
    // and the lambda maps k <= 0 to the start and k > n to end + 1.
    const int64_t f = frameAt(scene, x);
    auto point = [&](int k) -> int64_t {
        return k <= 0 ? object.start : k > n ? static_cast<int64_t>(object.end) + 1 : object.start + object.boundaries[k - 1];
    };
    // k counts the boundaries at or before f, so point(k) is the last section point at or left of
    // f. If no boundary is at or before f, the first one is used instead.
    int k = static_cast<int>(std::upper_bound(object.boundaries.begin(), object.boundaries.end(), f - object.start) -
                             object.boundaries.begin());
    if (k == 0) {
        k = 1;
    } else if (k < n && std::llabs(point(k + 1) - f) < std::llabs(f - point(k))) {
        k = k + 1;
    }
    const int64_t p = point(k);
    // The result is a 1-based index, returned only when the point lies within 8 pixels of x.
    if (p >= frameAt(scene, x - 8) && p <= frameAt(scene, x + 8))
        return k;
    return -1;
}

EditLayerObjectControl::HitRegion EditLayerObjectControl::hitRegion(const Edit::Object& object, int x) const {
    const auto& scene = edit.currentScene();
    // Objects on a locked layer always report body and no section, so they offer no edge or
    // section drag.
    if (scene.getLayer(object.layer).layer->lock)
        return {0, -1};
    const int s = findSectionPointNear(object, x);
    // g and h are the pixel distances to the start edge and to the exclusive end edge (end + 1). g
    // is negative when x is left of the start.
    const int g = x - owner.frameToX(object.start);
    const int h = owner.frameToX(object.end + 1) - x;
    if (g < 9 || h < 9) {
        if (s < 0)
            return {g < h ? 1 : 2, -1};
        const int p = owner.frameToX(object.start + object.boundaries[s - 1]);
        const int e = std::abs(p - x);
        // A nearby section point loses to an edge only when that edge is strictly nearer than the
        // point.
        if (g < h && g < e)
            return {1, -1};
        if (g >= h && h < e)
            return {2, -1};
        return {3, s};
    }
    // Outside both edge zones, a nearby section point is region 3; otherwise the hit is the body.
    return s >= 0 ? HitRegion{3, s} : HitRegion{0, -1};
}

// ---- snapping --------------------------------------------------------------------------------------

int EditLayerObjectControl::snapRadius() const { return 80000 / std::max(1, edit.currentScene().displayZoom.zoom) + 1; }

// On entry, |offset| is the distance to beat, and a candidate must be strictly nearer. offset is
// rewritten to candidate - a only when one is found. Calling snap twice with the same offset
// therefore keeps the nearer result of both calls.
void EditLayerObjectControl::snap(int a, int& offset, bool skipSelected, bool useGrid, bool useCursor) const {
    const auto& scene = edit.currentScene();
    int64_t g = std::llabs(static_cast<int64_t>(offset));
    bool found = false;
    int64_t candidate = 0;
    auto consider = [&](int64_t point) {
        const int64_t d = std::llabs(point - a);
        if (d < g) {
            g = d;
            candidate = point;
            found = true;
        }
    };
    // The scan stops at the first exact hit (g == 0). skipSelected leaves out selected objects, so
    // a dragged selection doesn't snap to its own edges.
    for (int layer = 0; layer <= scene.lastUsedLayer && g > 0; ++layer) {
        const auto& slot = scene.getLayer(layer);
        for (auto it = slot.lowerBoundEnd(clampFrame(a - g)); it != slot.objects.end() && (*it)->start <= a + g; ++it) {
            const auto& object = **it;
            if (object.layer != layer || (skipSelected && object.selected))
                continue;
            // Each object offers its start, every section point and its exclusive end as targets.
            consider(object.start);
            for (int boundary : object.boundaries)
                consider(static_cast<int64_t>(object.start) + boundary);
            consider(static_cast<int64_t>(object.end) + 1);
        }
    }
    if (useGrid && owner.tempoGrid != 0) {
        const int q = gridLineNear(a);
        // Negative results mean no line. Grid lines before frame 0 are never offered.
        if (q >= 0)
            consider(q);
    }
    if (useCursor && g > 0)
        consider(scene.cursorFrame);
    offset = found ? static_cast<int>(candidate - a) : offset;
}

int EditLayerObjectControl::gridLineNear(int a) const {
    const auto& scene = edit.currentScene();
    const double rate = scene.rate, scale = scene.scale, tempo = scene.tempoBpm, offsetSeconds = scene.tempoOffset;
    // Returns -1 unless the tempo and offset are finite and both the rate and the
    // scale-times-tempo product are positive.
    if (!(std::isfinite(tempo) && std::isfinite(offsetSeconds)) || !(rate * 60 > 0) || !(scale * tempo > 0))
        return -1;
    // Frames per beat. For example, rate 30, scale 1 and 120 bpm give 15 frames.
    const double beatFrames = rate * 60 / (scale * tempo);
    const double offsetFrames = rate * offsetSeconds / scale;
    auto spacingOk = [&](double spacing) {
        // Lines closer than 6 pixels apart at the current zoom are too dense to snap to. In that
        // case, bars of tempoBeat beats are tried next.
        if (!(spacing > 0) || !std::isfinite(spacing) || std::fabs(offsetFrames + spacing) > 4e9)
            return false;
        const int x0 = owner.frameToX(static_cast<int>(offsetFrames));
        const int x1 = owner.frameToX(static_cast<int>(offsetFrames + spacing));
        return x1 - x0 >= 6;
    };
    auto nearest = [&](double spacing) {
        const double line = std::round((a - offsetFrames) / spacing) * spacing + offsetFrames;
        return std::fabs(line) < 2e9 ? static_cast<int>(line) : -1;
    };
    if (spacingOk(beatFrames))
        return nearest(beatFrames);
    if (scene.tempoBeat > 0 && spacingOk(scene.tempoBeat * beatFrames))
        return nearest(scene.tempoBeat * beatFrames);
    return -1;
}

int EditLayerObjectControl::snapFrameAt(int frame) const {
    if (edit.layerObjectMoveSnap == 0)
        return frame;
    const int r = snapRadius();
    // Starting offset at r accepts only candidates nearer than the snap radius. snap uses object
    // edges, the grid and the cursor, and includes selected objects.
    int offset = r;
    snap(frame, offset, false, true, true);
    return std::abs(offset) < r ? frame + offset : frame;
}

void EditLayerObjectControl::snapDragDelta(int& delta) const {
    // The hovered object is the reference for the snap, not the whole selection.
    const auto& object = hoverMarker.object;
    if (!object || edit.layerObjectMoveSnap == 0)
        return;
    const int r = snapRadius();
    int offset = r;
    switch (mode) {
    case 1:
        // Both edges of a moved object compete; the second call wins only if it is nearer than the
        // first.
        snap(object->start + delta, offset, true, true, true);
        snap(object->end + 1 + delta, offset, true, true, true);
        break;
    case 2: snap(object->start + delta, offset, true, true, true); break;
    case 3: snap(object->end + 1 + delta, offset, true, true, true); break;
    // Mode 2 snaps the start, mode 3 the exclusive end, and mode 4 the dragged section point. Any
    // other mode leaves delta as it is.
    case 4: snap(object->getSectionStart(hoverMarker.section) + delta, offset, true, true, true); break;
    default: return;
    }
    if (std::abs(offset) < r)
        delta += offset;
}

// ---- hover and tooltips ----------------------------------------------------------------------------

void EditLayerObjectControl::procMouseMove(int x, int y) {
    auto object = objectAt(x, y);
    if (!object) {
        hoverMarker.clearHoverObject();
        return;
    }
    const HitRegion hit = hitRegion(*object, x);
    // Repaints only on a change of object, region or section. The old row is cleared first when
    // the layer changes, and the new row is repainted after.
    if (object != hoverMarker.object || hit.region != hoverMarker.region || hit.section != hoverMarker.section) {
        if (hoverMarker.object && hoverMarker.object->layer != object->layer)
            hoverMarker.clearHoverObject();
        hoverMarker.object = object;
        hoverMarker.region = hit.region;
        hoverMarker.section = hit.section;
        if (hoverMarker.repaintRow)
            hoverMarker.repaintRow(object->layer);
        trackMouseEvent();
    }
    // The resize cursor is not shown with Ctrl held, because Ctrl presses don't start edge or
    // section drags in procLeftDown.
    if (hit.region != 0 && !ctrlDown() && service)
        service->currentCursor = service->cursor(Cursor::SizeWE);
}

void EditLayerObjectControl::procMouseLeave() { hoverMarker.clearHoverObject(); }

void EditLayerObjectControl::procHover() {
    const auto& object = hoverMarker.object;
    if (!object || object->layer < 0 || object->effects.empty())
        return;
    const auto& scene = edit.currentScene();
    auto& first = *object->effects[0];
    std::wstring name = object->name;
    if (name.empty()) {
        // An unnamed object shows the display name of its first effect. When the first effect's
        // name equals this literal and a second effect exists, the second effect's name is used.
        Effect::EffectBase* named = &first;
        if (std::wstring(first.name) == L"フィルタオブジェクト" && object->effects.size() >= 2)
            named = object->effects[1].get();
        name = named->getDisplayName();
    }
    // Seconds per frame. The length counts end inclusively. Start 30, end 89, rate 30 and scale 1
    // give a start of 1 s and a length of 60 frames, shown as "00:02.00".
    const double perFrame = static_cast<double>(scene.scale) / std::max(1, scene.rate);
    std::wstring text = Translate::effectText(first.name) + L" : " + name + L"\n" + formatStart(object->start * perFrame) +
                        L" ( " + formatLength((static_cast<double>(object->end) - object->start + 1) * perFrame) + L" )";
    Window::ToolTips::showAtCursor(text, 0);
}

void EditLayerObjectControl::showEditTimeTip() {
    const auto& object = hoverMarker.object;
    if (owner.showMoveObjectTime == 0 || hoverMarker.region == 0 || !object)
        return;
    const auto& scene = edit.currentScene();
    // b is the frame being edited: the start, the exclusive end, or the section point. The tip
    // shows its time and its offset from the object's start.
    int b = object->start;
    if (hoverMarker.region == 3)
        b = object->getSectionStart(hoverMarker.section);
    else if (hoverMarker.region == 2)
        b = object->end + 1;
    const double perFrame = static_cast<double>(scene.scale) / std::max(1, scene.rate);
    const std::wstring text = formatStart(b * perFrame) + L" ( " + formatLength((static_cast<double>(b) - object->start) * perFrame) + L" )";
    const Platform::Point point = Platform::clientToScreen(
        window, {fullRect.x + owner.frameToX(b), fullRect.y + (object->layer - scene.displayLayer + 1) * rowHeight + 3});
    Window::ToolTips::show(point, text, 0);
}

// ---- presses ---------------------------------------------------------------------------------------

bool EditLayerObjectControl::pressCaptured(int grabX, int grabY, int cursor) {
    // Without a mouse service nothing is captured. Callers ignore the result and still record the
    // press.
    if (!service)
        return false;
    service->beginDrag(grabX, grabY, service->cursor(static_cast<Cursor::Id>(cursor)));
    pressDragged = false;
    return true;
}

void EditLayerObjectControl::recordPress(int pressMode, int x, int y) {
    const auto& scene = edit.currentScene();
    mode = pressMode;
    side = 0;
    firstLayerAtPress = scene.displayLayer;
    firstFrameAtPress = scene.displayFrame;
    pressX = x;
    pressY = y;
    // Floors negative y, so a press just above the rows maps to the row above. With y = -1 and
    // rowHeight 20, this gives -1 rather than the 0 that plain division would give.
    pressLayer = currentLayer = (y >= 0 ? y / std::max(1, rowHeight) : -((-y + rowHeight - 1) / std::max(1, rowHeight))) +
                                scene.displayLayer;
    pressFrame = currentFrame = clampFrame(frameAt(scene, x));
    // The press fields feed later drags. Modes 2 to 4 show the time tip at once. Mode 7 pans from
    // the saved scroll position, mode 8 scales zoomAtPress, and mode 9 scales layerHeightAtPress.
    if (mode >= 2 && mode <= 4)
        showEditTimeTip();
    if (mode == 8)
        zoomAtPress = scene.displayZoom.zoom;
    if (mode == 9)
        layerHeightAtPress = owner.layerHeight;
}

void EditLayerObjectControl::computeSpan() {
    const auto& selection = edit.currentScene().selection;
    span = {};
    bool first = true;
    for (const auto& object : selection) {
        // Objects with a negative layer are left out. An empty selection leaves all totals 0 and
        // no layers.
        if (object->layer < 0)
            continue;
        if (first) {
            span.minLayer = span.maxLayer = object->layer;
            span.minStart = object->start;
            span.maxEnd = object->end;
            first = false;
        }
        span.minLayer = std::min(span.minLayer, object->layer);
        span.maxLayer = std::max(span.maxLayer, object->layer);
        span.minStart = std::min(span.minStart, object->start);
        span.maxEnd = std::max(span.maxEnd, object->end);
        // Keeps the earliest start and latest end of each layer, merging objects that share a
        // layer.
        auto [it, added] = span.layers.try_emplace(object->layer, object->start, object->end);
        if (!added) {
            it->second.first = std::min(it->second.first, object->start);
            it->second.second = std::max(it->second.second, object->end);
        }
    }
}

void EditLayerObjectControl::openPress(int pressMode, int x, int y) {
    recordPress(pressMode, x, y);
    const auto& scene = edit.currentScene();
    // Each selected object's state is pushed before anything changes, so the whole press becomes
    // the one step that closePress commits.
    if (mode >= 1 && mode <= 4 && undo) {
        undo->stepOpen = true;
        undo->beginStep();
        for (const auto& object : scene.selection)
            undo->pushObjectUpdate(object);
    }
    computeSpan();
    // With Shift on a section point, side records whether the press was left (1) or right (2) of
    // that point.
    if (mode == 4 && shiftDown() && hoverMarker.region == 3 && hoverMarker.object) {
        const int point = hoverMarker.object->getSectionStart(hoverMarker.section);
        side = x < owner.frameToX(point) ? 1 : 2;
    }
    // Stores each selected object's start (mode 2) or end (mode 3) in selection order.
    savedEdges.clear();
    if (mode == 2 || mode == 3)
        for (const auto& object : scene.selection)
            savedEdges.push_back(mode == 2 ? object->start : object->end);
}

void EditLayerObjectControl::selectForEdge(const std::shared_ptr<Edit::Object>& object, int region) {
    auto& scene = edit.currentScene();
    // An existing selection is kept as it is.
    if (!scene.selection.empty())
        return;
    edit.selectObject(object, false);
    if (object->group) {
        const bool all = shiftDown();
        for (const auto& member : Edit::Group::getObjectList(object->group, scene)) {
            if (member->selected || scene.getLayer(member->layer).layer->lock)
                continue;
            // Shift adds every unlocked group member. Otherwise only members sharing the dragged
            // edge are added: the same start for region 1, the same end for region 2.
            if (all || (region == 1 ? member->start == object->start : member->end == object->end))
                edit.selectObject(member, false);
        }
    }
    if (!scene.selection.empty())
        if (auto* events = eventService())
            events->fireEvent(events->selectionEvent);
}

void EditLayerObjectControl::moveCursorTo(int x, int y, bool press) {
    auto& scene = edit.currentScene();
    int frame = clampFrame(frameAt(scene, x));
    // Cursor snapping uses object edges only, with no grid and no cursor.
    if (edit.cursorFrameMoveSnap != 0) {
        const int r = snapRadius();
        int offset = r;
        snap(frame, offset, false, false, false);
        if (std::abs(offset) < r)
            frame += offset;
    }
    // During a drag, an unchanged frame does nothing. A press always applies and passes the row
    // under the pointer; drags pass -1.
    if (!press && frame == scene.cursorFrame)
        return;
    const int layer = press && y >= 0 ? y / std::max(1, rowHeight) + scene.displayLayer : -1;
    if (owner.setView(scene.displayLayer, owner.edgeScrollFrame(x), frame, layer))
        edit.setCurrentFrame(scene.cursorFrame);
}

void EditLayerObjectControl::procLeftDown(int x, int y) {
    auto& scene = edit.currentScene();
    const bool ctrl = ctrlDown();
    const bool doubleClick = service && service->doubleClick;
    // Objects with a negative layer count as no object.
    auto object = hoverMarker.object && hoverMarker.object->layer >= 0 ? hoverMarker.object : nullptr;
    const int region = hoverMarker.region;
    if (object && !ctrl) {
        // Double-clicking the focused object clears its focus. Otherwise focus follows a double
        // click, or a single click when singleClickFocusLayerObject is set.
        if (doubleClick && scene.focusObject == object) {
            edit.setFocusObject(nullptr);
        } else if (edit.singleClickFocusLayerObject != 0 || doubleClick) {
            edit.setFocusObject(object);
        }
    }
    if (object && ctrl && doubleClick) {
        const auto& slot = scene.getLayer(object->layer);
        for (const auto& other : slot.objects) {
            if (other->layer != object->layer)
                continue;
            // Ctrl double-click selects, with their groups, row objects: all for region 0, those
            // starting earlier for region 1, and those starting later for region 2. Region 3
            // selects none. The press then continues as a body press below.
            if (region == 0 || (region == 1 && other->start < object->start) || (region == 2 && other->start > object->start))
                scene.selectObjectWithGroup(other);
        }
        if (!scene.selection.empty()) {
            // Ctrl is held for this control so the selection can continue after the key goes up.
            if (service && !service->keyHoldTarget)
                service->setKeyHold(this, Platform::VK_CONTROL);
            if (auto* events = eventService())
                events->fireEvent(events->selectionEvent);
        }
    }
    if (object && region != 0 && !ctrl) {
        if (region == 1 || region == 2)
            selectForEdge(object, region);
        else
            edit.selectObject(object, true);
        pressCaptured(0, 0, Cursor::SizeWE);
        // Region r starts mode r + 1: 2 start trim, 3 end trim, 4 section point.
        openPress(region == 1 ? 2 : region == 2 ? 3 : 4, x, y);
        if (hoverMarker.repaintRow)
            hoverMarker.repaintRow(object->layer);
        return;
    }
    if (object) {
        pressCaptured(0, 0, Cursor::Arrow);
        // A body press, or any object press with Ctrl held, becomes a move (mode 1).
        edit.clickSelectObject(*this, object, edit.clickLayerObjectSelectGroup != 0);
        openPress(1, x, y);
        return;
    }
    if (ctrl) {
        pressCaptured(0, 0, Cursor::Arrow);
        if (service && !service->keyHoldTarget && service->pressed)
            service->setKeyHold(service->pressed, Platform::VK_CONTROL);
        // Ctrl on empty space starts band selection (mode 6) with a zero-size band at the press
        // point.
        bandX = x;
        bandY = y;
        bandDx = bandDy = 0;
        bandLeft = bandRight = x;
        bandTop = bandBottom = y;
        recordPress(6, x, y);
        return;
    }
    // A double click above the rows, without Shift, clears an existing range and announces -1, -1.
    if (y < 0 && scene.rangeStart >= 0 && scene.rangeEnd >= 0 && doubleClick && !shiftDown()) {
        scene.rangeStart = scene.rangeEnd = -1;
        owner.timeGauge.procPaint();
        if (auto* events = eventService())
            events->fireEvent(events->rangeSelectEvent, -1, -1);
        return;
    }
    pressCaptured(0, 0, Cursor::Arrow);
    // Any other press moves the cursor (mode 5), placing it at once.
    recordPress(5, x, y);
    moveCursorTo(x, y, true);
}

void EditLayerObjectControl::procRightDown(int x, int y) {
    // Right presses are handled only while this control holds the press.
    if (!service || service->pressed != this)
        return;
    service->beginDrag(x, y, service->cursor(Cursor::SizeAll));
    pressDragged = false;
    const bool ctrl = ctrlDown();
    // Ctrl with x >= 0 scales zoom (8), Ctrl with x < 0 scales row height (9), and a press without
    // Ctrl pans (7).
    recordPress(ctrl && x >= 0 ? 8 : ctrl ? 9 : 7, x, y);
}

void EditLayerObjectControl::selectInRectangle() {
    auto& scene = edit.currentScene();
    const int h = std::max(1, rowHeight);
    // The band is clipped to the control, and rows from its top to its bottom are included.
    const int firstRow = scene.displayLayer + std::max(bandTop, 0) / h;
    const int lastRow = scene.displayLayer + std::min(bandBottom, fullRect.h) / h;
    const int a = clampFrame(frameAt(scene, std::max(bandLeft, 0)));
    const int b = clampFrame(frameAt(scene, std::min(bandRight, fullRect.w)));
    for (int layer = firstRow; layer <= lastRow && layer < scene.getLayerCount(); ++layer) {
        const auto& slot = scene.getLayer(layer);
        for (auto it = slot.lowerBoundEnd(a); it != slot.objects.end() && (*it)->start <= b; ++it)
            if ((*it)->layer == layer && !(*it)->selected)
                edit.selectObject(*it, false);
    }
    if (auto* events = eventService())
        events->fireEvent(events->selectionEvent);
}

void EditLayerObjectControl::procMouseDrag(int x, int y) {
    pressDragged = true;
    auto& scene = edit.currentScene();
    switch (mode) {
    case 1:
        if (scene.selection.empty()) {
            // A move with nothing selected shows the No cursor and changes nothing.
            if (service)
                service->currentCursor = service->cursor(Cursor::No);
            return;
        }
        moveDrag(x, y);
        return;
    case 2:
    case 3:
    case 4: {
        // The delta is measured from the last applied frame. The trim and section calls may reduce
        // it, and currentFrame advances only by what was applied.
        int delta = clampFrame(frameAt(scene, x) - currentFrame);
        snapDragDelta(delta);
        if (mode == 2)
            trimStart(delta);
        else if (mode == 3)
            trimEnd(delta);
        else
            moveSectionPoint(delta);
        currentFrame += delta;
        return;
    }
    case 5: moveCursorTo(x, y, false); return;
    case 6:
        // The band extents are kept for releasePress, which repaints when both are nonzero.
        bandDx = x - bandX;
        bandDy = y - bandY;
        bandLeft = std::min(bandX, x);
        bandRight = std::max(bandX, x);
        bandTop = std::min(bandY, y);
        bandBottom = std::max(bandY, y);
        selectInRectangle();
        return;
    case 7: {
        const int h = std::max(1, rowHeight);
        // Right drags report offsets from the press, so content follows the pointer. At zoom
        // 10000, dragging 50 pixels right shows frames 50 earlier. Both axes are clamped to their
        // scroll ranges.
        const int layer = std::clamp(firstLayerAtPress - y / h, 0, std::max(0, owner.layerScrollRange - owner.visibleLayerCount));
        const int64_t frame = firstFrameAtPress - static_cast<int64_t>(x) * 10000 / std::max(1, scene.displayZoom.zoom);
        owner.setScroll(layer, static_cast<int>(std::clamp<int64_t>(frame, 0, std::max(0, owner.frameScrollRange - owner.visibleFrameCount))));
        return;
    }
    case 8: {
        // p is the press x and c is the current x. The zoom at press is scaled by c / p: pressing
        // at 200 and dragging +100 multiplies it by 1.5.
        const int c = pressX + x, p = c - x;
        const double zoom = std::round(static_cast<double>(zoomAtPress) * std::max(c, 1) / std::max(p, 1));
        Edit::FrameZoom z(static_cast<int32_t>(std::clamp(zoom, 1.0, 1e9)));
        z.setLimiter(Edit::FrameZoom::clampLimiter());
        owner.setFrameZoom(z, firstFrameAtPress, true);
        return;
    }
    case 9: {
        const int c = pressY + y, p = c - y;
        // Row height scales by current y over press y, the same way as zoom.
        owner.setLayerHeight(static_cast<int>(std::round(static_cast<double>(layerHeightAtPress) * std::max(c, 1) / std::max(p, 1))));
        return;
    }
    default: return;
    }
}

bool EditLayerObjectControl::procDragKey(int vk) {
    if (vk != Platform::VK_LEFT && vk != Platform::VK_RIGHT)
        return false;
    // Arrow keys nudge the dragged object by one frame in modes 1 to 4, with no layer change.
    // Other modes and keys are left unhandled.
    int delta = vk == Platform::VK_LEFT ? -1 : 1;
    pressDragged = true;
    switch (mode) {
    case 1: {
        int dLayer = 0;
        applyMove(dLayer, delta);
        break;
    }
    case 2: trimStart(delta); break;
    case 3: trimEnd(delta); break;
    case 4: moveSectionPoint(delta); break;
    default: return false;
    }
    currentFrame += delta;
    return true;
}

void EditLayerObjectControl::releasePress(bool resetSelection) {
    auto& scene = edit.currentScene();
    bool repaint = false, objectsChanged = false;
    if (bandDx != 0 && bandDy != 0) {
        bandDx = bandDy = 0;
        repaint = true;
    }
    if (mode >= 1 && mode <= 4) {
        // Counts as dragged if this control saw a drag or the mouse service started one.
        const bool dragged = pressDragged || (service && service->dragStarted);
        if (!dragged) {
            // A press in modes 1 to 4 without movement takes scene.rememberedAnchor out of the
            // selection, clears its selected flag and forgets it.
            if (Edit::Object* pivot = scene.rememberedAnchor) {
                pivot->selected = false;
                std::erase_if(scene.selection, [pivot](const auto& o) { return o.get() == pivot; });
                scene.rememberedAnchor = nullptr;
                repaint = true;
            }
        } else {
            objectsChanged = true;
        }
        // Runs before resetSelectionOnClick and before the events below, so the undo step is
        // already committed.
        closePress();
    }
    if (resetSelection)
        edit.resetSelectionOnClick(*this);
    if (objectsChanged) {
        if (auto* events = eventService())
            events->fireEvent(events->objectEvent, std::shared_ptr<Edit::Object>());
    } else if (repaint) {
        owner.refreshView(-1);
    }
}

void EditLayerObjectControl::closePress() {
    // Returns at once when no press is open, so calling it after releasePress is harmless.
    if (mode == 0)
        return;
    // Called before commitStep so its changes fall inside the press's undo step. commitStep is
    // reached only for the modes where openPress began one.
    notifyTrimmedInputs();
    if (mode >= 1 && mode <= 4 && undo)
        undo->commitStep();
    mode = 0;
    span.layers.clear();
    savedEdges.clear();
    if (Window::ToolTips::visible())
        Window::ToolTips::hide();
}

void EditLayerObjectControl::procCaptureLost() {
    releasePress(true);
    closePress();
}

void EditLayerObjectControl::procEndDrag() {
    releasePress(false);
    closePress();
}

void EditLayerObjectControl::procKeyUp() { releasePress(true); }

void EditLayerObjectControl::procMouseWheel(int x, int, int delta) {
    auto& scene = edit.currentScene();
    if (ctrlDown()) {
        // Ctrl steps the zoom one level, passing the frame under the pointer.
        owner.stepFrameZoom(delta > 0 ? 1 : -1, clampFrame(frameAt(scene, x)));
        return;
    }
    if (owner.layerWheelMode != 0) {
        // Moves one layer per notch: up for positive delta, down otherwise.
        owner.setScroll(std::clamp(scene.displayLayer + (delta > 0 ? -1 : 1), 0,
                                   std::max(0, owner.layerScrollRange - owner.visibleLayerCount)),
                        scene.displayFrame);
        return;
    }
    // Scrolls 1000000 / zoom frames per notch, which is 100 frames at zoom 10000. Positive delta
    // goes toward earlier frames.
    const int64_t step = (delta > 0 ? -1000000 : 1000000) / std::max(1, scene.displayZoom.zoom);
    owner.setScroll(scene.displayLayer,
                    static_cast<int>(std::clamp<int64_t>(scene.displayFrame + step, 0,
                                                         std::max(0, owner.frameScrollRange - owner.visibleFrameCount))));
}

} // namespace Component
