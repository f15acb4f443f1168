#pragma once
// Palettes of the colour window: named sets of 64 colours, each colour optionally named, stored one
// per file ("%Default%/<name>.palette"). Every named colour is also a preset colour: a menu entry of
// kind "Color" for the preset colour menus.
//
// Palette names typed by the user are kept as typed; in file names the characters that could leave
// the folder, hide the file or change how the name is read back ("%", ".", "/", "\", ":" and control
// characters) are written as "%" and two hexadecimal digits, and read back when files are listed.
// Every file is replaced atomically, so a failed save keeps the old file.
//
// Ownership: the manager owns the palettes and the preset colours; the effect registry owns the
// manager. Threads: UI thread only.

#include "media/menu_define_base.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Effect {

struct PaletteEntry {
    std::array<float, 4> color{0, 0, 0, 1}; // red, green, blue, alpha (always 1)
    std::wstring name;                      // empty when unnamed
};

struct Palette {
    static constexpr size_t EntryCount = 64;

    std::wstring name;
    std::vector<PaletteEntry> entries = std::vector<PaletteEntry>(EntryCount);
};

class PaletteDefine {
public:
    explicit PaletteDefine(std::shared_ptr<Palette> palette) : palette(std::move(palette)) {}

    // Writes "index=rrggbb" (and "|name" for a named entry) per entry, CR LF lines, atomically.
    // Logs "save palette file : %s". Throws when the file cannot be written.
    static void savePaletteFile(const std::wstring& path, const std::vector<PaletteEntry>& entries);
    // The entries of a palette file; false when it cannot be opened. Bad lines are skipped.
    static bool readPaletteFile(const std::wstring& path, std::vector<PaletteEntry>& entries);

    std::shared_ptr<Palette> palette;
};

class PresetColorDefine : public Menu::MenuDefineBase {
public:
    // The menu part: kind "Color", the colour's name, the order, no group, visible.
    PresetColorDefine(std::wstring name, const std::array<float, 4>& color, int32_t order);
    const wchar_t* getName() override { return name.c_str(); }

    std::wstring name;
    std::array<float, 4> color;
};

class PaletteManager {
public:
    // Runs a change inside an edit transaction that reports every object changed and refreshes the
    // time-control window. Installed by the edit model while it lives; empty: the change runs as it
    // is.
    using UpdateSection = std::function<void(const std::function<void()>& change)>;
    static UpdateSection& updateSection();

    // One row of getPaletteList: a name "group.label" with exactly one dot is listed under its group.
    struct PaletteItem {
        std::wstring label;
        std::wstring group;
        Palette* palette;
    };

    // Empties everything, registers every "%Default%/*.palette" file, creates and saves the palette
    // "default" when none was registered, then rebuilds the preset colours.
    void loadPalettes();
    // Reads one file and registers it under the name of its file. Unreadable: nothing, silently;
    // a name already registered: error box, the first stays.
    void registerPalette(const std::wstring& path);
    // Rebuilds the preset colours from the named entries of every palette in name order; the first
    // colour of a name wins.
    void reloadPresetColor();
    // Saves the palette to its file; false (after the error box "パレットの保存に失敗しました") when
    // that fails, the palette in memory keeping the change.
    bool savePalette(const Palette& palette);
    // Names entry index of the palette (unique over all palettes: the name is taken off other
    // entries, whose palettes are saved) or clears its name, saves, and rebuilds the preset colours
    // inside an update section. A name the file cannot hold (control characters, "|", "=") changes nothing.
    void setColorName(const std::wstring& paletteName, size_t index, const std::optional<std::wstring>& name);
    // Renames a palette and its file, then reloads every palette inside an update section. A new
    // name that is already a palette or a file is refused with an error box, so no palette is lost,
    // unless `replace` (the user agreed to overwrite it): then the file is moved over the other in
    // one step, and a failed move leaves both. False when nothing was renamed.
    bool renamePalette(const std::wstring& oldName, const std::wstring& newName, bool replace = false);
    // Takes a palette away for good: unregisters it, deletes its file and rebuilds the preset colours
    // inside an update section. The way to let another palette take its name once the user agreed
    // to overwrite it. A file that cannot be deleted is reported in an error box and the palette
    // stays; false then, and when there is neither such a palette nor its file.
    bool removePalette(const std::wstring& name);

    std::vector<PaletteItem> getPaletteList() const;
    std::vector<std::wstring> getPaletteGroupNames() const;
    std::vector<PresetColorDefine*> getPresetColorList() const;
    std::vector<std::wstring> getPresetColorLabels() const;

    Palette* findPalette(const std::wstring& name) const;
    // The palette of that name shared with the registry (null when none): edits of its entries are
    // seen by every holder until the palettes are loaded again.
    std::shared_ptr<Palette> getPalette(const std::wstring& name) const;
    // The palette registered first (loadPalettes registers the files in folder order, "default"
    // when there was none); null before any was registered.
    std::shared_ptr<Palette> getFirstPalette() const;
    PresetColorDefine* findPresetColor(const std::wstring& name) const;
    // The colour of the preset colour of that name (exact text); false when there is none. Render
    // workers ask it under the shared edit lock; the preset colours change only inside edits.
    bool findColor(const std::wstring& name, std::array<float, 4>& color) const;
    size_t paletteCount() const { return palettes_.size(); }
    // Counts the rebuilds of the preset colours of every manager: a picture drawn with named colours
    // is drawn again once it moved on. Changed inside edits, read by render workers.
    static uint64_t presetColorSerial();

    // The file of a palette: "%Default%/" + the escaped name + ".palette". An empty name throws
    // "invalid palette name.".
    static std::wstring getPalettePath(const std::wstring& name);
    // The palette name of a file name's stem, escapes read back.
    static std::wstring getPaletteName(const std::wstring& path);
    // The 64 colours of the palette made when there is none.
    static std::vector<PaletteEntry> getDefaultEntries();

private:
    std::unordered_map<std::wstring, PaletteDefine> palettes_;
    std::vector<std::wstring> registered_; // names in registration order
    std::unordered_map<std::wstring, std::unique_ptr<PresetColorDefine>> presetColors_;
    int32_t colorOrder_ = 0;
};

} // namespace Effect
