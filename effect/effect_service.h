#pragma once
// The registry of everything an object can be built from: the effects, the movements and the object
// and effect aliases, by exact (case-sensitive) name. Its constructor registers the built-in
// movements and effects in their fixed order (effect/builtin_registration.cpp), then what the script
// engine and the filter plug-ins add, then the aliases. Every registration takes the next value of
// one counter as the entry's default menu order, also when it then fails.
//
// Ownership: the registry owns every define, and through them every prototype and movement.
// Threads: built, reloaded and listed on the UI thread. Render workers only read it (createEffect,
// getDefaultEffect, the movement pointers); the maps do not change in structure after construction.

#include "core/exception.h"
#include "core/file_name.h"
#include "core/hook.h"
#include "core/log.h"
#include "core/text.h"
#include "effect/alias_define.h"
#include "effect/effect_base.h"
#include "effect/effect_define.h"
#include "effect/movement_define.h"
#include "effect/movement_params.h"
#include "effect/palette.h"

#include <array>
#include <cstdint>
#include <cxxabi.h>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace Effect {

class MovementBase;

// The places where subsystems built later join the registration, after the built-in effects: the
// script engine registers (or, once the registry is built, refreshes) the scripts of one file and
// answers the trust question for files of the script folders; the filter plug-in host registers its
// plug-ins. Each is skipped when empty and reported once (System::Hook); an unset trust question
// trusts no file.
struct RegistryHooks {
    enum class ScriptKind { Input, Filter, Camera, SceneChange, Movement };
    // One script of a script file: its name and its code (UTF-8).
    struct ScriptEntry {
        std::wstring name;
        std::string code;
    };
    // Asked with the bytes a file of the script folders holds, before they are parsed.
    using ScriptTrust = std::function<bool(const std::string& bytes)>;
    // The script file parser: the entries of a file in file order (legacy files are read in the
    // ANSI code page); an unreadable file gives none (the parser reports it). The file is read once;
    // when trust is given, it is asked about those very bytes and a refused file gives none.
    System::Hook<std::vector<ScriptEntry>(const std::wstring& path, bool legacy, bool multiScript,
                                          const ScriptTrust& trust)>
        loadScriptFile{"Effect::RegistryHooks::loadScriptFile"};
    System::Hook<void(class EffectService&, ScriptKind kind, const std::wstring& path, const wchar_t* folder,
                      bool multiScript, bool legacy, const char* engine)>
        registerScriptFile{"Effect::RegistryHooks::registerScriptFile"};
    // Whether the user trusts bytes as the content of the script file at path (folder: its folder
    // under "%Script%", null at the top). Without it nothing of the script folders is trusted.
    System::Hook<bool(const std::wstring& path, const wchar_t* folder, const std::string& bytes)>
        isTrustedScriptFile{"Effect::RegistryHooks::isTrustedScriptFile"};
    System::Hook<void(class EffectService&)> registerFilterPlugins{
        "Effect::RegistryHooks::registerFilterPlugins"};
};
RegistryHooks& registryHooks();

// What the file probes ask of the media layer and the input plug-ins. Empty SVG and model probes
// use the media layer's SVG documents and model loader; the input plug-in probes answer no (and are
// reported once as missing).
struct FileProbeHooks {
    System::Hook<bool(const wchar_t* path)> isSvgFile{"Effect::FileProbeHooks::isSvgFile"};
    System::Hook<bool(const wchar_t* path)> canLoadSvg{"Effect::FileProbeHooks::canLoadSvg"};
    System::Hook<bool(const wchar_t* path)> canLoadModelFile{"Effect::FileProbeHooks::canLoadModelFile"};
    System::Hook<bool(const wchar_t* path)> loadModel{"Effect::FileProbeHooks::loadModel"};
    // Lower-case extensions the input plug-ins read as video and as audio.
    System::Hook<bool(const std::wstring& extension)> isInputExtension{
        "Effect::FileProbeHooks::isInputExtension"};
    // The input service's view of a file: false when no reader opens it.
    struct MediaInfo {
        bool hasVideo = false;
        int frameCount = 0;
        bool hasAudio = false;
    };
    System::Hook<bool(const wchar_t* path, MediaInfo& info)> getMediaInputFile{
        "Effect::FileProbeHooks::getMediaInputFile"};
};
FileProbeHooks& fileProbeHooks();

