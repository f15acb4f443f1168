// The readers of alias files: one object from section "Object" or from the effects of an effect alias,
// placed on the scene; the numbered objects of a several-object alias into a copy buffer; the effects
// of an effect alias added to an object. Alias files come from strangers: layers and frames stay
// within what a project file may hold, and every object placed is taken off again when its reading
// fails.

#include "core/exception.h"
#include "edit/effect_manager.h"
#include "edit/file_text.h"
#include "edit/layer_object_manager.h"
#include "edit/object.h"
#include "edit/object_copy_buffer.h"
#include "edit/object_section.h"
#include "effect/effect_base.h"
#include "effect/effect_define.h"
#include "effect/effect_service.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace Edit {

namespace {

const char* const AliasPlace = "Edit::LayerObjectManager::loadObjectAliasFile";
const char* const EffectAliasPlace = "Edit::LayerObjectManager::loadObjectAliasFileEffect";
const char* const PushPlace = "Edit::LayerObjectManager::pushObjectAliasFileToObjectList";

System::Exception invalidFrames(const char* place, int start, int end) {
    return System::makeExceptionFormat(place, "invalid frame number list.", L"start=%d end=%d", start, end);
}

// Layers 0 through MaxFileLayer are accepted, both ends included.
void checkLayer(const char* place, int layer) {
    if (layer < 0 || layer > LayerObjectManager::MaxFileLayer)
        throw System::makeExceptionFormat(place, "invalid layer number.", L"layer=%d", layer);
}

// The boundaries of the middle parts of a frame list shifted by shift, each strictly inside a section.
void addBoundaries(Object& object, const std::vector<System::IniFile::VALUE>& parts, int64_t shift,
                   const char* place) {
    // The first and last parts are the object's own start and end, so only the parts between are
    // boundaries: for "0,30,60,89" these are 30 and 60.
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
        // Each part is checked against the file limits before the shift, which may be negative:
        // "100,130,189" placed at frame 10 has shift -90 and puts its boundary at 40.
        const int64_t frame = readFrameNumber(parts[i], place) + shift;
        // Checking against start and end first keeps the frame within int before the cast.
        if (frame < object.start || frame > object.end || !object.canCreateSectionAt(static_cast<int>(frame)))
            throw System::makeExceptionFormat(place, "invalid frame number list.", L"%ls",
                                              parts[i].getPlaceText().c_str());
        ObjectSection::addSection(object, static_cast<int>(frame), nullptr);
    }
}

} // namespace

// Reads sections Effect by index from 0 up to the first missing or empty one and appends each
// named effect to this object; an alias without even the first is refused.
void Object::loadEffectAliasFile(System::IniFile& file, Effect::EffectBase* before) {
    for (int e = 0;; ++e) {
        auto ref = file.getSection("Effect", e);
        if (!ref.exists() || ref.section->empty()) {
            if (e == 0)
                throw System::makeException("Edit::Object::loadEffectAliasFile", "no effect defined.");
            break;
        }
        const std::wstring name = ref.getValue("effect.name").toString();
        Effect::EffectDefine& define = EffectManager::registry(*this).findEffect(name.c_str());
        const size_t at = EffectManager::setEffectByDefine(*this, define);
        // The effect is held by its own pointer, because moving it before another reorders
        // effects, and at may then name a different effect.
        const std::shared_ptr<Effect::EffectBase> effect = effects[at];
        effect->loadIniSectionParameter(ref);
        EffectManager::setSectionCount(*this, *effect);
        // Each effect goes in front of before in turn, so the added effects keep the file's order.
        if (before)
            EffectManager::moveEffectBefore(*this, *effect, before);
    }
}

