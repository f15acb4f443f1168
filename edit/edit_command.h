#pragma once
// The commands that change the objects of the current scene. No state: each command reads the current
// scene from the edit service, runs as one Edit::UpdateSection with at most one undo step, and names
// the windows to refresh and the events to fire when the section ends. The target objects of a command
// are the selection, or, when it is empty, the focus object while it is on a layer; a command without
// targets does nothing (no log line, no section). Every command logs one INFO line tagged with its
// full name.
//
// Commands keep objects within the layers and frames a project file may hold (layers 0 .. 9999,
// frames 0 .. 0x3FFFFFFF): a result outside is clamped or nothing changes, so every saved project
// loads again.
//
// Threads: UI thread. A command must not run inside another section.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Edit {

class EditService;
class Object;
class Scene;
class UpdateSection;
class ObjectCopyBuffer;

namespace EditCommand {

// The selection, or the focus object when nothing is selected and it is on a layer.
std::vector<std::shared_ptr<Object>> targetObjects(const Scene& scene);
// Empties the selection without firing the selection listeners.
void clearSelection(Scene& scene);
// Records and takes one object off the timeline (its slot purges it at the refresh).
void removeObject(UpdateSection& section, const std::shared_ptr<Object>& object);
// Opens the section's undo step once.
void beginStep(UpdateSection& section);

// A new object of the named effect on layer at frame, the default length long (800000 / zoom + 1
// frames), moved right past the objects that cover frame and ended before the next one. initialiser
// runs on the new object inside the section. Returns the new object (none outside the limits); passes
// on the effect chain's errors after the object was taken off again.
using Initialiser = std::function<void(const std::shared_ptr<Object>&, UpdateSection&)>;
std::shared_ptr<Object> createObject(EditService& service, const std::wstring& effectName, int layer, int frame,
                                     const Initialiser& initialiser = {});
void deleteObject(EditService& service);
// Fills the service's copy buffer with the targets; no section.
void copyObject(EditService& service);
// Cuts the targets into the copy buffer (or, with a frame range selection, the range of them),
// closing the gaps on their layers when asked.
void cutObject(EditService& service, bool closeGaps);
// Pastes the copy buffer with its first layer and frame at layer and frame, moved right until free.
void pasteObject(EditService& service, int layer, int frame);
// The same at the cursor frame and layer.
void pasteObject(EditService& service);
// Copies the targets onto the nearest layers below where their frames are free.
void duplicateObject(EditService& service);

// Split, range cut and trim (edit/edit_command_split.cpp). The frame range selection is the scene's
// rangeStart .. rangeEnd (inclusive; -1: none).
// Cuts the targets that straddle frame (start < frame <= end) in two; grouped parts form new groups,
// one for the left parts and one for the right parts; the focus goes to the right part.
void splitObject(EditService& service, int frame);
// The enable test of the split: frame straddles object.
bool canSplitAt(const Object& object, int frame);
// Takes the frames of the range out of the targets into the copy buffer (pieces cut off, in target
// order), closing the gaps and moving the cursor back by the range when asked.
void cutRange(EditService& service, bool closeGaps);
// Selects every unlocked object overlapping the range, then cuts the range.
void cutRangeObject(EditService& service, bool closeGaps);
// Keeps only the part of each target inside the range, moved back to where the target began.
void trimObject(EditService& service);

// Closes the frames the given objects took (each copy carries the layer, start and end of its source):
// refreshes the layers, then closeLayerGaps.
void removeObjectGaps(UpdateSection& section, const std::vector<std::shared_ptr<Object>>& removed);
// For each layer independently: the objects from the first one ending at or after the first gap's end
// move left by the lengths of the gaps before them. Layer -> (start, end) ranges.
void closeLayerGaps(UpdateSection& section, std::map<int, std::vector<std::pair<int, int>>> gaps);

} // namespace EditCommand

} // namespace Edit