class EffectService {
public:
    // Looked up by a name of any string kind without making a string of it (a project of many
    // objects looks up a name per effect); the hash is std::wstring's, so the order is too.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::wstring_view name) const { return std::hash<std::wstring_view>()(name); }
    };
    using EffectMap = std::unordered_map<std::wstring, EffectDefine, NameHash, std::equal_to<>>;
    using MovementMap = std::unordered_map<std::wstring, MovementDefine, NameHash, std::equal_to<>>;

    // Builds the whole registry (see the header comment). Only one registry exists at a time.
    EffectService();
    ~EffectService();
    EffectService(const EffectService&) = delete;
    EffectService& operator=(const EffectService&) = delete;

    // The registry while one exists, else null.
    static EffectService* instance();

    // Register one class; the args go to T's constructor. Empty pointer when the name is taken (error
    // box "Failed to register effect. [%s]\n\n%s") or a standard exception was raised (box with T's
    // type name); never throws.
    template <typename T, typename... Args>
    std::shared_ptr<T> registerEffect(Args&&... args);
    template <typename T, typename... Args>
    std::shared_ptr<T> registerMovement(Args&&... args);

    // The five script files of the program folder, then "%Script%" and each of its folders (one
    // level). Called by the constructor and again by the clear-cache command (then only the code of
    // registered scripts changes).
    void loadScriptFiles();
    // The script files of "%Script%" (null) or of one of its folders, by the pattern table: new and
    // legacy extensions of inputs, filters, cameras, scene changes and movements. Files the trust
    // list refuses give no scripts (the parser asks it about the bytes it read).
    void loadScriptFolder(const wchar_t* folder);
    // Whether define's menu settings were never stored: a script registered the first time takes its
    // group from its folder or its header.
    static bool isFirstRegistration(const Menu::MenuDefineBase& define);
    // For a first registration: the define's label, set to folder when one is given, for the script
    // header to name its group; null when the stored settings already hold it.
    static std::wstring* firstRegistrationLabel(Menu::MenuDefineBase& define, const wchar_t* folder);

    // The scripts of one file through the script file parser (RegistryHooks::loadScriptFile). While
    // the registry is being built each entry is registered as a T made from its name; a refresh
    // (afterwards) only gives an existing script of that name its new code. T provides
    // setScript(entry, directory, label target or null, engine) and setScriptCode(code); the label
    // target is the define's menu group when the script is registered for the first time (then set
    // to folder when one is given). A script missing from the map right after its registration
    // throws "not found script effect.".
    template <typename T>
    void registerScriptEffect(const std::wstring& path, const wchar_t* folder, bool multiScript, bool legacy,
                              const char* engine);
    // The same for movements: T provides setScript(entry, directory) (the movement's name then
    // points at its own copy of the entry's name), setScriptCode(code) and
    // makeScriptParams(label target or null, engine); "not found script movement." when missing.
    template <typename T>
    void registerScriptMovement(const std::wstring& path, const wchar_t* folder, bool multiScript, bool legacy,
                                const char* engine);
    // One filter plug-in as an effect of class T made from plugin. On its first registration the
    // define's group becomes label, or "カスタムオブジェクト" for an input and "加工" otherwise. The
    // prototype, or empty when the registration was refused.
    template <typename T, typename Plugin>
    std::shared_ptr<T> registerFilterPlugin(Plugin&& plugin, const std::wstring& label);

    // Every alias file "%Alias%/*.<extension>" as an AliasDefine of kind.
    void registerAlias(const wchar_t* extension, uint8_t kind);
    // Deletes the alias defines (each writes its menu settings back) and registers them again.
    void reloadAliases();
    // Sets the menu group of the alias named name; nothing when there is none.
    void updateAliasDefine(const std::wstring& name, const std::wstring& label);

    // Throws "not found effect." with the name as note.
    EffectDefine& findEffect(const wchar_t* name);
    // Throws "not found movement.".
    MovementDefine& findMovement(const wchar_t* name);
    // A new instance; empty pointer for an unknown name.
    std::shared_ptr<EffectBase> createEffect(const wchar_t* name);
    // For names of old object files: an unknown name is mapped through effect.conf "OldScript" first.
    EffectDefine& findEffectLegacy(const wchar_t* name);
    // The name an old name maps to through effect.conf "OldScript"; the name itself when unmapped.
    std::wstring getOldScriptName(const wchar_t* name);
    // The registered prototype of the built-in class T (registered under T::Name); throws "default
    // effect not found" with T's type name. Not owned; valid while the registry lives.
    template <typename T>
    T* getDefaultEffect();
    // The output effect placed with an input by default. Throws "invalid input effect type.".
    EffectDefine* getOutputEffect(EffectDefine& input);

    // Menu lists (effect/effect_service_list.cpp): fresh arrays of pointers into the registry, sorted
    // by menu order and then by name, so equal orders come in a fixed order.
    std::vector<EffectMenuDefine*> getEffectMenuList(uint8_t kindFilter, uint8_t mediaFilter,
                                                     uint8_t menuMediaFilter);
    std::vector<const wchar_t*> getGroupList();
    // Every effect and alias define, hidden ones included, sorted as the menu lists are.
    std::vector<EffectMenuDefine*> getDefineList();
    std::vector<MovementDefine*> getMovementList(const std::function<void(std::vector<MovementDefine*>&)>& callback);
    // Rows of (information or name, kind text) for the scripts of the "%Script%" folders: filters,
    // then inputs, then camera scripts, then movements (scene changes are not listed).
    std::vector<std::array<std::wstring, 2>> getScriptInformationList();

    // File probes: whether a file can become an object, and the input effect that shows it (null).
    static bool isSupportedMediaFile(const wchar_t* path);
    static const wchar_t* getEffectNameForFile(const wchar_t* path);

    // Loaded at the end of the construction; the movement presets first.
    MovementParamsManager movementParams;
    PaletteManager palettes;

    const EffectMap& effects() const { return effects_; }
    const MovementMap& movements() const { return movements_; }
    const std::vector<std::unique_ptr<AliasDefine>>& aliases() const { return aliases_; }
    int32_t nextOrder() const { return nextOrder_; }
    bool initialized() const { return initialized_; }

    // The type name the error boxes show: the class name with its namespace.
    template <typename T>
    static std::string typeName();

