/*
 * Gives the effect framework its host services: each accessor reads the one process-wide HostHooks
 * and calls the installed hook when it is set, else falls back to the program's own singleton,
 * settings service, translation tables or dialog boxes. Every accessor goes through hostHooks(),
 * so all of them see the same set of hooks.
 */
#include "effect/effect_host.h"

#include "core/ini_file.h"
#include "core/setting_service.h"
#include "core/translate_service.h"
#include "window/dialog/message_box.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"

namespace Effect {

HostHooks& hostHooks() {
    // A function-local static, built on the first call and shared by every later caller for the
    // rest of the process.
    static HostHooks hooks;
    return hooks;
}

System::IniFile* settingsIni() {
    auto& hooks = hostHooks();
    if (hooks.settingsIni)
        return hooks.settingsIni();
    return System::Singleton<System::IniFile>::instance();
}

System::IniFile* systemConfig() {
    auto& hooks = hostHooks();
    if (hooks.systemConfig)
        return hooks.systemConfig();
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    // Gives null while no settings service singleton is held, so callers must check the result
    // before use.
    return settings ? &settings->system.systemFile : nullptr;
}

System::IniFile* effectConfig() {
    auto& hooks = hostHooks();
    if (hooks.effectConfig)
        return hooks.effectConfig();
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    return settings ? &settings->effectFile : nullptr;
}

bool translationActive() {
    // An installed translateEffect hook counts as active translation even while the translation
    // service's own flag is off.
    return hostHooks().translateEffect || Translate::enabled.load();
}

std::wstring translateEffect(const std::wstring& text) {
    auto& hooks = hostHooks();
    return hooks.translateEffect ? hooks.translateEffect(text) : Translate::effectText(text);
}

std::wstring translateMenu(const std::wstring& text) {
    auto& hooks = hostHooks();
    return hooks.translateMenu ? hooks.translateMenu(text) : Translate::menuText(text);
}

std::wstring translateDialog(const std::wstring& text) {
    auto& hooks = hostHooks();
    return hooks.translateDialog ? hooks.translateDialog(text) : Translate::dialogText(text);
}

void showError(const std::wstring& text) {
    auto& hooks = hostHooks();
    if (hooks.showError)
        hooks.showError(text);
    else
        Dialog::showErrorText(text);
}

void showErrorA(const std::string& text) {
    auto& hooks = hostHooks();
    if (hooks.showErrorA)
        hooks.showErrorA(text);
    else
        Dialog::showErrorA("%s", text.c_str());
}

bool showConfirm(const std::wstring& text) {
    auto& hooks = hostHooks();
    return hooks.showConfirm ? hooks.showConfirm(text) : Dialog::showConfirm(text.c_str(), false);
}

} // namespace Effect
