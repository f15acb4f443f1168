// The host services the effect items and parameter sections link against, without the settings and
// translation services: no translation, and an old-script key map of the fuzz target's own.

#include "core/ini_file.h"
#include "effect/effect_host.h"

namespace Effect {

std::wstring translateEffect(const std::wstring& text) { return text; }

bool translationActive() { return false; }

System::IniFile* effectConfig() {
    static System::IniFile config;
    static const bool loaded = [] {
        config.loadMemory("[OldScript.fuzz]\nold=X\nlost=missing\n");
        return true;
    }();
    (void)loaded;
    return &config;
}

} // namespace Effect
