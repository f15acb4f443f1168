/*
 * Turns a registered effect's prototype into a menu entry, makes the effect's instances and keeps
 * the user's default parameters. The constructor sets up the shared resources and the
 * PresetExclude setting. createEffect copies the prototype through createInstance and then
 * shareResource. loadDefaultParameter reads the default file into the prototype under the
 * defaultsLoaded flag, and saveDefaultParameter clears that flag, so the next load reads what was
 * just written.
 */
#include "effect/effect_define.h"

#include "core/file_name.h"
#include "core/ini_file.h"
#include "core/text.h"
#include "effect/effect_base.h"
#include "effect/effect_host.h"
#include "effect/effect_service.h"

#include <filesystem>

namespace Effect {

namespace {

// Looks up the effect's UTF-8 name in system config section "PresetExclude". Gives empty text when
// there is no config, no such section or no such key.
std::wstring defaultPresetExclude(const wchar_t* name) {
    System::IniFile* config = systemConfig();
    if (!config || !config->hasSection("PresetExclude"))
        return {};
    const auto* value = config->getSection("PresetExclude").section->find(System::toUtf8(name));
    return value ? System::toWide(value->text) : std::wstring();
}

} // namespace

EffectDefine::EffectDefine(std::shared_ptr<EffectBase> prototypeEffect, int order)
    : EffectMenuDefine("Effect", prototypeEffect->name, order, prototypeEffect->category, true, settingsIni()),
      parameters(getSectionName().c_str()), prototype(std::move(prototypeEffect)),
      presetExcludeParameter_(parameters, "PresetExclude", presetExclude, L"") {
    // Runs before any instance exists, so every later shareResource has resources to take from the
    // prototype.
    prototype->createCommonResource();
    presetExcludeParameter_.defaultValue = defaultPresetExclude(prototype->name);
    // The default is in place before the binding is made, so a value stored in the settings ini
    // can override it.
    presetExclude = presetExcludeParameter_.defaultValue;
    if (System::IniFile* settings = settingsIni())
        binding_ = std::make_unique<System::Config::Binding>(parameters, *settings);
}

EffectDefine::~EffectDefine() = default;

const wchar_t* EffectDefine::getName() {
    return prototype->name;
}

const wchar_t* EffectDefine::getLabel() {
    if (!translationActive())
        return prototype->name;
    // label_ holds the translated text that the returned pointer refers to. Each call overwrites
    // it, so an earlier pointer may not outlive the next call.
    label_ = translateEffect(prototype->name);
    return label_.c_str();
}

uint8_t EffectDefine::getType() {
    return prototype->kind;
}

uint8_t EffectDefine::getMediaType() {
    return prototype->media;
}

uint8_t EffectDefine::getMenuMediaType() {
    return prototype->menuMedia;
}

bool EffectDefine::isFilterObjectEffect() {
    return prototype->filterObject;
}

bool EffectDefine::isHiddenFromMenu() {
    return hiddenFromMenu;
}

void EffectDefine::createObject(int layer, int frame, bool asFilterObject) {
    auto& hooks = hostHooks();
    // A filter becomes an object of its own only when this is asked for and its prototype has
    // filterObject set. The object is then created under the fixed filter-object name, and the
    // callback sets this effect on it.
    if (asFilterObject && prototype->kind == KindFilter && isFilterObjectEffect()) {
        const wchar_t* effectName = prototype->name;
        // The captured name pointer lives for the whole run, so the callback can still use it
        // after this call returns.
        hooks.createObject(L"フィルタオブジェクト", layer, frame, [effectName](Edit::Object& object) {
            hostHooks().setEffectByName(object, effectName);
        });
    } else {
        hooks.createObject(prototype->name, layer, frame, {});
    }
}

void EffectDefine::addToObject(Edit::Object& object, EffectBase* after, bool flag) {
    hostHooks().setEffect(object, prototype->name, after, flag);
}

bool EffectDefine::equals(const EffectBase& effect) {
    // Compares pointers, not text: an effect whose name has equal text at another address does not
    // match.
    return effect.name == prototype->name;
}

std::shared_ptr<EffectBase> EffectDefine::createEffect() {
    auto effect = prototype->createInstance();
    effect->shareResource(prototype.get());
    return effect;
}

std::wstring EffectDefine::getDefaultFilePath() {
    return System::FileName::expanded(std::wstring(L"%Default%/") + prototype->name + L".effect");
}

void EffectDefine::loadDefaultParameter() {
    if (defaultsLoaded)
        return;
    // The flag is set before anything is read. An output, a missing file or a failed read
    // therefore counts as loaded until saveDefaultParameter clears it.
    defaultsLoaded = 1;
    if (prototype->kind == KindOutput)
        return;
    std::wstring path = getDefaultFilePath();
    std::error_code error;
    if (!std::filesystem::exists(System::toUtf8(path), error))
        return;
    System::IniFile file;
    file.loadFile(path.c_str());
    prototype->loadIniSectionParameter(file.getSection("Effect", 0));
    if (prototype->kind != KindInput)
        return;
    // Cleared first, so an input whose file has no usable Effect.1 ends up with no default output.
    defaultOutput.reset();
    outputDefine = nullptr;
    auto outputSection = file.getSection("Effect", 1);
    if (!outputSection.exists() || outputSection.section->empty())
        return;
    std::wstring outputName = outputSection.getValue("effect.name").toString();
    EffectService* registry = EffectService::instance();
    if (!registry)
        return;
    auto output = registry->createEffect(outputName.c_str());
    // A name that fails to make an effect, or makes one that is not an output, leaves
    // defaultOutput empty.
    if (!output || output->kind != KindOutput)
        return;
    output->loadIniSectionParameter(outputSection);
    defaultOutput = std::move(output);
    outputDefine = &registry->findEffect(outputName.c_str());
}

void EffectDefine::saveDefaultParameter(const EffectBase& effect, const EffectBase* output) {
    if (!equals(effect))
        return;
    // Clearing the flag makes the next loadDefaultParameter read the file written here.
    defaultsLoaded = 0;
    std::wstring path = getDefaultFilePath();
    System::IniFile::Save writer(path.c_str());
    // "Effect.0" and "Effect.1" are the sections that loadDefaultParameter reads as
    // getSection("Effect", 0) and getSection("Effect", 1).
    writer.writeSection("Effect.0");
    effect.saveIniSectionParameter(writer);
    if (output && effect.kind == KindInput && output->kind == KindOutput) {
        writer.writeSection("Effect.1");
        output->saveIniSectionParameter(writer);
    }
    writer.close();
}

} // namespace Effect
