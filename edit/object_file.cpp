#include "core/exception.h"
#include "core/log.h"
#include "core/text.h"
#include "edit/effect_manager.h"
#include "edit/file_text.h"
#include "edit/layer_object_manager.h"
#include "edit/object.h"
#include "effect/effect_base.h"
#include "effect/effect_define.h"
#include "effect/effect_service.h"
#include "effect/effect_service_ends.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Edit {

namespace {

// A key of the sections every object has, hashed once: each object of a file asks for the same keys.
struct ObjectKey {
    explicit ObjectKey(std::string_view key) : text(key), hash(System::IniFile::hashOf(key)) {}
    std::string_view text;
    size_t hash;
};

const System::IniFile::VALUE* findObjectKey(const System::IniFile::SectionRef& section, const ObjectKey& key) {
    return std::as_const(*section.section).find(key.text, key.hash);
}

// As SectionRef::getValue (its error for a missing key).
const System::IniFile::VALUE& getObjectKey(const System::IniFile::SectionRef& section, const ObjectKey& key) {
    const System::IniFile::VALUE* value = findObjectKey(section, key);
    return value ? *value : section.getValue(key.text.data());
}

} // namespace

int GroupIdTable::getNumber(const std::shared_ptr<Group>& group) {
    auto [it, inserted] = numbers_.emplace(group.get(), next_);
    if (inserted)
        ++next_;
    return it->second;
}

std::shared_ptr<Group> GroupIdTable::getGroup(int number) {
    auto& group = groups_[number];
    if (!group)
        group = std::make_shared<Group>();
    return group;
}

void Object::loadFlagParameter(const System::IniFile::SectionRef& section) {
    // A missing key reads as an empty value, which gives the default.
    static const ObjectKey cameraKey("camera"), clippingKey("clipping"), nameKey("name");
    const System::IniFile::VALUE* value = findObjectKey(section, cameraKey);
    camera = !value || value->toInt(1) != 0;
    value = findObjectKey(section, clippingKey);
    clipping = value && value->toInt(0) != 0;
    value = findObjectKey(section, nameKey);
    name = value ? value->toString(L"") : std::wstring();
}

void Object::saveFlagParameter(System::IniFile::Save& writer) const {
    if (!camera)
        writer.writeValue("camera", "0");
    if (clipping)
        writer.writeValue("clipping", "1");
    if (!name.empty())
        writer.writeValue("name", oneLine(name).c_str());
}

void Object::saveFrameParameter(System::IniFile::Save& writer) const {
    std::string text = std::to_string(start);
    for (int32_t offset : boundaries)
        text += "," + std::to_string(start + offset);
    text += "," + std::to_string(end);
    writer.writeValue("frame", text.c_str());
}

void Object::loadEffectIniFile(System::IniFile& file, const std::string& section) {
    // The names converted last at each place of the chain, and the define found for each: objects of
    // one file mostly name the same effects in the same order, so most names are compared, not
    // converted and looked up again. A define is kept with its registry and the count of registries
    // ended when it was found (a registry made again at the same address finds its own).
    struct Name {
        std::string text;
        std::wstring wide;
        const Effect::EffectService* registry = nullptr;
        uint64_t ended = 0;
        Effect::EffectDefine* define = nullptr;
    };
    thread_local std::array<Name, 8> names;
    const uint64_t ended = Effect::registriesEnded();
    effects.reserve(4); // an input, its output and a filter or two without regrowing
    for (int e = 0;; ++e) {
        auto ref = file.getSection(section.c_str(), e);
        if (!ref.exists() || ref.section->empty()) {
            if (e == 0)
                throw System::makeExceptionFormat("Edit::Object::loadEffectIniFile", "no effect defined.", L"section=%ls",
                                                  System::toWide(section).c_str());
            break;
        }
        static const ObjectKey nameKey("effect.name");
        const auto& nameValue = getObjectKey(ref, nameKey);
        if (nameValue.text.empty())
            nameValue.toString(); // throws its error for an empty name
        Name& name = names[std::min<size_t>(static_cast<size_t>(e), names.size() - 1)];
        if (name.text != nameValue.text) {
            name.text.clear(); // (matches no name while the conversion runs)
            name.define = nullptr;
            System::toWideIn(name.wide, nameValue.text);
            name.text = nameValue.text;
        }
        Effect::EffectService& registry = EffectManager::registry(*this);
        if (!name.define || name.registry != &registry || name.ended != ended) {
            name.define = nullptr; // (a name not found keeps none)
            name.define = &registry.findEffect(name.wide.c_str());
            name.registry = &registry;
            name.ended = ended;
        }
        Effect::EffectDefine& define = *name.define;
        const size_t at = EffectManager::setEffectByDefine(*this, define);
        Effect::EffectBase& effect = *effects[at];
        effect.loadIniSectionParameter(ref);
    }
    // Every effect, also one the chain added by itself (the default output of an input whose file names
    // none), gets a value per section point.
    for (const auto& effect : effects)
        EffectManager::setSectionCount(*this, *effect);
}

