/*
 * Gives an alias file (an object or effect alias under %Alias%) its place in the effect menus.
 * Creating an object and adding to an object are both handed to the host hooks with the expanded
 * file path. The media type, menu media type and filter-object flag are read lazily through
 * loadFlags, with mediaType 0 serving as the not-yet-read mark, so an alias whose read fails or
 * whose first effect answers 0 is read again at every question.
 */
#include "effect/alias_define.h"

#include "core/file_name.h"
#include "core/ini_file.h"
#include "core/text.h"
#include "effect/effect_host.h"
#include "effect/effect_service.h"

namespace Effect {

// The menu name puts the extension first, so "x" with extension "object" is listed as "object.x".
AliasDefine::AliasDefine(std::wstring aliasName, std::wstring aliasExtension, uint8_t aliasType, int order)
    : EffectMenuDefine("Effect", (aliasExtension + L"." + aliasName).c_str(), order, L"", true, settingsIni()),
      name(std::move(aliasName)), extension(std::move(aliasExtension)), type(aliasType) {}

const wchar_t* AliasDefine::getName() {
    return name.c_str();
}

uint8_t AliasDefine::getType() {
    return type;
}

uint8_t AliasDefine::getMediaType() {
    // 0 means not read yet, so every getter triggers loadFlags until a read stores a non-zero
    // media type.
    if (mediaType == 0)
        loadFlags();
    return mediaType;
}

uint8_t AliasDefine::getMenuMediaType() {
    if (mediaType == 0)
        loadFlags();
    return menuMediaType;
}

bool AliasDefine::isFilterObjectEffect() {
    if (mediaType == 0)
        loadFlags();
    return filterObject;
}

std::wstring AliasDefine::getFilePath() const {
    return System::FileName::expanded(L"%Alias%/" + name + L"." + extension);
}

void AliasDefine::createObject(int layer, int frame, bool) {
    hostHooks().loadObjectAlias(getFilePath().c_str(), layer, frame);
}

void AliasDefine::addToObject(Edit::Object& object, EffectBase* after, bool flag) {
    hostHooks().loadEffectAlias(object, getFilePath().c_str(), after, flag);
}

void AliasDefine::loadFlags() {
    try {
        System::IniFile file;
        file.loadFile(getFilePath().c_str());
        System::IniFile::SectionRef first{nullptr, nullptr};
        // Sections are tried in this order, and the first one that exists and has entries wins; a
        // file with none of them leaves all three fields at 0.
        for (const char* sectionName : {"Effect", "Object", "0"}) {
            auto section = file.getSection(sectionName, 0);
            if (section.exists() && !section.section->empty()) {
                first = section;
                break;
            }
        }
        if (!first.section)
            return;
        std::wstring effectName = first.getValue("effect.name").toString();
        EffectService* registry = EffectService::instance();
        if (!registry)
            return;
        EffectDefine& define = registry->findEffect(effectName.c_str());
        // All three values are taken into locals before any field is written, so a throw from the
        // registry or the define changes nothing. mediaType is stored last because it is the
        // loaded mark.
        uint8_t media = define.getMediaType();
        uint8_t menuMedia = define.getMenuMediaType();
        bool filter = define.isFilterObjectEffect();
        menuMediaType = menuMedia;
        filterObject = filter;
        mediaType = media;
    } catch (const std::exception&) {
        // Unreadable alias: it answers 0 and is read again at the next question.
    }
}

} // namespace Effect
