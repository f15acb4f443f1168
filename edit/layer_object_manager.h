#pragma once
// The layer part of a scene: the layer slots, the operations that change which slots exist and which
// objects stand on them, and the deferred refresh (updateLayers) that sorts each touched slot, drops
// objects that left it, rebuilds its control ranges and recomputes the last used layer and frame.
//
// None of these records undo; callers push their undo items first. Operations that change a slot only
// mark it; updateLayers does the work once per update section.
//
// Threads: UI thread, inside an Edit::UpdateSection (the refresh runs before the edit lock is released,
// so readers never see a slot between a change and its refresh).

#include "edit/layer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Effect {
class EffectService;
}

namespace Edit {

class Object;
class GroupIdTable;
class ObjectCopyBuffer;
class LayerObjectManager;

// The frames taken on each layer while a file is read into scenes: the readers refuse an object that
// would overlap another on its layer (every command's search assumes layers without overlaps). A layer
// is seeded from the objects already on it when first asked about.
class LayerSpans {
public:
    // Whether [start, end] on layer of scene overlaps nothing taken.
    bool isFree(const LayerObjectManager& scene, int layer, int start, int end);
    // Marks [start, end] taken.
    void take(const LayerObjectManager& scene, int layer, int start, int end);

private:
    // Files list a layer's objects mostly in order: a span that starts after the last one listed is
    // appended to a sorted list (no node per object), any other goes to a map; neither holds
    // overlapping spans, so a span is free when it overlaps none in either.
    struct Taken {
        std::vector<std::pair<int, int>> ordered; // (start, end), ascending
        std::map<int, int> others;                // start -> end
        void add(int start, int end);
        bool overlaps(int start, int end) const;
    };
    Taken& spansOf(const LayerObjectManager& scene, int layer);
    std::map<std::pair<const LayerObjectManager*, int>, Taken> spans_;
    // The layer asked about last (objects of one layer mostly follow each other in a file).
    const LayerObjectManager* lastScene_ = nullptr;
    int lastLayer_ = 0;
    Taken* last_ = nullptr;
};

class LayerObjectManager {
public:
    LayerObjectManager();
    ~LayerObjectManager();
    LayerObjectManager(const LayerObjectManager&) = delete;
    LayerObjectManager& operator=(const LayerObjectManager&) = delete;

    int32_t lastUsedLayer = 0; // highest slot holding an object (valid after a refresh)
    int32_t lastFrame = 0;     // largest end frame (valid after a refresh)
    std::vector<std::unique_ptr<LayerObjectList>> layers; // index = layer index; at least one

    // The slot at index, or the shared empty slot for an index outside the slots.
    LayerObjectList& getLayer(int index);
    const LayerObjectList& getLayer(int index) const;
    int getLayerCount() const { return static_cast<int>(layers.size()); }

    // Appends slots until index exists; nothing for a negative index.
    void ensureLayer(int index);
    // Moves the slot after the last used layer to index and installs record there (a new default
    // record when empty); returns the slot's record pointer. Past the used layers the slot at index
    // takes the record in place: no object moves. A record it displaces is detached (index -1).
    std::shared_ptr<Layer>& insertLayer(int index, std::shared_ptr<Layer> record);
    // Takes every object of the slot off the timeline, moves the empty slot to the last used layer and
    // gives it a new default record, which is returned; the old record keeps its values with index -1.
    // Past the used layers the slot stays where it is: no object moves.
    std::shared_ptr<Layer> deleteLayer(int index);
    // The highest slot holding an object that stands on it, counted now (lastUsedLayer is the value
    // of the last refresh); 0 when none.
    int occupiedLayerEnd() const;
    // Moves the slot from one index to another, renumbering the records and objects in between.
    // False, with nothing changed, for equal or out-of-range indexes.
    bool moveLayer(int from, int to);
    // Takes every object off the timeline and leaves one empty slot.
    void clearLayers();
    // The refresh.
    void updateLayers();

