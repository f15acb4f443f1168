/*
 * Reads and writes palette files as lines of "index=rrggbb|name", keeps the loaded palettes in a
 * map by name beside a list of their registration order, and derives the preset colours from every
 * named entry. loadPalettes must run before the lookups return anything: it fills palettes_
 * through registerPalette and ends in reloadPresetColor. Every later change of names or files runs
 * that rebuild again, directly or through a full reload, inside the installed update section. Each
 * rebuild bumps a process-wide counter that readers poll.
 */
#include "effect/palette.h"

#include "core/exception.h"
#include "core/file.h"
#include "core/file_name.h"
#include "core/log.h"
#include "core/ordering.h"
#include "core/text.h"
#include "effect/effect_host.h"
#include "effect/file_name_part.h"
#include "platform/system/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace Effect {

namespace {

// Six hexadecimal digits between blanks; false for any other text.
bool readColor(const std::string& field, std::array<float, 4>& color) {
    // Blanks are trimmed from both ends only, so " ff8000 " passes (first 1, last 6). Each channel
    // is two digits over 255: "ff", "80" and "00" give 1.0, 128/255 ≈ 0.502 and 0.
    const size_t first = field.find_first_not_of(' ');
    if (first == std::string::npos)
        return false;
    const size_t last = field.find_last_not_of(' ');
    if (last - first + 1 != 6)
        return false;
    for (int k = 0; k < 3; ++k) {
        const int high = System::hexDigitValue(static_cast<unsigned char>(field[first + 2 * k]));
        const int low = System::hexDigitValue(static_cast<unsigned char>(field[first + 2 * k + 1]));
        if (high < 0 || low < 0)
            return false;
        color[k] = (high * 16 + low) / 255.0f;
    }
    color[3] = 1;
    return true;
}

std::string colorText(const std::array<float, 4>& color) {
    char text[8];
    int bytes[3];
    for (int k = 0; k < 3; ++k)
        bytes[k] = std::clamp(static_cast<int>(std::lroundf(255.0f * color[k])), 0, 255);
    std::snprintf(text, sizeof text, "%02x%02x%02x", bytes[0], bytes[1], bytes[2]);
    return text;
}


std::atomic<uint64_t> presetColorRebuilds{0};

// Runs the change through the installed section when one is set, otherwise directly, so callers
// behave the same with or without an edit model.
void runUpdateSection(const std::function<void()>& change) {
    if (const auto& section = PaletteManager::updateSection())
        section(change);
    else
        change();
}

} // namespace

// --- files ---

void PaletteDefine::savePaletteFile(const std::wstring& path, const std::vector<PaletteEntry>& entries) {
    System::Log::info("Effect::PaletteDefine::savePaletteFile", L"save palette file : %ls", path.c_str());
    // Every entry is written, named or not, with its position as the index, so a file read back
    // fills the same slots.
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i) {
        text += std::to_string(i);
        text += '=';
        text += colorText(entries[i].color);
        if (!entries[i].name.empty()) {
            text += '|';
            text += System::toUtf8(entries[i].name);
        }
        text += "\r\n";
    }
    // The whole text goes to replaceFile in one call; a failure throws out of the save, and the
    // caller decides how to report it.
    if (!Platform::replaceFile(System::toUtf8(path), text.data(), text.size()))
        throw System::makeLastErrorException("CreateFile", "Effect::PaletteDefine::savePaletteFile");
}

bool PaletteDefine::readPaletteFile(const std::wstring& path, std::vector<PaletteEntry>& entries) {
    std::ifstream in(System::toUtf8(path), std::ios::binary);
    if (!in)
        return false;
    // Every slot starts as black, alpha 1, unnamed, so slots the file leaves out or names only in
    // bad lines stay black. A later line for the same index replaces an earlier one.
    entries.assign(Palette::EntryCount, PaletteEntry{});
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        // A line with a second '=' splits into three fields and is skipped whole, which is why
        // setColorName refuses '=' in a name.
        const auto fields = System::split(line, '=');
        if (fields.size() != 2)
            continue;
        const auto& indexText = fields[0];
        if (indexText.empty() || !std::all_of(indexText.begin(), indexText.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // At most four digits keeps stoul far from overflow; a number that fits but is 64 or more,
        // such as "0064", is still dropped by the bound check below.
        if (indexText.size() > 4)
            continue;
        const size_t index = std::stoul(indexText);
        if (index >= entries.size())
            continue;
        // Only the text before the first '|' is the colour and the next field the name: in
        // "3=ff0000|red|x" the name is "red" and "|x" is ignored.
        const auto parts = System::split(fields[1], '|');
        PaletteEntry entry;
        if (!readColor(parts[0], entry.color))
            continue;
        // A name with a control character cannot be written back as it was read (a line end inside it
        // ends the line): the colour stays without a name, as a name given in the window would be refused.
        if (parts.size() >= 2 && std::none_of(parts[1].begin(), parts[1].end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
            }))
            entry.name = System::toWide(parts[1]);
        entries[index] = std::move(entry);
    }
    return true;
}

