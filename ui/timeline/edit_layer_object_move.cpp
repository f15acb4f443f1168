// Moving, trimming and section points: the drags of the object area that change the scene. Each drag
// step runs in an update section of its own; the press holds one undo step from openPress to closePress.
// Every step reduces its delta to what the neighbours, frame 0, the layer range and the section points
// allow; layers stay within 0 .. 9999 and frames within 0 .. 0x3FFFFFFF, as the edit commands keep them,
// so every saved project loads again.

#include "ui/timeline/edit_layer_object_control.h"

#include "edit/edit_service.h"
#include "edit/layer_object_manager.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "platform/window/input.h"
#include "ui/timeline/edit_component.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace Component {

namespace {

constexpr int MaxLayer = Edit::LayerObjectManager::MaxFileLayer;
constexpr int MaxFrame = Edit::LayerObjectManager::MaxFileFrame;
// Caps the end-side limit of a section-point drag in moveSectionPoint when no object follows.
constexpr int NoLimit = 2000000000;

} // namespace

// Turns the pointer into layer and frame deltas from the position reached so far (currentLayer,
// currentFrame). Frames are x * 10000 / zoom from the left edge. For example, zoom 10000, x 50,
// displayFrame 200 and currentFrame 240 give dFrame 10. The frame delta is computed in 64 bits and
// clamped to ±(MaxFrame + 1) so the cast to int cannot overflow.
int EditLayerObjectControl::moveDrag(int x, int y) {
    auto& scene = edit.currentScene();
    const int h = std::max(1, rowHeight);
    const int zoom = std::max(1, scene.displayZoom.zoom);
    int dLayer = (y - 3) / h + scene.displayLayer - currentLayer;
    int dFrame = static_cast<int>(std::clamp<int64_t>(
        static_cast<int64_t>(x) * 10000 / zoom + scene.displayFrame - currentFrame, -MaxFrame - 1, MaxFrame + 1));
    snapDragDelta(dFrame);
    // Shift locks the drag to one axis. The frame distance from the press, converted to rounded
    // pixels, is compared with the layer distance in pixels, and the smaller axis goes back to the
    // press position. For example, with zoom 10000 and h 20, 30 frames against 1 layer compares 30
    // with 20, so the layer is reset and the frames kept.
    if (Platform::isKeyDown(Platform::VK_SHIFT)) {
        const int64_t f = static_cast<int64_t>(currentFrame) + dFrame - pressFrame;
        const int64_t l = static_cast<int64_t>(currentLayer) + dLayer - pressLayer;
        if ((std::llabs(f) * zoom + 5000) / 10000 < std::llabs(l) * h)
            dFrame = pressFrame - currentFrame;
        else
            dLayer = pressLayer - currentLayer;
    }
    const int height = fullRect.h, width = fullRect.w;
    // Above or below the area the view scrolls by rows, clamped to 0 .. layerScrollRange -
    // visibleLayerCount. Left or right of it the view scrolls by frames, clamped to 0 ..
    // frameScrollRange - visibleFrameCount.
    if (y < 0)
        scene.displayLayer = std::max(0, scene.displayLayer + y / h);
    else if (y >= height - h)
        scene.displayLayer = std::max(0, std::min(owner.layerScrollRange - owner.visibleLayerCount,
                                                  scene.displayLayer + 1 + (y - h - height) / h));
    if (x < 0)
        scene.displayFrame = static_cast<int>(std::max<int64_t>(0, scene.displayFrame - static_cast<int64_t>(-x) * 10000 / zoom));
    else if (x >= width)
        scene.displayFrame = static_cast<int>(std::max<int64_t>(
            0, std::min<int64_t>(owner.frameScrollRange - owner.visibleFrameCount,
                                 scene.displayFrame + static_cast<int64_t>(x - width + 1) * 10000 / zoom)));
    // applyMove may shrink both deltas. The current position then advances only by what was
    // actually applied, so the next step measures from where the selection really is. The applied
    // frame delta is returned.
    applyMove(dLayer, dFrame);
    currentLayer += dLayer;
    currentFrame += dFrame;
    return dFrame;
}

