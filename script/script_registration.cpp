/*
 * Connects the effect registry to the script layer by filling its two hooks with lambdas, and
 * clears them again. loadScriptFile parses a script file and returns its scripts as name and code
 * entries. registerScriptFile maps a script kind to the matching effect or movement type and
 * registers it. install must run before the registry calls the hooks, and remove sets both back to
 * empty.
 */
#include "script/script_registration.h"

#include "effect/effect_service.h"
#include "script/script_effect.h"
#include "script/script_movement.h"

namespace Plugin::ScriptRegistration {

void install() {
    using Effect::RegistryHooks;
    auto& hooks = Effect::registryHooks();
    hooks.loadScriptFile = [](const std::wstring& path, bool legacy, bool multiScript,
                              const RegistryHooks::ScriptTrust& trust) {
        std::vector<RegistryHooks::ScriptEntry> entries;
        for (auto& script : Effect::ScriptFileParser::loadScriptFile(path, legacy, multiScript, trust))
            entries.push_back({std::move(script.name), std::move(script.code)});
        return entries;
    };
    hooks.registerScriptFile = [](Effect::EffectService& registry, RegistryHooks::ScriptKind kind,
                                  const std::wstring& path, const wchar_t* folder, bool multiScript, bool legacy,
                                  const char* engine) {
        using Kind = RegistryHooks::ScriptKind;
        // Each kind registers one type. Movement uses registerScriptMovement; every other kind
        // uses registerScriptEffect.
        switch (kind) {
        case Kind::Input:
            registry.registerScriptEffect<Effect::ScriptInput>(path, folder, multiScript, legacy, engine);
            break;
        case Kind::Filter:
            registry.registerScriptEffect<Effect::ScriptFilter>(path, folder, multiScript, legacy, engine);
            break;
        case Kind::Camera:
            registry.registerScriptEffect<Effect::CameraScript>(path, folder, multiScript, legacy, engine);
            break;
        case Kind::SceneChange:
            registry.registerScriptEffect<Effect::SceneChangeScript>(path, folder, multiScript, legacy, engine);
            break;
        case Kind::Movement:
            registry.registerScriptMovement<Effect::ScriptMovement>(path, folder, multiScript, legacy, engine);
            break;
        }
    };
}

void remove() {
    auto& hooks = Effect::registryHooks();
    hooks.loadScriptFile = nullptr;
    hooks.registerScriptFile = nullptr;
}

} // namespace Plugin::ScriptRegistration
