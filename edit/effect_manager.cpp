/*
 * Keeps each object's effect chain in a legal shape and reads values out of it. The set functions
 * take defines from the registry, check the new effect against the media of the top effect through
 * accepts, and either place it or throw before the chain changes. setEffectByName builds on them:
 * it places the effect, loads the define's defaults into it, gives its number items one value per
 * point, and then moves it if asked. Removal, reordering and fixOutputEffect keep the top effect
 * and the output at index 1 in place. The read side builds a value context per frame, or picks one
 * stored value per point, and keys the results by number item.
 */
#include "edit/effect_manager.h"

#include "core/exception.h"
#include "edit/object.h"
#include "effect/anchor_effect.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_define.h"
#include "effect/effect_item.h"
#include "effect/effect_service.h"
#include "effect/movement.h"
#include "effect/section_position.h"

#include <algorithm>
#include <cstring>

namespace Edit {

namespace {

using Effect::EffectBase;
using Effect::EffectDefine;

constexpr const char* Place = "Edit::EffectManager";

// Marked noreturn, so the switch in setEffectByDefine and the end of getObjectType need no return
// after calling it; the place name comes out as "Edit::EffectManager::" plus the operation.
[[noreturn]] void fail(const char* operation, const char* message) {
    throw System::makeException((std::string(Place) + "::" + operation).c_str(), message);
}

bool sameName(const EffectBase& effect, const wchar_t* name) { return std::wcscmp(effect.name, name) == 0; }

// The name is compared whole against the one fixed built-in name; an object whose top effect has
// it is classed apart from other filter tops in getObjectType.
bool isFilterObject(const EffectBase& effect) { return sameName(effect, L"フィルタオブジェクト"); }

bool isLayerRangeName(const wchar_t* name) {
    using namespace Effect::BuiltinName;
    for (const wchar_t* control : {GroupControl, CameraControl, GroupAudioControl, TimeControl})
        if (std::wcscmp(name, control) == 0)
            return true;
    return false;
}

std::shared_ptr<EffectBase> newInstance(EffectDefine& define) { return define.createEffect(); }

// Returns object.effects.size() when the effect is not in the chain, so callers must bound-check
// before indexing.
size_t indexOf(const Object& object, const EffectBase& effect) {
    for (size_t i = 0; i < object.effects.size(); ++i)
        if (object.effects[i].get() == &effect)
            return i;
    return object.effects.size();
}

} // namespace

// The object's own service takes priority; with neither that nor a process-wide instance this
// throws instead of returning a null reference.
Effect::EffectService& EffectManager::registry(const Object& object) {
    Effect::EffectService* service = object.effectService ? object.effectService : Effect::EffectService::instance();
    if (!service)
        throw System::makeException("Edit::EffectManager::registry", "not found effect.", "no effect registry");
    return *service;
}

// Worked cases: accepts(1, 3) and accepts(2, 3) are true, accepts(1, 4) is false, accepts(3, 4) is
// false, accepts(3, 1) is true, and any m of 5 is refused, even when holder is also 5.
bool EffectManager::accepts(uint8_t holder, uint8_t m) {
    if (m == 5)
        return false;
    if (m == holder || m == 0)
        return true;
    if (holder == 1 || holder == 2)
        return m == 3;
    if (holder == 3)
        return m != 4;
    return false;
}

size_t EffectManager::setEffectByDefine(Object& object, EffectDefine& define) {
    switch (define.getType()) {
    case Effect::KindInput:
        return setInputEffect(object, define);
    case Effect::KindOutput:
        return setOutputEffect(object, define);
    case Effect::KindFilter:
        return setFilterEffect(object, define);
    case Effect::KindControl:
        return setControlEffect(object, define);
    default:
        fail("setEffectByDefine", "invalid effect type.");
    }
}

// An empty chain gets the input plus the registry's output for it, so both input and output stand
// at once.
size_t EffectManager::setInputEffect(Object& object, EffectDefine& define) {
    auto& chain = object.effects;
    if (chain.empty()) {
        chain.push_back(newInstance(define));
        EffectDefine* output = registry(object).getOutputEffect(define);
        if (output)
            setOutputEffect(object, *output);
        return 0;
    }
    if (chain.front()->kind != Effect::KindInput)
        fail("setInputEffect", "different effect type.");
    if (define.equals(*chain.front()))
        return 0;
    // The rest of the chain is checked against the menu media of the input now in front, and any
    // refusal throws before the input is replaced.
    const uint8_t holder = chain.front()->menuMedia;
    for (size_t i = 1; i < chain.size(); ++i)
        if (!accepts(holder, chain[i]->media))
            fail("setInputEffect", "different filter effect type.");
    chain.front() = newInstance(define);
    return 0;
}

// On an empty chain only a video define can bring in its paired input; that input is pushed before
// the later checks, so a throw past this point leaves it behind.
size_t EffectManager::setOutputEffect(Object& object, EffectDefine& define) {
    auto& chain = object.effects;
    if (chain.empty()) {
        EffectDefine* paired = define.getMediaType() == Effect::MediaVideo ? define.prototype->getPairedInputEffect() : nullptr;
        if (!paired)
            fail("setOutputEffect", "not exist input effect.");
        chain.push_back(newInstance(*paired));
    }
    if (chain.front()->kind != Effect::KindInput)
        fail("setOutputEffect", "different effect type.");
    const uint8_t m = define.getMediaType();
    if (m == 5 || !accepts(chain.front()->menuMedia, m))
        fail("setOutputEffect", "different effect type.");
    // A chain holding only the input gets the output appended; either way the output ends up at
    // index 1, which is returned.
    if (chain.size() == 1) {
        chain.push_back(newInstance(define));
        return 1;
    }
    // A filter standing at index 1 (the output was removed) stays: the output goes in front of it.
    if (chain[1]->kind != Effect::KindOutput)
        chain.insert(chain.begin() + 1, newInstance(define));
    else if (!define.equals(*chain[1]))
        chain[1] = newInstance(define);
    return 1;
}

// An empty chain takes any filter unchecked, which is how a filter-effect object gets its first
// effect.
size_t EffectManager::setFilterEffect(Object& object, EffectDefine& define) {
    auto& chain = object.effects;
    if (!chain.empty()) {
        const uint8_t m = define.getMediaType();
        if (m == 5 || !accepts(chain.front()->menuMedia, m))
            fail("setFilterEffect", "different effect type.");
    }
    chain.push_back(newInstance(define));
    return chain.size() - 1;
}

// Only a control top with menu media 5 may be replaced, and the whole chain is cleared, its
// filters included, before the new control goes in.
size_t EffectManager::setControlEffect(Object& object, EffectDefine& define) {
    auto& chain = object.effects;
    if (!chain.empty()) {
        const auto& top = *chain.front();
        if (top.kind != Effect::KindControl || top.menuMedia != 5)
            fail("setControlEffect", "can not change control effect.");
        chain.clear();
    }
    object.layerRange = isLayerRangeName(define.getName());
    chain.push_back(newInstance(define));
    return chain.size() - 1;
}

// wasEmpty is read before placing, because placing an input into an empty chain also adds an
// output that needs its own defaults.
void EffectManager::setEffectByName(Object& object, const wchar_t* name, EffectBase* before) {
    EffectDefine& define = registry(object).findEffect(name);
    const bool wasEmpty = object.effects.empty();
    const size_t at = setEffectByDefine(object, define);
    std::shared_ptr<EffectBase> effect = object.effects[at];
    // An output placed alone keeps the values it was made with; everything else gets the define's
    // default parameters.
    if (effect->kind != Effect::KindOutput) {
        define.loadDefaultParameter();
        effect->setItemData(*define.prototype);
        if (wasEmpty && effect->kind == Effect::KindInput && object.effects.size() > 1) {
            EffectBase& output = *object.effects[1];
            // The input's default output values are used only when they belong to the same effect
            // name; otherwise the output takes its own define's prototype values.
            if (define.defaultOutput && sameName(*define.defaultOutput, output.name))
                output.setItemData(*define.defaultOutput);
            else
                output.setItemData(*registry(object).findEffect(output.name).prototype);
            setSectionCount(object, output);
        }
    }
    setSectionCount(object, *effect);
    // moveEffectBefore acts only when the new effect is a filter at the end of the chain, so an
    // input, output or control placed here stays where it was set.
    if (before)
        moveEffectBefore(object, *effect, before);
}

void EffectManager::resetEffectParameter(Object& object, EffectBase& effect) {
    auto& service = registry(object);
    // An output under an input is reset from that input's default output when the names match,
    // mirroring setEffectByName.
    if (effect.kind == Effect::KindOutput && !object.effects.empty() && object.effects.front()->kind == Effect::KindInput) {
        EffectDefine& input = service.findEffect(object.effects.front()->name);
        input.loadDefaultParameter();
        if (input.defaultOutput && sameName(*input.defaultOutput, effect.name))
            effect.setItemData(*input.defaultOutput);
        else
            effect.setItemData(*service.findEffect(effect.name).prototype);
    } else {
        EffectDefine& define = service.findEffect(effect.name);
        if (effect.kind != Effect::KindOutput)
            define.loadDefaultParameter();
        effect.setItemData(*define.prototype);
    }
    setSectionCount(object, effect);
}

// The top effect leaves only when it is a filter followed by another filter, which then becomes
// the top; any other top stays and the call does nothing.
void EffectManager::removeEffect(Object& object, EffectBase& effect) {
    auto& chain = object.effects;
    if (!chain.empty() && chain.front().get() == &effect) {
        if (effect.kind == Effect::KindFilter && chain.size() > 1 && chain[1]->kind == Effect::KindFilter)
            chain.erase(chain.begin());
        return;
    }
    chain.erase(std::remove_if(chain.begin(), chain.end(), [&](const auto& e) { return e.get() == &effect; }),
                chain.end());
}

void EffectManager::fixOutputEffect(Object& object) {
    auto& chain = object.effects;
    if (chain.empty())
        return;
    // d is the output's media when index 1 is an output, else the top's menu media again, so a
    // chain without an output is filtered by one test.
    const uint8_t a = chain.front()->menuMedia;
    const uint8_t d = chain.size() >= 2 && chain[1]->kind == Effect::KindOutput ? chain[1]->media : a;
    // Each effect after the top is dropped unless accepts, with that effect's media as holder,
    // takes both a and d; the output at index 1 is tested too.
    chain.erase(std::remove_if(chain.begin() + 1, chain.end(),
                               [&](const auto& e) { return !accepts(e->media, a) || !accepts(e->media, d); }),
                chain.end());
    // An input left without an output, including one just removed above, gets the registry's
    // output back at index 1.
    if (chain.front()->kind == Effect::KindInput && (chain.size() < 2 || chain[1]->kind != Effect::KindOutput)) {
        auto& service = registry(object);
        EffectDefine* output = service.getOutputEffect(service.findEffect(chain.front()->name));
        if (output)
            setOutputEffect(object, *output);
    }
}

void EffectManager::moveEffectUp(Object& object, EffectBase& effect) {
    auto& chain = object.effects;
    const size_t i = indexOf(object, effect);
    // Swaps happen only between neighbouring filters, so the input, output and control positions
    // are never disturbed; an effect not in the chain gives i == size and is ignored.
    if (i > 0 && i < chain.size() && effect.kind == Effect::KindFilter && chain[i - 1]->kind == Effect::KindFilter)
        std::swap(chain[i], chain[i - 1]);
}

void EffectManager::moveEffectDown(Object& object, EffectBase& effect) {
    auto& chain = object.effects;
    const size_t i = indexOf(object, effect);
    if (i + 1 < chain.size() && effect.kind == Effect::KindFilter && chain[i + 1]->kind == Effect::KindFilter)
        std::swap(chain[i], chain[i + 1]);
}

void EffectManager::moveEffectBefore(Object& object, EffectBase& effect, EffectBase* before) {
    auto& chain = object.effects;
    if (chain.empty() || chain.back().get() != &effect || effect.kind != Effect::KindFilter)
        return;
    // Starting at the second-to-last slot, the new effect is swapped backwards until a non-filter
    // is met or it has passed before. With chain [in, out, A, B, new] and before = A, the result
    // is [in, out, new, A, B].
    for (size_t n = chain.size() - 1; n-- > 0;) {
        if (chain[n]->kind != Effect::KindFilter)
            break;
        const bool reached = chain[n].get() == before;
        std::swap(chain[n], chain[n + 1]);
        if (reached)
            break;
    }
}

void EffectManager::setSectionCount(Object& object, EffectBase& effect) {
    // One value per point: an object with 1 boundary gives 3 values to each number item.
    const int points = object.getBoundaryCount() + 2;
    for (Effect::EffectItem* item : effect.items)
        if (item->type == 1)
            static_cast<Effect::EffectItemNumber*>(item)->resizeValues(points);
}

namespace {

// Time is set to the frame itself, and the section position is worked out from the object's start,
// end and boundaries.
Render::ValueContext contextOf(const Object& object, int frame) {
    Render::ValueContext context;
    context.object = {object.start, object.end, object.boundaries};
    context.layer = object.layer;
    context.frame = frame;
    context.time = frame;
    context.updateSectionPosition();
    return context;
}

} // namespace

ItemValueMap EffectManager::getItemValuesAt(const Object& object, int frame, bool linear) {
    ItemValueMap map;
    const Render::ValueContext context = contextOf(object, frame);
    object.forEachNumberItem([&](size_t, size_t, const Effect::EffectItemNumber& item) {
        Render::SectionPosition position = context.sectionPosition;
        // Items that ignore mid points are evaluated over the whole object instead of the current
        // section.
        if (item.flags & Effect::EffectItemNumber::FlagIgnoreMidPoints)
            Render::getWholeObjectPosition(position, context.object, frame);
        Effect::EffectItemNumber::PointValue entry;
        if (!item.movement->timeControl) {
            entry.value = item.movement->getValue(item, position, context);
        } else if (linear) {
            // Linear mode reads the stored unit values at both ends of the current section and
            // interpolates by how far the frame is into it, bypassing the movement.
            const int s = context.sectionPosition.index;
            const double from = item.getUnitValue(s);
            const double to = item.getUnitValue(s + 1);
            entry.value = from + context.sectionPosition.time / context.sectionPosition.length * (to - from);
        } else {
            entry.point = item.movement->getSection(item, position);
            entry.value = item.movement->getValue(item, position, context);
        }
        map[&item] = entry;
    });
    return map;
}

ItemValueMap EffectManager::getPointValues(const Object& object, const Object& layout, int point, const Object* other) {
    ItemValueMap map;
    const int boundaries = layout.getBoundaryCount();
    object.forEachNumberItem([&](size_t e, size_t i, const Effect::EffectItemNumber& item) {
        const int n = static_cast<int>(item.values.size());
        int g = 0;
        // Point 0 or below picks the first value, a point past the last boundary picks the last,
        // and a middle point maps one-to-one only when the item holds boundaries + 2 values;
        // otherwise it falls back to the first. With 2 boundaries and 4 values, point 1 gives
        // index 1 and point 3 gives index 3.
        if (n < 2 || point <= 0)
            g = 0;
        else if (point >= boundaries + 1)
            g = n - 1;
        else if (n == boundaries + 2)
            g = point;
        g = std::clamp(g, 0, std::max(0, n - 1));
        Effect::EffectItemNumber::PointValue entry;
        // Stored values are divided by the item's scale; an item with no values reads 0.
        entry.value = n > 0 ? item.values[g] / static_cast<double>(item.scale) : 0.0;
        const Effect::EffectItemNumber* key = &item;
        // With other given, the entry is keyed by the number item at the same effect and item
        // index in other, and is dropped when that slot is missing or is not a number item.
        if (other) {
            key = nullptr;
            if (e < other->effects.size() && i < other->effects[e]->items.size() && other->effects[e]->items[i]->type == 1)
                key = static_cast<const Effect::EffectItemNumber*>(other->effects[e]->items[i]);
        }
        if (key)
            map[key] = entry;
    });
    return map;
}

void EffectManager::copyEffectsTo(const Object& object, Object& target) {
    // The copy is built apart and assigned at the end, so a lookup that throws leaves target's
    // chain unchanged.
    std::vector<std::shared_ptr<EffectBase>> chain;
    for (const auto& effect : object.effects) {
        auto copy = newInstance(registry(object).findEffect(effect->name));
        copy->setItemData(*effect);
        copy->disabled = effect->disabled;
        copy->folded = effect->folded;
        copy->locked = effect->locked;
        chain.push_back(std::move(copy));
    }
    target.effects = std::move(chain);
    target.layerRange = object.layerRange;
}

int EffectManager::getObjectType(const Object& object) {
    const auto& chain = object.effects;
    if (chain.empty())
        fail("getObjectType", "not exist effect.");
    const EffectBase& top = *chain.front();
    // Media 1 gives base, 2 gives base + 1, anything else base + 2. An input with an output of
    // media 2 gives 2; a filter top of media 3 gives 9; a control top gives 10.
    const auto byMedia = [](uint8_t media, int base) { return media == 1 ? base : media == 2 ? base + 1 : base + 2; };
    if (top.kind == Effect::KindInput)
        return byMedia(chain.size() > 1 ? chain[1]->media : 0, 1);
    if (isFilterObject(top))
        return byMedia(chain.size() > 1 ? chain[1]->media : top.media, 4);
    if (top.kind == Effect::KindFilter)
        return byMedia(top.media, 7);
    if (top.kind == Effect::KindControl)
        return 10;
    fail("getObjectType", "illegal top effect.");
}

std::shared_ptr<Effect::MoveEffect> EffectManager::getMoveEffect(const Object& object) {
    if (object.effects.empty())
        return nullptr;
    // With an input on top the placement effect is looked for at index 1, else at the top; a chain
    // holding only an input returns empty.
    const size_t at = object.effects.front()->kind == Effect::KindInput ? 1 : 0;
    if (at >= object.effects.size())
        return nullptr;
    return std::dynamic_pointer_cast<Effect::MoveEffect>(object.effects[at]);
}

int EffectManager::findEffectIndex(const Object& object, const std::function<bool(const EffectBase&)>& predicate) {
    for (size_t i = 0; i < object.effects.size(); ++i)
        if (predicate(*object.effects[i]))
            return static_cast<int>(i);
    return -1;
}

int EffectManager::getLayerRangeCount(const Object& object) {
    // An object without a layer-range item reports 0.
    auto* item = object.getLayerRangeItem();
    return item ? item->value : 0;
}

} // namespace Edit
