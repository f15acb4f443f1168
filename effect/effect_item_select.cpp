/*
 * Holds the choice items' key selection, their text form and the process-wide font list. Each
 * choice item keeps a raw pointer to a choice list and an integer key. Copying, comparing and
 * cloning work on the key alone, and clones keep pointing at the same list. The font list is built
 * once inside std::call_once, from the family source when one is set and otherwise from the 2-D
 * service. The font select constructor then looks up its default family by name in that list.
 */
#include "effect/effect_item_select.h"

#include "core/tables.h"
#include "core/text.h"
#include "core/ui_metrics.h"
#include "media/direct2d_service.h"

#include <deque>
#include <mutex>
#include <stdexcept>

namespace Effect {

// list is declared before listOwner, so it takes the pointer before sharedList is moved away. A
// null sharedList leaves list null, and every reader below checks for that.
EffectItemSelect::EffectItemSelect(std::vector<EffectItem*>& owner, ItemLabel label, int32_t defaultKey,
                                   std::shared_ptr<SharedList> sharedList, uint8_t type)
    : EffectItem(owner, type, std::move(label)), list(sharedList.get()), selected(defaultKey),
      listOwner(std::move(sharedList)) {}

// Only the key is copied; the target keeps its own list, so a key that list lacks makes toString
// throw.
void EffectItemSelect::copyValue(const EffectItem& other) {
    selected = static_cast<const EffectItemSelect&>(other).selected;
}

bool EffectItemSelect::equals(const EffectItem& other) const {
    return selected == static_cast<const EffectItemSelect&>(other).selected;
}

std::unique_ptr<EffectItem> EffectItemSelect::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemSelect(*this));
}

const wchar_t* EffectItemSelect::getSelectedText() const {
    if (!list)
        return nullptr;
    auto found = list->entries.find(selected);
    return found == list->entries.end() ? nullptr : found->second;
}

std::string EffectItemSelect::toString() const {
    const wchar_t* text = getSelectedText();
    if (!text)
        throw std::out_of_range("invalid map<K, T> key");
    return System::toUtf8(text);
}

// A missing or empty list leaves selected as it was, even when key is out of range.
void EffectItemSelect::selectKeyOrLowest(int32_t key) {
    if (!list || list->entries.empty())
        return;
    selected = list->entries.count(key) ? key : list->entries.begin()->first;
}

void EffectItemSelect::fromString(const std::string& text) {
    int32_t key;
    thread_local std::wstring wide; // reused from item to item
    // When the list has no entry with this text, find fails and the current selection stays.
    if (list && list->find(System::toWideIn(wide, text), key))
        selectKeyOrLowest(key);
}

void EffectItemSelect::fromZnoString(const std::string& value, const std::wstring&, const wchar_t*, bool) {
    // The size counts UTF-8 bytes. "3" or "12" is read as a key, and "ab" makes std::stoi throw
    // and goes to the text lookup. "1a" is read as key 1, since std::stoi stops at the first
    // non-digit.
    if (value.size() <= 2) {
        try {
            selectKeyOrLowest(std::stoi(value));
            return;
        } catch (const std::exception&) {
            // Not a number: a text.
        }
    }
    fromString(value);
}

ItemControl EffectItemSelect::createControl(Component::EffectSettingPanel& panel,
                                            Component::EffectItemEditContext& context) {
    return makeControl(ItemControlKind::Select, panel, context);
}

EffectItemSelectButton::EffectItemSelectButton(std::vector<EffectItem*>& owner, ItemLabel label, int32_t defaultKey,
                                               std::shared_ptr<SharedList> sharedList)
    : EffectItemSelect(owner, std::move(label), defaultKey, std::move(sharedList), 9) {}

std::unique_ptr<EffectItem> EffectItemSelectButton::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemSelectButton(*this));
}

ItemControl EffectItemSelectButton::createControl(Component::EffectSettingPanel& panel,
                                                  Component::EffectItemEditContext& context) {
    return makeControl(ItemControlKind::SelectButton, panel, context);
}

// ---- Fonts

namespace {

struct FontList {
    // A deque keeps its elements in place on push_back, so the c_str pointers handed to the list
    // stay valid as more names are added.
    std::deque<std::wstring> names; // the list points into these
    SelectSharedList list;
    int32_t defaultIndex = 0;
};

FontList& fontList() {
    static FontList fonts;
    static std::once_flag built;
    std::call_once(built, [] {
        std::vector<std::wstring> families;
        // With neither a source nor a 2-D service the list stays empty and defaultIndex stays 0.
        if (auto& source = EffectItemFontSelect::fontFamilySource()) {
            families = source();
        } else if (Media::Direct2DService::exists()) {
            for (const Media::FontDefine* font : Media::Direct2DService::Get().getFontListByName())
                families.push_back(font->getName());
        }
        // The shared face map is filled under its mutex, because other code reads it by key.
        std::lock_guard<std::mutex> lock(System::Table::fontFaceMutex());
        auto& faceNames = System::Table::fontFaceNames();
        for (const std::wstring& family : families) {
            // Keys follow the order the families arrive: the first is 0, the next 1, and so on.
            int32_t key = static_cast<int32_t>(fonts.names.size());
            fonts.names.push_back(family);
            fonts.list.add(key, fonts.names.back().c_str());
            faceNames[key] = family;
            if (family == Setting::DefaultFamily && fonts.defaultIndex == 0)
                fonts.defaultIndex = key;
        }
    });
    return fonts;
}

} // namespace

std::function<std::vector<std::wstring>()>& EffectItemFontSelect::fontFamilySource() {
    static std::function<std::vector<std::wstring>()> source;
    return source;
}

const EffectItemSelect::SharedList& EffectItemFontSelect::getFontList() {
    return fontList().list;
}

int32_t EffectItemFontSelect::getDefaultFontIndex() {
    return fontList().defaultIndex;
}

EffectItemFontSelect::EffectItemFontSelect(std::vector<EffectItem*>& owner, ItemLabel label,
                                           const wchar_t* defaultFont)
    : EffectItemSelect(owner, std::move(label), 0, nullptr, 16) {
    // The base was given no shared list, so listOwner stays empty and list points at the font
    // list, which outlives every item.
    list = &getFontList();
    if (!defaultFont) {
        selected = getDefaultFontIndex();
        return;
    }
    // keys maps an entry's text back to its key, so a family name is found without scanning the
    // entries.
    auto found = list->keys.find(defaultFont);
    if (found == list->keys.end()) {
        owner.pop_back(); // the item does not come to exist
        throw std::out_of_range("invalid unordered_map<K, T> key");
    }
    selected = found->second;
}

std::unique_ptr<EffectItem> EffectItemFontSelect::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemFontSelect(*this));
}

ItemControl EffectItemFontSelect::createControl(Component::EffectSettingPanel& panel,
                                                Component::EffectItemEditContext& context) {
    return makeControl(ItemControlKind::FontSelect, panel, context);
}

} // namespace Effect