void EditLayerObjectControl::applyMove(int& dLayer, int& dFrame) {
    auto& scene = edit.currentScene();
    if (scene.selection.empty()) {
        dLayer = dFrame = 0;
        return;
    }
    // The totals are the offsets already applied since the press. span holds the selection's layer
    // and frame extents as they were at the press, so span plus totals gives the present extents.
    const int totalLayer = currentLayer - pressLayer;
    const int totalFrame = currentFrame - pressFrame;
    const int layerLimit = std::min(owner.layerScrollRange - 1, MaxLayer);
    // Keeps the lowest and highest selected layer within 0 .. min(layerScrollRange - 1, MaxLayer).
    // For example, span.maxLayer 8, total 1, dLayer 3 and a limit of 10 give dLayer 1.
    if (dLayer > 0 && span.maxLayer + totalLayer + dLayer > layerLimit)
        dLayer = std::max(0, layerLimit - span.maxLayer - totalLayer);
    if (dLayer < 0 && span.minLayer + totalLayer + dLayer < 0)
        dLayer = -(span.minLayer + totalLayer);
    if (dLayer == 0 && dFrame == 0)
        return;
    // The span's first start is kept at frame 0 or later.
    if (dFrame < 0 && static_cast<int64_t>(span.minStart) + totalFrame + dFrame < 0)
        dFrame = -(span.minStart + totalFrame);
    // The end of the span stays within the frames a project file may hold.
    if (dFrame > 0 && static_cast<int64_t>(span.maxEnd) + totalFrame + dFrame > MaxFrame)
        dFrame = static_cast<int>(std::max<int64_t>(0, static_cast<int64_t>(MaxFrame) - span.maxEnd - totalFrame));
    if (dLayer == 0 && dFrame == 0)
        return;
    const int requested = dFrame;
    // Each failed resolveMove brings dLayer one step toward 0 with the frame delta restored, or
    // zeroes both once dLayer is 0. The loop therefore ends after at most |dLayer| + 1 rounds.
    for (;;) {
        if (resolveMove(dLayer, dFrame, requested))
            break;
        if (dLayer == 0 && dFrame == 0) {
            // setScroll is still called when the move comes to nothing, so the scrolling that
            // moveDrag did is applied.
            owner.setScroll(scene.displayLayer, scene.displayFrame);
            return;
        }
    }
    if (dLayer == 0 && dFrame == 0) {
        owner.setScroll(scene.displayLayer, scene.displayFrame);
        return;
    }
    const int lastFrameBefore = scene.lastFrame;
    bool control = false;
    {
        // All objects move inside one update section. Objects with a negative layer are skipped. A
        // layer change moves the object into its new list, after ensureLayer makes that list
        // exist. The list the object ends up in is marked for sorting, and for range recomputation
        // when the object has a layer range.
        Edit::UpdateSection section(edit);
        section.layerRefresh = true;
        section.settingValues = true;
        section.timeWindow = true;
        auto& current = section.scene();
        for (const auto& object : current.selection) {
            if (object->layer < 0)
                continue;
            if (dLayer != 0) {
                current.ensureLayer(object->layer + dLayer);
                current.insertObject(object, object->layer + dLayer);
            }
            object->start += dFrame;
            object->end += dFrame;
            auto& slot = current.getLayer(object->layer);
            slot.sortPending = true;
            if (object->layerRange) {
                slot.rangesPending = true;
                control = true;
            }
        }
    }
    // Only the one row is refreshed when no layer changed, the selection spans a single layer,
    // lastFrame did not change and no object has a layer range. Otherwise -1 is passed instead of
    // a layer.
    const bool oneRow = dLayer == 0 && span.minLayer == span.maxLayer && scene.lastFrame == lastFrameBefore && !control;
    owner.refreshView(oneRow ? scene.selection.front()->layer : -1);
}

