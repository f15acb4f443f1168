#pragma once
// What the desktop says about input timing, the screen, memory and the user-interface language.
// Values the desktop does not give are left unset; the caller keeps its defaults.

#include <cstdint>
#include <optional>
#include <string>

namespace Platform {

// Measured on the calling thread; the Qt values need a QGuiApplication and are unset without one.
struct SystemValues {
    std::optional<int> keyRepeatDelay;    // ms before a held key repeats
    std::optional<int> keyRepeatInterval; // ms between repeats
    std::optional<int> caretBlinkTime;    // ms between caret on and off
    std::optional<int> dragSize;          // pixels a press must move to start a drag
    std::optional<int> doubleClickTime;   // ms
    std::optional<int> screenWidth;       // device pixels of the primary screen
    std::optional<int> screenHeight;
    std::optional<double> systemDpi; // logical DPI of the primary screen
};
SystemValues querySystemValues();

// Installed memory in kilobytes; unset (errno set) when the system does not say.
std::optional<uint64_t> physicalMemoryKilobytes();

// The language of the user interface as a lower-case ISO 639 code ("ja", "en"), from the first of
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set and not empty; empty for the "C" and "POSIX"
// locales and when none is set.
std::string userInterfaceLanguage();

} // namespace Platform