private:
    // Steps 4 to 5 of registerEffect for an existing instance; returns it or null (duplicate).
    std::shared_ptr<EffectBase> insertEffect(const std::shared_ptr<EffectBase>& instance, int32_t order);
    std::shared_ptr<MovementBase> insertMovement(const std::shared_ptr<MovementBase>& instance, int32_t order);
    static void reportEffectFailure(const std::string& type, const std::exception& e);
    static void reportMovementFailure(const std::string& type, const std::exception& e);
    void registerBuiltinMovements();
    void registerBuiltinEffects();

    // The trust question for the file at path while a script folder is loaded; empty otherwise
    // (the program's own files).
    RegistryHooks::ScriptTrust scriptTrust(const std::wstring& path, const wchar_t* folder) const;

    bool initialized_ = false;
    bool askTrust_ = false; // a script folder is being loaded
    int32_t nextOrder_ = 0;
    EffectMap effects_;
    MovementMap movements_;
    std::vector<std::unique_ptr<AliasDefine>> aliases_;

public:
    // Used by the built-in table for a class not yet in the program: its order value is taken and
    // nothing is registered.
    void skipOrder() { ++nextOrder_; }
};

template <typename T>
std::string EffectService::typeName() {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(T).name();
    std::free(demangled);
    return name;
}

template <typename T, typename... Args>
std::shared_ptr<T> EffectService::registerEffect(Args&&... args) {
    try {
        auto instance = std::make_shared<T>(std::forward<Args>(args)...);
        int32_t order = nextOrder_++;
        if (!insertEffect(instance, order))
            return {};
        return instance;
    } catch (const std::exception& e) {
        reportEffectFailure(typeName<T>(), e);
        return {};
    }
}

