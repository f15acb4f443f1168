#pragma once
// Constant tables the whole program looks up: named colours, default window placements, zoom steps,
// file-dialog filters, shared regular expressions, script name maps, key names, output format names
// and waveform presets, plus the font-face map that the font items fill.
//
// Every table is read-only and safe to read from any thread. Tables that need construction are built
// on first use behind an accessor (so static initialisers of other files may already read them);
// plain data is constexpr.

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace System::Table {

// Base of the default colour palette, white first.
struct NamedColor {
    float red;
    float green;
    float blue;
    float alpha;
    std::wstring name;
};
const std::array<NamedColor, 8>& namedColors();

// Default placement of a docked window: fractions of the main window's client area, the dock area
// and whether it is shown on the first start. A window client takes these as the defaults of its
// settings "left", "top", "right", "bottom", "area" and "hide" (= !shown).
struct WindowPlacement {
    float left;
    float top;
    float right;
    float bottom;
    int area;
    int shown;
};
// clang-format off
inline constexpr WindowPlacement explorerPlacement{0.0f, 0.0f, 0.2f, 0.7f, 0, 1};        // "Window.explorer"
inline constexpr WindowPlacement furtherExplorerPlacement{0.0f, 0.0f, 0.2f, 0.7f, 0, 0}; // explorers 1..N-1
inline constexpr WindowPlacement sceneListPlacement{0.0f, 0.7f, 0.2f, 1.0f, 0, 1};       // "Window.scene.list"
inline constexpr WindowPlacement objectListPlacement{0.8f, 0.0f, 1.0f, 0.3f, 1, 1};      // "Window.object.list"
inline constexpr WindowPlacement settingPlacement{0.8f, 0.3f, 1.0f, 0.7f, 1, 1};         // "Window.setting"
inline constexpr WindowPlacement colorSettingPlacement{0.8f, 0.7f, 1.0f, 1.0f, 1, 0};    // "Window.setting.color"
inline constexpr WindowPlacement previewPlacement{0.2f, 0.0f, 0.8f, 0.7f, 2, 1};         // "Window.preview"
inline constexpr WindowPlacement editPlacement{0.2f, 0.7f, 0.5f, 1.0f, 3, 1};            // "Window.edit" (timeline)
inline constexpr WindowPlacement timeSettingPlacement{0.5f, 0.7f, 0.8f, 1.0f, 3, 0};     // "Window.setting.time"
inline constexpr WindowPlacement textSettingPlacement{0.5f, 0.7f, 0.8f, 1.0f, 3, 0};     // "Window.setting.text"
inline constexpr WindowPlacement layerSettingPlacement{0.5f, 0.7f, 0.8f, 1.0f, 3, 0};    // "Window.layer.setting"
inline constexpr WindowPlacement logPlacement{0.0f, 0.7f, 1.0f, 1.0f, 4, 0};             // "Window.log"
inline constexpr WindowPlacement pluginWindowPlacement{0.0f, 0.7f, 1.0f, 1.0f, 4, 0};    // generic plug-in windows
// clang-format on

// The placement of media explorer number index (0 is the first, shown one).
constexpr const WindowPlacement& explorerPlacementOf(int index) {
    return index == 0 ? explorerPlacement : furtherExplorerPlacement;
}

// Zoom steps of the zoom gauge, ascending.
// clang-format off
inline constexpr std::array<int, 27> zoomSteps{20,   30,   40,    50,    75,    100,   150,   200,   300,
                                               400,  500,  750,   1000,  1500,  2000,  3000,  4000,  5000,
                                               7500, 10000, 15000, 20000, 30000, 40000, 50000, 75000, 100000};
// clang-format on

// File-dialog filters: label and pattern list pairs, each NUL-terminated, the list ended by an empty
// string (the array's own terminator supplies the final NUL).
inline constexpr wchar_t projectFilter[] = L"ProjectFile (*.kvp2)\0*.kvp2\0AllFile (*.*)\0*.*\0";
inline constexpr wchar_t sceneFilter[] = L"SceneFile (*.scene)\0*.scene\0AllFile (*.*)\0*.*\0";
inline constexpr wchar_t svgFilter[] = L"SvgFile (*.svg)\0*.svg\0AllFile (*.*)\0*.*\0";
inline constexpr wchar_t objFilter[] = L"ObjFile (*.obj)\0*.obj\0";
inline constexpr wchar_t allFileFilter[] = L"AllFile (*.*)\0*.*\0";

// Kinds of source a script's load function can load, looked up by name. The script engine keeps the
// loader of each kind.
enum class ScriptObjectKind { Movie, Image, Text, Figure, Plane, FrameBuffer, TempBuffer, Layer, Before };
const std::unordered_map<std::string, ScriptObjectKind>& scriptObjectKinds();

// Blend option names of scripts to blend-mode numbers (0..12 are those of the blend-mode choice list;
// 20..23 exist only for scripts).
const std::unordered_map<std::string, int>& scriptBlendNames();

// Text shown for a shortcut key, by virtual-key code.
const std::unordered_map<int, std::wstring>& keyNames();

// Format names of a file output; the position is the format number.
inline constexpr std::array<const wchar_t*, 3> videoFormatNames{L"RGB24bit", L"RGBA32bit", L"YUY2"};
inline constexpr std::array<const wchar_t*, 2> audioFormatNames{L"PCM16bit", L"PCM(float)32bit"};

// Presets of the waveform image input, copied into its items.
struct WaveformPreset {
    const wchar_t* name;
    int a;
    int b;
    int c;
    int d;
    uint8_t e;
    uint8_t f;
};
inline constexpr std::array<WaveformPreset, 5> waveformPresets{{
    {L"Type1", 0, 0, 0, 0, 0, 0},
    {L"Type2", 200, 100, 50, 50, 0, 0},
    {L"Type3", 32, 40, 25, 25, 1, 0},
    {L"Type4", 0, 0, 0, 0, 1, 0},
    {L"Type5", 40, 40, 80, 0, 1, 1},
}};

// Font face names by position in the font list, filled by the font items on first use. The map is
// the one mutable table here: take fontFaceMutex() around every access.
std::map<int, std::wstring>& fontFaceNames();
std::mutex& fontFaceMutex();

} // namespace System::Table
