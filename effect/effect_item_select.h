#pragma once
// Choice items: a key of a shared choice list (8), shown as buttons (9), or a font family (16). The
// text form is the chosen entry's text, so files survive a change of the keys.
//
// Ownership: the list is shared by every instance of an effect; owner keeps it alive (empty for the
// font list, which lives for the whole run). Threads: the font list is built once, on first use on
// the UI thread (while the font items are constructed at start-up), and only read afterwards.

#include "effect/effect_item.h"
#include "media/select_shared_list.h"

#include <memory>

namespace Effect {

class EffectItemSelect : public EffectItem {
public:
    using SharedList = SelectSharedList;

    EffectItemSelect(std::vector<EffectItem*>& owner, ItemLabel label, int32_t defaultKey,
                     std::shared_ptr<SharedList> list, uint8_t type = 8);
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    // The clone shares the list.
    std::unique_ptr<EffectItem> clone() const override;
    // The selected key's text; a key missing from the list throws "invalid map<K, T> key".
    std::string toString() const override;
    // A text of the list selects its key (the lowest key when the key is not in the list); any other
    // text keeps the selection.
    void fromString(const std::string& text) override;
    // Up to two characters are a key (a key not in the list selects the lowest); longer texts, or
    // ones std::stoi rejects, go to fromString.
    void fromZnoString(const std::string& value, const std::wstring& key, const wchar_t* effectName,
                       bool flag) override;
    ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context) override;

    // The text of the selected key, or null when the list lacks it.
    const wchar_t* getSelectedText() const;

    const SharedList* list;
    int32_t selected;
    std::shared_ptr<SharedList> listOwner;

protected:
    EffectItemSelect(const EffectItemSelect&) = default;
    // Selects key when the list holds it, else the lowest key.
    void selectKeyOrLowest(int32_t key);
};

class EffectItemSelectButton : public EffectItemSelect {
public:
    EffectItemSelectButton(std::vector<EffectItem*>& owner, ItemLabel label, int32_t defaultKey,
                           std::shared_ptr<SharedList> list);
    std::unique_ptr<EffectItem> clone() const override;
    ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context) override;

    // The part of its row the buttons take, as fractions of the row's width.
    float rowStart = 0.0f;
    float rowEnd = 1.0f;

protected:
    EffectItemSelectButton(const EffectItemSelectButton&) = default;
};

class EffectItemFontSelect : public EffectItemSelect {
public:
    // The named family, or the list's default index when null. A name the list does not hold throws
    // the standard "invalid unordered_map<K, T> key" error.
    EffectItemFontSelect(std::vector<EffectItem*>& owner, ItemLabel label, const wchar_t* defaultFont = nullptr);
    std::unique_ptr<EffectItem> clone() const override;
    ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context) override;

    // The font families of the 2-D service in name order, keys 0, 1, 2, ...; built once. Also fills
    // the program-wide font face map.
    static const SharedList& getFontList();
    // The key of the family named by "DefaultFamily" (0 when none matches).
    static int32_t getDefaultFontIndex();
    // Where the family names come from; empty: the 2-D service's font manager. Read once.
    static std::function<std::vector<std::wstring>()>& fontFamilySource();

protected:
    EffectItemFontSelect(const EffectItemFontSelect&) = default;
};

} // namespace Effect