template <typename T, typename... Args>
std::shared_ptr<T> EffectService::registerMovement(Args&&... args) {
    try {
        auto instance = std::make_shared<T>(std::forward<Args>(args)...);
        int32_t order = nextOrder_++;
        if (!insertMovement(instance, order))
            return {};
        return instance;
    } catch (const std::exception& e) {
        reportMovementFailure(typeName<T>(), e);
        return {};
    }
}

template <typename T>
void EffectService::registerScriptEffect(const std::wstring& path, const wchar_t* folder, bool multiScript,
                                         bool legacy, const char* engine) {
    auto& parser = registryHooks().loadScriptFile;
    if (!parser.available())
        return;
    std::wstring directory = System::FileName::getDirectory(path);
    for (const auto& entry : parser(path, legacy, multiScript, scriptTrust(path, folder))) {
        if (initialized_) {
            auto found = effects_.find(entry.name);
            if (found != effects_.end()) {
                if (auto* script = dynamic_cast<T*>(found->second.prototype.get()))
                    script->setScriptCode(entry.code);
            }
            continue;
        }
        if (!registerEffect<T>(entry.name))
            continue;
        auto found = effects_.find(entry.name);
        if (found == effects_.end())
            throw System::makeException("Effect::EffectService::registerScriptEffect", "not found script effect.");
        EffectDefine& define = found->second;
        std::wstring* labelTarget = firstRegistrationLabel(define, folder);
        static_cast<T&>(*define.prototype).setScript(entry, directory, labelTarget, engine);
    }
}

template <typename T>
void EffectService::registerScriptMovement(const std::wstring& path, const wchar_t* folder, bool multiScript,
                                           bool legacy, const char* engine) {
    auto& parser = registryHooks().loadScriptFile;
    if (!parser.available())
        return;
    std::wstring directory = System::FileName::getDirectory(path);
    for (const auto& entry : parser(path, legacy, multiScript, scriptTrust(path, folder))) {
        if (initialized_) {
            auto found = movements_.find(entry.name);
            if (found != movements_.end()) {
                if (auto* script = dynamic_cast<T*>(found->second.movement.get()))
                    script->setScriptCode(entry.code);
            }
            continue;
        }
        if (!registerMovement<T>(entry.name))
            continue;
        auto found = movements_.find(entry.name);
        if (found == movements_.end())
            throw System::makeException("Effect::EffectService::registerScriptMovement", "not found script movement.");
        MovementDefine& define = found->second;
        std::wstring* labelTarget = firstRegistrationLabel(define, folder);
        auto& movement = static_cast<T&>(*define.movement);
        movement.setScript(entry, directory);
        movement.makeScriptParams(labelTarget, engine);
    }
}

template <typename T, typename Plugin>
std::shared_ptr<T> EffectService::registerFilterPlugin(Plugin&& plugin, const std::wstring& label) {
    auto prototype = registerEffect<T>(std::forward<Plugin>(plugin));
    if (!prototype)
        return {};
    auto found = effects_.find(prototype->name);
    if (found == effects_.end())
        throw System::makeException("Effect::EffectService::registerFilterPlugin", "not found script effect.");
    EffectDefine& define = found->second;
    if (isFirstRegistration(define)) {
        if (!label.empty())
            define.label = label;
        else
            define.label = prototype->kind == KindInput ? L"カスタムオブジェクト" : L"加工";
    }
    return prototype;
}

template <typename T>
T* EffectService::getDefaultEffect() {
    auto found = effects_.find(T::Name);
    T* prototype = found == effects_.end() ? nullptr : dynamic_cast<T*>(found->second.prototype.get());
    if (!prototype) {
        std::wstring type = System::toWide(typeName<T>());
        throw System::makeExceptionFormat("Effect::EffectService::getDefaultEffect", "default effect not found", L"%ls",
                                          type.c_str());
    }
    return prototype;
}

} // namespace Effect