void Object::saveEffectIniFile(System::IniFile::Save& writer, const std::string& section) const {
    for (size_t e = 0; e < effects.size(); ++e) {
        char name[64];
        std::snprintf(name, sizeof(name), "%s.%d", section.c_str(), static_cast<int>(e));
        writer.writeSection(name);
        effects[e]->saveIniSectionParameter(writer);
    }
}

namespace {

const char* const ObjectPlace = "Edit::LayerObjectManager::loadObjectIniFile";

int readFrame(const System::IniFile::VALUE& part) { return readFrameNumber(part, ObjectPlace); }

} // namespace

// A frame number as std::stoi reads it (leading blanks and a sign, trailing text ignored), limited to
// the frames a file may name.
int readFrameNumber(const System::IniFile::VALUE& part, const char* place) {
    int value = 0;
    if (System::readInt(part.text, value) != std::errc())
        throw System::makeExceptionFormat(place, "invalid frame number list.", L"%ls",
                                          part.getPlaceText().c_str());
    if (value < 0 || value > LayerObjectManager::MaxFileFrame)
        throw System::makeExceptionFormat(place, "invalid frame number list.", L"%ls frame=%d",
                                          part.getPlaceText().c_str(), value);
    return value;
}

namespace {

// The section points between the first and the last as boundary offsets. They may come in any order
// but must be distinct and lie strictly between start and end; sorted once, so a long list in any
// order loads in n log n.
std::vector<int32_t> readBoundaries(const std::vector<System::IniFile::VALUE>& parts, int start, int end,
                                    const System::IniFile::SectionRef& ref) {
    std::vector<int32_t> offsets;
    offsets.reserve(parts.size() - 2);
    const auto refuse = [&](int frame) {
        return System::makeExceptionFormat(ObjectPlace, "invalid frame number list.", L"%ls frame=%d",
                                           ref.getKeyText("frame").c_str(), frame);
    };
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
        const int frame = readFrame(parts[i]);
        if (frame <= start || frame >= end)
            throw refuse(frame);
        offsets.push_back(frame - start);
    }
    std::sort(offsets.begin(), offsets.end());
    if (auto twice = std::adjacent_find(offsets.begin(), offsets.end()); twice != offsets.end())
        throw refuse(start + *twice);
    return offsets;
}

// A plain frame list ("0,30,60,89": up to nine digits a frame, nothing else) read where it stands:
// the first and last frame and the sorted boundary offsets, when every check of the list passes. False
// for any other list and for one that fails a check: that one is read as pieces, which throws as it
// always did.
thread_local std::vector<int32_t> plainFrames; // used again from object to object

bool readPlainFrames(std::string_view text, int& first, int& last, std::vector<int32_t>& offsets) {
    std::vector<int32_t>& frames = plainFrames;
    frames.clear();
    int value = 0;
    int digits = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            if (++digits > 9)
                return false;
            value = value * 10 + (c - '0');
        } else if (c == ',' && digits > 0) {
            frames.push_back(value);
            value = 0;
            digits = 0;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    frames.push_back(value);
    if (frames.size() < 2)
        return false;
    first = frames.front();
    last = frames.back();
    if (last < first || last > LayerObjectManager::MaxFileFrame)
        return false;
    offsets.clear();
    offsets.reserve(frames.size() - 2);
    for (size_t i = 1; i + 1 < frames.size(); ++i) {
        if (frames[i] <= first || frames[i] >= last)
            return false;
        offsets.push_back(frames[i] - first);
    }
    std::sort(offsets.begin(), offsets.end());
    return std::adjacent_find(offsets.begin(), offsets.end()) == offsets.end();
}

} // namespace

void LayerObjectManager::dropLoadedObject(const std::shared_ptr<Object>& object) {
    // The object is the last one its slot was given; nothing else of the slot changed, so taking it out
    // again needs no refresh (which would cost every failed object a walk over all slots).
    if (object->layer >= 0 && object->layer < getLayerCount()) {
        auto& objects = layers[object->layer]->objects;
        if (auto it = std::find(objects.rbegin(), objects.rend(), object); it != objects.rend())
            objects.erase(std::next(it).base());
    }
    object->layer = -1;
    Group::removeObject(*object);
}

void LayerSpans::Taken::add(int start, int end) {
    if (ordered.empty() || start > ordered.back().first)
        ordered.emplace_back(start, end);
    else
        others[start] = end;
}

