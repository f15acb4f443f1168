// Fuzzes the palette files: the first line of the input is a colour name, the rest a palette file.
// Any file reads into 64 colours in 0 .. 1 without crashing; what it reads is written and read back
// the same; the manager registers it under its file's name; a name the manager gives a colour is
// still there when the palettes are read again from their files; and a palette name comes back
// from its file name.

#include "core/log.h"
#include "core/text.h"
#include "effect/effect_host.h"
#include "effect/palette.h"
#include "tests/fuzz/user_files/fuzz_folder.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

using namespace UserFileFuzz;

namespace {

bool sameEntries(const std::vector<Effect::PaletteEntry>& a, const std::vector<Effect::PaletteEntry>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].color != b[i].color || a[i].name != b[i].name)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietStart();
    Effect::hostHooks().showError = [](const std::wstring&) {};
    Effect::hostHooks().showErrorA = [](const std::string&) {};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string nameLine = newline == std::string::npos ? input : input.substr(0, newline);
    const std::string file = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    const size_t index = size > 0 ? data[0] % Effect::Palette::EntryCount : 0;

    const std::filesystem::path folder = appData() / "Default";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    writeFile(folder / "fuzz.palette", file.data(), file.size());

    std::vector<Effect::PaletteEntry> entries;
    if (!Effect::PaletteDefine::readPaletteFile((folder / "fuzz.palette").wstring(), entries))
        fail("a palette file that is there does not read");
    if (entries.size() != Effect::Palette::EntryCount)
        fail("a palette without 64 colours");
    for (const auto& entry : entries) {
        for (int k = 0; k < 3; ++k)
            if (!(entry.color[k] >= 0 && entry.color[k] <= 1))
                fail("a colour outside 0 .. 1");
        if (entry.color[3] != 1)
            fail("a colour that is not opaque");
    }
    const std::wstring saved = (appData() / "saved.palette").wstring();
    try {
        Effect::PaletteDefine::savePaletteFile(saved, entries);
    } catch (const std::exception&) {
        fail("what was read cannot be written");
    }
    std::vector<Effect::PaletteEntry> back;
    if (!Effect::PaletteDefine::readPaletteFile(saved, back) || !sameEntries(back, entries))
        fail("a written palette reads back otherwise");

    Effect::PaletteManager manager;
    manager.loadPalettes();
    Effect::Palette* palette = manager.findPalette(L"fuzz");
    if (!palette || manager.paletteCount() != 1 || !sameEntries(palette->entries, entries))
        fail("the manager did not register the file as it reads");
    const std::wstring name = System::toWide(nameLine);
    manager.setColorName(L"fuzz", index, name);
    const std::vector<Effect::PaletteEntry> named = palette->entries;
    manager.loadPalettes();
    palette = manager.findPalette(L"fuzz");
    if (!palette || !sameEntries(palette->entries, named))
        fail("a colour name the manager took is lost by its file");

    if (!name.empty()) {
        try {
            if (Effect::PaletteManager::getPaletteName(Effect::PaletteManager::getPalettePath(name)) != name)
                fail("a palette name does not come back from its file name");
        } catch (const std::exception&) {
            fail("a palette name has no file name");
        }
    }
    return 0;
}