// Tests whether the selection, shifted by layerOffset layers and base frames, would overlap an
// unselected object on its own layer. On a collision it returns false, with push set to the offset
// that clears that object: on the left search the range ends just before it, on the right search
// the range starts just after it. For example, a range 100..149 shifted by 10 hits an object at
// 150..200, giving push 0 on the left and 101 on the right. On success push is base.
bool EditLayerObjectControl::findFreeOffset(int layerOffset, int base, bool left, int& push) const {
    const auto& scene = edit.currentScene();
    int64_t X = base;
    for (bool restart = true; restart;) {
        restart = false;
        for (const auto& [layer, range] : span.layers) {
            const int target = layer + layerOffset;
            const auto& slot = scene.getLayer(target);
            const int64_t s = range.first + X, e = range.second + X;
            if (left) {
                for (auto it = slot.lowerBoundEnd(static_cast<int>(std::clamp<int64_t>(s, INT_MIN, INT_MAX)));
                     it != slot.objects.end() && (*it)->start <= e; ++it) {
                    const auto& other = **it;
                    // Selected objects move along with the span and so never block it. Entries
                    // whose own layer differs from the target are skipped.
                    if (other.selected || other.layer != target || other.end < s)
                        continue;
                    // push is kept within half the int range so the callers' later int arithmetic
                    // cannot overflow.
                    push = static_cast<int>(std::clamp<int64_t>(other.start - range.second - 1, INT_MIN / 2, INT_MAX / 2));
                    return false;
                }
            } else {
                auto it = slot.upperBoundStart(static_cast<int>(std::clamp<int64_t>(e, INT_MIN, INT_MAX)));
                while (it != slot.objects.begin()) {
                    --it;
                    const auto& other = **it;
                    // The list is walked backward from the last object starting at or before e.
                    // The walk stops at the first object ending before s.
                    if (other.end < s)
                        break;
                    if (other.selected || other.layer != target || other.start > e)
                        continue;
                    push = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(other.end) + 1 - range.first,
                                                                INT_MIN / 2, INT_MAX / 2));
                    return false;
                }
            }
        }
    }
    push = static_cast<int>(X);
    return true;
}

// Finds the frame offset nearest to the requested total T at which the span, shifted by L layers,
// hits no unselected object. The left search walks down from T, jumping to each push, and stops
// when a place is free, when push does not go lower, or at the lower bound. The right search walks
// up the same way. The nearer result wins, and on a tie the right one.
bool EditLayerObjectControl::resolveMove(int& dLayer, int& dFrame, int requestedFrameDelta) {
    const auto& scene = edit.currentScene();
    const int totalFrame = currentFrame - pressFrame;
    const int64_t T = static_cast<int64_t>(totalFrame) + dFrame;
    const int L = currentLayer - pressLayer + dLayer;
    // Left search: the span's start stays at or after frame 0 and its end at or after the first
    // visible frame.
    const int64_t room = std::max<int64_t>(0, T + std::min<int64_t>(span.minStart, static_cast<int64_t>(span.maxEnd) - scene.displayFrame));
    const int64_t lo = T - room;
    bool leftFound = false, rightFound = false;
    int64_t leftX = T, rightX = T;
    for (int64_t X = T; X > lo;) {
        int push = 0;
        if (findFreeOffset(L, static_cast<int>(X), true, push)) {
            leftFound = true;
            leftX = X;
            break;
        }
        if (push >= X)
            break;
        X = push;
    }
    // Right search: the span's start stays before the end of the view.
    const int64_t hi = T - std::min<int64_t>(0, T + span.minStart - (static_cast<int64_t>(scene.displayFrame) + owner.visibleFrameCount));
    for (int64_t X = T; X < hi;) {
        int push = 0;
        if (findFreeOffset(L, static_cast<int>(X), false, push)) {
            rightFound = true;
            rightX = X;
            break;
        }
        if (push <= X)
            break;
        X = push;
    }
    // The right search also ends where the span's end would leave the frames a file may hold.
    if (rightFound && static_cast<int64_t>(span.maxEnd) + rightX > MaxFrame)
        rightFound = false;
    // Nothing fits at this layer offset. The layer delta steps one toward 0 and the requested
    // frame delta is restored for the retry, or, with no layer delta left, the frame delta is
    // cancelled.
    if (!leftFound && !rightFound) {
        if (dLayer != 0) {
            dLayer += dLayer > 0 ? -1 : 1;
            dFrame = requestedFrameDelta;
        } else {
            dFrame = 0;
        }
        return false;
    }
    int64_t X;
    if (leftFound && rightFound)
        X = std::llabs(leftX - T) < std::llabs(rightX - T) ? leftX : rightX;
    else
        X = leftFound ? leftX : rightX;
    // The chosen total offset is turned back into a step from the current total.
    dFrame = static_cast<int>(X - totalFrame);
    return true;
}

