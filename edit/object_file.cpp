#include "core/exception.h"
#include "core/log.h"
#include "edit/file_text.h"
#include "edit/layer_object_manager.h"
#include "edit/object.h"

#include <charconv>
#include <string>

namespace Edit {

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
    camera = section.findValue("camera").toInt(1) != 0;
    clipping = section.findValue("clipping").toInt(0) != 0;
    name = section.findValue("name").toString(L"");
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

namespace {

const char* const ObjectPlace = "Edit::LayerObjectManager::loadObjectIniFile";

// A frame number as std::stoi reads it (leading blanks and a sign, trailing text ignored), limited to
// the frames a file may name.
int readFrame(const System::IniFile::VALUE& part) {
    const std::string& text = part.text;
    const char* begin = text.data();
    const char* stop = begin + text.size();
    while (begin < stop && (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r'))
        ++begin;
    if (begin < stop && *begin == '+')
        ++begin;
    int value = 0;
    const auto result = std::from_chars(begin, stop, value);
    if (result.ec != std::errc())
        throw System::makeExceptionFormat(ObjectPlace, "invalid frame number list.", L"%ls",
                                          part.getPlaceText().c_str());
    if (value < 0 || value > LayerObjectManager::MaxFileFrame)
        throw System::makeExceptionFormat(ObjectPlace, "invalid frame number list.", L"%ls frame=%d",
                                          part.getPlaceText().c_str(), value);
    return value;
}

} // namespace

std::shared_ptr<Object> LayerObjectManager::loadObjectIniFile(System::IniFile& file, const std::string& section,
                                                              GroupIdTable& groups, Effect::EffectService* registry) {
    auto ref = file.getSection(section.c_str());
    const int layer = ref.getValue("layer").toInt();
    if (layer < 0 || layer > MaxFileLayer)
        throw System::makeExceptionFormat(ObjectPlace, "invalid layer number.", L"%ls layer=%d",
                                          ref.getKeyText("layer").c_str(), layer);
    const auto& frameValue = ref.getValue("frame");
    const auto parts = frameValue.split(",");
    if (parts.size() < 2)
        throw System::makeExceptionFormat(ObjectPlace, "not enough frame number list.", L"%ls",
                                          ref.getKeyText("frame").c_str());
    const int first = readFrame(parts.front());
    const int last = readFrame(parts.back());
    if (last < first)
        throw System::makeExceptionFormat(ObjectPlace, "invalid frame number list.", L"%ls",
                                          ref.getKeyText("frame").c_str());

    std::shared_ptr<Object> object = createEmptyObject(registry, layer, first, last);
    try {
        object->loadFlagParameter(ref);
        for (size_t i = 1; i + 1 < parts.size(); ++i) {
            const int frame = readFrame(parts[i]);
            if (!object->canCreateSectionAt(frame))
                throw System::makeExceptionFormat(ObjectPlace, "invalid frame number list.", L"%ls frame=%d",
                                                  ref.getKeyText("frame").c_str(), frame);
            object->insertBoundary(frame);
        }
        if (const int number = ref.findValue("group").toInt(0); number != 0)
            Group::setGroup(*object, groups.getGroup(number));
        object->loadEffectIniFile(file, section);
    } catch (...) {
        removeObject(*object);
        Group::removeObject(*object);
        updateLayers();
        throw;
    }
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