PresetColorDefine::PresetColorDefine(std::wstring nameText, const std::array<float, 4>& colorValue, int32_t order)
    : Menu::MenuDefineBase("Color", nameText.c_str(), order, L"", true, settingsIni()), name(std::move(nameText)),
      color(colorValue) {}

// --- manager ---

PaletteManager::UpdateSection& PaletteManager::updateSection() {
    // A function-local static: one section shared by every manager, empty until something assigns
    // it.
    static UpdateSection section;
    return section;
}

std::wstring PaletteManager::getPalettePath(const std::wstring& name) {
    if (name.empty())
        throw System::makeException("Effect::PaletteManager::getPalettePath", "invalid palette name.");
    return System::FileName::expanded(L"%Default%/" + toFileNamePart(name, FileNamePart::Stem) + L".palette");
}

std::wstring PaletteManager::getPaletteName(const std::wstring& path) {
    return fromFileNamePart(System::FileName::getStem(path));
}

std::vector<PaletteEntry> PaletteManager::getDefaultEntries() {
    struct Base {
        float r, g, b;
        const wchar_t* name;
    };
    // Eight base colours, one per row of eight entries.
    static const Base bases[] = {{1, 1, 1, L"white"}, {1, 0, 0, L"red"},  {1, 1, 0, L"yellow"},  {0, 1, 0, L"green"},
                                 {0, 1, 1, L"aqua"},  {0, 0, 1, L"blue"}, {1, 0, 1, L"magenta"}, {0, 0, 0, L"black"}};
    std::vector<PaletteEntry> entries(Palette::EntryCount);
    for (size_t r = 0; r < 8; ++r) {
        for (size_t k = 0; k < 8; ++k) {
            // Each row fades in eighths from the full base: k 0 gives factor 1, k 7 gives 0.125,
            // so entry 15 is red at (0.125, 0, 0). Only the first entry of a row is named, and the
            // black row is black in all eight.
            const float factor = static_cast<float>(8 - k) / 8.0f;
            auto& entry = entries[8 * r + k];
            entry.color = {bases[r].r * factor, bases[r].g * factor, bases[r].b * factor, 1};
            if (k == 0)
                entry.name = bases[r].name;
        }
    }
    return entries;
}

void PaletteManager::loadPalettes() {
    // registered_ is cleared with the map so getFirstPalette never names a palette that is gone;
    // the preset colours are rebuilt at the end from what palettes_ now holds.
    presetColors_.clear();
    palettes_.clear();
    registered_.clear();
    for (const auto& entry : System::File::getFileList(L"%Default%/*.palette", L"%Default%"))
        registerPalette(entry.path);
    // Only when no file registered. The made palette stays registered in memory even if its save
    // fails, since savePalette reports the failure but undoes nothing.
    if (palettes_.empty()) {
        auto palette = std::make_shared<Palette>();
        palette->name = L"default";
        palette->entries = getDefaultEntries();
        palettes_.emplace(palette->name, PaletteDefine(palette));
        registered_.push_back(palette->name);
        savePalette(*palette);
    }
    reloadPresetColor();
}

void PaletteManager::registerPalette(const std::wstring& path) {
    const std::wstring name = getPaletteName(path);
    try {
        auto palette = std::make_shared<Palette>();
        palette->name = name;
        // An empty name or a file that cannot be opened returns without any message; bad lines
        // inside a readable file are skipped by readPaletteFile.
        if (name.empty() || !PaletteDefine::readPaletteFile(path, palette->entries))
            return;
        // emplace keeps the first palette of a name; the second is dropped before it reaches
        // registered_.
        if (!palettes_.emplace(name, PaletteDefine(palette)).second) {
            showError(System::formatString(L"Failed to register palette. [%ls]\n\n%ls", name.c_str(),
                                           L"Duplicate params with the same key exist."));
            return;
        }
        registered_.push_back(name);
        System::Log::info("Effect::PaletteManager::registerPalette", L"register palette [%ls]", name.c_str());
    } catch (const std::exception& e) {
        std::string text = "Failed to register palette. [";
        text += System::toUtf8(path);
        text += "]\n\n";
        text += e.what();
        showErrorA(text);
    }
}

uint64_t PaletteManager::presetColorSerial() { return presetColorRebuilds.load(std::memory_order_acquire); }