// ---- trims -----------------------------------------------------------------------------------------

namespace {

// The object before object on its layer (the last one starting before it), or null.
const Edit::Object* previousObject(const Edit::LayerObjectList& slot, const Edit::Object& object) {
    // Starts just after the last object starting at or before start - 1 and walks backward.
    // Entries listed for other layers are skipped.
    auto it = slot.upperBoundStart(object.start - 1);
    while (it != slot.objects.begin()) {
        --it;
        if (it->get() != &object && (*it)->layer == object.layer && (*it)->start < object.start)
            return it->get();
    }
    return nullptr;
}

// The object after object on its layer (the first one starting after its end), or null.
const Edit::Object* nextObject(const Edit::LayerObjectList& slot, const Edit::Object& object) {
    for (auto it = slot.lowerBoundEnd(object.end + 1); it != slot.objects.end(); ++it)
        if (it->get() != &object && (*it)->layer == object.layer && (*it)->start > object.end)
            return it->get();
    return nullptr;
}

} // namespace

// A negative delta may not pass the previous object's end + 1, or frame 0 when there is none. For
// example, an object at 100..200 with the previous one ending at 89 turns -20 into -10. A positive
// delta stops one frame before the first section point, boundaries being offsets from start, or at
// the end, which leaves a one-frame object.
void EditLayerObjectControl::clampStartDelta(const Edit::Object& object, int& delta) const {
    if (delta < 0) {
        const Edit::Object* previous = previousObject(edit.currentScene().getLayer(object.layer), object);
        delta = std::max(delta, previous ? previous->end + 1 - object.start : -object.start);
    } else {
        delta = std::min(delta, object.boundaries.empty() ? object.end - object.start : object.boundaries[0] - 1);
    }
}

// A positive delta stops one frame before the next object, or at MaxFrame. A negative delta stops
// at the start, or one frame after the last section point. For example, start 100, end 200 and a
// last point at offset 60 allow -39, which puts the end at 161.
void EditLayerObjectControl::clampEndDelta(const Edit::Object& object, int& delta) const {
    if (delta > 0) {
        const Edit::Object* next = nextObject(edit.currentScene().getLayer(object.layer), object);
        delta = std::min(delta, next ? next->start - object.end - 1 : MaxFrame - object.end);
    } else {
        delta = std::max(delta, object.boundaries.empty() ? object.start - object.end
                                                           : object.start + object.boundaries.back() + 1 - object.end);
    }
}

void EditLayerObjectControl::trimStart(int& delta) { trimEdge(true, delta); }

void EditLayerObjectControl::trimEnd(int& delta) { trimEdge(false, delta); }

// The first selected object's clamp sets the delta; the others follow as far as their own clamps let
// them. A start trim keeps the section points on their frames.
void EditLayerObjectControl::trimEdge(bool start, int& delta) {
    auto& scene = edit.currentScene();
    if (scene.selection.empty()) {
        delta = 0;
        return;
    }
    auto clamp = [&](const Edit::Object& object, int& d) { start ? clampStartDelta(object, d) : clampEndDelta(object, d); };
    // The first selected object's clamp fixes the delta that is reported back to the caller.
    clamp(*scene.selection.front(), delta);
    if (delta != 0) {
        const int lastFrameBefore = scene.lastFrame;
        bool control = false;
        {
            Edit::UpdateSection section(edit);
            section.layerRefresh = true;
            section.settingValues = true;
            section.timeWindow = true;
            bool first = true;
            for (const auto& object : section.scene().selection) {
                int d = delta;
                // Every other object clamps its own copy of the delta. An object whose copy drops
                // to 0 is left unchanged.
                if (!first)
                    clamp(*object, d);
                first = false;
                if (d == 0)
                    continue;
                if (start) {
                    object->start += d;
                    // Section points are offsets from start, so they move back by d to stay on
                    // their absolute frames.
                    for (auto& boundary : object->boundaries)
                        boundary -= d;
                } else {
                    object->end += d;
                }
                section.scene().getLayer(object->layer).sortPending = true;
                control = control || object->layerRange;
            }
        }
        const bool oneRow = scene.selection.size() == 1 && !control && (start || scene.lastFrame == lastFrameBefore);
        owner.refreshView(oneRow ? scene.selection.front()->layer : -1);
    }
    // The time tip is shown even when nothing moved.
    showEditTimeTip();
}

