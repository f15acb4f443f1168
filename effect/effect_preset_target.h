#pragma once
// The choice of what a new effect preset holds: one target per distinct effect name from the chosen
// effect to the end of the chain, each with the items it may hold and whether each is included.
// Built for one dialog and dropped afterwards; UI thread only.

#include <string>
#include <vector>

namespace Effect {

struct EffectPresetTarget {
    struct Item {
        std::wstring label;
        bool included = true;
    };

    std::wstring effectName;
    bool self = false; // in the range of a "self" preset
    std::vector<Item> items;
};

class EffectPresetTargetList {
public:
    using Target = EffectPresetTarget;

    // The target of that effect name; throws "not found effect preset target." when there is none.
    Target& getTarget(const std::wstring& effectName);
    const Target& getTarget(const std::wstring& effectName) const;

    std::vector<Target> targets;
};

} // namespace Effect
