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

namespace Effect {
class EffectBase;
class EffectItemNumber;
class EffectItemNumberGroup;
} // namespace Effect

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
std::shared_ptr<Object> createObject(EditService& service, const std::wstring& effectName, int layer,
                                     int frame, const Initialiser& initialiser = {});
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

// Section points, lengths, gaps and cursor moves (edit/edit_command_section.cpp). Length dialogs run
// before the section opens; a cancelled dialog changes nothing.
// A section point at frame on object, taking every number item's value there.
void createSection(EditService& service, const std::shared_ptr<Object>& object, int frame);
// The same on every target that frame lies strictly inside a section of.
void createSection(EditService& service, int frame);
// Removes mid point index (1 .. boundaries) of object.
void deleteSection(EditService& service, const std::shared_ptr<Object>& object, int index);
// Removes the mid point on frame of every target.
void deleteSection(EditService& service, int frame);
// Closes the free frames before each target (later objects of its layer move with it).
void removeObjectLeftGap(EditService& service);
// Asks a length and moves every object starting at or after frame right by it.
void insertNullFrame(EditService& service, int frame);
// Asks a length for all targets (the first target's length proposed); the mid points scale with it.
void changeObjectLength(EditService& service);
// Asks the length of section index of object; the later points move with its end.
void changeSectionLength(EditService& service, const std::shared_ptr<Object>& object, int index);
// The cursor to a frame asked, or to the focus object's next or previous section point.
void moveFrameByDialog(EditService& service);
void moveFrameNextSection(EditService& service);
void moveFramePrevSection(EditService& service);
// Spreads object's mid points evenly over its length (offset i = (i + 1) * length / (n + 1)).
void changeSectionSpaceEvenly(EditService& service, const std::shared_ptr<Object>& object);
// The enable test of deleteSection(frame): frame is on object's start or a mid point and some section
// from there on is longer than one frame.
bool isOnSectionPoint(const Object& object, int frame);

// Groups, names, effects, flags, movement settings and sound separation (edit/edit_command_object.cpp).
// A new group of the selection (two objects or more).
void setGroup(EditService& service);
// Takes the targets out of their groups.
void clearGroup(EditService& service);
// Asks the object's new name (empty clears it).
void renameObject(EditService& service, const std::shared_ptr<Object>& object);
// Places the named effect on object (before anchor when given; in its place with replace) and on the
// other selected objects that hold the anchor's define at the anchor's index, or, without an anchor,
// whose top effect is of the same define as object's. One step; a failure changes nothing.
void setEffect(EditService& service, const std::shared_ptr<Object>& object, const wchar_t* name,
               const std::shared_ptr<Effect::EffectBase>& anchor, bool replace);
void removeEffect(EditService& service, const std::shared_ptr<Object>& object, Effect::EffectBase& effect);
// The input's (or a filter object's every) disable flag; every effect's lock flag.
void setEnableObject(EditService& service, const std::vector<std::shared_ptr<Object>>& objects, bool enable);
void setLockObject(EditService& service, const std::vector<std::shared_ptr<Object>>& objects, bool lock);
// The same on object, or on every target with Ctrl held when object is a target.
void setEnableObjectTarget(EditService& service, const std::shared_ptr<Object>& object, bool enable);
void setLockObjectTarget(EditService& service, const std::shared_ptr<Object>& object, bool lock);
// The flags one effect panel of the object setting window toggles, on object alone. Locking an input
// effect locks the output that follows it in the same step. Clipping and camera exclude each other:
// setting one clears the other in the same step.
void setEnableEffect(EditService& service, const std::shared_ptr<Object>& object,
                     const std::shared_ptr<Effect::EffectBase>& effect, bool enable);
void setLockEffect(EditService& service, const std::shared_ptr<Object>& object,
                   const std::shared_ptr<Effect::EffectBase>& effect, bool lock);
void setEnableClippingObject(EditService& service, const std::shared_ptr<Object>& object, bool enable);
void setEnableCameraObject(EditService& service, const std::shared_ptr<Object>& object, bool enable);
// The movement parameters of item, or of every item of its linked number group.
void setMovementSettings(EditService& service, const std::shared_ptr<Object>& object,
                         Effect::EffectItemNumber& item, const std::vector<double>& parameters);