void PaletteManager::reloadPresetColor() {
    // The counter moves before the map is touched, on every rebuild, whether or not any named
    // colour changed.
    presetColorRebuilds.fetch_add(1, std::memory_order_acq_rel);
    presetColors_.clear();
    // getPaletteList is sorted by palette name, so among equal colour names the one in the palette
    // first in that order wins.
    for (const auto& item : getPaletteList()) {
        for (const auto& entry : item.palette->entries) {
            if (entry.name.empty())
                continue;
            // The order is taken before the duplicate test and never reset, so skipped duplicates
            // use a number too. Each rebuild hands out numbers above the last: 10 named entries
            // get 0 to 9, and the next rebuild gives them 10 to 19.
            const int32_t order = colorOrder_++;
            if (presetColors_.contains(entry.name))
                continue;
            presetColors_.emplace(entry.name, std::make_unique<PresetColorDefine>(entry.name, entry.color, order));
            System::Log::info("Effect::PaletteManager::reloadPresetColor", L"register preset color [%ls]",
                              entry.name.c_str());
        }
    }
}

bool PaletteManager::savePalette(const Palette& palette) {
    try {
        PaletteDefine::savePaletteFile(getPalettePath(palette.name), palette.entries);
        return true;
    } catch (const std::exception&) {
        showErrorA("パレットの保存に失敗しました");
        return false;
    }
}

void PaletteManager::setColorName(const std::wstring& paletteName, size_t index,
                                  const std::optional<std::wstring>& name) {
    Palette* target = findPalette(paletteName);
    if (!target || index >= target->entries.size())
        return;
    // The file holds a name up to the end of its line, "|" separates it from the colour, and a line
    // with a second "=" is skipped whole.
    if (name && std::any_of(name->begin(), name->end(),
                            [](wchar_t c) { return c < 0x20 || c == 0x7f || c == L'|' || c == L'='; }))
        return;
    // An empty name counts as clearing, the same as no name.
    if (name && !name->empty()) {
        for (const auto& item : getPaletteList()) {
            bool cleared = false;
            // The name is taken off every entry that holds it, the target palette included, before
            // it is set, so exactly one entry keeps it afterwards.
            for (auto& entry : item.palette->entries) {
                if (entry.name == *name) {
                    entry.name.clear();
                    cleared = true;
                }
            }
            // Other palettes are saved only when they lost the name; the target is saved once at
            // the end with both its cleared and its new name.
            if (cleared && item.palette != target)
                savePalette(*item.palette);
        }
        target->entries[index].name = *name;
    } else {
        target->entries[index].name.clear();
    }
    savePalette(*target);
    // Rebuilt even when only the target changed, since a moved or cleared name changes which
    // preset colours exist.
    runUpdateSection([this] { reloadPresetColor(); });
}

bool PaletteManager::renamePalette(const std::wstring& oldName, const std::wstring& newName, bool replace) {
    bool renamed = false;
    try {
        if (!findPalette(oldName))
            throw System::makeExceptionFormat("Effect::PaletteManager::renamePalette", "palette not found.", L"%ls",
                                              oldName.c_str());
        // Same name: true at once, with no file touched and no reload.
        if (newName == oldName)
            return true;
        const std::wstring from = getPalettePath(oldName);
        // An empty new name throws here; it is shown in the error box, and the call ends with a
        // reload and false.
        const std::wstring to = getPalettePath(newName);
        if (replace) {
            // One move over the other file: the other palette stays whole until it has gone.
            const bool other = findPalette(newName) || access(System::toUtf8(to).c_str(), F_OK) == 0;
            if (::rename(System::toUtf8(from).c_str(), System::toUtf8(to).c_str()) != 0)
                throw System::makeLastErrorException("MoveFileEx", "Effect::PaletteManager::renamePalette");
            if (other)
                System::Log::info("Effect::PaletteManager::removePalette", L"remove palette : %ls", newName.c_str());
        } else {
            // Refused rather than replaced: the palette of that name would be lost. The move itself
            // refuses a file made meanwhile too.
            if (findPalette(newName) || access(System::toUtf8(to).c_str(), F_OK) == 0)
                throw System::makeExceptionFormat("Effect::PaletteManager::renamePalette",
                                                  "palette already exists.", L"%ls", newName.c_str());
            if (!Platform::renameNoReplace(System::toUtf8(from), System::toUtf8(to)))
                throw System::makeLastErrorException("MoveFileEx", "Effect::PaletteManager::renamePalette");
        }
        renamed = true;
    } catch (const std::exception& e) {
        showErrorA(e.what());
    }
    // Reloaded after success and failure alike, so the palettes in memory follow the files as they
    // now are.
    runUpdateSection([this] { loadPalettes(); });
    return renamed;
}

