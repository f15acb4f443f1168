// The readers of zno object sections: one object on its layer with its effects, the older names and
// item texts converted. zno files come from strangers: layers and frames stay within what a project
// file may hold, and every object placed is taken off again when its reading fails.

#include "core/exception.h"
#include "edit/effect_manager.h"
#include "edit/layer_object_manager.h"
#include "edit/object.h"
#include "edit/object_section.h"
#include "edit/project_convert.h"
#include "effect/effect_base.h"
#include "effect/effect_define.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"

#include <utility>

namespace Edit {

namespace {

const char* const ObjectPlace = "Edit::LayerObjectManager::loadObjectZnoFile";
const char* const EffectPlace = "Edit::Object::loadEffectZnoFile";

// Number items read their older texts through the track-mode conversion while a zno object is read.
class TrackConversion {
public:
    TrackConversion()
        : saved_(std::exchange(Effect::EffectItemNumber::znoTrackConverter(), &ProjectConvert::convertTrackMode)) {}
    ~TrackConversion() { Effect::EffectItemNumber::znoTrackConverter() = std::move(saved_); }
    TrackConversion(const TrackConversion&) = delete;
    TrackConversion& operator=(const TrackConversion&) = delete;

private:
    Effect::EffectItemNumber::TrackConverter saved_;
};

} // namespace

void Object::loadEffectZnoFile(System::IniFile& file, const std::string& section) {
    const auto ref = file.getSection(section.c_str());
    camera = ref.findValue("camera").toInt(1) != 0;
    const bool overlay = ref.findValue("overlay").toInt(0) != 0;
    TrackConversion conversion;
    for (int e = 0;; ++e) {
        const auto effectRef = file.getSection(section.c_str(), e);
        if (!effectRef.exists() || effectRef.section->empty()) {
            if (e == 0)
                throw System::makeExceptionFormat(EffectPlace, "no effect defined.", L"section=%ls",
                                                  System::toWide(section).c_str());
            break;
        }
        const std::wstring name = ProjectConvert::convertEffectName(effectRef);
        Effect::EffectDefine& define = EffectManager::registry(*this).findEffectLegacy(name.c_str());
        if (e == 0 && !overlay && define.getType() == Effect::KindFilter &&
            define.getMediaType() != Effect::MediaCamera)
            throw System::makeExceptionFormat(EffectPlace, "filter object not support", L"section=%ls effect=%ls",
                                              System::toWide(section).c_str(), name.c_str());
        const size_t at = EffectManager::setEffectByDefine(*this, define);
        effects[at]->loadZnoSectionParameter(effectRef);
    }
    // Every effect, also the default output an input brought with it, gets a value per section point.
    for (const auto& effect : effects)
        EffectManager::setSectionCount(*this, *effect);
}

bool Object::appendChainedObject(Object& previous) { return ObjectSection::joinPrevious(*this, previous); }

std::shared_ptr<Object> LayerObjectManager::loadObjectZnoFile(System::IniFile& file, const std::string& section,
                                                              GroupIdTable& groups, Effect::EffectService* registry,
                                                              LayerSpans* spans) {
    const auto ref = file.getSection(section.c_str());
    const int layer = ref.getValue("layer").toInt();
    const int start = ref.getValue("start").toInt();
    const int end = ref.getValue("end").toInt();
    // Counted from 1: a 0 would make a negative layer or frame.
    if (layer < 1 || layer > MaxFileLayer + 1)
        throw System::makeExceptionFormat(ObjectPlace, "invalid layer number.", L"%ls layer=%d",
                                          ref.getKeyText("layer").c_str(), layer);
    if (start < 1 || end < start || end > MaxFileFrame + 1)
        throw System::makeExceptionFormat(ObjectPlace, "invalid frame number list.", L"section=%ls start=%d end=%d",
                                          System::toWide(section).c_str(), start, end);
    if (spans && !spans->isFree(*this, layer - 1, start - 1, end - 1))
        throw System::makeExceptionFormat(ObjectPlace, "object overlaps another on its layer.", L"section=%ls layer=%d",
                                          System::toWide(section).c_str(), layer);
    std::shared_ptr<Object> object = createEmptyObject(registry, layer - 1, start - 1, end - 1);
    try {
        if (const int number = ref.findValue("group").toInt(0); number != 0)
            Group::setGroup(*object, groups.getGroup(number));
        object->loadEffectZnoFile(file, section);
    } catch (...) {
        dropLoadedObject(object);
        throw;
    }
    if (spans)
        spans->take(*this, layer - 1, start - 1, end - 1);
    return object;
}

} // namespace Edit