bool LayerSpans::Taken::overlaps(int start, int end) const {
    // In each list: the first span starting after start must start after end, and the one before it
    // must end before start.
    auto next = std::upper_bound(ordered.begin(), ordered.end(), start,
                                 [](int frame, const std::pair<int, int>& span) { return frame < span.first; });
    if (next != ordered.end() && next->first <= end)
        return true;
    if (next != ordered.begin() && std::prev(next)->second >= start)
        return true;
    if (others.empty())
        return false;
    auto after = others.upper_bound(start);
    if (after != others.end() && after->first <= end)
        return true;
    return after != others.begin() && std::prev(after)->second >= start;
}

bool LayerSpans::isFree(const LayerObjectManager& scene, int layer, int start, int end) {
    return !spansOf(scene, layer).overlaps(start, end);
}

void LayerSpans::take(const LayerObjectManager& scene, int layer, int start, int end) {
    spansOf(scene, layer).add(start, end);
}

LayerSpans::Taken& LayerSpans::spansOf(const LayerObjectManager& scene, int layer) {
    if (last_ && lastScene_ == &scene && lastLayer_ == layer)
        return *last_;
    auto [it, inserted] = spans_.try_emplace({&scene, layer});
    if (inserted)
        for (const auto& object : scene.getLayer(layer).objects)
            if (object->layer == layer)
                it->second.add(object->start, object->end);
    lastScene_ = &scene;
    lastLayer_ = layer;
    last_ = &it->second;
    return it->second;
}

std::shared_ptr<Object> LayerObjectManager::loadObjectIniFile(System::IniFile& file, const std::string& section,
                                                              GroupIdTable& groups, Effect::EffectService* registry,
                                                              LayerSpans* spans) {
    auto ref = file.getSection(section.c_str());
    static const ObjectKey layerKey("layer"), frameKey("frame"), groupKey("group");
    const int layer = getObjectKey(ref, layerKey).toInt();
    if (layer < 0 || layer > MaxFileLayer)
        throw System::makeExceptionFormat(ObjectPlace, "invalid layer number.", L"%ls layer=%d",
                                          ref.getKeyText("layer").c_str(), layer);
    const auto& frameValue = getObjectKey(ref, frameKey);
    // One list for the frames of every object the thread loads; a long one is given back after.
    thread_local std::vector<System::IniFile::VALUE> parts;
    struct Release {
        ~Release() {
            if (parts.capacity() > 64)
                std::vector<System::IniFile::VALUE>().swap(parts);
            if (plainFrames.capacity() > 64)
                std::vector<int32_t>().swap(plainFrames);
        }
    } release;
    int first = 0;
    int last = 0;
    std::vector<int32_t> boundaries;
    const bool plain = readPlainFrames(frameValue.text, first, last, boundaries);
    if (!plain) {
        frameValue.split(",", parts);
        if (parts.size() < 2)
            throw System::makeExceptionFormat(ObjectPlace, "not enough frame number list.", L"%ls",
                                              ref.getKeyText("frame").c_str());
        first = readFrame(parts.front());
        last = readFrame(parts.back());
        if (last < first)
            throw System::makeExceptionFormat(ObjectPlace, "invalid frame number list.", L"%ls",
                                              ref.getKeyText("frame").c_str());
    }

    if (spans && !spans->isFree(*this, layer, first, last))
        throw System::makeExceptionFormat(ObjectPlace, "object overlaps another on its layer.", L"%ls layer=%d",
                                          ref.getKeyText("frame").c_str(), layer);
    std::shared_ptr<Object> object = createEmptyObject(registry, layer, first, last);
    try {
        object->loadFlagParameter(ref);
        object->boundaries = plain ? std::move(boundaries) : readBoundaries(parts, first, last, ref);
        const System::IniFile::VALUE* group = findObjectKey(ref, groupKey);
        if (const int number = group ? group->toInt(0) : 0; number != 0)
            Group::setGroup(*object, groups.getGroup(number));
        object->loadEffectIniFile(file, section);
    } catch (...) {
        dropLoadedObject(object);
        throw;
    }
    if (spans)
        spans->take(*this, layer, first, last);
    return object;
}

void LayerObjectManager::saveObjectIniFile(System::IniFile::Save& writer, int sceneId, const std::string& section,
                                           const Object& object, GroupIdTable& groups, const Object* focus) const {
    writer.writeSection(section);
    writer.writeValue("layer", std::to_string(object.layer).c_str());
    if (sceneId != 0)
        writer.writeValue("scene", std::to_string(sceneId).c_str());
    if (focus == &object)
        writer.writeValue("focus", "1");
    object.saveFrameParameter(writer);
    object.saveFlagParameter(writer);
    if (object.group)
        writer.writeValue("group", std::to_string(groups.getNumber(object.group)).c_str());
    object.saveEffectIniFile(writer, section);
}

} // namespace Edit
