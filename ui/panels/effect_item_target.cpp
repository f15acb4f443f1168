/*
 * Builds captions, effect lookups and undo recording for EffectItemTarget, the object, effect and
 * item triple that several windows edit. Captions resolve an output effect to the name of its
 * object's first effect. Time-curve items are collected so that a linked group shows up once.
 */
#include "ui/panels/effect_item_target.h"

#include "core/translate_service.h"
#include "edit/object.h"
#include "edit/undo_service.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/movement.h"

#include <algorithm>

namespace Component {

std::wstring getEffectDisplayName(const Edit::Object& object, const Effect::EffectBase& effect) {
    const Effect::EffectBase* named = &effect;
    // An output effect is named after the object's first effect, if that effect exists. A null
    // name is translated as an empty string.
    if (effect.kind == Effect::KindOutput && !object.effects.empty() && object.effects.front())
        named = object.effects.front().get();
    return Translate::effectText(named->name ? named->name : L"");
}

std::shared_ptr<Effect::EffectBase> findEffectOfItem(const Edit::Object& object, const Effect::EffectItem* item) {
    if (!item)
        return nullptr;
    // Matches by pointer identity and returns the first effect that holds the item; null effects
    // are skipped.
    for (const auto& effect : object.effects)
        if (effect && std::find(effect->items.begin(), effect->items.end(), item) != effect->items.end())
            return effect;
    return nullptr;
}

std::wstring EffectItemTarget::getCaption() const {
    // If any of the three parts is missing, the caption is empty.
    if (!object || !effect || !item)
        return {};
    std::wstring caption = getEffectDisplayName(*object, *effect) + L" [" + Translate::effectText(item->label) + L"]";
    if (!peers.empty())
        caption += L" (" + Translate::effectText(L"複数") + L")";
    return caption;
}

void EffectItemTarget::pushUndo(Undo::UndoService& undo) const {
    // The effect is recorded first, then each peer; null entries are skipped.
    if (effect)
        undo.pushEffectUpdate(effect);
    for (const auto& peer : peers)
        if (peer)
            undo.pushEffectUpdate(peer);
}

std::vector<EffectItemTarget> getTimeCurveItems(const std::shared_ptr<Edit::Object>& object) {
    std::vector<EffectItemTarget> found;
    if (!object)
        return found;
    for (const auto& effect : object->effects) {
        if (!effect)
            continue;
        for (Effect::EffectItem* item : effect->items) {
            if (!item || item->type != 1)
                continue;
            auto* number = dynamic_cast<Effect::EffectItemNumber*>(item);
            if (!number || !number->movement || !number->movement->timeControl)
                continue;
            // A linked group edits one curve for all: it is listed once, by its first member. An item
            // its group does not list is its own.
            if (const auto* group = number->group; group && group->linked && group->members.size() >= 2) {
                auto at = std::find(group->members.begin(), group->members.end(), number);
                // For a linked group [a, b, c], only a is listed; b and c are skipped.
                if (at != group->members.end() && at != group->members.begin())
                    continue;
            }
            found.push_back({object, effect, item, {}});
        }
    }
    return found;
}

std::wstring getNumberItemCaption(const EffectItemTarget& target) {
    if (!target.object || !target.effect || !target.item)
        return {};
    std::wstring labels;
    const auto* number = dynamic_cast<const Effect::EffectItemNumber*>(target.item);
    const auto* group = number ? number->group : nullptr;
    auto at = group ? std::find(group->members.begin(), group->members.end(), number)
                    : std::vector<Effect::EffectItemNumber*>::const_iterator();
    // For members [x, y, z] with target y, the labels become "y,z,x". An unlinked group, or an
    // item missing from its group, shows only its own label.
    if (group && group->linked && at != group->members.end()) {
        const size_t count = group->members.size();
        const size_t start = static_cast<size_t>(at - group->members.begin());
        for (size_t i = 0; i < count; ++i) {
            if (i)
                labels += L",";
            labels += Translate::effectText(group->members[(start + i) % count]->label);
        }
    } else {
        labels = Translate::effectText(target.item->label);
    }
    return getEffectDisplayName(*target.object, *target.effect) + L" [" + labels + L"]";
}

} // namespace Component
