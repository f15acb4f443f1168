#include "effect/item_label.h"

#include "core/text.h"

#include <array>
#include <cwchar>
#include <mutex>
#include <ostream>
#include <utility>
#include <vector>

namespace Effect {

const std::wstring ItemLabel::empty_;

namespace {

// The texts kept for the whole run, reachable from here (never freed: labels of static registries
// may outlive any store that would free them).
struct PinnedTexts {
    std::mutex lock;
    std::vector<const void*> texts;
};

PinnedTexts& pinnedTexts() {
    static PinnedTexts* texts = new PinnedTexts;
    return *texts;
}

// wcscmp's answer for equality, inline: labels are a few characters, shorter than the call.
bool sameText(const wchar_t* a, const wchar_t* b) {
    for (; *a == *b; ++a, ++b)
        if (*a == L'\0')
            return true;
    return false;
}

} // namespace

ItemLabel::Text* ItemLabel::makeCached(const wchar_t* text) {
    auto* made = new Text{1, false, std::wstring(text)};
    PinnedTexts& pinned = pinnedTexts();
    std::lock_guard hold(pinned.lock);
    if (pinned.texts.size() < PinnedLimit) {
        pinned.texts.push_back(made);
        made->pinned = true;
    }
    return made;
}

ItemLabel::ItemLabel(const wchar_t* text) {
    if (!text || !*text)
        return;
    // Items are declared with literals: the same address comes back with every instance. The text is
    // compared too, as an address may hold another text by now. Four places per address, so the labels
    // of one effect class do not take each other's place.
    struct Slot {
        const wchar_t* from = nullptr;
        ItemLabel label;
    };
    constexpr size_t Ways = 4;
    thread_local std::array<Slot, 256> cache;
    thread_local size_t turn = 0;
    const size_t first = ((reinterpret_cast<uintptr_t>(text) * 0x9E3779B97F4A7C15ull) >> 56) & ~(Ways - 1);
    Slot* free = nullptr;
    for (size_t i = first; i < first + Ways; ++i) {
        Slot& slot = cache[i];
        if (slot.from == text && sameText(slot.label.c_str(), text)) {
            text_ = slot.label.text_;
            retain(text_);
            return;
        }
        if (!free && (!slot.from || slot.from == text))
            free = &slot;
    }
    text_ = makeCached(text);
    Slot& slot = free ? *free : cache[first + (turn++ % Ways)];
    slot.from = text;
    slot.label = *this;
}

ItemLabel::ItemLabel(const std::wstring& text) {
    if (!text.empty())
        text_ = new Text{1, false, text};
}

ItemLabel::ItemLabel(std::wstring&& text) {
    if (!text.empty())
        text_ = new Text{1, false, std::move(text)};
}

ItemLabel& ItemLabel::operator+=(std::wstring_view more) {
    std::wstring joined = str();
    joined += more;
    return *this = ItemLabel(std::move(joined));
}

std::ostream& operator<<(std::ostream& out, const ItemLabel& label) { return out << System::toUtf8(label.str()); }

} // namespace Effect