// Asks the first movement parameter of item.
void inputMovementValue(EditService& service, const std::shared_ptr<Object>& object,
                        Effect::EffectItemNumber& item);
// Inverts group's movement link; linking gives every item of item's group item's movement.
void toggleMovementGroup(EditService& service, const std::shared_ptr<Object>& object,
                         Effect::EffectItemNumberGroup& group, Effect::EffectItemNumber& item);
// One target whose input and output carry video and sound and whose input has sound to separate.
bool canSeparateAudioObject(const Scene& scene);
// Audio objects (one per track, at most 50) on the nearest free layers below, the source made
// video only; nothing when one would leave the layers a file holds.
void separateAudioObject(EditService& service);

// Placement steps, layer toggles, view flags, text editing, caches, layer ranges
// (edit/edit_command_view.cpp).
// The focus object's placement effect: X and Y by dx and dy, zoom or rotation by d, each times its
// edit setting step, clamped to the items' ranges.
void moveMediaPosition(EditService& service, int dx, int dy);
void zoomMediaObject(EditService& service, int d);
void rotateMediaObject(EditService& service, int d);
// The lock or hide flag of the cursor layer (clamped to the existing layers).
void toggleLayerLock(EditService& service);
// The lock flag of layer (its slot made when missing; negative: the cursor layer as above).
void toggleLayerLock(EditService& service, int layer);
void toggleLayerHide(EditService& service);
// The preview's view flags of the render settings.
void setGridXY(EditService& service, bool flag);
void setCameraGrid(EditService& service, bool flag);
void setCameraFreeView(EditService& service, bool flag);
void setVisibleClippingObjectView(EditService& service, bool flag);
// The player's level meter setting (the preview lays itself out again to show or hide the meter).
// No edit transaction: nothing of the scene changes.
void setVisibleLevelMeter(EditService& service, bool flag);
// The timeline's view flags: flips the flag the window keeps and logs the new value; the window
// repaints.
void setTempoGrid(int& tempoGrid);
void setWaveform(int& displayWaveform);
// The text window edits the one target's text (a text object only).
void editObjectText(EditService& service);
// Clears every cache, registers the scripts again and runs the plug-ins' clear-cache handlers inside
// one section.
void clearCache(EditService& service);
// Each selected layer-range object above the selection's last layer reaches down to it.
void adjustLayerRange(EditService& service);
// What an object made from a dropped file runs: the layers refreshed, then the input told the path.
Initialiser fileInitialiser(const std::wstring& path);

// Alias files (edit/edit_command_alias.cpp). Saving asks a name and menu folder through the alias
// dialog, again after a refused name or a declined overwrite, and registers the alias files again.
// The targets as an object alias (section "Object" for one object, numbered sections for several).
void saveObjectAlias(EditService& service);
// The whole object as section "Object" without frames.
void saveSingleObjectAlias(EditService& service, const std::shared_ptr<Object>& object);
void saveEffectAlias(EditService& service, Effect::EffectBase& effect);
// A name an alias file may take: not empty, without "/", "\", ":", ".." or control characters.
bool isValidAliasName(const std::wstring& name);
// The objects of an alias file at layer and frame (an effect alias makes one object of its effects);
// a failure posts "エイリアスの読み込みに失敗しました" and leaves the timeline as it was.
void loadObjectAlias(EditService& service, const std::wstring& path, int layer, int frame);
// The effects of an effect alias on object (before reference, in its place with replace) and on the
// matching selected objects, as setEffect chooses them; all or nothing.
void loadEffectAlias(EditService& service, const std::shared_ptr<Object>& object, const std::wstring& path,
                     const std::shared_ptr<Effect::EffectBase>& reference, bool replace);

// Closes the frames the given objects took (each copy carries the layer, start and end of its source):
// refreshes the layers, then closeLayerGaps.
void removeObjectGaps(UpdateSection& section, const std::vector<std::shared_ptr<Object>>& removed);
// For each layer independently: the objects from the first one ending at or after the first gap's end
// move left by the lengths of the gaps before them. Layer -> (start, end) ranges.
void closeLayerGaps(UpdateSection& section, std::map<int, std::vector<std::pair<int, int>>> gaps);

} // namespace EditCommand

} // namespace Edit