// Boundaries are offsets from start, and k is the 1-based hovered point, at absolute frame P. By
// default the point stays after the previous point, or at least one frame after start, and before
// the next point or the end. For example, start 100, end 200, points {30, 60} and k 2 give P 160,
// with allowed deltas -29 .. 39. Side 1 drags the start together with points up to k, and side 2
// drags point k, the later points and the end.
void EditLayerObjectControl::moveSectionPoint(int& delta) {
    auto& scene = edit.currentScene();
    const int k = hoverMarker.section;
    if (scene.selection.size() != 1 || k < 1 || k > scene.selection.front()->getBoundaryCount()) {
        delta = 0;
        showEditTimeTip();
        return;
    }
    const auto object = scene.selection.front();
    auto& o = object->boundaries;
    const int n = static_cast<int>(o.size());
    const int P = object->start + o[k - 1];
    int c = k == 1 ? 1 - o[0] : o[k - 2] - o[k - 1] + 1;
    const int b = k < n ? o[k] - o[k - 1] : object->end - P;
    int e = b >= 2 ? b - 1 : 0;
    const auto& slot = scene.getLayer(object->layer);
    // When the start moves, the lower limit becomes the previous object's end + 1, or frame 0. The
    // upper limit still keeps point k before the next point.
    if (side == 1) {
        const Edit::Object* previous = previousObject(slot, *object);
        c = previous ? previous->end + 1 - object->start : -object->start;
    } else if (side == 2) {
        const Edit::Object* next = nextObject(slot, *object);
        // When the end moves, the upper limit becomes one frame before the next object, or
        // MaxFrame minus the end capped at NoLimit. The lower limit still keeps point k after the
        // previous point.
        e = next ? next->start - object->end - 1 : std::min(NoLimit, MaxFrame - object->end);
    }
    delta = std::min(e, std::max(delta, c));
    if (delta != 0) {
        const int lastFrameBefore = scene.lastFrame;
        {
            Edit::UpdateSection section(edit);
            section.settingValues = true;
            section.timeWindow = true;
            if (side == 0) {
                o[k - 1] = P + delta - object->start;
            } else if (side == 1) {
                object->start += delta;
                // The start and point k move by delta. Later offsets shrink by delta, so those
                // points keep their frames.
                for (int i = k; i < n; ++i)
                    o[i] -= delta;
            } else {
                for (int i = k - 1; i < n; ++i)
                    o[i] += delta;
                object->end += delta;
            }
            // Moving only the point changes neither start nor end, so no sorting or layer refresh
            // is asked for.
            if (side != 0) {
                section.scene().getLayer(object->layer).sortPending = true;
                section.layerRefresh = true;
            }
        }
        owner.refreshView(scene.lastFrame == lastFrameBefore && !object->layerRange ? object->layer : -1);
    }
    showEditTimeTip();
}

void EditLayerObjectControl::notifyTrimmedInputs() {
    // Runs only in modes 2 and 3, the start and end trims that the hover marker paints.
    if (mode != 2 && mode != 3)
        return;
    auto& scene = edit.currentScene();
    // savedEdges runs parallel to the selection. When the two counts differ, or savedEdges is
    // empty, no event is sent.
    if (scene.selection.size() != savedEdges.size() || savedEdges.empty())
        return;
    Edit::UpdateSection section(edit);
    for (size_t i = 0; i < scene.selection.size(); ++i) {
        const auto& object = scene.selection[i];
        // Only objects whose first effect is an input get the event, with the edge frame saved for
        // the same index as previousFrame.
        if (object->effects.empty() || object->effects[0]->kind != Effect::KindInput)
            continue;
        Effect::EffectEvent event;
        event.kind = mode == 2 ? Effect::EffectEvent::StartMoved : Effect::EffectEvent::EndMoved;
        event.section = &section;
        event.object = object.get();
        event.effect = object->effects[0];
        event.previousFrame = savedEdges[i];
        object->effects[0]->notifyEvent(event);
    }
}

} // namespace Component
