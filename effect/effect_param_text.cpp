// The parameter text of an effect: the keys of one ini section in project, alias, default and preset
// files, the old object file (zno) form, and the copy of values between instances.

#include "core/exception.h"
#include "core/log.h"
#include "core/text.h"
#include "effect/effect_base.h"
#include "effect/effect_host.h"
#include "effect/effect_item.h"
#include "effect/effect_preset_target.h"
#include "platform/system/utf8.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace Effect {

namespace {

void writeHead(const EffectBase& effect, System::IniFile::Save& writer) {
    writer.writeValue(std::string("effect.name"), System::toUtf8(effect.name));
    if (effect.disabled)
        writer.writeValue(std::string("effect.disable"), std::to_string(effect.disabled));
    if (effect.folded)
        writer.writeValue(std::string("display.hide"), std::to_string(effect.folded));
    if (effect.locked)
        writer.writeValue(std::string("display.lock"), std::to_string(effect.locked));
}

// hash is System::IniFile::hashOf(key), kept by the caller: every effect read asks for these keys.
uint8_t flagValue(const System::IniFile::SectionRef& section, std::string_view key, size_t hash) {
    const System::IniFile::VALUE* value = std::as_const(*section.section).find(key, hash);
    return value && value->toInt(0) != 0;
}

// An item's label as the key of its value.
struct ItemKey {
    ItemLabel label;
    std::string key;
    size_t hash = 0;  // System::IniFile::hashOf(key)
    bool nul = false; // the key holds a NUL
};

void convertKey(ItemKey& kept, const std::wstring& label) {
    kept.key.clear();
    Platform::appendWideAsUtf8(kept.key, label);
    kept.hash = System::IniFile::hashOf(kept.key);
    kept.nul = kept.key.find('\0') != std::string::npos;
}

// The keys of the items of an effect read again, kept per thread under the effect's name (which lives
// for the whole run): a project of many instances of one effect converts each label once, not per
// instance. An effect read once keeps nothing; a label that differs from the one kept (items made at
// run time) is converted again. A few dozen effects are kept; one of another name may take the place
// of one kept.
std::vector<ItemKey>* keptKeys(const EffectBase& effect) {
    struct Kept {
        const wchar_t* name = nullptr;
        std::vector<ItemKey> items;
    };
    thread_local std::array<Kept, 64> kept;
    Kept& slot = kept[(reinterpret_cast<uintptr_t>(effect.name) * 0x9E3779B97F4A7C15ull) >> 58];
    if (slot.name != effect.name) {
        slot.name = effect.name;
        slot.items.clear();
        return nullptr;
    }
    if (slot.items.size() < effect.items.size())
        slot.items.resize(effect.items.size());
    return &slot.items;
}

// The key of an effect read the first time: one buffer for the thread, also made the hidden flag's key.
thread_local ItemKey once;

const ItemKey& keyOf(std::vector<ItemKey>* kept, size_t index, const ItemLabel& label) {
    if (!kept) {
        convertKey(once, label);
        return once;
    }
    ItemKey& item = (*kept)[index];
    if (item.label != label) {
        item.label = label;
        convertKey(item, label);
    }
    return item;
}

} // namespace

void EffectBase::saveIniSectionParameter(System::IniFile::Save& writer) const {
    writeHead(*this, writer);
    for (const EffectItem* item : items) {
        if (item->label.empty())
            continue;
        std::string key = System::toUtf8(item->label);
        if (!item->notStored)
            writer.writeValue(key, item->toString());
        if (item->hidden)
            writer.writeValue(key + ".hide", std::string("1"));
    }
}

void EffectBase::savePresetSectionParameter(System::IniFile::Save& writer, const EffectPresetTarget& target) const {
    writeHead(*this, writer);
    for (const EffectItem* item : items) {
        for (const auto& entry : target.items) {
            if (entry.label != item->label)
                continue;
            if (entry.included)
                writer.writeValue(System::toUtf8(item->label), item->toString());
            break;
        }
    }
}

