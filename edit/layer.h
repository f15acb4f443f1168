#pragma once
// The settings of one layer (Edit::Layer) and one layer slot of a scene (Edit::LayerObjectList): the
// objects of that layer sorted by start, the pending work of the next refresh and the frame ranges of
// its control objects.
//
// A layer record is replaced, never cleared in place: a detached record keeps its values with index -1
// so undo items holding it can put it back. Records are held by shared pointers (slot, undo items).
//
// Threads: changed on the UI thread inside an Edit::UpdateSection; read by render workers inside an
// Edit::ReadSection. The shared empty slot is read by every thread and never holds objects.

#include "core/ini_file.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Edit {

class Object;

class Layer {
public:
    int32_t x = 0;
    int32_t y = 0;
    float volume = 100.0f;
    float balance = 0.0f;
    bool hide = false;
    std::wstring name;
    bool lock = false;
    int32_t index = 0; // slot that holds the record; -1 once detached

    // Nothing differs from a fresh record; only other layers are written to files.
    bool isDefault() const;
    // Reads name, lock, hide, x, y, volume and balance with their defaults (the keys "layer" and
    // "scene" belong to the file reader). Throws the value readers' format errors.
    void loadIniSection(const System::IniFile::SectionRef& section);
    // Writes "layer", "scene" (when not 0) and the values that differ from the defaults.
    void saveIniSection(System::IniFile::Save& writer, int sceneId, int layerIndex) const;
};

// The frames a control object covers and how many layers below it it acts on.
struct ControlRange {
    int32_t start;
    int32_t end;
    int32_t layerCount; // "all layers" is stored as AllLayers
};

class LayerObjectList {
public:
    using ObjectList = std::vector<std::shared_ptr<Object>>;
    static constexpr int32_t AllLayers = 1000000;

    // A fresh slot: no objects, nothing pending, a default record whose index is index.
    explicit LayerObjectList(int32_t index);

    ObjectList objects;
    bool sortPending = false;
    bool purgePending = false;
    bool rangesPending = false;
    std::shared_ptr<Layer> layer;
    std::vector<ControlRange> controlRanges;

    // Binary searches on the objects sorted by start (valid after a refresh).
    // The first object whose end >= frame.
    ObjectList::const_iterator lowerBoundEnd(int frame) const;
    // The first object whose start > frame.
    ObjectList::const_iterator upperBoundStart(int frame) const;
    // The object covering frame, or the shared empty pointer.
    const std::shared_ptr<Object>& findObjectAt(int frame) const;
    // Among the objects overlapping [a, b] the one whose nearer edge is closest to (a + b) / 2 (the
    // earlier one on a tie), or the shared empty pointer.
    const std::shared_ptr<Object>& findNearestObject(int a, int b) const;

    // Removes every object for which predicate is true, keeping the order of the others.
    template <class Predicate>
    void removeObjectIf(Predicate predicate) {
        objects.erase(std::remove_if(objects.begin(), objects.end(), predicate), objects.end());
    }

    // Detaches the current record (index -1, values kept) and installs a new default record with the
    // old index; returns the new record.
    std::shared_ptr<Layer>& resetLayer();

    // The slot returned for every layer index outside a scene: layer index -1, never any object.
    static LayerObjectList& emptyLayer();
    // The pointer lookups return when they find nothing.
    static const std::shared_ptr<Object>& emptyObject();
};

} // namespace Edit
