#pragma once
// Detached copies of objects with the layers and frames they cover, to be placed again elsewhere as one
// block: at an offset, moved right until every object lies on free frames, or moved down until every
// object lies on free layers. The edit service owns one as the object clipboard; the duplicate command,
// the object alias load and the timeline's drags use their own.
//
// A detached copy is a whole Edit::Object on no layer list; its layer keeps its source's layer, and it
// points at its source's group without being a member. Pasting gives the new objects new groups that
// mirror their sources' groups (one new group per source group and paste).
//
// Threads: UI thread; paste changes the scene of an open update section.

#include <memory>
#include <unordered_map>
#include <vector>

namespace System {
class IniFile;
}

namespace Edit {

class Object;
class Scene;
class EditService;
class UpdateSection;

class ObjectCopyBuffer {
public:
    struct Range {
        int minStart;
        int maxEnd;
    };

    std::vector<std::shared_ptr<Object>> objects;
    int minLayer = 0;
    int maxLayer = 0;
    int minFrame = 0;
    int maxFrame = 0;
    std::unordered_map<int, Range> layerRanges; // valid after updateSpan; emptied by paste

    // Appends a detached copy of source (flags, layer, frames, sections, effects, group pointer; no
    // name). Passes on the registry's "not found effect.".
    void pushObject(const std::shared_ptr<Object>& source);
    void clear();
    // Computes the span fields from the objects.
    void updateSpan();
    // True when every object fits at the offsets on the current layers of scene; otherwise advances
    // frameOffset past the first object met and returns false.
    bool findFreeFrame(const Scene& scene, int layerOffset, int& frameOffset) const;
    // True when every object fits at the layer offset (no frame offset); otherwise adds 1 to it and
    // returns false.
    bool findFreeLayer(const Scene& scene, int& layerOffset) const;
    // Whether the block at the offsets stays within the layers and frames a project file may hold.
    bool fitsLimits(int layerOffset, int frameOffset) const;
    // Creates the objects in the section's scene (opening its undo step when needed), each with an
    // ObjectCreate item, in new groups; the first becomes the focus object with focusFirst. Returns the
    // first created object; none for an empty buffer or a block outside the limits. A failure (an
    // effect no longer registered) takes back what this paste made and is passed on.
    std::shared_ptr<Object> paste(UpdateSection& section, int layerOffset, int frameOffset, bool focusFirst);
    // The same in its own update section (layer refresh, time window, object event).
    std::shared_ptr<Object> pasteWithSection(EditService& service, int layerOffset, int frameOffset, bool focusFirst);
    // The objects of sections 0, 1, ... of a several-object alias (edit/object_alias_file.cpp); the
    // first failing object ends the reading with its exception.
    static ObjectCopyBuffer loadIniSections(System::IniFile& file);
};

} // namespace Edit