// Places one object from section Object on layer at start. With findFree the object is moved or
// shortened to a free place; without it, an overlap is refused.
std::shared_ptr<Object> LayerObjectManager::loadObjectAliasFile(System::IniFile& file, int layer, int start,
                                                                int end, bool findFree) {
    // A whole object saved without its frames, name or flags writes its section without keys: the
    // section alone says this is one object.
    auto ref = file.getSection("Object");
    if (!ref.exists())
        throw System::makeException(AliasPlace, "no object section.");
    checkLayer(AliasPlace, layer);
    const auto parts = ref.findValue("frame").split(",");
    int64_t first = 0;
    int64_t from = std::clamp(start, 0, MaxFileFrame);
    int64_t to = end;
    if (parts.size() >= 2) {
        first = readFrameNumber(parts.front(), AliasPlace);
        const int64_t last = readFrameNumber(parts.back(), AliasPlace);
        // The length comes from the file and is at least one frame: "100,130,189" at start 10
        // gives to = 10 + 89 = 99.
        to = from + std::max<int64_t>(1, last - first);
    }
    if (!findFree) {
        // A layer not yet made holds nothing to overlap. The object that lowerBoundEnd(from) finds
        // shares frames when it starts at or before to.
        if (layer < getLayerCount()) {
            const auto& list = getLayer(layer);
            const auto it = list.lowerBoundEnd(static_cast<int>(from));
            if (it != list.objects.end() && (*it)->start <= to)
                throw System::makeException(AliasPlace, "object overlap");
        }
    } else {
        ensureLayer(layer);
        const auto& list = getLayer(layer);
        // With boundaries, the length is kept so that they still fit, and the block jumps past
        // each object it meets; without them, the object may be cut short before the next object.
        const bool keepLength = parts.size() > 2;
        for (auto it = list.lowerBoundEnd(static_cast<int>(from)); it != list.objects.end(); ++it) {
            const Object& other = **it;
            if (keepLength) {
                // Only a gap that holds the whole block stops the search: 10..99 against an object
                // at 50..70 moves to 71..160.
                if (from < other.start && to < other.start)
                    break;
                const int64_t length = to - from;
                from = static_cast<int64_t>(other.end) + 1;
                to = from + length;
            } else {
                if (from < other.start) {
                    // An object starting after from cuts the end just before it: 10..99 against
                    // 50..70 becomes 10..49.
                    to = std::min<int64_t>(to, other.start - 1);
                    break;
                }
                const int64_t shift = static_cast<int64_t>(other.end) - from + 1;
                from += shift;
                to += shift;
            }
        }
    }
    if (parts.size() <= 2) // the length may shrink anyway: end within the frames a file holds
        to = std::min<int64_t>(to, MaxFileFrame);
    // A block with boundaries pushed past MaxFileFrame, or a range the search emptied, is refused;
    // the values are clamped into int only for the message.
    if (to < from || to > MaxFileFrame)
        throw invalidFrames(AliasPlace, static_cast<int>(std::min<int64_t>(from, INT32_MAX)),
                            static_cast<int>(std::clamp<int64_t>(to, INT32_MIN, INT32_MAX)));
    // From here on the object stands on the scene, so any failure below takes it off again before
    // the exception is passed on.
    std::shared_ptr<Object> object = createEmptyObject(nullptr, layer, static_cast<int>(from), static_cast<int>(to));
    try {
        object->loadFlagParameter(ref);
        // The shift from - first maps the file's frames onto the placed ones; with fewer than two
        // parts the loop reads nothing, so the 0 in first does no harm.
        addBoundaries(*object, parts, from - first, AliasPlace);
        object->loadEffectIniFile(file, "Object");
    } catch (...) {
        dropLoadedObject(object);
        throw;
    }
    return object;
}

