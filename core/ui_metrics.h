#pragma once
// Sizes of the user interface that many controls need as plain values, and the default font family.
// Each is a process-wide variable bound, at program load, to a getter that reads it from the style;
// the settings service runs every getter once at the end of its construction (after the high-DPI
// scaling). Until then the numbers are 0 and the family is empty.
//
// Threads: the listeners are registered during static initialisation (or, with an owner, on the UI
// thread) and run on the UI thread while the settings service is built; afterwards the values are only
// read, from any thread.

#include <functional>
#include <string>

namespace Setting {

class SettingService;

using ReloadListener = std::function<void(SettingService&)>;

// Appends a listener; listeners run in registration order. A listener with an owner can be removed
// with it; one without stays for the whole program.
void addReloadListener(ReloadListener listener, const void* owner = nullptr);
// Removes every listener of owner (not null).
void removeReloadListeners(const void* owner);
// Sets variable to 0 (or empty) now and registers a listener that stores getter(service) into it.
// The variable must live for the whole program.
void bindValue(int& variable, std::function<int(SettingService&)> getter);
void bindValue(std::wstring& variable, std::function<std::wstring(SettingService&)> getter);
// Runs every listener with the service, in registration order (the service's last construction step).
void runReloadListeners(SettingService& service);

// From section "Layout" of style.conf. Missing SettingItemHeight, ExplorerHeaderHeight or
// ListItemHeight (or a value that is not a number) fails the construction of the settings service.
extern int WindowSeparatorSize;    // default 5
extern int FooterHeight;           // default 24
extern int ScrollBarSize;          // default 20
extern int SettingItemHeight;      // required
extern int SettingItemHeightPlus2; // SettingItemHeight + 2: the row step of the setting window
extern int TitleHeaderHeight;      // default 22
extern int ExplorerHeaderHeight;   // required
extern int ListItemHeight;         // required
// "DefaultFamily" of section "Font" of style.conf.
extern std::wstring DefaultFamily;
// The family used when style.conf names none; present on a Debian machine with fonts-noto-cjk.
inline constexpr const wchar_t* BuiltInDefaultFamily = L"Noto Sans CJK JP";

} // namespace Setting
