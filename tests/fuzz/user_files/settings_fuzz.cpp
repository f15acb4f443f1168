// Fuzzes the settings service over its files: the first byte sets the screen's DPI (96 .. 264), the
// rest holds korvel2.ini, style.conf, system.conf and effect.conf, separated by form feeds. The
// service starts or refuses to start without a crash. When it starts: a "Layout" or "Font" size that
// read as an integer still reads as one after the high-DPI scaling; and once it has written its
// settings it starts again from them, writing the same file again.

#include "core/high_dpi.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/setting_service.h"
#include "tests/fuzz/user_files/fuzz_folder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

using namespace UserFileFuzz;

namespace {

constexpr std::array<const char*, 4> FileNames = {"korvel2.ini", "style.conf", "system.conf", "effect.conf"};

bool readsAsInt(const System::IniFile::VALUE& value) {
    try {
        (void)value.toInt();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The sizes of a section of the file as written that read as integers.
void checkScaled(System::IniFile& file, const char* name, const System::IniFile::SectionRef& scaled) {
    if (!scaled.exists())
        return;
    const auto original = file.getSection(name);
    if (!original.exists())
        return;
    for (const auto& [key, value] : *original.section) {
        const auto* after = scaled.section->find(key);
        if (!after)
            fail("a style key lost by the scaling");
        std::string size = value.text.substr(0, value.text.find(','));
        System::IniFile::VALUE sizeValue = value;
        sizeValue.text = size;
        System::IniFile::VALUE scaledSize = *after;
        scaledSize.text = after->text.substr(0, after->text.find(','));
        if (readsAsInt(sizeValue) && !readsAsInt(scaledSize))
            fail("a size that read as an integer does not after the high-DPI scaling");
    }
}

// Starts the service; null when it refuses to start.
std::unique_ptr<Setting::SettingService> start() {
    try {
        return std::make_unique<Setting::SettingService>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const double dpi = 96.0 + 24.0 * (data[0] % 8);
    Setting::systemValueSource() = [dpi] {
        Platform::SystemValues values;
        values.systemDpi = dpi;
        return values;
    };
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t from = 0;
    for (const char* name : FileNames) {
        const size_t end = std::min(text.find('\f', from), text.size());
        const std::string part = from < text.size() ? text.substr(from, end - from) : std::string();
        writeFile(appData() / name, part.data(), part.size());
        from = end + 1;
    }
    System::IniFile style;
    style.loadFile((appData() / "style.conf").wstring().c_str());

    std::string written;
    {
        const auto service = start();
        if (!service)
            return 0;
        if (service->system.displayScale != 1.0f) {
            checkScaled(style, "Layout", service->styleLayout);
            checkScaled(style, "Font", service->styleFont);
        }
    }
    written = readFile(appData() / "korvel2.ini");
    {
        const auto service = start();
        if (!service)
            fail("the service does not start again from the settings it wrote");
    }
    if (readFile(appData() / "korvel2.ini") != written)
        fail("the settings written a second time differ");
    return 0;
}