bool PaletteManager::removePalette(const std::wstring& name) {
    bool found = false;
    try {
        const std::string path = System::toUtf8(getPalettePath(name));
        // The file goes first. A missing file (ENOENT) is no error, while any other failure keeps
        // the palette registered and returns false.
        if (::unlink(path.c_str()) == 0)
            found = true;
        else if (errno != ENOENT)
            throw System::makeLastErrorException("DeleteFile", "Effect::PaletteManager::removePalette");
    } catch (const std::exception& e) {
        showErrorA(e.what());
        return false;
    }
    // found is true when either the file or the registered palette existed, so a palette
    // registered without its file still counts.
    if (palettes_.erase(name) != 0) {
        found = true;
        std::erase(registered_, name);
    }
    if (found) {
        System::Log::info("Effect::PaletteManager::removePalette", L"remove palette : %ls", name.c_str());
        runUpdateSection([this] { reloadPresetColor(); });
    }
    return found;
}

std::vector<PaletteManager::PaletteItem> PaletteManager::getPaletteList() const {
    std::vector<PaletteItem> list;
    list.reserve(palettes_.size());
    for (const auto& [name, define] : palettes_) {
        // Label and group stay empty unless the name splits below.
        PaletteItem item{name, L"", define.palette.get()};
        const size_t dot = name.find(L'.');
        // Exactly one dot with text on both sides: "warm.reds" gives group "warm" and label
        // "reds", while "a.b.c", ".x" and "x." stay ungrouped.
        if (dot != std::wstring::npos && dot > 0 && dot + 1 < name.size() && name.find(L'.', dot + 1) == std::wstring::npos) {
            item.group = name.substr(0, dot);
            item.label = name.substr(dot + 1);
        }
        list.push_back(std::move(item));
    }
    // The map has no order of its own, so the list is sorted by name; reloadPresetColor and
    // getPaletteGroupNames depend on this order.
    std::sort(list.begin(), list.end(),
              [](const PaletteItem& a, const PaletteItem& b) { return System::lessUtf16(a.palette->name, b.palette->name); });
    return list;
}

std::vector<std::wstring> PaletteManager::getPaletteGroupNames() const {
    std::vector<std::wstring> groups;
    for (const auto& item : getPaletteList()) {
        // Groups appear in the order of their first palette in the sorted list; the linear find
        // keeps each once.
        if (!item.group.empty() && std::find(groups.begin(), groups.end(), item.group) == groups.end())
            groups.push_back(item.group);
    }
    return groups;
}

std::vector<PresetColorDefine*> PaletteManager::getPresetColorList() const {
    std::vector<PresetColorDefine*> list;
    list.reserve(presetColors_.size());
    for (const auto& [name, define] : presetColors_)
        list.push_back(define.get());
    // The order numbers come from reloadPresetColor; the colour's name is handed over as the name
    // key.
    System::sortByOrderThenName(list, [](const PresetColorDefine& define) { return std::wstring_view(define.name); });
    return list;
}

std::vector<std::wstring> PaletteManager::getPresetColorLabels() const {
    std::vector<std::wstring> labels;
    for (const PresetColorDefine* define : getPresetColorList()) {
        // Empty labels are left out and each label is kept once, in the order of the preset colour
        // list.
        if (!define->label.empty() && std::find(labels.begin(), labels.end(), define->label) == labels.end())
            labels.push_back(define->label);
    }
    return labels;
}

Palette* PaletteManager::findPalette(const std::wstring& name) const {
    const auto it = palettes_.find(name);
    // Unlike getPalette, no share is handed out, so the pointer does not keep the palette alive
    // once loadPalettes or removePalette drops the map entry.
    return it == palettes_.end() ? nullptr : it->second.palette.get();
}

std::shared_ptr<Palette> PaletteManager::getPalette(const std::wstring& name) const {
    const auto it = palettes_.find(name);
    return it == palettes_.end() ? nullptr : it->second.palette;
}

std::shared_ptr<Palette> PaletteManager::getFirstPalette() const {
    return registered_.empty() ? nullptr : getPalette(registered_.front());
}

PresetColorDefine* PaletteManager::findPresetColor(const std::wstring& name) const {
    const auto it = presetColors_.find(name);
    return it == presetColors_.end() ? nullptr : it->second.get();
}

bool PaletteManager::findColor(const std::wstring& name, std::array<float, 4>& color) const {
    const PresetColorDefine* define = findPresetColor(name);
    if (!define)
        return false;
    // The colour is copied, so the caller's array stays valid after later rebuilds.
    color = define->color;
    return true;
}

} // namespace Effect
