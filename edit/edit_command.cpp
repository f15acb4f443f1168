// The object commands: the frame every command shares, the target objects, removal and gap closing,
// and create, delete, copy, cut, paste and duplicate.

#include "edit/edit_command.h"

#include "core/log.h"
#include "core/singleton.h"
#include "edit/edit_command_shared.h"
#include "edit/edit_service.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/object_copy_buffer.h"
#include "edit/scene.h"
#include "edit/undo_service.h"

#include <algorithm>
#include <cstdint>

namespace Edit::EditCommand {

// Returns a copy of the selection, so callers may clear the selection while walking the result; a
// focus object with a negative layer is not a target.
std::vector<std::shared_ptr<Object>> targetObjects(const Scene& scene) {
    if (!scene.selection.empty())
        return scene.selection;
    if (scene.focusObject && scene.focusObject->layer >= 0)
        return {scene.focusObject};
    return {};
}

// On an empty selection the last-layer and layer-range fields keep their values; only a non-empty
// selection resets them.
void clearSelection(Scene& scene) {
    if (scene.selection.empty())
        return;
    for (auto& object : scene.selection)
        object->selected = false;
    scene.selection.clear();
    scene.selectionLastLayer = 0;
    scene.selectionHasLayerRange = false;
}

void beginStep(UpdateSection& section) { section.openUndoStep(); }

// The undo record is pushed while the object still sits on its layer with its frames; without an
// undo service the object is removed all the same.
void removeObject(UpdateSection& section, const std::shared_ptr<Object>& object) {
    if (auto* undo = undoService())
        undo->pushObjectDelete(object);
    section.scene().removeObject(*object);
}

std::shared_ptr<Object> createObject(EditService& service, const std::wstring& effectName, int layer, int frame,
                                     const Initialiser& initialiser) {
    System::Log::info("Edit::EditCommand::createObject", L"create object [%ls] layer=%d frame=%d", effectName.c_str(),
                      layer, frame);
    UpdateSection section(service);
    section.layerRefresh = true;
    section.timeWindow = true;
    section.objectEvent = true;
    beginStep(section);
    // The section and its undo step are already open here, so a layer outside the file limits
    // returns null with the section still ending normally.
    if (layer < 0 || layer > LayerObjectManager::MaxFileLayer)
        return nullptr;
    Scene& scene = section.scene();
    // The default length shrinks as the zoom grows: zoom 1000 gives 800, so end = start + 800.
    // std::max keeps a zoom of 0 or below from dividing by zero.
    const int length = 800000 / std::max(1, scene.displayZoom.zoom);
    int64_t start = std::clamp(frame, 0, LayerObjectManager::MaxFileFrame);
    int64_t end = start + length;
    scene.ensureLayer(layer);
    const auto& list = scene.getLayer(layer);
    // Each object reaching back to start pushes the new object past its end, length kept; the
    // first one starting later cuts end to just before it. Start 100, end 900, object 50..150:
    // shift 51, so 151..951; a next object at 400 makes it 151..399.
    for (auto it = list.lowerBoundEnd(static_cast<int>(start)); it != list.objects.end(); ++it) {
        if ((*it)->start <= start) {
            const int64_t shift = (*it)->end - start + 1;
            start += shift;
            end += shift;
            continue;
        }
        if (end >= (*it)->start)
            end = (*it)->start - 1;
        break;
    }
    // Only start can make the create fail; an end beyond the limit is clamped instead.
    if (start > LayerObjectManager::MaxFileFrame)
        return nullptr;
    end = std::min<int64_t>(end, LayerObjectManager::MaxFileFrame);
    std::shared_ptr<Object> object =
        scene.createObject(effectName.c_str(), layer, static_cast<int>(start), static_cast<int>(end));
    // The initialiser runs before the create is recorded for undo and before the focus moves to
    // the new object.
    if (initialiser)
        initialiser(object, section);
    if (auto* undo = undoService())
        undo->pushObjectCreate(object);
    // The focus event fires only when the focus really changes.
    if (scene.focusObject != object) {
        scene.focusObject = object;
        section.focusEvent = true;
    }
    return object;
}

void deleteObject(EditService& service) {
    const auto targets = targetObjects(service.currentScene());
    if (targets.empty())
        return;
    System::Log::info("Edit::EditCommand::deleteObject", "delete object num=%d", static_cast<int>(targets.size()));
    UpdateSection section(service);
    section.layerRefresh = true;
    section.timeWindow = true;
    section.objectEvent = true;
    beginStep(section);
    // targets is a copy taken before the section, so removing objects does not disturb this loop,
    // and the selection is cleared only after all are gone.
    for (const auto& object : targets)
        removeObject(section, object);
    clearSelection(section.scene());
}

void copyObject(EditService& service) {
    const auto targets = targetObjects(service.currentScene());
    if (targets.empty())
        return;
    System::Log::info("Edit::EditCommand::copyObject", "copy object num=%d", static_cast<int>(targets.size()));
    // The buffer is emptied only when there are targets: copying with nothing targeted keeps the
    // previous contents.
    service.copyBuffer.clear();
    for (const auto& object : targets)
        service.copyBuffer.pushObject(object);
}

void cutObject(EditService& service, bool closeGaps) {
    Scene& scene = service.currentScene();
    const auto targets = targetObjects(scene);
    if (targets.empty())
        return;
    // A frame range counts only when both ends are set (-1 means none); cutRange then does the
    // whole cut.
    if (scene.rangeStart >= 0 && scene.rangeEnd >= 0) {
        System::Log::info("Edit::EditCommand::cutObject", "cut range object num=%d", static_cast<int>(targets.size()));
        cutRange(service, closeGaps);
        return;
    }
    System::Log::info("Edit::EditCommand::cutObject", "cut object num=%d", static_cast<int>(targets.size()));
    // The copy is taken before any removal, so the buffer's objects still carry the layer and
    // frames that removeObjectGaps measures the gaps from.
    copyObject(service);
    UpdateSection section(service);
    section.settingSectionReset = true;
    section.layerRefresh = true;
    section.timeWindow = true;
    section.objectEvent = true;
    beginStep(section);
    for (const auto& object : targets)
        removeObject(section, object);
    if (closeGaps)
        removeObjectGaps(section, service.copyBuffer.objects);
    clearSelection(section.scene());
}

void removeObjectGaps(UpdateSection& section, const std::vector<std::shared_ptr<Object>>& removed) {
    // The layers are refreshed first, so the removed objects no longer sit in the lists that
    // closeLayerGaps walks.
    section.scene().updateLayers();
    std::map<int, std::vector<std::pair<int, int>>> gaps;
    for (const auto& object : removed)
        gaps[object->layer].emplace_back(object->start, object->end);
    closeLayerGaps(section, std::move(gaps));
}

void closeLayerGaps(UpdateSection& section, std::map<int, std::vector<std::pair<int, int>>> gaps) {
    Scene& scene = section.scene();
    auto* undo = undoService();
    for (auto& [layer, ranges] : gaps) {
        // Layers with no ranges, or outside the scene's layers, are skipped.
        if (ranges.empty() || layer < 0 || layer >= scene.getLayerCount())
            continue;
        std::sort(ranges.begin(), ranges.end());
        const auto length = [](const std::pair<int, int>& r) { return static_cast<int64_t>(r.second) - r.first + 1; };
        // The shift starts with the first gap and grows by each later gap that ends before the
        // object's end. Gaps 10..19 and 40..49: an object 20..39 moves by -10 to 10..29; an object
        // 50..60 moves by -20 to 30..40.
        int64_t shift = -length(ranges.front());
        size_t next = 1;
        // A copy of the objects to move: moving marks the slot, whose vector stays as it is until the
        // refresh, but the list is walked by position.
        const auto& list = scene.getLayer(layer);
        const auto first = list.lowerBoundEnd(ranges.front().second);
        const std::vector<std::shared_ptr<Object>> later(first, list.objects.end());
        for (const auto& object : later) {
            while (next < ranges.size() && ranges[next].second < object->end)
                shift -= length(ranges[next++]);
            if (undo)
                undo->pushObjectUpdate(object);
            // Start is kept at 0 or more and end at start or more, so a shift larger than the free
            // space never inverts an object.
            object->start = static_cast<int>(std::max<int64_t>(0, object->start + shift));
            object->end = static_cast<int>(std::max<int64_t>(object->start, object->end + shift));
            markMoved(scene, *object);
        }
    }
}

void pasteObject(EditService& service, int layer, int frame) {
    ObjectCopyBuffer& buffer = service.copyBuffer;
    if (buffer.objects.empty())
        return;
    System::Log::info("Edit::EditCommand::pasteObject", "paste object num=%d", static_cast<int>(buffer.objects.size()));
    buffer.updateSpan();
    const int layerOffset = layer - buffer.minLayer;
    int frameOffset = frame - buffer.minFrame;
    const Scene& scene = service.currentScene();
    // Each failed search is followed by a limits check; once the offsets leave the file's limits,
    // nothing is pasted.
    while (!buffer.findFreeFrame(scene, layerOffset, frameOffset)) {
        if (!buffer.fitsLimits(layerOffset, frameOffset))
            return;
    }
    buffer.pasteWithSection(service, layerOffset, frameOffset, false);
}

void pasteObject(EditService& service) {
    const Scene& scene = service.currentScene();
    pasteObject(service, scene.cursorLayer, scene.cursorFrame);
}

void duplicateObject(EditService& service) {
    const auto targets = targetObjects(service.currentScene());
    if (targets.empty())
        return;
    System::Log::info("Edit::EditCommand::duplicateObject", "duplicate object num=%d",
                      static_cast<int>(targets.size()));
    // A local buffer is used, so duplicating leaves the service's copy buffer untouched.
    ObjectCopyBuffer buffer;
    for (const auto& object : targets)
        buffer.pushObject(object);
    buffer.updateSpan();
    // The search starts from an offset equal to the targets' layer span: targets on layers 3 to 5
    // give 2.
    int layerOffset = buffer.maxLayer - buffer.minLayer;
    const Scene& scene = service.currentScene();
    while (!buffer.findFreeLayer(scene, layerOffset)) {
        if (!buffer.fitsLimits(layerOffset, 0))
            return;
    }
    // A frame offset of 0 keeps every copy on its source's frames; only the layer changes.
    buffer.pasteWithSection(service, layerOffset, 0, false);
}

} // namespace Edit::EditCommand