    // A new object on layer (>= 0) with the named effect and its define's defaults (an input with its
    // default output); a failure of the effect chain takes the object off again and is passed on.
    std::shared_ptr<Object>& createObject(const wchar_t* effectName, int layer, int start, int end,
                                          Effect::EffectService* registry = nullptr);
    // A new empty object on layer (>= 0) covering start .. end; the chain is the caller's to fill.
    // Returns the pointer as the slot holds it (valid until the slot changes).
    std::shared_ptr<Object>& createEmptyObject(Effect::EffectService* registry, int layer, int start, int end);
    // Puts an existing object on layer (>= 0); its old slot drops it at the next refresh.
    void insertObject(const std::shared_ptr<Object>& object, int layer);
    // Takes an object off the timeline (layer -1); its slot drops it at the next refresh.
    void removeObject(Object& object);

    // Length changes limited by the next (or previous) object of the layer; see the implementation.
    void fitObjectLength(Object& object, int length, bool keepEnd);
    void scaleObjectLength(Object& object, int length);
    void setSectionLength(Object& object, int section, int length);

    // For every control range of the layers above target that overlaps [first, last] and reaches
    // target: callback(start, end, whether target is the last layer it covers).
    void forEachControlRange(int target, int first, int last,
                             const std::function<void(int start, int end, bool exact)>& callback) const;

    // Object sections of project and scene files (edit/object_file.cpp). Loading creates one object
    // with its effects on this scene and returns it; any failure takes it off again and throws.
    // With spans, an object that would overlap one on its layer fails ("object overlaps another on its
    // layer.") and a loaded one takes its frames.
    std::shared_ptr<Object> loadObjectIniFile(System::IniFile& file, const std::string& section,
                                              GroupIdTable& groups, Effect::EffectService* registry,
                                              LayerSpans* spans = nullptr);
    void saveObjectIniFile(System::IniFile::Save& writer, int sceneId, const std::string& section,
                           const Object& object, GroupIdTable& groups, const Object* focus) const;
    // Highest layer index and frame a file may name: beyond them one line of a file would make the
    // model allocate without bound or overflow frame arithmetic.
    static constexpr int MaxFileLayer = 9999;
    static constexpr int MaxFileFrame = 0x3FFFFFFF;

    // Alias files (edit/object_alias_file.cpp); each failure takes the object off again and throws.
    // One object from section "Object" on layer from start: a frame list of two values or more fixes
    // the length (end = start + max(1, last - first)) and its middle values become boundaries. Without
    // findFree an object overlapping it throws "object overlap"; with findFree the object moves right to
    // the first free room (shortened to end before the next object unless it has boundaries).
    std::shared_ptr<Object> loadObjectAliasFile(System::IniFile& file, int layer, int start, int end, bool findFree);
    // A new object of the effects of an effect alias in the first free room from start, ended before the
    // next object.
    std::shared_ptr<Object> loadObjectAliasFileEffect(System::IniFile& file, int layer, int start, int end);
    // One numbered object section of a several-object alias, detached, into buffer.
    static void pushObjectAliasFileToObjectList(System::IniFile& file, const std::string& section,
                                                GroupIdTable& groups, ObjectCopyBuffer& buffer);

    // One object section of a zno file (layer, start and end counted from 1) with its effects
    // (edit/object_zno_file.cpp). Outside the file limits: "invalid layer number." / "invalid frame
    // number list."; with spans as loadObjectIniFile. Any failure takes the object off again and throws.
    std::shared_ptr<Object> loadObjectZnoFile(System::IniFile& file, const std::string& section,
                                              GroupIdTable& groups, Effect::EffectService* registry,
                                              LayerSpans* spans = nullptr);

    // Takes back an object a reader has just appended to its slot (nothing else of the slot changed):
    // off its slot without a refresh, out of its group.
    void dropLoadedObject(const std::shared_ptr<Object>& object);

private:
    void markMoved(Object& object);
};

} // namespace Edit
