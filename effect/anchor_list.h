#pragma once
// The handles one preview frame collects for direct manipulation: effects add items while the frame
// renders (the anchor slots of Effect::AnchorEffectBase), the preview lays them out, draws them and
// turns a drag on one into an event for the effect that made it.
//
// This holds the list and the fields every item carries; the kinds' own add operations and the
// preview's layout belong to the preview.
//
// Threads: filled on the video object worker during a preview render, read by the frame callback on
// the same thread; the preview copies what it keeps.

#include "effect/output_view.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Effect {
class EffectBase;
}

namespace Anchor {

class AnchorItem {
public:
    AnchorItem(int32_t kind, uint32_t flags, std::shared_ptr<Edit::Object> object,
               std::shared_ptr<Effect::EffectBase> effect, int32_t section);
    virtual ~AnchorItem();

    int32_t kind;
    uint32_t flags;
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect;
    int32_t section;
    const void* key; // the effect's address
    Effect::Matrix matrix;
    Effect::Float3 position;
    std::vector<Effect::Float3> points;
    // Script anchors: the value the anchor edits ("track" or a header value's name) and the count of
    // values behind it.
    std::string scriptTarget;
    int32_t scriptValueCount = 0;
};

class AnchorList {
public:
    // Appends an item and returns it for the caller to fill.
    AnchorItem& add(std::unique_ptr<AnchorItem> item);
    // Destroys every item; the storage is kept for the next frame.
    void clear() { items.clear(); }
    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }

    std::vector<std::unique_ptr<AnchorItem>> items; // in the order added
};

} // namespace Anchor