// Always searches a free place on layer, as the branch without boundaries above does: from moves
// past objects that cover it, and to is cut before the next object.
std::shared_ptr<Object> LayerObjectManager::loadObjectAliasFileEffect(System::IniFile& file, int layer, int start,
                                                                      int end) {
    checkLayer(EffectAliasPlace, layer);
    int64_t from = std::clamp(start, 0, MaxFileFrame);
    int64_t to = std::min(end, MaxFileFrame);
    ensureLayer(layer);
    const auto& list = getLayer(layer);
    for (auto it = list.lowerBoundEnd(static_cast<int>(from)); it != list.objects.end(); ++it) {
        if (from < (*it)->start) {
            to = std::min<int64_t>(to, (*it)->start - 1);
            break;
        }
        const int64_t shift = static_cast<int64_t>((*it)->end) - from + 1;
        from += shift;
        to += shift;
    }
    if (to < from || to > MaxFileFrame)
        throw invalidFrames(EffectAliasPlace, static_cast<int>(std::min<int64_t>(from, INT32_MAX)),
                            static_cast<int>(std::min<int64_t>(to, INT32_MAX)));
    std::shared_ptr<Object> object = createEmptyObject(nullptr, layer, static_cast<int>(from), static_cast<int>(to));
    try {
        object->loadEffectAliasFile(file, nullptr);
    } catch (...) {
        dropLoadedObject(object);
        throw;
    }
    return object;
}

// Reads one object into buffer as an object on no layer list, so a failure here leaves nothing on
// the scene to take back.
void LayerObjectManager::pushObjectAliasFileToObjectList(System::IniFile& file, const std::string& section,
                                                         GroupIdTable& groups, ObjectCopyBuffer& buffer) {
    auto ref = file.getSection(section.c_str());
    const int layer = ref.getValue("layer").toInt();
    checkLayer(PushPlace, layer);
    const auto parts = ref.findValue("frame").split(",");
    // Unlike the single-object alias, this one needs a frame list; last equal to first is
    // accepted.
    if (parts.size() < 2)
        throw System::makeExceptionFormat(PushPlace, "not enough frame number list.", L"%ls",
                                          ref.getKeyText("frame").c_str());
    const int first = readFrameNumber(parts.front(), PushPlace);
    const int last = readFrameNumber(parts.back(), PushPlace);
    if (last < first)
        throw invalidFrames(PushPlace, first, last);
    auto object = std::make_shared<Object>(nullptr, layer, first, last);
    object->loadFlagParameter(ref);
    // No shift is applied, because the buffer keeps the file's frames and paste applies the
    // offsets.
    addBoundaries(*object, parts, 0, PushPlace);
    // groups is shared by all sections of one file, so equal nonzero numbers join one group.
    if (const int number = ref.findValue("group").toInt(0); number != 0)
        Group::setGroup(*object, groups.getGroup(number));
    object->loadEffectIniFile(file, section);
    buffer.objects.push_back(std::move(object));
}

// Sections are read from "0" up to the first missing or empty one, so a gap in the numbers ends
// the reading early.
ObjectCopyBuffer ObjectCopyBuffer::loadIniSections(System::IniFile& file) {
    GroupIdTable groups;
    ObjectCopyBuffer buffer;
    for (int k = 0;; ++k) {
        const std::string name = std::to_string(k);
        auto ref = file.getSection(name.c_str());
        if (!ref.exists() || ref.section->empty())
            break;
        LayerObjectManager::pushObjectAliasFileToObjectList(file, name, groups, buffer);
    }
    // The block is placed as a whole, so two of its objects sharing frames on one layer would stand on
    // each other; such a file is refused before anything is placed.
    std::vector<size_t> order(buffer.objects.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto& objects = buffer.objects;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::pair(objects[a]->layer, objects[a]->start) < std::pair(objects[b]->layer, objects[b]->start);
    });
    // Checking neighbours is enough: when each next start on a layer lies past the previous end,
    // the ends rise too, and no two objects there share a frame.
    for (size_t i = 1; i < order.size(); ++i) {
        const Object& before = *objects[order[i - 1]];
        const Object& after = *objects[order[i]];
        // The indexes follow the order in which sections were read, so the message names the two
        // section numbers, smaller first.
        if (before.layer == after.layer && after.start <= before.end)
            throw System::makeExceptionFormat("Edit::ObjectCopyBuffer::loadIniSections", "object overlap",
                                              L"section=%zu,%zu layer=%d", std::min(order[i - 1], order[i]),
                                              std::max(order[i - 1], order[i]), after.layer);
    }
    return buffer;
}

} // namespace Edit
