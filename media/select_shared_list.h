#pragma once
// The choice list of select items, shared by every instance of an effect and by the figure and
// transition lists, whose names it points to. The select item class names it
// EffectItemSelect::SharedList. It lives in the media layer, below the effect framework, because
// the figure and transition lists of that layer build it; its name stays the effect framework's.

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace Effect {

// Keys in ascending order with their texts, and texts back to keys. The texts are not copied: each
// must outlive the list (static labels, or names held by the list's owner). Built once, read-only
// afterwards; any thread may read.
struct SelectSharedList {
    std::map<int32_t, const wchar_t*> entries;
    std::unordered_map<std::wstring_view, int32_t> keys;

    // A text already present keeps its first (lower when added in order) key.
    void add(int32_t key, const wchar_t* text) {
        entries[key] = text;
        keys.emplace(std::wstring_view(text), key);
    }
    // The key of a text; false when the list has no such text.
    bool find(std::wstring_view text, int32_t& key) const {
        auto it = keys.find(text);
        if (it == keys.end())
            return false;
        key = it->second;
        return true;
    }
    size_t size() const { return entries.size(); }

    // A list made from a fixed choice table whose labels live for the whole program.
    static std::shared_ptr<SelectSharedList> fromChoices(const std::map<int, const wchar_t*>& choices) {
        auto list = std::make_shared<SelectSharedList>();
        for (const auto& [key, text] : choices)
            list->add(key, text);
        return list;
    }
};

} // namespace Effect
