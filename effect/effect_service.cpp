/*
 * A registry of effect, movement and alias defines, with one live instance published through
 * instance(). The constructor fills it in a fixed order: built-in movements (caching the defaults
 * and installing movementLookup), built-in effects, script files, filter plugins through
 * registryHooks, aliases, movement parameters and palettes. If any step throws, it undoes what it
 * published and rethrows. insertEffect and insertMovement refuse keys already registered. The find
 * methods throw on a missing name, while createEffect returns empty.
 */
#include "effect/effect_service.h"
#include "effect/effect_service_ends.h"

#include "core/file.h"
#include "core/file_name.h"
#include "core/ini_file.h"
#include "effect/builtin_registration.h"
#include "effect/effect_host.h"
#include "effect/effect_item_number.h"
#include "effect/movement.h"

#include <atomic>

namespace Effect {

namespace {

// Set by the constructor; cleared when construction fails or when that same instance is destroyed.
EffectService* currentRegistry = nullptr;
// Rises by one for each destroyed registry, so a caller can compare two readings to tell whether
// any registry ended in between.
std::atomic<uint64_t> endedRegistries{0};

} // namespace

uint64_t registriesEnded() { return endedRegistries.load(std::memory_order_acquire); }

RegistryHooks& registryHooks() {
    static RegistryHooks hooks;
    return hooks;
}

FileProbeHooks& fileProbeHooks() {
    static FileProbeHooks hooks;
    return hooks;
}

EffectService* EffectService::instance() {
    return currentRegistry;
}

EffectService::EffectService() {
    // The registry is published before registering, so code run during the steps below already
    // gets it from instance().
    currentRegistry = this;
    try {
        registerBuiltinMovements();
        // The built-in movements must be registered first; findMovement throws if one is missing,
        // and the catch below handles it.
        defaultNoMove = findMovement(NoMove::Name).movement.get();
        defaultLinearSpeed = findMovement(LinearSpeed::Name).movement.get();
        defaultMovieRange = findMovement(MovieRange::Name).movement.get();
        // The lookup captures this, so it is cleared both in the catch and in the destructor.
        movementLookup() = [this](const std::wstring& name) -> const MovementBase& {
            return *findMovement(name.c_str()).movement;
        };
        registerBuiltinEffects();
        loadScriptFiles();
        registryHooks().registerFilterPlugins(*this);
        reloadAliases();
        movementParams.loadMovementParams();
        palettes.loadPalettes();
    } catch (...) {
        movementLookup() = nullptr;
        defaultNoMove = defaultLinearSpeed = defaultMovieRange = nullptr;
        currentRegistry = nullptr;
        throw;
    }
    // Set only when every step has succeeded.
    initialized_ = true;
}

EffectService::~EffectService() {
    endedRegistries.fetch_add(1, std::memory_order_acq_rel);
    aliases_.clear();
    // The movement pointers point into the map that is about to go.
    movementLookup() = nullptr;
    defaultNoMove = defaultLinearSpeed = defaultMovieRange = nullptr;
    // Only the published instance unpublishes itself, so destroying an older registry after a
    // newer one was built leaves the newer one current.
    if (currentRegistry == this)
        currentRegistry = nullptr;
}

std::shared_ptr<EffectBase> EffectService::insertEffect(const std::shared_ptr<EffectBase>& instance, int32_t order) {
    std::wstring key(instance->name);
    // try_emplace keeps the first registration of a key. A duplicate gets an error, an empty
    // pointer and no initializeNew call.
    auto [entry, inserted] = effects_.try_emplace(key, instance, order);
    if (!inserted) {
        showError(System::formatString(L"Failed to register effect. [%ls]\n\n%ls", key.c_str(),
                                       L"Duplicate effects with the same key exist."));
        return {};
    }
    System::Log::info("Effect::EffectService::registerEffect", L"register effect [%ls]", key.c_str());
    instance->initializeNew(&entry->second);
    return instance;
}

std::shared_ptr<MovementBase> EffectService::insertMovement(const std::shared_ptr<MovementBase>& instance,
                                                            int32_t order) {
    std::wstring key(instance->name);
    auto [entry, inserted] = movements_.try_emplace(key, instance, order);
    if (!inserted) {
        showError(System::formatString(L"Failed to register movement. [%ls]\n\n%ls", key.c_str(),
                                       L"Duplicate movements with the same key exist."));
        return {};
    }
    System::Log::info("Effect::EffectService::registerMovement", L"register movement [%ls]", key.c_str());
    return instance;
}

void EffectService::reportEffectFailure(const std::string& type, const std::exception& e) {
    showErrorA("Failed to register effect. [" + type + "]\n\n" + e.what());
}

void EffectService::reportMovementFailure(const std::string& type, const std::exception& e) {
    showErrorA("Failed to register movement. [" + type + "]\n\n" + e.what());
}

void EffectService::loadScriptFiles() {
    using Kind = RegistryHooks::ScriptKind;
    auto& hooks = registryHooks();
    if (hooks.registerScriptFile.available()) {
        struct ProgramFile {
            const wchar_t* path;
            Kind kind;
        };
        // The program-wide script files are registered while askTrust_ is false, so scriptTrust
        // gives them no trust check.
        for (const ProgramFile& file : {ProgramFile{L"%AppInstall%/script.obj2", Kind::Input},
                                        ProgramFile{L"%AppInstall%/script.anm2", Kind::Filter},
                                        ProgramFile{L"%AppInstall%/script.cam2", Kind::Camera},
                                        ProgramFile{L"%AppInstall%/script.scn2", Kind::SceneChange},
                                        ProgramFile{L"%AppInstall%/script.tra2", Kind::Movement}})
            hooks.registerScriptFile(*this, file.kind, System::FileName::expanded(file.path), nullptr, true, false,
                                     nullptr);
    }
    // The top level of %Script% is read first, then each of its subfolders in turn.
    loadScriptFolder(nullptr);
    for (const auto& folder : System::File::getDirectoryList(L"%Script%/*"))
        loadScriptFolder(folder.path.c_str());
}

void EffectService::loadScriptFolder(const wchar_t* folder) {
    using Kind = RegistryHooks::ScriptKind;
    auto& hooks = registryHooks();
    if (!hooks.registerScriptFile.available())
        return;
    std::wstring base = System::FileName::expanded(L"%Script%/");
    // The folder is a name under %Script%; base always ends in "/", which the line that builds
    // directory relies on.
    if (folder)
        base = System::FileName::expanded(base + folder + L"/");
    struct Row {
        const wchar_t* pattern;
        Kind kind;
        bool legacy;
        const char* engine;
    };
    static const Row rows[] = {
        {L"*.obj2", Kind::Input, false, nullptr},      {L"*.anm2", Kind::Filter, false, nullptr},
        {L"*.cam2", Kind::Camera, false, nullptr},     {L"*.scn2", Kind::SceneChange, false, nullptr},
        {L"*.tra2", Kind::Movement, false, nullptr},   {L"*.obj", Kind::Input, true, "lua"},
        {L"*.anm", Kind::Filter, true, "lua"},         {L"*.cam", Kind::Camera, true, "lua"},
        {L"*.scn", Kind::SceneChange, true, "lua"},    {L"*.tra", Kind::Movement, true, "lua"},
    };
    std::wstring directory = base.substr(0, base.size() - 1);
    // askTrust_ is on only while this folder's files register, and the catch turns it off before
    // rethrowing so a failure cannot leave it set.
    askTrust_ = true;
    try {
        for (const Row& row : rows) {
            auto files = System::File::getFileList(base + row.pattern, directory.c_str());
            for (const System::File::Entry* file : System::File::getSortedList(files))
                hooks.registerScriptFile(*this, row.kind, file->path, folder, false, row.legacy, row.engine);
        }
    } catch (...) {
        askTrust_ = false;
        throw;
    }
    askTrust_ = false;
}

RegistryHooks::ScriptTrust EffectService::scriptTrust(const std::wstring& path, const wchar_t* folder) const {
    if (!askTrust_)
        return {};
    // The folder is copied into the lambda so it outlives the caller's pointer; top keeps a null
    // folder apart from an empty one.
    std::wstring ownFolder = folder ? folder : L"";
    bool top = folder == nullptr;
    // Without the trust question nothing is trusted.
    return [path, ownFolder, top](const std::string& bytes) {
        return registryHooks().isTrustedScriptFile(path, top ? nullptr : ownFolder.c_str(), bytes);
    };
}

bool EffectService::isFirstRegistration(const Menu::MenuDefineBase& define) {
    System::IniFile* settings = settingsIni();
    // With no settings INI, every define counts as new.
    return !settings || !settings->hasSection(define.getSectionName().c_str());
}

std::wstring* EffectService::firstRegistrationLabel(Menu::MenuDefineBase& define, const wchar_t* folder) {
    if (!isFirstRegistration(define))
        return nullptr;
    // On a define's first registration, a folder name replaces its label.
    if (folder)
        define.label = folder;
    return &define.label;
}

void EffectService::registerAlias(const wchar_t* extension, uint8_t kind) {
    std::wstring pattern = std::wstring(L"%Alias%/*.") + extension;
    std::wstring folder = System::FileName::getDirectory(System::FileName::expanded(pattern));
    auto files = System::File::getFileList(pattern, folder.c_str());
    // The list is sorted by name already; sort again so the order never depends on the listing.
    for (const System::File::Entry* file : System::File::getSortedList(files)) {
        // For a path ending in "/Glow.effect", the name is "Glow". With no "/", rfind gives npos
        // and npos + 1 wraps to 0, so the whole path is kept.
        std::wstring fileName = file->path.substr(file->path.rfind(L'/') + 1);
        size_t dot = fileName.rfind(L'.');
        std::wstring aliasName = dot == std::wstring::npos ? fileName : fileName.substr(0, dot);
        // The order number is used up even when the alias fails, so later aliases keep increasing
        // orders.
        int32_t order = nextOrder_++;
        try {
            aliases_.push_back(std::make_unique<AliasDefine>(aliasName, extension, kind, order));
            System::Log::info("Effect::EffectService::registerAlias", L"register alias [%ls]", aliasName.c_str());
        } catch (const std::exception& e) {
            // A failing alias is reported and skipped, and the others still register.
            showErrorA("Failed to register alias. [" + System::toUtf8(aliasName) + "]\n\n" + e.what());
        }
    }
}

void EffectService::reloadAliases() {
    for (auto& alias : aliases_)
        alias.reset(); // each writes its menu settings back so the new defines read them again
    aliases_.clear();
    // Object aliases are registered before effect aliases, so they take the lower order numbers.
    registerAlias(L"object", MenuObjectAlias);
    registerAlias(L"effect", MenuEffectAlias);
}

void EffectService::updateAliasDefine(const std::wstring& name, const std::wstring& label) {
    for (auto& alias : aliases_) {
        // Only the first alias with that name is relabeled; an unknown name changes nothing.
        if (alias->name == name) {
            alias->label = label;
            return;
        }
    }
}

EffectDefine& EffectService::findEffect(const wchar_t* name) {
    auto found = effects_.find(std::wstring_view(name));
    if (found == effects_.end())
        throw System::makeExceptionFormat("Effect::EffectService::findEffect", "not found effect.", L"%ls", name);
    return found->second;
}

MovementDefine& EffectService::findMovement(const wchar_t* name) {
    auto found = movements_.find(std::wstring_view(name));
    if (found == movements_.end())
        throw System::makeException("Effect::EffectService::findMovement", "not found movement.");
    return found->second;
}

std::shared_ptr<EffectBase> EffectService::createEffect(const wchar_t* name) {
    auto found = effects_.find(std::wstring_view(name));
    if (found == effects_.end())
        return {};
    return found->second.createEffect();
}

std::wstring EffectService::getOldScriptName(const wchar_t* name) {
    System::IniFile* config = effectConfig();
    if (!config || !config->hasSection("OldScript"))
        return name;
    // An old name found in "OldScript" maps to its value; a missing key or section returns the
    // name unchanged.
    const auto* value = config->getSection("OldScript").section->find(System::toUtf8(name));
    return value ? value->toString() : std::wstring(name);
}

EffectDefine& EffectService::findEffectLegacy(const wchar_t* name) {
    // The exact name is tried before the old-name mapping, so a current define always wins.
    auto found = effects_.find(std::wstring_view(name));
    if (found != effects_.end())
        return found->second;
    std::wstring mapped = getOldScriptName(name);
    return findEffect(mapped.c_str());
}

EffectDefine* EffectService::getOutputEffect(EffectDefine& input) {
    // Default parameters are loaded before outputDefine is read. An explicit output define takes
    // precedence over the choice by media type.
    input.loadDefaultParameter();
    if (input.outputDefine)
        return input.outputDefine;
    switch (input.prototype->media) {
    case MediaVideoAudio:
        return &findEffect(L"映像再生");
    case MediaVideo:
        // For a video input, the frame buffer input gets one output and every other video input
        // gets the other.
        return &findEffect(input.prototype->name == frameBufferInputName() ? L"基本出力" : L"標準描画");
    case MediaAudio:
        return &findEffect(L"音声再生");
    default:
        throw System::makeException("Effect::EffectService::getOutputEffect", "invalid input effect type.");
    }
}

} // namespace Effect
