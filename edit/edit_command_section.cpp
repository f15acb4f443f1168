// The commands on section points and lengths, the gaps before objects, empty frames inserted into the
// whole scene and the cursor moves between section points.

#include "core/log.h"
#include "core/singleton.h"
#include "edit/edit_command.h"
#include "edit/edit_command_shared.h"
#include "edit/edit_hooks.h"
#include "edit/edit_service.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/object_section.h"
#include "edit/scene.h"
#include "edit/undo_service.h"

#include <algorithm>
#include <cstdint>

namespace Edit::EditCommand {

namespace {

constexpr int MaxDialogFrames = 2000000000;

// The frames value of the length dialog, within its range; false when cancelled or without a dialog.
bool askFrames(const wchar_t* title, int& frames) {
    const auto& hook = editHooks().showFrameLengthDialog;
    if (!hook || !hook(title, frames))
        return false;
    frames = std::clamp(frames, 0, MaxDialogFrames);
    return true;
}

void requestSectionRefresh(UpdateSection& section) {
    section.settingRebuild = true;
    section.timeWindow = true;
    section.colorWindow = true;
    section.textWindow = true;
    section.objectEvent = true;
}

void requestMoveRefresh(UpdateSection& section) {
    section.objectEvent = true;
    section.layerRefresh = true;
    section.settingSectionReset = true;
    section.timeWindow = true;
}

void addPoint(Object& object, int frame) {
    const ItemValueMap values = EffectManager::getItemValuesAt(object, frame, false);
    ObjectSection::addSection(object, frame, &values);
}

} // namespace

// Returns true only when frame lies in [start, end) and is exactly the first frame of the section
// holding it, and canCreateSection also allows it. For example, with start 10 and a point at 30,
// frame 30 passes the point test while frame 31 does not.
bool isOnSectionPoint(const Object& object, int frame) {
    if (frame < object.start || frame >= object.end)
        return false;
    const int k = object.getSectionIndex(frame);
    return object.getSectionPoint(k) == frame && object.canCreateSection(frame);
}

// beginStep opens the step first, and the section record is pushed before addPoint, so the record
// holds the sections as they were before the new point.
void createSection(EditService& service, const std::shared_ptr<Object>& object, int frame) {
    System::Log::info("Edit::EditCommand::createSection", "create section layer=%d frame=%d", object->layer,
                      frame);
    UpdateSection section(service);
    requestSectionRefresh(section);
    section.targetObject = object;
    beginStep(section);
    if (auto* undo = undoService())
        undo->pushObjectSection(object);
    addPoint(*object, frame);
}

// Adds a point at frame to each target that canCreateSectionAt allows; any others are skipped. All
// records go into the one step opened before the loop.
void createSection(EditService& service, int frame) {
    const auto targets = targetObjects(service.currentScene());
    System::Log::info("Edit::EditCommand::createSection", "create section frame=%d num=%d", frame,
                      static_cast<int>(targets.size()));
    UpdateSection section(service);
    requestSectionRefresh(section);
    beginStep(section);
    // The targets are read from the current scene before the section opens.
    for (const auto& object : targets) {
        if (!object->canCreateSectionAt(frame))
            continue;
        if (auto* undo = undoService())
            undo->pushObjectSection(object);
        addPoint(*object, frame);
    }
}

// The log's frame field reports object->start, not a section frame; index names a boundary,
// counted from 1.
void deleteSection(EditService& service, const std::shared_ptr<Object>& object, int index) {
    System::Log::info("Edit::EditCommand::deleteSection", "delete section layer=%d frame=%d section=%d",
                      object->layer, object->start, index);
    UpdateSection section(service);
    requestSectionRefresh(section);
    section.targetObject = object;
    beginStep(section);
    // The range is checked only after the step is opened. With 3 boundaries, indexes 1, 2 and 3
    // delete one; 0 (the object's first section) and 4 change nothing and push no record.
    if (index < 1 || index > object->getBoundaryCount())
        return;
    if (auto* undo = undoService())
        undo->pushObjectSection(object);
    ObjectSection::deleteSection(*object, index);
}

void deleteSection(EditService& service, int frame) {
    const auto targets = targetObjects(service.currentScene());
    System::Log::info("Edit::EditCommand::deleteSection", "delete section frame=%d num=%d", frame,
                      static_cast<int>(targets.size()));
    UpdateSection section(service);
    requestSectionRefresh(section);
    beginStep(section);
    for (const auto& object : targets) {
        // i is the section that holds frame. Only a frame that is exactly the first frame of
        // section 1 or later is deleted; a frame inside a section, or at the object's own start
        // (section 0), is skipped.
        const int i = object->getSectionIndex(frame);
        if (i <= 0 || object->getSectionPoint(i) != frame)
            continue;
        if (auto* undo = undoService())
            undo->pushObjectSection(object);
        ObjectSection::deleteSection(*object, i);
    }
}

// Spreads the inner boundaries evenly over the object's length. The whole object is recorded with
// pushObjectUpdate, not pushObjectSection.
void changeSectionSpaceEvenly(EditService& service, const std::shared_ptr<Object>& object) {
    System::Log::info("Edit::EditCommand::changeSectionSpaceEvenly", "change section space evenly");
    UpdateSection section(service);
    section.layerRefresh = true;
    section.settingSectionReset = true;
    section.timeWindow = true;
    section.objectEvent = true;
    section.targetObject = object;
    beginStep(section);
    if (auto* undo = undoService())
        undo->pushObjectUpdate(object);
    // 64-bit arithmetic keeps (i + 1) * length from overflowing int for long objects.
    const int64_t n = object->getBoundaryCount();
    // length counts both ends: start 0 and end 99 give 100.
    const int64_t length = static_cast<int64_t>(object->end) - object->start + 1;
    // With n = 3 and length 100 the boundaries become 25, 50 and 75. The values depend only on the
    // length, not on start.
    for (int64_t i = 0; i < n; ++i)
        object->boundaries[static_cast<size_t>(i)] = static_cast<int32_t>((i + 1) * length / (n + 1));
}

// Does nothing when there are no targets, so no step or log entry is made for an empty selection.
void removeObjectLeftGap(EditService& service) {
    const auto targets = targetObjects(service.currentScene());
    if (targets.empty())
        return;
    System::Log::info("Edit::EditCommand::removeObjectLeftGap", "remove left gap num=%d",
                      static_cast<int>(targets.size()));
    UpdateSection section(service);
    requestMoveRefresh(section);
    beginStep(section);
    Scene& scene = section.scene();
    // Gaps per layer as inclusive [from, to] frame ranges, moved into closeLayerGaps at the end.
    std::map<int, std::vector<std::pair<int, int>>> gaps;
    for (const auto& object : targets) {
        const auto& list = scene.getLayer(object->layer);
        // The target's place in its layer list; when the search reaches the list end, the target
        // gets no gap.
        const auto it = list.lowerBoundEnd(object->start);
        if (it == list.objects.end())
            continue;
        // from is frame 0 when nothing comes before, otherwise one past the previous object's end.
        // Example: previous end 40, target start 50 gives the gap 41..49.
        const int from = it == list.objects.begin() ? 0 : (*std::prev(it))->end + 1;
        // When the target already touches its neighbour (from == start), no gap is recorded.
        if (from < object->start)
            gaps[object->layer].emplace_back(from, object->start - 1);
    }
    clearSelection(scene);
    closeLayerGaps(section, std::move(gaps));
}

// The dialog starts at 0; a cancel or a length of 0 leaves the scene unchanged before any step is
// opened.
void insertNullFrame(EditService& service, int frame) {
    int length = 0;
    if (!askFrames(L"空のフレームを挿入", length) || length <= 0)
        return;
    // Nothing may move past the last frame a file holds: the length stops where the latest moved
    // object would reach it.
    {
        const Scene& scene = service.currentScene();
        // latest stays -1 when no object starts at or after frame; the entered length is then
        // kept.
        int latest = -1;
        for (int layer = 0; layer <= scene.lastUsedLayer && layer < scene.getLayerCount(); ++layer) {
            const auto& list = scene.getLayer(layer);
            for (auto it = list.lowerBoundEnd(frame); it != list.objects.end(); ++it)
                if ((*it)->start >= frame)
                    latest = std::max(latest, (*it)->end);
        }
        if (latest >= 0)
            length = static_cast<int>(std::min<int64_t>(length, LayerObjectManager::MaxFileFrame - latest));
        if (length <= 0)
            return;
    }
    System::Log::info("Edit::EditCommand::insertNullFrame", "insert null frame length=%d", length);
    UpdateSection section(service);
    requestMoveRefresh(section);
    beginStep(section);
    Scene& scene = section.scene();
    auto* undo = undoService();
    // Same layer bounds as the check above, so the objects that move are the ones the cap was
    // computed from.
    for (int layer = 0; layer <= scene.lastUsedLayer && layer < scene.getLayerCount(); ++layer) {
        const auto& list = scene.getLayer(layer);
        // The loop walks a copy of the layer's objects from lowerBoundEnd(frame) onward, so
        // changing start and end below does not change the sequence being walked.
        const std::vector<std::shared_ptr<Object>> later(list.lowerBoundEnd(frame), list.objects.end());
        for (const auto& object : later) {
            // Objects that begin before frame and reach past it are neither moved nor lengthened.
            if (object->start < frame)
                continue;
            if (undo)
                undo->pushObjectUpdate(object);
            object->start += length;
            object->end += length;
            // Flags the layer to be sorted again, and its ranges too when the object has a layer
            // range.
            markMoved(scene, *object);
        }
    }
}

void changeObjectLength(EditService& service) {
    const auto targets = targetObjects(service.currentScene());
    if (targets.empty())
        return;
    // The dialog starts from the first target's inclusive length; the one value entered is applied
    // to every target.
    int frames = targets.front()->end - targets.front()->start + 1;
    if (!askFrames(L"オブジェクトの長さを変更", frames))
        return;
    // 0 and 1 both become a length of 1.
    const int length = frames < 2 ? 1 : frames;
    System::Log::info("Edit::EditCommand::changeObjectLength", "change object length num=%d length=%d",
                      static_cast<int>(targets.size()), length);
    UpdateSection section(service);
    requestMoveRefresh(section);
    beginStep(section);
    for (const auto& object : targets) {
        if (auto* undo = undoService())
            undo->pushObjectUpdate(object);
        // Caps the length so the end stays at or before MaxFileFrame: if MaxFileFrame were 1000
        // and start 990, fit is at most 11, ending at 1000. How the object is stretched is left to
        // scaleObjectLength.
        const int fit = static_cast<int>(
            std::min<int64_t>(length, int64_t{LayerObjectManager::MaxFileFrame} - object->start + 1));
        section.scene().scaleObjectLength(*object, fit);
    }
}

void changeSectionLength(EditService& service, const std::shared_ptr<Object>& object, int index) {
    // Valid indexes are 0..getBoundaryCount(), one for each of the boundaryCount + 1 sections; the
    // check comes before the dialog.
    if (index < 0 || index > object->getBoundaryCount())
        return;
    int frames = object->getSectionLength(index);
    if (!askFrames(L"区間の長さを変更", frames))
        return;
    const int length = frames < 2 ? 1 : frames;
    System::Log::info("Edit::EditCommand::changeSectionLength", "change section length section=%d length=%d",
                      index, length);
    UpdateSection section(service);
    requestMoveRefresh(section);
    beginStep(section);
    if (auto* undo = undoService())
        undo->pushObjectUpdate(object);
    // The end moves by the change: keep it within the last frame a file holds.
    const int64_t room =
        int64_t{LayerObjectManager::MaxFileFrame} - object->end + object->getSectionLength(index);
    section.scene().setSectionLength(*object, index, static_cast<int>(std::min<int64_t>(length, room)));
}

void moveFrameByDialog(EditService& service) {
    int frames = service.currentScene().cursorFrame;
    // The dialog starts at the cursor frame, and the result, clamped to [0, MaxDialogFrames], is
    // passed on unchanged.
    if (!askFrames(L"指定時間に移動", frames))
        return;
    service.setCurrentFrame(frames);
}

void moveFrameNextSection(EditService& service) {
    const Scene& scene = service.currentScene();
    const auto focus = scene.focusObject;
    if (!focus)
        return;
    const int cursor = scene.cursorFrame;
    // A cursor before the focus object jumps to its start.
    int target = focus->start;
    if (cursor >= focus->start) {
        const int i = focus->getSectionIndex(cursor);
        if (i < focus->getBoundaryCount()) {
            // Example: start 0, points 30 and 60, end 90, cursor 40: section 1, so the target is
            // 60.
            target = focus->getSectionPoint(i + 1);
        } else {
            // In the last section the move goes to the end frame, and a cursor already there does
            // nothing.
            if (cursor == focus->end)
                return;
            target = focus->end;
        }
    }
    service.setCurrentFrame(target);
}

void moveFramePrevSection(EditService& service) {
    const Scene& scene = service.currentScene();
    const auto focus = scene.focusObject;
    if (!focus)
        return;
    const int cursor = scene.cursorFrame;
    int target = 0;
    if (cursor > focus->end) {
        target = focus->end;
    } else if (cursor < focus->start) {
        target = focus->start;
    } else {
        // min keeps i at the last section even if getSectionIndex reports more.
        int i = std::min(focus->getSectionIndex(cursor), focus->getBoundaryCount());
        // On a point the move goes to the section before. With points 0, 30, 60: cursor 45 goes to
        // 30, cursor 30 goes to 0, and cursor 0 stays, so the command returns.
        if (cursor == focus->getSectionPoint(i))
            i = std::max(0, i - 1);
        target = focus->getSectionPoint(i);
        if (cursor == target)
            return;
    }
    service.setCurrentFrame(target);
}

} // namespace Edit::EditCommand
