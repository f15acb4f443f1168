/*
 * Keeps an ordered registry of reload listeners that the settings service runs, and binds the
 * layout sizes and the default family to it. Binding empties each variable at once; a static
 * initialiser below registers the nine getters, which fill the variables only when
 * runReloadListeners runs.
 */
#include "core/ui_metrics.h"

#include "core/setting_service.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace Setting {

namespace {

struct ListenerEntry {
    const void* owner; // null: never removed
    ReloadListener callable;
};

// Built on first use, so static initialisers of any file may register.
std::vector<ListenerEntry>& listeners() {
    static std::vector<ListenerEntry> list;
    return list;
}

} // namespace

void addReloadListener(ReloadListener listener, const void* owner) {
    listeners().push_back({owner, std::move(listener)});
}

void removeReloadListeners(const void* owner) {
    // A null owner is ignored, so listeners added without one are never removed.
    if (owner)
        std::erase_if(listeners(), [owner](const ListenerEntry& entry) { return entry.owner == owner; });
}

void bindValue(int& variable, std::function<int(SettingService&)> getter) {
    variable = 0;
    // The lambda holds a reference to variable, so the variable must outlive every run.
    addReloadListener(
        [&variable, getter = std::move(getter)](SettingService& service) { variable = getter(service); });
}

void bindValue(std::wstring& variable, std::function<std::wstring(SettingService&)> getter) {
    variable.clear();
    addReloadListener(
        [&variable, getter = std::move(getter)](SettingService& service) { variable = getter(service); });
}

void runReloadListeners(SettingService& service) {
    // Vector order is registration order; erase_if keeps the rest in order.
    for (auto& entry : listeners())
        entry.callable(service);
}

// The variables are constant-initialised, so they exist before any binding below runs.
int WindowSeparatorSize = 0;
int FooterHeight = 0;
int ScrollBarSize = 0;
int SettingItemHeight = 0;
int SettingItemHeightPlus2 = 0;
int TitleHeaderHeight = 0;
int ExplorerHeaderHeight = 0;
int ListItemHeight = 0;
std::wstring DefaultFamily;

namespace {

std::function<int(SettingService&)> layoutInt(const char* key, int defaultValue) {
    // defaultValue goes to toInt as its fallback.
    return
        [key, defaultValue](SettingService& s) { return s.styleLayout.findValue(key).toInt(defaultValue); };
}

// The sum is held to the int range: the height may be the largest int.
std::function<int(SettingService&)> requiredLayoutInt(const char* key, int add = 0) {
    return [key, add](SettingService& s) {
        // toInt gets no fallback here; widening to long long keeps add from overflowing, so
        // 2147483647 plus 2 clamps to 2147483647.
        const long long sum = static_cast<long long>(s.styleLayout.findValue(key).toInt()) + add;
        return static_cast<int>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX));
    };
}

// Runs during static initialisation; its order is the listeners' run order, so SettingItemHeight
// fills before SettingItemHeightPlus2, though each reads the style itself.
const bool bound = [] {
    bindValue(WindowSeparatorSize, layoutInt("WindowSeparatorSize", 5));
    bindValue(FooterHeight, layoutInt("FooterHeight", 24));
    bindValue(ScrollBarSize, layoutInt("ScrollBarSize", 20));
    bindValue(SettingItemHeight, requiredLayoutInt("SettingItemHeight"));
    bindValue(SettingItemHeightPlus2, requiredLayoutInt("SettingItemHeight", 2));
    bindValue(TitleHeaderHeight, layoutInt("TitleHeaderHeight", 22));
    bindValue(ExplorerHeaderHeight, requiredLayoutInt("ExplorerHeaderHeight"));
    bindValue(ListItemHeight, requiredLayoutInt("ListItemHeight"));
    bindValue(DefaultFamily, [](SettingService& s) {
        return s.styleFont.findValue("DefaultFamily").toString(BuiltInDefaultFamily);
    });
    return true;
}();

} // namespace

} // namespace Setting
