/*
 * The lookup tables are function-local statics, built on the first call (C++ makes that start
 * thread-safe) and returned by reference, so callers never copy them. All but one are const after
 * construction. The font-face map is returned mutable and empty, and the map and its mutex are
 * separate accessors, so every caller must lock fontFaceMutex() itself around each use of
 * fontFaceNames().
 */
#include "core/tables.h"

namespace System::Table {

const std::array<NamedColor, 8>& namedColors() {
    // The components run from 0 to 1 with full alpha, and the order is the palette order, white
    // first.
    static const std::array<NamedColor, 8> colors{{
        {1, 1, 1, 1, L"white"},
        {1, 0, 0, 1, L"red"},
        {1, 1, 0, 1, L"yellow"},
        {0, 1, 0, 1, L"green"},
        {0, 1, 1, 1, L"aqua"},
        {0, 0, 1, 1, L"blue"},
        {1, 0, 1, 1, L"magenta"},
        {0, 0, 0, 1, L"black"},
    }};
    return colors;
}

const std::unordered_map<std::string, ScriptObjectKind>& scriptObjectKinds() {
    static const std::unordered_map<std::string, ScriptObjectKind> kinds{
        {"movie", ScriptObjectKind::Movie},
        {"image", ScriptObjectKind::Image},
        {"text", ScriptObjectKind::Text},
        {"figure", ScriptObjectKind::Figure},
        {"plane", ScriptObjectKind::Plane},
        {"framebuffer", ScriptObjectKind::FrameBuffer},
        {"tempbuffer", ScriptObjectKind::TempBuffer},
        {"layer", ScriptObjectKind::Layer},
        {"before", ScriptObjectKind::Before},
    };
    return kinds;
}

const std::unordered_map<std::string, int>& scriptBlendNames() {
    // No name maps to 13 through 19, so those numbers cannot come from a script name.
    static const std::unordered_map<std::string, int> names{
        {"none", 0},       {"add", 1},         {"sub", 2},   {"mul", 3},        {"screen", 4},
        {"overlay", 5},    {"light", 6},       {"dark", 7},  {"brightness", 8}, {"chroma", 9},
        {"shadow", 10},    {"light_dark", 11}, {"diff", 12}, {"alpha_add", 20}, {"alpha_add2", 21},
        {"alpha_max", 22}, {"alpha_sub", 23},
    };
    return names;
}

namespace {

std::unordered_map<int, std::wstring> buildKeyNames() {
    std::unordered_map<int, std::wstring> names;
    // Code 0 maps to an empty text, so "no key" shows as nothing.
    names.emplace(0, L"");
    // Letters follow from the code: 65 gives "A" and 90 gives "Z"; digits 48 to 57 give "0" to
    // "9".
    for (int i = 0; i < 26; ++i)
        names.emplace(65 + i, std::wstring(1, static_cast<wchar_t>(L'A' + i)));
    for (int i = 0; i < 10; ++i)
        names.emplace(48 + i, std::wstring(1, static_cast<wchar_t>(L'0' + i)));
    // 112 gives "F1" and 123 gives "F12"; 96 to 105 give "0 (NumPad)" to "9 (NumPad)".
    for (int i = 0; i < 12; ++i)
        names.emplace(112 + i, L"F" + std::to_wstring(i + 1));
    for (int i = 0; i < 10; ++i)
        names.emplace(96 + i, std::to_wstring(i) + L" (NumPad)");
    const std::pair<int, const wchar_t*> others[] = {
        {8, L"BackSpace"},    {9, L"Tab"},          {13, L"Enter"},       {32, L"Space"},
        {45, L"Insert"},      {46, L"Delete"},      {36, L"Home"},        {35, L"End"},
        {33, L"PageUp"},      {34, L"PageDown"},    {38, L"↑"},           {40, L"↓"},
        {37, L"←"},           {39, L"→"},           {111, L"/ (NumPad)"}, {106, L"* (NumPad)"},
        {109, L"- (NumPad)"}, {107, L"+ (NumPad)"}, {110, L". (NumPad)"},
    };
    // emplace keeps an existing entry, so if a code appeared twice, the earlier range would win;
    // none of these codes falls into the ranges above.
    for (const auto& [code, name] : others)
        names.emplace(code, name);
    return names;
}

} // namespace

const std::unordered_map<int, std::wstring>& keyNames() {
    // The table is built by one call on first use and is shared after that.
    static const std::unordered_map<int, std::wstring> names = buildKeyNames();
    return names;
}

std::map<int, std::wstring>& fontFaceNames() {
    static std::map<int, std::wstring> names;
    return names;
}

std::mutex& fontFaceMutex() {
    // Font items are created on the UI thread and read while projects load and render on workers.
    static std::mutex mutex;
    return mutex;
}

} // namespace System::Table