void EffectBase::loadIniSectionParameter(const System::IniFile::SectionRef& section) {
    static const size_t disableHash = System::IniFile::hashOf("effect.disable");
    static const size_t hideHash = System::IniFile::hashOf("display.hide");
    static const size_t lockHash = System::IniFile::hashOf("display.lock");
    using namespace std::string_view_literals; // (no strlen per effect read)
    uint8_t newDisabled = flagValue(section, "effect.disable"sv, disableHash);
    uint8_t newFolded = flagValue(section, "display.hide"sv, hideHash);
    uint8_t newLocked = flagValue(section, "display.lock"sv, lockHash);
    disabled = newDisabled;
    folded = newFolded;
    locked = newLocked;
    std::vector<ItemKey>* keys = keptKeys(*this);
    // Most sections hide no item: one look over their keys spares a search per item.
    constexpr std::string_view HideSuffix = ".hide";
    bool anyHidden = false;
    for (const auto& entry : *section.section)
        if (std::string_view(entry.first).ends_with(HideSuffix)) {
            anyHidden = true;
            break;
        }
    // The section's lines mostly list the items in their order: each item's key is first compared with
    // the line after the one the item before took (a section holds a key once, so a line with the
    // key is the value a search would find), and searched for only when it is not there.
    const System::IniFile::Section& lines = *section.section;
    auto at = lines.begin();
    const auto findValue = [&](const ItemKey& itemKey) -> const System::IniFile::VALUE* {
        auto probe = at;
        for (int ahead = 0; ahead < 2 && probe != lines.end(); ++ahead, ++probe)
            if (System::IniFile::sameName(probe->first, itemKey.key)) {
                at = probe;
                return &(at++)->second;
            }
        return lines.find(itemKey.key, itemKey.hash);
    };
    for (size_t i = 0; i < items.size(); ++i) {
        EffectItem* item = items[i];
        if (item->label.empty())
            continue;
        const ItemKey& itemKey = keyOf(keys, i, item->label);
        const std::string& key = itemKey.key;
        if (!item->notStored) {
            if (const auto* value = findValue(itemKey)) {
                try {
                    item->fromString(value->text);
                } catch (const std::exception& e) {
                    System::Log::warn("Effect::EffectBase::loadIniSectionParameter",
                                      "ini file effect parameter invalid. (%s)", e.what());
                }
            }
        }
        uint8_t hide = 0;
        if (!anyHidden && !itemKey.nul) { // (the search below stops at a NUL)
            item->hidden = hide;
            continue;
        }
        if (keys)
            once.key.assign(key);
        once.key += HideSuffix;
        try {
            hide = section.findValue(once.key.c_str()).toInt(0) != 0;
        } catch (const std::exception& e) {
            System::Log::warn("Effect::EffectBase::loadIniSectionParameter", "ini file effect parameter invalid. (%s)",
                              e.what());
        }
        item->hidden = hide;
    }
}

void EffectBase::loadZnoSectionParameter(const System::IniFile::SectionRef& section) {
    disabled = flagValue(section, "_disable", System::IniFile::hashOf("_disable"));
    for (const auto& [key, value] : *section.section) {
        if (key == "_name")
            continue;
        std::wstring wideKey = System::toWide(key);
        try {
            EffectItem* target = nullptr;
            for (EffectItem* item : items) {
                if (item->label == wideKey) {
                    target = item;
                    break;
                }
            }
            if (!target)
                target = findOldScriptItem(wideKey);
            if (target)
                target->fromZnoString(value.text, wideKey, name, false);
        } catch (const std::exception&) {
            System::Log::warn("Effect::EffectBase::loadZnoSectionParameter",
                              L"ini file effect parameter invalid. [%ls](%ls)", name, wideKey.c_str());
        }
    }
}

EffectItem* EffectBase::findOldScriptItem(const std::wstring& key) const {
    System::IniFile* config = effectConfig();
    if (!config)
        return nullptr;
    std::string sectionName = "OldScript." + System::toUtf8(name);
    if (!config->hasSection(sectionName.c_str()))
        return nullptr;
    auto section = config->getSection(sectionName.c_str());
    const auto* value = section.section->find(System::toUtf8(key));
    if (!value)
        return nullptr;
    std::wstring label = value->toString();
    for (EffectItem* item : items) {
        if (item->label == label)
            return item;
    }
    return nullptr;
}

void EffectBase::setItemData(const EffectBase& other) {
    if (other.name != name)
        throw System::makeException("Effect::EffectBase::setItemData", "different effect.");
    if (other.items.size() != items.size())
        throw System::makeException("Effect::EffectBase::setItemData", "different number of items.");
    for (size_t i = 0; i < items.size(); ++i) {
        items[i]->copyValue(*other.items[i]);
        items[i]->hidden = other.items[i]->hidden;
    }
}

EffectPresetTarget& EffectPresetTargetList::getTarget(const std::wstring& effectName) {
    for (auto& target : targets) {
        if (target.effectName == effectName)
            return target;
    }
    throw System::makeException("Effect::EffectPresetTargetList::getTarget", "not found effect preset target.");
}

const EffectPresetTarget& EffectPresetTargetList::getTarget(const std::wstring& effectName) const {
    return const_cast<EffectPresetTargetList*>(this)->getTarget(effectName);
}

} // namespace Effect
