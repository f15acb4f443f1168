// Fuzzes the ini reader and checks the writer's promise: whatever the reader makes of any input is
// writable, and the written text reads back to the same document and the same text.

#include "core/ini_file.h"
#include "core/log.h"
#include "platform/system/codepage.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

std::string dump(const System::IniFile& ini) {
    std::string out;
    for (const auto& [name, section] : ini) {
        out += name;
        out += '\x01';
        for (const auto& [key, value] : section) {
            out += key;
            out += '\x02';
            out += value.text;
            out += '\x03';
        }
    }
    return out;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "ini fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Warnings of illegal lines are expected by the thousand; skip their formatting.
    System::Log::sink = [](const System::Log::Type&, const char*, const char*) {};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    System::IniFile ini;
    ini.loadMemory(text, size);

    std::string written;
    try {
        written = ini.toText();
    } catch (const std::exception&) {
        fail("the writer refused what the reader produced");
    }
    System::IniFile again;
    again.loadMemory(written.data(), written.size());
    if (dump(again) != dump(ini))
        fail("the written text reads back to another document");
    if (again.toText() != written)
        fail("writing is not stable");

    // Conversions and error texts of every value must not crash.
    for (const auto& [name, section] : ini) {
        for (const auto& [key, value] : section) {
            try {
                (void)value.toInt(0);
            } catch (const std::exception&) {
            }
            try {
                (void)value.toDouble();
            } catch (const std::exception&) {
            }
            try {
                (void)value.toRGBA();
            } catch (const std::exception&) {
            }
            for (const auto& piece : value.split(",;"))
                (void)piece.getPlaceText();
        }
    }
    if (size > 0 && data[0] == 'A')
        (void)Platform::decodeCp932(text + 1, size - 1);
    return 0;
}
